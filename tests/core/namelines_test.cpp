#include "namelines.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "namepacket.h"

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;

// Lies an hour past the clock's epoch, so no test runs at the clock's zero.
const TClock::time_point Start = TClock::time_point() + 1h;

TSelfName Name(std::string name, ENameSource source = ENameSource::DHCP, const THardwareAddress& mac = ClientMAC)
{
    return {mac, source, std::move(name), 7};
}

// One frame of a run: when it comes, what it names (nothing when empty), and the lines expected
// then, those that waited first.
struct Step {
    std::chrono::milliseconds at;
    TSelfName name;
    std::string line;
};

struct LinesCase {
    const char* name;
    std::vector<Step> steps;

    friend void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }
};

class NameLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(NameLinesTest, TellsEachNameWhenDue)
{
    TNameLines lines;
    for (const Step& step : GetParam().steps) {
        const auto now = Start + step.at;
        lines.Expire(now);
        std::string told = lines.Due() && *lines.Due() <= now ? lines.TakeDue(now) : "";
        told += lines.Take(step.name, now);
        EXPECT_EQ(told, step.line) << "at " << step.at.count() << " ms";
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
                    LinesCase{"ChangesWithinASecondToldAtItsEnd",
                              {{0ms, Name("kitchen-pi"), "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"},
                               {200ms, Name("pantry-pi"), ""},
                               {400ms, Name("cellar-pi"), ""},
                               {999ms, Name(""), ""},
                               {1000ms, Name(""), "name 02-00-5e-00-00-0b dhcp cellar-pi\n"},
                               {1100ms, Name("attic-pi"), ""},
                               {1999ms, Name("attic-pi"), ""},
                               {2000ms, Name("attic-pi"), "name 02-00-5e-00-00-0b dhcp attic-pi\n"},
                               {2500ms, Name("attic-pi"), ""}}},
                    LinesCase{"ChangedBackWithinTheSecondTellsNothing",
                              {{0ms, Name("kitchen-pi"), "name 02-00-5e-00-00-0b dhcp kitchen-pi\n"},
                               {300ms, Name("pantry-pi"), ""},
                               {600ms, Name("kitchen-pi"), ""},
                               {1000ms, Name(""), ""},
                               {1200ms, Name("pantry-pi"), "name 02-00-5e-00-00-0b dhcp pantry-pi\n"}}},
                    LinesCase{"EachDeviceRatedOnItsOwn",
                              {{0ms, Name("pi"), "name 02-00-5e-00-00-0b dhcp pi\n"},
                               {100ms, Name("pi-2"), ""},
                               {200ms, Name("tv", DHCP, OtherMAC), "name 02-00-5e-00-00-0c dhcp tv\n"},
                               {300ms, Name("tv-2", DHCP, OtherMAC), ""},
                               {1000ms, Name(""), "name 02-00-5e-00-00-0b dhcp pi-2\n"},
                               {1200ms, Name(""), "name 02-00-5e-00-00-0c dhcp tv-2\n"}}},
                    LinesCase{"EachSourceRatedOnItsOwn",
                              {{0ms, Name("pi"), "name 02-00-5e-00-00-0b dhcp pi\n"},
                               {100ms, Name("pi", MDNS), "name 02-00-5e-00-00-0b mdns pi\n"},
                               {200ms, Name("pi-2"), ""},
                               {300ms, Name("pi-2", MDNS), ""},
                               {1000ms, Name(""), "name 02-00-5e-00-00-0b dhcp pi-2\n"},
                               {1100ms, Name(""), "name 02-00-5e-00-00-0b mdns pi-2\n"}}},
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

// Spreads n over the last four bytes, highest first, so different numbers give different
// addresses: 258 becomes 02-42-00-00-01-02.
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

// One device that gives a new name in every frame, 6,000 a second for 3 s, is told once a second:
// its first name at once, the newest at each second's end, the last after the stream.
TEST(NameLinesFloodTest, ARenamingDeviceIsOneLineASecond)
{
    TNameLines lines;
    auto now = Start;
    std::string told;
    std::string last;
    for (int n = 0; n < 18000; ++n) {
        if (const auto due = lines.Due(); due && *due <= now)
            told += lines.TakeDue(now);
        last = "pi-" + std::to_string(n);
        told += lines.Take(Name(last), now);
        now += std::chrono::microseconds(167);
    }
    EXPECT_LE(*lines.Due(), now + 1s);
    told += lines.TakeDue(now + 1s);
    EXPECT_FALSE(lines.Due());
    EXPECT_EQ(std::ranges::count(told, '\n'), 5) << told;
    EXPECT_TRUE(told.ends_with(" dhcp " + last + "\n")) << told;
    EXPECT_EQ(lines.Count(), 1u);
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
