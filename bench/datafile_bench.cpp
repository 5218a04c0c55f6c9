/*
 * Compares loading and saving a history of a million entries with plain read() and write() of as
 * many bytes, and the heap a loaded history holds with the size of its file. One data file, built
 * on first use, serves all three benchmarks. The two timed ones go through TRatio, while the
 * memory one fills its row itself because it compares sizes, not times.
 */
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>

#include "benchsupport.h"
#include "datafile.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Addresses = 100'000;
constexpr std::size_t EntriesEach = 10;

// A data file of a million records, ten for each of 100,000 addresses, as years of captures leave it.
class THistoryFile final {
public:
    THistoryFile() : path_(folder_ / "data.qtx")
    {
        TMACList history;
        // The clock moves only for the nine later entries of an address, so the next address
        // starts at the time the last one ended. Over 100,000 addresses it runs from 40,000 to
        // about 40,900.
        double time = 40'000;
        for (std::size_t i = 0; i < Addresses; ++i) {
            TMACItem& item = history.Add(MACOf(i), {IPText(IPOf(i, 0)), time});
            for (std::size_t round = 1; round < EntriesEach; ++round)
                item.IPs.AddIP(IPOf(i, round), time += 0.001);
        }
        history.Sort();
        TDataFile(path_, TDataFile::Sync::Skip).SaveData(history);
    }

    const std::filesystem::path& Path() const { return path_; }
    std::size_t Size() const { return std::filesystem::file_size(path_); }
    const TTempFolder& Folder() const { return folder_; }

private:
    // Declared before path_, which is built from it: members are initialised in the order of their
    // declaration.
    TTempFolder folder_;
    std::filesystem::path path_;
};

const THistoryFile& HistoryFile()
{
    // Built by the first caller and kept until the program ends, so the million records are
    // generated and saved once, outside any timed section.
    static const THistoryFile file;
    return file;
}

int OpenOrThrow(const std::filesystem::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    return fd;
}

// Into a buffer of the file's size that is already mapped, as the history's memory is after the first load.
void ReadWholeFile(const std::filesystem::path& path, std::vector<char>& bytes)
{
    const int fd = OpenOrThrow(path, O_RDONLY);
    for (std::size_t done = 0; done < bytes.size();) {
        // One read() may return less than was asked for, so the loop goes on from where it
        // stopped. Zero at the end of the file or a negative result ends it.
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
}

void BM_LoadData(benchmark::State& state)
{
    const THistoryFile& file = HistoryFile();
    std::vector<char> bytes(file.Size());
    // An untimed read first, so that the first timed one already finds the file in the page cache.
    ReadWholeFile(file.Path(), bytes);
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { ReadWholeFile(file.Path(), bytes); });
        // The history is made before the clock starts and dropped after it stops, so the work is
        // the load alone. The check that follows counts addresses, not their entries.
        auto history = std::make_unique<TMACList>();
        ratio.Work([&] { TDataFile(file.Path()).LoadData(*history); });
        if (history->Count() != Addresses)
            state.SkipWithError("the history did not load whole");
        history.reset();
    }
    ratio.Report("LoadData, 1,000,000 records (48 MB, page cache)", "read() of the file's bytes into memory", 2.5);
}
BENCHMARK(BM_LoadData)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SaveData(benchmark::State& state)
{
    const THistoryFile& file = HistoryFile();
    TMACList history;
    TDataFile(file.Path()).LoadData(history);
    // As many zero bytes as the data file has: the baseline needs the same amount to write, not
    // the same content.
    const std::vector<char> bytes(file.Size());
    const std::filesystem::path saved = file.Folder() / "saved.qtx";
    const std::filesystem::path written = file.Folder() / "written.qtx";
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { WriteWholeFile(written, bytes); });
        ratio.Work([&] { TDataFile(saved, TDataFile::Sync::Skip).SaveData(history); });
    }
    ratio.Report("SaveData, 1,000,000 records, no fsync", "write() of as many bytes", 2);
}
BENCHMARK(BM_SaveData)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadedHistoryMemory(benchmark::State& state)
{
    const THistoryFile& file = HistoryFile();
    std::size_t held = 0;
    for (auto _ : state) {
        // Taken before the list is made, so the list object counts too. Buffers that the load has
        // freed by the second reading do not, and the last iteration's figure is the one reported.
        const std::size_t before = HeapInUse();
        auto history = std::make_unique<TMACList>();
        TDataFile(file.Path()).LoadData(*history);
        held = HeapInUse() - before;
        history.reset();
    }
    const auto megabytes = [](std::size_t bytes) { return static_cast<double>(bytes) / 1e6; };
    state.counters["held_MB"] = megabytes(held);
    // The ratio is heap bytes over file bytes, and the target of 1 means a loaded history may take
    // no more memory than its file does on disk.
    Record(state, {"heap held by a loaded history, 1,000,000 entries", "the data file's size", megabytes(held),
                   megabytes(file.Size()), "MB", static_cast<double>(held) / static_cast<double>(file.Size()), 1});
}
BENCHMARK(BM_LoadedHistoryMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
