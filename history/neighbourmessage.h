#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace brellion {

// An IPv4 or IPv6 neighbour the kernel reported: added or changed, or deleted.
struct TNeighbourEvent {
    bool Deleted = false;
    // An IPv4 fills the first four bytes.
    std::array<std::uint8_t, 16> IP{};
    std::vector<std::uint8_t> Hardware;
    std::uint16_t State = 0;
    bool IPv6 = false;

    bool operator==(const TNeighbourEvent&) const = default;
};

// The IPv4 and IPv6 neighbour messages (RTM_NEWNEIGH, RTM_DELNEIGH) of one netlink datagram; other
// messages and families are passed over, and reading stops at a truncated message.
std::vector<TNeighbourEvent> ParseNeighbourMessages(std::span<const std::byte> datagram);

// A state in which the neighbour's hardware address is known to answer or to have answered.
bool UsableNeighbourState(std::uint16_t state);

// The neighbours seen so far, to tell an event that brings news from one that only refreshes.
class TNeighbourTable final {
public:
    // True when the event shows an IP in a usable state that was not listed, or is now listed
    // with another hardware address.
    bool Note(const TNeighbourEvent& event);

private:
    std::map<std::pair<bool, std::array<std::uint8_t, 16>>, std::vector<std::uint8_t>> known_;
};

}  // namespace brellion
