#include "udpdatagram.h"

#include <algorithm>

namespace brellion::listen {
namespace {

constexpr std::uint16_t IPv4Protocol = 0x0800;
constexpr std::uint16_t IPv6Protocol = 0x86dd;
constexpr std::size_t IPv6HeaderSize = 40;
constexpr std::uint8_t UDP = 17;
constexpr std::size_t MinHeaderSize = 20;
constexpr std::size_t UdpHeaderSize = 8;
// The more-fragments flag and the fragment offset: a fragment carries only part of a message.
constexpr std::uint16_t FragmentBits = 0x3fff;

}  // namespace

// Neither checksum is checked: the link's own check has caught damage, and a forger computes them
// as easily as a real sender does.
std::optional<TDatagram> ReadDatagram(std::span<const std::uint8_t> packet, const TLinkFacts& link)
{
    if (!FromEthernetNeighbour(link) || link.Protocol != IPv4Protocol || packet.size() < MinHeaderSize)
        return std::nullopt;
    const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
    const std::size_t totalLength = Be16(packet, 2);
    if (packet[0] >> 4 != 4 || headerSize < MinHeaderSize || totalLength < headerSize + UdpHeaderSize ||
        totalLength > packet.size() || packet[9] != UDP || (Be16(packet, 6) & FragmentBits) != 0)
        return std::nullopt;
    const auto udp = packet.subspan(headerSize, totalLength - headerSize);
    const std::size_t udpLength = Be16(udp, 4);
    if (udpLength < UdpHeaderSize || udpLength > udp.size())
        return std::nullopt;
    TDatagram datagram;
    datagram.Source = IPv4At(packet, 12);
    datagram.Destination = IPv4At(packet, 16);
    datagram.SourcePort = Be16(udp, 0);
    datagram.DestinationPort = Be16(udp, 2);
    datagram.Payload = udp.subspan(UdpHeaderSize, udpLength - UdpHeaderSize);
    return datagram;
}

std::optional<TDatagram6> ReadDatagram6(std::span<const std::uint8_t> packet, const TLinkFacts& link)
{
    if (!FromEthernetNeighbour(link) || link.Protocol != IPv6Protocol || packet.size() < IPv6HeaderSize ||
        packet[0] >> 4 != 6 || packet[6] != UDP)
        return std::nullopt;
    const std::size_t payloadLength = Be16(packet, 4);
    if (payloadLength < UdpHeaderSize || IPv6HeaderSize + payloadLength > packet.size())
        return std::nullopt;
    const auto udp = packet.subspan(IPv6HeaderSize, payloadLength);
    const std::size_t udpLength = Be16(udp, 4);
    if (udpLength < UdpHeaderSize || udpLength > udp.size())
        return std::nullopt;
    TDatagram6 datagram;
    std::copy_n(packet.begin() + 8, 16, datagram.Source.begin());
    std::copy_n(packet.begin() + 24, 16, datagram.Destination.begin());
    datagram.SourcePort = Be16(udp, 0);
    datagram.DestinationPort = Be16(udp, 2);
    datagram.Payload = udp.subspan(UdpHeaderSize, udpLength - UdpHeaderSize);
    return datagram;
}

}  // namespace brellion::listen
