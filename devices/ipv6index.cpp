/*
 * A hash table with open addressing, from an address's tag to its number plus one, so that 0 can
 * mark an empty slot. Add makes room before Place probes, which leaves at least half of the slots
 * empty to end a probe, and Free closes the gap it makes so that no later probe stops short.
 */
#include "ipv6index.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace brellion {

void TIPv6Index::Clear()
{
    slots_.clear();
    count_ = 0;
    bits_ = 0;
}

void TIPv6Index::Reserve(std::size_t count)
{
    if (2 * count > slots_.size())
        Grow(count);
}

void TIPv6Index::Add(const TIPv6& ip, std::uint32_t number)
{
    Reserve(count_ + 1);
    Place({Tag(ip), number + 1});
    ++count_;
}

void TIPv6Index::Place(TSlot slot)
{
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(slot.Tag);
    while (slots_[i].Number != 0)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void TIPv6Index::Grow(std::size_t count)
{
    // At least 16 slots, then powers of two: the ninth address needs 18, more than 16, and gets
    // 32.
    const int bits = std::max({bits_ + 1, 4, static_cast<int>(std::bit_width(2 * count - 1))});
    if (bits > 32)
        throw std::length_error("too many IPv6 addresses");
    std::vector<TSlot> old(std::size_t{1} << bits);
    old.swap(slots_);
    bits_ = bits;
    for (const TSlot& slot : old)
        if (slot.Number != 0)
            Place(slot);
}

void TIPv6Index::Free(std::size_t at)
{
    const std::size_t mask = slots_.size() - 1;
    slots_[at] = {};
    --count_;
    for (std::size_t next = (at + 1) & mask; slots_[next].Number != 0; next = (next + 1) & mask) {
        // A slot may fill the hole only when its home lies cyclically outside (hole, slot].
        const std::size_t home = Home(slots_[next].Tag);
        // Distances go round the end: of 16 slots, with the hole at 15 and an entry at 0 whose
        // home is 15, both are 1 and the entry moves.
        if (((next - home) & mask) >= ((next - at) & mask)) {
            slots_[at] = slots_[next];
            slots_[next] = {};
            at = next;
        }
    }
}

}  // namespace brellion
