#include "ipv6.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "ipv6kind.h"

namespace brellion {
namespace {

struct TTextCase {
    std::string Name;
    std::string Text;
    // The RFC 5952 text it reads as, or empty when it is refused.
    std::string Formatted;
};

// A text with no bytes behind it, as a database's NULL gives, is no address rather than a copy from
// nowhere.
TEST(IPv6ParseTest, ATextWithoutBytesIsNone)
{
    EXPECT_EQ(ParseIPv6(std::string_view{}), std::nullopt);
}

class IPv6TextTest : public testing::TestWithParam<TTextCase> {};

TEST_P(IPv6TextTest, ReadsAndWritesTheCanonicalText)
{
    const TTextCase& test = GetParam();
    const std::optional<TIPv6> ip = ParseIPv6(test.Text);
    if (test.Formatted.empty()) {
        // The message is built just when the expectation fails, which is when ip holds a value, so
        // the dereference does not meet an empty optional.
        EXPECT_FALSE(ip.has_value()) << FormatIPv6(*ip);
        return;
    }
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(FormatIPv6(*ip), test.Formatted);
    // Reading the canonical text must give back the same address, even where the input was spelled
    // differently.
    EXPECT_EQ(ParseIPv6(test.Formatted), ip);
}

// In 2001:db8:0:0:1:0:0:0 the zero runs have two and three groups, so the second becomes "::";
// with two runs of two, the first does. A single zero group stays "0". The mapped hex groups
// c633:6407 are the bytes 198, 51, 100 and 7, hence the dotted ending. The NulInside text needs
// its explicit length of 5: without it the string would end at the NUL and read as the valid
// "::1".
INSTANTIATE_TEST_SUITE_P(
    IPv6, IPv6TextTest,
    testing::Values(TTextCase{"Unspecified", "::", "::"}, TTextCase{"Loopback", "::1", "::1"},
                    TTextCase{"EveryGroupWritten", "2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
                    TTextCase{"UpperCase", "2001:DB8::AB:CDEF", "2001:db8::ab:cdef"},
                    TTextCase{"LongestZeroRunShortened", "2001:db8:0:0:1:0:0:0", "2001:db8:0:0:1::"},
                    TTextCase{"FirstOfEqualZeroRunsShortened", "2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
                    TTextCase{"OneZeroGroupKept", "2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
                    TTextCase{"LeadingZerosDropped", "fe80::0211:22ff:fe33:4455", "fe80::211:22ff:fe33:4455"},
                    TTextCase{"AllOnes", "FFFF:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
                              "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
                    TTextCase{"BlanksAround", "  \tfe80::1 \t ", "fe80::1"},
                    TTextCase{"IPv4MappedInDottedForm", "::ffff:198.51.100.7", "::ffff:198.51.100.7"},
                    TTextCase{"IPv4MappedInHex", "::ffff:c633:6407", "::ffff:198.51.100.7"}, TTextCase{"Empty", "", ""},
                    TTextCase{"BlanksOnly", "  \t ", ""}, TTextCase{"Zone", "fe80::1%eth0", ""},
                    TTextCase{"PrefixLength", "2001:db8::/32", ""}, TTextCase{"TwoDoubleColons", "2001::db8::1", ""},
                    TTextCase{"FiveHexDigits", "2001:db8::12345", ""}, TTextCase{"NineGroups", "1:2:3:4:5:6:7:8:9", ""},
                    TTextCase{"SevenGroups", "1:2:3:4:5:6:7", ""}, TTextCase{"IPv4Alone", "198.51.100.7", ""},
                    TTextCase{"NotHex", "2001:db8::g", ""}, TTextCase{"BlankInside", "2001:db8:: 1", ""},
                    TTextCase{"TrailingColon", "2001:db8::1:", ""}, TTextCase{"LeadingColon", ":2001:db8::1", ""},
                    TTextCase{"TripleColon", "2001:::1", ""}, TTextCase{"NulInside", std::string("::1\0:", 5), ""},
                    TTextCase{"LongerThanAnyAddress", std::string(60, '0') + "::1", ""},
                    TTextCase{"MAC", "00:11:22:33:44:55", ""}),
    [](const testing::TestParamInfo<TTextCase>& info) { return info.param.Name; });

struct TScopeCase {
    std::string Name;
    std::string IP;
    // Holds nullopt for an address that belongs to none of the scopes, such as loopback or
    // multicast.
    std::optional<EIPv6Scope> Expected;
};

class IPv6ScopeTest : public testing::TestWithParam<TScopeCase> {};

TEST_P(IPv6ScopeTest, FollowsThePrefix)
{
    const std::optional<TIPv6> ip = ParseIPv6(GetParam().IP);
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(ScopeOf(*ip), GetParam().Expected);
}

// Rows sit on both sides of each prefix boundary. Link-local is fe80::/10: febf shares its top ten
// bits with fe80, fec0 does not. Unique local is fc00::/7, which covers fc and fd but neither fbff
// nor fe00. Likewise ::2 and ::fffe:c633:6407 lie just beside loopback and the IPv4-mapped range,
// and both count as global.
INSTANTIATE_TEST_SUITE_P(IPv6, IPv6ScopeTest,
                         testing::Values(TScopeCase{"LinkLocal", "fe80::211:22ff:fe33:4455", EIPv6Scope::LinkLocal},
                                         TScopeCase{"LinkLocalEndOfPrefix", "febf:ffff::1", EIPv6Scope::LinkLocal},
                                         TScopeCase{"PastLinkLocal", "fec0::1", EIPv6Scope::Global},
                                         TScopeCase{"UniqueLocalFirstHalf", "fc00::1", EIPv6Scope::UniqueLocal},
                                         TScopeCase{"UniqueLocalSecondHalf", "fdff:ffff::1", EIPv6Scope::UniqueLocal},
                                         TScopeCase{"BeforeUniqueLocal", "fbff:ffff::1", EIPv6Scope::Global},
                                         TScopeCase{"PastUniqueLocal", "fe00::1", EIPv6Scope::Global},
                                         TScopeCase{"Global", "2a00:1450::1", EIPv6Scope::Global},
                                         TScopeCase{"DocumentationIsGlobal", "2001:db8::1", EIPv6Scope::Global},
                                         TScopeCase{"NextToLoopback", "::2", EIPv6Scope::Global},
                                         TScopeCase{"NextToIPv4Mapped", "::fffe:c633:6407", EIPv6Scope::Global},
                                         TScopeCase{"Unspecified", "::", std::nullopt},
                                         TScopeCase{"Loopback", "::1", std::nullopt},
                                         TScopeCase{"AllNodes", "ff02::1", std::nullopt},
                                         TScopeCase{"SolicitedNode", "ff02::1:ff33:4455", std::nullopt},
                                         TScopeCase{"GlobalMulticast", "ff0e::101", std::nullopt},
                                         TScopeCase{"IPv4Mapped", "::ffff:198.51.100.7", std::nullopt},
                                         TScopeCase{"IPv4MappedZero", "::ffff:0.0.0.0", std::nullopt}),
                         [](const testing::TestParamInfo<TScopeCase>& info) { return info.param.Name; });

struct THardwareCase {
    std::string Name;
    std::string IP;
    // The six bytes as one number with the first byte highest: 0x001122334455 is
    // 00-11-22-33-44-55.
    std::uint64_t MAC;
    bool Expected;
};

class HardwareDerivedTest : public testing::TestWithParam<THardwareCase> {};

TEST_P(HardwareDerivedTest, IsTheModifiedEUI64OfTheMAC)
{
    const std::optional<TIPv6> ip = ParseIPv6(GetParam().IP);
    ASSERT_TRUE(ip.has_value());
    EXPECT_EQ(DerivedFromHardware(*ip, GetParam().MAC), GetParam().Expected);
}

// The low 64 bits must be the MAC with ff:fe put in its middle and bit 0x02 of its first byte
// inverted. 00-11-22-33-44-55 gives 0211:22ff:fe33:4455. Starting with 02 instead, the first byte
// becomes 00 and the group is written "11". For the highest MAC, ff becomes fd. The same bytes in
// the upper half of the address do not count, and what stands in the upper half of a match makes
// no difference.
INSTANTIATE_TEST_SUITE_P(
    IPv6, HardwareDerivedTest,
    testing::Values(THardwareCase{"UniversalBitFlippedOn", "fe80::211:22ff:fe33:4455", 0x001122334455, true},
                    THardwareCase{"LocalBitFlippedOff", "fe80::11:22ff:fe33:4455", 0x021122334455, true},
                    THardwareCase{"AnyPrefix", "2001:db8:1:2:211:22ff:fe33:4455", 0x001122334455, true},
                    THardwareCase{"BitNotFlipped", "fe80::11:22ff:fe33:4455", 0x001122334455, false},
                    THardwareCase{"AnotherMAC", "fe80::211:22ff:fe33:4456", 0x001122334455, false},
                    THardwareCase{"WithoutFFFE", "fe80::211:2233:3344:5500", 0x001122334455, false},
                    THardwareCase{"MACBytesInThePrefix", "211:22ff:fe33:4455::1", 0x001122334455, false},
                    THardwareCase{"HighestMAC", "fe80::fdff:ffff:feff:ffff", 0xffffffffffff, true}),
    [](const testing::TestParamInfo<THardwareCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace brellion
