#include <algorithm>
#include <ctime>
#include <fstream>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>

#include "benchsupport.h"
#include "devicestore.h"
#include "largenetwork.h"
#include "openedstore.h"
#include "presence.h"

namespace brellion::bench {
namespace {

constexpr std::uint32_t Sightings = 65'536;

// One flush's sightings: every address new, in no order, as a large network's first minute gives them.
TStoreBatch Flush()
{
    TStoreBatch batch;
    batch.Sightings.reserve(Sightings);
    for (std::uint32_t i = 0; i < Sightings; ++i) {
        const std::uint64_t scrambled = (i * 2654435761u) & 0xFFFFFF;
        batch.Sightings.push_back({0x025e00000000 | scrambled << 8 | (i & 0xFF), 0x0a000000 | i, 1'800'000'000 + i,
                                   ESightingSource::Listener});
    }
    return batch;
}

void Check(sqlite3* db, int result)
{
    if (result != SQLITE_OK && result != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The baseline: a table of the sightings' key and time, filled with plain inserts of one prepared
// statement in one transaction, in the store's journal and sync modes.
class TBareTable final {
public:
    explicit TBareTable(const std::filesystem::path& path)
    {
        Check(db_, sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        Check(db_, sqlite3_exec(db_,
                                "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; CREATE TABLE sightings ("
                                "mac INTEGER NOT NULL, ip INTEGER NOT NULL, last_seen INTEGER NOT NULL, "
                                "PRIMARY KEY (mac, ip)) WITHOUT ROWID",
                                nullptr, nullptr, nullptr));
    }
    ~TBareTable() { sqlite3_close_v2(db_); }
    TBareTable(const TBareTable&) = delete;
    TBareTable& operator=(const TBareTable&) = delete;

    void Insert(const std::vector<TStoredSighting>& sightings)
    {
        Check(db_, sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr));
        sqlite3_stmt* insert = nullptr;
        Check(db_, sqlite3_prepare_v2(db_, "INSERT INTO sightings VALUES (?, ?, ?)", -1, &insert, nullptr));
        for (const TStoredSighting& sighting : sightings) {
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(sighting.MAC));
            sqlite3_bind_int64(insert, 2, sighting.IP);
            sqlite3_bind_int64(insert, 3, sighting.LastSeen);
            Check(db_, sqlite3_step(insert));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Check(db_, sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr));
    }

private:
    sqlite3* db_ = nullptr;
};

void BM_StoreWrite(benchmark::State& state)
{
    const TStoreBatch batch = Flush();
    TTempFolder folder;
    TRatio ratio(state);
    int round = 0;
    for (auto _ : state) {
        // Each round into new files, so that every row is new to both.
        ++round;
        TBareTable bare(folder / ("bare-" + std::to_string(round) + ".sqlite"));
        ratio.Baseline([&] { bare.Insert(batch.Sightings); });
        TDeviceStore store(folder / ("store-" + std::to_string(round) + ".sqlite"));
        ratio.Work([&] { store.Write(batch); });
    }
    ratio.Report("Write() of a flush of 65,536 new sightings", "bare INSERT of 65,536 rows", 1.5);
}
BENCHMARK(BM_StoreWrite)->UseManualTime()->Unit(benchmark::kMillisecond);

// How the store is kept over the day.
enum class EKeeping {
    // As the program does: the log folded into the store's file at each presence flush.
    Flushes,
    // The same with `brellion --devices` reading the store every ten minutes, its connection open all day.
    FlushesAndReader,
    // SQLite's own checkpoint alone, once the log reaches about 4 MB, as before the flushes folded it.
    AutoCheckpoint,
};

// A day of checks: every minute each device is listed, but every tenth, a phone, is away for two hours
// in four, long enough to be gone; the presence decides what reaches the store, as in the program.
void BM_StoreLogOverADay(benchmark::State& state)
{
    constexpr int ChecksADay = 1'440;
    constexpr double TargetLogBytes = 1'000 * 4'096;
    const auto devices = static_cast<std::uint32_t>(state.range(0));
    const auto keeping = static_cast<EKeeping>(state.range(1));
    std::uintmax_t largest = 0;
    std::uintmax_t last = 0;
    std::uintmax_t stored = 0;
    for (auto _ : state) {
        TTempFolder folder;
        const std::filesystem::path path = folder / "brellion.sqlite";
        TDeviceStore store(path);
        std::unique_ptr<TDeviceStore> reader;
        if (keeping == EKeeping::FlushesAndReader)
            reader = std::make_unique<TDeviceStore>(path, TDeviceStore::EAccess::Read);
        TPresence presence;
        std::vector<TAddressPair> listed;
        largest = 0;
        for (int check = 0; check < ChecksADay; ++check) {
            const TUnixTime now = 1'800'000'000 + check * 60;
            listed.clear();
            for (std::uint32_t device = 0; device < devices; ++device)
                if (device % 10 != 0 || (check + device * 7) / 120 % 2 == 0)
                    listed.push_back({std::uint64_t{0x025e00000000} + device, 0x0a000000 + device});
            presence.SeeListed(listed, now, now);
            TStoreBatch rows;
            presence.Settle(now, rows);
            presence.Flush(now, rows);
            store.Write(rows);
            if (rows.Checkpoint && keeping != EKeeping::AutoCheckpoint)
                store.Checkpoint();
            if (reader && check % 10 == 0)
                benchmark::DoNotOptimize(reader->Devices());
            std::error_code error;
            largest = std::max(largest, std::filesystem::file_size(path.string() + "-wal", error));
        }
        std::error_code error;
        last = std::filesystem::file_size(path.string() + "-wal", error);
        stored = std::filesystem::file_size(path, error);
    }
    state.counters["log_largest_MB"] = static_cast<double>(largest) / 1e6;
    state.counters["log_at_end_MB"] = static_cast<double>(last) / 1e6;
    state.counters["store_MB"] = static_cast<double>(stored) / 1e6;
    static const char* const Kept[] = {"folded at flushes", "folded, --devices each 10 min", "autocheckpoint alone"};
    Record(state,
           {"log peak, a day, " + std::to_string(devices) + " devices, " + Kept[static_cast<int>(keeping)],
            "a few MB: SQLite's autocheckpoint size", static_cast<double>(largest) / 1e6, TargetLogBytes / 1e6, "MB",
            static_cast<double>(largest) / TargetLogBytes, keeping == EKeeping::AutoCheckpoint ? 0.0 : 1.0});
}
BENCHMARK(BM_StoreLogOverADay)
    ->ArgsProduct({{100, 1'000, 10'000},
                   {static_cast<int>(EKeeping::Flushes), static_cast<int>(EKeeping::FlushesAndReader),
                    static_cast<int>(EKeeping::AutoCheckpoint)}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A field of /proc/self/status, in kB.
std::size_t StatusKB(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::stoul(line.substr(field.size()));
    throw std::runtime_error("no " + std::string(field) + " in /proc/self/status");
}

// Reading a store of 100,000 devices x 10 IPs as a start does: the resident memory's peak above where
// it began, against the heap the contents hold once read (the steady memory they add), in batches and,
// for comparison, in one batch, as the whole store was read before.
void BM_StoreReadPeak(benchmark::State& state)
{
    constexpr std::size_t Devices = 100'000;
    constexpr std::size_t IPsEach = 10;
    const bool batched = state.range(0) != 0;
    const TTempFolder folder;
    {
        TDeviceStore store(folder / "large.sqlite");
        TLargeStore(Devices, IPsEach, static_cast<TUnixTime>(std::time(nullptr))).WriteTo(store);
    }
    double peak = 0;
    double held = 0;
    for (auto _ : state) {
        const TDeviceStore store(folder / "large.sqlite", TDeviceStore::EAccess::Read);
        // What earlier work freed goes back, so that the peak counts the pages this read touches.
        ::malloc_trim(0);
        // Writing 5 there starts the peak (VmHWM) anew at the current resident size.
        std::ofstream("/proc/self/clear_refs") << "5";
        const std::size_t residentBefore = StatusKB("VmRSS:");
        const std::size_t heapBefore = HeapInUse();
        const TStoreContents contents =
            ReadStoreContents(store, batched ? StoreReadBatch : std::numeric_limits<std::size_t>::max());
        benchmark::DoNotOptimize(&contents);
        peak = static_cast<double>(StatusKB("VmHWM:") - residentBefore) * 1024;
        held = static_cast<double>(HeapInUse() - heapBefore);
    }
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["held_MB"] = held / 1e6;
    Record(state, {batched ? "peak resident over held, reading 100,000 devices x 10 IPs in batches"
                           : "the same in one batch, as the whole store was read before",
                   "the heap the contents hold", peak / 1e6, held / 1e6, "MB", peak / held, batched ? 1.2 : 0.0});
}
BENCHMARK(BM_StoreReadPeak)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
