#include "dhcp6frame.h"

#include <string_view>

#include "dhcpframe.h"
#include "udpdatagram.h"

namespace brellion::listen {
namespace {

constexpr std::uint16_t ServerPort = 547;
constexpr std::uint8_t Solicit = 1;
constexpr std::uint8_t Request = 3;
constexpr std::uint8_t Renew = 5;
constexpr std::uint8_t Rebind = 6;
constexpr std::uint8_t InformationRequest = 11;
// Message type and transaction id.
constexpr std::size_t HeaderSize = 4;

constexpr std::uint16_t OptionRequestOption = 6;
constexpr std::uint16_t VendorClassOption = 16;
constexpr std::uint16_t ClientFqdnOption = 39;

std::string_view Text(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool LinkLocal(const TIPv6& ip)
{
    return ip[0] == 0xfe && (ip[1] & 0xc0) == 0x80;
}

// Enterprise number, then texts each after its two-byte length: the first text.
std::string VendorText(std::span<const std::uint8_t> option)
{
    if (option.size() < 6)
        return {};
    const std::size_t length = Be16(option, 4);
    if (6 + length > option.size())
        return {};
    return CleanSignal(Text(option.subspan(6, length)));
}

// Flags, then the name in wire form, maybe partial: its first label.
std::string FqdnHost(std::span<const std::uint8_t> option)
{
    if (option.size() < 2 || option[1] == 0 || option[1] > MaxNameSize || 2u + option[1] > option.size())
        return {};
    return CleanName(Text(option.subspan(2, option[1])));
}

}  // namespace

std::optional<TDhcp6Frame> ParseDhcp6Frame(std::span<const std::uint8_t> packet, const TLinkFacts& link,
                                           const THardwareAddress& frameSource)
{
    const auto datagram = ReadDatagram6(packet, link);
    if (!datagram || datagram->DestinationPort != ServerPort || !LinkLocal(datagram->Source) ||
        !UsableNeighbourMAC(frameSource))
        return std::nullopt;
    auto message = datagram->Payload;
    if (message.size() < HeaderSize)
        return std::nullopt;
    const std::uint8_t type = message[0];
    if (type != Solicit && type != Request && type != Renew && type != Rebind && type != InformationRequest)
        return std::nullopt;
    TDhcp6Frame frame;
    bool orSeen = false;
    bool vendorSeen = false;
    bool fqdnSeen = false;
    for (message = message.subspan(HeaderSize); !message.empty();) {
        if (message.size() < 4 || 4u + Be16(message, 2) > message.size())
            return std::nullopt;
        const std::uint16_t code = Be16(message, 0);
        const auto value = message.subspan(4, Be16(message, 2));
        message = message.subspan(4 + value.size());
        if (code == OptionRequestOption && !std::exchange(orSeen, true)) {
            std::vector<std::uint16_t> codes;
            for (std::size_t at = 0; at + 1 < value.size(); at += 2)
                codes.push_back(Be16(value, at));
            frame.Options = CodeList(codes);
        } else if (code == VendorClassOption && !std::exchange(vendorSeen, true)) {
            frame.VendorClass = VendorText(value);
        } else if (code == ClientFqdnOption && !std::exchange(fqdnSeen, true)) {
            frame.HostName = FqdnHost(value);
        }
    }
    return frame;
}

std::vector<TSignal> Dhcp6Signals(const TDhcp6Frame& frame)
{
    std::vector<TSignal> signals;
    if (!frame.Options.empty())
        signals.push_back({ESignal::Dhcp6Options, frame.Options});
    if (!frame.VendorClass.empty())
        signals.push_back({ESignal::Dhcp6VendorClass, frame.VendorClass});
    return signals;
}

}  // namespace brellion::listen
