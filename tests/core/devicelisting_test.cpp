#include <string>

#include <gtest/gtest.h>

#include "datetime.h"
#include "devicelisting.h"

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
    }

    TMACList history_;
    TDeviceNames names_{"unused.csv"};
    TPresence presence_;
};

TEST_F(DeviceListingTest, StatesAreDecidedAtNowFromTheStoredTimes)
{
    const auto rows = ListDevices(history_, names_, presence_, {}, Now);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].State, EPresenceState::Here);
    EXPECT_EQ(rows[0].IPv4, "10.0.0.22");
    EXPECT_EQ(rows[1].State, EPresenceState::Gone);
    EXPECT_EQ(rows[2].State, EPresenceState::Unknown);
    presence_.SetWish(0x02fc00000005, 0, false);
    EXPECT_EQ(ListDevices(history_, names_, presence_, {}, Now)[1].State, EPresenceState::Quiet);
}

TEST_F(DeviceListingTest, StatesOfAKeptFolderAreTheProgramsOwn)
{
    TStoreBatch batch;
    presence_.Settle(Now - 7200, batch);
    // Two hours later, with the store's times not yet flushed, the program has not said otherwise.
    const auto rows = ListDevices(history_, names_, presence_, {}, Now, true);
    EXPECT_EQ(rows[1].State, EPresenceState::Here);
    EXPECT_EQ(rows[2].State, EPresenceState::Unknown);
}

TEST_F(DeviceListingTest, TextLinesUpByCharacters)
{
    EXPECT_EQ(
        DevicesText(ListDevices(history_, names_, presence_, {}, Now)),
        "MAC                NAME           MAKER  STATE    LAST SEEN (UTC)       IPV4       FIRST SEEN\n"
        "00-00-0c-12-34-56  Drucker Küche         here     2023-11-14T22:12:20Z  10.0.0.22  2024-03-05T07:08:09\n"
        "02-fc-00-00-00-05                        gone     2023-11-14T20:13:20Z  10.0.0.5   2023-11-30T18:00:01\n"
        "02-00-00-00-00-09                        unknown                        10.0.0.9   2023-11-30T00:00:00\n");
}

TEST_F(DeviceListingTest, JSONHasNullsForTimesNeverSeen)
{
    const std::string json = DevicesJSON(ListDevices(history_, names_, presence_, {}, Now));
    EXPECT_NE(json.find("    {\n"
                        "        \"mac\": \"02-00-00-00-00-09\",\n"
                        "        \"name\": \"\",\n"
                        "        \"maker\": \"\",\n"
                        "        \"state\": \"unknown\",\n"
                        "        \"last_seen\": null,\n"
                        "        \"ipv4\": \"10.0.0.9\",\n"
                        "        \"first_seen\": \"2023-11-30T00:00:00\"\n"
                        "    }\n]\n"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"last_seen\": \"2023-11-14T22:12:20Z\""), std::string::npos);
    EXPECT_EQ(DevicesJSON({}), "[]\n");
}

}  // namespace
}  // namespace brellion
