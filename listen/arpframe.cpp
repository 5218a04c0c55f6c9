#include "arpframe.h"

#include <algorithm>
#include <cstdio>

namespace brellion::listen {
namespace {

constexpr std::uint16_t EthernetHardware = 1;  // ARPHRD_ETHER, in sockaddr_ll and in the ARP body
constexpr std::uint16_t ArpProtocol = 0x0806;
constexpr std::uint16_t IPv4Protocol = 0x0800;
constexpr std::uint8_t PacketHost = 0;  // PACKET_HOST and the two below, from <linux/if_packet.h>
constexpr std::uint8_t PacketBroadcast = 1;
constexpr std::uint8_t PacketMulticast = 2;
constexpr std::uint16_t Request = 1;
constexpr std::uint16_t Reply = 2;

std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// 0.0.0.0/8 (probes), loopback, multicast, reserved and broadcast never name a neighbour.
bool UsableSenderIP(const TIPv4& ip)
{
    return ip[0] != 0 && ip[0] != 127 && ip[0] < 224;
}

// Neither this machine's own frames (PACKET_OUTGOING) nor others' (PACKET_OTHERHOST): the kernel
// moves a VLAN tag into the frame's metadata and marks frames of a VLAN this machine has no
// interface on as the latter, and their sender is no neighbour of the plain interface.
bool TakenInByThisHost(std::uint8_t packetType)
{
    return packetType == PacketHost || packetType == PacketBroadcast || packetType == PacketMulticast;
}

// Group addresses (broadcast included) have the low bit of the first octet set.
bool UsableSenderMAC(const THardwareAddress& mac)
{
    return (mac[0] & 1) == 0 && std::ranges::any_of(mac, [](std::uint8_t octet) { return octet != 0; });
}

}  // namespace

std::optional<TSighting> ParseArpFrame(std::span<const std::uint8_t> body, const TLinkFacts& link)
{
    if (link.HardwareType != EthernetHardware || !TakenInByThisHost(link.PacketType))
        return std::nullopt;
    if (link.Protocol != ArpProtocol || body.size() < ArpBodySize)
        return std::nullopt;
    const std::uint16_t operation = Be16(body, 6);
    if (Be16(body, 0) != EthernetHardware || Be16(body, 2) != IPv4Protocol || body[4] != 6 || body[5] != 4 ||
        (operation != Request && operation != Reply))
        return std::nullopt;

    TSighting sighting;
    std::ranges::copy(body.subspan(8, 6), sighting.MAC.begin());
    std::ranges::copy(body.subspan(14, 4), sighting.IP.begin());
    sighting.InterfaceIndex = link.InterfaceIndex;
    if (!UsableSenderIP(sighting.IP) || !UsableSenderMAC(sighting.MAC))
        return std::nullopt;
    return sighting;
}

std::string FormatIPv4(const TIPv4& ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

std::string FormatHardwareAddress(const THardwareAddress& mac)
{
    char text[18];
    std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace brellion::listen
