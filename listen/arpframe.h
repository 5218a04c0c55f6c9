#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brellion::listen {

using TIPv4 = std::array<std::uint8_t, 4>;
using THardwareAddress = std::array<std::uint8_t, 6>;

// The size of an Ethernet/IPv4 ARP body; longer ones carry padding.
inline constexpr std::size_t ArpBodySize = 28;

// What the packet socket tells about a frame beside its body (sockaddr_ll), in host byte order.
struct TLinkFacts {
    std::uint16_t HardwareType = 0;
    std::uint16_t Protocol = 0;
    std::uint8_t PacketType = 0;
    int InterfaceIndex = 0;

    bool operator==(const TLinkFacts&) const = default;
};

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

// "198.51.100.3"
std::string FormatIPv4(const TIPv4& ip);
// "02-00-5e-00-00-03", as the capture listing writes it
std::string FormatHardwareAddress(const THardwareAddress& mac);

}  // namespace brellion::listen
