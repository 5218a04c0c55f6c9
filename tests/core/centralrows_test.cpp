#include "centralrows.h"

#include <gtest/gtest.h>
#include <string>

#include "centralexport.h"
#include "centralstore.h"
#include "devicelisting.h"
#include "export.h"
#include "outsidetext.h"
#include "postgrescluster.h"

namespace brellion {
namespace {

// What a terminal would act on, or what would turn a line around; line ends aside.
bool HoldsHidden(std::string_view text)
{
    while (!text.empty()) {
        const TDecoded decoded = DecodeUTF8(text);
        if (decoded.Length == 0 || (IsHidden(decoded.Code) && decoded.Code != '\n' && decoded.Code != '\r'))
            return true;
        text.remove_prefix(decoded.Length);
    }
    return false;
}

const std::string Escapes = "\x1b]52;c;ZXZpbA==\a\x1b[2J\x1b[31mFAKE OUTPUT";

// A central store that someone who can write to the database filled with hostile rows: escapes in
// names and IPs, a name of 20 MB among ordinary rows, bidi and line separators, MACs in odd forms.
class HostileRowsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { cluster_ = new TPostgresCluster; }
    static void TearDownTestSuite() { delete cluster_; }

    void SetUp() override
    {
        TCentralStore(cluster_->ConnInfo(), "site1");
        pg::TConnection connection(cluster_->ConnInfo());
        connection.Execute(
            "TRUNCATE devices, sightings, addresses6, auto_names, sites;"
            "INSERT INTO sites VALUES ('site1', 0), (E'evil\\u202Etxt.exe\\n', 0);"
            "INSERT INTO sightings VALUES ('site1', '02-00-00-00-00-01', '198.51.100.1', 1000, 2000, 1),"
            "  ('site1', '02-00-00-00-00-02', E'198.51.100.2\\x1b[2J', 1000, 2000, 1),"
            "  ('site1', '02-00-00-00-00-03', '198.51.100.3', 1000, 2000, 1),"
            "  ('site1', E'02-00-00-00-00-04\\x1b[31m', '198.51.100.4', 1000, 2000, 1),"
            "  ('site1', '02:00:00:00:00:05', '198.51.100.5', 1000, 2000, 1);"
            "INSERT INTO addresses6 VALUES ('site1', '02-00-00-00-00-03', E'2001:db8::3\\x07', 1000, 2000, 0, 0, "
            "false);"
            "INSERT INTO devices (site, mac, name) VALUES ('site1', '02-00-00-00-00-02', repeat('x', 20000000)),"
            "  ('site1', '02-00-00-00-00-03', E'Invoice\\u202Efdp.exe\\u2028two');"
            "INSERT INTO auto_names VALUES ('site1', '02-00-00-00-00-05', 1, E'fritz\\u200B.box\\x1b[0m', 1500);");
        connection.Query("INSERT INTO devices (site, mac, name) VALUES ('site1', '02-00-00-00-00-01', $1)", {Escapes});
        // What the devices are: a confidence past the most, a kind of no vocabulary, a system of
        // 20 MB and a model with escapes.
        connection.Execute(
            "UPDATE devices SET recognised_kind = 'printer', kind_confidence = 9999 WHERE mac = '02-00-00-00-00-01';"
            "UPDATE devices SET recognised_kind = E'fridge\\x1b[2J', kind = 77, kind_confidence = 50, "
            "  system = repeat('y', 20000000), model = E'Pixel\\u202E8\\x1b[2J' WHERE mac = '02-00-00-00-00-03';");
    }

    static TPostgresCluster* cluster_;
    pg::TConnection connection_{cluster_->ConnInfo()};
};

TPostgresCluster* HostileRowsTest::cluster_ = nullptr;

TEST_F(HostileRowsTest, DevicesComeCleanedBoundedAndInTheLocalForms)
{
    const std::vector<TDeviceListingRow> rows = CentralDevices(connection_, std::nullopt, {});
    ASSERT_EQ(rows.size(), 4u) << "the row whose MAC does not parse is passed over";
    EXPECT_EQ(rows[0].Name, "]52;c;ZXZpbA==[2J[31mFAKE OUTPUT");
    EXPECT_EQ(rows[1].Name, std::string(MostCentralText, 'x'));
    EXPECT_EQ(rows[1].IPv4, "") << "an IP that does not parse is none";
    EXPECT_EQ(rows[2].Name, "Invoicefdp.exetwo");
    EXPECT_TRUE(rows[2].IPv6.empty());
    EXPECT_EQ(rows[3].MAC, "02-00-00-00-00-05");
    EXPECT_EQ(rows[3].AutoName, "fritz.box[0m");
    const std::string text = DevicesText(rows);
    EXPECT_FALSE(HoldsHidden(text)) << text;
    EXPECT_LT(text.size(), 4096u);
    EXPECT_FALSE(HoldsHidden(DevicesJSON(rows)));
}

TEST_F(HostileRowsTest, WhatADeviceIsComesBoundedAndCleaned)
{
    const std::vector<TDeviceListingRow> rows = CentralDevices(connection_, "site1", {});
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].Kind, "printer");
    EXPECT_EQ(rows[0].KindConfidence, 100);
    EXPECT_EQ(rows[2].MAC, "02-00-00-00-00-03");
    EXPECT_EQ(rows[2].Kind, "unknown");
    EXPECT_EQ(rows[2].KindConfidence, 0) << "no confidence without a kind";
    EXPECT_LE(rows[2].System.size(), MostCentralText);
    EXPECT_FALSE(HoldsHidden(rows[2].Model)) << rows[2].Model;
    EXPECT_FALSE(HoldsHidden(DevicesJSON(rows)));
}

TEST_F(HostileRowsTest, SitesAndTheExportComeCleaned)
{
    EXPECT_EQ(CentralSites(connection_), (std::vector<std::string>{"eviltxt.exe", "site1"}));
    std::string csv;
    ExportSitesCSV(
        [&](const std::function<void(const TExportRow&)>& row) {
            ForEachCentralExportRow(connection_, std::nullopt, {}, row);
        },
        [&](std::string_view bytes) { csv += bytes; });
    EXPECT_FALSE(HoldsHidden(csv)) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << "the header and three pairs that parse: " << csv;
    EXPECT_LT(csv.size(), 4096u);
}

TEST_F(HostileRowsTest, AQueryPastTheRowBoundIsRefused)
{
    connection_.Query(
        "INSERT INTO sightings SELECT 'site2', n::text, '198.51.100.9', n, n, 1 "
        "FROM generate_series(1, $1::integer) n",
        {std::to_string(MostCentralRows)});
    try {
        CentralDevices(connection_, std::nullopt, {});
        FAIL() << "read past the bound";
    } catch (const THistoryError& error) {
        EXPECT_EQ(error.Code(), std::errc::file_too_large);
        EXPECT_EQ(std::string(error.what()), "The central store gave more than " + std::to_string(MostCentralRows) +
                                                 " rows for one query; nothing of it is read");
    }
    EXPECT_NO_THROW(CentralDevices(connection_, "site1", {}));
}

}  // namespace
}  // namespace brellion
