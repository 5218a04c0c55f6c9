#include "authority.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace brellion {
namespace {

struct TAuthorityCase {
    std::string name;
    std::string text;
    std::optional<TAuthority> split;
    // Empty when split, else the problem told.
    std::string problem = {};

    friend void PrintTo(const TAuthorityCase& row, std::ostream* os) { *os << row.name; }
};

class SplitAuthorityTest : public testing::TestWithParam<TAuthorityCase> {};

TEST_P(SplitAuthorityTest, SplitsOrSaysWhyNot)
{
    const TAuthorityCase& row = GetParam();
    std::string problem;
    EXPECT_EQ(SplitAuthority(row.text, problem), row.split);
    EXPECT_EQ(problem, row.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Authorities, SplitAuthorityTest,
    testing::Values(TAuthorityCase{"host_alone", "broker", TAuthority{"broker", std::nullopt}},
                    TAuthorityCase{"host_and_port", "broker:1884", TAuthority{"broker", 1884}},
                    TAuthorityCase{"ipv4_and_port", "198.51.100.5:8080", TAuthority{"198.51.100.5", 8080}},
                    TAuthorityCase{"bracketed_ipv6", "[2001:db8::5]", TAuthority{"2001:db8::5", std::nullopt}},
                    TAuthorityCase{"bracketed_ipv6_and_port", "[2001:db8::5]:8443", TAuthority{"2001:db8::5", 8443}},
                    TAuthorityCase{"lowest_port", "broker:1", TAuthority{"broker", 1}},
                    TAuthorityCase{"highest_port", "broker:65535", TAuthority{"broker", 65535}},
                    TAuthorityCase{"port_0", "broker:0", std::nullopt, "has no valid port"},
                    TAuthorityCase{"port_65536", "broker:65536", std::nullopt, "has no valid port"},
                    TAuthorityCase{"port_past_any_int", "broker:99999999999", std::nullopt, "has no valid port"},
                    TAuthorityCase{"negative_port", "broker:-1", std::nullopt, "has no valid port"},
                    TAuthorityCase{"signed_port", "broker:+80", std::nullopt, "has no valid port"},
                    TAuthorityCase{"port_with_junk", "broker:80x", std::nullopt, "has no valid port"},
                    TAuthorityCase{"colon_without_port", "broker:", std::nullopt, "has no valid port"},
                    TAuthorityCase{"ipv6_without_brackets", "2001:db8::5", std::nullopt, "has no valid port"},
                    TAuthorityCase{"unclosed_bracket", "[2001:db8::5:8443", std::nullopt, "has no closing ']'"},
                    TAuthorityCase{"junk_after_bracket", "[2001:db8::5]8443", std::nullopt, "is not host:port"},
                    TAuthorityCase{"empty", "", std::nullopt, "names no host"},
                    TAuthorityCase{"port_without_host", ":1883", std::nullopt, "names no host"},
                    TAuthorityCase{"empty_brackets", "[]:80", std::nullopt, "names no host"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
