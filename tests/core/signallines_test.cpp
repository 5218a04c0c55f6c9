#include "signallines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "namepacket.h"

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;
using enum ESignal;

const TClock::time_point Start = TClock::time_point() + 1h;

// One frame of a run: when it comes, the signal it gives, and the lines expected then, those that
// waited first.
struct Step {
    std::chrono::milliseconds at;
    TSignal signal;
    std::string lines;
};

std::string Line(ESignal kind, const std::string& value)
{
    return "signal 02-00-5e-00-00-0b " + std::string(SignalName(kind)) + " " + value + "\n";
}

struct SignalLinesCase {
    const char* name;
    std::vector<Step> steps;

    friend void PrintTo(const SignalLinesCase& c, std::ostream* out) { *out << c.name; }
};

class SignalLinesTest : public testing::TestWithParam<SignalLinesCase> {};

TEST_P(SignalLinesTest, TellsEachSignalWhenDue)
{
    TSignalLines lines;
    for (const Step& step : GetParam().steps) {
        const auto now = Start + step.at;
        lines.Expire(now);
        std::string told = lines.Due() && *lines.Due() <= now ? lines.TakeDue(now) : "";
        told += lines.Take(ClientMAC, step.signal, now);
        EXPECT_EQ(told, step.lines) << "at " << step.at.count() << " ms";
    }
}

const TSignal Udhcp{DhcpVendorClass, "udhcp 1.36.1"};
const TSignal Windows{DhcpVendorClass, "MSFT 5.0"};
const TSignal Android{DhcpVendorClass, "android-dhcp-13"};
const TSignal Ipp{MdnsService, "_ipp._tcp"};
const TSignal Printer{MdnsService, "_printer._tcp"};

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalLinesTest,
    testing::Values(SignalLinesCase{"NewThenQuietForAMinute",
                                    {{0s, Udhcp, Line(DhcpVendorClass, "udhcp 1.36.1")},
                                     {30s, Udhcp, ""},
                                     {60s, Udhcp, ""},
                                     {61s, Udhcp, Line(DhcpVendorClass, "udhcp 1.36.1")}}},
                    SignalLinesCase{"KindsApart",
                                    {{0s, Udhcp, Line(DhcpVendorClass, "udhcp 1.36.1")},
                                     {0s, {DhcpRequestList, "1,3,6"}, Line(DhcpRequestList, "1,3,6")}}},
                    SignalLinesCase{"ChangedValueToldAtOnceAfterASecond",
                                    {{0s, Udhcp, Line(DhcpVendorClass, "udhcp 1.36.1")},
                                     {2s, Windows, Line(DhcpVendorClass, "MSFT 5.0")}}},
                    SignalLinesCase{"FlappingValueWaitsAndTheNewestIsTold",
                                    {{0s, Udhcp, Line(DhcpVendorClass, "udhcp 1.36.1")},
                                     {200ms, Windows, ""},
                                     {400ms, Android, ""},
                                     // The next change waits for the interval of the line just told.
                                     {1s, Udhcp, Line(DhcpVendorClass, "android-dhcp-13")},
                                     {2s, Udhcp, Line(DhcpVendorClass, "udhcp 1.36.1")}}},
                    SignalLinesCase{"WaitingValueDroppedWhenTheOldOneComesBack",
                                    {{0s, Udhcp, Line(DhcpVendorClass, "udhcp 1.36.1")},
                                     {200ms, Windows, ""},
                                     {400ms, Udhcp, ""},
                                     {1500ms, Udhcp, ""}}},
                    SignalLinesCase{"ServicesEachTheirOwn",
                                    {{0s, Ipp, Line(MdnsService, "_ipp._tcp")},
                                     {0s, Printer, Line(MdnsService, "_printer._tcp")},
                                     {1s, Ipp, ""}}},
                    SignalLinesCase{"ForgottenAfterTenMinutes",
                                    {{0s, Udhcp, Line(DhcpVendorClass, "udhcp 1.36.1")},
                                     {11min, Windows, Line(DhcpVendorClass, "MSFT 5.0")}}},
                    SignalLinesCase{"EmptyOrOverlongValue",
                                    {{0s, {DhcpVendorClass, ""}, ""},
                                     {0s, {SsdpServer, std::string(MaxSignalSize + 1, 'x')}, ""}}}),
    [](const auto& info) { return info.param.name; });

TEST(SignalLinesFloodTest, ADeviceKeepsABoundedSetOfEachMultiValuedKind)
{
    TSignalLines lines;
    std::size_t told = 0;
    for (std::size_t i = 0; i < 3 * MaxSignalValues; ++i)
        told += !lines.Take(ClientMAC, {MdnsService, "_s" + std::to_string(i) + "._tcp"}, Start).empty();
    EXPECT_EQ(told, MaxSignalValues);
    // Another kind has room of its own.
    EXPECT_EQ(lines.Take(ClientMAC, Udhcp, Start), Line(DhcpVendorClass, "udhcp 1.36.1"));
    EXPECT_EQ(lines.Count(), MaxSignalValues + 1);
}

TEST(SignalLinesFloodTest, ForgedSendersGrowNothingPastTheCap)
{
    TSignalLines lines(TAdmission{.MaxPairs = 64, .Burst = 16, .PerSecond = 2});
    std::size_t told = 0;
    auto now = Start;
    for (std::uint32_t i = 0; i < 100000; ++i) {
        const THardwareAddress mac{0x02,
                                   0x00,
                                   static_cast<std::uint8_t>(i >> 16),
                                   static_cast<std::uint8_t>(i >> 8),
                                   static_cast<std::uint8_t>(i),
                                   0x01};
        now += 1ms;
        told += !lines.Take(mac, Udhcp, now).empty();
    }
    EXPECT_LE(lines.Count(), 64U);
    EXPECT_LE(told, 64U);
    EXPECT_GT(lines.Ignored(), 99000U);
}

}  // namespace
}  // namespace brellion::listen
