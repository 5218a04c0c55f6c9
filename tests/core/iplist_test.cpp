#include "iplist.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brellion {
namespace {

TIPList ListOf(std::initializer_list<std::string_view> ips)
{
    TIPList list;
    // Times rise by one from 1, so the last entry added is also the newest.
    double time = 1;
    for (auto ip : ips)
        list.AddIP(ip, time++);
    return list;
}

TEST(IPListTest, IsLastIPComparesTheLastEntryExactly)
{
    const TIPList list = ListOf({"10.0.0.1", "10.0.0.2       "});
    EXPECT_TRUE(list.IsLastIP("10.0.0.2       "));
    EXPECT_FALSE(list.IsLastIP("10.0.0.2"));
    EXPECT_FALSE(list.IsLastIP("10.0.0.1"));
    // An empty list has no last entry, so not even empty text equals it.
    EXPECT_FALSE(TIPList().IsLastIP(""));
}

struct ContainsCase {
    const char* name;
    std::vector<std::string_view> ips;
    std::string_view text;
    bool contains;

    friend void PrintTo(const ContainsCase& c, std::ostream* out) { *out << c.name; }
};

class ContainsIPTest : public testing::TestWithParam<ContainsCase> {};

TEST_P(ContainsIPTest, FindsTheTextInsideAnyEntry)
{
    TIPList list;
    for (auto ip : GetParam().ips)
        list.AddIP(ip, 0);
    EXPECT_EQ(list.ContainsIP(GetParam().text), GetParam().contains);
}

INSTANTIATE_TEST_SUITE_P(Cases, ContainsIPTest,
                         testing::Values(ContainsCase{"InsideTheCurrentIP", {"192.168.1.10"}, "1.1", true},
                                         ContainsCase{"NotAcrossDigits", {"10.0.0.11"}, "1.1", false},
                                         ContainsCase{"InAnEarlierIP", {"10.0.0.5", "10.0.0.7"}, "0.5", true},
                                         ContainsCase{"EmptyTextMatchesNothing", {"10.0.0.5"}, "", false},
                                         ContainsCase{"TrailingBlanksCount", {"10.0.0.5       "}, "0.5 ", true},
                                         ContainsCase{"LetterCaseCounts", {"fe80::a"}, "A", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
