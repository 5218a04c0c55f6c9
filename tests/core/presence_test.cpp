#include "presence.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "ipv4.h"

namespace brellion {
namespace {

constexpr std::uint64_t Phone = 0x020000000001;
constexpr std::uint64_t Printer = 0x020000000002;
constexpr std::uint32_t IP1 = 0xc6336401;  // 198.51.100.1
constexpr std::uint32_t IP2 = 0xc6336402;
constexpr TUnixTime T0 = 1'800'000'000;

struct TStateCase {
    std::string Name;
    TUnixTime LastSeen;
    TUnixTime Now;
    int AwayMinutes;
    EPresenceState Expected;
};

class StateAtTest : public testing::TestWithParam<TStateCase> {};

TEST_P(StateAtTest, FollowsTheSilence)
{
    const TStateCase& test = GetParam();
    EXPECT_EQ(TPresence::StateAt(test.LastSeen, test.Now, test.AwayMinutes), test.Expected);
}

INSTANTIATE_TEST_SUITE_P(Presence, StateAtTest,
                         testing::Values(TStateCase{"NeverSeen", 0, T0, 60, EPresenceState::Unknown},
                                         TStateCase{"JustSeen", T0, T0, 60, EPresenceState::Here},
                                         TStateCase{"SeenInTheFuture", T0 + 10, T0, 60, EPresenceState::Here},
                                         TStateCase{"FiveMinutes", T0, T0 + 300, 60, EPresenceState::Here},
                                         TStateCase{"PastFiveMinutes", T0, T0 + 301, 60, EPresenceState::Quiet},
                                         TStateCase{"AwayTimeReached", T0, T0 + 3600, 60, EPresenceState::Quiet},
                                         TStateCase{"PastAwayTime", T0, T0 + 3601, 60, EPresenceState::Gone},
                                         TStateCase{"ShortAwayTime", T0, T0 + 901, 15, EPresenceState::Gone},
                                         TStateCase{"WithinAwayShorterThanHere", T0, T0 + 60, 1, EPresenceState::Here},
                                         TStateCase{"PastAwayShorterThanHere", T0, T0 + 61, 1, EPresenceState::Gone},
                                         TStateCase{"NeverAway", T0, T0 + 86400 * 30, 0, EPresenceState::Quiet}),
                         [](const testing::TestParamInfo<TStateCase>& info) { return info.param.Name; });

TEST(PresenceTest, AGoneDeviceComesBackWithItsEventsIntervalsAndNews)
{
    TPresence presence;
    presence.SetWish(Phone, 15, true);
    presence.See(Phone, IP1, T0, ESightingSource::Kernel);

    TStoreBatch arrived;
    EXPECT_TRUE(presence.Settle(T0, arrived).empty());
    EXPECT_EQ(arrived.States, (decltype(arrived.States){{Phone, EPresenceState::Here}}));
    EXPECT_EQ(arrived.Intervals, (std::vector<TPresenceInterval>{{Phone, T0, T0}}));
    EXPECT_TRUE(arrived.Events.empty());
    EXPECT_EQ(presence.HereCount(), 1u);

    TStoreBatch quiet;
    EXPECT_TRUE(presence.Settle(T0 + 600, quiet).empty());
    EXPECT_EQ(quiet.States, (decltype(quiet.States){{Phone, EPresenceState::Quiet}}));
    EXPECT_EQ(presence.HereCount(), 0u);

    TStoreBatch left;
    EXPECT_EQ(presence.Settle(T0 + 901, left), (std::vector<TPresenceNews>{{Phone, true, T0}}));
    EXPECT_EQ(left.Intervals, (std::vector<TPresenceInterval>{{Phone, T0, T0}}));
    ASSERT_EQ(left.Events.size(), 1u);
    EXPECT_EQ(left.Events[0].Kind, EEventKind::Gone);

    TStoreBatch nothing;
    EXPECT_TRUE(presence.Settle(T0 + 2000, nothing).empty());
    EXPECT_TRUE(nothing.Empty());

    presence.See(Phone, IP2, T0 + 3000, ESightingSource::Listener);
    TStoreBatch back;
    EXPECT_EQ(presence.Settle(T0 + 3001, back), (std::vector<TPresenceNews>{{Phone, false, T0 + 3000}}));
    EXPECT_EQ(back.Intervals, (std::vector<TPresenceInterval>{{Phone, T0 + 3000, T0 + 3000}}));
    ASSERT_EQ(back.Events.size(), 1u);
    EXPECT_EQ(back.Events[0].Kind, EEventKind::Back);
    EXPECT_EQ(presence.State(Phone), EPresenceState::Here);
}

TEST(PresenceTest, OnlyDevicesWithTheWishMakeNews)
{
    TPresence presence;
    presence.SetWish(Printer, std::nullopt, false);
    presence.See(Printer, IP1, T0, ESightingSource::Listing);
    TStoreBatch batch;
    presence.Settle(T0, batch);
    EXPECT_TRUE(presence.Settle(T0 + 3601, batch).empty());
    EXPECT_EQ(presence.State(Printer), EPresenceState::Gone);
    ASSERT_EQ(batch.Events.size(), 1u);
}

TEST(PresenceTest, TheFirstSettleAfterAStartTellsNoLeavingTheStoreKnew)
{
    const std::vector<TStoredDevice> devices{{Phone, {}, 60, true, EPresenceState::Here},
                                             {Printer, {}, 60, true, EPresenceState::Gone}};
    const std::vector<TStoredSighting> sightings{{Phone, IP1, T0, ESightingSource::Kernel},
                                                 {Printer, IP2, T0 - 7200, ESightingSource::Kernel}};
    TPresence presence;
    presence.Load(devices, sightings, {{Phone, T0 - 100, T0}});
    presence.See(Printer, IP2, T0 + 7000, ESightingSource::Listener);

    TStoreBatch batch;
    EXPECT_EQ(presence.Settle(T0 + 7200, batch), (std::vector<TPresenceNews>{{Printer, false, T0 + 7000}}));
    EXPECT_EQ(presence.State(Phone), EPresenceState::Gone);
    EXPECT_EQ(batch.Intervals,
              (std::vector<TPresenceInterval>{{Phone, T0 - 100, T0}, {Printer, T0 + 7000, T0 + 7000}}));
}

// A device seen only at its IPv6 addresses is here and leaves like any other, its interval kept,
// and no IPv4 sighting is made up for it.
TEST(PresenceTest, ADeviceSeenOnlyByIPv6IsHereAndLeaves)
{
    TPresence presence;
    presence.SeeDevice(Phone, T0);
    presence.SeeDevice(Phone, T0 - 50);
    TStoreBatch arrived;
    presence.Settle(T0, arrived);
    EXPECT_EQ(presence.State(Phone), EPresenceState::Here);
    EXPECT_EQ(presence.LastSeen(Phone), T0);
    EXPECT_TRUE(arrived.Sightings.empty());
    EXPECT_EQ(arrived.Intervals, (std::vector<TPresenceInterval>{{Phone, T0, T0}}));

    presence.SeeDevice(Phone, T0 + 30);
    TStoreBatch left;
    presence.Settle(T0 + 30 + DefaultAwayMinutes * 60 + 1, left);
    EXPECT_EQ(presence.State(Phone), EPresenceState::Gone);
    EXPECT_EQ(left.Intervals, (std::vector<TPresenceInterval>{{Phone, T0, T0 + 30}}));
}

// `brellion --devices` decides the states from the stored times, so they must tell the state written.
TEST(PresenceTest, AStateChangeWritesTheTimesItWasDecidedFrom)
{
    TPresence presence;
    presence.See(Printer, IP2, T0, ESightingSource::Listing);
    TStoreBatch first;
    presence.Settle(T0, first);
    presence.Flush(T0, first);
    presence.See(Phone, IP1, T0 + 10, ESightingSource::Listener);
    presence.See(Printer, IP2, T0 + 10, ESightingSource::Listing);

    TStoreBatch arrived;
    presence.Settle(T0 + 10, arrived);
    EXPECT_EQ(arrived.States, (decltype(arrived.States){{Phone, EPresenceState::Here}}));
    EXPECT_EQ(arrived.Sightings, (std::vector<TStoredSighting>{{Phone, IP1, T0 + 10, ESightingSource::Listener}}));

    TStoreBatch flushed;
    EXPECT_TRUE(presence.Flush(T0 + PresenceFlushSeconds, flushed));
    EXPECT_EQ(flushed.Sightings, (std::vector<TStoredSighting>{{Printer, IP2, T0 + 10, ESightingSource::Listing}}));
}

// A pair the listener heard keeps its time as the listener's evidence after the kernel confirmed it
// later, so a listing of the listener's file cannot date the pair to each check once the kernel forgot it.
TEST(PresenceTest, TheListenersTimeOutlivesALaterConfirmation)
{
    TPresence presence;
    presence.Load({}, {{Printer, IP2, T0 - 30, ESightingSource::Listener}}, {});
    presence.See(Phone, IP1, T0, ESightingSource::Listener);
    presence.See(Phone, IP1, T0 + 5, ESightingSource::Kernel);
    presence.See(Phone, IP1, T0 - 5, ESightingSource::Listener);
    presence.See(Phone, IP2, T0 + 6, ESightingSource::Kernel);

    EXPECT_EQ(presence.HeardByListener(Phone, IP1), T0);
    EXPECT_EQ(presence.LastSeen(Phone, IP1), T0 + 5);
    EXPECT_EQ(presence.HeardByListener(Phone, IP2), 0);
    EXPECT_EQ(presence.HeardByListener(Printer, IP2), T0 - 30);
    TStoreBatch batch;
    presence.Flush(T0 + 6, batch, true);
    EXPECT_EQ(batch.Sightings, (std::vector<TStoredSighting>{{Phone, IP1, T0 + 5, ESightingSource::Kernel},
                                                             {Phone, IP2, T0 + 6, ESightingSource::Kernel}}));
}

TEST(PresenceTest, FlushesChangedTimesAtMostEveryInterval)
{
    TPresence presence;
    presence.See(Phone, IP1, T0, ESightingSource::Kernel);
    TStoreBatch batch;
    EXPECT_FALSE(presence.Flush(T0, batch));
    EXPECT_FALSE(presence.Flush(T0 + PresenceFlushSeconds - 1, batch));
    EXPECT_TRUE(batch.Empty());

    EXPECT_TRUE(presence.Flush(T0 + PresenceFlushSeconds, batch));
    EXPECT_EQ(batch.Sightings, (std::vector<TStoredSighting>{{Phone, IP1, T0, ESightingSource::Kernel}}));
    EXPECT_TRUE(batch.Checkpoint) << "a flush folds the store's log after it";

    // Seen again at the same time, or earlier, is no change to write.
    presence.See(Phone, IP1, T0, ESightingSource::Listing);
    presence.See(Phone, IP1, T0 - 5, ESightingSource::Listing);
    TStoreBatch unchanged;
    EXPECT_FALSE(presence.Flush(T0 + 3 * PresenceFlushSeconds, unchanged, true));
    EXPECT_TRUE(unchanged.Empty());

    presence.See(Phone, IP2, T0 + 10, ESightingSource::Listener);
    TStoreBatch forced;
    EXPECT_TRUE(presence.Flush(T0 + 3 * PresenceFlushSeconds + 1, forced, true));
    EXPECT_EQ(forced.Sightings, (std::vector<TStoredSighting>{{Phone, IP2, T0 + 10, ESightingSource::Listener}}));
    EXPECT_EQ(presence.LastSeen(Phone), T0 + 10);
    EXPECT_EQ(presence.LastSeen(Phone, IP1), T0);
}

struct TListedCase {
    std::string Name;
    std::optional<TStoredSighting> Before;
    TUnixTime LastSeen;
    TUnixTime HeardByListener;
};

class ListedTest : public testing::TestWithParam<TListedCase> {};

// Listed at T0 + 600: a pair the listener heard within the evidence window (since T0 - 300) keeps
// its own time.
TEST_P(ListedTest, ListingTimeUnlessHeardLately)
{
    const TListedCase& test = GetParam();
    TPresence presence;
    if (test.Before)
        presence.See(Phone, IP1, test.Before->LastSeen, test.Before->Source);
    const std::vector<TAddressPair> listing{{Phone, IP1}};
    presence.SeeListed(listing, T0 + 600, T0 - 300);
    EXPECT_EQ(presence.LastSeen(Phone, IP1), test.LastSeen);
    EXPECT_EQ(presence.HeardByListener(Phone, IP1), test.HeardByListener);
}

INSTANTIATE_TEST_SUITE_P(
    Presence, ListedTest,
    testing::Values(TListedCase{"New", std::nullopt, T0 + 600, 0},
                    TListedCase{"ListedBefore", TStoredSighting{Phone, IP1, T0, ESightingSource::Listing}, T0 + 600, 0},
                    TListedCase{"HeardLately", TStoredSighting{Phone, IP1, T0, ESightingSource::Listener}, T0, T0},
                    TListedCase{"HeardLongAgo", TStoredSighting{Phone, IP1, T0 - 301, ESightingSource::Listener},
                                T0 + 600, T0 - 301},
                    TListedCase{"KernelSawItLater", TStoredSighting{Phone, IP1, T0 + 700, ESightingSource::Kernel},
                                T0 + 700, 0}),
    [](const testing::TestParamInfo<TListedCase>& info) { return info.param.Name; });

// A long listing in another order than the store's puts the devices in its order; each device
// keeps its own sightings, wishes and times not yet flushed through the move, and devices new to
// it grow the index.
TEST(PresenceTest, ALongListingInItsOwnOrderKeepsEveryDevicesRecord)
{
    constexpr std::uint64_t Stored = 3000;
    constexpr std::uint64_t Base = 0x020000000000;
    std::vector<TStoredDevice> devices;
    std::vector<TStoredSighting> sightings;
    for (std::uint64_t i = 0; i < Stored; ++i) {
        devices.push_back({Base + i, {}, static_cast<int>(i % 100), i % 2 == 0, EPresenceState::Quiet});
        sightings.push_back({Base + i, IP1, T0, ESightingSource::Kernel});
    }
    TPresence presence;
    presence.Load(devices, sightings, {});
    presence.See(Base + 2, IP1, T0 + 30, ESightingSource::Kernel);
    // Every odd device backwards at another IP, then new ones.
    std::vector<TAddressPair> listing;
    for (std::uint64_t i = Stored; i-- > 0;)
        if (i % 2 == 1)
            listing.push_back({Base + i, IP2});
    for (std::uint64_t i = Stored; i < Stored + 2000; ++i)
        listing.push_back({Base + i, IP2});
    presence.SeeListed(listing, T0 + 60, T0);
    presence.SeeListed(listing, T0 + 120, T0);

    for (std::uint64_t i = 0; i < Stored + 2000; ++i) {
        const bool listed = i % 2 == 1 || i >= Stored;
        const TUnixTime expected = listed ? T0 + 120 : i == 2 ? T0 + 30 : T0;
        ASSERT_EQ(presence.LastSeen(Base + i), expected) << i;
        ASSERT_EQ(presence.LastSeen(Base + i, IP2), listed ? T0 + 120 : 0) << i;
        if (i < Stored) {
            ASSERT_EQ(presence.LastSeen(Base + i, IP1), i == 2 ? T0 + 30 : T0) << i;
            ASSERT_EQ(presence.AwayMinutes(Base + i), static_cast<int>(i % 100)) << i;
            ASSERT_EQ(presence.TellPresence(Base + i), i % 2 == 0) << i;
        }
    }
    TStoreBatch batch;
    ASSERT_TRUE(presence.Flush(T0 + 120, batch, true));
    EXPECT_EQ(batch.Sightings.size(), listing.size() + 1);
    EXPECT_EQ(std::ranges::count(batch.Sightings, T0 + 120, &TStoredSighting::LastSeen),
              static_cast<std::ptrdiff_t>(listing.size()));
    EXPECT_EQ(std::ranges::count(batch.Sightings, Base + 2, &TStoredSighting::MAC), 1);
}

struct TIPv4Case {
    std::string Name;
    std::string Text;
    std::optional<std::uint32_t> Expected;
};

class IPv4Test : public testing::TestWithParam<TIPv4Case> {};

TEST_P(IPv4Test, ParsesDottedDecimalOnly)
{
    const TIPv4Case& test = GetParam();
    EXPECT_EQ(ParseIPv4(test.Text), test.Expected);
    if (test.Expected) {
        EXPECT_EQ(ParseIPv4(FormatIPv4(*test.Expected)), test.Expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Presence, IPv4Test,
                         testing::Values(TIPv4Case{"Plain", "198.51.100.1", IP1},
                                         TIPv4Case{"ListingBlanks", "198.51.100.1   ", IP1},
                                         TIPv4Case{"Extremes", "255.0.0.255", 0xff0000ff},
                                         TIPv4Case{"OctetTooBig", "198.51.100.256", std::nullopt},
                                         TIPv4Case{"FourDigits", "198.51.100.0001", std::nullopt},
                                         TIPv4Case{"ThreeParts", "198.51.100", std::nullopt},
                                         TIPv4Case{"FiveParts", "198.51.100.1.2", std::nullopt},
                                         TIPv4Case{"EmptyPart", "198..100.1", std::nullopt},
                                         TIPv4Case{"Empty", "", std::nullopt}),
                         [](const testing::TestParamInfo<TIPv4Case>& info) { return info.param.Name; });

}  // namespace
}  // namespace brellion
