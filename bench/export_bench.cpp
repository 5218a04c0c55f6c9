#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

#include "benchsupport.h"
#include "export.h"
#include "macaddress.h"
#include "makertable.h"
#include "posixfile.h"
#include "recognitioninput.h"
#include "recognitionrules.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Addresses = 100'000;
constexpr std::size_t EntriesEach = 10;

// What DHCP clients of a few systems say, one of them per device.
constexpr std::pair<const char*, const char*> Clients[] = {
    {"MSFT 5.0", "1,3,6,15,31,33,43,44,46,47,119,121,249,252"},
    {"android-dhcp-14", "1,3,6,15,26,28,51,58,59,43,114,108"},
    {"udhcp 1.36.1", "1,3,6,12,15,28,42"},
    {"dhcpcd-9.4.1:Linux-6.1.0-rpi7-rpi-v8:aarch64:BCM2835", "1,121,33,3,6,28,51,58,59"},
};

// A history of a million entries, one address in ten named and one in twenty of a kind chosen by
// hand, every device recognised by the shipped rules from its DHCP signals, and the installed maker
// lists.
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
            const std::uint64_t mac = ParseMAC(MACOf(i)).value_or(0);
            const auto& [vendor, options] = Clients[i % std::size(Clients)];
            heard.Hear(mac, {ESignal::DhcpVendorClass, vendor});
            heard.Hear(mac, {ESignal::DhcpRequestList, options});
            if (i % 20 == 0)
                chosen[mac] = EKind::Printer;
        }
        TRecognitionRules rules;
        ReadRecognitionRules(BRELLION_RULES, true, rules);
        if (rules.Rules.empty())
            throw std::runtime_error("no recognition rules in " BRELLION_RULES);
        recognizer = TRecognizer(std::move(rules.Rules));
    }

    TMACList history;
    TDeviceNames names{"unused.csv"};
    TMakerTable makers = TMakerTable::Load();
    TSignalBook heard;
    std::unordered_map<std::uint64_t, EKind> chosen;
    TRecognizer recognizer;
    TNeighbours6 neighbours;
    TAutoNames autoNames;
};

const TExportData& Data()
{
    // Built at the first call, which comes before the benchmark's loop, so making the data is
    // never timed.
    static const TExportData data;
    return data;
}

void BM_ExportCSV(benchmark::State& state)
{
    const TExportData& data = Data();
    const TMakerLookup maker = [&](std::string_view mac) { return data.makers.Lookup(mac); };
    const TRecognitionLookup recognition =
        RecognitionLookup(data.recognizer, &data.makers, data.neighbours, data.autoNames, data.heard, data.chosen);
    TTempFolder folder;
    std::string bytes;
    ExportCSV(
        data.history, data.names, maker, [&](std::string_view piece) { bytes += piece; }, {}, nullptr, nullptr,
        recognition);
    const std::filesystem::path exported = folder / "export.csv";
    const std::filesystem::path written = folder / "written.csv";
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { WriteWholeFile(written, bytes); });
        ratio.Work([&] {
            TPosixFile file(exported, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ExportCSV(
                data.history, data.names, maker, [&](std::string_view piece) { file.WriteAll(piece); }, {}, nullptr,
                nullptr, recognition);
        });
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    ratio.Report("ExportCSV, 100,000 recognised addresses x 10 entries to a file", "write() of as many bytes", 3);
}
BENCHMARK(BM_ExportCSV)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
