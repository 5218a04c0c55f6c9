#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "fuzzcheck.h"
#include "ndpframe.h"
#include "neighbourlines.h"
#include "protocol.h"

namespace brellion::listen {
namespace {

using brellion::Require;

// Only the first, Ethernet, may be accepted; the others are there to be refused.
constexpr std::uint16_t HardwareTypes[] = {1, 772, 32, 6};
constexpr std::uint8_t PacketTypes[] = {0, 1, 2, 3, 4};
// Small figures, so that the cap and the bucket are reached within a short input.
constexpr TAdmission Admission{.MaxPairs = 128, .Burst = 8, .PerSecond = 1};

// The caller must know that 16 bytes follow at the offset.
TIPv6 AddressAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    TIPv6 ip;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), ip.size(), ip.begin());
    return ip;
}

// Where a message's options begin: solicitations and advertisements of neighbours hold a 16-byte
// target after their first 8 bytes, a router advertisement 8 bytes of further fields.
std::size_t FixedSize(ENeighbourMessage kind)
{
    switch (kind) {
    case ENeighbourMessage::RouterSolicitation:
        return 8;
    case ENeighbourMessage::RouterAdvertisement:
        return 16;
    default:
        return 24;
    }
}

// Checks one packet against what the parser promises; the frame when there is one.
std::optional<TNeighbourFrame> CheckPacket(std::uint8_t facts, std::uint8_t source,
                                           std::span<const std::uint8_t> packet)
{
    // One byte is split like a mixed-radix number, so each combination can be reached. With 60,
    // the hardware type is entry 0 (60 % 4), the packet type entry 0 (15 % 5), the protocol IPv6
    // (3 % 2 is 1) and the interface 1 (60 / 40).
    const TLinkFacts link{HardwareTypes[facts % 4],
                          (facts / 20) % 2 != 0 ? std::uint16_t(0x86DD) : std::uint16_t(0x0800),
                          PacketTypes[(facts / 4) % 5], facts / 40};
    // 02-00-5e-00-00-xx, a group address when the top bit is set, all zeros for 0.
    THardwareAddress frameSource{};
    // The lowest bit of the first octet marks a group address, hence 0x03 against 0x02: a source
    // of 0x85 gives 03-00-5e-00-00-85.
    if (source != 0)
        frameSource = {static_cast<std::uint8_t>(source & 0x80 ? 0x03 : 0x02), 0, 0x5e, 0, 0, source};
    const auto frame = ParseNeighbourFrame(packet, link, frameSource);
    if (!frame)
        return std::nullopt;
    Require(link.HardwareType == 1 && link.PacketType <= 2 && link.Protocol == 0x86DD,
            "only Ethernet IPv6 frames this host takes in");
    Require(packet.size() >= IPv6HeaderSize + 8, "a whole header and message");
    // Routers lower the hop limit when forwarding, so 255 shows that the packet has not crossed
    // one.
    Require(packet[0] >> 4 == 6 && packet[6] == 58 && packet[7] == 255, "ICMPv6 from the link itself");
    // The length is big-endian and leaves out the IPv6 header. Bytes past it, such as Ethernet
    // padding, are cut from the message below.
    const std::size_t payload = static_cast<std::size_t>(packet[4] << 8 | packet[5]);
    Require(IPv6HeaderSize + payload <= packet.size(), "the payload length within the packet");
    const auto message = packet.subspan(IPv6HeaderSize, payload);
    Require(message[1] == 0, "code 0");
    // ICMPv6 types 133 to 136 map to 0 to 3, so the enumerators must keep the order of the types.
    Require(static_cast<int>(frame->Kind) == message[0] - 133, "the kind of the message's type");

    const TNeighbourSighting& pair = frame->Pair;
    Require(pair.InterfaceIndex == link.InterfaceIndex, "the interface it came in on");
    Require(pair.IP[0] != 0xff && std::ranges::any_of(pair.IP, [](std::uint8_t octet) { return octet != 0; }),
            "no group and no unspecified address");
    Require((pair.MAC[0] & 1) == 0 && std::ranges::any_of(pair.MAC, [](std::uint8_t octet) { return octet != 0; }),
            "no group and no zero hardware address");
    // The pair's hardware address is the frame's or one an option carries.
    const auto options = message.subspan(std::min(message.size(), FixedSize(frame->Kind)));
    // The options are searched as plain bytes at any offset, not parsed, so this check shares no
    // option logic with the parser.
    Require(pair.MAC == frameSource ||
                std::search(options.begin(), options.end(), pair.MAC.begin(), pair.MAC.end()) != options.end(),
            "the frame's hardware address or an option's");

    const TIPv6 sender = AddressAt(packet, 8);
    switch (frame->Kind) {
    case ENeighbourMessage::NeighbourSolicitation:
        // A probe's sender is all zeros and cannot be the pair's IP, so the target at offset 8
        // stands in and the hardware address comes from the frame.
        Require(frame->Tentative ? pair.IP == AddressAt(message, 8) && pair.MAC == frameSource : pair.IP == sender,
                "a probe names its target, a solicitation its sender");
        Require(!frame->Tentative || std::ranges::all_of(sender, [](std::uint8_t octet) { return octet == 0; }),
                "a probe comes from no address");
        break;
    case ENeighbourMessage::NeighbourAdvertisement:
        Require(pair.IP == AddressAt(message, 8), "an advertisement names its target");
        Require(frame->Override == ((message[4] & 0x20) != 0), "the override flag");
        break;
    case ENeighbourMessage::RouterAdvertisement:
        // Link-local is fe80::/10, so only the top two bits of the second octet count: febf
        // passes, fec0 does not.
        Require(pair.IP == sender && sender[0] == 0xfe && (sender[1] & 0xc0) == 0x80, "a router's link-local address");
        // Bytes 6 and 7 are the router lifetime; zero means it is not to be used as a default
        // router.
        Require(frame->Router == ((message[6] | message[7]) != 0), "a default router has a lifetime");
        break;
    case ENeighbourMessage::RouterSolicitation:
        Require(pair.IP == sender, "a router solicitation names its sender");
        break;
    }
    Require(!frame->Tentative || frame->Kind == ENeighbourMessage::NeighbourSolicitation, "only probes are tentative");
    Require(!frame->Router || frame->Kind == ENeighbourMessage::RouterAdvertisement, "only routers advertise so");
    return frame;
}

// Every line is an IPv6 line the program reads back as the frame's pair.
void CheckLines(std::string_view lines, const TNeighbourFrame& frame)
{
    int count = 0;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        Require(end != std::string_view::npos, "each line ends");
        const auto line = ReadLine(lines.substr(0, end));
        lines.remove_prefix(end + 1);
        ++count;
        const auto* pair = line ? std::get_if<TPair6Line>(&*line) : nullptr;
        Require(pair != nullptr, "an IPv6 line the program reads");
        Require((pair->Kind == TPair6Line::EKind::Tentative) == frame.Tentative, "probes alone are tentative");
        Require(pair->Kind != TPair6Line::EKind::Router || frame.Router, "a router line only for a default router");
        Require(pair->IP == frame.Pair.IP && pair->MAC == frame.Pair.MAC, "the pair reads back");
    }
    Require(count <= 2, "at most a sighting and a router line");
}

// A probe settled is a sighting of its pair: a line of one, never another probe.
void CheckSettled(std::string_view lines)
{
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        Require(end != std::string_view::npos, "each line ends");
        const auto line = ReadLine(lines.substr(0, end));
        lines.remove_prefix(end + 1);
        const auto* pair = line ? std::get_if<TPair6Line>(&*line) : nullptr;
        Require(pair != nullptr && (pair->Kind == TPair6Line::EKind::New || pair->Kind == TPair6Line::EKind::Seen),
                "a settled probe is a sighting");
    }
}

}  // namespace
}  // namespace brellion::listen

// The input is a stream of packets, each a two-byte length, a byte choosing its link facts, one
// choosing the frame's sender, then the IPv6 packet.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brellion::listen;
    std::span<const std::uint8_t> input(data, size);
    TNeighbourLines lines(Admission);
    auto now = TClock::time_point() + std::chrono::hours(1);
    while (input.size() >= 4) {
        const std::size_t length =
            std::min<std::size_t>(static_cast<std::size_t>(input[0] << 8 | input[1]), input.size() - 4);
        const auto frame = CheckPacket(input[2], input[3], input.subspan(4, length));
        input = input.subspan(4 + length);
        now += std::chrono::seconds(20);
        CheckSettled(lines.Settle(now));
        lines.Expire(now);
        if (frame)
            CheckLines(lines.Take(*frame, now), *frame);
    }
    Require(!lines.NextSettle() || *lines.NextSettle() <= now + TProbes::Wait, "a probe waits a second");
    const auto rows = lines.Table().Sorted();
    Require(rows.size() <= Admission.MaxPairs, "no more pairs than the cap");
    std::map<THardwareAddress, int> perMAC;
    for (const auto& row : rows)
        Require(++perMAC[row.MAC] <= 64, "no more than 64 IPs for a hardware address");
    return 0;
}
