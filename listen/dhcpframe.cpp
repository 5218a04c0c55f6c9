#include "dhcpframe.h"

#include <algorithm>
#include <string_view>

#include "hostname.h"
#include "udpdatagram.h"

namespace brellion::listen {
namespace {

constexpr std::uint16_t ServerPort = 67;
constexpr std::uint8_t BootRequest = 1;
constexpr std::uint8_t EthernetHardware = 1;
constexpr std::size_t CiaddrAt = 12;
constexpr std::size_t GiaddrAt = 24;
// Four single bytes, xid (4), secs (2), flags (2) and four addresses (16) come before chaddr: 28.
// Adding chaddr (16), sname (64) and file (128) gives 236 for the cookie.
constexpr std::size_t ChaddrAt = 28;
constexpr std::size_t CookieAt = 236;
constexpr std::size_t OptionsAt = 240;
constexpr std::uint8_t Cookie[] = {99, 130, 83, 99};

constexpr std::uint8_t PadOption = 0;
constexpr std::uint8_t EndOption = 255;
constexpr std::uint8_t HostNameOption = 12;
constexpr std::uint8_t RequestedIPOption = 50;
constexpr std::uint8_t MessageTypeOption = 53;
constexpr std::uint8_t VendorClassOption = 60;
constexpr std::uint8_t ClientFqdnOption = 81;
constexpr std::uint8_t RequestListOption = 55;
constexpr std::uint8_t ClientIdOption = 61;
// The FQDN option's flag for a name in DNS wire form rather than ASCII.
constexpr std::uint8_t CanonicalFlag = 0x04;

std::string_view Text(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The first label of the client's FQDN: a device's own name is its host part.
std::string FqdnHost(std::span<const std::uint8_t> option)
{
    // A flags byte and two result code bytes stand before the name. An absent option is an empty
    // span and ends here too.
    if (option.size() < 3)
        return {};
    const auto name = option.subspan(3);
    if ((option[0] & CanonicalFlag) != 0) {
        // Wire form, maybe a partial name without its closing zero; no compression inside an option.
        if (name.empty() || name[0] == 0 || name[0] > MaxNameSize || 1u + name[0] > name.size())
            return {};
        // The bytes 3 'n' 'a' 's' 5 ... give "nas"; the labels after it are ignored.
        return CleanName(Text(name.subspan(1, name[0])));
    }
    const std::string_view text = Text(name);
    return CleanName(text.substr(0, text.find('.')));
}

// The options this reader uses, each the first of its kind. Overloaded sname and file fields
// (option 52) are not read: host names are sent in the options field.
struct TOptions {
    std::optional<std::uint8_t> MessageType;
    std::span<const std::uint8_t> HostName;
    std::span<const std::uint8_t> Fqdn;
    std::span<const std::uint8_t> VendorClass;
    std::optional<std::span<const std::uint8_t>> RequestList;
    std::optional<std::span<const std::uint8_t>> ClientId;
    std::optional<TIPv4> RequestedIP;
    // An empty first option still counts as the first, which an empty span alone could not tell
    // from an absent one.
    bool FqdnSeen = false;
};

std::optional<TOptions> ReadOptions(std::span<const std::uint8_t> options)
{
    TOptions found;
    bool hostNameSeen = false;
    bool vendorClassSeen = false;
    while (!options.empty() && options[0] != EndOption) {
        if (options[0] == PadOption) {
            options = options.subspan(1);
            continue;
        }
        if (options.size() < 2 || 2u + options[1] > options.size())
            return std::nullopt;
        const auto value = options.subspan(2, options[1]);
        switch (options[0]) {
        case MessageTypeOption:
            if (value.size() != 1)
                return std::nullopt;
            if (!found.MessageType)
                found.MessageType = value[0];
            break;
        case HostNameOption:
            if (!hostNameSeen)
                found.HostName = value;
            hostNameSeen = true;
            break;
        case ClientFqdnOption:
            if (!found.FqdnSeen)
                found.Fqdn = value;
            found.FqdnSeen = true;
            break;
        case VendorClassOption:
            if (!vendorClassSeen)
                found.VendorClass = value;
            vendorClassSeen = true;
            break;
        case RequestListOption:
            if (!found.RequestList)
                found.RequestList = value;
            break;
        case ClientIdOption:
            if (!found.ClientId)
                found.ClientId = value;
            break;
        case RequestedIPOption:
            if (value.size() != 4)
                return std::nullopt;
            if (!found.RequestedIP)
                found.RequestedIP = IPv4At(value, 0);
            break;
        default:
            break;
        }
        options = options.subspan(2u + options[1]);
    }
    return found;
}

std::string ClientIdForm(std::span<const std::uint8_t> id)
{
    if (id.empty())
        return "other";
    if (id[0] == 1 && id.size() == 7)
        return "ether";
    // RFC 4361: a four-byte IAID, then a DUID of at least its two-byte type.
    if (id[0] == 255 && id.size() >= 7)
        return "duid";
    if (id[0] == 0)
        return "text";
    return "other";
}

bool Zero(const TIPv4& ip)
{
    return ip == TIPv4{};
}
}  // namespace

std::optional<TDhcpFrame> ParseDhcpFrame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                         const THardwareAddress& frameSource)
{
    const auto datagram = ReadDatagram(packet, link);
    if (!datagram || datagram->DestinationPort != ServerPort)
        return std::nullopt;
    const auto message = datagram->Payload;
    if (message.size() < OptionsAt || message[0] != BootRequest || message[1] != EthernetHardware || message[2] != 6 ||
        !std::equal(std::begin(Cookie), std::end(Cookie), message.begin() + CookieAt))
        return std::nullopt;
    const auto options = ReadOptions(message.subspan(OptionsAt));
    if (!options || !options->MessageType)
        return std::nullopt;
    const auto kind = static_cast<EDhcpMessage>(*options->MessageType);
    if (kind != EDhcpMessage::Discover && kind != EDhcpMessage::Request && kind != EDhcpMessage::Inform)
        return std::nullopt;

    TDhcpFrame frame;
    frame.Kind = kind;
    std::copy_n(message.begin() + ChaddrAt, frame.Client.size(), frame.Client.begin());
    // A relay's frames come from the relay, on behalf of a client on another segment.
    if (!UsableNeighbourMAC(frame.Client) || frame.Client != frameSource || !Zero(IPv4At(message, GiaddrAt)))
        return std::nullopt;
    frame.HostName = CleanName(Text(options->HostName));
    if (frame.HostName.empty())
        frame.HostName = FqdnHost(options->Fqdn);
    frame.VendorClass = CleanSignal(Text(options->VendorClass));
    if (options->RequestList)
        frame.RequestList =
            CodeList(std::vector<std::uint16_t>(options->RequestList->begin(), options->RequestList->end()));
    if (options->ClientId)
        frame.ClientIdForm = ClientIdForm(*options->ClientId);
    if (kind == EDhcpMessage::Request) {
        const TIPv4 ciaddr = IPv4At(message, CiaddrAt);
        const TIPv4 requested = options->RequestedIP && !Zero(*options->RequestedIP) ? *options->RequestedIP : ciaddr;
        if (UsableSenderIP(requested))
            frame.Requested = requested;
    }
    frame.InterfaceIndex = link.InterfaceIndex;
    return frame;
}

std::string CodeList(std::span<const std::uint16_t> codes)
{
    std::string list;
    for (const std::uint16_t code : codes) {
        const std::string text = std::to_string(code);
        if (list.size() + 1 + text.size() > MaxSignalSize)
            break;
        if (!list.empty())
            list += ',';
        list += text;
    }
    return list;
}

std::vector<TSignal> DhcpSignals(const TDhcpFrame& frame)
{
    std::vector<TSignal> signals;
    for (const auto& [kind, value] : {std::pair{ESignal::DhcpRequestList, &frame.RequestList},
                                      std::pair{ESignal::DhcpVendorClass, &frame.VendorClass},
                                      std::pair{ESignal::DhcpClientId, &frame.ClientIdForm}})
        if (!value->empty())
            signals.push_back({kind, *value});
    return signals;
}

}  // namespace brellion::listen
