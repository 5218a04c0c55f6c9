#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "linkfacts.h"

namespace brellion::listen {

// The fixed IPv6 header, before the ICMPv6 message.
inline constexpr std::size_t IPv6HeaderSize = 40;

// One IPv6 neighbour: an address, the hardware address it answers at, and the interface it was heard on.
struct TNeighbourSighting {
    TIPv6 IP{};
    THardwareAddress MAC{};
    int InterfaceIndex = 0;

    bool operator==(const TNeighbourSighting&) const = default;
};

enum class ENeighbourMessage {
    RouterSolicitation,
    RouterAdvertisement,
    NeighbourSolicitation,
    NeighbourAdvertisement,
};

// What one neighbour discovery message says of its sender.
struct TNeighbourFrame {
    ENeighbourMessage Kind = ENeighbourMessage::NeighbourSolicitation;
    TNeighbourSighting Pair;
    // A duplicate address probe: the address is not the sender's yet, and may never be.
    bool Tentative = false;
    // An advertisement that asks to replace what a neighbour's cache holds for the address.
    bool Override = false;
    // A router advertisement with a non-zero lifetime: the sender offers itself as a default router.
    bool Router = false;

    bool operator==(const TNeighbourFrame&) const = default;
};

// The pair an ICMPv6 neighbour discovery message from an Ethernet neighbour names, the IPv6 header
// first as a packet socket of type SOCK_DGRAM hands it over; frameSource is the frame's sender.
// Nothing for any packet that is not a valid solicitation or advertisement naming a usable pair.
std::optional<TNeighbourFrame> ParseNeighbourFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                                   const THardwareAddress& frameSource);

}  // namespace brellion::listen
