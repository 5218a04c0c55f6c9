#include "framepace.h"

#include <gtest/gtest.h>
#include <vector>

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;

const TClock::time_point Start = TClock::time_point() + 1000h;

struct Drain {
    TClock::duration at;
    std::size_t frames;
};

struct PaceCase {
    const char* name;
    std::vector<Drain> drains;
    // Whether the sockets pause after the last drain.
    bool busy;

    friend void PrintTo(const PaceCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<Drain> Every(TClock::duration spacing, std::size_t count, TClock::duration from = {})
{
    std::vector<Drain> drains;
    for (std::size_t i = 0; i < count; ++i)
        drains.push_back({from + spacing * static_cast<int>(i), 1});
    return drains;
}

std::vector<Drain> Then(std::vector<Drain> drains, Drain last)
{
    drains.push_back(last);
    return drains;
}

class FramePaceTest : public testing::TestWithParam<PaceCase> {};

// A quiet segment's frames go out at once, new pairs 10 ms apart included; a segment that brings
// more than 200 frames a second, or a drain of many, makes the sockets pause.
TEST_P(FramePaceTest, PausesOnlyWhenFramesComeFast)
{
    const PaceCase& c = GetParam();
    TFramePace pace;
    for (const Drain& drain : c.drains)
        pace.Note(drain.frames, Start + drain.at);
    EXPECT_EQ(pace.Busy(Start + c.drains.back().at), c.busy);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramePaceTest,
    testing::Values(PaceCase{"ALoneFrame", {{0ms, 1}}, false}, PaceCase{"PairsTenMsApart", Every(10ms, 30), false},
                    PaceCase{"AThousandASecond", Every(1ms, 50), true}, PaceCase{"OneDrainOfMany", {{0ms, 200}}, true},
                    PaceCase{"SevenAtOnceAreNotYetBusy", {{0ms, 7}}, false},
                    PaceCase{"EightWithinTheWindow", Every(5ms, 8), true},
                    PaceCase{"EightJustPastTheWindow", Every(6ms, 8), false},
                    // The frames of a busy while long gone do not hold back a lone one.
                    PaceCase{"ALoneFrameAfterABusyWhile", Then(Every(1ms, 50), {150ms, 1}), false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
