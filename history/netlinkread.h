#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <linux/netlink.h>
#include <optional>
#include <span>
#include <vector>

namespace brellion {

// One whole message of a netlink datagram: its header and the bytes after it.
struct TNetlinkMessage {
    nlmsghdr Header{};
    std::span<const std::byte> Payload;
};

// The whole messages of one datagram, in order; a truncated message ends them.
std::vector<TNetlinkMessage> NetlinkMessages(std::span<const std::byte> datagram);

// What an IPv4 neighbour message (RTM_NEWNEIGH, RTM_DELNEIGH) tells of one neighbour.
struct TNeighbourFields {
    std::uint16_t State = 0;
    std::array<std::uint8_t, 4> IP{};
    std::span<const std::byte> Hardware;
    // Clock ticks since the kernel last confirmed the neighbour, when the message says.
    std::optional<std::uint32_t> ConfirmedTicksAgo;
};

// The fields of a neighbour message's payload; none for another family, a missing IP or an
// attribute that does not fit the message.
std::optional<TNeighbourFields> ParseNeighbourFields(std::span<const std::byte> payload);

}  // namespace brellion
