#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "ipentry.h"

namespace brellion {

// The IPs of one hardware address in the order they were seen: the oldest first, the current last.
// A list that belongs to the history always holds at least one entry.
class TIPList final {
public:
    // A new entry for an IP seen at the given date-time (the IP cut to 15 characters).
    void AddIP(std::string_view ip, double time);
    // By value, so that an entry of this very list stays valid while the list grows.
    void AddEntry(TIPEntry entry);
    void AddEntries(std::span<const TIPEntry> entries);
    void Reserve(std::size_t count) { entries_.reserve(count); }

    TIPEntry GetEntry(std::size_t index) const { return entries_.at(index); }
    std::size_t Count() const { return entries_.size(); }
    std::span<const TIPEntry> Entries() const { return entries_; }

    double LastTime() const { return entries_.back().Time; }

    // Exactly the last entry's IP: same length, same bytes.
    bool IsLastIP(std::string_view ip) const;

    // The text occurs, case and blanks counting, in the IP of any entry; an empty text matches none.
    bool ContainsIP(std::string_view text) const;

private:
    std::vector<TIPEntry> entries_;
};

}  // namespace brellion
