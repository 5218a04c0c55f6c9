#include "ndpframe.h"

#include <algorithm>

namespace brellion::listen {
namespace {

constexpr std::uint16_t IPv6Protocol = 0x86DD;
constexpr std::uint8_t ICMPv6 = 58;
// Only a message from the link itself keeps the highest hop limit; a routed one cannot.
constexpr std::uint8_t LinkHopLimit = 255;

constexpr std::uint8_t RouterSolicitation = 133;
constexpr std::uint8_t RouterAdvertisement = 134;
constexpr std::uint8_t NeighbourSolicitation = 135;
constexpr std::uint8_t NeighbourAdvertisement = 136;

constexpr std::uint8_t SourceLinkAddressOption = 1;
constexpr std::uint8_t TargetLinkAddressOption = 2;
constexpr std::size_t OptionUnit = 8;

constexpr std::uint8_t SolicitedFlag = 0x40;
constexpr std::uint8_t OverrideFlag = 0x20;

TIPv6 AddressAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    TIPv6 ip;
    std::ranges::copy(bytes.subspan(at, ip.size()), ip.begin());
    return ip;
}

bool Unspecified(const TIPv6& ip)
{
    return std::ranges::all_of(ip, [](std::uint8_t octet) { return octet == 0; });
}

bool Multicast(const TIPv6& ip)
{
    return ip[0] == 0xff;
}

bool LinkLocal(const TIPv6& ip)
{
    return ip[0] == 0xfe && (ip[1] & 0xc0) == 0x80;
}

// An address a neighbour can hold: not a group, not "none", not this host's loopback.
bool UsableNeighbourIP(const TIPv6& ip)
{
    constexpr TIPv6 Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return !Multicast(ip) && !Unspecified(ip) && ip != Loopback;
}

// ff02::1:ffXX:XXXX, the group a probe for the target must be sent to.
bool SolicitedNodeGroupOf(const TIPv6& group, const TIPv6& target)
{
    constexpr std::array<std::uint8_t, 13> Prefix{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xff};
    return std::equal(Prefix.begin(), Prefix.end(), group.begin()) &&
           std::equal(group.begin() + 13, group.end(), target.begin() + 13);
}

// The hardware addresses the options carry, the first of each kind; nothing when an option is
// malformed, which makes the whole message invalid.
struct TLinkOptions {
    std::optional<THardwareAddress> Source;
    std::optional<THardwareAddress> Target;
};

std::optional<TLinkOptions> ReadOptions(std::span<const std::uint8_t> options)
{
    TLinkOptions found;
    while (!options.empty()) {
        // Length 0 would never end; the message is dropped, as one running past its end is.
        if (options.size() < 2 || options[1] == 0 || options[1] * OptionUnit > options.size())
            return std::nullopt;
        THardwareAddress mac;
        std::ranges::copy(options.subspan(2, mac.size()), mac.begin());
        if (options[0] == SourceLinkAddressOption && !found.Source)
            found.Source = mac;
        else if (options[0] == TargetLinkAddressOption && !found.Target)
            found.Target = mac;
        options = options.subspan(options[1] * OptionUnit);
    }
    return found;
}

// Where the options start in each kind of message, past its fixed fields.
std::optional<std::size_t> OptionsAt(std::uint8_t type)
{
    switch (type) {
    case RouterSolicitation:
        return 8;
    case RouterAdvertisement:
        return 16;
    case NeighbourSolicitation:
    case NeighbourAdvertisement:
        return 24;
    default:
        return std::nullopt;
    }
}

}  // namespace

// The ICMPv6 checksum is not checked: the link's own check has caught damage by then, and a
// forger computes it as easily as a real sender does.
std::optional<TNeighbourFrame> ParseNeighbourFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                                   const THardwareAddress& frameSource)
{
    if (!FromEthernetNeighbour(link) || link.Protocol != IPv6Protocol || packet.size() < IPv6HeaderSize)
        return std::nullopt;
    if (packet[0] >> 4 != 6 || packet[6] != ICMPv6 || packet[7] != LinkHopLimit)
        return std::nullopt;
    // Bytes past the payload are the link's padding.
    const std::size_t payloadLength = static_cast<std::size_t>(packet[4] << 8 | packet[5]);
    if (IPv6HeaderSize + payloadLength > packet.size())
        return std::nullopt;
    const auto message = packet.subspan(IPv6HeaderSize, payloadLength);
    if (message.size() < 4)
        return std::nullopt;
    const auto optionsAt = OptionsAt(message[0]);
    if (!optionsAt || message[1] != 0 || message.size() < *optionsAt)
        return std::nullopt;
    const auto options = ReadOptions(message.subspan(*optionsAt));
    if (!options)
        return std::nullopt;

    const TIPv6 source = AddressAt(packet, 8);
    const TIPv6 destination = AddressAt(packet, 24);
    TNeighbourFrame frame;
    frame.Pair.InterfaceIndex = link.InterfaceIndex;
    switch (message[0]) {
    case RouterSolicitation:
        frame.Kind = ENeighbourMessage::RouterSolicitation;
        frame.Pair.IP = source;
        frame.Pair.MAC = options->Source.value_or(frameSource);
        break;
    case RouterAdvertisement:
        if (!LinkLocal(source))
            return std::nullopt;
        frame.Kind = ENeighbourMessage::RouterAdvertisement;
        frame.Pair.IP = source;
        frame.Pair.MAC = options->Source.value_or(frameSource);
        frame.Router = (message[6] | message[7]) != 0;
        break;
    case NeighbourSolicitation: {
        const TIPv6 target = AddressAt(message, 8);
        if (Multicast(target))
            return std::nullopt;
        frame.Kind = ENeighbourMessage::NeighbourSolicitation;
        if (!Unspecified(source)) {
            frame.Pair.IP = source;
            frame.Pair.MAC = options->Source.value_or(frameSource);
            break;
        }
        // A duplicate address probe goes to the target's solicited-node group and names no link address.
        if (options->Source || !SolicitedNodeGroupOf(destination, target))
            return std::nullopt;
        frame.Pair.IP = target;
        frame.Pair.MAC = frameSource;
        frame.Tentative = true;
        break;
    }
    case NeighbourAdvertisement:
        // An answer to a solicitation is sent to its asker alone, never to a group.
        if (Multicast(destination) && (message[4] & SolicitedFlag) != 0)
            return std::nullopt;
        frame.Kind = ENeighbourMessage::NeighbourAdvertisement;
        frame.Pair.IP = AddressAt(message, 8);
        frame.Pair.MAC = options->Target.value_or(frameSource);
        frame.Override = (message[4] & OverrideFlag) != 0;
        break;
    default:
        return std::nullopt;
    }
    if (!UsableNeighbourIP(frame.Pair.IP) || !UsableNeighbourMAC(frame.Pair.MAC))
        return std::nullopt;
    return frame;
}

}  // namespace brellion::listen
