#pragma once

#include <cstdint>
#include <cstring>

#include "ipv6.h"
#include "tagslots.h"

namespace brellion {

// Numbers by IPv6 address; an address can also be taken out again.
class TIPv6Index final : public TTagSlots {
public:
    // The number kept for ip, or Missing; ipAt(number) is the address a number stands for.
    template <class IPAt>
    std::uint32_t Find(const TIPv6& ip, IPAt&& ipAt) const
    {
        return Number(Tag(ip), Is(ip, ipAt));
    }
    // Adds an address that is not in yet.
    void Add(const TIPv6& ip, std::uint32_t number) { TTagSlots::Add(Tag(ip), number); }
    // Gives an address that is in another number, which stands for the same address.
    template <class IPAt>
    void Replace(const TIPv6& ip, std::uint32_t number, IPAt&& ipAt)
    {
        if (const std::size_t at = SlotOf(Tag(ip), Is(ip, ipAt)); at != NoSlot)
            slots_[at].Number = number + 1;
    }
    template <class IPAt>
    void Remove(const TIPv6& ip, IPAt&& ipAt)
    {
        if (const std::size_t at = SlotOf(Tag(ip), Is(ip, ipAt)); at != NoSlot)
            Free(at);
    }

private:
    // Whether a number stands for ip; it holds on to the caller's address and function.
    template <class IPAt>
    static auto Is(const TIPv6& ip, IPAt& ipAt)
    {
        return [address = &ip, at = &ipAt](std::uint32_t number) { return (*at)(number) == *address; };
    }
    static std::uint32_t Tag(const TIPv6& ip)
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::memcpy(&high, ip.data(), 8);
        std::memcpy(&low, ip.data() + 8, 8);
        return Mixed(high * 0x9e3779b97f4a7c15ull ^ low);
    }
};

}  // namespace brellion
