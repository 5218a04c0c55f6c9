#pragma once

#include <cstdint>

#include "tagslots.h"

namespace brellion {

// Positions in a list of devices by their 48-bit address.
class TDeviceIndex final : public TTagSlots {
public:
    // The position of mac, or Missing; macAt(position) is the address at a position.
    template <class MACAt>
    std::uint32_t Find(std::uint64_t mac, MACAt&& macAt) const
    {
        return Number(Mixed(mac), [&](std::uint32_t position) { return macAt(position) == mac; });
    }
    // Adds an address that is not in yet.
    void Add(std::uint64_t mac, std::uint32_t position) { TTagSlots::Add(Mixed(mac), position); }
};

}  // namespace brellion
