#include "protocol.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace brellion::listen {
namespace {

constexpr TIPv4 IP{198, 51, 100, 3};
constexpr TIPv6 Global6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b};
constexpr TIPv6 LinkLocal6{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
constexpr THardwareAddress MAC{0x02, 0x00, 0x5e, 0x00, 0x00, 0x0b};
constexpr THardwareAddress HighMAC{0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54};

std::string Show(const std::optional<TLine>& line)
{
    return line ? WriteLine(*line) : std::string("(none)\n");
}

struct LineCase {
    const char* name;
    TLine line;
    std::string text;

    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class LineTest : public testing::TestWithParam<LineCase> {};

// The bytes the program has always read, and back again.
TEST_P(LineTest, WritesTheLineAndReadsItBack)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(WriteLine(c.line), c.text);
    const auto read = ReadLine(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.line) << Show(read);
}

using enum ENameSource;

INSTANTIATE_TEST_SUITE_P(
    Kinds, LineTest,
    testing::Values(
        LineCase{"New", TPairLine{TPairLine::EKind::New, IP, MAC}, "new 198.51.100.3 02-00-5e-00-00-0b\n"},
        LineCase{"Seen", TPairLine{TPairLine::EKind::Seen, {203, 0, 113, 254}, HighMAC},
                 "seen 203.0.113.254 fe-dc-ba-98-76-54\n"},
        LineCase{"New6", TPair6Line{TPair6Line::EKind::New, Global6, MAC}, "new6 2001:db8::b 02-00-5e-00-00-0b\n"},
        LineCase{"Seen6", TPair6Line{TPair6Line::EKind::Seen, LinkLocal6, MAC}, "seen6 fe80::1 02-00-5e-00-00-0b\n"},
        LineCase{"Tentative6", TPair6Line{TPair6Line::EKind::Tentative, Global6, MAC},
                 "tentative6 2001:db8::b 02-00-5e-00-00-0b\n"},
        LineCase{"Router6", TPair6Line{TPair6Line::EKind::Router, LinkLocal6, HighMAC},
                 "router6 fe80::1 fe-dc-ba-98-76-54\n"},
        LineCase{
            "LongestIPv6",
            TPair6Line{TPair6Line::EKind::Seen, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 255, 255, 255, 255}, MAC},
            "seen6 ::ffff:255.255.255.255 02-00-5e-00-00-0b\n"},
        LineCase{"NameDHCP", TNameLine{MAC, DHCP, "kitchen-pi"}, "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"},
        LineCase{"NameMDNSWithBlanks", TNameLine{MAC, MDNS, "Anna’s iPhone"},
                 "name 02-00-5e-00-00-0b mdns Anna’s iPhone\n"},
        LineCase{"NameNetBIOS", TNameLine{MAC, NetBIOS, "LIVING ROOM"}, "name 02-00-5e-00-00-0b netbios LIVING ROOM\n"},
        LineCase{"LongestName", TNameLine{MAC, DHCP, std::string(MaxNameSize, 'x')},
                 "name 02-00-5e-00-00-0b dhcp " + std::string(MaxNameSize, 'x') + "\n"},
        LineCase{"SignalWithBlanks", TSignalLine{MAC, {ESignal::DhcpVendorClass, "MSFT 5.0"}},
                 "signal 02-00-5e-00-00-0b dhcp-vendor MSFT 5.0\n"},
        LineCase{"SignalList", TSignalLine{HighMAC, {ESignal::DhcpRequestList, "1,121,3,6,15,119,252"}},
                 "signal fe-dc-ba-98-76-54 dhcp-options 1,121,3,6,15,119,252\n"},
        LineCase{"LongestSignal", TSignalLine{MAC, {ESignal::SsdpServer, std::string(MaxSignalSize, 'x')}},
                 "signal 02-00-5e-00-00-0b ssdp-server " + std::string(MaxSignalSize, 'x') + "\n"},
        LineCase{"Ignored", TIgnoredLine{4}, "ignored 4\n"},
        LineCase{"MostIgnored", TIgnoredLine{std::numeric_limits<std::uint64_t>::max()},
                 "ignored 18446744073709551615\n"},
        LineCase{"Listed", TListedLine{16384}, "listed 16384\n"}, LineCase{"ListedNone", TListedLine{0}, "listed 0\n"},
        LineCase{"Dropped", TDroppedLine{5574}, "dropped 5574\n"}),
    [](const auto& info) { return info.param.name; });

struct ReadCase {
    const char* name;
    std::string text;
    // The line read back as written, or empty for none.
    std::string read;

    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class ReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, ReadsOnlyTheListenersLines)
{
    const ReadCase& c = GetParam();
    const auto read = ReadLine(c.text);
    EXPECT_EQ(read ? WriteLine(*read) : std::string(), c.read);
}

const std::string M = " 02-00-5e-00-00-01";

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadTest,
    testing::Values(
        // What the program has always taken besides the listener's own spelling.
        ReadCase{"BlanksAround", " \tseen 198.51.100.1" + M + " \r\n", "seen 198.51.100.1" + M + "\n"},
        ReadCase{"ColonsAndCapitals", "seen 198.51.100.1 02:00:5E:00:00:01", "seen 198.51.100.1" + M + "\n"},
        ReadCase{"NameWithColons", "name 02:00:5e:00:00:0b dhcp kitchen-pi",
                 "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"},
        ReadCase{"IgnoredWithPlus", "ignored +7", "ignored 7\n"},
        // IPv4 lines.
        ReadCase{"OctetTooLarge", "seen 198.51.100.256" + M, ""}, ReadCase{"ThreeOctets", "seen 198.51.100" + M, ""},
        ReadCase{"TrailingLetter", "seen 198.51.100.1x" + M, ""},
        ReadCase{"ShortHardwareAddress", "seen 198.51.100.1 02-00-00-00-00", ""},
        ReadCase{"NotHex", "seen 198.51.100.1 02-00-00-00-00-0g", ""},
        ReadCase{"MixedSeparators", "seen 198.51.100.1 02-00:00-00-00-01", ""},
        ReadCase{"NoHardwareAddress", "seen 198.51.100.1", ""}, ReadCase{"TwoBlanks", "seen 198.51.100.1 " + M, ""},
        ReadCase{"OneFieldMore", "seen 198.51.100.1" + M + " more", ""},
        ReadCase{"UnknownWord", "heard 198.51.100.1" + M, ""}, ReadCase{"WordAlone", "seen", ""},
        ReadCase{"Empty", "", ""}, ReadCase{"IPv6InAnIPv4Line", "new 2001:db8::1" + M, ""},
        // IPv6 lines.
        ReadCase{"IPv4InAnIPv6Line", "new6 198.51.100.1" + M, ""}, ReadCase{"Zone", "new6 fe80::1%eth0" + M, ""},
        ReadCase{"BadAddress", "new6 2001:db8:::1" + M, ""},
        ReadCase{"IPv6TooLong", "new6 " + std::string(60, '1') + M, ""},
        ReadCase{"NoHardwareAddress6", "new6 2001:db8::1", ""},
        ReadCase{"BadHardwareAddress6", "new6 2001:db8::1 02-00-5e-00-00", ""},
        // Name lines: the listener cleans names, so one that is not clean is none of its.
        ReadCase{"NoName", "name 02-00-5e-00-00-0b dhcp ", ""},
        ReadCase{"UnknownSource", "name 02-00-5e-00-00-0b llmnr box", ""},
        ReadCase{"ResolversSource", "name 02-00-5e-00-00-0b dns box.lan", ""},
        ReadCase{"SourceInCapitals", "name 02-00-5e-00-00-0b DHCP box", ""},
        ReadCase{"NoAddress", "name 02-00-5e-00-0b dhcp box", ""},
        ReadCase{"ControlCharacter", "name 02-00-5e-00-00-0b dhcp box\x1b[2J", ""},
        ReadCase{"Delete", "name 02-00-5e-00-00-0b dhcp box\x7f", ""},
        ReadCase{"NameTooLong", "name 02-00-5e-00-00-0b dhcp " + std::string(MaxNameSize + 1, 'x'), ""},
        // Signals.
        ReadCase{"SignalWithColons", "signal 02:00:5e:00:00:0b lldp-name hall switch",
                 "signal 02-00-5e-00-00-0b lldp-name hall switch\n"},
        ReadCase{"NoSignalValue", "signal 02-00-5e-00-00-0b dhcp-vendor ", ""},
        ReadCase{"NoSignalKind", "signal 02-00-5e-00-00-0b", ""},
        ReadCase{"UnknownSignal", "signal 02-00-5e-00-00-0b dhcp-colour blue", ""},
        ReadCase{"SignalKindInCapitals", "signal 02-00-5e-00-00-0b DHCP-VENDOR udhcp", ""},
        ReadCase{"SignalBadAddress", "signal 02-00-5e-00-0b dhcp-vendor udhcp", ""},
        ReadCase{"SignalControlCharacter", "signal 02-00-5e-00-00-0b ssdp-server Linux\x1b[2J", ""},
        ReadCase{"SignalTooLong", "signal 02-00-5e-00-00-0b ssdp-server " + std::string(MaxSignalSize + 1, 'x'), ""},
        // Counts.
        ReadCase{"NegativeCount", "ignored -1", ""}, ReadCase{"NoCount", "ignored x", ""},
        ReadCase{"CountTooLarge", "ignored 18446744073709551616", ""},
        ReadCase{"DroppedNotACount", "dropped 12 frames", ""}, ReadCase{"ListedNegative", "listed -3", ""},
        ReadCase{"CountOfAnUnknownWord", "lost 12", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
