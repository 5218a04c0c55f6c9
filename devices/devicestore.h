#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devicenames.h"
#include "storerecords.h"

struct sqlite3;

namespace brellion {

inline const std::filesystem::path DeviceStoreFileName = "brellion.sqlite";

// What one flush writes, all in one transaction.
struct TStoreBatch {
    std::vector<TStoredSighting> Sightings;  // upserted by (MAC, IP)
    std::vector<std::pair<std::uint64_t, EPresenceState>> States;
    std::vector<TPresenceInterval> Intervals;  // upserted by (MAC, Start)
    std::vector<TStoreEvent> Events;           // appended

    bool Empty() const { return Sightings.empty() && States.empty() && Intervals.empty() && Events.empty(); }
};

// The SQLite database beside the data file that keeps what the data file cannot: names, presence
// settings, last sightings, presence intervals and the event journal. WAL mode; a write waits at
// most a second for another writer and then raises a THistoryError with the code EBUSY, changing
// nothing.
class TDeviceStore final {
public:
    enum class EAccess { Write, Read };

    // Opens the store, creating it for writing when it is missing. For writing, a store that cannot
    // be opened or fails its quick check is moved aside to a dated name and a new one is started,
    // and one written by a newer program is opened read-only; Problem() tells either once. Read
    // access never creates or moves anything: a missing store reads as empty.
    explicit TDeviceStore(std::filesystem::path path = DeviceStoreFileName, EAccess access = EAccess::Write);
    ~TDeviceStore();
    TDeviceStore(const TDeviceStore&) = delete;
    TDeviceStore& operator=(const TDeviceStore&) = delete;

    bool ReadOnly() const;
    // What the user should hear about opening, or empty.
    const std::string& Problem() const { return problem_; }
    const std::filesystem::path& Path() const { return path_; }

    std::vector<TStoredDevice> Devices() const;
    std::vector<TStoredSighting> Sightings() const;
    // A device's intervals that end at or after since, oldest first.
    std::vector<TPresenceInterval> Intervals(std::uint64_t mac, TUnixTime since) const;
    // Each device's newest interval.
    std::vector<TPresenceInterval> LatestIntervals() const;
    std::vector<TStoreEvent> Events() const;

    // Replaces the named devices' name, note and known flag (an empty entry clears them), keeping
    // their other columns; one transaction, synced before it returns.
    void SaveNames(std::span<const std::pair<std::uint64_t, TDeviceName>> names);
    void SavePresenceWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence);
    void Write(const TStoreBatch& batch);

private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    std::string problem_;
};

// Moves an existing names file into the store once: its names are saved to the store and the file
// is renamed to "names.csv.imported-YYYYMMDD-HHMMSS" (local time). Nothing happens without the
// file or with a read-only store; a damaged file raises the names' own error and stays.
void MoveNamesIntoStore(TDeviceStore& store, const std::filesystem::path& namesFile = DeviceNamesFileName);

}  // namespace brellion
