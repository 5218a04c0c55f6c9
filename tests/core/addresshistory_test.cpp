#include "addresshistory.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace brellion {
namespace {

// The history in a folder of its own, extended by a real capture script that hands over whatever
// listing the test wrote.
class AddressHistoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The script, the listing and the history file are all found by relative names, so the
        // working folder decides which history a test touches. It is put back in TearDown, before
        // folder_ is removed.
        working_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.Path());
        WriteFile(folder_ / "arp.bat", "#!/bin/sh\ncp listing.txt ArpCache.txt\n");
        ::chmod((folder_ / "arp.bat").c_str(), 0700);
    }
    void TearDown() override { std::filesystem::current_path(working_); }

    // One whole check over the rows given, at the next tick of the test's clock.
    TCheckReport CheckOver(const std::vector<std::string>& rows, TAddressHistory& history)
    {
        std::string listing =
            "\nInterface: 198.51.100.10 --- eth0\n  Internet Address      Physical Address      Type\n";
        for (const auto& row : rows)
            listing += row + "\n";
        WriteFile(folder_ / "listing.txt", listing);
        TAddressHistory::RunCapture({});
        // The clock goes up by one on each call, so the first time handed out is 45001 and later
        // ones are always greater, whatever the real time is.
        const TCheckReport report = history.Check([this] { return ++clock_; });
        history.Save();
        return report;
    }

    // The folder lives as long as one test, so no history carries over to the next.
    TTempFolder folder_;
    std::filesystem::path working_;
    double clock_ = 45000;
};

const std::string A = "02-00-5e-00-00-0a";
const std::string B = "02-00-5e-00-00-0b";

TEST_F(AddressHistoryTest, ReportsWhatEachCheckChanged)
{
    TAddressHistory history;
    history.Load();
    TCheckReport report = CheckOver({ListingRow("198.51.100.1", A)}, history);
    EXPECT_EQ(report.NewAddresses, (std::vector<TNewAddress>{{MACText(A), IPText("198.51.100.1   ")}}));
    EXPECT_TRUE(report.IPChanges.empty());
    EXPECT_TRUE(report.Sorted);

    report = CheckOver({ListingRow("198.51.100.1", A)}, history);
    EXPECT_FALSE(report.Added()) << "nothing new";
    EXPECT_FALSE(report.Sorted) << "nothing to sort";

    // From here the same address moves from .1 to .2 and back. Each report must name the IP held
    // just before as the old one, not the first ever seen.
    report = CheckOver({ListingRow("198.51.100.2", A)}, history);
    EXPECT_EQ(report.IPChanges,
              (std::vector<TIPChange>{{MACText(A), IPText("198.51.100.1   "), IPText("198.51.100.2   ")}}));

    report = CheckOver({ListingRow("198.51.100.1", A)}, history);
    EXPECT_EQ(report.IPChanges,
              (std::vector<TIPChange>{{MACText(A), IPText("198.51.100.2   "), IPText("198.51.100.1   ")}}))
        << "a returning IP is a change";
    EXPECT_TRUE(report.NewAddresses.empty());

    // Another instance of the history reads what the saves left.
    TAddressHistory reloaded;
    reloaded.Load();
    ASSERT_EQ(reloaded.MACList().Count(), 1u);
    // The entries are .1, .2 and .1 again: the unchanged second check added none, and the return
    // to .1 added its own.
    EXPECT_EQ(reloaded.MACList()[0].IPs.Count(), 3u);
}

TEST_F(AddressHistoryTest, ReportsAnIPThatTwoAddressesClaim)
{
    TAddressHistory history;
    // Four rows give three addresses, as the last repeats B in capital letters. Only .7 has more
    // than one claimant; .8 has a single one and must not be reported.
    const TCheckReport report =
        CheckOver({ListingRow("198.51.100.7", A), ListingRow("198.51.100.8", "02-00-5e-00-00-0c"),
                   ListingRow("198.51.100.7", B), ListingRow("198.51.100.7", "02-00-5E-00-00-0B")},
                  history);
    EXPECT_EQ(report.NewAddresses.size(), 3u);
    EXPECT_EQ(report.SharedIPs, (std::vector<TIPClaim>{{IPText("198.51.100.7   "), {MACText(A), MACText(B)}}}))
        << "one claim per IP, each address once";
}

TEST_F(AddressHistoryTest, ReportsTheHoldersOfWatchedIPs)
{
    TAddressHistory history;
    history.WatchIPs({IPText("198.51.100.1   "), IPText("198.51.100.9   ")});
    // B is listed before A although A sorts first, so the expected holder can only come from the
    // order of the listing.
    const TCheckReport report = CheckOver(
        {ListingRow("198.51.100.2", A), ListingRow("198.51.100.1", B), ListingRow("198.51.100.1", A)}, history);
    EXPECT_EQ(report.WatchedHolders, (std::vector<TIPHolder>{{IPText("198.51.100.1   "), MACText(B)}}))
        << "the first address listed holds it; an IP not listed has no holder";
}

TEST_F(AddressHistoryTest, TheSameAddressTwiceInTwoLetterCasesIsOneAddress)
{
    TAddressHistory history;
    // The two spellings must meet as one address in every part of the check: one new address, no
    // IP change, no shared IP and one item in the list.
    const TCheckReport report =
        CheckOver({ListingRow("198.51.100.1", "02-00-5E-00-00-0A"), ListingRow("198.51.100.1", A)}, history);
    EXPECT_EQ(report.NewAddresses,
              (std::vector<TNewAddress>{{MACText("02-00-5E-00-00-0A"), IPText("198.51.100.1   ")}}));
    EXPECT_TRUE(report.IPChanges.empty());
    EXPECT_TRUE(report.SharedIPs.empty()) << "one address claiming its IP twice is no conflict";
    EXPECT_EQ(history.MACList().Count(), 1u);
}

TEST_F(AddressHistoryTest, TheFirstCheckSortsAndSavesWhatWasLoaded)
{
    {
        TAddressHistory first;
        CheckOver({ListingRow("198.51.100.1", A), ListingRow("198.51.100.2", B)}, first);
    }
    // The second instance loads an empty file and then checks a listing without rows. Sorted can
    // therefore not come from added entries; it has to come from this being the instance's first
    // check.
    std::filesystem::remove(folder_ / "data.qtx");
    WriteFile(folder_ / "data.qtx", "");
    TAddressHistory second;
    second.Load();
    const TCheckReport report = CheckOver({}, second);
    EXPECT_FALSE(report.Added());
    EXPECT_TRUE(report.Sorted);
    EXPECT_FALSE(second.Unsaved());
}

TEST_F(AddressHistoryTest, AFailedSaveIsTriedAgainWithoutSortingAgain)
{
    TAddressHistory history;
    CheckOver({ListingRow("198.51.100.1", A)}, history);
    std::filesystem::remove(folder_ / "data.qtx");
    // A directory under the history file's name makes the save fail, even for root, whom file
    // permissions would not stop.
    std::filesystem::create_directory(folder_ / "data.qtx");
    // The check is run by hand here because CheckOver would go on to save, and the failure has to
    // come from the Save call below.
    WriteFile(folder_ / "listing.txt", ListingRow("198.51.100.2", A) + "\n");
    TAddressHistory::RunCapture({});
    const TCheckReport report = history.Check([this] { return ++clock_; });
    EXPECT_TRUE(report.Sorted);
    EXPECT_THROW(history.Save(), THistoryError);
    EXPECT_TRUE(history.Unsaved());

    std::filesystem::remove(folder_ / "data.qtx");
    // The listing adds nothing and the entries were sorted before the failed save, so only the
    // saving is still to do.
    EXPECT_FALSE(history.Check([this] { return ++clock_; }).Sorted) << "the same listing again";
    history.Save();
    EXPECT_FALSE(history.Unsaved());
    // The address has two entries, .1 from the first check and .2 from the one whose save failed,
    // which makes 96 bytes.
    EXPECT_EQ(std::filesystem::file_size(folder_ / "data.qtx"), 2u * 48);
}

TEST_F(AddressHistoryTest, ACaptureThatFailsPartWayLeavesItsEntriesToBeSaved)
{
    TAddressHistory history;
    CheckOver({}, history);
    // Writes the capture's result directly, without the script, so the next check has one new
    // entry and nothing saves it.
    WriteFile(folder_ / "ArpCache.txt", ListingRow("198.51.100.1", A) + "\n");
    history.Check([this] { return ++clock_; });
    std::filesystem::remove(folder_ / "ArpCache.txt");
    // With the file gone the check throws. It must not clear the mark that the earlier entry is
    // still unsaved.
    EXPECT_THROW(history.Check(), THistoryError);
    // The earlier check was not saved in this test; the flag survives the failed one.
    EXPECT_TRUE(history.Unsaved());
}

// One address's IPs in each check's listing, in listing order, and what the history then holds.
struct TSeveralIPsCase {
    std::string name;
    std::vector<std::vector<std::string>> checks;
    // The IPs of the address's entries after the last check, and the IP changes each check told.
    std::vector<std::string> entries;
    std::vector<std::size_t> changes;
    friend void PrintTo(const TSeveralIPsCase& c, std::ostream* out) { *out << c.name; }
};

class SeveralIPsTest : public AddressHistoryTest, public testing::WithParamInterface<TSeveralIPsCase> {};

TEST_P(SeveralIPsTest, AnAddressGainsAnEntryOnlyForAnIPItWasNotListedWith)
{
    const TSeveralIPsCase& c = GetParam();
    TAddressHistory history;
    std::vector<std::size_t> changes;
    for (const auto& ips : c.checks) {
        std::vector<std::string> rows;
        for (const auto& ip : ips)
            rows.push_back(ListingRow(ip, A));
        changes.push_back(CheckOver(rows, history).IPChanges.size());
    }
    std::vector<std::string> entries;
    for (const TIPEntry& entry : history.MACList()[0].IPs.Entries())
        entries.emplace_back(entry.IP.View().substr(0, entry.IP.View().find(' ')));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(changes, c.changes);
}

const std::string IP1 = "198.51.100.50";
const std::string IP2 = "198.51.100.51";
const std::string IP3 = "198.51.100.52";

INSTANTIATE_TEST_SUITE_P(
    Cases, SeveralIPsTest,
    testing::Values(
        TSeveralIPsCase{"TwoIPsSteady", {{IP1, IP2}, {IP1, IP2}, {IP2, IP1}, {IP1, IP2}}, {IP1, IP2}, {1, 0, 0, 0}},
        TSeveralIPsCase{
            "AStaleOldIPBesideANewOne", {{IP1}, {IP1, IP2}, {IP1, IP2}, {IP2, IP1}}, {IP1, IP2}, {0, 1, 0, 0}},
        TSeveralIPsCase{"TheOldOneLeaving", {{IP1}, {IP2, IP1}, {IP2}, {IP2}}, {IP1, IP2}, {0, 1, 0, 0}},
        TSeveralIPsCase{"OneAtATimeBackAndForth", {{IP1}, {IP2}, {IP1}}, {IP1, IP2, IP1}, {0, 1, 1}},
        TSeveralIPsCase{"ThreeIPsRotatingTheirOrder",
                        {{IP1, IP2, IP3}, {IP2, IP3, IP1}, {IP3, IP1, IP2}, {IP1, IP2, IP3}},
                        {IP1, IP2, IP3},
                        {2, 0, 0, 0}},
        TSeveralIPsCase{"ListedAgainAfterLeavingIsNew", {{IP1, IP2}, {IP2}, {IP2, IP1}}, {IP1, IP2, IP1}, {1, 0, 1}}),
    [](const auto& info) { return info.param.name; });

TEST_F(AddressHistoryTest, AFailedCheckKeepsTheListingTheNextOneComparesWith)
{
    TAddressHistory history;
    CheckOver({ListingRow(IP1, A), ListingRow(IP2, A)}, history);
    std::filesystem::remove(folder_ / "ArpCache.txt");
    EXPECT_THROW(history.Check(), THistoryError);
    EXPECT_TRUE(history.Listed().empty()) << "a failed check listed nobody";
    EXPECT_FALSE(CheckOver({ListingRow(IP1, A), ListingRow(IP2, A)}, history).Added());
}

// The 48-byte records of the history's file, in its order.
std::vector<std::string> Records(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> records;
    std::string record(48, '\0');
    while (in.read(record.data(), static_cast<std::streamsize>(record.size())))
        records.push_back(record);
    return records;
}

TEST_F(AddressHistoryTest, ARemovedAddressLeavesTheFileAndTheOthersRecordsStayAsTheyWere)
{
    const std::string C = "02-00-5e-00-00-0c";
    TAddressHistory history;
    CheckOver({ListingRow(IP1, A), ListingRow(IP2, B), ListingRow(IP3, C)}, history);
    CheckOver({ListingRow(IP3, A), ListingRow(IP1, B), ListingRow(IP2, C)}, history);
    const std::vector<std::string> before = Records(folder_ / "data.qtx");
    ASSERT_EQ(before.size(), 6U);

    // Another letter case names the same address.
    EXPECT_EQ(history.Remove("02-00-5E-00-00-0B"), 1U);
    EXPECT_EQ(history.Remove(B), 0U);
    EXPECT_TRUE(history.Listed().empty()) << "the last listing pointed at the removed item";
    EXPECT_TRUE(history.Unsaved());
    history.Save();

    const std::vector<std::string> after = Records(folder_ / "data.qtx");
    ASSERT_EQ(after.size(), 4U);
    EXPECT_TRUE(std::ranges::includes(before, after, [&](const std::string& a, const std::string& b) {
        return std::ranges::find(before, a) < std::ranges::find(before, b);
    })) << "every record left is one of before, in its order";
    TAddressHistory loaded;
    loaded.Load();
    ASSERT_EQ(loaded.MACList().Count(), 2U);
    EXPECT_EQ(loaded.MACList().IndexOf(B), -1);
    for (const std::string& mac : {A, C}) {
        const long index = loaded.MACList().IndexOf(mac);
        ASSERT_GE(index, 0) << mac;
        EXPECT_EQ(loaded.MACList()[static_cast<std::size_t>(index)].IPs.Count(), 2U) << mac;
    }

    // Seen again, the address comes back as a new one with a single entry.
    const TCheckReport report = CheckOver({ListingRow(IP1, B)}, history);
    EXPECT_TRUE(report.Added());
    const long back = history.MACList().IndexOf(B);
    ASSERT_GE(back, 0);
    EXPECT_EQ(history.MACList()[static_cast<std::size_t>(back)].IPs.Count(), 1U);
}

}  // namespace
}  // namespace brellion
