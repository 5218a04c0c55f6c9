#include <sqlite3.h>
#include <stdexcept>
#include <string>

#include "benchsupport.h"
#include "devicestore.h"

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

}  // namespace
}  // namespace brellion::bench

BRELLION_BENCH_MAIN()
