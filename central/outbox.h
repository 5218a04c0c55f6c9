#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellion {

namespace sqlite {
class TDatabase;
}

// The device store's tables as the outbox names them.
enum class EOutboxTable : std::uint8_t {
    Devices = 1,
    Sightings = 2,
    Presence = 3,
    Events = 4,
    Addresses6 = 5,
    AutoNames = 6,
    Links = 7,
};
inline constexpr std::size_t OutboxTables = 7;

// Rows as the central store takes them: each column as text, NULL as nothing.
using TCentralRow = std::vector<std::optional<std::string>>;
using TCentralRows = std::vector<TCentralRow>;

// What one send carries: the current rows of the entries it covers, in the central store's columns.
struct TCentralBatch {
    // The outbox entries up to this one are covered.
    std::int64_t LastEntry = 0;
    // Everything the store holds, for a central store that has none of it yet; the sightings then
    // carry the history's first sightings.
    bool All = false;
    // By EOutboxTable - 1; events in the order written.
    std::array<TCentralRows, OutboxTables> Upserts;
    // The keys of rows that are gone (IPv6 addresses, links).
    std::array<TCentralRows, OutboxTables> Deletes;

    bool Empty() const { return !All && LastEntry == 0; }
};

// The device store's outbox, read and emptied on a connection of its own. Each change to a row
// leaves one entry, whose number moves on with every later change, so an entry counts as sent only
// when no change came after the send read it; a restart finds the entries where they were.
class TOutbox final {
public:
    // Opens an existing store of the outbox's version or later; raises a THistoryError otherwise,
    // EAGAIN for an older one that the watch has yet to bring up to date.
    explicit TOutbox(const std::filesystem::path& store);
    ~TOutbox();
    TOutbox(const TOutbox&) = delete;
    TOutbox& operator=(const TOutbox&) = delete;

    // Starts keeping the outbox, once: a store that kept none is sent whole first.
    void Enable();
    // The next batch: everything while the whole store is to be sent, else the oldest entries up
    // to limit. Empty when nothing waits.
    TCentralBatch Next(std::size_t limit);
    // The batch reached the central store: its entries go, unless a change came since.
    void Done(const TCentralBatch& batch);
    std::int64_t Waiting() const;

    // Stops keeping an outbox in the store and drops what it held; nothing happens without the store.
    static void Disable(const std::filesystem::path& store);

private:
    // The history beside the store, whose first sightings the whole store's send carries.
    std::filesystem::path history_;
    std::unique_ptr<sqlite::TDatabase> db_;
};

}  // namespace brellion
