#include "devicenames.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "csv.h"
#include "datetime.h"
#include "export.h"
#include "macaddress.h"
#include "testsupport.h"

namespace brellion {
namespace {

// Sixty-four characters of two or three bytes each.
const std::string LongestName = [] {
    // Two characters a round over 32 rounds give the 64 that are allowed, in 160 bytes, so a limit
    // counted in bytes would refuse this name.
    std::string name;
    for (int i = 0; i < 32; ++i)
        name += "Ä€";
    return name;
}();

// The store's entries by address text, to compare whole stores in one line.
std::map<std::string, TDeviceName> Entries(const TDeviceNames& names)
{
    std::map<std::string, TDeviceName> entries;
    // The key is the formatted address, lower case with dashes, so expected values must use that
    // form however the address was set.
    for (const auto& [mac, device] : names.Devices())
        entries[FormatMAC(mac)] = *device;
    return entries;
}

// The files of the folder other than names.csv, with their bytes.
std::map<std::string, std::string> KeptFiles(const TTempFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename() != "names.csv")
            files[entry.path().filename().string()] = entry.is_directory() ? "" : ReadFile(entry.path());
    return files;
}

class DeviceNamesTest : public testing::Test {
protected:
    // Members are initialised in the order of declaration: path_ needs folder_, and names_ needs
    // path_, so the three must stay in this order.
    TTempFolder folder_;
    std::filesystem::path path_ = folder_ / "names.csv";
    TDeviceNames names_{path_};
};

struct FieldCase {
    // googletest makes this part of the test's name, so it must be unique in its suite and use
    // only letters, digits and underscores.
    const char* name;
    TDeviceName device;

    // googletest finds this through argument-dependent lookup and prints the case's name in place
    // of the object's bytes.
    friend void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }
};

// A names file as older versions wrote it: the header, then one row per address.
std::string NamesFile(const std::vector<std::pair<std::string, TDeviceName>>& entries)
{
    std::string text;
    AppendCSVRecord(text, {"mac", "name", "known", "note"});
    // The file puts known before the note, while TDeviceName has the note second: {"b", "n", true}
    // becomes the fields b, yes, n after the address.
    for (const auto& [mac, device] : entries)
        AppendCSVRecord(text, {mac, device.Name, device.Known ? "yes" : "no", device.Note});
    return text;
}

class ReadTest : public DeviceNamesTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(ReadTest, AnEntryReadsAsItWasWritten)
{
    // The row under test sits between two plain ones, so a quote or line break read wrongly would
    // also damage or swallow a neighbour. Its address is written with colons and capitals and must
    // come back in the store's own form.
    WriteFile(path_, NamesFile({{"00-0c-29-aa-bb-cc", {"before", "", true}},
                                {"00:0C:29:AA:BB:CD", GetParam().device},
                                {"ff-ff-ff-ff-ff-ff", {"after", "last", false}}}));
    names_.Load();
    EXPECT_EQ(Entries(names_), (std::map<std::string, TDeviceName>{{"00-0c-29-aa-bb-cc", {"before", "", true}},
                                                                   {"00-0c-29-aa-bb-cd", GetParam().device},
                                                                   {"ff-ff-ff-ff-ff-ff", {"after", "last", false}}}));
}

// A name, a note or the known mark alone is enough to make an entry: KnownOnly has both texts
// empty and is still kept. Blanks, carriage returns and leading equals signs belong to the value
// and are not trimmed.
INSTANTIATE_TEST_SUITE_P(Fields, ReadTest,
                         testing::Values(FieldCase{"Plain", {"printer", "second floor", true}},
                                         FieldCase{"Commas", {"Anna, phone", "a, b,,", false}},
                                         FieldCase{"Quotes", {"\"the\" box", "\"", true}},
                                         FieldCase{"LineBreaksInNote", {"nas", "line 1\nline 2\r\nline 3\n", false}},
                                         FieldCase{"LineBreakInName", {"two\nlines", "", false}},
                                         FieldCase{"CarriageReturnAtTheEnd", {"cr\r", "\r", false}},
                                         FieldCase{"BlanksAround", {"  spaced  ", " ", false}},
                                         FieldCase{"NonASCII", {"Annas Telefon ☎ 北京", "Grüße", true}},
                                         FieldCase{"LongestName", {LongestName, "", false}},
                                         FieldCase{"NoteOnly", {"", "seen at night", false}},
                                         FieldCase{"FormulaLike", {"=SUM(1+1)", "-2+3", false}},
                                         FieldCase{"KnownOnly", {"", "", true}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DeviceNamesTest, ReadsTheFileOlderVersionsWrote)
{
    // Written out by hand rather than through AppendCSVRecord, so that reading is checked against
    // fixed bytes. Inside a quoted field two quotes stand for one, which turns the second name
    // into b, "x".
    WriteFile(path_,
              "mac,name,known,note\r\n"
              "00-0c-29-aa-bb-cc,printer,yes,\r\n"
              "aa-bb-cc-00-00-01,\"b, \"\"x\"\"\",no,\"line\nbreak\"\r\n");
    names_.Load();
    EXPECT_EQ(Entries(names_),
              (std::map<std::string, TDeviceName>{{"00-0c-29-aa-bb-cc", {"printer", "", true}},
                                                  {"aa-bb-cc-00-00-01", {"b, \"x\"", "line\nbreak", false}}}));
}

TEST_F(DeviceNamesTest, SetStoredTakesTheEntryAsItIs)
{
    // Neither the length nor the control character is refused here: the name has 66 characters,
    // two over the limit that Set enforces.
    names_.SetStored(0x000c29aabbcc, {LongestName + "x\x1b", "", true});
    EXPECT_EQ(names_.Find("00-0c-29-aa-bb-cc")->Name, LongestName + "x\x1b");
    // Storing an empty entry removes the address.
    names_.SetStored(0x000c29aabbcc, {});
    EXPECT_EQ(names_.Count(), 0U);
}

struct MatchCase {
    const char* name;
    std::string stored;
    std::string looked;
    bool found;

    friend void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }
};

class MatchTest : public DeviceNamesTest, public testing::WithParamInterface<MatchCase> {};

// Stored and looked-up addresses match by value, not by spelling. A text that is no address is
// simply not found, where Set would raise an error for it.
TEST_P(MatchTest, MatchesAcrossCaseAndSeparator)
{
    names_.Set(GetParam().stored, {"device", "", true});
    EXPECT_EQ(names_.Find(GetParam().looked) != nullptr, GetParam().found);
    EXPECT_EQ(names_.IsKnown(GetParam().looked), GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Addresses, MatchTest,
                         testing::Values(MatchCase{"Same", "00-0c-29-aa-bb-cc", "00-0c-29-aa-bb-cc", true},
                                         MatchCase{"CaseAndSeparator", "00:0C:29:aa:bb:cc", "00-0c-29-AA-BB-CC", true},
                                         MatchCase{"ColonsBothWays", "00:0c:29:aa:bb:cc", "00:0C:29:AA:BB:CC", true},
                                         MatchCase{"BlanksAround", "00-0c-29-aa-bb-cc", " 00-0c-29-aa-bb-cc ", true},
                                         MatchCase{"OtherAddress", "00-0c-29-aa-bb-cc", "00-0c-29-aa-bb-cd", false},
                                         MatchCase{"MixedSeparatorsAreNoAddress", "00-0c-29-aa-bb-cc",
                                                   "00-0c:29-aa-bb-cc", false},
                                         MatchCase{"NoSeparators", "00-0c-29-aa-bb-cc", "000c29aabbcc", false},
                                         MatchCase{"Empty", "00-0c-29-aa-bb-cc", "", false}),
                         [](const auto& info) { return info.param.name; });

// A name alone does not make a device known, and an address without an entry reads as not known
// rather than raising an error.
TEST_F(DeviceNamesTest, KnownIsOnlyWhatIsMarked)
{
    names_.Set("00-00-00-00-00-01", {"named", "", false});
    EXPECT_FALSE(names_.IsKnown("00-00-00-00-00-01"));
    EXPECT_FALSE(names_.IsKnown("00-00-00-00-00-02"));
}

TEST_F(DeviceNamesTest, SetAndClear)
{
    names_.Set("00-00-00-00-00-01", {"a", "", false});
    names_.Set("00:00:00:00:00:01", {"b", "n", true});
    EXPECT_EQ(names_.Count(), 1U);
    EXPECT_EQ(*names_.Find("00-00-00-00-00-01"), (TDeviceName{"b", "n", true}));
    names_.Set("00-00-00-00-00-01", {});
    EXPECT_EQ(names_.Count(), 0U) << "an empty entry is no entry";
    names_.Set("00-00-00-00-00-02", {"c", "", false});
    // Clear tells whether there was an entry to remove, so the second call returns false.
    EXPECT_TRUE(names_.Clear("00:00:00:00:00:02"));
    EXPECT_FALSE(names_.Clear("00:00:00:00:00:02"));
}

TEST_F(DeviceNamesTest, SetRefusesWhatCannotBeKept)
{
    const auto invalid = std::errc::invalid_argument;
    ExpectHistoryError(
        [&] {
            names_.Set("00-00-00-00-00", {"a", "", false});
        },
        invalid, "\"00-00-00-00-00\" is no hardware address");
    ExpectHistoryError(
        [&] {
            names_.Set("00-00-00-00-00-01", {LongestName + "x", "", false});
        },
        invalid, "The device \"00-00-00-00-00-01\" cannot be named: the name has 65 characters, more than 64");
    ExpectHistoryError(
        [&] {
            names_.Set("00-00-00-00-00-01", {"\xC3", "", false});
        },
        invalid, "The device \"00-00-00-00-00-01\" cannot be named: the name is not valid UTF-8 text");
    ExpectHistoryError(
        [&] {
            // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow.
            names_.Set("00-00-00-00-00-01", {"a", "\xED\xA0\x80", false});
        },
        invalid, "The device \"00-00-00-00-00-01\" cannot be named: the note is not valid UTF-8 text");
    ExpectHistoryError(
        [&] {
            // SetGiven refuses control characters in a name, while Set accepts this same text
            // further down.
            names_.SetGiven("00-00-00-00-00-01", {"a\x1b[31mred", "", false});
        },
        invalid, "The device \"00-00-00-00-00-01\" cannot be named: the name holds the control character U+001B");
    ExpectHistoryError(
        [&] {
            // The message spells the escape byte as the text \x1b, so printing the error does not
            // send a control sequence to a terminal.
            names_.Set("\x1b[2J00-00-00-00-00-01", {"a", "", false});
        },
        invalid, "\"\\x1b[2J00-00-00-00-00-01\" is no hardware address");
    // None of the refused calls left an entry behind, so a failing Set or SetGiven leaves the
    // store as it was.
    EXPECT_EQ(names_.Count(), 0U);
    // An entry loaded from an older file can still be put back as it was.
    names_.Set("00-00-00-00-00-01", {"a\x1b[31mred", "", false});
    EXPECT_EQ(names_.Count(), 1U);
}

TEST_F(DeviceNamesTest, ANamesFileWithAControlCharacterStillLoads)
{
    // Older versions took such names; refusing them now must not put the file aside.
    WriteFile(path_, "mac,name,known,note\r\n00-00-00-00-00-01,a\x1b[31mb,yes,\r\n");
    names_.Load();
    EXPECT_EQ(names_.Find("00-00-00-00-00-01")->Name, "a\x1b[31mb");
}

TEST_F(DeviceNamesTest, MissingOrEmptyFileHoldsNoNames)
{
    // Load starts from nothing: an entry set before it is gone even when there is no file to take
    // its place.
    names_.Set("00-00-00-00-00-01", {"gone", "", false});
    names_.Load();
    EXPECT_EQ(names_.Count(), 0U);
    // An empty file counts as holding no names, not as damage, so it stays in place.
    WriteFile(path_, "");
    names_.Load();
    EXPECT_EQ(names_.Count(), 0U);
    EXPECT_TRUE(std::filesystem::exists(path_));
}

struct DamagedCase {
    const char* name;
    std::string text;
    // The part in brackets in the error message. It starts with the line on which the bad record
    // begins.
    std::string problem;

    friend void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }
};

class DamagedTest : public DeviceNamesTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedTest, IsKeptAsideUnderADatedNameAndReportedOnce)
{
    WriteFile(path_, GetParam().text);
    // Set first so that the count of 0 below proves that Load drops earlier entries even when it
    // fails.
    names_.Set("00-00-00-00-00-09", {"not from the file", "", false});
    std::string message;
    try {
        names_.Load();
        FAIL() << "no error";
    } catch (const THistoryError& error) {
        EXPECT_EQ(error.Code(), std::errc::invalid_argument);
        message = error.what();
    }
    EXPECT_EQ(names_.Count(), 0U);
    EXPECT_FALSE(std::filesystem::exists(path_));
    const auto kept = KeptFiles(folder_);
    ASSERT_EQ(kept.size(), 1U);
    const std::string keptName = kept.begin()->first;
    EXPECT_TRUE(std::regex_match(keptName, std::regex(R"(names\.csv\.damaged-\d{8}-\d{6})"))) << keptName;
    EXPECT_EQ(kept.begin()->second, GetParam().text);
    EXPECT_EQ(message, "The names file \"" + path_.string() + "\" is damaged (" + GetParam().problem +
                           "); it was kept as \"" + (folder_ / keptName).string() +
                           "\" and none of its names were taken");

    // The damaged file has been moved away, so this Load finds no file and raises nothing.
    names_.Load();
    EXPECT_EQ(names_.Count(), 0U);
}

const std::string Head = "mac,name,known,note\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTest,
    testing::Values(DamagedCase{"BadHeader", "mac,name,note\r\n", "line 1: the header row is not mac,name,known,note"},
                    DamagedCase{"HeaderInOtherCase", "MAC,name,known,note\r\n",
                                "line 1: the header row is not mac,name,known,note"},
                    DamagedCase{"UnterminatedQuote", Head + "00-00-00-00-00-01,\"a\r\n",
                                "line 2: a quoted field has no closing quote"},
                    DamagedCase{"StrayQuote", Head + "00-00-00-00-00-01,a,no,\r\n00-00-00-00-00-02,b\"c,no,\r\n",
                                "line 3: a quote inside a field that does not start with one"},
                    DamagedCase{"TooFewFields", Head + "00-00-00-00-00-01,a,no\r\n", "line 2: 3 fields, not 4"},
                    DamagedCase{"BadAddress", Head + "00-00-00-00-00-0g,a,no,\r\n",
                                "line 2: bad address \"00-00-00-00-00-0g\""},
                    DamagedCase{"BadKnown", Head + "00-00-00-00-00-01,a,Yes,\r\n",
                                "line 2: bad known value \"Yes\", not yes or no"},
                    DamagedCase{"NameTooLong", Head + "00-00-00-00-00-01," + LongestName + "x,no,\r\n",
                                "line 2: the name has 65 characters, more than 64"},
                    DamagedCase{"RepeatedAddress", Head + "00-00-00-00-00-01,a,no,\r\n00:00:00:00:00:01,b,no,\r\n",
                                "line 3: the address \"00:00:00:00:00:01\" is listed before"},
                    DamagedCase{"NoteAcrossLinesThenBadRow", Head + "00-00-00-00-00-01,a,no,\"1\n2\n3\"\r\nx,a,no,\r\n",
                                "line 5: bad address \"x\""}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceNamesTest, ASecondDamagedFileGetsAnotherName)
{
    // Names already taken for this second and the next, so that the third choice must be made.
    const auto taken = [&](double at) {
        const auto now = *DecodeDateTime(at);
        char name[64];
        // This must follow the pattern Load uses for its dated names, or the names would not be
        // taken and the collision would never occur.
        std::snprintf(name, sizeof name, "names.csv.damaged-%04d%02d%02d-%02d%02d%02d", now.Year, now.Month, now.Day,
                      now.Hour, now.Minute, now.Second);
        WriteFile(folder_ / name, "kept before");
        return std::string(name);
    };
    const double now = Now();
    const std::string first = taken(now);
    const std::string next = taken(now + 1.0 / 86400);

    WriteFile(path_, "bad one");
    EXPECT_THROW(names_.Load(), THistoryError);
    // The first bad file was moved away, so the path is free again. Both loads can fall within one
    // second and must still end up with separate files.
    WriteFile(path_, "bad two");
    EXPECT_THROW(names_.Load(), THistoryError);

    auto kept = KeptFiles(folder_);
    // A file that had vanished would read as empty text here, since operator[] inserts a missing
    // key, and the comparison would fail.
    EXPECT_EQ(kept[first], "kept before");
    EXPECT_EQ(kept[next], "kept before");
    kept.erase(first);
    kept.erase(next);
    std::vector<std::string> contents;
    for (const auto& [name, bytes] : kept)
        contents.push_back(bytes);
    // Which of the two files got which name does not matter, so only their contents are compared,
    // in sorted order.
    std::ranges::sort(contents);
    EXPECT_EQ(contents, (std::vector<std::string>{"bad one", "bad two"}));
}

TEST_F(DeviceNamesTest, AFileThatCannotBeReadRaisesAndStays)
{
    // A directory in the file's place makes reading fail whatever rights the user has, while
    // taking away read permission would not stop root.
    std::filesystem::create_directory(path_);
    WriteFile(path_ / "inside", "precious");
    names_.Set("00-00-00-00-00-01", {"before", "", false});
    ExpectHistoryError(
        [&] { names_.Load(); }, IOCode::AccessDenied,
        "File access denied. The names file \"" + path_.string() + "\" could not be read; it stays as it is");
    // The store is emptied as it is after damage, but what could not be read is not moved aside.
    EXPECT_EQ(names_.Count(), 0U);
    EXPECT_EQ(ReadFile(path_ / "inside"), "precious");
    EXPECT_TRUE(KeptFiles(folder_).empty());
}

TEST_F(DeviceNamesTest, ImportMergesColumnsInAnyOrder)
{
    // These entries show what a merge leaves alone: fields whose column is missing keep their
    // value, and addresses that are not listed keep their entry.
    names_.Set("00-00-00-00-00-01", {"old one", "old note", true});
    names_.Set("00-00-00-00-00-02", {"old two", "kept note", true});
    names_.Set("00-00-00-00-00-03", {"untouched", "", false});

    // The header is recognised after a byte order mark, in either case and with blanks around its
    // names. The unknown column Extra and the blank line are passed over, and both kinds of line
    // ending may be mixed.
    EXPECT_EQ(names_.Import("\xEF\xBB\xBF"
                            " Name ,Extra,MAC\n"
                            "new one,x,00:00:00:00:00:01\n"
                            "\n"
                            "\"new, two\",y,00-00-00-00-00-02\r\n"
                            "fresh,z,AA-BB-CC-DD-EE-FF\n"),
              std::vector<TImportProblem>{});
    EXPECT_EQ(Entries(names_),
              (std::map<std::string, TDeviceName>{{"00-00-00-00-00-01", {"new one", "old note", true}},
                                                  {"00-00-00-00-00-02", {"new, two", "kept note", true}},
                                                  {"00-00-00-00-00-03", {"untouched", "", false}},
                                                  {"aa-bb-cc-dd-ee-ff", {"fresh", "", false}}}));

    // When a column is present, empty text clears the field, but an empty known field keeps the
    // mark. So the row for 01 clears its note, and the row for 02 empties the name while the
    // device stays known. NO and Yes are accepted despite their capitals.
    EXPECT_EQ(names_.Import("note,known,mac,name\n"
                            ",NO,00-00-00-00-00-01,one\n"
                            "\"a\nb\",,00-00-00-00-00-02,\n"
                            "n,Yes,00-00-00-00-00-04,four\n"),
              std::vector<TImportProblem>{});
    EXPECT_EQ(Entries(names_), (std::map<std::string, TDeviceName>{{"00-00-00-00-00-01", {"one", "", false}},
                                                                   {"00-00-00-00-00-02", {"", "a\nb", true}},
                                                                   {"00-00-00-00-00-03", {"untouched", "", false}},
                                                                   {"00-00-00-00-00-04", {"four", "n", true}},
                                                                   {"aa-bb-cc-dd-ee-ff", {"fresh", "", false}}}));
}

struct ImportCase {
    const char* name;
    std::string csv;
    std::vector<std::string> problems;

    friend void PrintTo(const ImportCase& c, std::ostream* out) { *out << c.name; }
};

class BadImportTest : public DeviceNamesTest, public testing::WithParamInterface<ImportCase> {};

TEST_P(BadImportTest, ChangesNothingAndReportsEveryBadLine)
{
    // EveryBadLine has a valid row that would rename this address to fine, so an import that took
    // its good rows would show.
    names_.Set("00-00-00-00-00-01", {"before", "note", true});
    const auto before = Entries(names_);
    std::vector<std::string> problems;
    for (const auto& problem : names_.Import(GetParam().csv))
        problems.push_back(problem.Text());
    EXPECT_EQ(problems, GetParam().problems);
    EXPECT_EQ(Entries(names_), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadImportTest,
    testing::Values(
        ImportCase{"Empty", "", {"line 1: the file is empty; its first row must name the columns mac and name"}},
        ImportCase{"NoNameColumn",
                   "mac,known\n00-00-00-00-00-01,yes\n",
                   {"line 1: the header row must name the columns mac and name"}},
        ImportCase{"ColumnTwice", "mac,name,MAC\n", {"line 1: the column mac is named twice"}},
        ImportCase{"MalformedHeader", "mac,\"name\n", {"line 1: a quoted field has no closing quote"}},
        ImportCase{"EveryBadLine",
                   "mac,name,known\n"
                   "00-00-00-00-00-01,fine,yes\n"
                   "00-00-00-00-00-0x,bad address,no\n"
                   "00-00-00-00-00-03," +
                       LongestName +
                       "!,no\n"
                       "00-00-00-00-00-04,bad known,maybe\n"
                       "00-00-00-00-00-05,too,many,fields\n"
                       "00-00-00-00-00-06\n"
                       "00-00-00-00-00-07,stray\"quote,no\n"
                       "00:00:00:00:00:01,again,no\n"
                       "00-00-00-00-00-08,\"not\nclosed,no\n",
                   {"line 3: bad address \"00-00-00-00-00-0x\"", "line 4: the name has 65 characters, more than 64",
                    "line 5: bad known value \"maybe\", not yes or no", "line 6: 4 fields where the header row has 3",
                    "line 7: 1 fields where the header row has 3",
                    "line 8: a quote inside a field that does not start with one",
                    "line 9: the address \"00:00:00:00:00:01\" is on line 2 already, named otherwise",
                    "line 10: a quoted field has no closing quote"}},
        ImportCase{"ExportWhoseRowsDisagree",
                   "mac,maker,name,known,ip,first_seen\n"
                   "00-00-00-00-00-02,,printer,yes,10.0.0.1,2026-12-14T10:00:00\n"
                   "00-00-00-00-00-02,,scanner,yes,10.0.0.2,2026-12-14T11:00:00\n"
                   "00-00-00-00-00-03,,tv,no,10.0.0.3,2026-12-14T11:00:00\n"
                   "00-00-00-00-00-03,,tv,yes,10.0.0.4,2026-12-14T11:00:00\n",
                   {"line 3: the address \"00-00-00-00-00-02\" is on line 2 already, named otherwise",
                    "line 5: the address \"00-00-00-00-00-03\" is on line 4 already, named otherwise"}},
        ImportCase{"EmptyAddressOutsideAnExport", "mac,name\n,nobody\n", {"line 2: bad address \"\""}},
        ImportCase{"NotUTF8", "mac,name\n00-00-00-00-00-02,\xE9t\xE9\n", {"line 2: the name is not valid UTF-8 text"}},
        ImportCase{
            "ControlCharacters",
            "mac,name,note\n"
            "00-00-00-00-00-02,tab\there,\n"
            "00-00-00-00-00-03,\"line\nbreak\",\n"
            "00-00-00-00-00-04,\x7f,\n"
            "00-00-00-00-00-05,csi \xC2\x9B,\n"
            "\x1b[31mzz\xC2\x85,red,\n"
            "00-00-00-00-00-06,\xC2\xA0no-break space is fine,\"tab\tand\nlines in a note are fine\"\n",
            {"line 2: the name holds the control character U+0009",
             "line 3: the name holds the control character U+000A",
             "line 5: the name holds the control character U+007F",
             "line 6: the name holds the control character U+009B", "line 7: bad address \"\\x1b[31mzz\\u0085\""}}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceNamesTest, TheProgramsOwnExportImportsBack)
{
    TMACList history;
    // A device with two IP addresses can take two rows in an export; Import accepts the repeated
    // hardware address as long as the rows agree.
    history.Add("00-00-00-00-00-01", {IPText("10.0.0.1"), 46000}).IPs.AddIP("10.0.0.2", 46001);
    history.Add("00-00-00-00-00-02", {IPText("10.0.0.3"), 46002});
    // A history entry without a hardware address must not make the export fail as an import,
    // although an empty address in a plain mac,name file is a bad one.
    history.Add("", {IPText("10.0.0.4"), 46003});
    names_.Set("00-00-00-00-00-01", {"printer, 2nd floor", "", true});
    // This name starts like a spreadsheet formula; however the export writes it, Import must give
    // back exactly this text.
    names_.Set("00-00-00-00-00-02", {"=HYPERLINK(\"x\")", "", false});
    std::string csv;
    ExportCSV(history, names_, {}, [&](std::string_view bytes) { csv += bytes; });

    // A second, empty store, so whatever is compared below came through the CSV text.
    TDeviceNames imported(folder_ / "other.csv");
    std::vector<std::string> problems;
    for (const auto& problem : imported.Import(csv))
        problems.push_back(problem.Text());
    EXPECT_EQ(problems, std::vector<std::string>{}) << csv;
    EXPECT_EQ(Entries(imported), Entries(names_));
}

TEST_F(DeviceNamesTest, ImportFileRaisesWhenItCannotBeRead)
{
    // An absent file is an error here, while Load takes it as a store without names.
    ExpectHistoryError([&] { names_.ImportFile(folder_ / "absent.csv"); }, IOCode::FileNotFound,
                       "File not found\n" + (folder_ / "absent.csv").string());
    WriteFile(folder_ / "list.csv", "mac,name\n00-00-00-00-00-01,from a file\n");
    EXPECT_EQ(names_.ImportFile(folder_ / "list.csv"), std::vector<TImportProblem>{});
    EXPECT_EQ(names_.Find("00-00-00-00-00-01")->Name, "from a file");
}

}  // namespace
}  // namespace brellion
