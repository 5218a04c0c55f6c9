#include "devicelisting.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "datetime.h"
#include "ipv6.h"

namespace brellion {
namespace {

constexpr TUnixTime Now = 1'700'000'000;  // 2023-11-14T22:13:20Z

class DeviceListingTest : public testing::Test {
protected:
    void SetUp() override
    {
        TMACItem& printer =
            history_.Add("00-00-0c-12-34-56", {IPText("10.0.0.1       "), EncodeDateTime({2024, 3, 5, 7, 8, 9})});
        printer.IPs.AddIP("10.0.0.22", EncodeDateTime({2024, 3, 6}));
        history_.Add("02-fc-00-00-00-05", {IPText("10.0.0.5"), EncodeDateTime({2023, 11, 30, 18, 0, 1})});
        history_.Add("02-00-00-00-00-09", {IPText("10.0.0.9"), EncodeDateTime({2023, 11, 30})});
        // Written with colons while the history uses dashes, so the name reaches its row only if
        // both forms are read as one address.
        names_.Set("00:00:0c:12:34:56", {"Drucker Küche", "", false});
        // The printer was seen a minute ago, the phone two hours ago with an away time of one hour.
        presence_.See(0x00000c123456, 0x0a000016, Now - 60, ESightingSource::Kernel);
        presence_.See(0x02fc00000005, 0x0a000005, Now - 7200, ESightingSource::Listener);
        // The printer has IPv6 addresses too; another device was seen only at its link-local one.
        addresses6_.See(0x00000c123456, *ParseIPv6("fe80::20c:12ff:fe34:5656"), Now - 600);
        addresses6_.See(0x00000c123456, *ParseIPv6("2001:db8::22"), Now - 120);
        addresses6_.See(0x020000000066, *ParseIPv6("fe80::66"), Now - 30);
        presence_.SeeDevice(0x020000000066, Now - 30);
        // The printer named itself twice, the phone was named by the resolver.
        autoNames_.Hear({0x00000c123456, ENameSource::MDNS, "printer", Now - 60});
        // This time is nine minutes older than that of the mDNS name, yet the listing shows
        // drucker, so the newest name does not simply win.
        autoNames_.Hear({0x00000c123456, ENameSource::DHCP, "drucker", Now - 600});
        autoNames_.Hear({0x02fc00000005, ENameSource::DNS, "phone.lan", Now - 7200});
        // The first-seen time of a device seen only by IPv6 is told in local time.
        if (const char* zone = std::getenv("TZ"))
            zone_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }

    void TearDown() override
    {
        zone_ ? setenv("TZ", zone_->c_str(), 1) : unsetenv("TZ");
        tzset();
    }

    TMACList history_;
    TDeviceNames names_{"unused.csv"};
    TPresence presence_;
    TNeighbours6 addresses6_;
    TAutoNames autoNames_;
    std::optional<std::string> zone_;
};

TEST_F(DeviceListingTest, StatesAreDecidedAtNowFromTheStoredTimes)
{
    const auto rows = ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].State, EPresenceState::Here);
    EXPECT_EQ(rows[0].IPv4, "10.0.0.22");
    EXPECT_EQ(rows[1].State, EPresenceState::Gone);
    EXPECT_EQ(rows[2].State, EPresenceState::Unknown);
    EXPECT_EQ(rows[3].State, EPresenceState::Here);
    // The phone's sighting is unchanged, yet its state turns from Gone to Quiet, so the listing
    // must read the wish along with the time.
    presence_.SetWish(0x02fc00000005, 0, false);
    EXPECT_EQ(ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now)[1].State,
              EPresenceState::Quiet);
}

TEST_F(DeviceListingTest, StatesOfAKeptFolderAreTheProgramsOwn)
{
    TStoreBatch batch;
    // Settling at the very time of the phone's sighting records it as here. The true passed below
    // makes the listing keep that state, although at Now the sighting is 7200 seconds old and
    // would read as gone.
    presence_.Settle(Now - 7200, batch);
    // Two hours later, with the store's times not yet flushed, the program has not said otherwise.
    const auto rows = ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now, true);
    EXPECT_EQ(rows[1].State, EPresenceState::Here);
    EXPECT_EQ(rows[2].State, EPresenceState::Unknown);
}

TEST_F(DeviceListingTest, LastSeenIsTheNewestOfBothFamilies)
{
    // Heard at an IPv6 address after its last IPv4 sighting, which the presence was not told of.
    addresses6_.See(0x02fc00000005, *ParseIPv6("2001:db8::5"), Now - 90);
    EXPECT_EQ(DeviceLastSeen(presence_, addresses6_, 0x02fc00000005), Now - 90);
    EXPECT_EQ(DeviceLastSeen(presence_, addresses6_, 0x00000c123456), Now - 60) << "its IPv4 is the newer";
    EXPECT_EQ(DeviceLastSeen(presence_, addresses6_, 0x020000000009), 0);
    const auto rows = ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now);
    EXPECT_EQ(rows[1].LastSeen, Now - 90);
    EXPECT_EQ(rows[1].State, EPresenceState::Here);
}

TEST_F(DeviceListingTest, TextLinesUpByCharacters)
{
    const auto rows = ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now);
    EXPECT_EQ(DevicesText(rows),
              "MAC                NAME           STATE    LAST SEEN            IPV4       MAKER\n"
              "00-00-0c-12-34-56  Drucker Küche  here     2023-11-14 22:12+00  10.0.0.22\n"
              "02-fc-00-00-00-05  phone.lan      gone     2023-11-14 20:13+00  10.0.0.5\n"
              "02-00-00-00-00-09                 unknown                       10.0.0.9\n"
              "02-00-00-00-00-66                 here     2023-11-14 22:12+00\n");
    EXPECT_EQ(DevicesText(rows, EListingWidth::Wide),
              "MAC                NAME           STATE    LAST SEEN            IPV4       MAKER  FIRST SEEN           "
              "IPV6          AUTO NAME  AUTO NAME SOURCE\n"
              "00-00-0c-12-34-56  Drucker Küche  here     2023-11-14 22:12+00  10.0.0.22         2024-03-05 07:08+00  "
              "2001:db8::22  drucker    dhcp\n"
              "02-fc-00-00-00-05                 gone     2023-11-14 20:13+00  10.0.0.5          2023-11-30 18:00+00  "
              "              phone.lan  dns\n"
              "02-00-00-00-00-09                 unknown                       10.0.0.9          2023-11-30 00:00+00\n"
              "02-00-00-00-00-66                 here     2023-11-14 22:12+00                    2023-11-14 22:12+00  "
              "fe80::66\n");
    // The reader's language, for headings and states alike.
    const TListingWords german = [](std::string_view english) {
        return english == "STATE" ? std::string("ZUSTAND") : english == "here" ? "da" : std::string(english);
    };
    EXPECT_EQ(DevicesText({rows[0]}, EListingWidth::Narrow, german),
              "MAC                NAME           ZUSTAND  LAST SEEN            IPV4       MAKER\n"
              "00-00-0c-12-34-56  Drucker Küche  da       2023-11-14 22:12+00  10.0.0.22\n");
}

TEST_F(DeviceListingTest, JSONHasNullsForTimesNeverSeen)
{
    const std::string json = DevicesJSON(ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now));
    EXPECT_NE(json.find("    {\n"
                        "        \"mac\": \"02-00-00-00-00-09\",\n"
                        "        \"name\": \"\",\n"
                        "        \"maker\": \"\",\n"
                        "        \"state\": \"unknown\",\n"
                        "        \"last_seen\": null,\n"
                        "        \"ipv4\": \"10.0.0.9\",\n"
                        "        \"first_seen\": \"2023-11-30T00:00:00Z\",\n"
                        "        \"first_seen_local\": \"2023-11-30T00:00:00\",\n"
                        "        \"ipv6\": [],\n"
                        "        \"auto_name\": \"\",\n"
                        "        \"auto_name_source\": \"\"\n"
                        "    },\n"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"last_seen\": \"2023-11-14T22:12:20Z\""), std::string::npos);
    EXPECT_NE(json.find("\"auto_name\": \"drucker\",\n        \"auto_name_source\": \"dhcp\""), std::string::npos);
    // Seen last first.
    EXPECT_NE(json.find("\"ipv6\": [\"2001:db8::22\", \"fe80::20c:12ff:fe34:5656\"]"), std::string::npos) << json;
    EXPECT_EQ(DevicesJSON({}), "[]\n");
}

// The zone a listing is read in: people get its local time with the offset, scripts UTC.
struct TZoneCase {
    const char* Name;
    const char* Zone;  // POSIX TZ, so that no zone database is needed
    DateTimeParts FirstSeenLocal;
    const char* LastSeenText;
    const char* FirstSeenJSON;
};

class ListingZoneTest : public testing::TestWithParam<TZoneCase> {
protected:
    void SetUp() override
    {
        if (const char* zone = std::getenv("TZ"))
            zone_ = zone;
        setenv("TZ", GetParam().Zone, 1);
        tzset();
    }
    void TearDown() override
    {
        zone_ ? setenv("TZ", zone_->c_str(), 1) : unsetenv("TZ");
        tzset();
    }

    std::optional<std::string> zone_;
};

TEST_P(ListingZoneTest, TextIsLocalWithItsOffsetAndJSONIsUTC)
{
    TDeviceListingRow row;
    row.MAC = "02-00-00-00-00-01";
    row.LastSeen = Now;
    row.FirstSeen = EncodeDateTime(GetParam().FirstSeenLocal);
    const std::string text = DevicesText({row});
    EXPECT_NE(text.find(std::string("  ") + GetParam().LastSeenText + "\n"), std::string::npos) << text;
    const std::string wide = DevicesText({row}, EListingWidth::Wide);
    EXPECT_NE(wide.find(GetParam().LastSeenText), std::string::npos) << wide;
    const std::string json = DevicesJSON({row});
    EXPECT_NE(json.find("\"last_seen\": \"2023-11-14T22:13:20Z\""), std::string::npos) << json;
    EXPECT_NE(json.find(std::string("\"first_seen\": \"") + GetParam().FirstSeenJSON + "\""), std::string::npos)
        << json;
}

INSTANTIATE_TEST_SUITE_P(
    Zones, ListingZoneTest,
    testing::Values(TZoneCase{"utc", "UTC0", {2023, 11, 14, 22, 13, 20}, "2023-11-14 22:13+00", "2023-11-14T22:13:20Z"},
                    TZoneCase{"winter_in_berlin",
                              "CET-1CEST,M3.5.0,M10.5.0/3",
                              {2023, 11, 14, 23, 13, 20},
                              "2023-11-14 23:13+01",
                              "2023-11-14T22:13:20Z"},
                    // A first sighting in summer is an hour further from UTC than the last one in winter.
                    TZoneCase{"summer_in_berlin",
                              "CET-1CEST,M3.5.0,M10.5.0/3",
                              {2023, 7, 1, 12, 0, 0},
                              "2023-11-14 23:13+01",
                              "2023-07-01T10:00:00Z"},
                    TZoneCase{"half_hours_ahead",
                              "IST-5:30",
                              {2023, 11, 15, 3, 43, 20},
                              "2023-11-15 03:43+05:30",
                              "2023-11-14T22:13:20Z"},
                    TZoneCase{
                        "behind", "<-03>3", {2023, 11, 14, 19, 13, 20}, "2023-11-14 19:13-03", "2023-11-14T22:13:20Z"}),
    [](const testing::TestParamInfo<TZoneCase>& info) { return std::string(info.param.Name); });

// Characters a line holds on a terminal: each UTF-8 sequence counts once.
std::size_t Columns(std::string_view line)
{
    return static_cast<std::size_t>(std::ranges::count_if(line, [](char c) { return (c & 0xc0) != 0x80; }));
}

TEST(NarrowListingTest, FitsAHundredColumnsByCuttingNamesOnly)
{
    TDeviceListingRow row;
    row.MAC = "02-00-00-00-00-01";
    row.Name = "Wohnzimmer – Fernseher von Anna und Ben, zweiter Stock links";
    row.Maker = "Hon Hai Precision Ind. Co.,Ltd. (Foxconn Interconnect Technology)";
    row.State = EPresenceState::Quiet;
    row.LastSeen = Now;
    row.IPv4 = "198.51.100.200";
    TDeviceListingRow other = row;
    other.MAC = "02-00-00-00-00-02";
    other.Name = "tv";
    other.Maker = "Acme";
    const std::string narrow = DevicesText({row, other});
    std::size_t at = 0;
    for (std::size_t end = narrow.find('\n'); end != std::string::npos; at = end + 1, end = narrow.find('\n', at))
        EXPECT_LE(Columns(std::string_view(narrow).substr(at, end - at)), 100u) << narrow;
    // The address, IPv4 and time stay whole; the names end in "…".
    EXPECT_NE(narrow.find("02-00-00-00-00-01  Wohnzimmer"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("…  quiet"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("198.51.100.200  Hon Hai"), std::string::npos) << narrow;
    EXPECT_EQ(narrow.find(row.Name), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("02-00-00-00-00-02  tv "), std::string::npos) << narrow;
    const std::string wide = DevicesText({row, other}, EListingWidth::Wide);
    EXPECT_NE(wide.find(row.Name), std::string::npos) << wide;
    EXPECT_NE(wide.find(row.Maker), std::string::npos) << wide;
    EXPECT_EQ(wide.find("…"), std::string::npos) << wide;
}

// A device told by its IPv6 must be found in the history however its listing wrote the address.
TEST(HistoryHoldsTest, FindsTheAddressInTheFormsListingsWrite)
{
    TMACList history;
    // The four spellings pair dashes and colons with lower-case and upper-case digits, and each is
    // then looked up by its number.
    for (const char* mac : {"02-00-00-00-00-0a", "02:00:00:00:00:0B", "02-00-00-00-00-0C", "02:00:00:00:00:0d"})
        history.Add(mac, {IPText("10.0.0.1"), 1});
    for (const std::uint64_t mac : {0x02000000000aull, 0x02000000000bull, 0x02000000000cull, 0x02000000000dull})
        EXPECT_TRUE(HistoryHolds(history, mac)) << std::hex << mac;
    EXPECT_FALSE(HistoryHolds(history, 0x02000000000e));
}

}  // namespace
}  // namespace brellion
