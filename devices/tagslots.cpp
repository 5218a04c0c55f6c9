#include "tagslots.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace brellion {

void TTagSlots::Clear()
{
    slots_.clear();
    count_ = 0;
    bits_ = 0;
}

void TTagSlots::Reserve(std::size_t count)
{
    if (2 * count > slots_.size())
        Grow(count);
}

void TTagSlots::Add(std::uint32_t tag, std::uint32_t number)
{
    Reserve(count_ + 1);
    Place({tag, number + 1});
    ++count_;
}

void TTagSlots::Place(TSlot slot)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(slot.Tag);
    while (slots_[i].Number != 0)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void TTagSlots::Grow(std::size_t count)
{
    // Doubling at least, so that adding one at a time costs a constant per key.
    const int bits = std::max({bits_ + 1, 4, static_cast<int>(std::bit_width(2 * count - 1))});
    if (bits > 32)
        throw std::length_error("too many entries for an index");
    std::vector<TSlot> old(std::size_t{1} << bits);
    old.swap(slots_);
    bits_ = bits;
    for (const TSlot& slot : old)
        if (slot.Number != 0)
            Place(slot);
}

void TTagSlots::Free(std::size_t at)
{
    const std::size_t mask = slots_.size() - 1;
    slots_[at] = {};
    --count_;
    for (std::size_t next = (at + 1) & mask; slots_[next].Number != 0; next = (next + 1) & mask) {
        // A slot may fill the hole only when its home lies cyclically outside (hole, slot].
        const std::size_t home = Home(slots_[next].Tag);
        if (((next - home) & mask) >= ((next - at) & mask)) {
            slots_[at] = slots_[next];
            slots_[next] = {};
            at = next;
        }
    }
}

}  // namespace brellion
