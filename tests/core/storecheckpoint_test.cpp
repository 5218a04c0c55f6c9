#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <sqlite3.h>
#include <string>

#include "devicestore.h"
#include "sqlite.h"
#include "testsupport.h"

namespace brellion {
namespace {

// Who reads the store while the writer checkpoints.
enum class EReader {
    None,
    // A connection open between its reads, as `brellion --devices` or --export holds one.
    Idle,
    // A connection in the middle of a read, whose snapshot lies in the log.
    Reading,
};

struct CheckpointCase {
    std::string Name;
    EReader Reader;
    // Whether the first checkpoint empties the log; a later one always does once the reader is done.
    bool Emptied;

    friend void PrintTo(const CheckpointCase& c, std::ostream* out) { *out << c.Name; }
};

// A flush of every device's last-seen time, as each presence flush writes one.
TStoreBatch Flush(int round)
{
    TStoreBatch batch;
    for (std::uint32_t device = 1; device <= 200; ++device)
        batch.Sightings.push_back({std::uint64_t{0x025e00000000} + device, 0xc6336400 + device,
                                   1'800'000'000 + round * 300, ESightingSource::Listener});
    batch.Checkpoint = true;
    return batch;
}

std::uintmax_t LogSize(const std::filesystem::path& store)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(store.string() + "-wal", error);
    return error ? 0 : size;
}

class StoreCheckpointTest : public testing::TestWithParam<CheckpointCase> {
protected:
    TTempFolder folder_;
    std::filesystem::path path_ = folder_ / "brellion.sqlite";
};

TEST_P(StoreCheckpointTest, EmptiesTheLogUnlessAReaderStillReadsFromIt)
{
    TDeviceStore store(path_);
    for (int round = 0; round < 20; ++round)
        store.Write(Flush(round));
    std::unique_ptr<TDeviceStore> idle;
    std::optional<sqlite::TDatabase> reading;
    if (GetParam().Reader == EReader::Idle) {
        idle = std::make_unique<TDeviceStore>(path_, TDeviceStore::EAccess::Read);
        EXPECT_EQ(idle->Sightings().size(), 200u);
    } else if (GetParam().Reader == EReader::Reading) {
        reading.emplace(path_, SQLITE_OPEN_READONLY);
        reading->Execute("BEGIN; SELECT COUNT(*) FROM sightings;");
    }
    store.Write(Flush(20));
    const std::uintmax_t written = LogSize(path_);
    ASSERT_GT(written, 200u * 20);

    EXPECT_EQ(store.Checkpoint(), GetParam().Emptied);
    EXPECT_EQ(LogSize(path_) == 0, GetParam().Emptied) << LogSize(path_) << " bytes left of " << written;
    if (reading) {
        // What the reader sees stays as it was when it began.
        EXPECT_EQ(reading->Integer("SELECT MAX(last_seen) FROM sightings"), 1'800'000'000 + 19 * 300);
        reading->Execute("COMMIT");
    }
    EXPECT_TRUE(store.Checkpoint());
    EXPECT_EQ(LogSize(path_), 0u);
    // Nothing was lost on the way into the store's file.
    const TDeviceStore after(path_, TDeviceStore::EAccess::Read);
    EXPECT_EQ(after.Sightings(), Flush(20).Sightings);
}

INSTANTIATE_TEST_SUITE_P(Readers, StoreCheckpointTest,
                         testing::Values(CheckpointCase{"NoReader", EReader::None, true},
                                         CheckpointCase{"IdleReader", EReader::Idle, true},
                                         CheckpointCase{"ReaderInATransaction", EReader::Reading, false}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace brellion
