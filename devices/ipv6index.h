#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ipv6.h"

namespace brellion {

// Numbers by IPv6 address: open addressing in one array of 8-byte slots, never more than half
// full, each with a tag of the address's hash, as TDeviceIndex does for hardware addresses; an
// address can also be taken out again.
class TIPv6Index final {
public:
    static constexpr std::uint32_t Missing = UINT32_MAX;

    void Clear();
    // Room for this many addresses without growing.
    void Reserve(std::size_t count);
    // The number kept for ip, or Missing; ipAt(number) is the address a number stands for.
    template <class IPAt>
    std::uint32_t Find(const TIPv6& ip, IPAt&& ipAt) const
    {
        const std::size_t at = SlotOf(ip, ipAt);
        return at == NoSlot ? Missing : slots_[at].Number - 1;
    }
    // Adds an address that is not in yet.
    void Add(const TIPv6& ip, std::uint32_t number);
    // Gives an address that is in another number, which stands for the same address.
    template <class IPAt>
    void Replace(const TIPv6& ip, std::uint32_t number, IPAt&& ipAt)
    {
        if (const std::size_t at = SlotOf(ip, ipAt); at != NoSlot)
            slots_[at].Number = number + 1;
    }
    template <class IPAt>
    void Remove(const TIPv6& ip, IPAt&& ipAt)
    {
        if (const std::size_t at = SlotOf(ip, ipAt); at != NoSlot)
            Free(at);
    }
    std::size_t Count() const { return count_; }

private:
    static constexpr std::size_t NoSlot = SIZE_MAX;

    struct TSlot {
        std::uint32_t Tag = 0;
        std::uint32_t Number = 0;  // number + 1; 0 for a free slot
    };

    template <class IPAt>
    std::size_t SlotOf(const TIPv6& ip, IPAt&& ipAt) const
    {
        if (slots_.empty())
            return NoSlot;
        const std::uint32_t tag = Tag(ip);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Home(tag);; i = (i + 1) & mask) {
            const TSlot& slot = slots_[i];
            if (slot.Number == 0)
                return NoSlot;
            if (slot.Tag == tag && ipAt(slot.Number - 1) == ip)
                return i;
        }
    }
    static std::uint32_t Tag(const TIPv6& ip)
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::memcpy(&high, ip.data(), 8);
        std::memcpy(&low, ip.data() + 8, 8);
        // Addresses share their prefixes, and many their interface IDs' middle, so every bit is mixed in.
        std::uint64_t h = high * 0x9e3779b97f4a7c15ull ^ low;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return static_cast<std::uint32_t>(h >> 32);
    }
    std::size_t Home(std::uint32_t tag) const { return tag >> (32 - bits_); }
    void Place(TSlot slot);
    void Grow(std::size_t count);
    // Empties the slot and moves back the slots after it that could not sit in their home.
    void Free(std::size_t at);

    std::vector<TSlot> slots_;
    std::size_t count_ = 0;
    int bits_ = 0;
};

}  // namespace brellion
