#include "arpframe.h"

#include <algorithm>

namespace brellion::listen {
namespace {

constexpr std::uint16_t EthernetHardware = 1;  // in the ARP body
constexpr std::uint16_t ArpProtocol = 0x0806;
constexpr std::uint16_t IPv4Protocol = 0x0800;
constexpr std::uint16_t Request = 1;
constexpr std::uint16_t Reply = 2;

std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // The caller guarantees two bytes at this offset; 0x08, 0x06 gives 0x0806.
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

// 0.0.0.0/8 (probes), loopback, multicast, reserved and broadcast never name a neighbour.
bool UsableSenderIP(const TIPv4& ip)
{
    return ip[0] != 0 && ip[0] != 127 && ip[0] < 224;
}

std::optional<TSighting> ParseArpFrame(std::span<const std::uint8_t> body, const TLinkFacts& link)
{
    // The size test must precede the fixed offsets below; longer bodies pass, as short Ethernet
    // frames are padded.
    if (!FromEthernetNeighbour(link) || link.Protocol != ArpProtocol || body.size() < ArpBodySize)
        return std::nullopt;
    const std::uint16_t operation = Be16(body, 6);
    if (Be16(body, 0) != EthernetHardware || Be16(body, 2) != IPv4Protocol || body[4] != 6 || body[5] != 4 ||
        (operation != Request && operation != Reply))
        return std::nullopt;

    TSighting sighting;
    std::ranges::copy(body.subspan(8, 6), sighting.MAC.begin());
    std::ranges::copy(body.subspan(14, 4), sighting.IP.begin());
    sighting.InterfaceIndex = link.InterfaceIndex;
    if (!UsableSenderIP(sighting.IP) || !UsableNeighbourMAC(sighting.MAC))
        return std::nullopt;
    return sighting;
}

}  // namespace brellion::listen
