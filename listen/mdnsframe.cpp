#include "mdnsframe.h"

#include <string>
#include <string_view>

#include "arpframe.h"
#include "dnsname.h"
#include "udpdatagram.h"

namespace brellion::listen {
namespace {

constexpr std::uint16_t MdnsPort = 5353;
constexpr std::size_t HeaderSize = 12;
constexpr std::uint16_t ResponseFlag = 0x8000;
constexpr std::uint16_t OpcodeBits = 0x7800;
constexpr std::uint16_t RcodeBits = 0x000f;

constexpr std::uint16_t TypeA = 1;
constexpr std::uint16_t TypePtr = 12;
constexpr std::uint16_t TypeSrv = 33;
constexpr std::size_t SrvTargetAt = 6;

// Better evidence of the sender's own name ranks higher.
enum class EEvidence {
    None,
    Service,
    Reverse,
    Address,
};

// "<name>.local": a host name on the link, not a service instance or anything longer.
bool LocalHostName(const TDnsName& name)
{
    return name.LabelCount() == 2 && name.EndsWith("local") && !name.Label(0).empty();
}

// "d.c.b.a.in-addr.arpa" for the address a.b.c.d.
bool ReverseNameOf(const TDnsName& name, const TIPv4& ip)
{
    if (name.LabelCount() != 6 || !name.LabelIs(4, "in-addr") || !name.LabelIs(5, "arpa"))
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (name.Label(i) != std::to_string(ip[3 - i]))
            return false;
    return true;
}

}  // namespace

// A sleep proxy answers for a sleeping device from its own hardware address with the device's
// address records; their address is not the proxy's, so they name nobody here.
std::optional<TSelfName> ParseMdnsFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                        const THardwareAddress& frameSource)
{
    const auto datagram = ReadDatagram(packet, link);
    // Responses come from the port itself; one from any other is no multicast DNS response.
    if (!datagram || datagram->DestinationPort != MdnsPort || datagram->SourcePort != MdnsPort ||
        !UsableNeighbourMAC(frameSource))
        return std::nullopt;
    const auto message = datagram->Payload;
    if (message.size() < HeaderSize)
        return std::nullopt;
    const std::uint16_t flags = Be16(message, 2);
    if ((flags & ResponseFlag) == 0 || (flags & (OpcodeBits | RcodeBits)) != 0)
        return std::nullopt;

    std::size_t at = HeaderSize;
    for (std::uint16_t question = Be16(message, 4); question > 0; --question) {
        if (!ReadDnsName(message, at, at) || at + 4 > message.size())
            return std::nullopt;
        at += 4;
    }
    const std::size_t records =
        static_cast<std::size_t>(Be16(message, 6)) + Be16(message, 8) + static_cast<std::size_t>(Be16(message, 10));
    EEvidence best = EEvidence::None;
    std::optional<TDnsName> kept;
    for (std::size_t record = 0; record < records; ++record) {
        auto owner = ReadDnsName(message, at, at);
        if (!owner || at + 10 > message.size())
            return std::nullopt;
        const std::uint16_t type = Be16(message, at);
        const std::size_t length = Be16(message, at + 8);
        const std::size_t dataAt = at + 10;
        if (dataAt + length > message.size())
            return std::nullopt;
        at = dataAt + length;
        const auto data = message.subspan(dataAt, length);

        std::optional<TDnsName> named;
        EEvidence evidence = EEvidence::None;
        std::size_t unused = 0;
        if (type == TypeA && length == 4 && IPv4At(data, 0) == datagram->Source) {
            named = owner;
            evidence = EEvidence::Address;
        } else if (type == TypePtr && ReverseNameOf(*owner, datagram->Source)) {
            named = ReadDnsName(message.first(at), dataAt, unused);
            evidence = EEvidence::Reverse;
        } else if (type == TypeSrv && length > SrvTargetAt) {
            named = ReadDnsName(message.first(at), dataAt + SrvTargetAt, unused);
            evidence = EEvidence::Service;
        }
        if (named && evidence > best && LocalHostName(*named) && !CleanName(named->Label(0)).empty()) {
            best = evidence;
            kept = named;
        }
    }
    if (!kept)
        return std::nullopt;
    return TSelfName{frameSource, ENameSource::MDNS, CleanName(kept->Label(0)), link.InterfaceIndex};
}

}  // namespace brellion::listen
