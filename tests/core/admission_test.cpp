#include "admission.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

#include "namelines.h"
#include "neighbourlines.h"
#include "sightings.h"
#include "signallines.h"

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

// What one frame gives the listener's tables: a DHCP request sights its pair, names its sender and
// tells what it is; an mDNS answer names and tells; SSDP only tells.
enum EHeard : unsigned { Pair = 1, Pair6 = 2, Name = 4, Signal = 8 };

struct SharedBucketCase {
    const char* name;
    // Sender n sends the frame frames[n % frames.size()], times times, every so often.
    std::vector<unsigned> frames;
    int senders;
    int times;
    TClock::duration every;
    // The devices any table took.
    std::size_t devices;

    friend void PrintTo(const SharedBucketCase& c, std::ostream* out) { *out << c.name; }
};

class SharedBucketTest : public testing::TestWithParam<SharedBucketCase> {};

// Devices heard only through names or signals draw on the bucket of ARP and IPv6, and one frame
// that several tables take is one sender heard once, not one heard again.
TEST_P(SharedBucketTest, AFloodOfAnyKindAddsAtMostTheBucket)
{
    const SharedBucketCase& c = GetParam();
    const auto gate = std::make_shared<TAdmissionGate>(TAdmission{.Burst = 16, .PerSecond = 0});
    TSightings arp(gate, 60s);
    TNeighbourLines ipv6(gate, 60s);
    TNameLines names(gate, 60s);
    TSignalLines signals(gate, 60s);
    std::set<int> taken;
    for (int time = 0; time < c.times; ++time) {
        for (int n = 0; n < c.senders; ++n) {
            const auto now = Start + time * c.every + n * 1ms;
            const THardwareAddress mac = Sender(n);
            const unsigned frame = c.frames[static_cast<std::size_t>(n) % c.frames.size()];
            gate->NextFrame();
            const std::size_t held6 = ipv6.Table().Count();
            bool took = false;
            if (frame & Pair)
                took |= arp.Merge({{203, 0, 113, static_cast<std::uint8_t>(n)}, mac, 2}, now).Change ==
                        TSightings::EChange::Added;
            if (frame & Pair6) {
                ipv6.Take({.Pair = {{0xfe, 0x80, 15, static_cast<std::uint8_t>(n)}, mac, 2}}, now);
                took |= ipv6.Table().Count() > held6;
            }
            if (frame & Signal)
                took |= !signals.Take(mac, {ESignal::DhcpVendorClass, "android-dhcp-13"}, now).empty();
            if (frame & Name)
                took |= !names.Take({mac, ENameSource::DHCP, "host-" + std::to_string(n), 2}, now).empty();
            if (took)
                taken.insert(n);
        }
    }
    EXPECT_EQ(taken.size(), c.devices);
    EXPECT_LE(names.Count(), c.devices);
    EXPECT_LE(signals.Count(), c.devices);
    EXPECT_EQ(arp.Ignored(), gate->Ignored());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedBucketTest,
    testing::Values(
        // Forged senders of one frame each, from new cards.
        SharedBucketCase{"ForgedNamesAlone", {Name}, 200, 1, 0s, 16},
        SharedBucketCase{"ForgedSignalsAlone", {Signal}, 200, 1, 0s, 16},
        SharedBucketCase{"ForgedDhcpRequests", {Pair | Name | Signal}, 200, 1, 0s, 16},
        SharedBucketCase{"ForgedMdnsAnswers", {Name | Signal}, 200, 1, 0s, 16},
        SharedBucketCase{"ForgedFramesOfEveryKind", {Pair, Pair6, Name, Signal, Name | Signal}, 200, 1, 0s, 16},
        // Real devices repeat themselves, and so come in past the spent bucket.
        SharedBucketCase{"RealDevicesHeardAgain", {Pair | Name | Signal, Name | Signal, Signal}, 60, 2, 30s, 60}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
