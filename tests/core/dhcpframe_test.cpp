#include "dhcpframe.h"

#include <gtest/gtest.h>
#include <optional>

#include "namepacket.h"

namespace brellion::listen {
namespace {

using enum EDhcpMessage;
// A plain byte, since EDhcpMessage cannot have an enumerator of this name: using enum would bring
// it into this scope and clash.
constexpr std::uint8_t Offer = 2;

TBytes Type(EDhcpMessage kind)
{
    return MessageType(static_cast<std::uint8_t>(kind));
}

TBytes Requested(const TIPv4& ip)
{
    return Option(50, {ip.begin(), ip.end()});
}

// An FQDN option: flags, two unused codes, the name.
TBytes Fqdn(std::uint8_t flags, const TBytes& name)
{
    // Bit 0x04 of flags marks a name in DNS wire form, with a length byte before each label;
    // without it the name is dotted text. Both forms of laptop.example.org give the first label,
    // laptop. A label length of 9 with two letters left gives no name, but the message still
    // counts.
    return Option(81, Join({{flags, 0, 0}, name}));
}

TUdpPacket Dhcp(TDhcpMessage message)
{
    // The other packet fields keep their defaults. Cases about ports, lengths or fragments write
    // the TUdpPacket out in the table instead.
    return {.Payload = message.Bytes()};
}

TDhcpFrame Frame(EDhcpMessage kind, std::string hostName = {}, std::optional<TIPv4> requested = {},
                 std::string vendorClass = {})
{
    return {kind, ClientMAC, std::move(hostName), std::move(vendorClass), requested, 7, {}, {}};
}

struct DhcpCase {
    const char* name;
    TUdpPacket packet;
    std::optional<TDhcpFrame> expected;
    TLinkFacts link = NameLink;
    // The frame's Ethernet source.
    THardwareAddress frameSource = ClientMAC;

    // GoogleTest finds this through argument-dependent lookup; without it a failure would dump the
    // struct's raw bytes.
    friend void PrintTo(const DhcpCase& c, std::ostream* out) { *out << c.name; }
};

class ParseDhcpFrameTest : public testing::TestWithParam<DhcpCase> {};

TEST_P(ParseDhcpFrameTest, ReadsClientMessagesOnly)
{
    EXPECT_EQ(ParseDhcpFrame(GetParam().packet.Bytes(), GetParam().link, GetParam().frameSource), GetParam().expected);
}

// Option 12 beats option 81 even when it comes second, and the first option 12 beats a later one.
// One left blank after cleaning yields to option 81.
const TBytes Name = Option(12, Text("kitchen-pi"));

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDhcpFrameTest,
    testing::Values(
        DhcpCase{"Discover", Dhcp({Join({Type(Discover), Name, {DhcpEnd}})}), Frame(Discover, "kitchen-pi")},
        DhcpCase{"Inform", Dhcp({Join({Type(Inform), Name, {DhcpEnd}})}), Frame(Inform, "kitchen-pi")},
        DhcpCase{"RequestWithRequestedIP", Dhcp({Join({Type(Request), Requested(ClientIP), Name, {DhcpEnd}})}),
                 Frame(Request, "kitchen-pi", ClientIP)},
        DhcpCase{
            "RenewingRequestFromCiaddr",
            {.Payload = TDhcpMessage{Join({Type(Request), {DhcpEnd}}), 1, 1, 6, ClientIP}.Bytes(), .Source = ClientIP},
            Frame(Request, {}, ClientIP)},
        DhcpCase{"RequestedOptionBeforeCiaddr",
                 Dhcp({Join({Type(Request), Requested(OtherIP), {DhcpEnd}}), 1, 1, 6, ClientIP}),
                 Frame(Request, {}, OtherIP)},
        DhcpCase{"RequestOfNoAddress", Dhcp({Join({Type(Request), Requested(NoIP), {DhcpEnd}})}), Frame(Request)},
        DhcpCase{"RequestOfABroadcastAddress", Dhcp({Join({Type(Request), Requested(Broadcast), {DhcpEnd}})}),
                 Frame(Request)},
        DhcpCase{"DiscoverNamesNoAddress", Dhcp({Join({Type(Discover), Requested(ClientIP), {DhcpEnd}})}),
                 Frame(Discover)},
        DhcpCase{"PadsAndVendorClass",
                 Dhcp({Join({{0, 0}, Type(Discover), {0}, Option(60, Text("android-dhcp-13")), {DhcpEnd}})}),
                 Frame(Discover, {}, {}, "android-dhcp-13")},
        DhcpCase{"NothingReadPastTheEnd", Dhcp({Join({Type(Discover), {DhcpEnd}, {12, 200}})}), Frame(Discover)},
        DhcpCase{"NoEndOption", Dhcp({Join({Type(Discover), Name})}), Frame(Discover, "kitchen-pi")},
        DhcpCase{"HostNameCleaned", Dhcp({Join({Type(Discover), Option(12, Text(" pi\x01\n ")), {DhcpEnd}})}),
                 Frame(Discover, "pi")},
        DhcpCase{"FirstHostNameKept", Dhcp({Join({Type(Discover), Name, Option(12, Text("other")), {DhcpEnd}})}),
                 Frame(Discover, "kitchen-pi")},
        DhcpCase{"FqdnInWireForm",
                 Dhcp({Join({Type(Discover), Fqdn(0x05, DnsName({"laptop", "example", "org"})), {DhcpEnd}})}),
                 Frame(Discover, "laptop")},
        DhcpCase{"FqdnPartialInWireForm",
                 Dhcp({Join({Type(Discover), Fqdn(0x04, {6, 'l', 'a', 'p', 't', 'o', 'p'}), {DhcpEnd}})}),
                 Frame(Discover, "laptop")},
        DhcpCase{"FqdnInAscii", Dhcp({Join({Type(Discover), Fqdn(0x01, Text("laptop.example.org")), {DhcpEnd}})}),
                 Frame(Discover, "laptop")},
        DhcpCase{"FqdnLabelPastTheOption", Dhcp({Join({Type(Discover), Fqdn(0x04, {9, 'l', 'a'}), {DhcpEnd}})}),
                 Frame(Discover)},
        DhcpCase{"FqdnTooShort", Dhcp({Join({Type(Discover), Option(81, {0x04}), {DhcpEnd}})}), Frame(Discover)},
        DhcpCase{"HostNameBeforeFqdn", Dhcp({Join({Type(Discover), Fqdn(0x04, DnsName({"laptop"})), Name, {DhcpEnd}})}),
                 Frame(Discover, "kitchen-pi")},
        DhcpCase{"EmptyHostNameFallsBackToFqdn",
                 Dhcp({Join({Type(Discover), Option(12, Text("  ")), Fqdn(0x04, DnsName({"laptop"})), {DhcpEnd}})}),
                 Frame(Discover, "laptop")},
        DhcpCase{"OptionPastTheEnd", Dhcp({Join({Type(Discover), {12, 20, 'p', 'i'}})}), std::nullopt},
        DhcpCase{"OptionLengthByteMissing", Dhcp({Join({Type(Discover), {12}})}), std::nullopt},
        DhcpCase{"NoMessageType", Dhcp({Join({Name, {DhcpEnd}})}), std::nullopt},
        DhcpCase{"MessageTypeOfTwoBytes", Dhcp({Join({Option(53, {1, 1}), {DhcpEnd}})}), std::nullopt},
        DhcpCase{"RequestedIPOfThreeBytes", Dhcp({Join({Type(Request), Option(50, {198, 51, 100}), {DhcpEnd}})}),
                 std::nullopt},
        DhcpCase{"Offer", Dhcp({Join({MessageType(Offer), {DhcpEnd}})}), std::nullopt},
        DhcpCase{"BootReply", Dhcp({Join({Type(Discover), {DhcpEnd}}), 2}), std::nullopt},
        DhcpCase{"NotEthernet", Dhcp({Join({Type(Discover), {DhcpEnd}}), 1, 6}), std::nullopt},
        DhcpCase{"HardwareLength16", Dhcp({Join({Type(Discover), {DhcpEnd}}), 1, 1, 16}), std::nullopt},
        DhcpCase{"NoCookie", Dhcp({Join({Type(Discover), {DhcpEnd}}), 1, 1, 6, NoIP, ClientMAC, false}), std::nullopt},
        DhcpCase{"GroupChaddr",
                 Dhcp({Join({Type(Discover), {DhcpEnd}}), 1, 1, 6, NoIP, {0x01, 0, 0x5e, 0, 0, 1}}),
                 std::nullopt,
                 NameLink,
                 {0x01, 0, 0x5e, 0, 0, 1}},
        DhcpCase{"ChaddrOfAnotherSender", Dhcp({Join({Type(Request), Requested(ClientIP), Name, {DhcpEnd}})}),
                 std::nullopt, NameLink, OtherMAC},
        DhcpCase{"RelayedFromTheRelay",
                 Dhcp({Join({Type(Request), Requested(ClientIP), Name, {DhcpEnd}}), 1, 1, 6, NoIP, ClientMAC, true,
                       OtherIP}),
                 std::nullopt, NameLink, OtherMAC},
        DhcpCase{"RelayedWithTheClientsSource",
                 Dhcp({Join({Type(Discover), Name, {DhcpEnd}}), 1, 1, 6, NoIP, ClientMAC, true, OtherIP}),
                 std::nullopt},
        DhcpCase{"ToTheClientPort",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .DestinationPort = 68},
                 std::nullopt},
        DhcpCase{"CutInTheFixedPart", {.Payload = TBytes(200, 0)}, std::nullopt},
        DhcpCase{"UdpLengthPastThePacket",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .UdpLength = 400},
                 std::nullopt},
        DhcpCase{"TotalLengthPastThePacket",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .TotalLength = 400},
                 std::nullopt},
        DhcpCase{"UdpLengthBelowItsHeader",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .UdpLength = 7},
                 std::nullopt},
        DhcpCase{"PaddedPacket",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .Extra = 20},
                 Frame(Discover)},
        DhcpCase{"HeaderWithOptions",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .HeaderWords = 6},
                 Frame(Discover)},
        DhcpCase{"HeaderLengthBelow20",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .HeaderWords = 4},
                 std::nullopt},
        DhcpCase{"FirstFragment",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .Fragment = 0x2000},
                 std::nullopt},
        DhcpCase{"LaterFragment",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .Fragment = 0x0010},
                 std::nullopt},
        DhcpCase{"DontFragmentIsFine",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .Fragment = 0x4000},
                 Frame(Discover)},
        DhcpCase{
            "TCP", {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .Protocol = 6}, std::nullopt},
        DhcpCase{"IPv6Version",
                 {.Payload = TDhcpMessage{Join({Type(Discover), {DhcpEnd}})}.Bytes(), .Version = 6},
                 std::nullopt},
        DhcpCase{"OwnOutgoingFrame", Dhcp({Join({Type(Discover), {DhcpEnd}})}), std::nullopt, {1, 0x0800, 4, 7}},
        DhcpCase{"ArpProtocol", Dhcp({Join({Type(Discover), {DhcpEnd}})}), std::nullopt, {1, 0x0806, 1, 7}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
