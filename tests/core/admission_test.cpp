#include "admission.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "neighbourlines.h"
#include "sightings.h"

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;

const TClock::time_point Start = TClock::time_point() + 1000h;

struct StreamCase {
    const char* name;
    TAdmission admission;
    // Senders each first heard spacing after the one before, heard times in all, every so often.
    int senders;
    TClock::duration spacing;
    int times;
    TClock::duration every;
    std::size_t admitted;
    // By when the last one came in, from Start.
    TClock::duration within;

    friend void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }
};

class AdmissionStreamTest : public testing::TestWithParam<StreamCase> {};

THardwareAddress Sender(int n)
{
    return {
        0x02, 0x5e, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n),
        0x01};
}

// A sender heard once waits; one heard again comes in past the bucket, up to the cap.
TEST_P(AdmissionStreamTest, TakesSendersHeardAgainPastTheBucket)
{
    const StreamCase& c = GetParam();
    struct Hearing {
        TClock::duration at;
        int sender;
    };
    std::vector<Hearing> hearings;
    for (int sender = 0; sender < c.senders; ++sender)
        for (int time = 0; time < c.times; ++time)
            hearings.push_back({sender * c.spacing + time * c.every, sender});
    std::ranges::stable_sort(hearings, {}, &Hearing::at);
    TAdmissionGate gate(c.admission);
    std::vector<bool> held(static_cast<std::size_t>(c.senders));
    std::size_t admitted = 0;
    TClock::duration last{};
    for (const auto& [at, sender] : hearings) {
        // A table asks only about the senders it does not hold.
        if (held[static_cast<std::size_t>(sender)] || !gate.Admit(Sender(sender), admitted, Start + at))
            continue;
        held[static_cast<std::size_t>(sender)] = true;
        ++admitted;
        last = at;
    }
    EXPECT_EQ(admitted, c.admitted);
    EXPECT_LE(last, c.within);
}

constexpr TAdmission Defaults{};

INSTANTIATE_TEST_SUITE_P(Cases, AdmissionStreamTest,
                         testing::Values(
                             // 20 s of 5,000 forged router advertisements a second, each from a card never seen again.
                             StreamCase{"AFloodOfOnceHeardTakesTheBucket", Defaults, 100000, 200us, 1, 0s, 1024, 1s},
                             // The first one turned away starts a flood, which one-frame senders keep going.
                             StreamCase{"PastTheBucketOnlyTheRate", {4096, 2, 1}, 10, 500ms, 1, 0s, 3, 1s},
                             StreamCase{"OnceHeardSlowerThanTheRateAllPass", {4096, 4, 2}, 40, 500ms, 1, 0s, 40, 20s},
                             // 5,000 real devices coming up within 30 s, each heard every 30 s.
                             StreamCase{"ABigNetworkPassesWithinAMinute", Defaults, 5000, 6ms, 4, 30s, 5000, 60s},
                             StreamCase{"HeardAgainUpToTheCap", {2000, 1024, 2}, 5000, 6ms, 4, 30s, 2000, 60s},
                             // A forger that sends each card twice gets no more than the cap.
                             StreamCase{"AFloodOfTwiceHeardStopsAtTheCap", Defaults, 100000, 200us, 2, 100ms,
                                        Defaults.MaxPairs, 20s},
                             // Heard again after the probation time, a sender counts as heard once.
                             StreamCase{"AgainTooLateWaits", {4096, 2, 0, 60s}, 10, 0s, 2, 61s, 2, 0s}),
                         [](const auto& info) { return info.param.name; });

TEST(AdmissionGateTest, ANewDeviceOfAnotherGateDrawsOnTheBucket)
{
    TAdmissionGate gate({4096, 2, 0});
    gate.Spend(Start);
    EXPECT_TRUE(gate.Decide(false, 1, Start));
    gate.Spend(Start);
    EXPECT_FALSE(gate.Decide(false, 2, Start)) << "the bucket is empty";
    EXPECT_TRUE(gate.Decide(true, 2, Start)) << "heard again";
    EXPECT_EQ(gate.Ignored(), 1u);
    // Spent past its end, the bucket stays shut to senders heard once until the flood is over.
    TAdmissionGate spent({4096, 1, 1});
    spent.Spend(Start);
    spent.Spend(Start);
    EXPECT_FALSE(spent.Decide(false, 2, Start + 5s));
    EXPECT_TRUE(spent.Decide(false, 2, Start + 20s));
    EXPECT_EQ(spent.Ignored(), 1u);
}

// The listener's ARP and IPv6 tables share one bucket, so that a flood of both adds no more than one.
TEST(AdmissionGateTest, TablesOfOneGateShareItsBucket)
{
    const auto gate = std::make_shared<TAdmissionGate>(TAdmission{.Burst = 4, .PerSecond = 0});
    TSightings arp(gate, 60s);
    TNeighbourLines ipv6(gate, 60s);
    for (int n = 0; n < 10; ++n) {
        arp.Merge({{203, 0, 113, static_cast<std::uint8_t>(n)}, Sender(n), 2}, Start);
        ipv6.Take({.Pair = {{0xfe, 0x80, 15, static_cast<std::uint8_t>(n)}, Sender(100 + n), 2}}, Start);
    }
    EXPECT_EQ(arp.Count() + ipv6.Table().Count(), 4u);
    EXPECT_EQ(gate->Ignored(), 16u);
    EXPECT_EQ(arp.Ignored(), gate->Ignored());
}

}  // namespace
}  // namespace brellion::listen
