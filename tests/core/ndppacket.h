#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ndpframe.h"

// IPv6 packets carrying ICMPv6 neighbour discovery, built field by field for the listener's tests.
namespace brellion::listen {

constexpr std::uint8_t RS = 133;
constexpr std::uint8_t RA = 134;
constexpr std::uint8_t NS = 135;
constexpr std::uint8_t NA = 136;
constexpr std::uint8_t SourceOption = 1;
constexpr std::uint8_t TargetOption = 2;
constexpr std::uint8_t NonceOption = 14;
constexpr std::uint8_t Solicited = 0x40;
constexpr std::uint8_t Override = 0x20;

constexpr THardwareAddress FrameMAC{0x02, 0x00, 0x5e, 0x00, 0x00, 0x0b};
constexpr THardwareAddress OptionMAC{0x02, 0x00, 0x5e, 0x00, 0x00, 0x0c};
constexpr THardwareAddress ZeroMAC{};
constexpr THardwareAddress GroupMAC{0x33, 0x33, 0x00, 0x00, 0x00, 0x01};

constexpr TIPv6 Unspecified{};
constexpr TIPv6 LoopbackIP{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
// fe80::200:5eff:fe00:b, 2001:db8::b and 2001:db8::a
constexpr TIPv6 LinkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x5e, 0xff, 0xfe, 0x00, 0x00, 0x0b};
constexpr TIPv6 Global{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b};
constexpr TIPv6 Asked{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a};
constexpr TIPv6 AllNodes{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
constexpr TIPv6 AllRouters{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
// ff02::1:ff00:b, the solicited-node group of Global; ff02::1:ff00:a, that of Asked
constexpr TIPv6 GlobalsGroup{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xff, 0x00, 0x00, 0x0b};
constexpr TIPv6 AskedsGroup{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xff, 0x00, 0x00, 0x0a};

inline std::vector<std::uint8_t> LinkOption(std::uint8_t type, const THardwareAddress& mac)
{
    std::vector<std::uint8_t> option{type, 1};
    option.insert(option.end(), mac.begin(), mac.end());
    return option;
}

// An IPv6 packet with an ICMPv6 message in it, field by field, as the socket hands it over: link
// header gone. The defaults make a solicitation from Global for Asked with no option.
struct TPacket {
    std::uint8_t Version = 6;
    std::uint8_t NextHeader = 58;
    std::uint8_t HopLimit = 255;
    TIPv6 Source = Global;
    TIPv6 Destination = AskedsGroup;
    std::uint8_t Type = NS;
    std::uint8_t Code = 0;
    // The advertisement's flags; a router advertisement's lifetime in seconds.
    std::uint8_t Flags = 0;
    std::uint16_t Lifetime = 0;
    TIPv6 Target = Asked;
    std::vector<std::vector<std::uint8_t>> Options{};
    // The payload length written, when not the message's own.
    std::optional<std::uint16_t> PayloadLength{};
    // Negative: bytes cut off the end; positive: padding after the packet.
    int Extra = 0;

    std::vector<std::uint8_t> Bytes() const
    {
        // Type, code and a checksum nobody checks.
        std::vector<std::uint8_t> message{Type, Code, 0xde, 0xad};
        if (Type == RS) {
            message.insert(message.end(), 4, 0);
        } else if (Type == RA) {
            message.insert(message.end(), {64, 0, static_cast<std::uint8_t>(Lifetime >> 8),
                                           static_cast<std::uint8_t>(Lifetime), 0, 0, 0, 0, 0, 0, 0, 0});
        } else {
            message.insert(message.end(), {Flags, 0, 0, 0});
            message.insert(message.end(), Target.begin(), Target.end());
        }
        for (const auto& option : Options)
            message.insert(message.end(), option.begin(), option.end());

        const std::uint16_t length = PayloadLength.value_or(static_cast<std::uint16_t>(message.size()));
        std::vector<std::uint8_t> bytes{
            static_cast<std::uint8_t>(Version << 4), 0,          0,       0, static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length),       NextHeader, HopLimit};
        bytes.insert(bytes.end(), Source.begin(), Source.end());
        bytes.insert(bytes.end(), Destination.begin(), Destination.end());
        bytes.insert(bytes.end(), message.begin(), message.end());
        bytes.resize(static_cast<std::size_t>(static_cast<int>(bytes.size()) + Extra), 0);
        return bytes;
    }
};

}  // namespace brellion::listen
