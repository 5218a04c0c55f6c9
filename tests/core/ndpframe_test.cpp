#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "ndpframe.h"

namespace brellion::listen {
namespace {

constexpr std::uint16_t Ethernet = 1;
constexpr std::uint16_t Loopback = 772;
constexpr std::uint16_t Infiniband = 32;
constexpr std::uint16_t IPv6 = 0x86DD;
constexpr std::uint8_t ToThisHost = 0;
constexpr std::uint8_t Multicast = 2;
constexpr std::uint8_t ToOtherHost = 3;
constexpr std::uint8_t Outgoing = 4;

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

std::vector<std::uint8_t> LinkOption(std::uint8_t type, const THardwareAddress& mac)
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

constexpr TLinkFacts Link{Ethernet, IPv6, Multicast, 7};

TLinkFacts With(std::uint16_t hardwareType, std::uint8_t packetType, std::uint16_t protocol = IPv6)
{
    return {hardwareType, protocol, packetType, 7};
}

TNeighbourFrame Names(ENeighbourMessage kind, const TIPv6& ip, const THardwareAddress& mac)
{
    return {kind, {ip, mac, 7}};
}

TNeighbourFrame Flagged(TNeighbourFrame frame, bool tentative, bool override, bool router)
{
    frame.Tentative = tentative;
    frame.Override = override;
    frame.Router = router;
    return frame;
}

struct ParseCase {
    const char* name;
    TPacket packet;
    std::optional<TNeighbourFrame> expected;
    TLinkFacts link = Link;
    THardwareAddress frameSource = FrameMAC;

    friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

class ParseNeighbourFrameTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNeighbourFrameTest, NamesThePairOfValidMessagesOnly)
{
    const auto bytes = GetParam().packet.Bytes();
    EXPECT_EQ(ParseNeighbourFrame(bytes, GetParam().link, GetParam().frameSource), GetParam().expected);
}

using enum ENeighbourMessage;

const TNeighbourFrame Solicitation = Names(NeighbourSolicitation, Global, FrameMAC);
const TNeighbourFrame Probe = Flagged(Names(NeighbourSolicitation, Global, FrameMAC), true, false, false);

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNeighbourFrameTest,
    testing::Values(
        ParseCase{"Solicitation", {}, Solicitation},
        ParseCase{"SolicitationWithSourceOption",
                  {.Options = {LinkOption(SourceOption, OptionMAC)}},
                  Names(NeighbourSolicitation, Global, OptionMAC)},
        ParseCase{"SourceOptionAfterANonce",
                  {.Options = {{NonceOption, 1, 1, 2, 3, 4, 5, 6}, LinkOption(SourceOption, OptionMAC)}},
                  Names(NeighbourSolicitation, Global, OptionMAC)},
        ParseCase{"FirstOfTwoSourceOptions",
                  {.Options = {LinkOption(SourceOption, OptionMAC), LinkOption(SourceOption, FrameMAC)}},
                  Names(NeighbourSolicitation, Global, OptionMAC)},
        ParseCase{"SolicitationFromALinkLocalToThisHost",
                  {.Source = LinkLocal, .Destination = Asked},
                  Names(NeighbourSolicitation, LinkLocal, FrameMAC),
                  With(Ethernet, ToThisHost)},
        ParseCase{
            "DuplicateAddressProbe", {.Source = Unspecified, .Destination = GlobalsGroup, .Target = Global}, Probe},
        ParseCase{"ProbeWithANonce",
                  {.Source = Unspecified,
                   .Destination = GlobalsGroup,
                   .Target = Global,
                   .Options = {{NonceOption, 1, 1, 2, 3, 4, 5, 6}}},
                  Probe},
        ParseCase{"UnsolicitedAdvertisement",
                  {.Destination = AllNodes,
                   .Type = NA,
                   .Flags = Override,
                   .Target = Global,
                   .Options = {LinkOption(TargetOption, OptionMAC)}},
                  Flagged(Names(NeighbourAdvertisement, Global, OptionMAC), false, true, false)},
        ParseCase{"SolicitedAdvertisementWithoutOption",
                  {.Destination = Asked, .Type = NA, .Flags = Solicited, .Target = Global},
                  Names(NeighbourAdvertisement, Global, FrameMAC),
                  With(Ethernet, ToThisHost)},
        // A source option says who sent it, not whose the target is.
        ParseCase{
            "AdvertisementTakesTheTargetOptionOnly",
            {.Destination = AllNodes, .Type = NA, .Target = Global, .Options = {LinkOption(SourceOption, OptionMAC)}},
            Names(NeighbourAdvertisement, Global, FrameMAC)},
        ParseCase{"RouterSolicitation",
                  {.Source = LinkLocal,
                   .Destination = AllRouters,
                   .Type = RS,
                   .Options = {LinkOption(SourceOption, OptionMAC)}},
                  Names(RouterSolicitation, LinkLocal, OptionMAC)},
        ParseCase{"RouterSolicitationWithoutOption",
                  {.Source = LinkLocal, .Destination = AllRouters, .Type = RS},
                  Names(RouterSolicitation, LinkLocal, FrameMAC)},
        ParseCase{"RouterAdvertisementOfNoDefaultRouter",
                  {.Source = LinkLocal,
                   .Destination = AllNodes,
                   .Type = RA,
                   .Options = {LinkOption(SourceOption, OptionMAC)}},
                  Names(RouterAdvertisement, LinkLocal, OptionMAC)},
        ParseCase{"RouterAdvertisementOfADefaultRouter",
                  {.Source = LinkLocal, .Destination = AllNodes, .Type = RA, .Lifetime = 1800},
                  Flagged(Names(RouterAdvertisement, LinkLocal, FrameMAC), false, false, true)},
        ParseCase{"RouterLifetimeOfOneSecond",
                  {.Source = LinkLocal, .Destination = AllNodes, .Type = RA, .Lifetime = 1},
                  Flagged(Names(RouterAdvertisement, LinkLocal, FrameMAC), false, false, true)},
        ParseCase{"PaddedPastThePayload", {.Extra = 6}, Solicitation},

        ParseCase{"ShorterThanTheIPv6Header", {.Extra = -25}, std::nullopt},
        ParseCase{"HeaderOnly", {.PayloadLength = 0, .Extra = -24}, std::nullopt},
        ParseCase{"PayloadLengthPastTheEnd", {.PayloadLength = 25}, std::nullopt},
        ParseCase{"OneByteCut", {.Extra = -1}, std::nullopt},
        ParseCase{"PayloadShortOfTheTarget", {.PayloadLength = 23}, std::nullopt},
        ParseCase{"RouterAdvertisementShortOfItsFields",
                  {.Source = LinkLocal, .Type = RA, .Lifetime = 1800, .PayloadLength = 15},
                  std::nullopt},
        // The option is all there, but the payload length ends the message inside it.
        ParseCase{"PayloadLengthEndsInAnOption",
                  {.Options = {LinkOption(SourceOption, OptionMAC)}, .PayloadLength = 28},
                  std::nullopt},
        ParseCase{"IPv4Version", {.Version = 4}, std::nullopt}, ParseCase{"UDP", {.NextHeader = 17}, std::nullopt},
        ParseCase{"BehindAHopByHopHeader", {.NextHeader = 0}, std::nullopt},
        ParseCase{"HopLimit254", {.HopLimit = 254}, std::nullopt},
        ParseCase{"HopLimit1", {.HopLimit = 1}, std::nullopt}, ParseCase{"CodeNotZero", {.Code = 1}, std::nullopt},
        ParseCase{"EchoRequest", {.Type = 128}, std::nullopt}, ParseCase{"Redirect", {.Type = 137}, std::nullopt},
        ParseCase{"OptionOfLengthZero", {.Options = {{SourceOption, 0, 2, 0, 0x5e, 0, 0, 0x0c}}}, std::nullopt},
        ParseCase{"OptionPastTheEnd", {.Options = {{SourceOption, 2, 2, 0, 0x5e, 0, 0, 0x0c}}}, std::nullopt},
        ParseCase{"LoneOptionByte", {.Options = {{SourceOption}}}, std::nullopt},
        ParseCase{"ProbeWithASourceOption",
                  {.Source = Unspecified,
                   .Destination = GlobalsGroup,
                   .Target = Global,
                   .Options = {LinkOption(SourceOption, OptionMAC)}},
                  std::nullopt},
        ParseCase{"ProbeToAllNodes", {.Source = Unspecified, .Destination = AllNodes, .Target = Global}, std::nullopt},
        ParseCase{"ProbeToAnotherAddresssGroup",
                  {.Source = Unspecified, .Destination = AskedsGroup, .Target = Global},
                  std::nullopt},
        ParseCase{"SolicitationForAGroup", {.Target = AllNodes}, std::nullopt},
        ParseCase{"SolicitationFromAGroup", {.Source = AllRouters}, std::nullopt},
        ParseCase{"SolicitationFromLoopback", {.Source = LoopbackIP}, std::nullopt},
        ParseCase{
            "AdvertisementForNoAddress", {.Destination = AllNodes, .Type = NA, .Target = Unspecified}, std::nullopt},
        ParseCase{
            "AdvertisementForLoopback", {.Destination = AllNodes, .Type = NA, .Target = LoopbackIP}, std::nullopt},
        ParseCase{"AdvertisementForAGroup", {.Destination = AllNodes, .Type = NA, .Target = AllNodes}, std::nullopt},
        ParseCase{"SolicitedAdvertisementToAGroup",
                  {.Destination = AllNodes, .Type = NA, .Flags = Solicited, .Target = Global},
                  std::nullopt},
        ParseCase{"RouterSolicitationFromNoAddress",
                  {.Source = Unspecified, .Destination = AllRouters, .Type = RS},
                  std::nullopt},
        ParseCase{"RouterAdvertisementFromAGlobalAddress",
                  {.Destination = AllNodes, .Type = RA, .Lifetime = 1800},
                  std::nullopt},
        ParseCase{"LoopbackInterface", {}, std::nullopt, With(Loopback, ToThisHost)},
        ParseCase{"NonEthernetInterface", {}, std::nullopt, With(Infiniband, Multicast)},
        ParseCase{"ThisMachinesOwnFrame", {}, std::nullopt, With(Ethernet, Outgoing)},
        ParseCase{"ForAnotherHost", {}, std::nullopt, With(Ethernet, ToOtherHost)},
        ParseCase{"NotTheIPv6Protocol", {}, std::nullopt, With(Ethernet, Multicast, 0x0800)},
        ParseCase{"ZeroOptionMAC", {.Options = {LinkOption(SourceOption, ZeroMAC)}}, std::nullopt},
        ParseCase{"GroupOptionMAC", {.Options = {LinkOption(SourceOption, GroupMAC)}}, std::nullopt},
        ParseCase{"ZeroFrameSender", {}, std::nullopt, Link, ZeroMAC},
        ParseCase{"ProbeFromAGroupMAC",
                  {.Source = Unspecified, .Destination = GlobalsGroup, .Target = Global},
                  std::nullopt,
                  Link,
                  GroupMAC}),
    [](const auto& info) { return info.param.name; });

TEST(AddressTextTest, WritesIPv6AsRecommended)
{
    EXPECT_EQ(FormatIPv6(Global), "2001:db8::b");
    EXPECT_EQ(FormatIPv6(LinkLocal), "fe80::200:5eff:fe00:b");
    // The longest run of zero groups is the one shortened, and a lone zero group is not.
    EXPECT_EQ(FormatIPv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}), "2001:db8:0:1::1");
    EXPECT_EQ(FormatIPv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}), "2001:db8::1:0:0:1");
}

}  // namespace
}  // namespace brellion::listen
