#include "interfacefilter.h"

#include <cctype>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string>

#include "protocol.h"

namespace brellion::listen {
namespace {

struct NameCase {
    const char* name;
    std::string text;
    bool taken;

    friend void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }
};

class InterfaceNameTest : public testing::TestWithParam<NameCase> {};

// The names a settings file may hold reach the listener's command line: only what the kernel takes.
TEST_P(InterfaceNameTest, TakesWhatTheKernelTakes)
{
    const NameCase& tested = GetParam();
    EXPECT_EQ(IsInterfaceName(tested.text), tested.taken);
    TInterfaceFilter filter;
    EXPECT_EQ(filter.Add(tested.text), tested.taken);
    EXPECT_EQ(filter.Empty(), !tested.taken);
}

INSTANTIATE_TEST_SUITE_P(Names, InterfaceNameTest,
                         testing::Values(NameCase{"plain", "eth0", true}, NameCase{"wifi", "wlp3s0", true},
                                         NameCase{"vlan", "eth0.10", true},
                                         NameCase{"longest", "abcdefghijklmno", true},
                                         NameCase{"too long", "abcdefghijklmnop", false}, NameCase{"empty", "", false},
                                         NameCase{"slash", "a/b", false}, NameCase{"colon, an alias", "eth0:1", false},
                                         NameCase{"blank", "a b", false}, NameCase{"tab", "a\tb", false},
                                         NameCase{"control", "a\x7f", false}, NameCase{"dot", ".", false},
                                         NameCase{"dots", "..", false}, NameCase{"option", "--burst", true}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// The test's own network namespace holds loopback alone.
TEST(InterfaceFilterTest, AdmitsTheNamedInterfacesOnly)
{
    const int loopback = static_cast<int>(::if_nametoindex("lo"));
    ASSERT_GT(loopback, 0);
    TInterfaceFilter every;
    EXPECT_TRUE(every.Admits(loopback));
    EXPECT_TRUE(every.Admits(loopback + 100));

    TInterfaceFilter named;
    ASSERT_TRUE(named.Add("lo"));
    EXPECT_TRUE(named.Admits(loopback));
    EXPECT_FALSE(named.Admits(loopback + 100));

    // An interface not there yet admits nothing until it comes; loopback still counts.
    ASSERT_TRUE(named.Add("brellion-none"));
    named.Refresh();
    EXPECT_TRUE(named.Admits(loopback));
    EXPECT_FALSE(named.Admits(0));

    TInterfaceFilter absent;
    ASSERT_TRUE(absent.Add("brellion-none"));
    EXPECT_FALSE(absent.Admits(loopback));
}

}  // namespace
}  // namespace brellion::listen
