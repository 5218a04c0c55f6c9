#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol.h"

namespace brellion::listen {

// What the packet socket tells about a frame beside its body (sockaddr_ll), in host byte order.
struct TLinkFacts {
    std::uint16_t HardwareType = 0;
    std::uint16_t Protocol = 0;
    std::uint8_t PacketType = 0;
    int InterfaceIndex = 0;

    bool operator==(const TLinkFacts&) const = default;
};

// A frame an Ethernet neighbour sent to this host, a group it is in or everyone.
bool FromEthernetNeighbour(const TLinkFacts& link);
// A hardware address that can be one device's: neither a group address nor all zeros.
bool UsableNeighbourMAC(const THardwareAddress& mac);

}  // namespace brellion::listen
