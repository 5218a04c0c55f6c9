#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arpframe.h"
#include "linkfacts.h"

// IPv4 packets carrying DHCP, multicast DNS and NetBIOS name service messages, built field by field
// for the listener's tests.
namespace brellion::listen {

using TBytes = std::vector<std::uint8_t>;

constexpr THardwareAddress ClientMAC{0x02, 0x00, 0x5e, 0x00, 0x00, 0x0b};
constexpr THardwareAddress OtherMAC{0x02, 0x00, 0x5e, 0x00, 0x00, 0x0c};
constexpr TIPv4 ClientIP{198, 51, 100, 11};
constexpr TIPv4 OtherIP{198, 51, 100, 12};
constexpr TIPv4 NoIP{};
constexpr TIPv4 Broadcast{255, 255, 255, 255};
constexpr TIPv4 MdnsGroup{224, 0, 0, 251};
constexpr TLinkFacts NameLink{1, 0x0800, 1, 7};

inline void Put16(TBytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

inline TBytes Text(std::string_view text)
{
    return {text.begin(), text.end()};
}

inline TBytes Join(std::initializer_list<TBytes> parts)
{
    TBytes bytes;
    for (const auto& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// An IPv4 packet with a UDP datagram in it, as the socket hands it over: link header gone. The
// defaults make a client's broadcast to the DHCP server port.
struct TUdpPacket {
    TBytes Payload{};
    TIPv4 Source = NoIP;
    TIPv4 Destination = Broadcast;
    std::uint16_t SourcePort = 68;
    std::uint16_t DestinationPort = 67;
    std::uint8_t Version = 4;
    std::uint8_t HeaderWords = 5;
    std::uint8_t Protocol = 17;
    // Flags and fragment offset.
    std::uint16_t Fragment = 0;
    // The lengths written, when not the packet's own.
    std::optional<std::uint16_t> TotalLength{};
    std::optional<std::uint16_t> UdpLength{};
    // Negative: bytes cut off the end; positive: padding after the packet.
    int Extra = 0;

    TBytes Bytes() const
    {
        const std::size_t headerSize = HeaderWords * 4u;
        const std::size_t udpSize = 8 + Payload.size();
        TBytes bytes{static_cast<std::uint8_t>(Version << 4 | HeaderWords), 0};
        Put16(bytes, TotalLength.value_or(static_cast<std::uint16_t>(std::max<std::size_t>(headerSize, 20) + udpSize)));
        Put16(bytes, 0x1234);
        Put16(bytes, Fragment);
        bytes.insert(bytes.end(), {64, Protocol, 0, 0});
        bytes.insert(bytes.end(), Source.begin(), Source.end());
        bytes.insert(bytes.end(), Destination.begin(), Destination.end());
        // Options, when the header is longer than its fixed part: no-operations.
        bytes.resize(std::max<std::size_t>(headerSize, 20), 1);
        Put16(bytes, SourcePort);
        Put16(bytes, DestinationPort);
        Put16(bytes, UdpLength.value_or(static_cast<std::uint16_t>(udpSize)));
        Put16(bytes, 0);
        bytes.insert(bytes.end(), Payload.begin(), Payload.end());
        bytes.resize(static_cast<std::size_t>(static_cast<int>(bytes.size()) + Extra), 0);
        return bytes;
    }
};

// An IPv6 packet with a UDP datagram in it, right after the fixed header unless another next
// header is named. The defaults make a DHCPv6 client's message to the servers' group.
struct TUdp6Packet {
    TBytes Payload{};
    TIPv6 Source{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b};
    TIPv6 Destination{0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2};
    std::uint16_t SourcePort = 546;
    std::uint16_t DestinationPort = 547;
    std::uint8_t NextHeader = 17;
    // Negative: bytes cut off the end.
    int Extra = 0;

    TBytes Bytes() const
    {
        const std::size_t udpSize = 8 + Payload.size();
        TBytes bytes{0x60, 0, 0, 0};
        Put16(bytes, static_cast<std::uint16_t>(udpSize));
        bytes.insert(bytes.end(), {NextHeader, 255});
        bytes.insert(bytes.end(), Source.begin(), Source.end());
        bytes.insert(bytes.end(), Destination.begin(), Destination.end());
        Put16(bytes, SourcePort);
        Put16(bytes, DestinationPort);
        Put16(bytes, static_cast<std::uint16_t>(udpSize));
        Put16(bytes, 0);
        bytes.insert(bytes.end(), Payload.begin(), Payload.end());
        bytes.resize(static_cast<std::size_t>(static_cast<int>(bytes.size()) + Extra), 0);
        return bytes;
    }
};

// DHCP: one option, and a client's message with the options given after the magic cookie.
inline TBytes Option(std::uint8_t code, const TBytes& value)
{
    TBytes option{code, static_cast<std::uint8_t>(value.size())};
    option.insert(option.end(), value.begin(), value.end());
    return option;
}

inline TBytes MessageType(std::uint8_t type)
{
    return Option(53, {type});
}

constexpr std::uint8_t DhcpEnd = 255;

struct TDhcpMessage {
    TBytes Options{};
    std::uint8_t Op = 1;
    std::uint8_t HardwareType = 1;
    std::uint8_t HardwareLength = 6;
    TIPv4 Ciaddr = NoIP;
    THardwareAddress Chaddr = ClientMAC;
    bool Cookie = true;
    // The relay agent's address, set when a relay passed the message on.
    TIPv4 Giaddr = NoIP;

    TBytes Bytes() const
    {
        TBytes bytes{Op, HardwareType, HardwareLength, 0, 0xca, 0xfe, 0xf0, 0x0d, 0, 0, 0, 0};
        bytes.insert(bytes.end(), Ciaddr.begin(), Ciaddr.end());
        bytes.resize(24, 0);
        bytes.insert(bytes.end(), Giaddr.begin(), Giaddr.end());
        bytes.insert(bytes.end(), Chaddr.begin(), Chaddr.end());
        bytes.resize(236, 0);
        if (Cookie)
            bytes.insert(bytes.end(), {99, 130, 83, 99});
        else
            bytes.insert(bytes.end(), {0, 0, 0, 0});
        bytes.insert(bytes.end(), Options.begin(), Options.end());
        return bytes;
    }
};

// DNS: a name in wire form, uncompressed, its closing zero included.
inline TBytes DnsName(std::initializer_list<std::string_view> labels)
{
    TBytes bytes;
    for (const auto label : labels) {
        bytes.push_back(static_cast<std::uint8_t>(label.size()));
        bytes.insert(bytes.end(), label.begin(), label.end());
    }
    bytes.push_back(0);
    return bytes;
}

inline TBytes Pointer(std::uint16_t offset)
{
    return {static_cast<std::uint8_t>(0xc0 | offset >> 8), static_cast<std::uint8_t>(offset)};
}

// A resource record: owner name (wire form, maybe compressed), type, class IN, a TTL, the data.
inline TBytes Record(const TBytes& owner, std::uint16_t type, const TBytes& data)
{
    TBytes bytes = owner;
    Put16(bytes, type);
    Put16(bytes, 1);
    bytes.insert(bytes.end(), {0, 0, 0x0e, 0x10});
    Put16(bytes, static_cast<std::uint16_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// A question: name, type, class.
inline TBytes Question(const TBytes& name, std::uint16_t type)
{
    TBytes bytes = name;
    Put16(bytes, type);
    Put16(bytes, 1);
    return bytes;
}

// A DNS-shaped message: header, then the sections' bytes as given; the counts are written as given.
struct TDnsMessage {
    std::uint16_t Flags = 0x8400;
    std::uint16_t Questions = 0;
    std::uint16_t Answers = 1;
    std::uint16_t Authority = 0;
    std::uint16_t Additional = 0;
    TBytes Body{};

    TBytes Bytes() const
    {
        TBytes bytes{0, 0};
        Put16(bytes, Flags);
        Put16(bytes, Questions);
        Put16(bytes, Answers);
        Put16(bytes, Authority);
        Put16(bytes, Additional);
        bytes.insert(bytes.end(), Body.begin(), Body.end());
        return bytes;
    }
};

// The offset of the first name after the header, where pointers to it point.
constexpr std::uint16_t FirstName = 12;

// A NetBIOS name as its first-level encoding: 15 bytes padded with blanks, the suffix, each byte's
// halves as letters 'A' to 'P'.
inline std::string EncodeNetbios(std::string_view name, std::uint8_t suffix)
{
    std::string padded(name.substr(0, 15));
    padded.resize(15, ' ');
    padded += static_cast<char>(suffix);
    std::string encoded;
    for (const char c : padded) {
        encoded += static_cast<char>('A' + (static_cast<std::uint8_t>(c) >> 4));
        encoded += static_cast<char>('A' + (static_cast<std::uint8_t>(c) & 0x0f));
    }
    return encoded;
}

// A NetBIOS address entry: flags (group bit first), address.
inline TBytes AddressEntry(const TIPv4& ip, bool group = false)
{
    TBytes bytes{static_cast<std::uint8_t>(group ? 0x80 : 0), 0};
    bytes.insert(bytes.end(), ip.begin(), ip.end());
    return bytes;
}

constexpr std::uint16_t TypeNB = 0x20;

// A broadcast registration of the name (opcode 5), its record pointing back at the question.
inline TDnsMessage Registration(std::string_view name, std::uint8_t suffix, const TIPv4& ip, bool group = false,
                                std::uint8_t opcode = 5)
{
    return {static_cast<std::uint16_t>(opcode << 11 | 0x0110),
            1,
            0,
            0,
            1,
            Join({Question(DnsName({EncodeNetbios(name, suffix)}), TypeNB),
                  Record(Pointer(FirstName), TypeNB, AddressEntry(ip, group))})};
}

}  // namespace brellion::listen
