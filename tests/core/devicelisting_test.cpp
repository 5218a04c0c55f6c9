#include "devicelisting.h"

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
    presence_.SetWish(0x02fc00000005, 0, false);
    EXPECT_EQ(ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now)[1].State,
              EPresenceState::Quiet);
}

TEST_F(DeviceListingTest, StatesOfAKeptFolderAreTheProgramsOwn)
{
    TStoreBatch batch;
    presence_.Settle(Now - 7200, batch);
    // Two hours later, with the store's times not yet flushed, the program has not said otherwise.
    const auto rows = ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now, true);
    EXPECT_EQ(rows[1].State, EPresenceState::Here);
    EXPECT_EQ(rows[2].State, EPresenceState::Unknown);
}

TEST_F(DeviceListingTest, TextLinesUpByCharacters)
{
    EXPECT_EQ(
        DevicesText(ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now)),
        "MAC                NAME           MAKER  STATE    LAST SEEN (UTC)       IPV4       FIRST SEEN           IPV6"
        "          AUTO NAME  AUTO NAME SOURCE\n"
        "00-00-0c-12-34-56  Drucker Küche         here     2023-11-14T22:12:20Z  10.0.0.22  2024-03-05T07:08:09  "
        "2001:db8::22  drucker    dhcp\n"
        "02-fc-00-00-00-05                        gone     2023-11-14T20:13:20Z  10.0.0.5   2023-11-30T18:00:01  "
        "              phone.lan  dns\n"
        "02-00-00-00-00-09                        unknown                        10.0.0.9   2023-11-30T00:00:00\n"
        "02-00-00-00-00-66                        here     2023-11-14T22:12:50Z             2023-11-14T22:12:50  "
        "fe80::66\n");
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
                        "        \"first_seen\": \"2023-11-30T00:00:00\",\n"
                        "        \"ipv6\": [],\n"
                        "        \"auto_name\": \"\",\n"
                        "        \"auto_name_source\": \"\",\n"
                        "        \"kind\": \"unknown\",\n"
                        "        \"system\": \"\",\n"
                        "        \"model\": \"\",\n"
                        "        \"kind_confidence\": 0\n"
                        "    },\n"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"last_seen\": \"2023-11-14T22:12:20Z\""), std::string::npos);
    EXPECT_NE(json.find("\"auto_name\": \"drucker\",\n        \"auto_name_source\": \"dhcp\""), std::string::npos);
    // Seen last first.
    EXPECT_NE(json.find("\"ipv6\": [\"2001:db8::22\", \"fe80::20c:12ff:fe34:5656\"]"), std::string::npos) << json;
    EXPECT_EQ(DevicesJSON({}), "[]\n");
}

TEST_F(DeviceListingTest, KindSystemModelAndConfidenceComeLast)
{
    const auto recognition = [](std::uint64_t mac) {
        TRecognition recognised;
        if (mac == 0x00000c123456)
            recognised = {EKind::Printer, "HP Jetdirect", "LaserJet \"M404\"", 85, {}};
        return recognised;
    };
    const auto rows = ListDevices(history_, names_, autoNames_, presence_, addresses6_, {}, Now, false, recognition);
    EXPECT_EQ(rows[0].Kind, "printer");
    EXPECT_EQ(rows[1].Kind, "unknown");
    const std::string json = DevicesJSON(rows);
    EXPECT_NE(json.find("        \"auto_name_source\": \"dhcp\",\n"
                        "        \"kind\": \"printer\",\n"
                        "        \"system\": \"HP Jetdirect\",\n"
                        "        \"model\": \"LaserJet \\\"M404\\\"\",\n"
                        "        \"kind_confidence\": 85\n"
                        "    }"),
              std::string::npos)
        << json;
}

// A device told by its IPv6 must be found in the history however its listing wrote the address.
TEST(HistoryHoldsTest, FindsTheAddressInTheFormsListingsWrite)
{
    TMACList history;
    for (const char* mac : {"02-00-00-00-00-0a", "02:00:00:00:00:0B", "02-00-00-00-00-0C", "02:00:00:00:00:0d"})
        history.Add(mac, {IPText("10.0.0.1"), 1});
    for (const std::uint64_t mac : {0x02000000000aull, 0x02000000000bull, 0x02000000000cull, 0x02000000000dull})
        EXPECT_TRUE(HistoryHolds(history, mac)) << std::hex << mac;
    EXPECT_FALSE(HistoryHolds(history, 0x02000000000e));
}

}  // namespace
}  // namespace brellion
