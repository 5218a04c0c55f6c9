#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dhcp6frame.h"
#include "dhcpframe.h"
#include "fuzzcheck.h"
#include "linkframe.h"
#include "mdnsframe.h"
#include "netbiosframe.h"
#include "outsidetext.h"
#include "signallines.h"
#include "ssdpframe.h"

namespace brellion::listen {
namespace {

using brellion::Require;

constexpr TLinkFacts Link{1, 0x0800, 1, 7};
constexpr TLinkFacts Link6{1, 0x86dd, 2, 7};
constexpr TLinkFacts LldpLink{1, LldpProtocol, 2, 7};
constexpr TLinkFacts CdpLink{1, LlcProtocol, 2, 7};
constexpr THardwareAddress FrameSource{0x02, 0x00, 0x5e, 0x00, 0x00, 0x0b};
constexpr TAdmission Admission{.MaxPairs = 16, .Burst = 4, .PerSecond = 1};

// A kept value is one line's worth of printable text, as the one rule leaves it.
void CheckValue(std::string_view value)
{
    Require(!value.empty(), "no empty value");
    Require(value.size() <= MaxSignalSize, "at most MaxSignalSize bytes");
    Require(CleanSignal(value) == value, "clean values stay as they are");
    Require(std::ranges::none_of(value, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
            "no control characters");
}

std::vector<TSignal> Read(std::uint8_t pick, std::span<const std::uint8_t> packet)
{
    switch (pick % 7) {
    case 0:
        if (const auto frame = ParseDhcpFrame(packet, Link, FrameSource))
            return DhcpSignals(*frame);
        return {};
    case 1:
        if (const auto frame = ParseDhcp6Frame(packet, Link6, FrameSource)) {
            Require(frame->HostName.size() <= MaxNameSize, "a host name of at most a label");
            return Dhcp6Signals(*frame);
        }
        return {};
    case 2:
        return ParseMdnsSignals(packet, Link, FrameSource);
    case 3:
        if (const auto suffix = ParseNetbiosSuffix(packet, Link, FrameSource)) {
            Require(suffix->Value.size() == 2, "two hex digits");
            return {*suffix};
        }
        return {};
    case 4:
        return ParseSsdpFrame(packet, Link, FrameSource);
    case 5:
        return ParseLinkFrame(packet, LldpLink, FrameSource);
    default:
        return ParseLinkFrame(packet, CdpLink, FrameSource);
    }
}

}  // namespace
}  // namespace brellion::listen

// The first byte picks the reader; the rest is the packet, the IP header first or, for LLDP and
// CDP, the frame past its link header. What is read goes through a signal table, and each line it
// makes must read back as the signal it tells.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brellion::listen;
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> packet(data + 1, size - 1);
    const std::vector<brellion::TSignal> signals = Read(data[0], packet);
    TSignalLines lines(Admission);
    auto now = TClock::time_point() + std::chrono::hours(1);
    for (const brellion::TSignal& signal : signals) {
        CheckValue(signal.Value);
        const std::string line = lines.Take(FrameSource, signal, now);
        if (line.empty())
            continue;
        Require(ReadLine(line) == TLine{TSignalLine{FrameSource, signal}}, "the program reads it back");
        now += std::chrono::milliseconds(1);
    }
    Require(lines.Count() <= signals.size(), "at most an entry a signal");
    return 0;
}
