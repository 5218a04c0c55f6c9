#include "linkfacts.h"

#include <algorithm>

namespace brellion::listen {
namespace {

constexpr std::uint16_t EthernetHardware = 1;  // ARPHRD_ETHER
constexpr std::uint8_t PacketHost = 0;         // PACKET_HOST and the two below, from <linux/if_packet.h>
constexpr std::uint8_t PacketBroadcast = 1;
constexpr std::uint8_t PacketMulticast = 2;

}  // namespace

// Neither this machine's own frames (PACKET_OUTGOING) nor others' (PACKET_OTHERHOST): the kernel
// moves a VLAN tag into the frame's metadata and marks frames of a VLAN this machine has no
// interface on as the latter, and their sender is no neighbour of the plain interface.
bool FromEthernetNeighbour(const TLinkFacts& link)
{
    return link.HardwareType == EthernetHardware &&
           (link.PacketType == PacketHost || link.PacketType == PacketBroadcast || link.PacketType == PacketMulticast);
}

// Group addresses (broadcast included) have the low bit of the first octet set.
bool UsableNeighbourMAC(const THardwareAddress& mac)
{
    return (mac[0] & 1) == 0 && std::ranges::any_of(mac, [](std::uint8_t octet) { return octet != 0; });
}

}  // namespace brellion::listen
