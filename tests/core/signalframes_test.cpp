// What the listener's readers take of what a device says it is, frame by frame.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "dhcp6frame.h"
#include "dhcpframe.h"
#include "linkframe.h"
#include "mdnsframe.h"
#include "namepacket.h"
#include "netbiosframe.h"
#include "ssdpframe.h"

namespace brellion {

// Found by the signal's own namespace, so that a failure shows the signals.
inline void PrintTo(const TSignal& signal, std::ostream* out)
{
    *out << SignalName(signal.Kind) << " " << signal.Value;
}

namespace listen {
namespace {

using enum ESignal;
using TSignals = std::vector<TSignal>;

TBytes Codes(std::initializer_list<std::uint8_t> codes)
{
    return codes;
}

// DHCP: a DISCOVER with the options given.
TBytes Discover(std::initializer_list<TBytes> options)
{
    TBytes all = MessageType(1);
    for (const TBytes& option : options)
        all.insert(all.end(), option.begin(), option.end());
    all.push_back(DhcpEnd);
    return TUdpPacket{.Payload = TDhcpMessage{all}.Bytes()}.Bytes();
}

struct DhcpSignalCase {
    const char* name;
    TBytes packet;
    TSignals expected;

    friend void PrintTo(const DhcpSignalCase& c, std::ostream* out) { *out << c.name; }
};

class DhcpSignalsTest : public testing::TestWithParam<DhcpSignalCase> {};

TEST_P(DhcpSignalsTest, TellsRequestListVendorClassAndClientIdentifierForm)
{
    const auto frame = ParseDhcpFrame(GetParam().packet, NameLink, ClientMAC);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(DhcpSignals(*frame), GetParam().expected);
}

const TBytes EtherId = Join({{1}, {ClientMAC.begin(), ClientMAC.end()}});
// A code of three digits, then the comma: 40 of them fill MaxSignalSize.
const TBytes ManyCodes(255, 200);

INSTANTIATE_TEST_SUITE_P(
    Cases, DhcpSignalsTest,
    testing::Values(
        DhcpSignalCase{"Android",
                       Discover({Option(61, EtherId), Option(60, Text("android-dhcp-13")),
                                 Option(55, Codes({1, 3, 6, 15, 26, 28, 51, 58, 59, 43, 114, 108}))}),
                       {{DhcpRequestList, "1,3,6,15,26,28,51,58,59,43,114,108"},
                        {DhcpVendorClass, "android-dhcp-13"},
                        {DhcpClientId, "ether"}}},
        DhcpSignalCase{"NoneOfThem", Discover({}), {}},
        DhcpSignalCase{"EmptyRequestList", Discover({Option(55, {})}), {}},
        DhcpSignalCase{"FirstRequestListCounts", Discover({Option(55, Codes({1, 3})), Option(55, Codes({6}))}),
                       {{DhcpRequestList, "1,3"}}},
        DhcpSignalCase{"LongRequestListCutAtAWholeCode", Discover({Option(55, ManyCodes)}),
                       {{DhcpRequestList, [] {
                             std::string list = "200";
                             for (int i = 1; i < 40; ++i)
                                 list += ",200";
                             return list;
                         }()}}},
        DhcpSignalCase{"Duid", Discover({Option(61, Codes({255, 0, 0, 0, 1, 0, 4, 0xaa, 0xbb}))}),
                       {{DhcpClientId, "duid"}}},
        DhcpSignalCase{"TextIdentifier", Discover({Option(61, Join({{0}, Text("kitchen")}))}),
                       {{DhcpClientId, "text"}}},
        DhcpSignalCase{"EthernetTypeOfAnotherLength", Discover({Option(61, Codes({1, 2, 0, 0x5e}))}),
                       {{DhcpClientId, "other"}}},
        DhcpSignalCase{"ShortDuid", Discover({Option(61, Codes({255, 0, 0}))}), {{DhcpClientId, "other"}}},
        DhcpSignalCase{"EmptyIdentifier", Discover({Option(61, {})}), {{DhcpClientId, "other"}}},
        DhcpSignalCase{"LongVendorClassKept",
                       Discover({Option(60, Text("dhcpcd-10.0.6:Linux-6.6.31+rpt-rpi-v8:aarch64:Raspberry Pi 4 Model B Rev 1.4"))}),
                       {{DhcpVendorClass, "dhcpcd-10.0.6:Linux-6.6.31+rpt-rpi-v8:aarch64:Raspberry Pi 4 Model B Rev 1.4"}}},
        DhcpSignalCase{"VendorClassCleaned", Discover({Option(60, Text("udhcp\x1b 1.36.1\xe2\x80\xae"))}),
                       {{DhcpVendorClass, "udhcp 1.36.1"}}}),
    [](const auto& info) { return info.param.name; });

// DHCPv6: a message of the type with the options given, each as code and value.
TBytes Dhcp6(std::uint8_t type, std::initializer_list<std::pair<std::uint16_t, TBytes>> options)
{
    TBytes message{type, 0x12, 0x34, 0x56};
    for (const auto& [code, value] : options) {
        Put16(message, code);
        Put16(message, static_cast<std::uint16_t>(value.size()));
        message.insert(message.end(), value.begin(), value.end());
    }
    return message;
}

TBytes Words(std::initializer_list<std::uint16_t> words)
{
    TBytes bytes;
    for (const std::uint16_t word : words)
        Put16(bytes, word);
    return bytes;
}

constexpr TLinkFacts Link6{1, 0x86dd, 2, 7};

struct Dhcp6Case {
    const char* name;
    TUdp6Packet packet;
    std::optional<TDhcp6Frame> expected;
    TLinkFacts link = Link6;
    THardwareAddress frameSource = ClientMAC;

    friend void PrintTo(const Dhcp6Case& c, std::ostream* out) { *out << c.name; }
};

class ParseDhcp6FrameTest : public testing::TestWithParam<Dhcp6Case> {};

TEST_P(ParseDhcp6FrameTest, ReadsClientMessagesFromTheLinkOnly)
{
    EXPECT_EQ(ParseDhcp6Frame(GetParam().packet.Bytes(), GetParam().link, GetParam().frameSource), GetParam().expected);
}

const TBytes Oro = Words({23, 24, 39});
const TBytes Vendor = Join({{0, 0, 0x9f, 0x08}, Words({12}), Text("dhcpcd-9.4.1")});
const TBytes Fqdn6 = Join({{0}, DnsName({"pantry-pi", "lan"})});

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDhcp6FrameTest,
    testing::Values(
        Dhcp6Case{"Solicit",
                  {.Payload = Dhcp6(1, {{1, Codes({0, 3})}, {6, Oro}, {16, Vendor}, {39, Fqdn6}})},
                  TDhcp6Frame{"23,24,39", "dhcpcd-9.4.1", "pantry-pi"}},
        Dhcp6Case{"Request", {.Payload = Dhcp6(3, {{6, Words({23})}})}, TDhcp6Frame{"23", "", ""}},
        Dhcp6Case{"InformationRequest", {.Payload = Dhcp6(11, {})}, TDhcp6Frame{}},
        Dhcp6Case{"FirstOfEachOption",
                  {.Payload = Dhcp6(1, {{6, Words({23})}, {6, Words({24})}})},
                  TDhcp6Frame{"23", "", ""}},
        Dhcp6Case{
            "OddByteOfTheListLeftOut", {.Payload = Dhcp6(1, {{6, Codes({0, 23, 0})}})}, TDhcp6Frame{"23", "", ""}},
        Dhcp6Case{"VendorTextPastItsOption",
                  {.Payload = Dhcp6(1, {{16, Join({{0, 0, 0x9f, 0x08}, Words({40})})}})},
                  TDhcp6Frame{}},
        Dhcp6Case{"Advertise", {.Payload = Dhcp6(2, {{6, Oro}})}, std::nullopt},
        Dhcp6Case{"RelayForward", {.Payload = Dhcp6(12, {{6, Oro}})}, std::nullopt},
        Dhcp6Case{
            "FromAGlobalAddress",
            {.Payload = Dhcp6(1, {{6, Oro}}), .Source = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
            std::nullopt},
        Dhcp6Case{"ToTheClientPort", {.Payload = Dhcp6(1, {{6, Oro}}), .DestinationPort = 546}, std::nullopt},
        Dhcp6Case{"BehindAnExtensionHeader", {.Payload = Dhcp6(1, {{6, Oro}}), .NextHeader = 0}, std::nullopt},
        Dhcp6Case{"OptionPastTheEnd", {.Payload = Join({Dhcp6(1, {{6, Oro}}), {0, 6, 0, 9, 0}})}, std::nullopt},
        Dhcp6Case{"CutShort", {.Payload = Dhcp6(1, {{6, Oro}}), .Extra = -2}, std::nullopt},
        Dhcp6Case{"OwnFrame", {.Payload = Dhcp6(1, {{6, Oro}})}, std::nullopt, TLinkFacts{1, 0x86dd, 4, 7}},
        Dhcp6Case{"IPv4Protocol", {.Payload = Dhcp6(1, {{6, Oro}})}, std::nullopt, NameLink},
        Dhcp6Case{"GroupSender", {.Payload = Dhcp6(1, {{6, Oro}})}, std::nullopt, Link6, {0x33, 0x33, 0, 1, 0, 2}}),
    [](const auto& info) { return info.param.name; });

// Multicast DNS: a response from the sender, its records as given.
TBytes Mdns(std::uint16_t answers, const TBytes& body, std::uint16_t flags = 0x8400)
{
    return TUdpPacket{.Payload = TDnsMessage{flags, 0, answers, 0, 0, body}.Bytes(),
                      .Source = ClientIP,
                      .Destination = MdnsGroup,
                      .SourcePort = 5353,
                      .DestinationPort = 5353}
        .Bytes();
}

TBytes Txt(std::initializer_list<std::string_view> strings)
{
    TBytes bytes;
    for (const std::string_view text : strings) {
        bytes.push_back(static_cast<std::uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

constexpr std::uint16_t Ptr = 12;
constexpr std::uint16_t TxtType = 16;
const TBytes Instance = DnsName({"Office", "_ipp", "_tcp", "local"});

struct MdnsSignalCase {
    const char* name;
    TBytes packet;
    TSignals expected;

    friend void PrintTo(const MdnsSignalCase& c, std::ostream* out) { *out << c.name; }
};

class MdnsSignalsTest : public testing::TestWithParam<MdnsSignalCase> {};

TEST_P(MdnsSignalsTest, TellsServicesAndModelsOfTheSender)
{
    EXPECT_EQ(ParseMdnsSignals(GetParam().packet, NameLink, ClientMAC), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MdnsSignalsTest,
    testing::Values(
        MdnsSignalCase{"PrinterAnnouncement",
                       Mdns(2, Join({Record(DnsName({"_ipp", "_tcp", "local"}), Ptr, Instance),
                                     Record(Instance, TxtType,
                                            Txt({"txtvers=1", "ty=Brother HL-L2350DW", "note=Hall",
                                                 "product=(Brother HL-L2350DW)"}))})),
                       {{MdnsService, "_ipp._tcp"},
                        {MdnsModel, "ty=Brother HL-L2350DW"},
                        {MdnsModel, "product=(Brother HL-L2350DW)"}}},
        MdnsSignalCase{"ServiceEnumeration",
                       Mdns(1, Record(DnsName({"_services", "_dns-sd", "_udp", "local"}), Ptr,
                                      DnsName({"_googlecast", "_tcp", "local"}))),
                       {{MdnsService, "_googlecast._tcp"}}},
        MdnsSignalCase{"TypeInCapitalsAndKeyInCapitals",
                       Mdns(2, Join({Record(DnsName({"_AirPlay", "_TCP", "local"}), Ptr,
                                            DnsName({"TV", "_airplay", "_tcp", "local"})),
                                     Record(DnsName({"TV", "_airplay", "_tcp", "local"}), TxtType,
                                            Txt({"AM=AppleTV6,2", "model=", "md"}))})),
                       {{MdnsService, "_airplay._tcp"}, {MdnsModel, "am=AppleTV6,2"}}},
        MdnsSignalCase{"EachOnce",
                       Mdns(2, Join({Record(DnsName({"_ipp", "_tcp", "local"}), Ptr, Instance),
                                     Record(DnsName({"_ipp", "_tcp", "local"}), Ptr, Instance)})),
                       {{MdnsService, "_ipp._tcp"}}},
        MdnsSignalCase{"SubtypeAndReverseNamesAreNoServices",
                       Mdns(2, Join({Record(DnsName({"_printer", "_sub", "_http", "_tcp", "local"}), Ptr, Instance),
                                     Record(DnsName({"11", "100", "51", "198", "in-addr", "arpa"}), Ptr,
                                            DnsName({"box", "local"}))})),
                       {}},
        MdnsSignalCase{
            "ModelOfAHostNameIsNone", Mdns(1, Record(DnsName({"box", "local"}), TxtType, Txt({"model=Box"}))), {}},
        MdnsSignalCase{"TxtStringPastItsRecord",
                       Mdns(1, Record(Instance, TxtType, Join({Txt({"md=Chromecast"}), {40, 'x'}}))),
                       {{MdnsModel, "md=Chromecast"}}},
        MdnsSignalCase{"Query", Mdns(1, Record(DnsName({"_ipp", "_tcp", "local"}), Ptr, Instance), 0), {}},
        MdnsSignalCase{"RecordPastTheEnd", Mdns(2, Record(DnsName({"_ipp", "_tcp", "local"}), Ptr, Instance)), {}}),
    [](const auto& info) { return info.param.name; });

struct NetbiosSuffixCase {
    const char* name;
    TDnsMessage message;
    std::optional<std::string> expected;

    friend void PrintTo(const NetbiosSuffixCase& c, std::ostream* out) { *out << c.name; }
};

class NetbiosSuffixTest : public testing::TestWithParam<NetbiosSuffixCase> {};

TEST_P(NetbiosSuffixTest, TellsTheSuffixesTheSenderRegisters)
{
    const TBytes packet = TUdpPacket{.Payload = GetParam().message.Bytes(),
                                     .Source = ClientIP,
                                     .Destination = {198, 51, 100, 255},
                                     .SourcePort = 137,
                                     .DestinationPort = 137}
                              .Bytes();
    const auto suffix = ParseNetbiosSuffix(packet, NameLink, ClientMAC);
    EXPECT_EQ(suffix,
              GetParam().expected ? std::optional<TSignal>({NetbiosSuffix, *GetParam().expected}) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetbiosSuffixTest,
    testing::Values(NetbiosSuffixCase{"Workstation", Registration("KITCHEN-PI", 0x00, ClientIP), "00"},
                    NetbiosSuffixCase{"FileServer", Registration("KITCHEN-PI", 0x20, ClientIP), "20"},
                    NetbiosSuffixCase{"DomainControllersGroup", Registration("HOME", 0x1c, ClientIP, true), "1c"},
                    NetbiosSuffixCase{"Refresh", Registration("KITCHEN-PI", 0x20, ClientIP, false, 8), "20"},
                    NetbiosSuffixCase{"AnotherHostsAddress", Registration("KITCHEN-PI", 0x20, OtherIP), std::nullopt},
                    NetbiosSuffixCase{"Release", Registration("KITCHEN-PI", 0x20, ClientIP, false, 6), std::nullopt}),
    [](const auto& info) { return info.param.name; });

// SSDP: a datagram of the text from the sender to the group.
TBytes Ssdp(std::string_view text, TIPv4 destination = {239, 255, 255, 250})
{
    return TUdpPacket{.Payload = Text(text),
                      .Source = ClientIP,
                      .Destination = destination,
                      .SourcePort = 1900,
                      .DestinationPort = 1900}
        .Bytes();
}

const std::string Alive =
    "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
    "LOCATION: http://198.51.100.11:49152/description.xml\r\n"
    "SERVER: Linux/4.9 UPnP/1.0 Sonos/70.3-35220 (ZPS12)\r\n"
    "NT: urn:schemas-upnp-org:device:ZonePlayer:1\r\nNTS: ssdp:alive\r\n"
    "USN: uuid:RINCON_000E58::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";

struct SsdpCase {
    const char* name;
    TBytes packet;
    TSignals expected;

    friend void PrintTo(const SsdpCase& c, std::ostream* out) { *out << c.name; }
};

class SsdpFrameTest : public testing::TestWithParam<SsdpCase> {};

TEST_P(SsdpFrameTest, TellsServerAndTypeOfAnnouncementsOnly)
{
    EXPECT_EQ(ParseSsdpFrame(GetParam().packet, NameLink, ClientMAC), GetParam().expected);
}

const TSignals Sonos{{SsdpServer, "Linux/4.9 UPnP/1.0 Sonos/70.3-35220 (ZPS12)"},
                     {SsdpType, "urn:schemas-upnp-org:device:ZonePlayer:1"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, SsdpFrameTest,
    testing::Values(
        SsdpCase{"Alive", Ssdp(Alive), Sonos},
        SsdpCase{"BareLineFeedsAndSmallLetters",
                 Ssdp("NOTIFY * HTTP/1.1\nserver: Linux/4.9 UPnP/1.0 Sonos/70.3-35220 (ZPS12)\nnt:  "
                      "urn:schemas-upnp-org:device:ZonePlayer:1 \n"),
                 Sonos},
        SsdpCase{"RootDeviceAndUuidAreNoTypes",
                 Ssdp("NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\nNT: uuid:1234\r\n\r\n"),
                 {}},
        SsdpCase{"NothingPastTheBlankLine",
                 Ssdp("NOTIFY * HTTP/1.1\r\n\r\nSERVER: Linux/4.9 UPnP/1.0 Sonos/70.3-35220 (ZPS12)\r\n"),
                 {}},
        SsdpCase{"OverlongLineLeftOut",
                 Ssdp("NOTIFY * HTTP/1.1\r\nSERVER: " + std::string(600, 'x') +
                      "\r\nNT: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"),
                 {{SsdpType, "urn:schemas-upnp-org:device:ZonePlayer:1"}}},
        SsdpCase{"LongValueCut",
                 Ssdp("NOTIFY * HTTP/1.1\r\nSERVER: " + std::string(300, 'x') + "\r\n"),
                 {{SsdpServer, std::string(MaxSignalSize, 'x')}}},
        SsdpCase{"HiddenCharactersDropped",
                 Ssdp("NOTIFY * HTTP/1.1\r\nSERVER: Linux\x1b[2J UPnP/1.0\xe2\x80\x8b\r\n"),
                 {{SsdpServer, "Linux[2J UPnP/1.0"}}},
        SsdpCase{"OnlyTheFirstLinesAreRead",
                 Ssdp("NOTIFY * HTTP/1.1\r\n" +
                      [] {
                          std::string lines;
                          for (int i = 0; i < 32; ++i)
                              lines += "X-FILLER: " + std::to_string(i) + "\r\n";
                          return lines;
                      }() +
                      "SERVER: late\r\n"),
                 {}},
        SsdpCase{"Search", Ssdp("M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\nST: ssdp:all\r\n\r\n"), {}},
        SsdpCase{
            "Response", Ssdp("HTTP/1.1 200 OK\r\nSERVER: Linux/4.9 UPnP/1.0 Sonos/70.3-35220 (ZPS12)\r\n\r\n"), {}},
        SsdpCase{"ToAUnicastAddress", Ssdp(Alive, OtherIP), {}}),
    [](const auto& info) { return info.param.name; });

// LLDP: a TLV of the type with the value.
TBytes Tlv(std::uint8_t type, const TBytes& value)
{
    TBytes bytes{static_cast<std::uint8_t>(type << 1 | value.size() >> 8), static_cast<std::uint8_t>(value.size())};
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// CDP: after its SNAP and fixed header, a TLV of the type with the value, its length the whole.
TBytes CdpTlv(std::uint16_t type, const TBytes& value)
{
    TBytes bytes;
    Put16(bytes, type);
    Put16(bytes, static_cast<std::uint16_t>(value.size() + 4));
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

const TBytes LldpStart = Join(
    {Tlv(1, Join({{4}, {ClientMAC.begin(), ClientMAC.end()}})), Tlv(2, Join({{5}, Text("eth0")})), Tlv(3, {0, 120})});
const TBytes CdpStart{0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x20, 0x00, 0x02, 0xb4, 0x12, 0x34};
constexpr TLinkFacts LldpLink{1, 0x88cc, 2, 7};
constexpr TLinkFacts CdpLink{1, 0x0004, 2, 7};

struct LinkFrameCase {
    const char* name;
    TBytes frame;
    TLinkFacts link;
    TSignals expected;
    THardwareAddress source = ClientMAC;

    friend void PrintTo(const LinkFrameCase& c, std::ostream* out) { *out << c.name; }
};

class LinkFrameTest : public testing::TestWithParam<LinkFrameCase> {};

TEST_P(LinkFrameTest, TellsWhatTheSenderAnnouncesOfItself)
{
    EXPECT_EQ(ParseLinkFrame(GetParam().frame, GetParam().link, GetParam().source), GetParam().expected);
}

const TBytes Switch = Join(
    {LldpStart, Tlv(5, Text("hall-switch")), Tlv(6, Text("GS108Tv3 6.0.8")), Tlv(7, {0, 0x14, 0, 0x04}), Tlv(0, {})});

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFrameTest,
    testing::Values(
        LinkFrameCase{"LldpSwitch",
                      Switch,
                      LldpLink,
                      {{LldpName, "hall-switch"}, {LldpDescription, "GS108Tv3 6.0.8"}, {LldpCapabilities, "bridge"}}},
        LinkFrameCase{"LldpPhoneAndAccessPoint",
                      Join({LldpStart, Tlv(7, {0, 0x28, 0, 0x28}), Tlv(0, {})}),
                      LldpLink,
                      {{LldpCapabilities, "access-point,phone"}}},
        LinkFrameCase{"LldpNothingPastTheEnd", Join({LldpStart, Tlv(0, {}), Tlv(5, Text("late"))}), LldpLink, {}},
        LinkFrameCase{
            "LldpTlvPastTheFrame", Join({LldpStart, Tlv(5, Text("hall-switch")), {0x0c, 0x20, 'x'}}), LldpLink, {}},
        LinkFrameCase{"LldpNameCleaned",
                      Join({LldpStart, Tlv(5, Text("hall\x1b[2J-switch\xe2\x80\xae")), Tlv(0, {})}),
                      LldpLink,
                      {{LldpName, "hall[2J-switch"}}},
        LinkFrameCase{"Cdp",
                      Join({CdpStart, CdpTlv(1, Text("cellar-switch")), CdpTlv(4, {0, 0, 0, 0x29}),
                            CdpTlv(5, Text("Cisco IOS 15.2(7)E")), CdpTlv(6, Text("cisco WS-C2960-8TC-L"))}),
                      CdpLink,
                      {{LldpName, "cellar-switch"},
                       {LldpCapabilities, "router,bridge"},
                       {LldpDescription, "cisco WS-C2960-8TC-L Cisco IOS 15.2(7)E"}}},
        LinkFrameCase{"CdpPhone",
                      Join({CdpStart, CdpTlv(4, {0, 0, 0x04, 0x90}), CdpTlv(6, Text("Cisco IP Phone 7841"))}),
                      CdpLink,
                      {{LldpCapabilities, "station,phone"}, {LldpDescription, "Cisco IP Phone 7841"}}},
        LinkFrameCase{"CdpTlvShorterThanItsHeader", Join({CdpStart, {0, 1, 0, 2}}), CdpLink, {}},
        LinkFrameCase{
            "OtherSnap",
            Join({{0xaa, 0xaa, 0x03, 0x00, 0x00, 0x0c, 0x20, 0x04, 2, 180, 0, 0}, CdpTlv(1, Text("cellar-switch"))}),
            CdpLink,
            {}},
        LinkFrameCase{"OwnFrame", Switch, TLinkFacts{1, 0x88cc, 4, 7}, {}},
        LinkFrameCase{"GroupSender", Switch, LldpLink, {}, {0x01, 0x80, 0xc2, 0, 0, 0x0e}},
        LinkFrameCase{"OtherProtocol", Switch, NameLink, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace listen
}  // namespace brellion
