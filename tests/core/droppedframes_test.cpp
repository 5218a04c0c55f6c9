#include "droppedframes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;

const TClock::time_point Start = TClock::time_point() + 1000h;

struct DropCase {
    const char* name;
    // Frames dropped by the sweep of each second, from Start.
    std::vector<std::uint64_t> perSecond;
    // The counts told, in order.
    std::vector<std::uint64_t> told;

    friend void PrintTo(const DropCase& c, std::ostream* out) { *out << c.name; }
};

class DroppedFramesTest : public testing::TestWithParam<DropCase> {};

// A loss is told at the next sweep, then at most every ten seconds while more are lost, and its
// last count once the interval has passed even when the loss stopped.
TEST_P(DroppedFramesTest, TellsEveryLossAtMostEveryInterval)
{
    const DropCase& c = GetParam();
    TDroppedFrames dropped;
    std::vector<std::uint64_t> told;
    for (std::size_t second = 0; second < c.perSecond.size(); ++second) {
        dropped.Add(c.perSecond[second]);
        if (const auto line = dropped.Due(Start + std::chrono::seconds(second)))
            told.push_back(line->Count);
    }
    EXPECT_EQ(told, c.told);
}

const std::vector<std::uint64_t> Quiet(30, 0);

std::vector<std::uint64_t> Seconds(std::initializer_list<std::uint64_t> first, std::size_t total)
{
    std::vector<std::uint64_t> seconds(first);
    seconds.resize(total);
    return seconds;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedFramesTest,
    testing::Values(DropCase{"NothingLostNothingTold", Quiet, {}},
                    DropCase{"OneLossToldAtOnce", Seconds({0, 0, 1745}, 30), {1745}},
                    // 25 s of losses: at once, then every ten seconds, and the rest when due.
                    DropCase{"ALongLossEveryTenSeconds", std::vector<std::uint64_t>(25, 100), {100, 1100, 2100}},
                    DropCase{"TheLastPartOnceDue", Seconds({5, 0, 7}, 15), {5, 12}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
