#include "arpframe.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace brellion::listen {
namespace {

// Hardware types as Linux numbers them for network interfaces. The Ethernet value is also the one
// an ARP body carries in its own first field.
constexpr std::uint16_t Ethernet = 1;
constexpr std::uint16_t Loopback = 772;
constexpr std::uint16_t Infiniband = 32;
constexpr std::uint16_t Arp = 0x0806;
// These five are the packet types a Linux packet socket reports with each frame.
constexpr std::uint8_t ToThisHost = 0;
constexpr std::uint8_t Broadcast = 1;
constexpr std::uint8_t Multicast = 2;
constexpr std::uint8_t ToOtherHost = 3;
constexpr std::uint8_t Outgoing = 4;

constexpr THardwareAddress SenderMAC{0x02, 0x00, 0x5e, 0x00, 0x00, 0x03};
constexpr TIPv4 SenderIP{198, 51, 100, 3};
constexpr TIPv4 TargetIP{198, 51, 100, 2};

// An ARP body field by field, as the socket hands it over: link header already gone.
struct TFrame {
    std::uint16_t HardwareType = Ethernet;
    std::uint16_t ProtocolType = 0x0800;
    std::uint8_t HardwareLength = 6;
    std::uint8_t ProtocolLength = 4;
    std::uint16_t Operation = 1;
    // Qualified because the member hides the constant of the same name. In the case list below,
    // outside this struct, the plain name means the constant again.
    THardwareAddress SenderMAC = listen::SenderMAC;
    TIPv4 SenderIP = listen::SenderIP;
    TIPv4 TargetIP = listen::TargetIP;
    // Negative: bytes cut off the end; positive: padding after the body.
    int Extra = 0;

    // The untouched body has 28 bytes: 8 of header, 6 and 4 for the sender, 6 and 4 for the
    // target. Extra must not go below -28, or the size would turn negative before its conversion
    // to an unsigned type.
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> bytes;
        // High byte first, the network's order: 0x0800 becomes 08 00.
        auto put16 = [&bytes](std::uint16_t value) {
            bytes.push_back(static_cast<std::uint8_t>(value >> 8));
            bytes.push_back(static_cast<std::uint8_t>(value));
        };
        put16(HardwareType);
        put16(ProtocolType);
        // The two lengths are only claims. Changing them leaves the addresses at 6 and 4 bytes, so
        // such a case tests the field and not a body of another size.
        bytes.push_back(HardwareLength);
        bytes.push_back(ProtocolLength);
        put16(Operation);
        bytes.insert(bytes.end(), SenderMAC.begin(), SenderMAC.end());
        bytes.insert(bytes.end(), SenderIP.begin(), SenderIP.end());
        // The target's hardware address is zero in every case, replies included, so a sighting
        // must not depend on it.
        bytes.insert(bytes.end(), 6, 0);
        bytes.insert(bytes.end(), TargetIP.begin(), TargetIP.end());
        bytes.resize(static_cast<std::size_t>(static_cast<int>(bytes.size()) + Extra));
        return bytes;
    }
};

struct ParseCase {
    const char* name;
    TFrame frame;
    TLinkFacts link;
    bool sighted;

    // Lets a failing test print the case's name instead of the raw bytes of the struct.
    friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }
};

constexpr TLinkFacts Link{Ethernet, Arp, Broadcast, 7};

// The protocol comes last here so that it can default to ARP; the struct itself has it second.
TLinkFacts With(std::uint16_t hardwareType, std::uint8_t packetType, std::uint16_t protocol = Arp)
{
    return {hardwareType, protocol, packetType, 7};
}

class ParseArpFrameTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseArpFrameTest, TakesTheSenderOfUsableFramesOnly)
{
    const auto bytes = GetParam().frame.Bytes();
    const auto sighting = ParseArpFrame(bytes, GetParam().link);
    if (!GetParam().sighted) {
        EXPECT_FALSE(sighting.has_value());
        return;
    }
    ASSERT_TRUE(sighting.has_value());
    // The 7 is the last field of the link facts, expected to pass through unchanged.
    EXPECT_EQ(*sighting, (TSighting{GetParam().frame.SenderIP, GetParam().frame.SenderMAC, 7}));
}

// Extra sets the sizes: 18 pads 28 bytes to 46, the smallest Ethernet payload, -20 leaves the 8
// header bytes and -28 none. A gratuitous frame names its sender as the target too. Reverse ARP
// comes twice, once with its own link protocol and once by operation alone, so each check has to
// work without the other. A sender MAC is a group address when the lowest bit of its first byte is
// set, as in 0x01 and 0xff but not 0x02. The names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseArpFrameTest,
    testing::Values(ParseCase{"Request", {}, Link, true},
                    ParseCase{"Reply", {.Operation = 2}, With(Ethernet, ToThisHost), true},
                    ParseCase{"GratuitousRequest", {.TargetIP = SenderIP}, Link, true},
                    ParseCase{"GratuitousReply", {.Operation = 2, .TargetIP = SenderIP}, Link, true},
                    ParseCase{"PaddedToTheShortestEthernetFrame", {.Extra = 18}, Link, true},
                    ParseCase{"ToAMulticastGroup", {}, With(Ethernet, Multicast), true},
                    ParseCase{"OddLengthPastTheBody", {.Extra = 1}, Link, true},
                    ParseCase{"Probe", {.SenderIP = {0, 0, 0, 0}}, Link, false},
                    ParseCase{"ThisNetworkSender", {.SenderIP = {0, 1, 2, 3}}, Link, false},
                    ParseCase{"LoopbackSender", {.SenderIP = {127, 0, 0, 1}}, Link, false},
                    ParseCase{"MulticastSender", {.SenderIP = {224, 0, 0, 1}}, Link, false},
                    ParseCase{"BroadcastSenderIP", {.SenderIP = {255, 255, 255, 255}}, Link, false},
                    ParseCase{"OneByteShort", {.Extra = -1}, Link, false},
                    ParseCase{"HeaderOnly", {.Extra = -20}, Link, false},
                    ParseCase{"Empty", {.Extra = -28}, Link, false},
                    ParseCase{"LoopbackInterface", {}, With(Loopback, ToThisHost), false},
                    ParseCase{"NonEthernetInterface", {}, With(Infiniband, Broadcast), false},
                    ParseCase{"NonEthernetHardwareInTheBody", {.HardwareType = 6}, Link, false},
                    ParseCase{"NotIPv4", {.ProtocolType = 0x86DD}, Link, false},
                    ParseCase{"ReverseArpOnTheLink", {.Operation = 3}, With(Ethernet, Broadcast, 0x8035), false},
                    ParseCase{"ReverseArpOperation", {.Operation = 3}, Link, false},
                    ParseCase{"HardwareLengthEight", {.HardwareLength = 8}, Link, false},
                    ParseCase{"ProtocolLengthSixteen", {.ProtocolLength = 16}, Link, false},
                    ParseCase{"ThisMachinesOwnFrame", {}, With(Ethernet, Outgoing), false},
                    // A tag is metadata by then; with no interface for its VLAN the frame is for another host.
                    ParseCase{"VlanTaggedAsTheKernelHandsIt", {.Extra = 14}, With(Ethernet, ToOtherHost), false},
                    ParseCase{"UnicastToAnotherHost", {.Operation = 2}, With(Ethernet, ToOtherHost), false},
                    ParseCase{"UnknownPacketType", {}, With(Ethernet, 7), false},
                    ParseCase{"BroadcastSenderMAC", {.SenderMAC = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}}, Link, false},
                    ParseCase{"MulticastSenderMAC", {.SenderMAC = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}}, Link, false},
                    ParseCase{"ZeroSenderMAC", {.SenderMAC = {0, 0, 0, 0, 0, 0}}, Link, false}),
    [](const auto& info) { return info.param.name; });

// The text has to match what a captured listing contains, or one device would appear under two
// spellings: lower-case hex, two digits per byte, hyphens between, and no padding on the IP.
TEST(AddressTextTest, WritesAsTheCaptureListingDoes)
{
    EXPECT_EQ(FormatIPv4({203, 0, 113, 255}), "203.0.113.255");
    EXPECT_EQ(FormatHardwareAddress({0x0a, 0xbc, 0x00, 0xff, 0x10, 0x09}), "0a-bc-00-ff-10-09");
}

}  // namespace
}  // namespace brellion::listen
