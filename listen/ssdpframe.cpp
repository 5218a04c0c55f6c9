#include "ssdpframe.h"

#include <string_view>

#include "outsidetext.h"
#include "udpdatagram.h"

namespace brellion::listen {
namespace {

constexpr std::uint16_t SsdpPort = 1900;
constexpr TIPv4 SsdpGroup{239, 255, 255, 250};
// An announcement holds some ten header lines; more, or longer ones, are not read.
constexpr std::size_t MaxLines = 32;
constexpr std::size_t MaxLineSize = 512;

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The next line, its CR LF (or a bare LF) taken off; text moves past it.
std::string_view NextLine(std::string_view& text)
{
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

std::vector<TSignal> ParseSsdpFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                    const THardwareAddress& frameSource)
{
    std::vector<TSignal> signals;
    const auto datagram = ReadDatagram(packet, link);
    if (!datagram || datagram->DestinationPort != SsdpPort || datagram->Destination != SsdpGroup ||
        !UsableNeighbourMAC(frameSource))
        return signals;
    std::string_view text(reinterpret_cast<const char*>(datagram->Payload.data()), datagram->Payload.size());
    if (NextLine(text) != "NOTIFY * HTTP/1.1")
        return signals;
    for (std::size_t count = 0; count < MaxLines && !text.empty(); ++count) {
        const std::string_view line = NextLine(text);
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        if (line.size() > MaxLineSize || colon == std::string_view::npos)
            continue;
        const std::string_view header = line.substr(0, colon);
        const std::string value = CleanSignal(line.substr(colon + 1));
        if (value.empty())
            continue;
        if (SameIgnoringCase(header, "SERVER"))
            signals.push_back({ESignal::SsdpServer, value});
        else if (SameIgnoringCase(header, "NT") && value.starts_with("urn:"))
            signals.push_back({ESignal::SsdpType, value});
    }
    return signals;
}

}  // namespace brellion::listen
