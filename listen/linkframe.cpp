#include "linkframe.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "outsidetext.h"
#include "udpdatagram.h"

namespace brellion::listen {
namespace {

constexpr std::uint8_t CdpSnap[] = {0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x20, 0x00};
// After the SNAP header: version, time to live, checksum.
constexpr std::size_t CdpHeaderSize = sizeof CdpSnap + 4;

constexpr std::uint8_t LldpEnd = 0;
constexpr std::uint8_t LldpSystemName = 5;
constexpr std::uint8_t LldpSystemDescription = 6;
constexpr std::uint8_t LldpCapabilities = 7;

constexpr std::uint16_t CdpDeviceId = 0x0001;
constexpr std::uint16_t CdpCapabilities = 0x0004;
constexpr std::uint16_t CdpSoftware = 0x0005;
constexpr std::uint16_t CdpPlatform = 0x0006;

// LLDP's capability bits, from the lowest.
constexpr std::string_view LldpCapabilityNames[] = {"other",  "repeater", "bridge", "access-point",
                                                    "router", "phone",    "docsis", "station"};

// CDP's bits, from the lowest: router, transparent bridge, source-route bridge, switch, host,
// IGMP, repeater, phone.
constexpr std::string_view CdpCapabilityNames[] = {"router",  "bridge", "bridge",   "bridge",
                                                   "station", "",       "repeater", "phone"};

std::string_view Text(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <std::size_t Count>
std::string Capabilities(std::uint32_t bits, const std::string_view (&names)[Count])
{
    std::string list;
    for (std::size_t bit = 0; bit < Count; ++bit) {
        const std::string_view name = names[bit];
        if ((bits >> bit & 1) == 0 || name.empty() || list.find(name) != std::string::npos)
            continue;
        if (!list.empty())
            list += ',';
        list += name;
    }
    return list;
}

void Add(std::vector<TSignal>& signals, ESignal kind, std::string value)
{
    if (!value.empty())
        signals.push_back({kind, std::move(value)});
}

std::vector<TSignal> ReadLldp(std::span<const std::uint8_t> frame)
{
    std::vector<TSignal> signals;
    while (frame.size() >= 2) {
        const std::uint8_t type = frame[0] >> 1;
        const std::size_t length = static_cast<std::size_t>(frame[0] & 1) << 8 | frame[1];
        if (2 + length > frame.size())
            return {};
        const auto value = frame.subspan(2, length);
        frame = frame.subspan(2 + length);
        if (type == LldpEnd)
            break;
        if (type == LldpSystemName)
            Add(signals, ESignal::LldpName, CleanSignal(Text(value)));
        else if (type == LldpSystemDescription)
            Add(signals, ESignal::LldpDescription, CleanSignal(Text(value)));
        else if (type == LldpCapabilities && value.size() == 4)
            Add(signals, ESignal::LldpCapabilities, Capabilities(Be16(value, 2), LldpCapabilityNames));
    }
    return signals;
}

std::vector<TSignal> ReadCdp(std::span<const std::uint8_t> frame)
{
    std::vector<TSignal> signals;
    if (frame.size() < CdpHeaderSize || !std::equal(std::begin(CdpSnap), std::end(CdpSnap), frame.begin()))
        return signals;
    std::string platform;
    std::string software;
    for (frame = frame.subspan(CdpHeaderSize); frame.size() >= 4;) {
        const std::uint16_t type = Be16(frame, 0);
        const std::size_t length = Be16(frame, 2);
        // The length counts the type and length fields too.
        if (length < 4 || length > frame.size())
            return {};
        const auto value = frame.subspan(4, length - 4);
        frame = frame.subspan(length);
        if (type == CdpDeviceId)
            Add(signals, ESignal::LldpName, CleanSignal(Text(value)));
        else if (type == CdpPlatform)
            platform = CleanSignal(Text(value));
        else if (type == CdpSoftware)
            software = CleanSignal(Text(value));
        else if (type == CdpCapabilities && value.size() == 4)
            Add(signals, ESignal::LldpCapabilities,
                Capabilities(static_cast<std::uint32_t>(Be16(value, 0)) << 16 | Be16(value, 2), CdpCapabilityNames));
    }
    Add(signals, ESignal::LldpDescription,
        CleanSignal(platform.empty() || software.empty() ? platform + software : platform + ' ' + software));
    return signals;
}

}  // namespace

std::vector<TSignal> ParseLinkFrame(std::span<const std::uint8_t> frame, const TLinkFacts& link,
                                    const THardwareAddress& frameSource)
{
    if (!FromEthernetNeighbour(link) || !UsableNeighbourMAC(frameSource))
        return {};
    if (link.Protocol == LldpProtocol)
        return ReadLldp(frame);
    if (link.Protocol == LlcProtocol)
        return ReadCdp(frame);
    return {};
}

}  // namespace brellion::listen
