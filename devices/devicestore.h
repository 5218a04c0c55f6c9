#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "autonames.h"
#include "devicelinks.h"
#include "devicenames.h"
#include "signalbook.h"
#include "storerecords.h"

namespace brellion {

namespace sqlite {
class TDatabase;
}

inline const std::filesystem::path DeviceStoreFileName = "brellion.sqlite";
// The schema's version, PRAGMA user_version; a store of a later one is only read.
inline constexpr int DeviceStoreVersion = 8;

// The triggers that fill the outbox of schema 4 in the writing transaction, and their removal: they
// exist only while a central store is kept, so that a store without one writes at full speed.
std::string OutboxTriggers();
std::string DropOutboxTriggers();

// What one flush writes, all in one transaction.
struct TStoreBatch {
    std::vector<TStoredSighting> Sightings;  // upserted by (MAC, IP)
    std::vector<std::pair<std::uint64_t, EPresenceState>> States;
    std::vector<TPresenceInterval> Intervals;  // upserted by (MAC, Start)
    std::vector<TStoreEvent> Events;           // appended
    // Upserted by (MAC, IP): the earlier first-seen and the later last-seen stay, the kind stays as
    // first stored, and a router's address stays one.
    std::vector<TStoredAddress6> Addresses6;
    // Deleted before the upserts, so that an address dropped and seen again starts anew.
    std::vector<std::pair<std::uint64_t, TIPv6>> DroppedAddresses6;
    // Upserted by (MAC, Source); the later heard-at time stays.
    std::vector<THeardName> AutoNames;
    // Upserted by (MAC, kind, value), the later heard time staying; of a single-valued kind the
    // device's other values go.
    std::vector<THeardSignal> Signals;
    // Set where they changed, so that an unchanged one leaves nothing in the outbox; one that
    // recognises nothing makes no row of its own.
    std::vector<TStoredRecognition> Recognitions;
    // The log is to be folded into the store's file after the commit, as at each presence flush.
    bool Checkpoint = false;

    bool Empty() const
    {
        return Sightings.empty() && States.empty() && Intervals.empty() && Events.empty() && Addresses6.empty() &&
               DroppedAddresses6.empty() && AutoNames.empty() && Signals.empty() && Recognitions.empty();
    }
};

// The SQLite database beside the data file that keeps what the data file cannot: names, presence
// settings, last sightings, presence intervals, the event journal, the devices' IPv6 addresses, the names they gave
// themselves, the links the user made between them and how far each MQTT broker and alert channel took the journal. WAL
// mode; a write waits at most a second for another writer and then raises a THistoryError with the code EBUSY, changing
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
    // The same rows in the same order, handed over in batches so that a large store is never held
    // whole: batch devices at a time, and at least batch sightings at a time, ending with a
    // device's last, so that a device's sightings share one batch.
    void ReadDevices(std::size_t batch, const std::function<void(std::span<TStoredDevice>)>& take) const;
    void ReadSightings(std::size_t batch, const std::function<void(std::span<const TStoredSighting>)>& take) const;
    std::size_t DeviceCount() const;
    // A device's intervals that end at or after since, oldest first.
    std::vector<TPresenceInterval> Intervals(std::uint64_t mac, TUnixTime since) const;
    // Every device's intervals that end at or after since, by device and start.
    std::vector<TPresenceInterval> IntervalsSince(TUnixTime since) const;
    // Each device's newest interval; also in batches of that many.
    std::vector<TPresenceInterval> LatestIntervals() const;
    void ReadLatestIntervals(std::size_t batch,
                             const std::function<void(std::span<const TPresenceInterval>)>& take) const;
    std::vector<TStoreEvent> Events() const;
    // Each IP's newest conflict event, by IP.
    std::vector<TStoreEvent> LastConflicts() const;
    // Every device's IPv6 addresses, by MAC and address; rows whose address does not parse are left out.
    std::vector<TStoredAddress6> Addresses6() const;
    // The names devices gave themselves, by MAC and source; rows of a source this program does not know are left out.
    std::vector<THeardName> AutoNames() const;
    TDeviceLinks Links() const;
    // What devices said of what they are, by MAC, kind and value; rows of a kind this program does
    // not know are left out.
    std::vector<THeardSignal> HeardSignals() const;
    // What one device said, in the order of kinds.
    TDeviceSignals Signals(std::uint64_t mac) const;
    // What every device said, by MAC.
    TSignalBook AllSignals() const;

    // The journal's events after the one numbered after, oldest first, at most limit.
    std::vector<TJournalEvent> EventsAfter(std::int64_t after, std::size_t limit) const;
    std::int64_t CountEventsAfter(std::int64_t after) const;
    // The newest events of these devices, newest first, at most limit.
    std::vector<TJournalEvent> EventsOf(std::span<const std::uint64_t> macs, std::size_t limit) const;
    // The number of the newest event but the skipped newest ones; 0 for none.
    std::int64_t LastEventId(std::size_t skipped = 0) const;
    // The newest event the MQTT broker acknowledged; none for a broker new to the store.
    std::optional<std::int64_t> MQTTCursor(std::string_view broker) const;
    void SaveMQTTCursor(std::string_view broker, std::int64_t lastEvent);
    // When learning this network began; none before it was kept.
    std::optional<TUnixTime> LearningStart() const;
    // Keeps start as when learning began unless a start is kept already, and returns the one kept;
    // a read-only store keeps nothing.
    TUnixTime KeepLearningStart(TUnixTime start);
    // The newest event the alert channel's server accepted; none for a channel new to the store.
    std::optional<std::int64_t> AlertCursor(std::string_view channel) const;
    void SaveAlertCursor(std::string_view channel, std::int64_t lastEvent);

    // Replaces the named devices' name, note and known flag (an empty entry clears them), keeping
    // their other columns; one transaction, synced before it returns.
    void SaveNames(std::span<const std::pair<std::uint64_t, TDeviceName>> names);
    void SavePresenceWish(std::uint64_t mac, std::optional<int> awayMinutes, bool tellPresence);
    // The kind the user chose for the device, Unknown to have it recognised again.
    void SaveChosenKind(std::uint64_t mac, EKind kind);
    // Removes all the store holds of the device, its events and the links to it or from it among it,
    // and notes that it was forgotten at that time; one transaction, synced before it returns.
    void Forget(std::uint64_t mac, TUnixTime at);
    // The devices forgotten, by device, with when.
    std::vector<std::pair<std::uint64_t, TUnixTime>> Forgotten() const;
    // Replaces the links with these; one transaction, synced before it returns.
    void SaveLinks(const TDeviceLinks& links);
    void Write(const TStoreBatch& batch);
    // Folds the write-ahead log into the store's file and empties it, without waiting: false when a
    // reader still reads from the log, which a later checkpoint empties; raises on other failures.
    bool Checkpoint();

private:
    void OpenForWriting();
    void Migrate();
    void CheckWritable() const;
    bool HasTable(const char* table) const;
    // Whether there are tables to read: a missing store, or one not yet given its schema, has none.
    bool Readable() const { return db_ != nullptr && version_ > 0; }

    std::filesystem::path path_;
    std::unique_ptr<sqlite::TDatabase> db_;
    EAccess access_ = EAccess::Write;
    bool readOnly_ = false;
    int version_ = 0;
    std::string problem_;
};

// Moves an existing names file into the store once: its names are saved to the store and the file
// is renamed to "names.csv.imported-YYYYMMDD-HHMMSS" (local time). Nothing happens without the
// file or with a read-only store; a damaged file raises the names' own error and stays.
void MoveNamesIntoStore(TDeviceStore& store, const std::filesystem::path& namesFile = DeviceNamesFileName);

// The names, notes and known flags the store keeps, as they were saved.
TDeviceNames NamesFromStore(const TDeviceStore& store);

// Imports the names file (see TDeviceNames::Import) into a copy of names and saves the entries it
// changed to the store in one transaction; only then names becomes the copy. All or nothing: on a
// bad line or a failed save the names and the store are as they were. Raises the I/O error of a file
// that cannot be read and the store's error.
std::vector<TImportProblem> ImportNamesIntoStore(TDeviceStore& store, TDeviceNames& names,
                                                 const std::filesystem::path& file);

}  // namespace brellion
