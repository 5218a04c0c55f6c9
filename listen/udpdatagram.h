#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "arpframe.h"
#include "linkfacts.h"

namespace brellion::listen {

// A UDP datagram in an unfragmented IPv4 packet, its payload cut to the UDP length.
struct TDatagram {
    TIPv4 Source{};
    TIPv4 Destination{};
    std::uint16_t SourcePort = 0;
    std::uint16_t DestinationPort = 0;
    std::span<const std::uint8_t> Payload;
};

// The datagram of an IPv4 packet from an Ethernet neighbour, the IPv4 header first as a packet
// socket of type SOCK_DGRAM hands it over; nothing unless the header, the total length and the UDP
// length all hold within the packet. Bytes past the total length are the link's padding.
std::optional<TDatagram> ReadDatagram(std::span<const std::uint8_t> packet, const TLinkFacts& link);

// A UDP datagram in an IPv6 packet whose fixed header is followed by UDP at once.
struct TDatagram6 {
    TIPv6 Source{};
    TIPv6 Destination{};
    std::uint16_t SourcePort = 0;
    std::uint16_t DestinationPort = 0;
    std::span<const std::uint8_t> Payload;
};

// The datagram of an IPv6 packet from an Ethernet neighbour, as ReadDatagram for IPv4; nothing for
// a packet with extension headers, which no client's DHCPv6 message carries.
std::optional<TDatagram6> ReadDatagram6(std::span<const std::uint8_t> packet, const TLinkFacts& link);

// Big-endian fields; the caller has checked the bytes are there.
inline std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

inline TIPv4 IPv4At(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

}  // namespace brellion::listen
