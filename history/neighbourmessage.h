#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace brellion {

// An IPv4 neighbour the kernel reported: added or changed, or deleted.
struct TNeighbourEvent {
    bool Deleted = false;
    std::array<std::uint8_t, 4> IP{};
    std::vector<std::uint8_t> Hardware;
    std::uint16_t State = 0;

    bool operator==(const TNeighbourEvent&) const = default;
};

// The IPv4 neighbour messages (RTM_NEWNEIGH, RTM_DELNEIGH) of one netlink datagram; other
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
    std::map<std::array<std::uint8_t, 4>, std::vector<std::uint8_t>> known_;
};

}  // namespace brellion
