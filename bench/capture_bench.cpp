#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "benchsupport.h"
#include "capture.h"

namespace brellion::bench {
namespace {

constexpr std::size_t ManyLines = 65'536;
constexpr std::size_t FewLines = 1'024;

// A listing on disk with a history that already knows it, sorted as a check leaves it.
struct TKnownListing {
    // The line count is part of the file name, so two listings of different sizes can share one
    // folder. The first read here is the one that adds the addresses.
    TKnownListing(const TTempFolder& folder, std::size_t lines)
        : File(folder / ("known" + std::to_string(lines) + ".txt"))
    {
        WriteFile(File, Listing(lines, 0));
        TCheckReport report;
        ReadArpCache(History, report, File);
        History.Sort();
    }

    void Read()
    {
        // A fresh report for each read makes Added() speak of this read alone. Anything added
        // would mean the wrong case was being timed, so the run stops.
        TCheckReport report;
        ReadArpCache(History, report, File);
        if (report.Added())
            throw std::logic_error("a known listing changed the history");
    }

    std::filesystem::path File;
    TMACList History;
};

// The same listing read each time into an empty history, which is dropped outside the timing.
struct TNewListing {
    TNewListing(const TTempFolder& folder, std::size_t lines) : File(folder / ("new" + std::to_string(lines) + ".txt"))
    {
        WriteFile(File, Listing(lines, 0));
    }

    // The caller gets the read as a closure and decides whether it counts as baseline or as work.
    // Making the empty history and freeing the filled one happen around that call, not inside it.
    template <class Fn>
    void Read(Fn&& timed)
    {
        auto history = std::make_unique<TMACList>();
        timed([&] {
            TCheckReport report;
            ReadArpCache(*history, report, File);
        });
        history.reset();
    }

    std::filesystem::path File;
};

void BM_ReadArpCacheNothingNew(benchmark::State& state)
{
    TTempFolder folder;
    TKnownListing known(folder, ManyLines);
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { ReadLinesOnly(known.File); });
        ratio.Work([&] { known.Read(); });
    }
    ratio.Report("ReadArpCache, 65,536 lines, 65,536 known, nothing new", "getline over the same file", 2.5);
}
BENCHMARK(BM_ReadArpCacheNothingNew)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadArpCacheAllNew(benchmark::State& state)
{
    TTempFolder folder;
    TNewListing listing(folder, ManyLines);
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { ReadLinesOnly(listing.File); });
        listing.Read([&](auto&& read) { ratio.Work(read); });
    }
    ratio.Report("ReadArpCache, 65,536 lines, every address new", "getline over the same file", 5);
}
BENCHMARK(BM_ReadArpCacheAllNew)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadArpCachePerLineNothingNew(benchmark::State& state)
{
    TTempFolder folder;
    TKnownListing few(folder, FewLines);
    TKnownListing many(folder, ManyLines);
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] { few.Read(); });
        ratio.Work([&] { many.Read(); });
    }
    // The unit counts turn both medians into time per line. The large listing has 64 times the
    // lines, so taking 64 times as long gives a ratio of 1, and the target of 1.5 allows 96 times.
    ratio.Report("per line, nothing new: 65,536 lines", "per line, nothing new: 1,024 lines", 1.5, ManyLines, FewLines);
}
BENCHMARK(BM_ReadArpCachePerLineNothingNew)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadArpCachePerLineAllNew(benchmark::State& state)
{
    TTempFolder folder;
    TNewListing few(folder, FewLines);
    TNewListing many(folder, ManyLines);
    TRatio ratio(state);
    for (auto _ : state) {
        few.Read([&](auto&& read) { ratio.Baseline(read); });
        many.Read([&](auto&& read) { ratio.Work(read); });
    }
    ratio.Report("per line, every address new: 65,536 lines", "per line, every address new: 1,024 lines", 1.5,
                 ManyLines, FewLines);
}
BENCHMARK(BM_ReadArpCachePerLineAllNew)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
