#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "benchsupport.h"
#include "datafile.h"
#include "maclist.h"

namespace brellion::bench {
namespace {

constexpr std::size_t Addresses = 100'000;

// A history of 100,000 addresses with three entries each, last changed in no order related to the one
// they were first seen in, and sorted as a check leaves it.
std::unique_ptr<TMACList> ShuffledHistory(std::mt19937& random)
{
    auto history = std::make_unique<TMACList>();
    std::uniform_real_distribution<double> day(40'000, 46'000);
    for (std::size_t i = 0; i < Addresses; ++i) {
        TMACItem& item = history->Add(MACOf(i), {IPText(IPOf(i, 0)), 30'000});
        item.IPs.AddIP(IPOf(i, 1), 35'000);
        item.IPs.AddIP(IPOf(i, 2), day(random));
    }
    return history;
}

struct TSortKey {
    double time;
    std::size_t index;
};

// The (last change, position) pairs std::sort is held against, in the history's present order.
std::vector<TSortKey> SortKeys(const TMACList& history)
{
    std::vector<TSortKey> keys;
    keys.reserve(history.Count());
    for (std::size_t i = 0; i < history.Count(); ++i)
        keys.push_back({history[i].IPs.LastTime(), i});
    return keys;
}

void SortKeysNewestFirst(std::vector<TSortKey>& keys)
{
    std::sort(keys.begin(), keys.end(), [](const TSortKey& a, const TSortKey& b) { return a.time > b.time; });
}

void BM_SortAfterACheck(benchmark::State& state)
{
    std::mt19937 random(1);
    auto history = ShuffledHistory(random);
    history->Sort();
    double now = 50'000;
    std::uniform_int_distribution<std::size_t> anyAddress(0, Addresses - 1);
    TRatio ratio(state);
    for (auto _ : state) {
        // A check in which one address in a hundred changed its IP.
        for (int changed = 0; changed < 1'000; ++changed)
            (*history)[anyAddress(random)].IPs.AddIP("10.255.255.255 ", now += 0.0001);
        std::vector<TSortKey> keys = SortKeys(*history);
        ratio.Baseline([&] { SortKeysNewestFirst(keys); });
        ratio.Work([&] { history->Sort(); });
    }
    ratio.Report("Sort, 100,000 addresses, 1,000 changed by a check", "std::sort of 100,000 (double, index)", 3);
}
BENCHMARK(BM_SortAfterACheck)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortShuffled(benchmark::State& state)
{
    std::mt19937 random(2);
    TRatio ratio(state);
    for (auto _ : state) {
        auto history = ShuffledHistory(random);
        std::vector<TSortKey> keys = SortKeys(*history);
        ratio.Baseline([&] { SortKeysNewestFirst(keys); });
        ratio.Work([&] { history->Sort(); });
        history.reset();
    }
    ratio.Report("Sort, 100,000 addresses in no order", "std::sort of 100,000 (double, index)", 3);
}
BENCHMARK(BM_SortShuffled)->UseManualTime()->Unit(benchmark::kMillisecond);

// The window's filter over a history: every address, in order, that has the text in one of its IPs.
void FilterHistory(benchmark::State& state, const TMACList& history, std::string row, double target)
{
    const std::string filter = ".17.";
    std::vector<IPText> texts;
    for (std::size_t i = 0; i < history.Count(); ++i)
        for (const TIPEntry& entry : history[i].IPs.Entries())
            texts.push_back(entry.IP);
    std::vector<const TMACItem*> shown;
    std::vector<std::size_t> matched;
    shown.reserve(Addresses);
    matched.reserve(Addresses);
    TRatio ratio(state);
    for (auto _ : state) {
        ratio.Baseline([&] {
            matched.clear();
            for (std::size_t i = 0; i < texts.size(); i += 3)
                for (std::size_t j = i; j < i + 3; ++j)
                    if (::memmem(texts[j].Chars.data(), texts[j].Length, filter.data(), filter.size()) != nullptr) {
                        matched.push_back(i / 3);
                        break;
                    }
        });
        ratio.Work([&] {
            shown.clear();
            for (std::size_t i = 0; i < history.Count(); ++i)
                if (history[i].IPs.ContainsIP(filter))
                    shown.push_back(&history[i]);
        });
        if (shown.size() != matched.size() || shown.empty())
            state.SkipWithError("the filter and its baseline disagree");
    }
    ratio.Report(std::move(row), "memmem over the same 300,000 IP texts, in a row", target);
}

// As the program holds a history once it has read it back: the items lie in memory in the history's order.
void BM_FilterLoadedHistory(benchmark::State& state)
{
    std::mt19937 random(3);
    auto shuffled = ShuffledHistory(random);
    shuffled->Sort();
    TTempFolder folder;
    TDataFile(folder / "data.qtx", TDataFile::Sync::Skip).SaveData(*shuffled);
    shuffled.reset();
    TMACList history;
    TDataFile(folder / "data.qtx").LoadData(history);
    FilterHistory(state, history, "filter: ContainsIP over 100,000 addresses x 3", 3);
}
BENCHMARK(BM_FilterLoadedHistory)->UseManualTime()->Unit(benchmark::kMillisecond);

// After a very long run every address has moved, so the window's order jumps about in memory.
void BM_FilterReorderedHistory(benchmark::State& state)
{
    std::mt19937 random(3);
    auto history = ShuffledHistory(random);
    history->Sort();
    FilterHistory(state, *history, "  the same, every address moved since the load", 0);
}
BENCHMARK(BM_FilterReorderedHistory)->UseManualTime()->Unit(benchmark::kMillisecond);

// Entries added one capture at a time, as a history grows while the program runs.
void BM_GrownHistoryMemory(benchmark::State& state)
{
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto history = std::make_unique<TMACList>();
        double time = 40'000;
        for (std::size_t i = 0; i < Addresses; ++i)
            history->Add(MACOf(i), {IPText(IPOf(i, 0)), time});
        for (std::size_t round = 1; round < 10; ++round)
            for (std::size_t i = 0; i < Addresses; ++i)
                (*history)[i].IPs.AddIP(IPOf(i, round), time += 0.0001);
        held = HeapInUse() - before;
        history.reset();
    }
    const double fileSize = 1'000'000.0 * 48;
    state.counters["held_MB"] = static_cast<double>(held) / 1e6;
    Record(state, {"heap held by a history grown capture by capture, 1,000,000", "the data file's size",
                   static_cast<double>(held) / 1e6, fileSize / 1e6, "MB", static_cast<double>(held) / fileSize, 1});
}
BENCHMARK(BM_GrownHistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
