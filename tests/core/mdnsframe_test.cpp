#include "mdnsframe.h"

#include <gtest/gtest.h>
#include <optional>

#include "namepacket.h"

namespace brellion::listen {
namespace {

constexpr std::uint16_t A = 1;
constexpr std::uint16_t PTR = 12;
constexpr std::uint16_t TXT = 16;
constexpr std::uint16_t SRV = 33;
// The top bit of the DNS flags marks a response. It is clear here, so the message asks instead of
// announcing.
constexpr std::uint16_t Query = 0x0000;

TBytes Address(const TIPv4& ip)
{
    return {ip.begin(), ip.end()};
}

// SRV data: priority, weight, port, then the target.
TBytes Service(const TBytes& target)
{
    // The target begins after six bytes: two each for priority, weight and port. The port bytes
    // 0x1f 0x90 make 8080.
    return Join({{0, 0, 0, 0, 0x1f, 0x90}, target});
}

// An announcement from ClientIP, one record unless counts are given.
TUdpPacket Mdns(TDnsMessage message)
{
    return {.Payload = message.Bytes(),
            .Source = ClientIP,
            .Destination = MdnsGroup,
            .SourcePort = 5353,
            .DestinationPort = 5353};
}

TSelfName Named(std::string name)
{
    return {ClientMAC, ENameSource::MDNS, std::move(name), 7};
}

struct MdnsCase {
    const char* name;
    TUdpPacket packet;
    std::optional<TSelfName> expected;
    // Most rows leave this at the sender's address; the last one replaces it with a group address.
    THardwareAddress frameSource = ClientMAC;

    friend void PrintTo(const MdnsCase& c, std::ostream* out) { *out << c.name; }
};

class ParseMdnsFrameTest : public testing::TestWithParam<MdnsCase> {};

TEST_P(ParseMdnsFrameTest, NamesTheSenderFromItsOwnRecordsOnly)
{
    EXPECT_EQ(ParseMdnsFrame(GetParam().packet.Bytes(), NameLink, GetParam().frameSource), GetParam().expected);
}

const TBytes PiLocal = DnsName({"kitchen-pi", "local"});
// A reverse name lists the octets backwards, so this one stands for 198.51.100.11. The table has a
// second one beginning with 12, which must not name the sender.
const TBytes Reverse = DnsName({"11", "100", "51", "198", "in-addr", "arpa"});
const TBytes ServiceType = DnsName({"_ssh", "_tcp", "local"});
// The first label is a service's display name and may contain a blank. It is not a host name, so a
// pointer to it names no device.
const TBytes Instance = DnsName({"Kitchen Pi", "_ssh", "_tcp", "local"});

// Takes the packet by value, so the change stays in the copy that is returned.
TUdpPacket Unicast(TUdpPacket packet)
{
    packet.Destination = OtherIP;
    return packet;
}

TUdpPacket FromPort(TUdpPacket packet, std::uint16_t port)
{
    packet.SourcePort = port;
    return packet;
}

// Instance takes 11 + 5 + 5 = 21 bytes before "local", so the pointer to FirstName + 21 completes
// "pi" to pi.local. A pointer must lead backwards: FirstName + 2 lies just behind the two-byte
// pointer, and FirstName is the pointer itself. One missing record discards the whole message,
// even though the record before it is good. The handwritten record claims nine data bytes but has
// four. In 0x8403 the low four bits hold a nonzero error code. A DNS header has 12 bytes, one more
// than HeaderCut gives. An odd first byte, as in 0x01, marks a group address.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMdnsFrameTest,
    testing::Values(
        MdnsCase{"AddressRecord", Mdns({.Body = Record(PiLocal, A, Address(ClientIP))}), Named("kitchen-pi")},
        MdnsCase{"UnicastResponse", Unicast(Mdns({.Body = Record(PiLocal, A, Address(ClientIP))})),
                 Named("kitchen-pi")},
        MdnsCase{"UpperCaseLocal", Mdns({.Body = Record(DnsName({"nas", "LOCAL"}), A, Address(ClientIP))}),
                 Named("nas")},
        MdnsCase{"AddressOfAnotherHost", Mdns({.Body = Record(PiLocal, A, Address(OtherIP))}), std::nullopt},
        MdnsCase{"ReversePointer", Mdns({.Body = Record(Reverse, PTR, PiLocal)}), Named("kitchen-pi")},
        MdnsCase{"ReversePointerOfAnotherAddress",
                 Mdns({.Body = Record(DnsName({"12", "100", "51", "198", "in-addr", "arpa"}), PTR, PiLocal)}),
                 std::nullopt},
        MdnsCase{"ServiceTarget", Mdns({.Body = Record(Instance, SRV, Service(PiLocal))}), Named("kitchen-pi")},
        MdnsCase{"ServicePointerNamesNoHost", Mdns({.Body = Record(ServiceType, PTR, Instance)}), std::nullopt},
        MdnsCase{"AddressBeatsService",
                 Mdns({.Answers = 2,
                       .Body = Join({Record(Instance, SRV, Service(DnsName({"other", "local"}))),
                                     Record(PiLocal, A, Address(ClientIP))})}),
                 Named("kitchen-pi")},
        MdnsCase{"CompressedOwner",
                 Mdns({.Answers = 2,
                       .Body = Join({Record(Instance, TXT, {0}),
                                     Record(Join({{2, 'p', 'i'}, Pointer(FirstName + 21)}), A, Address(ClientIP))})}),
                 Named("pi")},
        MdnsCase{"CompressedServiceTarget",
                 Mdns({.Answers = 2,
                       .Body = Join({Record(PiLocal, TXT, {0}), Record(Instance, SRV, Service(Pointer(FirstName)))})}),
                 Named("kitchen-pi")},
        MdnsCase{"InAdditionalRecords",
                 Mdns({.Answers = 0, .Additional = 1, .Body = Record(PiLocal, A, Address(ClientIP))}),
                 Named("kitchen-pi")},
        MdnsCase{"AfterAQuestion",
                 Mdns({.Questions = 1,
                       .Body = Join({Question(PiLocal, A), Record(Pointer(FirstName), A, Address(ClientIP))})}),
                 Named("kitchen-pi")},
        MdnsCase{"NameCleaned", Mdns({.Body = Record(DnsName({" Pi\x07 ", "local"}), A, Address(ClientIP))}),
                 Named("Pi")},
        MdnsCase{"NameOfControlsOnly", Mdns({.Body = Record(DnsName({"\x01\x02", "local"}), A, Address(ClientIP))}),
                 std::nullopt},
        MdnsCase{"NotLocal", Mdns({.Body = Record(DnsName({"pi", "example"}), A, Address(ClientIP))}), std::nullopt},
        MdnsCase{"ThreeLabels", Mdns({.Body = Record(DnsName({"pi", "lan", "local"}), A, Address(ClientIP))}),
                 std::nullopt},
        MdnsCase{"Query", Mdns({.Flags = Query, .Body = Record(PiLocal, A, Address(ClientIP))}), std::nullopt},
        MdnsCase{"ErrorCode", Mdns({.Flags = 0x8403, .Body = Record(PiLocal, A, Address(ClientIP))}), std::nullopt},
        MdnsCase{"FromAnotherPort", FromPort(Mdns({.Body = Record(PiLocal, A, Address(ClientIP))}), 40000),
                 std::nullopt},
        MdnsCase{"MoreRecordsThanThere", Mdns({.Answers = 2, .Body = Record(PiLocal, A, Address(ClientIP))}),
                 std::nullopt},
        MdnsCase{"DataLengthPastTheEnd",
                 Mdns({.Body = Join({PiLocal, {0, 1, 0, 1, 0, 0, 0, 1, 0, 9}, Address(ClientIP)})}), std::nullopt},
        MdnsCase{"PointerForward", Mdns({.Body = Record(Pointer(FirstName + 2), A, Address(ClientIP))}), std::nullopt},
        MdnsCase{"PointerLoop", Mdns({.Body = Record(Pointer(FirstName), A, Address(ClientIP))}), std::nullopt},
        MdnsCase{"ServiceTargetLeavesItsRecord",
                 Mdns({.Answers = 2,
                       .Body = Join({Record(Instance, SRV, TBytes{0, 0, 0, 0, 0x1f, 0x90, 10, 'k'}),
                                     Record(Instance, TXT, Text("itchen-pi\x05local"))})}),
                 std::nullopt},
        MdnsCase{"HeaderCut",
                 {.Payload = TBytes(11, 0), .Source = ClientIP, .SourcePort = 5353, .DestinationPort = 5353},
                 std::nullopt},
        MdnsCase{"GroupFrameSource",
                 Mdns({.Body = Record(PiLocal, A, Address(ClientIP))}),
                 std::nullopt,
                 {0x01, 0, 0x5e, 0, 0, 0xfb}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
