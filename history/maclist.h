#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "iplist.h"

namespace brellion {

// One hardware address of the history with its IP list. Items never move in memory, so the
// window's rows can point at them while the list is sorted or grows. The address and position
// are the history's keys, so only the history changes them.
class TMACItem final {
public:
    const MACText& MAC() const { return mac_; }
    std::size_t Position() const { return position_; }

    TIPList IPs;

private:
    friend class TMACList;

    MACText mac_;
    std::size_t position_ = 0;
};

// The order of the history: 1 when a sorts after b (a is the older last change), -1 before, 0 equal.
// NaN, which only a damaged data file holds, counts as older than any time, so the order stays strict.
int CompareLastChange(double a, double b);

// The whole history: addresses in order, appended at the end, looked up without regard to case.
class TMACList final {
public:
    TMACList() = default;
    TMACList(const TMACList&) = delete;
    TMACList& operator=(const TMACList&) = delete;

    std::size_t Count() const { return items_.size(); }
    const TMACItem& operator[](std::size_t index) const { return *items_[index]; }
    TMACItem& operator[](std::size_t index) { return *items_[index]; }

    // The first item, in the current order, whose address equals mac letter case aside; null if none.
    TMACItem* Find(std::string_view mac);
    // Its position, or -1.
    long IndexOf(std::string_view mac) const;

    // Appends an address with its first entry, so no list is ever empty.
    TMACItem& Add(std::string_view mac, const TIPEntry& first);

    // Appends many addresses, each with all its entries (at least one), and indexes them together
    // when it goes, many times faster than one by one; lookups do not see them until then.
    class TBulkAdd final {
    public:
        explicit TBulkAdd(TMACList& list) : list_(list) {}
        TBulkAdd(const TBulkAdd&) = delete;
        TBulkAdd& operator=(const TBulkAdd&) = delete;
        ~TBulkAdd() { list_.IndexPending(); }

        // fill(list) adds the address's count entries to its empty list, which has room for them.
        template <class Fill>
        TMACItem& Add(const MACText& mac, std::size_t count, Fill fill)
        {
            TMACItem& item = list_.StartBulkItem(mac, count);
            try {
                fill(item.IPs);
            } catch (...) {
                list_.DropLastItem();
                throw;
            }
            return item;
        }

    private:
        TMACList& list_;
    };

    int CompareLastChange(std::size_t i, std::size_t j) const;

    // Newest last change first; not stable.
    void Sort();

private:
    // Open addressing over a flat array of small slots: a lookup reads one run of it, then the
    // item. The tag is the hash's top half, which also picks the slot, so growing needs no item.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t item = 0;  // its number in storage, plus one; 0 for an empty slot
    };
    static constexpr int BlockBits = 10;

    static std::uint32_t Tag(std::string_view mac);
    std::size_t Home(std::uint32_t tag) const { return tag >> (32 - indexBits_); }
    // The slot that holds the address, or the empty one where it belongs.
    std::size_t Probe(std::string_view mac, std::uint32_t tag) const;
    const TMACItem* Lookup(std::string_view mac) const;
    TMACItem& Stored(std::uint32_t number) const
    {
        return blocks_[number >> BlockBits][number & ((1u << BlockBits) - 1)];
    }

    TMACItem& Append(const MACText& mac, std::size_t capacity);
    TMACItem& StartBulkItem(const MACText& mac, std::size_t capacity);
    void DropLastItem() noexcept;
    void ReserveIndex(std::size_t count);
    void Insert(std::uint32_t number, std::uint32_t tag);
    // Taking the items in the order of where they belong writes the index front to back.
    template <class NumberAt, class TagAt>
    void IndexItems(std::size_t count, NumberAt numberAt, TagAt tagAt) noexcept;
    void IndexPending() noexcept;
    void RebuildIndex();

    // The items, in blocks that never move, numbered in the order they were added; and the
    // history's order of them.
    std::vector<std::unique_ptr<TMACItem[]>> blocks_;
    std::size_t stored_ = 0;
    std::vector<TMACItem*> items_;
    // The first item of each address; later items of the same address (only a data file can hold
    // them) are left out and picked up again when a sort changes which one is first. Never more
    // than half full, so runs stay short.
    std::vector<Slot> index_;
    int indexBits_ = 0;
    std::size_t indexed_ = 0;
    std::size_t pending_ = 0;  // the last items stored, added in bulk and not yet indexed
    std::vector<std::uint32_t> pendingTags_;  // theirs, taken while each address was at hand
    bool hasRepeats_ = false;
};

}  // namespace brellion
