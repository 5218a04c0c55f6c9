#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dhcpframe.h"
#include "fuzzcheck.h"
#include "mdnsframe.h"
#include "namelines.h"
#include "netbiosframe.h"
#include "outsidetext.h"
#include "udpdatagram.h"

namespace brellion::listen {
namespace {

using brellion::Require;

// Ethernet carrying IPv4, on interface 7; the same 7 is expected back in the name.
constexpr TLinkFacts Link{1, 0x0800, 1, 7};
constexpr THardwareAddress FrameSource{0x02, 0x00, 0x5e, 0x00, 0x00, 0x0b};
// Small figures, so that the cap and the bucket are reached within a short input.
constexpr TAdmission Admission{.MaxPairs = 16, .Burst = 4, .PerSecond = 1};

// A kept name is one line's worth of printable text.
void CheckName(std::string_view name, bool mayBeEmpty)
{
    Require(mayBeEmpty || !name.empty(), "no empty name");
    Require(name.size() <= MaxNameSize, "at most 63 bytes");
    Require(name.empty() || (name.front() != ' ' && name.back() != ' '), "blanks trimmed");
    Require(std::ranges::none_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
            "no control characters");
    Require(CleanName(name) == name, "clean names stay as they are");
    for (std::string_view rest = name; !rest.empty();) {
        const brellion::TDecoded decoded = brellion::DecodeUTF8(rest);
        Require(decoded.Length > 0, "well-formed UTF-8");
        Require(!brellion::IsHidden(decoded.Code), "no format, separator or control characters");
        rest.remove_prefix(decoded.Length);
    }
    brellion::MixesScripts(name);
}

void CheckDatagram(std::span<const std::uint8_t> packet, std::uint16_t port)
{
    const auto datagram = ReadDatagram(packet, Link);
    Require(datagram.has_value(), "a whole datagram");
    Require(datagram->DestinationPort == port, "to its service's port");
    // The payload is a view into the packet, not a copy, so both of its ends are compared with the
    // packet's own.
    Require(datagram->Payload.data() >= packet.data() &&
                datagram->Payload.data() + datagram->Payload.size() <= packet.data() + packet.size(),
            "the payload within the packet");
}

}  // namespace
}  // namespace brellion::listen

// The first byte picks the reader (and the table's source); the rest is the IPv4 packet. Each
// packet also goes through a name table, fed again as many times as the byte says.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brellion::listen;
    if (size < 1)
        return 0;
    const std::uint8_t pick = data[0];
    const std::span<const std::uint8_t> packet(data + 1, size - 1);
    // The rule itself on any bytes, as a name the resolver answers or a row of the central store.
    const std::string cleaned = brellion::CleanOutsideText(
        std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()), MaxNameSize);
    if (!cleaned.empty())
        CheckName(cleaned, false);
    std::optional<TSelfName> name;
    switch (pick % 3) {
    case 0:
        if (const auto frame = ParseDhcpFrame(packet, Link, FrameSource)) {
            CheckDatagram(packet, 67);
            CheckName(frame->HostName, true);
            Require(frame->VendorClass.size() <= MaxSignalSize, "a vendor class of at most a signal's size");
            Require(CleanSignal(frame->VendorClass) == frame->VendorClass, "a clean vendor class");
            Require(frame->Client == FrameSource, "the frame's own sender as the client");
            Require(!frame->Requested || frame->Kind == EDhcpMessage::Request, "only requests name an address");
            Require(!frame->Requested || UsableSenderIP(*frame->Requested), "a usable requested address");
            if (!frame->HostName.empty())
                name = TSelfName{frame->Client, brellion::ENameSource::DHCP, frame->HostName, 7};
        }
        break;
    case 1:
        name = ParseMdnsFrame(packet, Link, FrameSource);
        if (name)
            CheckDatagram(packet, 5353);
        break;
    default:
        name = ParseNetbiosFrame(packet, Link, FrameSource);
        if (name)
            CheckDatagram(packet, 137);
        break;
    }
    if (!name)
        return 0;
    CheckName(name->Name, false);
    Require(name->InterfaceIndex == 7, "the interface it came in on");

    TNameLines lines(Admission);
    auto now = TClock::time_point() + std::chrono::hours(1);
    const std::string expected = NameLine(*name);
    Require(lines.Take(*name, now) == expected, "a new name is told at once");
    Require(ReadLine(expected) == TLine{TNameLine{name->MAC, name->Source, name->Name}}, "the program reads it back");
    for (int i = 0; i < pick / 3 % 8; ++i) {
        now += std::chrono::seconds(20);
        const std::string line = lines.Take(*name, now);
        Require(line.empty() || line == expected, "only the name's own line");
    }
    Require(lines.Count() == 1, "one entry");
    return 0;
}
