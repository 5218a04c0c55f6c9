#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "benchsupport.h"
#include "export.h"
#include "makertable.h"
#include "posixfile.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Addresses = 100'000;
constexpr std::size_t EntriesEach = 10;

// A history of a million entries, one address in ten named, and the installed maker lists.
struct TExportData {
    TExportData()
    {
        double time = 40'000;
        for (std::size_t i = 0; i < Addresses; ++i) {
            TMACItem& item = history.Add(MACOf(i), {IPText(IPOf(i, 0)), time});
            for (std::size_t round = 1; round < EntriesEach; ++round)
                item.IPs.AddIP(IPOf(i, round), time += 0.001);
            if (i % 10 == 0)
                names.Set(MACOf(i), {"device " + std::to_string(i), "", i % 20 == 0});
        }
    }

    TMACList history;
    TDeviceNames names{"unused.csv"};
    TMakerTable makers = TMakerTable::Load();
};

const TExportData& Data()
{
    static const TExportData data;
    return data;
}

void BM_ExportCSV(benchmark::State& state)
{
    const TExportData& data = Data();
    const TMakerLookup maker = [&](std::string_view mac) { return data.makers.Lookup(mac); };
    TTempFolder folder;
    std::string bytes;
    ExportCSV(data.history, data.names, maker, [&](std::string_view piece) { bytes += piece; });
    const std::filesystem::path exported = folder / "export.csv";
    const std::filesystem::path written = folder / "written.csv";
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { WriteWholeFile(written, bytes); });
        ratio.Work([&] {
            TPosixFile file(exported, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ExportCSV(data.history, data.names, maker, [&](std::string_view piece) { file.WriteAll(piece); });
        });
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    ratio.Report("ExportCSV, 100,000 addresses x 10 entries to a file", "write() of as many bytes", 3);
}
BENCHMARK(BM_ExportCSV)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
