#include "ringsize.h"

#include <gtest/gtest.h>
#include <vector>

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;

const TClock::time_point Start = TClock::time_point() + 1000h;
constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
// An ARP slot of a TPACKET_V2 ring.
constexpr std::size_t ArpSlot = 112;

struct ShapeCase {
    const char* name;
    std::size_t bytes;
    std::size_t slot;
    TRingShape shape;

    friend void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }
};

class RingShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(RingShapeTest, FitsWholeSlotsInWholeBlocks)
{
    const ShapeCase& c = GetParam();
    const TRingShape shape = ShapeRing(c.bytes, c.slot);
    EXPECT_EQ(shape, c.shape);
    EXPECT_LE(shape.SlotsPerBlock * c.slot, RingBlockSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, RingShapeTest,
                         testing::Values(ShapeCase{"ArpMiB", MiB, ArpSlot, {64, 146}},
                                         ShapeCase{"EthernetFrames", 256 * KiB, 1584, {16, 10}},
                                         ShapeCase{"LessThanABlockIsOne", 1000, ArpSlot, {1, 146}},
                                         ShapeCase{"APartBlockIsLeftOut", 40 * KiB, ArpSlot, {2, 146}}),
                         [](const auto& info) { return info.param.name; });

struct Rate {
    std::size_t perSecond;
    TClock::duration lasting;
};

struct GrowCase {
    const char* name;
    std::size_t start;
    std::size_t ceiling;
    std::size_t growths;
    std::vector<Rate> rates;
    // The sizes grown to, in order.
    std::vector<std::size_t> grown;

    friend void PrintTo(const GrowCase& c, std::ostream* out) { *out << c.name; }
};

class RingSizeTest : public testing::TestWithParam<GrowCase> {};

// Frames taken in drains 20 ms apart at each rate in turn; every growth asked for is made.
TEST_P(RingSizeTest, GrowsToHoldASecondOfTheRateHeard)
{
    const GrowCase& c = GetParam();
    TRingSize size(ArpSlot, c.start, c.ceiling, c.growths);
    std::vector<std::size_t> grown;
    auto at = Start;
    for (const Rate& rate : c.rates)
        for (auto end = at + rate.lasting; at < end; at += 20ms)
            if (const auto bytes = size.Note(rate.perSecond / 50, at)) {
                grown.push_back(*bytes);
                size.Grown(*bytes);
            }
    EXPECT_EQ(grown, c.grown);
    EXPECT_EQ(size.Bytes(), c.grown.empty() ? c.start : c.grown.back());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RingSizeTest,
    testing::Values(GrowCase{"AThousandASecondFitsAtStart", MiB, 8 * MiB, 3, {{1000, 3s}}, {}},
                    GrowCase{"TenThousandGrowOnce", MiB, 8 * MiB, 3, {{10000, 2s}}, {2 * MiB}},
                    GrowCase{"FiftyThousandReachTheCeiling", MiB, 8 * MiB, 3, {{50000, 1s}}, {8 * MiB}},
                    GrowCase{"ARisingRateGrowsInSteps",
                             MiB,
                             8 * MiB,
                             3,
                             {{10000, 1s}, {25000, 1s}, {40000, 1s}},
                             {2 * MiB, 4 * MiB, 8 * MiB}},
                    GrowCase{"TheLastSpareGoesToTheCeiling", MiB, 64 * MiB, 1, {{10000, 1s}}, {64 * MiB}},
                    GrowCase{"ACeilingBelowTheNeed", MiB, 3 * MiB, 3, {{50000, 1s}}, {3 * MiB}},
                    GrowCase{"NoSpareNoGrowth", MiB, 8 * MiB, 0, {{50000, 1s}}, {}},
                    GrowCase{"AStartAtTheCeiling", MiB, MiB, 3, {{50000, 1s}}, {}},
                    // A burst after a long silence is measured from the drain before it.
                    GrowCase{"ABurstAfterSilence", MiB, 8 * MiB, 3, {{0, 10s}, {20000, 1s}}, {4 * MiB}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
