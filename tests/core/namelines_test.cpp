#include "namelines.h"

#include <gtest/gtest.h>
#include <string>

#include "namepacket.h"

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;

const TClock::time_point Start = TClock::time_point() + 1h;

TSelfName Name(std::string name, ENameSource source = ENameSource::DHCP, const THardwareAddress& mac = ClientMAC)
{
    return {mac, source, std::move(name), 7};
}

// One frame of a run: when it comes, what it names, and the line expected of it.
struct Step {
    std::chrono::seconds at;
    TSelfName name;
    std::string line;
};

struct LinesCase {
    const char* name;
    std::vector<Step> steps;

    friend void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }
};

class NameLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(NameLinesTest, TellsEachNameAtOnceThenOnceAMinute)
{
    TNameLines lines;
    for (const Step& step : GetParam().steps) {
        lines.Expire(Start + step.at);
        EXPECT_EQ(lines.Take(step.name, Start + step.at), step.line) << "at " << step.at.count() << " s";
    }
}

using enum ENameSource;

INSTANTIATE_TEST_SUITE_P(
    Cases, NameLinesTest,
    testing::Values(LinesCase{"NewThenQuietForAMinute",
                              {{0s, Name("kitchen-pi"), "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"},
                               {30s, Name("kitchen-pi"), ""},
                               {60s, Name("kitchen-pi"), ""},
                               {61s, Name("kitchen-pi"), "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"},
                               {62s, Name("kitchen-pi"), ""}}},
                    LinesCase{"ChangedNameToldAtOnce",
                              {{0s, Name("kitchen-pi"), "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"},
                               {5s, Name("pantry-pi"), "name 02-00-5e-00-00-0b dhcp pantry-pi\n"},
                               {6s, Name("pantry-pi"), ""}}},
                    LinesCase{"EachSourceOnItsOwn",
                              {{0s, Name("kitchen-pi"), "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"},
                               {1s, Name("kitchen-pi", MDNS), "name 02-00-5e-00-00-0b mdns kitchen-pi\n"},
                               {2s, Name("KITCHEN", NetBIOS), "name 02-00-5e-00-00-0b netbios KITCHEN\n"},
                               {3s, Name("kitchen-pi", MDNS), ""}}},
                    LinesCase{"EachDeviceOnItsOwn",
                              {{0s, Name("pi"), "name 02-00-5e-00-00-0b dhcp pi\n"},
                               {1s, Name("pi", DHCP, OtherMAC), "name 02-00-5e-00-00-0c dhcp pi\n"}}},
                    LinesCase{"NameWithBlanksLast",
                              {{0s, Name("Living Room TV", MDNS), "name 02-00-5e-00-00-0b mdns Living Room TV\n"}}},
                    LinesCase{"EmptyNameTellsNothing", {{0s, Name(""), ""}}},
                    LinesCase{"ForgottenAfterSilence",
                              {{0s, Name("pi"), "name 02-00-5e-00-00-0b dhcp pi\n"},
                               {30s, Name("pi", MDNS), "name 02-00-5e-00-00-0b mdns pi\n"},
                               {630s, Name("pi", MDNS), "name 02-00-5e-00-00-0b mdns pi\n"}}}),
    [](const auto& info) { return info.param.name; });

THardwareAddress Forged(std::uint32_t n)
{
    return {0x02,
            0x42,
            static_cast<std::uint8_t>(n >> 24),
            static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
}

TEST(NameLinesFloodTest, GrowsNothingPastTheCap)
{
    TNameLines lines(TAdmission{.MaxPairs = 64, .Burst = 16, .PerSecond = 2});
    auto now = Start;
    // A known device keeps its name through the flood.
    EXPECT_FALSE(lines.Take(Name("pi"), now).empty());
    std::size_t told = 0;
    for (std::uint32_t n = 0; n < 100000; ++n) {
        now += 1ms;
        told += lines.Take(Name("forged", ENameSource::DHCP, Forged(n)), now).empty() ? 0 : 1;
        if (n % 1000 == 0)
            lines.Expire(now);
    }
    EXPECT_LE(lines.Count(), 64u);
    EXPECT_LE(told, 63u);
    EXPECT_GE(lines.Ignored(), 100000u - 63u);
    EXPECT_EQ(lines.Take(Name("pantry-pi"), now), "name 02-00-5e-00-00-0b dhcp pantry-pi\n");
}

TEST(NameLinesFloodTest, AHeldDeviceTakesRoomForAnotherSourceOnlyUnderTheCap)
{
    TNameLines lines(TAdmission{.MaxPairs = 2});
    EXPECT_FALSE(lines.Take(Name("pi"), Start).empty());
    EXPECT_FALSE(lines.Take(Name("pi", ENameSource::MDNS), Start).empty());
    EXPECT_EQ(lines.Take(Name("PI", ENameSource::NetBIOS), Start), "");
    EXPECT_EQ(lines.Count(), 2u);
}

}  // namespace
}  // namespace brellion::listen
