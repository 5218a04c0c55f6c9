#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "admission.h"

namespace brellion::listen {

// The entries of a pair table in flat arrays, found by their hardware address: the entries packed
// in blocks, and an open-addressed index of 4 bytes a slot, so that a pair costs its entry and a
// few bytes rather than a node, its pointers and the allocator's header for each. An entry's
// position changes when another is removed; the index finds it again.
template <class TEntry>
class TPairStore final {
public:
    static constexpr std::size_t None = std::numeric_limits<std::size_t>::max();

    std::size_t Count() const { return count_; }
    TEntry& At(std::size_t position) { return blocks_[position / BlockSize][position % BlockSize]; }
    const TEntry& At(std::size_t position) const { return blocks_[position / BlockSize][position % BlockSize]; }

    // Calls visit(position) for every entry of the hardware address.
    template <class TVisit>
    void ForEachOf(const THardwareAddress& mac, TVisit visit) const
    {
        if (slots_.empty())
            return;
        for (std::size_t slot = Home(mac);; slot = Next(slot)) {
            const std::uint32_t position = slots_[slot];
            if (position == Empty)
                return;
            if (At(position).MAC == mac)
                visit(std::size_t{position});
        }
    }

    std::size_t Add(const TEntry& entry)
    {
        // At most three quarters full, so that a search ends after a few slots.
        if ((count_ + 1) * 4 > slots_.size() * 3)
            Reindex(std::max<std::size_t>(16, slots_.size() * 2));
        if (count_ == blocks_.size() * BlockSize)
            blocks_.push_back(std::make_unique<TEntry[]>(BlockSize));
        const std::size_t position = count_++;
        At(position) = entry;
        Place(position);
        return position;
    }

    // Removes the entry there, the last one taking its place.
    void Remove(std::size_t position)
    {
        Unplace(SlotOf(position));
        const std::size_t last = --count_;
        if (position != last) {
            slots_[SlotOf(last)] = static_cast<std::uint32_t>(position);
            At(position) = At(last);
        }
        if (count_ <= (blocks_.size() - 1) * BlockSize)
            blocks_.pop_back();
    }

private:
    // 64 KiB of entries of 32 bytes.
    static constexpr std::size_t BlockSize = 2048;
    static constexpr std::uint32_t Empty = std::numeric_limits<std::uint32_t>::max();

    std::size_t Home(const THardwareAddress& mac) const { return HashAddresses({}, mac) & (slots_.size() - 1); }
    std::size_t Next(std::size_t slot) const { return (slot + 1) & (slots_.size() - 1); }

    void Place(std::size_t position)
    {
        std::size_t slot = Home(At(position).MAC);
        while (slots_[slot] != Empty)
            slot = Next(slot);
        slots_[slot] = static_cast<std::uint32_t>(position);
    }

    std::size_t SlotOf(std::size_t position) const
    {
        std::size_t slot = Home(At(position).MAC);
        while (slots_[slot] != position)
            slot = Next(slot);
        return slot;
    }

    // Empties the slot, moving back the entries after it that would no longer be found past the gap.
    void Unplace(std::size_t hole)
    {
        for (std::size_t slot = Next(hole); slots_[slot] != Empty; slot = Next(slot)) {
            const std::size_t home = Home(At(slots_[slot]).MAC);
            const std::size_t mask = slots_.size() - 1;
            if (((slot - home) & mask) >= ((slot - hole) & mask)) {
                slots_[hole] = slots_[slot];
                hole = slot;
            }
        }
        slots_[hole] = Empty;
    }

    // The old index goes before the new one is made, so that growing never holds both.
    void Reindex(std::size_t slots)
    {
        slots_ = {};
        slots_.assign(slots, Empty);
        for (std::size_t position = 0; position < count_; ++position)
            Place(position);
    }

    std::vector<std::unique_ptr<TEntry[]>> blocks_;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> slots_;
};

}  // namespace brellion::listen
