#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ipentry.h"

namespace brellion {

// The IPs of one hardware address in the order they were seen: the oldest first, the current last.
// A list that belongs to the history always holds at least one entry.
class TIPList final {
public:
    TIPList() = default;
    TIPList(const TIPList& other);
    // A list that borrows its entries is copied, so that the new one never outlives them.
    TIPList(TIPList&& other);
    TIPList& operator=(TIPList other) noexcept;
    ~TIPList() { Release(); }

    // A new entry for an IP seen at the given date-time (the IP cut to 15 characters).
    void AddIP(std::string_view ip, double time);
    // By value, so that an entry of this very list stays valid while the list grows.
    void AddEntry(TIPEntry entry);

    TIPEntry GetEntry(std::size_t index) const;
    std::size_t Count() const { return count_; }
    std::span<const TIPEntry> Entries() const { return {entries_, count_}; }

    double LastTime() const { return entries_[count_ - 1].Time; }

    // Exactly the last entry's IP: same length, same bytes.
    bool IsLastIP(std::string_view ip) const;
    bool IsLastIP(const IPText& ip) const { return count_ != 0 && SameText(entries_[count_ - 1].IP, ip); }

    // The text occurs, case and blanks counting, in the IP of any entry; an empty text matches none.
    bool ContainsIP(std::string_view text) const;

private:
    friend class TMACList;

    // The history keeps the entries of many lists (those it loads, the first of those it adds one by
    // one) in pieces of storage of its own; such a list borrows its entries, has no room to spare and
    // moves into storage of its own when it grows.
    void Borrow(TIPEntry* entries, std::size_t count)
    {
        if (entries_ != nullptr)
            Release();
        entries_ = entries;
        count_ = static_cast<std::uint32_t>(count);
    }
    // Takes the borrowed entries that follow its own into the list.
    void BorrowFollowing(std::size_t count) { count_ += static_cast<std::uint32_t>(count); }
    bool Borrowed() const { return entries_ != nullptr && capacity_ == 0; }
    void Release() noexcept;

    TIPEntry* entries_ = nullptr;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;  // 0 while the entries are borrowed
};

}  // namespace brellion
