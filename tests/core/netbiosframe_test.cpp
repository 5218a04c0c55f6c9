#include "netbiosframe.h"

#include <gtest/gtest.h>
#include <optional>

#include "namepacket.h"

namespace brellion::listen {
namespace {

constexpr std::uint8_t Workstation = 0x00;
constexpr std::uint8_t Server = 0x20;
constexpr std::uint8_t Messenger = 0x03;
constexpr std::uint8_t DomainMaster = 0x1b;

TUdpPacket Netbios(TDnsMessage message, const TIPv4& source = ClientIP)
{
    return {.Payload = message.Bytes(),
            .Source = source,
            .Destination = {198, 51, 100, 255},
            .SourcePort = 137,
            .DestinationPort = 137};
}

// A positive answer to a name query, the name in the answer.
TDnsMessage Answer(std::string_view name, std::uint8_t suffix, const TIPv4& ip, std::uint16_t flags = 0x8500)
{
    return {flags, 0, 1, 0, 0, Record(DnsName({EncodeNetbios(name, suffix)}), TypeNB, AddressEntry(ip))};
}

TSelfName Named(std::string name)
{
    return {ClientMAC, ENameSource::NetBIOS, std::move(name), 7};
}

struct NetbiosCase {
    const char* name;
    TUdpPacket packet;
    std::optional<TSelfName> expected;

    friend void PrintTo(const NetbiosCase& c, std::ostream* out) { *out << c.name; }
};

class ParseNetbiosFrameTest : public testing::TestWithParam<NetbiosCase> {};

TEST_P(ParseNetbiosFrameTest, NamesUniqueNamesOfTheSenderOnly)
{
    EXPECT_EQ(ParseNetbiosFrame(GetParam().packet.Bytes(), NameLink, ClientMAC), GetParam().expected);
}

TDnsMessage WithCounts(TDnsMessage message, std::uint16_t questions, std::uint16_t additional)
{
    message.Questions = questions;
    message.Additional = additional;
    return message;
}

TUdpPacket ToPort(TUdpPacket packet, std::uint16_t port)
{
    packet.DestinationPort = port;
    return packet;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNetbiosFrameTest,
    testing::Values(
        NetbiosCase{"Registration", Netbios(Registration("OFFICE-PC", Workstation, ClientIP)), Named("OFFICE-PC")},
        NetbiosCase{"ServerName", Netbios(Registration("OFFICE-PC", Server, ClientIP)), Named("OFFICE-PC")},
        NetbiosCase{"Refresh", Netbios(Registration("NAS", Workstation, ClientIP, false, 8)), Named("NAS")},
        NetbiosCase{"AlternateRefresh", Netbios(Registration("NAS", Workstation, ClientIP, false, 9)), Named("NAS")},
        NetbiosCase{"QueryAnswer", Netbios(Answer("PRINTER", Server, ClientIP)), Named("PRINTER")},
        NetbiosCase{"FifteenBytes", Netbios(Registration("ABCDEFGHIJKLMNO", Workstation, ClientIP)),
                    Named("ABCDEFGHIJKLMNO")},
        NetbiosCase{"InnerBlankKept", Netbios(Registration("MY PC", Workstation, ClientIP)), Named("MY PC")},
        NetbiosCase{"WithScope",
                    Netbios({0x2910, 1, 0, 0, 1,
                             Join({Question(DnsName({EncodeNetbios("PC", Workstation), "example", "org"}), TypeNB),
                                   Record(Pointer(FirstName), TypeNB, AddressEntry(ClientIP))})}),
                    Named("PC")},
        NetbiosCase{"GroupName", Netbios(Registration("WORKGROUP", Workstation, ClientIP, true)), std::nullopt},
        NetbiosCase{"MessengerSuffix", Netbios(Registration("OFFICE-PC", Messenger, ClientIP)), std::nullopt},
        NetbiosCase{"DomainMasterSuffix", Netbios(Registration("OFFICE", DomainMaster, ClientIP)), std::nullopt},
        NetbiosCase{"Wildcard", Netbios(Registration("*", Workstation, ClientIP)), std::nullopt},
        NetbiosCase{"OnlyBlanks", Netbios(Registration("", Workstation, ClientIP)), std::nullopt},
        NetbiosCase{"AnotherHostsAddress", Netbios(Registration("OFFICE-PC", Workstation, OtherIP)), std::nullopt},
        NetbiosCase{"NameServerAnswering", Netbios(Answer("PRINTER", Server, OtherIP)), std::nullopt},
        NetbiosCase{"NegativeAnswer", Netbios(Answer("PRINTER", Server, ClientIP, 0x8503)), std::nullopt},
        NetbiosCase{"Query",
                    Netbios({0x0110, 1, 0, 0, 0, Question(DnsName({EncodeNetbios("PC", Workstation)}), TypeNB)}),
                    std::nullopt},
        NetbiosCase{"ReleaseOpcode", Netbios(Registration("OFFICE-PC", Workstation, ClientIP, false, 6)), std::nullopt},
        NetbiosCase{"RegistrationResponse",
                    Netbios({0xad00, 0, 1, 0, 0,
                             Record(DnsName({EncodeNetbios("PC", Workstation)}), TypeNB, AddressEntry(ClientIP))}),
                    std::nullopt},
        NetbiosCase{"TwoQuestions", Netbios(WithCounts(Registration("PC", Workstation, ClientIP), 2, 1)), std::nullopt},
        NetbiosCase{"NoAdditionalRecord", Netbios(WithCounts(Registration("PC", Workstation, ClientIP), 1, 0)),
                    std::nullopt},
        NetbiosCase{"LetterPastP",
                    Netbios({0x2910, 1, 0, 0, 1,
                             Join({Question(DnsName({std::string(31, 'E') + "Q"}), TypeNB),
                                   Record(Pointer(FirstName), TypeNB, AddressEntry(ClientIP))})}),
                    std::nullopt},
        NetbiosCase{"EncodingOf30Letters",
                    Netbios({0x2910, 1, 0, 0, 1,
                             Join({Question(DnsName({EncodeNetbios("PC", Workstation).substr(2)}), TypeNB),
                                   Record(Pointer(FirstName), TypeNB, AddressEntry(ClientIP))})}),
                    std::nullopt},
        NetbiosCase{"ControlBytesDropped",
                    Netbios(Registration(std::string_view("P\x01"
                                                          "C",
                                                          3),
                                         Workstation, ClientIP)),
                    Named("PC")},
        NetbiosCase{"AddressEntryCut",
                    Netbios({0x2910, 1, 0, 0, 1,
                             Join({Question(DnsName({EncodeNetbios("PC", Workstation)}), TypeNB),
                                   Record(Pointer(FirstName), TypeNB, {0, 0, 198, 51, 100})})}),
                    std::nullopt},
        NetbiosCase{"RecordPastTheEnd",
                    Netbios({0x2910, 1, 0, 0, 1,
                             Join({Question(DnsName({EncodeNetbios("PC", Workstation)}), TypeNB),
                                   Pointer(FirstName),
                                   {0, 0x20, 0, 1, 0, 0, 0, 1, 0, 6, 0, 0}})}),
                    std::nullopt},
        NetbiosCase{"NotTypeNB",
                    Netbios({0x2910, 1, 0, 0, 1,
                             Join({Question(DnsName({EncodeNetbios("PC", Workstation)}), TypeNB),
                                   Record(Pointer(FirstName), 0x21, AddressEntry(ClientIP))})}),
                    std::nullopt},
        NetbiosCase{"ToAnotherPort", ToPort(Netbios(Registration("PC", Workstation, ClientIP)), 138), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(DecodeNetbiosNameTest, ReadsTheFirstLevelEncoding)
{
    const auto name = DecodeNetbiosName(EncodeNetbios("Fred", 0x20));
    ASSERT_TRUE(name);
    EXPECT_EQ(std::string(name->begin(), name->end()), std::string("Fred           ") + '\x20');
    // From the encoding's own description: "FRED" as a workstation name.
    EXPECT_EQ(EncodeNetbios("FRED", 0x00), "EGFCEFEECACACACACACACACACACACAAA");
    EXPECT_FALSE(DecodeNetbiosName("EGFCEFEECACACACACACACACACACACAA"));
    EXPECT_FALSE(DecodeNetbiosName("egfcefeecacacacacacacacacacacaaa"));
}

}  // namespace
}  // namespace brellion::listen
