#include "csv.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brellion {
namespace {

using Records = std::vector<std::vector<std::string>>;

// What a reader makes of a whole text: its records, and the first malformed one's line and problem.
struct TReadOut {
    Records records;
    std::vector<std::size_t> lines;
    std::string problem;

    bool operator==(const TReadOut&) const = default;
    // The test framework finds this through argument-dependent lookup when a comparison fails. It
    // indexes lines along with records, so an expected value needs one line number for each
    // record.
    friend void PrintTo(const TReadOut& out, std::ostream* os)
    {
        for (std::size_t i = 0; i < out.records.size(); ++i) {
            *os << "\n  line " << out.lines[i] << ":";
            // PrintToString escapes control characters, so a carriage return or line feed inside a
            // field shows up in the message.
            for (const auto& field : out.records[i])
                *os << " [" << testing::PrintToString(field) << "]";
        }
        *os << "\n  problem: " << out.problem;
    }
};

TReadOut ReadAll(std::string_view text)
{
    TReadOut out;
    TCSVReader reader(text);
    std::vector<std::string> fields;
    for (TCSVReader::Result result; (result = reader.Next(fields)) != TCSVReader::Result::End;) {
        // A malformed record is kept like a good one, and the loop goes on after it until End.
        out.records.push_back(fields);
        out.lines.push_back(reader.Line());
        if (result == TCSVReader::Result::Malformed && out.problem.empty())
            out.problem = LineProblem(reader.ProblemLine(), reader.Problem());
    }
    return out;
}

struct ReadCase {
    const char* name;
    std::string text;
    TReadOut expected;

    friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class CSVReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(CSVReadTest, ReadsRecordsLinesAndProblems)
{
    EXPECT_EQ(ReadAll(GetParam().text), GetParam().expected);
}

// The expected values stand in the order records, starting lines, problem. The closing lambda
// makes the case name part of the test name, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSVReadTest,
    testing::Values(
        ReadCase{"Plain", "a,b\nc,d\n", {{{"a", "b"}, {"c", "d"}}, {1, 2}, ""}},
        ReadCase{"CRLF", "a,b\r\nc,d\r\n", {{{"a", "b"}, {"c", "d"}}, {1, 2}, ""}},
        ReadCase{"NoLineEndAtTheEnd", "a,b\nc,d", {{{"a", "b"}, {"c", "d"}}, {1, 2}, ""}},
        ReadCase{"CarriageReturnAtTheVeryEnd", "a,b\r", {{{"a", "b"}}, {1}, ""}},
        ReadCase{"LoneCarriageReturnIsText", "a\rb,c\n", {{{"a\rb", "c"}}, {1}, ""}},
        ReadCase{"EmptyFields", ",,\n,\n", {{{"", "", ""}, {"", ""}}, {1, 2}, ""}},
        ReadCase{"TrailingCommaGivesAnEmptyField", "a,", {{{"a", ""}}, {1}, ""}},
        ReadCase{"BlankLineIsOneEmptyField", "a\n\nb\n", {{{"a"}, {""}, {"b"}}, {1, 2, 3}, ""}},
        ReadCase{"QuotedComma", "\"a,b\",c\n", {{{"a,b", "c"}}, {1}, ""}},
        ReadCase{"DoubledQuotes", "\"say \"\"hi\"\"\",x\n", {{{"say \"hi\"", "x"}}, {1}, ""}},
        ReadCase{"OnlyAQuote", "\"\"\"\"\n", {{{"\""}}, {1}, ""}},
        ReadCase{"EmptyQuoted", "\"\",\"\"\n", {{{"", ""}}, {1}, ""}},
        ReadCase{
            "QuotedLineBreaksCountLines", "\"a\nb\r\nc\",d\ne,f\n", {{{"a\nb\r\nc", "d"}, {"e", "f"}}, {1, 4}, ""}},
        ReadCase{"QuotedLastFieldWithCRLF", "a,\"b\"\r\nc\r\n", {{{"a", "b"}, {"c"}}, {1, 2}, ""}},
        ReadCase{"NonASCII", "Ännchen,\"北京, 東京\"\n", {{{"Ännchen", "北京, 東京"}}, {1}, ""}},
        ReadCase{"ByteOrderMarkPassedOver",
                 "\xEF\xBB\xBF"
                 "mac,name\n",
                 {{{"mac", "name"}}, {1}, ""}},
        ReadCase{"Empty", "", {{}, {}, ""}},
        ReadCase{"UnterminatedQuoteRunsToTheEnd",
                 "a,b\n\"c,d\ne,f\n",
                 {{{"a", "b"}, {"c,d\ne,f\n"}}, {1, 2}, "line 2: a quoted field has no closing quote"}},
        ReadCase{"StrayQuoteIsKept",
                 "a,b\"c,d\ne\n",
                 {{{"a", "b\"c", "d"}, {"e"}}, {1, 2}, "line 1: a quote inside a field that does not start with one"}},
        ReadCase{"TextAfterClosingQuote",
                 "x\n\"a\"b,c\nd\n",
                 {{{"x"}, {"ab", "c"}, {"d"}}, {1, 2, 3}, "line 2: characters follow a closing quote"}},
        ReadCase{"ProblemLineInsideAMultiLineRecord",
                 "\"a\nb\"x,c\n",
                 {{{"a\nbx", "c"}}, {1}, "line 2: characters follow a closing quote"}}),
    [](const auto& info) { return info.param.name; });

TEST(CSVReadTest, ReadsOnAfterAMalformedRecord)
{
    TCSVReader reader("a\"b\nc,d\n");
    std::vector<std::string> fields;
    EXPECT_EQ(reader.Next(fields), TCSVReader::Result::Malformed);
    EXPECT_EQ(reader.Next(fields), TCSVReader::Result::Record);
    // The problem belongs to the latest call of Next, so a good record must not still show the one
    // before it.
    EXPECT_EQ(reader.Problem(), "");
    EXPECT_EQ(fields, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(reader.Next(fields), TCSVReader::Result::End);
}

struct FieldCase {
    const char* name;
    std::string field;
    std::string written;

    friend void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }
};

class CSVFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(CSVFieldTest, QuotesOnlyWhenNeededAndReadsBack)
{
    std::string out;
    // The second field shows that the comma comes after the closing quote and that the two fields
    // stay apart when read back.
    AppendCSVRecord(out, {GetParam().field, "next"});
    EXPECT_EQ(out, GetParam().written + ",next\r\n");
    const auto read = ReadAll(out);
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.records, (Records{{GetParam().field, "next"}}));
}

// Quotes inside are doubled and a pair goes around the whole, so the 3 characters of the quoted q
// become 7. A trailing carriage return needs quotes because the reader takes a bare one at a
// line's end as part of the line end. Blanks at either end need none.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSVFieldTest,
    testing::Values(FieldCase{"Plain", "printer", "printer"}, FieldCase{"Empty", "", ""},
                    FieldCase{"Blanks", " a b ", " a b "}, FieldCase{"NonASCII", "Annas Telefon ☎", "Annas Telefon ☎"},
                    FieldCase{"Comma", "a,b", "\"a,b\""}, FieldCase{"Quotes", "\"q\"", "\"\"\"q\"\"\""},
                    FieldCase{"LineFeed", "a\nb", "\"a\nb\""}, FieldCase{"CRLF", "a\r\nb", "\"a\r\nb\""},
                    FieldCase{"TrailingCarriageReturn", "a\r", "\"a\r\""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
