#include "sightings.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "capture.h"
#include "listing.h"
#include "neighbourlines.h"
#include "seenfile.h"
#include "testsupport.h"
#include "writeschedule.h"

namespace brellion::listen {
namespace {

using namespace std::chrono_literals;

// Times are offsets from this fixed moment and the real clock is not read, so a limit can be
// tested to the millisecond on a slow machine too.
const TClock::time_point Start = TClock::time_point() + 1000h;

TSighting Pair(std::uint8_t host, std::uint8_t macHost, int interface = 2)
{
    return {{198, 51, 100, host}, {0x02, 0x00, 0x5e, 0x00, 0x00, macHost}, interface};
}

// Every pair of the table as "interface ip mac".
std::vector<std::string> Rows(const TSightings& table)
{
    std::vector<std::string> rows;
    // The rows stay in the order Sorted() gives, so a comparison checks the order as well as the
    // content.
    for (const TSighting& row : table.Sorted())
        rows.push_back(std::to_string(row.InterfaceIndex) + " " + FormatIPv4(row.IP) + " " +
                       FormatHardwareAddress(row.MAC));
    return rows;
}

struct ExpiryCase {
    const char* name;
    // Offsets from Start at which Pair(3, 3) is heard. The last one decides its age.
    std::vector<TClock::duration> seenAt;
    TClock::duration checkedAt;
    bool kept;

    // GoogleTest finds this by argument lookup and prints a failing case by its name instead of
    // dumping its bytes.
    friend void PrintTo(const ExpiryCase& c, std::ostream* out) { *out << c.name; }
};

class ExpiryTest : public testing::TestWithParam<ExpiryCase> {};

// The limit itself counts as too old: at 10min - 1ms the pair stays, at exactly 10min it goes.
// Hearing it again restarts the ten minutes, so a pair heard at 0s and 5min stays at 10min and
// goes at 15min.
TEST_P(ExpiryTest, DropsPairsNotSeenForTenMinutes)
{
    TSightings table;
    for (const auto seen : GetParam().seenAt)
        table.Merge(Pair(3, 3), Start + seen);
    // A second pair heard at the very moment of the check must survive it, which shows that Expire
    // drops by age and does not empty the table.
    table.Merge(Pair(9, 9), Start + GetParam().checkedAt);
    // Expire returns whether it dropped something, so the result is the opposite of kept.
    EXPECT_EQ(table.Expire(Start + GetParam().checkedAt), !GetParam().kept);
    const std::vector<std::string> fresh{"2 198.51.100.9 02-00-5e-00-00-09"};
    const std::vector<std::string> both{"2 198.51.100.3 02-00-5e-00-00-03", fresh[0]};
    EXPECT_EQ(Rows(table), GetParam().kept ? both : fresh);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpiryTest,
                         testing::Values(ExpiryCase{"JustUnderTenMinutes", {0s}, 10min - 1ms, true},
                                         ExpiryCase{"TenMinutes", {0s}, 10min, false},
                                         ExpiryCase{"SeenAgainAfterFive", {0s, 5min}, 10min, true},
                                         ExpiryCase{"TenMinutesAfterTheLastSighting", {0s, 5min}, 15min, false}),
                         [](const auto& info) { return info.param.name; });

// Follows one table through a chain of merges in which each result depends on the ones before, so
// the order of the lines matters. The same IP and hardware address on another interface is Moved,
// not Added, and later frames from there are Refreshed.
TEST(SightingsTest, TellsNewFromKnownAndMovedPairs)
{
    TSightings table;
    EXPECT_EQ(table.Merge(Pair(3, 3, 2), Start).Change, TSightings::EChange::Added);
    EXPECT_EQ(table.Merge(Pair(3, 3, 2), Start + 1s).Change, TSightings::EChange::Refreshed);
    EXPECT_EQ(table.Merge(Pair(3, 3, 5), Start + 2s).Change, TSightings::EChange::Moved);
    EXPECT_EQ(table.Merge(Pair(3, 3, 5), Start + 3s).Change, TSightings::EChange::Refreshed);
    // Another address for the IP is a pair of its own; another IP for the address replaces its old one.
    EXPECT_EQ(table.Merge(Pair(3, 4, 5), Start + 4s).Change, TSightings::EChange::Added);
    EXPECT_EQ(table.Merge(Pair(4, 3, 5), Start + 5s).Change, TSightings::EChange::Added);
    EXPECT_EQ(Rows(table),
              (std::vector<std::string>{"5 198.51.100.3 02-00-5e-00-00-04", "5 198.51.100.4 02-00-5e-00-00-03"}));
    EXPECT_EQ(table.Merge(Pair(3, 3, 5), Start + 6s).Change, TSightings::EChange::Added) << "back to the old IP";
    EXPECT_EQ(Rows(table),
              (std::vector<std::string>{"5 198.51.100.3 02-00-5e-00-00-03", "5 198.51.100.3 02-00-5e-00-00-04"}));
    // Address 04 was last heard at 4s and 03 at 6s. One millisecond before 04 turns ten minutes
    // old nothing goes; at 6s + 10min both are old enough and the table is empty.
    EXPECT_FALSE(table.Expire(Start + 4s + 10min - 1ms));
    EXPECT_TRUE(table.Expire(Start + 6s + 10min));
    EXPECT_EQ(table.Merge(Pair(4, 3, 5), Start + 20min).Change, TSightings::EChange::Added)
        << "nothing left of an expired address";
    EXPECT_EQ(table.Count(), 1u);
}

// The listener sweeps every second; a sweep that drops nothing leaves every later pair its time.
TEST(SightingsTest, ASweepEverySecondDropsEachPairOnTime)
{
    TSightings table;
    EXPECT_FALSE(table.Expire(Start)) << "nothing to drop";
    table.Merge(Pair(1, 1), Start + 1s);
    table.Merge(Pair(2, 2), Start + 2s);
    table.Merge(Pair(1, 1), Start + 5min);
    std::vector<std::pair<TClock::duration, std::size_t>> drops;
    for (auto at = 0s; at <= 20min; ++at)
        if (table.Expire(Start + at))
            drops.emplace_back(at, table.Count());
    table.Merge(Pair(3, 3), Start + 21min);
    EXPECT_FALSE(table.Expire(Start + 31min - 1s));
    EXPECT_TRUE(table.Expire(Start + 31min)) << "added to an empty table";
    EXPECT_EQ(drops, (std::vector<std::pair<TClock::duration, std::size_t>>{{2s + 10min, 1}, {5min + 10min, 0}}));
}

struct AdmissionCase {
    const char* name;
    // The values are, in order, the most pairs listed, the tokens a full bucket holds and the
    // tokens added each second. A new sender costs one token.
    TAdmission admission;
    // New senders, one every spacing from Start, then the ones asked about at the end.
    int senders;
    TClock::duration spacing;
    // Pairs in the table at the end. No case calls Expire, so nothing leaves by age, even in the
    // one that spans a day.
    std::size_t listed;
    // Frames turned away. As every frame here is from a new sender, this and listed add up to
    // senders.
    std::uint64_t ignored;

    friend void PrintTo(const AdmissionCase& c, std::ostream* out) { *out << c.name; }
};

class AdmissionTest : public testing::TestWithParam<AdmissionCase> {};

// A forged sender per frame must not grow the table past its cap, nor faster than the bucket.
TEST_P(AdmissionTest, TakesNewSendersUpToTheCapAndTheBucket)
{
    const AdmissionCase& c = GetParam();
    TSightings table(c.admission);
    for (int i = 0; i < c.senders; ++i) {
        // The last byte of the IP wraps after 256 senders, so the number is also spread over three
        // bytes of the hardware address. That keeps 200000 senders distinct; without it, later
        // frames would count as known senders and need no token.
        const TSighting sender{{203, 0, 113, static_cast<std::uint8_t>(i)},
                               {0x02, 0x01, static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8),
                                static_cast<std::uint8_t>(i), 0x01},
                               2};
        table.Merge(sender, Start + i * c.spacing);
    }
    EXPECT_EQ(table.Count(), c.listed);
    EXPECT_EQ(table.Ignored(), c.ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdmissionTest,
    testing::Values(AdmissionCase{"ABurstPassesWhole", {4096, 1024, 2}, 1024, 0s, 1024, 0},
                    AdmissionCase{"PastTheBurstAtOnce", {4096, 1024, 2}, 1024 + 20, 0s, 1024, 20},
                    // The first one turned away starts a flood, which one-frame senders keep going.
                    AdmissionCase{"PastTheBurstOnlyTheRate", {4096, 2, 1}, 10, 500ms, 3, 7},
                    // Barely faster than the bucket refills: the cap is what bounds it.
                    AdmissionCase{"ASlowFloodOfADayStopsAtTheCap", {4096, 1024, 2}, 200000, 432ms, 4096, 200000 - 4096},
                    AdmissionCase{
                        "AFastFloodAddsNothingPastTheBurst", {4096, 1024, 2}, 200000, 1ms, 1026, 200000 - 1026},
                    AdmissionCase{"TheCapHolds", {100, 1024, 2}, 200, 0s, 100, 100},
                    AdmissionCase{"SlowNewcomersAllPass", {4096, 4, 2}, 40, 500ms, 40, 0}),
    [](const auto& info) { return info.param.name; });

// Gives each n a hardware address of its own, none of which Pair can produce, so a forged sender
// is never mistaken for a real one.
TSighting Forged(int n)
{
    return {{203, 0, 113, static_cast<std::uint8_t>(n)},
            {0x02, 0x5e, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
             static_cast<std::uint8_t>(n), 0x07},
            2};
}

// While newcomers are being turned away, a free token goes to a sender that is heard a second
// time, since a forged one seldom repeats. The bucket here holds one token and gains one a second,
// so each step shows who gets it.
TEST(SightingsTest, ASenderHeardAgainDuringAFloodIsTaken)
{
    TSightings table({4096, 1, 1, std::chrono::seconds(60)});
    EXPECT_EQ(table.Merge(Pair(1, 1), Start).Change, TSightings::EChange::Added);
    // Counts on across calls of flood, so no forged sender is heard twice and none can pass as
    // heard again.
    int n = 0;
    // The senders of the flood that were taken.
    const auto flood = [&](int frames, TClock::time_point at) {
        int taken = 0;
        for (int i = 0; i < frames; ++i)
            taken += table.Merge(Forged(++n), at).Change == TSightings::EChange::Added;
        return taken;
    };
    // Pair(1, 1) took the only token at this same moment, so there is none left for the flood.
    EXPECT_EQ(flood(20000, Start), 0);
    // A token has come back after one second, yet the pair is refused: with the flood still on, a
    // first frame only gets the sender remembered.
    EXPECT_EQ(table.Merge(Pair(2, 2), Start + 1s).Change, TSightings::EChange::Ignored) << "heard once";
    EXPECT_EQ(flood(10000, Start + 1s), 0) << "the token is kept for a sender heard again";
    // The 10000 forged senders in between have not pushed Pair(2, 2) out of memory.
    EXPECT_EQ(table.Merge(Pair(2, 2), Start + 2s).Change, TSightings::EChange::Added) << "heard again";
    // Heard again too late counts as heard once.
    EXPECT_EQ(table.Merge(Pair(3, 3), Start + 3s).Change, TSightings::EChange::Ignored);
    // After a quiet spell the bucket is anyone's again: the next flood's first sender takes it.
    EXPECT_EQ(flood(100, Start + 64s), 1);
    // Pair(3, 3) was first heard at 3s, 62 seconds ago and past the 60 of the fourth admission
    // value, so it does not count as heard again.
    EXPECT_EQ(table.Merge(Pair(3, 3), Start + 65s).Change, TSightings::EChange::Ignored);
    // Fifteen seconds without a refusal are enough to end the flood, so a sender heard for the
    // first time passes again. The four pairs are 1, 2, 4 and one forged sender.
    EXPECT_EQ(table.Merge(Pair(4, 4), Start + 80s).Change, TSightings::EChange::Added);
    EXPECT_EQ(table.Count(), 4u);
}

TEST(SightingsTest, KnownSendersPassWhenTheBucketIsEmpty)
{
    // With no refill there is one token for the whole test, and Pair(1, 1) spends it. What passes
    // afterwards passes without a token.
    TSightings table({16, 1, 0, std::chrono::seconds(0)});
    EXPECT_EQ(table.Merge(Pair(1, 1), Start).Change, TSightings::EChange::Added);
    EXPECT_EQ(table.Merge(Pair(2, 2), Start).Change, TSightings::EChange::Ignored);
    EXPECT_EQ(table.Merge(Pair(1, 1), Start + 1s).Change, TSightings::EChange::Refreshed);
    EXPECT_EQ(table.Merge(Pair(1, 1, 3), Start + 2s).Change, TSightings::EChange::Moved);
    // A listed sender that changes its IP takes no new room.
    EXPECT_EQ(table.Merge(Pair(7, 1), Start + 3s).Change, TSightings::EChange::Added);
    // The new IP has taken the row of the old one. It is told as Added, but the table has not
    // grown.
    EXPECT_EQ(Rows(table), std::vector<std::string>{"2 198.51.100.7 02-00-5e-00-00-01"});
    EXPECT_EQ(table.Ignored(), 1u);
}

// As text, 10 would come before 9 and the order would be wrong within interface 3. The pairs are
// merged out of order, so the result cannot come from the order of arrival.
TEST(SightingsTest, OrdersByInterfaceThenIPInNumbers)
{
    TSightings table;
    for (const TSighting& pair : {Pair(10, 1, 3), Pair(9, 2, 3), Pair(200, 3, 1), Pair(10, 4, 1)})
        table.Merge(pair, Start);
    EXPECT_EQ(Rows(table),
              (std::vector<std::string>{"1 198.51.100.10 02-00-5e-00-00-04", "1 198.51.100.200 02-00-5e-00-00-03",
                                        "3 198.51.100.9 02-00-5e-00-00-02", "3 198.51.100.10 02-00-5e-00-00-01"}));
}

struct Hearing {
    int second;
    TSighting pair;
};

// The pair heard every step seconds, from first to last.
std::vector<Hearing> Every(int step, int first, int last, const TSighting& pair)
{
    std::vector<Hearing> hearings;
    // Both ends are included: Every(10, 10, 180, pair) gives 18 hearings, at 10, 20 and so on up
    // to 180.
    for (int second = first; second <= last; second += step)
        hearings.push_back({second, pair});
    return hearings;
}

struct SeenCase {
    const char* name;
    // After a first frame of Pair(3, 3) at second 0.
    std::vector<Hearing> heard;
    // The seconds at which Merge sets Seen, in the order of the hearings.
    std::vector<int> seenAt;
    TAdmission admission{};

    friend void PrintTo(const SeenCase& c, std::ostream* out) { *out << c.name; }
};

class SeenTest : public testing::TestWithParam<SeenCase> {};

// Seen is set when more than 60 seconds have passed since the pair was last told, so 60 is too
// soon and 61 is enough. The first frame at second 0 is told as new and starts the count.
TEST_P(SeenTest, TellsAPairHeardAgainAtMostOnceAMinute)
{
    TSightings table(GetParam().admission);
    table.Merge(Pair(3, 3), Start);
    std::vector<int> seenAt;
    for (const auto& [second, pair] : GetParam().heard) {
        // As the listener's sweep does between frames.
        table.Expire(Start + std::chrono::seconds(second));
        if (table.Merge(pair, Start + std::chrono::seconds(second)).Seen)
            seenAt.push_back(second);
    }
    EXPECT_EQ(seenAt, GetParam().seenAt);
}

// With a frame every ten seconds the one at 60 is too early, so 70 is told; counting from there
// 130 is too early, so 140 is told, and the next would be 200. In MovedWithinAMinute, the move at
// 20 does not restart the minute, which is why 62 is told.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeenTest,
    testing::Values(SeenCase{"AgainWithinAMinute", {{30, Pair(3, 3)}}, {}},
                    SeenCase{"AgainAtAMinute", {{60, Pair(3, 3)}}, {}},
                    SeenCase{"AgainAfterAMinute", {{61, Pair(3, 3)}}, {61}},
                    SeenCase{"AgainAfterALongSilence", {{9 * 60, Pair(3, 3)}, {9 * 60 + 1, Pair(3, 3)}}, {9 * 60}},
                    // Each line starts the minute again, the "new" one included.
                    SeenCase{"EveryTenSecondsForThreeMinutes", Every(10, 10, 180, Pair(3, 3)), {70, 140}},
                    SeenCase{"MovedAfterAMinute", {{61, Pair(3, 3, 5)}, {90, Pair(3, 3, 2)}}, {61}},
                    SeenCase{"MovedWithinAMinute", {{20, Pair(3, 3, 5)}, {62, Pair(3, 3, 5)}}, {62}},
                    // A new IP is a "new" line, and its minute starts there.
                    SeenCase{"NewIPIsNotSeen", {{120, Pair(4, 3)}, {150, Pair(4, 3)}, {181, Pair(4, 3)}}, {181}},
                    // Others heard between do not move the pair's minute.
                    SeenCase{"OthersBetween", {{30, Pair(9, 9)}, {61, Pair(3, 3)}, {95, Pair(9, 9)}}, {61, 95}},
                    SeenCase{"ExpiredIsNewAgain", {{11 * 60, Pair(3, 3)}}, {}},
                    SeenCase{"IgnoredSenderNever",
                             {{1, Pair(5, 5)}, {62, Pair(5, 5)}, {200, Pair(5, 5)}},
                             {},
                             {4096, 1, 0, std::chrono::seconds(0)}}),
    [](const auto& info) { return info.param.name; });

// fe80::200:5eff:fe00:<mac> or 2001:db8::<host>, the address of a device whose hardware address ends in mac.
TNeighbourSighting Pair6(std::uint16_t host, std::uint8_t macHost, int interface = 2)
{
    // The bytes left out of the IP are zero, so setting the last two gives 2001:db8::<host>:
    // Pair6(0x8a21, 3) is 2001:db8::8a21.
    TNeighbourSighting pair{{0x20, 0x01, 0x0d, 0xb8}, {0x02, 0x00, 0x5e, 0x00, 0x00, macHost}, interface};
    pair.IP[14] = static_cast<std::uint8_t>(host >> 8);
    pair.IP[15] = static_cast<std::uint8_t>(host);
    return pair;
}

TNeighbourSighting LinkLocal6(std::uint8_t macHost, int interface = 2)
{
    return {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x00, 0x5e, 0xff, 0xfe, 0x00, 0x00, macHost},
            {0x02, 0x00, 0x5e, 0x00, 0x00, macHost},
            interface};
}

std::vector<std::string> Rows(const TNeighbourSightings& table)
{
    std::vector<std::string> rows;
    for (const TNeighbourSighting& row : table.Sorted())
        rows.push_back(std::to_string(row.InterfaceIndex) + " " + FormatIPv6(row.IP) + " " +
                       FormatHardwareAddress(row.MAC));
    return rows;
}

// Unlike an IPv4 sender, a device keeps its earlier IPs when it is heard with another, as IPv6
// hosts normally use a link-local address and others side by side. Each row has its own interface
// and age, so a move changes one row and leaves the rest.
TEST(NeighbourSightingsTest, AnAddressKeepsEveryIPItIsHeardWith)
{
    TNeighbourSightings table;
    EXPECT_EQ(table.Merge(LinkLocal6(3), Start).Change, TNeighbourSightings::EChange::Added);
    EXPECT_EQ(table.Merge(Pair6(3, 3), Start + 1s).Change, TNeighbourSightings::EChange::Added);
    EXPECT_EQ(table.Merge(Pair6(0x8a21, 3), Start + 2s).Change, TNeighbourSightings::EChange::Added);
    EXPECT_EQ(table.Merge(Pair6(3, 3), Start + 3s).Change, TNeighbourSightings::EChange::Refreshed);
    EXPECT_EQ(table.Merge(Pair6(3, 3, 5), Start + 4s).Change, TNeighbourSightings::EChange::Moved);
    EXPECT_EQ(Rows(table), (std::vector<std::string>{"2 2001:db8::8a21 02-00-5e-00-00-03",
                                                     "2 fe80::200:5eff:fe00:3 02-00-5e-00-00-03",
                                                     "5 2001:db8::3 02-00-5e-00-00-03"}));
    EXPECT_EQ(table.Count(), 3u);
    // Each goes when it falls silent, not with the others.
    EXPECT_TRUE(table.Expire(Start + 2s + 10min));
    EXPECT_EQ(Rows(table), std::vector<std::string>{"5 2001:db8::3 02-00-5e-00-00-03"});
    EXPECT_EQ(table.Merge(Pair6(0x8a21, 3), Start + 11min).Change, TNeighbourSightings::EChange::Added);
}

// One device can hold 64 rows at most. Hearing host 1 again at 65s leaves host 2 as the oldest, so
// host 65 replaces 2 and host 66 replaces 3, and the count stays at 64.
TEST(NeighbourSightingsTest, TheAddressHeardLongestAgoGivesWayPastSixtyFour)
{
    TNeighbourSightings table;
    for (std::uint16_t host = 1; host <= 64; ++host)
        table.Merge(Pair6(host, 3), Start + std::chrono::seconds(host));
    table.Merge(Pair6(1, 3), Start + 65s);
    EXPECT_EQ(table.Merge(Pair6(65, 3), Start + 66s).Change, TNeighbourSightings::EChange::Added);
    EXPECT_EQ(table.Merge(Pair6(66, 3), Start + 67s).Change, TNeighbourSightings::EChange::Added);
    EXPECT_EQ(table.Count(), 64u);
    const auto rows = Rows(table);
    const auto listed = [&rows](std::uint16_t host) {
        return std::ranges::find(rows, "2 " + FormatIPv6(Pair6(host, 3).IP) + " 02-00-5e-00-00-03") != rows.end();
    };
    EXPECT_TRUE(listed(1)) << "heard again";
    EXPECT_FALSE(listed(2));
    EXPECT_FALSE(listed(3));
    EXPECT_TRUE(listed(4));
    EXPECT_TRUE(listed(66));
    // Another device is not held back by the first one's addresses.
    EXPECT_EQ(table.Merge(Pair6(1, 4), Start + 68s).Change, TNeighbourSightings::EChange::Added);
}

TEST(NeighbourSightingsTest, AFullTableTakesAKnownSendersNewIPInPlaceOfItsOldest)
{
    // Only the cap is set; the other admission values keep their defaults, whose burst is far more
    // than the few frames here need.
    TNeighbourSightings table({.MaxPairs = 4});
    for (const auto& pair : {LinkLocal6(3), Pair6(3, 3), LinkLocal6(4), Pair6(4, 4)})
        table.Merge(pair, Start);
    table.Merge(Pair6(3, 3), Start + 1s);
    // The sender makes room from its own rows: its link-local address, last heard at Start, goes.
    // Those of device 4 are just as old but are not touched.
    EXPECT_EQ(table.Merge(Pair6(33, 3), Start + 2s).Change, TNeighbourSightings::EChange::Added);
    // A sender with no row has nothing to give up, so a full table turns it away.
    EXPECT_EQ(table.Merge(LinkLocal6(5), Start + 3s).Change, TNeighbourSightings::EChange::Ignored);
    EXPECT_EQ(Rows(table), (std::vector<std::string>{
                               "2 2001:db8::3 02-00-5e-00-00-03", "2 2001:db8::4 02-00-5e-00-00-04",
                               "2 2001:db8::21 02-00-5e-00-00-03", "2 fe80::200:5eff:fe00:4 02-00-5e-00-00-04"}));
    EXPECT_EQ(table.Ignored(), 1u);
}

// Says whether the hardware address changes with each frame or stays the same, and whether the
// frames are probes for an address not yet in use. The IP is a new one in every frame.
enum class EForgery { Senders, AddressesOfOneSender, ProbesOfSenders, ProbesOfOneSender };

struct FloodCase {
    const char* name;
    TAdmission admission;
    EForgery forgery;
    int frames;
    TClock::duration spacing;
    std::size_t listed;
    std::uint64_t ignored;
    // Frames for which Take returned text, however many lines that text held.
    std::size_t lines;

    friend void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }
};

class NeighbourFloodTest : public testing::TestWithParam<FloodCase> {};

// Forged frames must not grow the table or the probes told past their bounds.
TEST_P(NeighbourFloodTest, KeepsTableAndLinesBounded)
{
    const FloodCase& c = GetParam();
    TNeighbourLines lines(c.admission);
    std::size_t told = 0;
    for (int i = 0; i < c.frames; ++i) {
        const bool oneSender = c.forgery == EForgery::AddressesOfOneSender || c.forgery == EForgery::ProbesOfOneSender;
        const int sender = oneSender ? 0 : i;
        // The frame number fills the last four bytes of the IP, so no IP comes twice. The hardware
        // address follows sender, which is 0 throughout when a single device is forging.
        TNeighbourFrame frame{
            .Pair = {
                {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(i >> 24),
                 static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)},
                {0x02, 0x5e, static_cast<std::uint8_t>(sender >> 16), static_cast<std::uint8_t>(sender >> 8),
                 static_cast<std::uint8_t>(sender), 0x07},
                2}};
        frame.Tentative = c.forgery == EForgery::ProbesOfSenders || c.forgery == EForgery::ProbesOfOneSender;
        const TClock::time_point now = Start + i * c.spacing;
        // As the listener's sweep does, once a second.
        if (c.spacing * i / 1s != c.spacing * (i + 1) / 1s)
            lines.Expire(now);
        told += !lines.Take(frame, now).empty();
    }
    EXPECT_EQ(lines.Table().Count(), c.listed);
    EXPECT_EQ(lines.Ignored(), c.ignored);
    EXPECT_EQ(told, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourFloodTest,
    testing::Values(
        FloodCase{"ABurstPassesWhole", {}, EForgery::Senders, 1024, 0s, 1024, 0, 1024},
        FloodCase{"AFastFloodAddsNothingPastTheBurst", {}, EForgery::Senders, 200000, 1ms, 1026, 200000 - 1026, 1026},
        FloodCase{"TheCapHolds", {.MaxPairs = 100}, EForgery::Senders, 200, 0s, 100, 100, 100},
        // Each new IP is told, as one of a device that changes its IP is.
        FloodCase{
            "OneSenderForgingAddressesKeepsSixtyFour", {}, EForgery::AddressesOfOneSender, 100000, 1ms, 64, 0, 100000},
        // A probe takes no pair, but a token as a new sender does.
        FloodCase{"ForgedProbesAreRationed", {}, EForgery::ProbesOfSenders, 200000, 1ms, 0, 200000 - 1026, 1026},
        // Unlisted, it is a new sender at each probe, heard again at every other one, which then comes
        // in past the bucket; the probes told are bounded by the cap all the same.
        FloodCase{"ProbesOfOneUnlistedSender",
                  {.MaxPairs = 100},
                  EForgery::ProbesOfOneSender,
                  10000,
                  0s,
                  0,
                  (10000 - 2 * 1024) / 2,
                  100}),
    [](const auto& info) { return info.param.name; });

struct Heard6 {
    int second;
    TNeighbourFrame frame;
};

TNeighbourFrame Sighting6(const TNeighbourSighting& pair)
{
    return {ENeighbourMessage::NeighbourSolicitation, pair};
}

// The same message as Sighting6, with Tentative set: the device is still checking that nobody else
// uses the address.
TNeighbourFrame Probe6(const TNeighbourSighting& pair)
{
    return {ENeighbourMessage::NeighbourSolicitation, pair, true};
}

// With router false the frame is still a router advertisement, but not from a default router, and
// gives no router line.
TNeighbourFrame Router6(const TNeighbourSighting& pair, bool router = true)
{
    return {ENeighbourMessage::RouterAdvertisement, pair, false, false, router};
}

struct LinesCase {
    const char* name;
    std::vector<Heard6> heard;
    // "second line" for each line told.
    std::vector<std::string> lines;
    TAdmission admission{};

    friend void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }
};

class NeighbourLinesTest : public testing::TestWithParam<LinesCase> {};

// Take returns the lines for one frame as a single text, empty when there is nothing to tell. A
// default router's first frame gives two: the new6 line, then the router6 line.
TEST_P(NeighbourLinesTest, TellsEachPairAtOnceThenAtMostOnceAMinute)
{
    TNeighbourLines lines(GetParam().admission);
    std::vector<std::string> told;
    for (const auto& [second, frame] : GetParam().heard) {
        lines.Expire(Start + std::chrono::seconds(second));
        std::string text = lines.Take(frame, Start + std::chrono::seconds(second));
        // Cuts off one finished line at a time and puts the second before it. What remains after
        // the last line end must be empty, so a line without its end fails the test.
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            told.push_back(std::to_string(second) + " " + text.substr(0, end));
        EXPECT_EQ(text, "") << "a line without its end";
    }
    EXPECT_EQ(told, GetParam().lines);
}

// The tail of a line after its kind, leading space included, so that "0 new6" + B is a whole
// expected line. Hosts 11 and 12 show as b and c because the addresses are in hexadecimal.
const std::string B = " 2001:db8::b 02-00-5e-00-00-0b";
const std::string C = " 2001:db8::c 02-00-5e-00-00-0c";
const std::string R = " fe80::200:5eff:fe00:1 02-00-5e-00-00-01";

// New, tentative and router lines each have their own minute, which is why a probe one second
// after a tentative line is silent while one five seconds after a new line is told.
INSTANTIATE_TEST_SUITE_P(
    Cases, NeighbourLinesTest,
    testing::Values(
        LinesCase{"NewThenSeenAfterAMinute",
                  {{0, Sighting6(Pair6(11, 11))}, {30, Sighting6(Pair6(11, 11))}, {61, Sighting6(Pair6(11, 11))}},
                  {"0 new6" + B, "61 seen6" + B}},
        LinesCase{"ProbeToldOnceAMinute",
                  {{0, Probe6(Pair6(11, 11))}, {1, Probe6(Pair6(11, 11))}, {61, Probe6(Pair6(11, 11))}},
                  {"0 tentative6" + B, "61 tentative6" + B}},
        // The probe took no pair: the address in use is new.
        LinesCase{"ProbeThenTheAddressInUse",
                  {{0, Probe6(Pair6(11, 11))}, {1, Sighting6(Pair6(11, 11))}},
                  {"0 tentative6" + B, "1 new6" + B}},
        // A device that checks its address again, after a link came up, is told so.
        LinesCase{"ProbeOfAListedPair",
                  {{0, Sighting6(Pair6(11, 11))}, {5, Probe6(Pair6(11, 11))}},
                  {"0 new6" + B, "5 tentative6" + B}},
        LinesCase{"ProbesOfTwoAddresses",
                  {{0, Probe6(Pair6(11, 11))}, {0, Probe6(Pair6(12, 12))}, {1, Probe6(Pair6(11, 11))}},
                  {"0 tentative6" + B, "0 tentative6" + C}},
        LinesCase{"DefaultRouter",
                  {{0, Router6(LinkLocal6(1))}, {30, Router6(LinkLocal6(1))}, {61, Router6(LinkLocal6(1))}},
                  {"0 new6" + R, "0 router6" + R, "61 seen6" + R, "61 router6" + R}},
        // A router's minute is its own: a solicitation heard between does not use it up.
        LinesCase{"RouterHeardBetween",
                  {{0, Router6(LinkLocal6(1))}, {61, Sighting6(LinkLocal6(1))}, {62, Router6(LinkLocal6(1))}},
                  {"0 new6" + R, "0 router6" + R, "61 seen6" + R, "62 router6" + R}},
        LinesCase{"RouterOfNoDefault", {{0, Router6(LinkLocal6(1), false)}}, {"0 new6" + R}},
        // The one token goes to the first sender; later newcomers are told of nothing.
        LinesCase{"IgnoredSendersAreNotTold",
                  {{0, Sighting6(Pair6(11, 11))}, {1, Probe6(Pair6(12, 12))}, {2, Router6(LinkLocal6(1))}},
                  {"0 new6" + B},
                  {4096, 1, 0, std::chrono::seconds(0)}}),
    [](const auto& info) { return info.param.name; });

TInterface Describe(int index)
{
    if (index == 2)
        return {"eth0", "198.51.100.1"};
    // An interface without an address; the listing shows it as 0.0.0.0.
    return {"veth-far"};
}

// A heading is written where the interface changes, so rows of one interface must come together,
// as Sorted() gives them. The IP and the hardware address are each padded to 22 characters to keep
// the columns straight.
TEST(ListingTest, WritesTheCaptureListingLayout)
{
    const std::vector<TSighting> rows{Pair(3, 0x3a, 2), Pair(100, 0xb0, 2), Pair(7, 7, 9)};
    EXPECT_EQ(RenderListing(rows, Describe),
              "\n"
              "Interface: 198.51.100.1 --- eth0\n"
              "  Internet Address      Physical Address      Type\n"
              "  198.51.100.3          02-00-5e-00-00-3a     dynamic\n"
              "  198.51.100.100        02-00-5e-00-00-b0     dynamic\n"
              "\n"
              "Interface: 0.0.0.0 --- veth-far\n"
              "  Internet Address      Physical Address      Type\n"
              "  198.51.100.7          02-00-5e-00-00-07     dynamic\n");
    // No rows give an empty text, without even a heading.
    EXPECT_EQ(RenderListing({}, Describe), "");
}

TEST(ListingTest, CaptureReaderTakesEveryPair)
{
    TTempFolder folder;
    const std::vector<TSighting> rows{{{203, 0, 113, 255}, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54}, 2},
                                      {{198, 51, 100, 1}, {0x02, 0, 0, 0, 0, 1}, 3}};
    WriteFile(folder / "ArpSeen.txt", RenderListing(rows, Describe));
    TMACList history;
    TCheckReport report;
    ReadArpCache(history, report, folder / "ArpSeen.txt", [] { return 1.0; });
    // Stops the test here if a pair is missing, as the lines below index both entries.
    ASSERT_EQ(history.Count(), 2u);
    EXPECT_EQ(history[0].MAC().View(), "fe-dc-ba-98-76-54");
    // The reader keeps an IP padded with spaces to 15 characters, so 13 characters get two spaces
    // and 12 get three.
    EXPECT_EQ(history[0].IPs.Entries()[0].IP.View(), "203.0.113.255  ");
    EXPECT_EQ(history[1].MAC().View(), "02-00-00-00-00-01");
    EXPECT_EQ(history[1].IPs.Entries()[0].IP.View(), "198.51.100.1   ");
}

enum class EStep { Change, Write, FailedWrite, ChangeWhileWriting, LongWrite };

struct ScheduleCase {
    const char* name;
    std::vector<EStep> steps;
    // After the last write, or from any time when there was none; nothing when nothing is due.
    std::optional<TClock::duration> due;

    friend void PrintTo(const ScheduleCase& c, std::ostream* out) { *out << c.name; }
};

class WriteScheduleTest : public testing::TestWithParam<ScheduleCase> {};

TEST_P(WriteScheduleTest, WritesAtOnceAfterAQuietSecondElseOnceASecond)
{
    TWriteSchedule schedule;
    bool wrote = false;
    for (const EStep step : GetParam().steps) {
        switch (step) {
        case EStep::Change:
            schedule.NoteChange();
            break;
        case EStep::Write:
            schedule.Started();
            schedule.Written(Start, Start + 10ms, true);
            wrote = true;
            break;
        case EStep::FailedWrite:
            schedule.Started();
            schedule.Written(Start, Start + 10ms, false);
            wrote = true;
            break;
        case EStep::ChangeWhileWriting:
            schedule.Started();
            schedule.NoteChange();
            schedule.Written(Start, Start + 10ms, true);
            wrote = true;
            break;
        case EStep::LongWrite:
            schedule.Started();
            schedule.NoteChange();
            schedule.Written(Start, Start + 150ms, true);
            wrote = true;
            break;
        }
    }
    const auto due = schedule.Due();
    ASSERT_EQ(due.has_value(), GetParam().due.has_value());
    if (due) {
        EXPECT_EQ(*due, wrote ? Start + *GetParam().due : TClock::time_point::min());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteScheduleTest,
    testing::Values(ScheduleCase{"NothingYet", {}, std::nullopt},
                    ScheduleCase{"FirstChangeAtOnce", {EStep::Change}, 0s},
                    ScheduleCase{"ChangeASecondAfterTheLastWrite", {EStep::Write, EStep::Change}, 1s},
                    ScheduleCase{
                        "ManyChangesOneWrite", {EStep::Write, EStep::Change, EStep::Change, EStep::Change}, 1s},
                    ScheduleCase{"NothingAfterTheWrite", {EStep::Change, EStep::Write}, std::nullopt},
                    ScheduleCase{"FailedWriteRetriedAfterASecond", {EStep::Change, EStep::FailedWrite}, 1s},
                    // The listing is written on a thread of its own while frames keep coming.
                    ScheduleCase{"AChangeWhileWritingWaitsForTheNext", {EStep::Change, EStep::ChangeWhileWriting}, 1s},
                    // A write of 150 ms, as of a very large table, is followed by the next only 3 s on.
                    ScheduleCase{"ALongWriteSpacesTheNext", {EStep::Change, EStep::LongWrite}, 3s},
                    ScheduleCase{"AShortWriteAfterALongOne", {EStep::LongWrite, EStep::ChangeWhileWriting}, 1s}),
    [](const auto& info) { return info.param.name; });

class SeenFileTest : public testing::Test {
protected:
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
            names.push_back(entry.path().filename().string());
        // A directory is read in no set order, so the names are sorted to make them comparable.
        std::ranges::sort(names);
        return names;
    }

    // Must stay above seen_, whose initial value uses it: members are initialised in the order of
    // their declaration.
    TTempFolder folder_;
    std::string seen_ = (folder_ / "ArpSeen.txt").string();
};

// The second call finds a file already in place. Its text must replace the first one whole, and no
// helper file may remain in the folder.
TEST_F(SeenFileTest, ReplacesTheFileLeavingNothingElse)
{
    ASSERT_EQ(ReplaceSeenFile("first\n", seen_.c_str()), 0);
    ASSERT_EQ(ReplaceSeenFile("second\n", seen_.c_str()), 0);
    EXPECT_EQ(ReadFile(seen_), "second\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"ArpSeen.txt"});
}

// The link itself gives way to a regular file, so the file it points to keeps its content.
TEST_F(SeenFileTest, ReplacesALinkRatherThanWritingThroughIt)
{
    WriteFile(folder_ / "elsewhere", "keep\n");
    std::filesystem::create_symlink(folder_ / "elsewhere", seen_);
    ASSERT_EQ(ReplaceSeenFile("listing\n", seen_.c_str()), 0);
    EXPECT_EQ(ReadFile(folder_ / "elsewhere"), "keep\n");
    EXPECT_FALSE(std::filesystem::is_symlink(seen_));
    EXPECT_EQ(ReadFile(seen_), "listing\n");
}

// A failure comes back as the errno value. A directory in the file's place gives EISDIR and keeps
// what is in it, with no helper file left beside it; a folder that does not exist gives ENOENT.
TEST_F(SeenFileTest, FailureLeavesWhatWasThere)
{
    std::filesystem::create_directory(seen_);
    WriteFile(folder_ / "ArpSeen.txt" / "inside", "keep\n");
    EXPECT_EQ(ReplaceSeenFile("listing\n", seen_.c_str()), EISDIR);
    EXPECT_EQ(ReadFile(folder_ / "ArpSeen.txt" / "inside"), "keep\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"ArpSeen.txt"});

    const std::string missing = (folder_ / "gone" / "ArpSeen.txt").string();
    EXPECT_EQ(ReplaceSeenFile("listing\n", missing.c_str()), ENOENT);
}

}  // namespace
}  // namespace brellion::listen
