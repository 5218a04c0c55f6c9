#include "capture.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

namespace brellion {
namespace {

struct ExtractCase {
    const char* name;
    std::string line;
    std::string ip;
    std::string mac;

    friend void PrintTo(const ExtractCase& c, std::ostream* out) { *out << c.name; }
};

class ExtractTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTest, TakesTheColumnsThatExist)
{
    EXPECT_EQ(ExtractIP(GetParam().line), GetParam().ip);
    EXPECT_EQ(ExtractMAC(GetParam().line), GetParam().mac);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractTest,
    testing::Values(ExtractCase{"FullRow", "  192.168.1.1           00-11-22-33-44-55     dynamic", "192.168.1.1    ",
                                "00-11-22-33-44-55"},
                    ExtractCase{"LongestIP", "  192.168.100.100       00-11-22-33-44-55     static", "192.168.100.100",
                                "00-11-22-33-44-55"},
                    ExtractCase{"ShorterThanTheAddressColumn", "  10.0.0.1", "10.0.0.1", ""},
                    ExtractCase{"EndsInsideTheAddress", "  10.0.0.1              00-11", "10.0.0.1       ", "00-11"},
                    ExtractCase{"TwoCharacters", " .", "", ""}),
    [](const auto& info) { return info.param.name; });

class ReadArpCacheTest : public testing::Test {
protected:
    // Reads a listing into the history with a clock that counts 1, 2, 3...; true when it changed.
    bool Read(const std::string& listing)
    {
        WriteFile(capture_, listing);
        TCheckReport report;
        ReadArpCache(macList_, report, capture_, [this] { return ++clock_; });
        return report.Added();
    }

    // Every address with its IPs, trailing blanks shown as '_'.
    std::vector<std::string> History() const
    {
        std::vector<std::string> rows;
        for (std::size_t i = 0; i < macList_.Count(); ++i) {
            std::string row(macList_[i].MAC().View());
            for (const auto& entry : macList_[i].IPs.Entries()) {
                std::string ip(entry.IP.View());
                std::replace(ip.begin(), ip.end(), ' ', '_');
                row += " " + ip;
            }
            rows.push_back(row);
        }
        return rows;
    }

    TTempFolder folder_;
    std::filesystem::path capture_ = folder_ / "ArpCache.txt";
    TMACList macList_;
    double clock_ = 0;
};

TEST_F(ReadArpCacheTest, ReadsAListingWithHeadingsAndCarriageReturns)
{
    const std::string listing =
        "\r\nInterface: 192.168.1.10 --- 0xb\r\n"
        "  Internet Address      Physical Address      Type\r\n" +
        ListingRow("192.168.1.1", "00-11-22-33-44-55") + "\r\n" + ListingRow("192.168.100.100", "00-11-22-33-44-66") +
        "\r\n";
    EXPECT_TRUE(Read(listing));
    EXPECT_EQ(History(),
              (std::vector<std::string>{"00-11-22-33-44-55 192.168.1.1____", "00-11-22-33-44-66 192.168.100.100"}));
    EXPECT_EQ(macList_[0].IPs.LastTime(), 1);
    EXPECT_EQ(macList_[1].IPs.LastTime(), 1) << "the rows of one listing were taken at one moment";

    EXPECT_FALSE(Read(listing)) << "the same listing again adds nothing";
    EXPECT_EQ(macList_[0].IPs.Count(), 1u);
}

TEST_F(ReadArpCacheTest, AddsAnEntryOnlyWhenTheIPDiffersFromTheLast)
{
    Read(ListingRow("10.0.0.1", "aa-bb-cc-dd-ee-ff") + "\n");
    EXPECT_TRUE(Read(ListingRow("10.0.0.2", "AA-BB-CC-DD-EE-FF") + "\n")) << "capitals find the same address";
    EXPECT_TRUE(Read(ListingRow("10.0.0.1", "aa-bb-cc-dd-ee-ff") + "\n")) << "a returning IP is a change";
    EXPECT_FALSE(Read(ListingRow("10.0.0.1", "aa-bb-cc-dd-ee-ff")));
    EXPECT_EQ(History(), std::vector<std::string>{"aa-bb-cc-dd-ee-ff 10.0.0.1_______ 10.0.0.2_______ 10.0.0.1_______"});
}

TEST_F(ReadArpCacheTest, StampsEachListingThatAddsWithAReadingOfItsOwn)
{
    const std::string first =
        ListingRow("198.51.100.1", "02-00-5e-00-00-01") + "\n" + ListingRow("198.51.100.2", "02-00-5e-00-00-02") + "\n";
    Read(first);
    EXPECT_EQ(clock_, 1) << "one reading for the whole listing";
    Read(first);
    EXPECT_EQ(clock_, 1) << "a listing that adds nothing needs no reading";
    Read(ListingRow("198.51.100.3", "02-00-5e-00-00-01") + "\n" + ListingRow("198.51.100.4", "02-00-5e-00-00-04") +
         "\n");
    ASSERT_EQ(macList_.Count(), 3u);
    EXPECT_EQ(macList_[0].IPs.LastTime(), 2) << "the change";
    EXPECT_EQ(macList_[1].IPs.LastTime(), 1) << "the address left alone";
    EXPECT_EQ(macList_[2].IPs.LastTime(), 2) << "the new address";
}

TEST_F(ReadArpCacheTest, AnAddressUnderTwoInterfacesGainsOneEntryForEachIPOnce)
{
    const std::string listing = "Interface: 10.0.0.9 --- 0x2\n" + ListingRow("10.0.0.1", "aa-bb-cc-dd-ee-ff") +
                                "\nInterface: 10.1.0.9 --- 0x3\n" + ListingRow("10.1.0.1", "aa-bb-cc-dd-ee-ff") + "\n";
    WriteFile(capture_, listing);
    TCheckReport report;
    std::vector<TListedPair> listed = ReadArpCache(macList_, report, capture_, [this] { return ++clock_; });
    report = {};
    ReadArpCache(
        macList_, report, capture_, [this] { return ++clock_; }, {}, listed);
    EXPECT_FALSE(report.Added()) << "both IPs were listed at the previous check";
    ASSERT_EQ(macList_.Count(), 1u);
    EXPECT_EQ(macList_[0].IPs.Count(), 2u);
}

// A check after the first, given the pairs the first listed: whatever moved in the listing, each row
// still merges into its own address.
struct RelistCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> first;  // (IP, MAC) rows
    std::vector<std::pair<std::string, std::string>> second;
    std::vector<std::string> history;
};

class RelistTest : public ReadArpCacheTest, public testing::WithParamInterface<RelistCase> {
protected:
    std::vector<TListedPair> ReadRows(const std::vector<std::pair<std::string, std::string>>& rows,
                                      const std::vector<TListedPair>& previous)
    {
        std::string listing;
        for (const auto& [ip, mac] : rows)
            listing += ListingRow(ip, mac) + "\n";
        WriteFile(capture_, listing);
        TCheckReport report;
        return ReadArpCache(
            macList_, report, capture_, [this] { return ++clock_; }, {}, previous);
    }
};

TEST_P(RelistTest, EachRowMergesIntoItsOwnAddress)
{
    const auto& c = GetParam();
    ReadRows(c.second, ReadRows(c.first, {}));
    EXPECT_EQ(History(), c.history);
}

INSTANTIATE_TEST_SUITE_P(
    , RelistTest,
    testing::Values(
        RelistCase{"InAnotherOrder",
                   {{"10.0.0.1", "aa-bb-cc-dd-ee-01"}, {"10.0.0.2", "aa-bb-cc-dd-ee-02"}},
                   {{"10.0.0.3", "aa-bb-cc-dd-ee-02"}, {"10.0.0.1", "aa-bb-cc-dd-ee-01"}},
                   {"aa-bb-cc-dd-ee-01 10.0.0.1_______", "aa-bb-cc-dd-ee-02 10.0.0.2_______ 10.0.0.3_______"}},
        RelistCase{
            "WithANewRowFirst",
            {{"10.0.0.1", "aa-bb-cc-dd-ee-01"}, {"10.0.0.2", "aa-bb-cc-dd-ee-02"}},
            {{"10.0.0.9", "aa-bb-cc-dd-ee-03"}, {"10.0.0.1", "aa-bb-cc-dd-ee-01"}, {"10.0.0.5", "aa-bb-cc-dd-ee-02"}},
            {"aa-bb-cc-dd-ee-01 10.0.0.1_______", "aa-bb-cc-dd-ee-02 10.0.0.2_______ 10.0.0.5_______",
             "aa-bb-cc-dd-ee-03 10.0.0.9_______"}},
        RelistCase{"InCapitals",
                   {{"10.0.0.1", "aa-bb-cc-dd-ee-01"}, {"10.0.0.2", "aa-bb-cc-dd-ee-02"}},
                   {{"10.0.0.4", "AA-BB-CC-DD-EE-01"}, {"10.0.0.2", "aa-bb-cc-dd-ee-02"}},
                   {"aa-bb-cc-dd-ee-01 10.0.0.1_______ 10.0.0.4_______", "aa-bb-cc-dd-ee-02 10.0.0.2_______"}}),
    [](const auto& info) { return info.param.name; });

// Only a data file holds an address twice; the check merges into whichever of its items comes first
// now, even when the previous listing's pair is the other.
TEST_F(RelistTest, AnAddressHeldTwiceMergesIntoTheFirstInTheCurrentOrder)
{
    {
        TMACList::TBulkAdd bulk(macList_, 3);
        bulk.Room()[0] = {IPText("10.0.0.1       "), 5};
        bulk.Add(MACText("aa-bb-cc-dd-ee-01"), 1);
        bulk.Room()[0] = {IPText("10.0.0.7       "), 1};
        bulk.Add(MACText("aa-bb-cc-dd-ee-07"), 1);
        bulk.Room()[0] = {IPText("10.0.0.2       "), 3};
        bulk.Add(MACText("aa-bb-cc-dd-ee-01"), 1);
    }
    macList_.Sort();
    const auto listed = ReadRows({{"10.0.0.1", "aa-bb-cc-dd-ee-01"}}, {});
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].item, &macList_[0]);
    // The other item becomes the newer one, and so the first.
    macList_[1].IPs.AddIP("10.0.0.3       ", 10);
    macList_.Sort();
    ReadRows({{"10.0.0.1", "aa-bb-cc-dd-ee-01"}}, listed);
    EXPECT_EQ(History(),
              (std::vector<std::string>{"aa-bb-cc-dd-ee-01 10.0.0.2_______ 10.0.0.3_______ 10.0.0.1_______",
                                        "aa-bb-cc-dd-ee-01 10.0.0.1_______", "aa-bb-cc-dd-ee-07 10.0.0.7_______"}));
}

TEST_F(ReadArpCacheTest, SkipsLinesThatAreNoEntry)
{
    EXPECT_FALSE(
        Read("Interface: 10.0.0.9 --- 0x2\n"
             "  Internet Address      Physical Address      Type\n"
             "\n"
             "10.0.0.1                aa-bb-cc-dd-ee-ff     dynamic\n"
             "  no dot in this line   aa-bb-cc-dd-ee-ff\n"));
    EXPECT_EQ(macList_.Count(), 0u);
}

struct RowFormCase {
    const char* name;
    std::string line;
    bool taken;

    friend void PrintTo(const RowFormCase& c, std::ostream* out) { *out << c.name; }
};

class RowFormTest : public ReadArpCacheTest, public testing::WithParamInterface<RowFormCase> {};

TEST_P(RowFormTest, TakesOnlyRowsWithADottedIPAndSixHexPairs)
{
    const RowFormCase& c = GetParam();
    WriteFile(capture_, "\nInterface: 198.51.100.10 --- eth0\n  Internet Address      Physical Address      Type\n" +
                            c.line + "\n" + ListingRow("198.51.100.9", "02-00-5e-00-00-09") + "\n");
    TCheckReport report;
    ReadArpCache(macList_, report, capture_, [this] { return ++clock_; });
    EXPECT_EQ(macList_.Count(), c.taken ? 2u : 1u);
    EXPECT_EQ(macList_.IndexOf("02-00-5e-00-00-09"), c.taken ? 1 : 0) << "the rows after it are read";
    EXPECT_EQ(report.SkippedRows, c.taken ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowFormTest,
    testing::Values(
        RowFormCase{"Dashes", ListingRow("198.51.100.1", "0a-bb-cc-dd-ee-ff"), true},
        RowFormCase{"ColonsInCapitals", ListingRow("198.51.100.1", "0A:BB:CC:DD:EE:FF"), true},
        RowFormCase{"MixedCase", ListingRow("198.51.100.1", "0a-Bb-cC-dd-EE-ff"), true},
        RowFormCase{"LongestIP", ListingRow("255.255.255.255", "02-00-5e-00-00-01"), true},
        RowFormCase{"ShortestIP", ListingRow("1.2.3.4", "02-00-5e-00-00-01"), true},
        RowFormCase{"TrailingBlanks", ListingRow("198.51.100.1", "02-00-5e-00-00-01") + "   ", true},
        RowFormCase{"EndsWithTheAddress", "  198.51.100.1          02-00-5e-00-00-01", true},
        RowFormCase{"NoAddress", "  198.51.100.1", false},
        RowFormCase{"AddressCutShort", "  198.51.100.1          02-00-5e", false},
        RowFormCase{"EmptyAddress", ListingRow("198.51.100.1", ""), false},
        // What a router's interface name holding a line break and a terminal escape made of a heading.
        RowFormCase{"MarkupAndEscapeAsIP", "  <b>.</b>\x1b[2J", false},
        RowFormCase{"IPWiderThanItsColumns", "  99999999999999999999.1.1.102-00-5e-00-00-01     dynamic", false},
        RowFormCase{"IPCutAtTheColumnsEdge", "  255.255.255.2551      02-00-5e-00-00-01     dynamic", false},
        RowFormCase{"FourDigitPart", ListingRow("198.51.1000.1", "02-00-5e-00-00-01"), false},
        RowFormCase{"ThreeParts", ListingRow("198.51.100", "02-00-5e-00-00-01"), false},
        RowFormCase{"FiveParts", ListingRow("1.2.3.4.5", "02-00-5e-00-00-01"), false},
        RowFormCase{"EmptyPart", ListingRow("198..100.1", "02-00-5e-00-00-01"), false},
        RowFormCase{"LetterInIP", ListingRow("198.51.100.a", "02-00-5e-00-00-01"), false},
        RowFormCase{"TextAfterTheIP", ListingRow("198.51.100.1 x", "02-00-5e-00-00-01"), false},
        RowFormCase{"NotHexadecimal", ListingRow("198.51.100.1", "02-00-5e-00-00-0g"), false},
        RowFormCase{"DotsBetweenPairs", ListingRow("198.51.100.1", "02.00.5e.00.00.01"), false},
        RowFormCase{"ControlByteInAddress",
                    ListingRow("198.51.100.1",
                               "02-00-5e-00-00-\x1b"
                               "1"),
                    false},
        RowFormCase{"ByteAbove127ForTheLastDigit", ListingRow("198.51.100.1", "02-00-5e-00-00-0\xb5"), false},
        RowFormCase{"LongerAddressCut", ListingRow("198.51.100.1", "02-00-5e-00-00-01-07"), false}),
    [](const auto& info) { return info.param.name; });

TEST_F(ReadArpCacheTest, SkipsLinesLongerThan64KiBAndReadsOn)
{
    const std::string longTail(200'000, 'x');
    const std::string longestRow = ListingRow("10.0.0.3", "aa-bb-cc-dd-ee-33") + " ";
    EXPECT_TRUE(Read(std::string(100'000, 'y') + "\n" + ListingRow("10.0.0.1", "aa-bb-cc-dd-ee-ff") + longTail + "\n" +
                     ListingRow("10.0.0.2", "aa-bb-cc-dd-ee-00") + "\n" + longestRow +
                     std::string(64 * 1024 - longestRow.size(), 'z') + "\r\n" +
                     ListingRow("10.0.0.4", "aa-bb-cc-dd-ee-44") + std::string(64 * 1024, 'z') + "\n" +
                     ListingRow("10.0.0.5", "aa-bb-cc-dd-ee-55") + std::string(300'000, 'z')));
    EXPECT_EQ(History(),
              (std::vector<std::string>{"aa-bb-cc-dd-ee-00 10.0.0.2_______", "aa-bb-cc-dd-ee-33 10.0.0.3_______"}));
}

std::string Absolute(const std::filesystem::path& path)
{
    return std::filesystem::absolute(path).string();
}

struct UnreadableCase {
    const char* name;
    // Makes what stands at the path; false when the system does not allow it here.
    std::function<bool(const std::filesystem::path&)> make;
    std::error_code code;
    std::string firstLine;

    friend void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.name; }
};

class UnreadableCaptureTest : public ReadArpCacheTest, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableCaptureTest, IsAnErrorAtOnceNamingTheFile)
{
    const UnreadableCase& c = GetParam();
    if (!c.make(capture_))
        GTEST_SKIP() << "cannot make it here";
    TCheckReport report;
    const auto start = std::chrono::steady_clock::now();
    ExpectHistoryError([&] { ReadArpCache(macList_, report, capture_); }, c.code,
                       c.firstLine + "\n" + Absolute(capture_));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the read did not wait";
    EXPECT_FALSE(report.Added());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableCaptureTest,
    testing::Values(UnreadableCase{"Missing", [](const auto&) { return true; }, IOCode::FileNotFound, "File not found"},
                    UnreadableCase{"Folder", [](const auto& path) { return std::filesystem::create_directory(path); },
                                   IOCode::AccessDenied, "File access denied"},
                    UnreadableCase{"PipeWithoutWriter",
                                   [](const auto& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
                                   std::make_error_code(std::errc::invalid_argument), "Not a regular file"},
                    UnreadableCase{"Device",
                                   [](const auto& path) {
                                       std::filesystem::create_symlink("/dev/zero", path);
                                       return true;
                                   },
                                   std::make_error_code(std::errc::invalid_argument), "Not a regular file"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ReadArpCacheTest, ARelativePathIsNamedInFull)
{
    TCheckReport report;
    const auto working = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Path());
    ExpectHistoryError([&] { ReadArpCache(macList_, report, "missing.txt"); }, IOCode::FileNotFound,
                       "File not found\n" + (std::filesystem::current_path() / "missing.txt").string());
    std::filesystem::current_path(working);
}

TEST_F(ReadArpCacheTest, AmongThousandsOfIPsReportsExactlyTheSharedOnes)
{
    // Enough distinct IPs that some share a bit of the quick first test, which must not count.
    std::string listing;
    char mac[18];
    for (int i = 0; i < 6000; ++i) {
        std::snprintf(mac, sizeof mac, "02-00-5e-00-%02x-%02x", i / 256, i % 256);
        listing += ListingRow("198.51." + std::to_string(i / 250) + "." + std::to_string(i % 250), mac) + "\n";
    }
    listing +=
        ListingRow("198.51.7.7", "02-00-5e-01-00-01") + "\n" + ListingRow("198.51.20.3", "02-00-5e-01-00-02") + "\n";
    WriteFile(capture_, listing);
    TCheckReport report;
    ReadArpCache(macList_, report, capture_, [this] { return ++clock_; });
    ASSERT_EQ(report.SharedIPs.size(), 2u);
    EXPECT_EQ(report.SharedIPs[0].IP.View(), "198.51.7.7     ");
    EXPECT_EQ(report.SharedIPs[0].MACs,
              (std::vector<MACText>{MACText("02-00-5e-00-06-dd"), MACText("02-00-5e-01-00-01")}));
    EXPECT_EQ(report.SharedIPs[1].IP.View(), "198.51.20.3    ");
}

}  // namespace
}  // namespace brellion
