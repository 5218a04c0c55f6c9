#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace brellion {

// Hardware addresses the user said are one device, as a phone's private addresses are: each
// linked address counts as the device it was linked to, which is itself linked to none.
class TDeviceLinks final {
public:
    // Links the address to the other's device, and what was linked to the address along with it.
    // Linking a device to itself changes nothing.
    void Link(std::uint64_t mac, std::uint64_t sameAs);
    // False when the address was not linked.
    bool Unlink(std::uint64_t mac);

    // The device the address counts as: itself when it is not linked.
    std::uint64_t DeviceOf(std::uint64_t mac) const;
    bool Linked(std::uint64_t mac) const { return links_.contains(mac); }
    // The addresses linked to the device, in address order.
    std::vector<std::uint64_t> LinkedTo(std::uint64_t device) const;

    // Every link as (address, device), in address order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> All() const;
    bool Empty() const { return links_.empty(); }

private:
    std::map<std::uint64_t, std::uint64_t> links_;
};

}  // namespace brellion
