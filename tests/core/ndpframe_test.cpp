#include "ndpframe.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "ndppacket.h"

namespace brellion::listen {
namespace {

// The three hardware types are Linux's ARPHRD numbers; of these, only Ethernet is accepted.
constexpr std::uint16_t Ethernet = 1;
constexpr std::uint16_t Loopback = 772;
constexpr std::uint16_t Infiniband = 32;
constexpr std::uint16_t IPv6 = 0x86DD;
// These four are the packet types Linux reports for a received frame. Frames to this host or to a
// group are read, while those for another host or sent by this machine are refused.
constexpr std::uint8_t ToThisHost = 0;
constexpr std::uint8_t Multicast = 2;
constexpr std::uint8_t ToOtherHost = 3;
constexpr std::uint8_t Outgoing = 4;

// The link of an ordinary multicast frame, used by each row that names no other.
constexpr TLinkFacts Link{Ethernet, IPv6, Multicast, 7};

// Takes the packet type before the protocol, the other way round from TLinkFacts, so that the
// protocol can be left out.
TLinkFacts With(std::uint16_t hardwareType, std::uint8_t packetType, std::uint16_t protocol = IPv6)
{
    return {hardwareType, protocol, packetType, 7};
}

// Builds an expected frame with its flags untouched. The 7 must equal the last field of the link
// facts, or no comparison would match.
TNeighbourFrame Names(ENeighbourMessage kind, const TIPv6& ip, const THardwareAddress& mac)
{
    return {kind, {ip, mac, 7}};
}

// Works on its own copy and sets all three flags, in the order tentative, override, router; a row
// has to give the ones that stay false too.
TNeighbourFrame Flagged(TNeighbourFrame frame, bool tentative, bool override, bool router)
{
    frame.Tentative = tentative;
    frame.Override = override;
    frame.Router = router;
    return frame;
}

struct ParseCase {
    const char* name;
    // A default packet has 40 header bytes and a 24-byte solicitation: 8 fixed bytes and the
    // 16-byte target. An Extra of -25 therefore leaves 39 bytes, less than a header, and a
    // PayloadLength of 25 claims one byte more than there is.
    TPacket packet;
    // Holds no value when the packet must be refused.
    std::optional<TNeighbourFrame> expected;
    TLinkFacts link = Link;
    // The sender from the link header. It is the address named when the message carries no
    // link-layer option of the kind that applies; otherwise the option wins, and the first one if
    // there are two.
    THardwareAddress frameSource = FrameMAC;

    friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

class ParseNeighbourFrameTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNeighbourFrameTest, NamesThePairOfValidMessagesOnly)
{
    const auto bytes = GetParam().packet.Bytes();
    // The link facts and sender go in separately, as the packet's bytes begin at the IPv6 header.
    // Comparing the optional values checks refusal, addresses and flags in one step.
    EXPECT_EQ(ParseNeighbourFrame(bytes, GetParam().link, GetParam().frameSource), GetParam().expected);
}

using enum ENeighbourMessage;

// What the default packet yields: its source address paired with the frame's sender.
const TNeighbourFrame Solicitation = Names(NeighbourSolicitation, Global, FrameMAC);
// A probe comes from the unspecified address, so the pair takes the target instead. It is marked
// tentative because the sender is still testing whether that address is free.
const TNeighbourFrame Probe = Flagged(Names(NeighbourSolicitation, Global, FrameMAC), true, false, false);

// Option lengths count units of 8 bytes, so a length of 2 claims 16 bytes where 8 are left, and a
// length of 0 would never move a reader forward. A PayloadLength of 28 ends 4 bytes into the
// option after the 24-byte message, and the bytes beyond it must not be used. A router lifetime of
// 0 leaves the router flag off, while 1 second is enough to set it. A probe must go to the group
// that belongs to its own target and carry no source option.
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

// The expected texts follow the usual short form: lower-case hex, no leading zeros in a group, and
// "::" for one run of zero groups.
TEST(AddressTextTest, WritesIPv6AsRecommended)
{
    EXPECT_EQ(FormatIPv6(Global), "2001:db8::b");
    EXPECT_EQ(FormatIPv6(LinkLocal), "fe80::200:5eff:fe00:b");
    // The longest run of zero groups is the one shortened, and a lone zero group is not.
    EXPECT_EQ(FormatIPv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}), "2001:db8:0:1::1");
    // Here two runs of zero groups are equally long, two each; the first is shortened and the
    // second written out, since "::" may appear only once.
    EXPECT_EQ(FormatIPv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}), "2001:db8::1:0:0:1");
}

}  // namespace
}  // namespace brellion::listen
