#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "storerecords.h"

namespace brellion {

class TDeviceStore;

// Where one broker is in the device store's event journal. Events are handed out in order; the
// place kept in the store moves only past events the broker acknowledged, so after a restart or a
// crash what was not acknowledged is handed out again. A broker new to the store starts at the
// journal's end.
class TMQTTJournal final {
public:
    // Raises the store's THistoryError. The newest unpublished events of a new broker's journal are
    // still handed out: those whose commit brought it here.
    TMQTTJournal(TDeviceStore& store, std::string broker, std::size_t unpublished = 0);
    TMQTTJournal(const TMQTTJournal&) = delete;
    TMQTTJournal& operator=(const TMQTTJournal&) = delete;

    // The next events not yet handed out, at most count.
    std::vector<TJournalEvent> Next(std::size_t count) const;
    // The event went out as the message mid, or without any acknowledgement to wait for.
    void Sent(std::int64_t id, std::optional<int> mid);
    // The broker acknowledged these messages; those of no event are ignored.
    void Acknowledged(std::span<const int> mids);
    // Keeps only the newest limit events of those not yet handed out; the older ones are skipped.
    void Bound(std::size_t limit);

    std::size_t InFlight() const { return inFlight_.size(); }
    // Events not yet acknowledged, handed out or not, the skipped ones aside.
    std::int64_t Waiting() const;
    std::uint64_t Skipped() const { return skipped_; }

private:
    // The newest event acknowledged together with every one before it.
    std::int64_t Cursor() const { return inFlight_.empty() ? sent_ : *inFlight_.begin() - 1; }
    void Save();

    TDeviceStore& store_;
    std::string broker_;
    std::int64_t sent_ = 0;
    std::int64_t saved_ = 0;
    std::set<std::int64_t> inFlight_;
    std::map<int, std::int64_t> byMessage_;
    std::uint64_t skipped_ = 0;
};

}  // namespace brellion
