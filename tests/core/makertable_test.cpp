#include "makertable.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testsupport.h"

namespace brellion {
namespace {

const std::string Local(LocalAddressText);

struct LookupCase {
    const char* name;
    std::string mac;
    std::string maker;

    friend void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }
};

class LookupTest : public testing::TestWithParam<LookupCase> {
protected:
    // Runs once before the cases of this suite, which then share the table and just read from it.
    static void SetUpTestSuite() { table_ = TMakerTable::Load({TEST_DATA_DIR "/ieee-data"}); }

    static inline TMakerTable table_;
};

TEST_P(LookupTest, NamesTheLongestListedPrefix)
{
    EXPECT_EQ(table_.Lookup(GetParam().mac), GetParam().maker);
}

// 70-B3-D5-1F-2A-BC finds the nine-digit prefix 70B3D51F2. With 3A as the fifth byte the seven
// digits 70B3D51 still match, and with 2F as the fourth just the six digits 70B3D5 do. Bit 0x02 of
// the first byte marks a locally administered address; it is set in 02 and in da, so those rows
// expect Local. Malformed addresses give empty text rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Fixture, LookupTest,
    testing::Values(
        LookupCase{"QuotedNameWithComma", "00-00-0C-12-34-56", "Cisco Systems, Inc"},
        LookupCase{"ColonsAndLowerCase", "00:00:0c:12:34:56", "Cisco Systems, Inc"},
        LookupCase{"MixedCase", "00-00-0c-Ab-cD-eF", "Cisco Systems, Inc"},
        LookupCase{"BlanksAround", "  00-00-0C-12-34-56 ", "Cisco Systems, Inc"},
        LookupCase{"ThirtySixBitsFirst", "70-B3-D5-1F-2A-BC", "TELEPLATFORMS"},
        LookupCase{"TwentyEightBitsNext", "70-B3-D5-1F-3A-BC", "Labman Automation"},
        LookupCase{"TwentyFourBitsLast", "70-B3-D5-2F-2A-BC", "IEEE Registration Authority"},
        LookupCase{"OlderThirtySixBitRegistry", "00-50-C2-7D-51-23", "DEUTA-WERKE GmbH"},
        LookupCase{"DoubledQuotes", "00-1E-FC-00-00-01", "JSC \"MASSA-K\""},
        LookupCase{"BlanksInsideQuotes", "48-29-E4-00-00-01", "ZAO \"NPK Rotek\""},
        LookupCase{"NameAcrossLines", "3C-B0-7E-00-00-01", "Arounds Intelligent Equipment Co., Ltd."},
        LookupCase{"LineBreakInQuotesStartsNoRow", "5C-DE-F0-00-00-01", ""},
        LookupCase{"RepeatedPrefixKeepsTheFirstName", "08-00-30-00-00-01", "NETWORK RESEARCH CORPORATION"},
        LookupCase{"UnlistedPrefix", "00-11-22-33-44-55", ""},
        LookupCase{"LocallyAdministered", "02-FC-00-00-00-05", Local},
        LookupCase{"RandomisedPhoneAddress", "da:a1:19:5b:2c:7e", Local},
        LookupCase{"LocalEvenWhenListed", "02-60-8C-01-02-03", Local}, LookupCase{"Empty", "", ""},
        LookupCase{"OnlyBlanks", "                 ", ""}, LookupCase{"FiveGroups", "00-00-0C-12-34", ""},
        LookupCase{"SevenGroups", "00-00-0C-12-34-56-78", ""}, LookupCase{"NotHex", "00-00-0C-12-34-5G", ""},
        LookupCase{"MixedSeparators", "00-00:0C-12-34-56", ""}, LookupCase{"OtherSeparator", "00.00.0C.12.34.56", ""},
        LookupCase{"NoSeparators", "00000C123456", ""}, LookupCase{"ShortGroups", "0-0-C-12-34-56-789", ""}),
    [](const auto& info) { return info.param.name; });

struct ListingCase {
    const char* name;
    std::string listing;
    std::string mac;
    std::string maker;

    friend void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }
};

class ListingTest : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, ReadsTheRows)
{
    TTempFolder folder;
    // AddFile takes a path, so the listing has to exist as a real file; the temporary folder is
    // new for each case.
    WriteFile(folder / "oui.csv", GetParam().listing);
    TMakerTable table;
    table.AddFile(folder / "oui.csv");
    EXPECT_EQ(table.Lookup(GetParam().mac), GetParam().maker);
}

const std::string Heading = "Registry,Assignment,Organization Name,Organization Address\n";

// Enough rows of one prefix among others that an unstable sort would reorder them.
std::string RepeatedPrefix()
{
    std::string listing = Heading;
    // The number added runs from 10 to 73, always two digits, so the other assignments are valid
    // six-digit prefixes and differ from one another. Prefix 080030 occurs 64 times, and "Name 0"
    // is its first name.
    for (int i = 0; i < 64; ++i)
        listing += "MA-L,0900" + std::to_string(10 + i) + ",Other\nMA-L,080030,Name " + std::to_string(i) + "\n";
    return listing;
}

// The number of hex digits decides how long a prefix is, whatever the registry column says:
// 00000C1 has seven, so it covers 28 bits and wins over 00000C for 00-00-0C-1A-00-01. If the
// longer row has a blank name, it is dropped and the shorter prefix answers. Five or eight digits
// are no valid length, so such rows are skipped without an error. An unclosed quote takes in the
// rest of the file, but the line end is trimmed from the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingTest,
    testing::Values(
        ListingCase{"CarriageReturns", "Registry,Assignment\r\nMA-L,00000C,Cisco,Address\r\nMA-L,0000AA,Xerox\r\n",
                    "00-00-AA-00-00-01", "Xerox"},
        ListingCase{"NoLineEndAtTheEnd", Heading + "MA-L,00000C,Cisco", "00-00-0C-00-00-01", "Cisco"},
        ListingCase{"UnclosedQuoteRunsToTheEnd", Heading + "MA-L,00000C,\"Cisco, Inc\n", "00-00-0C-00-00-01",
                    "Cisco, Inc"},
        ListingCase{"BlankLines", "\n\n" + Heading + "\nMA-L,00000C,Cisco\n\n", "00-00-0C-00-00-01", "Cisco"},
        ListingCase{"BlanksAroundAssignment", Heading + "MA-L, 00000c ,Cisco\n", "00-00-0C-00-00-01", "Cisco"},
        ListingCase{"LengthNotFileGivesTheBits", Heading + "MA-L,00000C1,Private\nMA-L,00000C,Cisco\n",
                    "00-00-0C-1A-00-01", "Private"},
        ListingCase{"EmptyNameLeavesTheShorterPrefix", Heading + "MA-M,00000C1,\" \"\nMA-L,00000C,Cisco\n",
                    "00-00-0C-1A-00-01", "Cisco"},
        ListingCase{"AssignmentNotHex", Heading + "MA-L,00000G,Bad\n", "00-00-00-00-00-01", ""},
        ListingCase{"AssignmentOfFiveDigits", Heading + "MA-L,00000,Bad\n", "00-00-00-00-00-01", ""},
        ListingCase{"AssignmentOfEightDigits", Heading + "MA-L,00000C12,Bad\n", "00-00-0C-12-00-01", ""},
        ListingCase{"NoName", Heading + "MA-L,00000C\n", "00-00-0C-00-00-01", ""},
        ListingCase{"HeadingOnly", Heading, "00-00-0C-00-00-01", ""},
        ListingCase{"EmptyFile", "", "00-00-0C-00-00-01", ""},
        ListingCase{"RepeatedPrefixKeepsTheFirstName", RepeatedPrefix(), "08-00-30-00-00-01", "Name 0"}),
    [](const auto& info) { return info.param.name; });

TEST(MakerTableTest, AFileThatCannotBeReadRaisesTheIOError)
{
    TTempFolder folder;
    TMakerTable table;
    ExpectHistoryError([&] { table.AddFile(folder / "oui.csv"); }, IOCode::FileNotFound, "File not found");
    // A folder exists but cannot be read as a file, so it raises a different code from a missing
    // file.
    ExpectHistoryError([&] { table.AddFile(folder.Path()); }, IOCode::AccessDenied, "File access denied");
}

TEST(MakerTableTest, LoadTakesEachFileFromTheFirstFolderThatCanReadIt)
{
    TTempFolder folder;
    std::filesystem::create_directories(folder / "updated");
    std::filesystem::create_directories(folder / "packaged");
    WriteFile(folder / "updated" / "oui.csv", Heading + "MA-L,00000C,Updated Cisco\n");
    // A folder by the name of the listing cannot be read as a file, so Load has to go on to the
    // packaged mam.csv.
    std::filesystem::create_directories(folder / "updated" / "mam.csv");
    WriteFile(folder / "packaged" / "oui.csv", Heading + "MA-L,00000C,Packaged Cisco\nMA-L,0000AA,Xerox\n");
    WriteFile(folder / "packaged" / "mam.csv", Heading + "MA-M,70B3D51,Labman Automation\n");

    const auto table = TMakerTable::Load({folder / "updated", folder / "packaged"});
    EXPECT_EQ(table.Lookup("00-00-0C-00-00-01"), "Updated Cisco");
    EXPECT_EQ(table.Lookup("00-00-AA-00-00-01"), "") << "the packaged oui.csv is not read as well";
    EXPECT_EQ(table.Lookup("70-B3-D5-1F-00-01"), "Labman Automation");
    // One row comes from the updated oui.csv and one from the packaged mam.csv. Merging both
    // oui.csv files would add Xerox and give three.
    EXPECT_EQ(table.Size(), 2U);
}

TEST(MakerTableTest, LoadWithoutFilesGivesAnEmptyTable)
{
    TTempFolder folder;
    const auto table = TMakerTable::Load({folder.Path()});
    EXPECT_EQ(table.Size(), 0U);
    EXPECT_EQ(table.Lookup("00-00-0C-00-00-01"), "");
    // This answer comes from a bit of the address itself, so it needs no listing.
    EXPECT_EQ(table.Lookup("02-FC-00-00-00-05"), Local);
}

TEST(MakerTableTest, InstalledRegistry)
{
    const auto hasListing = [](const auto& folder) { return std::filesystem::exists(folder / "oui.csv"); };
    // A machine without the registry skips the test instead of failing it. Just oui.csv is looked
    // for, since the checks below need nothing else.
    if (std::ranges::none_of(IEEEDataFolders, hasListing))
        GTEST_SKIP() << "ieee-data is not installed";
    const auto table = TMakerTable::Load();
    // A lower bound, and below just the start of the name, let the test pass with differing
    // editions of the registry.
    EXPECT_GT(table.Size(), 30000U);
    const std::string cisco = table.Lookup("00-00-0C-07-AC-01");
    EXPECT_TRUE(cisco.starts_with("Cisco")) << cisco;
}

}  // namespace
}  // namespace brellion
