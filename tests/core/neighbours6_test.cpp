#include "neighbours6.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testsupport.h"

namespace brellion {
namespace {

constexpr std::uint64_t Phone = 0x001122334455;
constexpr std::uint64_t Laptop = 0x00aabbccddee;
constexpr std::uint64_t Tablet = 0x020000000003;
// Well below 2^32, the value at which a sighting's time is ignored, so adding days to it stays
// within range.
constexpr TUnixTime T0 = 1'800'000'000;
constexpr TUnixTime Day = 24 * 3600;

// Reports bad text as a failure that does not stop the test, since gtest's fatal assertions need a
// function returning void. The caller then goes on with a default address, and the message names
// the text at fault.
TIPv6 IP(const std::string& text)
{
    const std::optional<TIPv6> ip = ParseIPv6(text);
    if (!ip)
        ADD_FAILURE() << "not an IPv6 address: " << text;
    return ip.value_or(TIPv6{});
}

// The phone's addresses from its hardware address.
const std::string PhoneLinkLocal = "fe80::211:22ff:fe33:4455";
// Spelled as FormatIPv6 writes it, with the single zero group kept, because some tests compare it
// as a string with formatted addresses. EUI64In(1) gives the same address in another spelling,
// which compares equal only once parsed.
const std::string PhoneGlobal = "2001:db8:1:0:211:22ff:fe33:4455";

// The order is that of Of, the address seen last coming first; the bound test relies on this when
// it looks at the front.
std::vector<std::string> IPsOf(const TNeighbours6& neighbours, std::uint64_t mac)
{
    std::vector<std::string> ips;
    for (const TStoredAddress6& address : neighbours.Of(mac))
        ips.push_back(FormatIPv6(address.IP));
    return ips;
}

// An empty result means the device does not hold the address. Compared with an expected kind it is
// unequal, so a missing address fails the check instead of passing as some default kind.
std::optional<EInterfaceID> IdentifierOf(const TNeighbours6& neighbours, std::uint64_t mac, const std::string& ip)
{
    for (const TStoredAddress6& address : neighbours.Of(mac))
        if (address.IP == IP(ip))
            return address.Identifier;
    return std::nullopt;
}

// One call of See and the news it should give. The steps run in order on one table, so each
// expectation depends on the steps above it, and moving or removing a row can change the later
// ones.
struct TSeenStep {
    std::string Name;
    std::uint64_t MAC;
    std::string IP;
    TUnixTime When;
    bool NewAddress;
    bool NewDevice;
    std::optional<std::uint64_t> ConflictWith;
};

TEST(Neighbours6Test, SightingsTellNewDevicesNewAddressesAndConflicts)
{
    // The conflict limit is inclusive and counts from the other device's last sighting. The phone
    // is seen at T0 + 40, so the laptop at T0 + 40 + ConflictSeconds still conflicts, and one
    // second later it does not. That later sighting sets the laptop's time to T0 + 41 +
    // ConflictSeconds, so the phone at T0 + 42 + 2 * ConflictSeconds is again one second past the
    // limit. The tablet's rows all have an address or a time that is refused, and must leave no
    // trace.
    const std::vector<TSeenStep> steps{
        {"FirstAddressOfADevice", Phone, PhoneLinkLocal, T0, true, true, std::nullopt},
        {"SecondAddress", Phone, PhoneGlobal, T0 + 10, true, false, std::nullopt},
        {"Refresh", Phone, PhoneLinkLocal, T0 + 20, false, false, std::nullopt},
        {"OlderSightingLater", Phone, PhoneLinkLocal, T0 + 5, false, false, std::nullopt},
        {"AnotherDeviceAtAnAddressHeld", Laptop, PhoneGlobal, T0 + 30, true, true, Phone},
        {"TheOwnerAgain", Phone, PhoneGlobal, T0 + 40, false, false, Laptop},
        {"ConflictAtItsLastSecond", Laptop, PhoneGlobal, T0 + 40 + TNeighbours6::ConflictSeconds, false, false, Phone},
        {"OwnerSilentLongerThanTheConflictTime", Laptop, PhoneGlobal, T0 + 41 + TNeighbours6::ConflictSeconds, false,
         false, std::nullopt},
        {"TheOtherNowSilentTooLong", Phone, PhoneGlobal, T0 + 42 + 2 * TNeighbours6::ConflictSeconds, false, false,
         std::nullopt},
        {"MulticastIgnored", Tablet, "ff02::1", T0 + 50, false, false, std::nullopt},
        {"LoopbackIgnored", Tablet, "::1", T0 + 50, false, false, std::nullopt},
        {"UnspecifiedIgnored", Tablet, "::", T0 + 50, false, false, std::nullopt},
        {"IPv4MappedIgnored", Tablet, "::ffff:198.51.100.7", T0 + 50, false, false, std::nullopt},
        {"NoTimeIgnored", Tablet, "2001:db8::7", 0, false, false, std::nullopt},
        {"TimeTooLargeIgnored", Tablet, "2001:db8::7", TUnixTime{1} << 32, false, false, std::nullopt},
    };
    TNeighbours6 neighbours;
    for (const TSeenStep& step : steps) {
        SCOPED_TRACE(step.Name);
        const TNeighbours6::TSeen seen = neighbours.See(step.MAC, IP(step.IP), step.When);
        EXPECT_EQ(seen.NewAddress, step.NewAddress);
        EXPECT_EQ(seen.NewDevice, step.NewDevice);
        EXPECT_EQ(seen.ConflictWith, step.ConflictWith);
    }
    EXPECT_FALSE(neighbours.Knows(Tablet));
    EXPECT_EQ(neighbours.Devices(), (std::vector<std::uint64_t>{Phone, Laptop}));
    // Counts pairs of device and address: the phone's two and the laptop's one, although the
    // laptop's address is also one of the phone's.
    EXPECT_EQ(neighbours.Count(), 3u);
    // The phone's last step in the table. The sighting at T0 + 5, which came after the one at T0 +
    // 20, must not have moved the link-local address's last time back.
    const TUnixTime phoneGlobalSeen = T0 + 42 + 2 * TNeighbours6::ConflictSeconds;
    EXPECT_EQ(neighbours.Of(Phone),
              (std::vector<TStoredAddress6>{{Phone, IP(PhoneGlobal), T0 + 10, phoneGlobalSeen, EIPv6Scope::Global,
                                             EInterfaceID::HardwareDerived, false},
                                            {Phone, IP(PhoneLinkLocal), T0, T0 + 20, EIPv6Scope::LinkLocal,
                                             EInterfaceID::HardwareDerived, false}}));
    // Another device's hardware address says nothing about this one.
    EXPECT_EQ(IdentifierOf(neighbours, Laptop, PhoneGlobal), EInterfaceID::Other);
    EXPECT_EQ(neighbours.Of(Tablet), std::vector<TStoredAddress6>{});
}

// A question put to Probe at a given time, and the other device it should name, if any.
struct TProbeCase {
    std::string Name;
    std::uint64_t MAC;
    std::string IP;
    TUnixTime When;
    std::optional<std::uint64_t> Expected;
};

class Neighbours6ProbeTest : public testing::TestWithParam<TProbeCase> {};

// Each case starts from the same three sightings. The flush before the probe takes their pending
// rows, so anything found in the second flush could only come from the probe itself.
TEST_P(Neighbours6ProbeTest, NamesAnotherRecentOwnerAndRecordsNothing)
{
    TNeighbours6 neighbours;
    neighbours.See(Phone, IP("2001:db8::1"), T0);
    // Two owners of one address: the laptop first, the phone later.
    neighbours.See(Laptop, IP("2001:db8::2"), T0);
    // Later than the laptop's sighting, so the two owners have different ages: at T0 + 200 a third
    // device is told of the phone, while the phone itself is told of the laptop.
    neighbours.See(Phone, IP("2001:db8::2"), T0 + 100);
    TStoreBatch before;
    neighbours.Flush(before);

    const TProbeCase& test = GetParam();
    EXPECT_EQ(neighbours.Probe(test.MAC, IP(test.IP), test.When), test.Expected);
    EXPECT_EQ(neighbours.Count(), 3u);
    EXPECT_FALSE(neighbours.Knows(Tablet));
    TStoreBatch after;
    neighbours.Flush(after);
    EXPECT_TRUE(after.Empty());
}

// The limit is tried on both sides: ConflictSeconds after the sighting at T0 the owner is still
// named, one second later it is not. For the address with two owners, the asking device's own
// sighting never counts. So the phone, asking at T0 + ConflictSeconds + 1, gets nothing: the
// laptop's time has run out, and the newer sighting at T0 + 100 is its own. The lambda gives each
// case its name, which gtest needs to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Neighbours6, Neighbours6ProbeTest,
                         testing::Values(TProbeCase{"AnotherDeviceWithinTheConflictTime", Tablet, "2001:db8::1",
                                                    T0 + TNeighbours6::ConflictSeconds, Phone},
                                         TProbeCase{"AnotherDevicePastTheConflictTime", Tablet, "2001:db8::1",
                                                    T0 + TNeighbours6::ConflictSeconds + 1, std::nullopt},
                                         TProbeCase{"TheOwnerItself", Phone, "2001:db8::1", T0 + 1, std::nullopt},
                                         TProbeCase{"AnAddressNobodyHolds", Tablet, "2001:db8::3", T0 + 1,
                                                    std::nullopt},
                                         TProbeCase{"TheNewestOfTwoOwners", Tablet, "2001:db8::2", T0 + 200, Phone},
                                         TProbeCase{"TheOlderOwnerForTheNewer", Phone, "2001:db8::2", T0 + 200, Laptop},
                                         TProbeCase{"TheNewerOwnerForTheOlder", Laptop, "2001:db8::2", T0 + 200, Phone},
                                         TProbeCase{"TheOlderOwnerPastItsTime", Phone, "2001:db8::2",
                                                    T0 + TNeighbours6::ConflictSeconds + 1, std::nullopt},
                                         TProbeCase{"MulticastNeverHeld", Tablet, "ff02::1", T0, std::nullopt}),
                         [](const testing::TestParamInfo<TProbeCase>& info) { return info.param.Name; });

// One call of Router and whether it should be news. As with the sightings, the steps share a table
// and build on each other.
struct TRouterStep {
    std::string Name;
    std::uint64_t MAC;
    std::string IP;
    bool News;
};

constexpr std::uint64_t Gateway = 0x00005e000101;
constexpr std::uint64_t SecondGateway = 0x00005e000102;
constexpr std::uint64_t ThirdGateway = 0x00005e000103;

// Gives every step the same time, so what differs between them is the device and the address
// alone. Callers pass the table in and can look at what the steps left there.
void ExpectRouterNews(TNeighbours6& neighbours, const std::vector<TRouterStep>& steps, TUnixTime when)
{
    for (const TRouterStep& step : steps) {
        SCOPED_TRACE(step.Name);
        EXPECT_EQ(neighbours.Router(step.MAC, IP(step.IP), when), step.News);
    }
}

// News needs two things: the device is not yet known as a router, and some other device is. So the
// first router is silent, the second and third are news once, and a known router stays silent when
// it advertises from a further address, because being a router is judged by device and not by
// address.
TEST(Neighbours6Test, ANewRouterIsNewsOnlyBesideAKnownOne)
{
    TNeighbours6 neighbours;
    // A plain sighting before any advertisement, to give the gateway an address that must stay
    // unmarked.
    neighbours.See(Gateway, IP("2001:db8::1"), T0);
    ExpectRouterNews(neighbours,
                     {{"TheFirstRouterEver", Gateway, "fe80::1", false},
                      {"TheSameAdvertisementAgain", Gateway, "fe80::1", false},
                      {"TheSameRouterFromAnotherAddress", Gateway, "fe80::2", false},
                      {"ASecondRouter", SecondGateway, "fe80::3", true},
                      {"TheSecondAgain", SecondGateway, "fe80::3", false},
                      {"AThirdRouter", ThirdGateway, "fe80::4", true},
                      {"NotUnicast", Tablet, "ff02::1", false}},
                     T0 + 10);
    // Each advertisement is a sighting, and marks only the address it came from.
    std::map<std::string, bool> router;
    for (const TStoredAddress6& address : neighbours.Of(Gateway)) {
        router[FormatIPv6(address.IP)] = address.Router;
        // The unmarked address keeps T0, as the advertisements at T0 + 10 came from the other two
        // and refresh just their own source.
        EXPECT_EQ(address.LastSeen, address.Router ? T0 + 10 : T0);
    }
    EXPECT_EQ(router, (std::map<std::string, bool>{{"2001:db8::1", false}, {"fe80::1", true}, {"fe80::2", true}}));
    EXPECT_TRUE(neighbours.Knows(SecondGateway));
    EXPECT_FALSE(neighbours.Knows(Tablet));

    // The routers are known again after a start from what was stored.
    TStoreBatch batch;
    neighbours.Flush(batch);
    TNeighbours6 loaded;
    // The batch stands in for the store: the rows flushed from one table are what the next one
    // starts with, the router marks included. Without those marks the second gateway would be the
    // first router known, and the tablet after it would still be news, so it is the known routers
    // staying silent beside each other that shows the marks survived.
    loaded.Load(batch.Addresses6);
    ExpectRouterNews(loaded,
                     {{"AKnownRouter", SecondGateway, "fe80::3", false},
                      {"AKnownRouterFromAnotherAddress", Gateway, "fe80::9", false},
                      {"ANewRouter", Tablet, "fe80::5", true}},
                     T0 + 20);

    // A store with addresses but no router mark counts as knowing no router, so the first
    // advertisement after the start is silent, even from a device already in the table.
    TNeighbours6 fresh;
    fresh.Load(std::vector<TStoredAddress6>{
        {Laptop, IP("fe80::7"), T0, T0, EIPv6Scope::LinkLocal, EInterfaceID::Other, false}});
    EXPECT_FALSE(fresh.Router(Laptop, IP("fe80::7"), T0 + 1)) << "the first router after a store that knew none";
}

// Sightings to make first, then one of the phone's, and the kind of identifier that last address
// should get.
struct TIdentifierCase {
    std::string Name;
    // Sightings before, each of the phone unless it names another device.
    std::vector<std::pair<std::string, TUnixTime>> Before;
    std::string IP;
    TUnixTime When;
    EInterfaceID Expected;
    // Zero stands for the phone, so that a case names a device here only when the earlier
    // sightings belong to another one.
    std::uint64_t OtherDevice = 0;
};

class Neighbours6IdentifierTest : public testing::TestWithParam<TIdentifierCase> {};

// The kind depends on what the table held at the first sighting, so it must not be worked out
// again later. The test notes the kinds after the earlier sightings, adds the new address, then
// sees everything again three days on, well past the one-day window, and expects the same kinds.
TEST_P(Neighbours6IdentifierTest, IsDecidedWhenFirstSeen)
{
    const TIdentifierCase& test = GetParam();
    TNeighbours6 neighbours;
    for (const auto& [ip, when] : test.Before)
        neighbours.See(test.OtherDevice != 0 ? test.OtherDevice : Phone, IP(ip), when);
    // Taken before the phone's new address comes in, so the last loop can show that a newcomer
    // does not change the kind of the addresses already there.
    std::vector<TStoredAddress6> before = neighbours.Of(test.OtherDevice != 0 ? test.OtherDevice : Phone);
    neighbours.See(Phone, IP(test.IP), test.When);
    EXPECT_EQ(IdentifierOf(neighbours, Phone, test.IP), test.Expected);

    // Seen again much later, each address keeps the kind it was given.
    neighbours.See(Phone, IP(test.IP), test.When + 3 * Day);
    for (const auto& [ip, when] : test.Before)
        neighbours.See(test.OtherDevice != 0 ? test.OtherDevice : Phone, IP(ip), test.When + 3 * Day);
    EXPECT_EQ(IdentifierOf(neighbours, Phone, test.IP), test.Expected);
    for (const TStoredAddress6& address : before)
        EXPECT_EQ(IdentifierOf(neighbours, address.MAC, FormatIPv6(address.IP)), address.Identifier);
}

// An address built from the device's own hardware address is HardwareDerived whatever else is
// held. Another one is Temporary if the same device has a non-hardware address in the same prefix
// first seen at most a day before it, and Other if not. In AfterATemporary, the third address
// comes a day and 60 seconds after the first, which is too late, but 60 seconds after the second,
// itself Temporary, which is enough. An address first seen later than the new sighting's time does
// not count, nor does one of another device.
INSTANTIATE_TEST_SUITE_P(
    Neighbours6, Neighbours6IdentifierTest,
    testing::Values(
        TIdentifierCase{"FromTheHardwareAddress", {}, PhoneGlobal, T0, EInterfaceID::HardwareDerived},
        TIdentifierCase{"FirstOtherAddress", {}, "2001:db8:1::a", T0, EInterfaceID::Other},
        TIdentifierCase{
            "FirstOtherBesideTheHardwareOne", {{PhoneGlobal, T0}}, "2001:db8:1::a", T0 + 60, EInterfaceID::Other},
        TIdentifierCase{
            "SecondOtherInThePrefix", {{"2001:db8:1::a", T0}}, "2001:db8:1::b", T0 + 60, EInterfaceID::Temporary},
        TIdentifierCase{
            "SecondOtherAtTheWindowsEnd", {{"2001:db8:1::a", T0}}, "2001:db8:1::b", T0 + Day, EInterfaceID::Temporary},
        TIdentifierCase{
            "SecondOtherPastTheWindow", {{"2001:db8:1::a", T0}}, "2001:db8:1::b", T0 + Day + 1, EInterfaceID::Other},
        TIdentifierCase{"AWindowFromFirstSeenNotLastSeen",
                        {{"2001:db8:1::a", T0}, {"2001:db8:1::a", T0 + Day}},
                        "2001:db8:1::b",
                        T0 + Day + 1,
                        EInterfaceID::Other},
        TIdentifierCase{"AfterATemporary",
                        {{"2001:db8:1::a", T0 - Day}, {"2001:db8:1::b", T0}},
                        "2001:db8:1::c",
                        T0 + 60,
                        EInterfaceID::Temporary},
        TIdentifierCase{"AnotherPrefix", {{"2001:db8:1::a", T0}}, "2001:db8:2::b", T0 + 60, EInterfaceID::Other},
        TIdentifierCase{"SamePrefixLinkLocal", {{"fe80::a", T0}}, "fe80::b", T0 + 60, EInterfaceID::Temporary},
        TIdentifierCase{"HardwareAfterOthers",
                        {{"2001:db8:1::a", T0}, {"2001:db8:1::b", T0}},
                        PhoneGlobal,
                        T0 + 60,
                        EInterfaceID::HardwareDerived},
        TIdentifierCase{
            "AnOlderSightingOfAnotherAddress", {{"2001:db8:1::a", T0 + 60}}, "2001:db8:1::b", T0, EInterfaceID::Other},
        TIdentifierCase{"AnotherDevicesAddressInThePrefix",
                        {{"2001:db8:1::a", T0}},
                        "2001:db8:1::b",
                        T0 + 60,
                        EInterfaceID::Other,
                        Laptop}),
    [](const testing::TestParamInfo<TIdentifierCase>& info) { return info.param.Name; });

// A new temporary address every minute for an hour in each of two prefixes, beside addresses that
// last: never more than the bound, the oldest temporaries dropped first.
TEST(Neighbours6Test, TheBoundDropsTheOldestTemporariesFirst)
{
    // The minute is written in decimal and read as hexadecimal digits, which does no harm:
    // different minutes still give different addresses. The text is already in the form FormatIPv6
    // gives, as the strings are compared directly.
    const auto temporary = [](int prefix, int minute) {
        return "2001:db8:" + std::to_string(prefix) + "::7e:" + std::to_string(minute + 1);
    };
    TNeighbours6 neighbours;
    neighbours.See(Phone, IP(PhoneLinkLocal), T0);
    neighbours.See(Phone, IP(PhoneGlobal), T0);
    // Seen once and never refreshed, so it soon has the oldest last sighting of all. It must stay
    // all the same, because kind is weighed before age.
    neighbours.See(Phone, IP("fd00::5ab1:e"), T0);
    std::set<std::string> dropped;
    for (int minute = 0; minute < 60; ++minute) {
        const TUnixTime now = T0 + 60 * (minute + 1);
        neighbours.See(Phone, IP(PhoneLinkLocal), now);
        neighbours.See(Phone, IP(PhoneGlobal), now);
        for (const int prefix : {1, 2}) {
            const std::string ip = temporary(prefix, minute);
            // Adding the prefix makes each of the two newer than everything before it, so the new
            // address is first in the list and the order of dropping has no ties.
            EXPECT_TRUE(neighbours.See(Phone, IP(ip), now + prefix).NewAddress);
            const std::vector<std::string> kept = IPsOf(neighbours, Phone);
            ASSERT_LE(kept.size(), TNeighbours6::MaxPerDevice) << "minute " << minute;
            EXPECT_EQ(kept.front(), ip) << "the new address is kept";
        }
        TStoreBatch batch;
        neighbours.Flush(batch);
        // Drops are gathered over all the flushes, since each batch holds just those since the one
        // before.
        for (const auto& [mac, ip] : batch.DroppedAddresses6) {
            EXPECT_EQ(mac, Phone);
            dropped.insert(FormatIPv6(ip));
        }
    }
    EXPECT_EQ(neighbours.Count(), TNeighbours6::MaxPerDevice);

    // What lasts: both from the hardware address, the unique local one never seen again, and the
    // first other address in each prefix, which may well be a stable one.
    std::set<std::string> expected{PhoneLinkLocal, PhoneGlobal, "fd00::5ab1:e", temporary(1, 0), temporary(2, 0)};
    std::set<std::string> expectedDropped;
    // The rest of the room goes to the newest temporaries, seen in the order made.
    std::vector<std::string> temporaries;
    for (int minute = 1; minute < 60; ++minute)
        for (const int prefix : {1, 2})
            temporaries.push_back(temporary(prefix, minute));
    // With a bound of 64 and five lasting addresses there is room for 59. Of the 118 temporaries,
    // made two a minute in minutes 1 to 59, numbers 0 to 58 are then expected to be dropped and 59
    // to 117 to be kept.
    const std::size_t room = TNeighbours6::MaxPerDevice - expected.size();
    for (std::size_t i = 0; i < temporaries.size(); ++i)
        (i + room < temporaries.size() ? expectedDropped : expected).insert(temporaries[i]);
    const std::vector<std::string> kept = IPsOf(neighbours, Phone);
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), expected);
    EXPECT_EQ(dropped, expectedDropped);
    EXPECT_EQ(IdentifierOf(neighbours, Phone, temporary(1, 0)), EInterfaceID::Other);
    EXPECT_EQ(IdentifierOf(neighbours, Phone, temporary(2, 59)), EInterfaceID::Temporary);
}

// A way to number the phone's addresses, and which number should make room for one more.
struct TBoundCase {
    std::string Name;
    // The phone's address number i.
    std::function<std::string(int)> Address;
    // Which of the first MaxPerDevice goes when one more comes; number 1 was seen again last.
    int Dropped;
};

class Neighbours6BoundTest : public testing::TestWithParam<TBoundCase> {};

// Fills the device to its bound one second apart, refreshes number 1, then adds one address.
// Number 0 is then the oldest and number 1 the newest of the full set, so a case can tell order of
// last sighting from order of arrival. The new address must go in and exactly one must go out.
TEST_P(Neighbours6BoundTest, DropsTheLeastValuedSeenLeastRecently)
{
    const TBoundCase& test = GetParam();
    const int bound = static_cast<int>(TNeighbours6::MaxPerDevice);
    TNeighbours6 neighbours;
    for (int i = 0; i < bound; ++i)
        neighbours.See(Phone, IP(test.Address(i)), T0 + i);
    neighbours.See(Phone, IP(test.Address(1)), T0 + 2 * bound);
    // Takes the pending rows of the filling, so the next batch reports what the one extra address
    // caused.
    TStoreBatch ignored;
    neighbours.Flush(ignored);

    EXPECT_TRUE(neighbours.See(Phone, IP(test.Address(bound)), T0 + 3 * bound).NewAddress);
    TStoreBatch batch;
    neighbours.Flush(batch);
    EXPECT_EQ(batch.DroppedAddresses6,
              (std::vector<std::pair<std::uint64_t, TIPv6>>{{Phone, IP(test.Address(test.Dropped))}}));
    EXPECT_EQ(neighbours.Count(), TNeighbours6::MaxPerDevice);
    const std::vector<std::string> kept = IPsOf(neighbours, Phone);
    // Parsed and formatted again because the helpers' text need not be in FormatIPv6's form: for
    // prefix 0 it spells out a zero group, and a raw comparison could find no match and pass for
    // the wrong reason.
    EXPECT_EQ(std::ranges::count(kept, FormatIPv6(IP(test.Address(test.Dropped)))), 0);
    // Dropped, it is a new address when seen again.
    EXPECT_TRUE(neighbours.See(Phone, IP(test.Address(test.Dropped)), T0 + 4 * bound).NewAddress);
}

// The phone's hardware-derived address in a prefix of its own for each number, so many of them can
// exist side by side.
std::string EUI64In(int prefix)
{
    return "2001:db8:" + std::to_string(prefix) + "::211:22ff:fe33:4455";
}

// The same low part in a different prefix each time, so each is the first in its prefix and counts
// as Other, not Temporary.
std::string OtherIn(int prefix)
{
    return "2001:db8:" + std::to_string(prefix) + "::1";
}

// Temporary addresses go first, then Other, then HardwareDerived, and within a kind the one seen
// least recently. In OtherBeforeHardware the even numbers are from the hardware address, so 0 and
// 2 stay though older; 1 was refreshed, which leaves 3. In TemporaryBeforeOther numbers 0 to 3
// have their own prefixes and 4 is the first in the shared one, so all five are Other and 5 is the
// oldest temporary. In the last case 0 is Other and 1 was refreshed, so 2 goes.
INSTANTIATE_TEST_SUITE_P(
    Neighbours6, Neighbours6BoundTest,
    testing::Values(TBoundCase{"AllFromTheHardwareAddress", EUI64In, 0}, TBoundCase{"AllOther", OtherIn, 0},
                    TBoundCase{"OtherBeforeHardware", [](int i) { return i % 2 == 0 ? EUI64In(i) : OtherIn(i); }, 3},
                    TBoundCase{"TemporaryBeforeOther",
                               [](int i) { return i < 4 ? OtherIn(i) : "2001:db8:ffff::" + std::to_string(i); }, 5},
                    TBoundCase{"TheRefreshedTemporaryStays",
                               [](int i) { return "2001:db8:ffff::" + std::to_string(i); }, 2}),
    [](const testing::TestParamInfo<TBoundCase>& info) { return info.param.Name; });

// Follows one table through a series of flushes. Rows come ordered by hardware address and then by
// address, not by the time of change, so the phone's global address precedes its link-local one.
// Two sightings of one address between flushes make a single row with both times.
TEST(Neighbours6Test, FlushGivesWhatChangedSinceTheLastOne)
{
    TNeighbours6 neighbours;
    TStoreBatch nothing;
    neighbours.Flush(nothing);
    EXPECT_TRUE(nothing.Empty());

    neighbours.See(Phone, IP(PhoneLinkLocal), T0);
    neighbours.See(Laptop, IP("2001:db8::2"), T0 + 1);
    neighbours.See(Phone, IP(PhoneGlobal), T0 + 2);
    neighbours.See(Phone, IP(PhoneLinkLocal), T0 + 30);
    TStoreBatch first;
    neighbours.Flush(first);
    EXPECT_EQ(first.Addresses6,
              (std::vector<TStoredAddress6>{
                  {Phone, IP(PhoneGlobal), T0 + 2, T0 + 2, EIPv6Scope::Global, EInterfaceID::HardwareDerived},
                  {Phone, IP(PhoneLinkLocal), T0, T0 + 30, EIPv6Scope::LinkLocal, EInterfaceID::HardwareDerived},
                  {Laptop, IP("2001:db8::2"), T0 + 1, T0 + 1, EIPv6Scope::Global, EInterfaceID::Other}}));
    EXPECT_TRUE(first.DroppedAddresses6.empty());

    // A sighting within the known times changes nothing; a later one, or an advertisement, its row alone.
    neighbours.See(Phone, IP(PhoneLinkLocal), T0 + 10);
    neighbours.See(Laptop, IP("2001:db8::2"), T0 + 1);
    TStoreBatch unchanged;
    neighbours.Flush(unchanged);
    EXPECT_TRUE(unchanged.Empty());
    neighbours.See(Phone, IP(PhoneLinkLocal), T0 + 60);
    // The time is the one already known, so the router mark is the sole change, and it must be
    // enough to have the row written again.
    neighbours.Router(Laptop, IP("2001:db8::2"), T0 + 1);
    TStoreBatch second;
    neighbours.Flush(second);
    EXPECT_EQ(second.Addresses6,
              (std::vector<TStoredAddress6>{
                  {Phone, IP(PhoneLinkLocal), T0, T0 + 60, EIPv6Scope::LinkLocal, EInterfaceID::HardwareDerived},
                  {Laptop, IP("2001:db8::2"), T0 + 1, T0 + 1, EIPv6Scope::Global, EInterfaceID::Other, true}}));

    // An address seen first at an earlier time than known moves its first sighting back.
    neighbours.See(Laptop, IP("2001:db8::2"), T0 - 50);
    TStoreBatch earlier;
    neighbours.Flush(earlier);
    ASSERT_EQ(earlier.Addresses6.size(), 1u);
    EXPECT_EQ(earlier.Addresses6[0].FirstSeen, T0 - 50);
    EXPECT_EQ(earlier.Addresses6[0].LastSeen, T0 + 1);

    // A flush adds to what the batch holds.
    for (int i = 0; i <= static_cast<int>(TNeighbours6::MaxPerDevice); ++i)
        neighbours.See(Tablet, IP("2001:db8:5::" + std::to_string(i + 1)), T0 + 100 + i);
    TStoreBatch batch;
    // A row already in the batch, to show that a flush appends and does not clear. With the bound
    // of 64 and 65 sightings below it, the batch must end with 65 rows: this one and the 64 kept.
    // The address dropped is reported although it was never flushed as a row.
    batch.Addresses6.push_back({});
    neighbours.Flush(batch);
    EXPECT_EQ(batch.Addresses6.size(), 1 + TNeighbours6::MaxPerDevice);
    EXPECT_EQ(batch.DroppedAddresses6, (std::vector<std::pair<std::uint64_t, TIPv6>>{{Tablet, IP("2001:db8:5::2")}}))
        << "the first is the only other one, the second the oldest temporary";
}

TEST(Neighbours6Test, AfterALoadSightingsGoOnFromWhatWasStored)
{
    const std::vector<TStoredAddress6> stored{
        {Phone, IP(PhoneLinkLocal), T0 - Day, T0, EIPv6Scope::LinkLocal, EInterfaceID::HardwareDerived},
        // Kept as stored, though the hardware address would say otherwise.
        {Phone, IP(PhoneGlobal), T0 - 60, T0, EIPv6Scope::Global, EInterfaceID::Temporary},
        {Phone, IP("2001:db8:1::a"), T0 - 30, T0 - 30, EIPv6Scope::Global, EInterfaceID::Other},
        {Laptop, IP("2001:db8::2"), T0 - 10, T0 - 5, EIPv6Scope::Global, EInterfaceID::Other, true},
        // No neighbour holds these.
        {Tablet, IP("ff02::1"), T0, T0, EIPv6Scope::Global, EInterfaceID::Other},
        {Tablet, IP("::1"), T0, T0, EIPv6Scope::Global, EInterfaceID::Other},
    };
    TNeighbours6 neighbours;
    // Must be gone after the load, which replaces what the table held, pending changes included;
    // otherwise the tablet would be listed and the next flush would not be empty.
    neighbours.See(Tablet, IP("2001:db8::9"), T0);
    neighbours.Load(stored);
    EXPECT_EQ(neighbours.Devices(), (std::vector<std::uint64_t>{Phone, Laptop}));
    // Four of the six stored rows: the multicast and loopback ones are passed over, and the empty
    // flush below shows they are not reported as dropped either.
    EXPECT_EQ(neighbours.Count(), 4u);
    EXPECT_EQ(IdentifierOf(neighbours, Phone, PhoneGlobal), EInterfaceID::Temporary);
    TStoreBatch loaded;
    neighbours.Flush(loaded);
    EXPECT_TRUE(loaded.Empty()) << "what was loaded is in the store already";

    const TNeighbours6::TSeen refreshed = neighbours.See(Phone, IP(PhoneLinkLocal), T0 + 60);
    EXPECT_FALSE(refreshed.NewAddress || refreshed.NewDevice || refreshed.ConflictWith);
    // The laptop's stored last sighting, T0 - 5, is 65 seconds old here. That it conflicts shows
    // that a load also fills what conflicts are looked up in, not just the lists by device.
    EXPECT_EQ(neighbours.See(Phone, IP("2001:db8::2"), T0 + 60).ConflictWith, Laptop);
    EXPECT_EQ(neighbours.Probe(Tablet, IP(PhoneGlobal), T0 + 60), Phone);
    EXPECT_EQ(neighbours.See(Phone, IP("2001:db8:1::b"), T0 + 60).NewAddress, true);
    // The stored first sighting of the neighbouring address, T0 - 30, opens the one-day window for
    // this one, as if it had been seen in this run.
    EXPECT_EQ(IdentifierOf(neighbours, Phone, "2001:db8:1::b"), EInterfaceID::Temporary);
    EXPECT_TRUE(neighbours.Router(Phone, IP(PhoneLinkLocal), T0 + 60)) << "the laptop was stored as a router";
    TStoreBatch batch;
    neighbours.Flush(batch);
    EXPECT_EQ(batch.Addresses6,
              (std::vector<TStoredAddress6>{
                  {Phone, IP("2001:db8::2"), T0 + 60, T0 + 60, EIPv6Scope::Global, EInterfaceID::Other},
                  {Phone, IP("2001:db8:1::b"), T0 + 60, T0 + 60, EIPv6Scope::Global, EInterfaceID::Temporary},
                  {Phone, IP(PhoneLinkLocal), T0 - Day, T0 + 60, EIPv6Scope::LinkLocal, EInterfaceID::HardwareDerived,
                   true}}));
}

// A store may hold more rows than a device is allowed. Unlike rows passed over as no neighbour's,
// those beyond the bound are reported as dropped by the next flush, so the store can delete them
// too.
TEST(Neighbours6Test, ALoadKeepsTheBoundAndDropsTheRest)
{
    std::vector<TStoredAddress6> stored;
    // Last times fall as i rises, from T0 + 100 to T0 + 31, so the rows loaded last are the ones
    // seen least recently. The first three are Other and outrank the rest anyway.
    for (int i = 0; i < 70; ++i)
        stored.push_back({Phone, IP("2001:db8:1::" + std::to_string(i + 1)), T0, T0 + 100 - i, EIPv6Scope::Global,
                          i < 3 ? EInterfaceID::Other : EInterfaceID::Temporary});
    // The same row twice, as another program may have written it: one address, its times merged.
    stored.push_back({Laptop, IP("2001:db8::2"), T0, T0 + 5, EIPv6Scope::Global, EInterfaceID::Other});
    // Merged with the row above, this gives the earlier first time T0 - 5, the later last time T0
    // + 5, and the router mark, which one of the two rows is enough to set.
    stored.push_back({Laptop, IP("2001:db8::2"), T0 - 5, T0, EIPv6Scope::Global, EInterfaceID::Other, true});
    TNeighbours6 neighbours;
    neighbours.Load(stored);
    EXPECT_EQ(neighbours.Of(Phone).size(), TNeighbours6::MaxPerDevice);
    EXPECT_EQ(neighbours.Of(Laptop), (std::vector<TStoredAddress6>{{Laptop, IP("2001:db8::2"), T0 - 5, T0 + 5,
                                                                    EIPv6Scope::Global, EInterfaceID::Other, true}}));
    TStoreBatch batch;
    neighbours.Flush(batch);
    std::set<std::string> dropped;
    for (const auto& [mac, ip] : batch.DroppedAddresses6)
        dropped.insert(FormatIPv6(ip));
    // The temporaries seen least recently: the last six loaded.
    std::set<std::string> expected;
    for (int i = 64; i < 70; ++i)
        expected.insert("2001:db8:1::" + std::to_string(i + 1));
    EXPECT_EQ(dropped, expected);
}

// Random sightings of a few devices over a few hundred addresses, many of them dropped and taken
// again: every conflict is the one a plain search through every device's addresses finds.
TEST(Neighbours6Test, ConflictsMatchAPlainSearchThroughManyDrops)
{
    // A fixed seed, and a generator whose sequence the C++ standard lays down, so a failure at
    // some step comes back at the same step in the next run.
    std::mt19937 random(7);
    std::vector<std::uint64_t> macs;
    for (std::uint64_t i = 0; i < 12; ++i)
        macs.push_back(0x020000000100 + i);
    std::vector<TIPv6> ips;
    for (int i = 0; i < 400; ++i)
        ips.push_back(IP("2001:db8:" + std::to_string(i % 5) + "::" + std::to_string(i + 1)));
    // The newest other device that holds the address and was seen there since, or none; several
    // such seen at the same time are all right.
    const auto plain = [&](const TNeighbours6& neighbours, std::uint64_t mac, const TIPv6& ip, TUnixTime since) {
        std::set<std::uint64_t> newest;
        // Starts at the limit itself and compares with >=, so a sighting exactly ConflictSeconds
        // old counts. If others hold the address since 100, 150 and 150, the first enters the set,
        // 150 clears it, and the second 150 joins as a tie. A last sighting later than the time
        // asked about counts as well.
        TUnixTime newestTime = since;
        for (const std::uint64_t other : neighbours.Devices())
            for (const TStoredAddress6& address : neighbours.Of(other))
                if (other != mac && address.IP == ip && address.LastSeen >= newestTime) {
                    if (address.LastSeen > newestTime)
                        newest.clear();
                    newest.insert(other);
                    newestTime = address.LastSeen;
                }
        return newest;
    };
    TNeighbours6 neighbours;
    TUnixTime now = T0;
    for (int step = 0; step < 6000; ++step) {
        now += random() % 5;
        const std::uint64_t mac = macs[random() % macs.size()];
        const TIPv6& ip = ips[random() % ips.size()];
        // Now and then a sighting from a while back, as a slow listing brings it.
        const TUnixTime when = random() % 8 == 0 ? now - static_cast<TUnixTime>(random() % 900) : now;
        // Worked out before See, which records this sighting and may drop an address. Probe also
        // comes first, and must name the same device that See then reports.
        const std::set<std::uint64_t> expected = plain(neighbours, mac, ip, when - TNeighbours6::ConflictSeconds);
        const std::optional<std::uint64_t> probed = neighbours.Probe(mac, ip, when);
        const std::optional<std::uint64_t> conflict = neighbours.See(mac, ip, when).ConflictWith;
        ASSERT_EQ(probed, conflict) << "step " << step;
        if (expected.empty())
            ASSERT_EQ(conflict, std::nullopt) << "step " << step;
        else
            ASSERT_TRUE(conflict && expected.contains(*conflict)) << "step " << step;
        // Flushing now and then, with the batch thrown away, lets the search run both with changes
        // pending and just after they were handed over.
        if (step % 500 == 0) {
            TStoreBatch batch;
            neighbours.Flush(batch);
        }
    }
    std::size_t kept = 0;
    for (const std::uint64_t mac : neighbours.Devices()) {
        EXPECT_LE(neighbours.Of(mac).size(), TNeighbours6::MaxPerDevice);
        kept += neighbours.Of(mac).size();
    }
    EXPECT_EQ(neighbours.Count(), kept);
    // Shows that the run did what it was meant to: 400 addresses over devices that each filled up
    // means addresses were dropped. If the steps or addresses are cut down so that devices no
    // longer fill, this fails instead of letting the test pass without drops.
    EXPECT_EQ(kept, macs.size() * TNeighbours6::MaxPerDevice) << "every device filled its room";
}

}  // namespace
}  // namespace brellion
