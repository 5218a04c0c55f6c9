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

// What a neighbour message (RTM_NEWNEIGH, RTM_DELNEIGH) tells of one neighbour.
struct TNeighbourFields {
    std::uint16_t State = 0;
    bool IPv6 = false;
    // An IPv4 fills the first four bytes.
    std::array<std::uint8_t, 16> IP{};
    std::span<const std::byte> Hardware;
    // Clock ticks since the kernel last confirmed the neighbour, when the message says.
    std::optional<std::uint32_t> ConfirmedTicksAgo;
};

// The fields of an IPv4 or IPv6 neighbour message's payload; none for another family, a missing
// IP or an attribute that does not fit the message.
std::optional<TNeighbourFields> ParseNeighbourFields(std::span<const std::byte> payload);

}  // namespace brellion
