#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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
    std::uint32_t position_ = 0;  // the history holds at most 2^32 - 1 items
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
    ~TMACList();

    std::size_t Count() const { return items_.size(); }
    const TMACItem& operator[](std::size_t index) const { return *items_[index]; }
    TMACItem& operator[](std::size_t index) { return *items_[index]; }

    // The first item, in the current order, whose address equals mac letter case aside; null if none.
    TMACItem* Find(std::string_view mac);
    // Its position, or -1.
    long IndexOf(std::string_view mac) const;
    // Some address is held by more than one item (only a data file can hold such).
    bool HasRepeats() const { return hasRepeats_; }

    // Appends an address with its first entry, so no list is ever empty.
    TMACItem& Add(std::string_view mac, const TIPEntry& first);

    // Appends many addresses whose entries are written first into one piece of storage that their
    // lists share, and indexes them together when it goes, many times faster than one by one;
    // lookups do not see them until then.
    class TBulkAdd final {
    public:
        // Room for this many entries in all.
        TBulkAdd(TMACList& list, std::size_t entries);
        TBulkAdd(const TBulkAdd&) = delete;
        TBulkAdd& operator=(const TBulkAdd&) = delete;
        ~TBulkAdd() { list_.IndexPending(); }

        // The room not yet taken, where the next entries are written in their order.
        std::span<TIPEntry> Room() const { return {next_, left_}; }
        // The next count entries of the room (at least one) belong to this address. When it is the
        // address added last, they go on its list.
        TMACItem& Add(const MACText& mac, std::size_t count);

    private:
        TMACList& list_;
        TIPEntry* next_ = nullptr;
        std::size_t left_ = 0;
        TMACItem* last_ = nullptr;
    };

    int CompareLastChange(std::size_t i, std::size_t j) const;

    // Takes every item of the address, letter case aside, out of the list; the others keep their
    // order. Returns how many went. Their storage is not used again, so no later item shares the
    // place of one removed, but whoever points at an item must let go of them all first.
    std::size_t Remove(std::string_view mac);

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
    // The position of an item taken out of the list.
    static constexpr std::uint32_t RemovedPosition = 0xFFFFFFFF;

    // The same for an address and its text, whatever the letter case.
    static std::uint32_t Tag(const MACText& mac);
    static std::uint32_t Tag(std::string_view mac);
    static std::uint32_t Tag(std::uint64_t first, std::uint64_t second, std::uint16_t last);
    std::size_t Home(std::uint32_t tag) const { return tag >> (32 - indexBits_); }
    // The slot that holds the address, or the empty one where it belongs.
    std::size_t Probe(std::string_view mac, std::uint32_t tag) const;
    const TMACItem* Lookup(std::string_view mac) const;
    static constexpr std::size_t BlockSize = std::size_t{1} << BlockBits;
    // Room for a block of items, each made only when it is stored.
    struct TItemBlock {
        alignas(TMACItem) std::byte Bytes[BlockSize * sizeof(TMACItem)];
    };
    TMACItem& Stored(std::uint32_t number) const
    {
        auto* items = reinterpret_cast<TMACItem*>(blocks_[number >> BlockBits]->Bytes);
        return *std::launder(items + (number & (BlockSize - 1)));
    }

    TMACItem& Append(const MACText& mac);
    TIPEntry* RoomForAFirstEntry();
    TMACItem& AppendPending(const MACText& mac);
    int IndexBitsFor(std::size_t count) const;
    void ReserveIndex(std::size_t count);
    // Makes room for the index to hold count items, to be built in it later without allocating.
    void ReserveIndexRoom(std::size_t count);
    void MoveIndexInto(std::vector<Slot>& bigger, int bits) noexcept;
    void Insert(std::uint32_t number, std::uint32_t tag);
    // Taking the items in the order of where they belong writes the index front to back.
    template <class NumberAt, class TagAt>
    void IndexItems(std::size_t count, NumberAt numberAt, TagAt tagAt) noexcept;
    void IndexPending() noexcept;
    void RebuildIndex();

    // The items, in blocks that never move, numbered in the order they were added; and the
    // history's order of them.
    std::vector<std::unique_ptr<TItemBlock>> blocks_;
    std::size_t stored_ = 0;
    std::vector<TMACItem*> items_;
    // The storage of the entries added in bulk, which their lists borrow; it is never handed back
    // before the items go, and left-over room stays unused.
    struct TFreeStorage {
        void operator()(TIPEntry* entries) const { ::operator delete(entries); }
    };
    std::vector<std::unique_ptr<TIPEntry[], TFreeStorage>> entryStores_;
    // The first entries of addresses added one by one, borrowed the same way from a piece of that
    // storage, so that a check of many new addresses allocates once for many rather than once each.
    static constexpr std::size_t FirstEntryRoom = 1024;
    TIPEntry* firstEntries_ = nullptr;
    std::size_t firstEntriesLeft_ = 0;
    // The first item of each address; later items of the same address (only a data file can hold
    // them) are left out and picked up again when a sort changes which one is first. Never more
    // than half full, so runs stay short.
    std::vector<Slot> index_;
    int indexBits_ = 0;
    std::size_t indexed_ = 0;
    std::size_t pending_ = 0;                 // the last items stored, added in bulk and not yet indexed
    std::vector<std::uint32_t> pendingTags_;  // theirs, taken while each address was at hand
    std::vector<Slot> spareIndex_;            // room for the index to grow into when they are indexed
    bool hasRepeats_ = false;
};

}  // namespace brellion
