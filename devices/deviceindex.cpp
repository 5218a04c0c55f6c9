/*
 * Holds device positions in a power-of-two table with linear probing, where Number is the position
 * plus one and 0 marks a free slot. Add makes room first, keeping the table at most half full, so
 * Place's walk must meet a free slot.
 */
#include "deviceindex.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace brellion {

void TDeviceIndex::Clear()
{
    slots_.clear();
    count_ = 0;
    bits_ = 0;
}

void TDeviceIndex::Reserve(std::size_t count)
{
    if (2 * count > slots_.size())
        Grow(count);
}

void TDeviceIndex::Add(std::uint64_t mac, std::uint32_t position)
{
    Reserve(count_ + 1);
    Place({Tag(mac), position + 1});
    ++count_;
}

void TDeviceIndex::Place(TSlot slot)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(slot.Tag);
    while (slots_[i].Number != 0)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void TDeviceIndex::Grow(std::size_t count)
{
    // Doubling at least, so that adding one at a time costs a constant per device.
    const int bits = std::max({bits_ + 1, 4, static_cast<int>(std::bit_width(2 * count - 1))});
    if (bits > 32)
        throw std::length_error("too many devices");
    std::vector<TSlot> old(std::size_t{1} << bits);
    old.swap(slots_);
    bits_ = bits;
    // The mask changed with the size, so each filled slot is placed anew.
    for (const TSlot& slot : old)
        if (slot.Number != 0)
            Place(slot);
}

}  // namespace brellion
