#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "linkfacts.h"

namespace brellion::listen {

// The size of an Ethernet/IPv4 ARP body; longer ones carry padding.
inline constexpr std::size_t ArpBodySize = 28;

// One sender of an ARP frame: its IPv4 and hardware address, and the interface it came in on.
struct TSighting {
    TIPv4 IP{};
    THardwareAddress MAC{};
    int InterfaceIndex = 0;

    bool operator==(const TSighting&) const = default;
};

// The sender of an ARP request or reply (gratuitous ones included) from an Ethernet neighbour;
// nothing for any frame that does not name a usable sender.
std::optional<TSighting> ParseArpFrame(std::span<const std::uint8_t> body, const TLinkFacts& link);

// An IPv4 address a neighbour can hold.
bool UsableSenderIP(const TIPv4& ip);

}  // namespace brellion::listen
