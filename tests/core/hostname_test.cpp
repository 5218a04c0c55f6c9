#include "hostname.h"

#include <gtest/gtest.h>
#include <string>

#include "dnsname.h"
#include "namepacket.h"
#include "outsidetext.h"

namespace brellion::listen {
namespace {

struct CleanCase {
    const char* name;
    // A std::string and not a character pointer, so that a case can hold a zero byte in the
    // middle.
    std::string raw;
    std::string expected;

    friend void PrintTo(const CleanCase& c, std::ostream* out) { *out << c.name; }
};

class CleanNameTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanNameTest, KeepsPrintableTextOnly)
{
    EXPECT_EQ(CleanName(GetParam().raw), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanNameTest,
    testing::Values(
        CleanCase{"Plain", "kitchen-pi", "kitchen-pi"},
        CleanCase{"InnerBlanksKept", "Living Room TV", "Living Room TV"}, CleanCase{"BlanksTrimmed", "  nas  ", "nas"},
        CleanCase{"ControlsDropped",
                  "a\nb\tc\rd\x7f"
                  "e",
                  "abcde"},
        CleanCase{"NulDropped", std::string("pi\0x", 4), "pix"},
        CleanCase{"Utf8Kept",
                  "K\xc3\xbc"
                  "che",
                  "K\xc3\xbc"
                  "che"},
        CleanCase{"FourByteUtf8Kept", "a\xf0\x9f\x8d\x95", "a\xf0\x9f\x8d\x95"},
        CleanCase{"C1ControlDropped",
                  "a\xc2\x85"
                  "b",
                  "ab"},
        CleanCase{"BrokenUtf8Dropped", "a\xc3(b\xe2\x82", "a(b"},
        CleanCase{"OverlongDropped",
                  "a\xc0\xaf\xe0\x80\xaf"
                  "b",
                  "ab"},
        CleanCase{"SurrogateDropped",
                  "a\xed\xa0\x80"
                  "b",
                  "ab"},
        CleanCase{"CutAt63", std::string(70, 'x'), std::string(63, 'x')},
        CleanCase{"CutBeforeASplitCharacter", std::string(62, 'x') + "\xc3\xbc", std::string(62, 'x')},
        CleanCase{"TrailingBlankAfterCut", std::string(62, 'x') + "  y", std::string(62, 'x')},
        CleanCase{"RightToLeftOverrideDropped", "Invoice\u202Efdp.exe", "Invoicefdp.exe"},
        CleanCase{"EmbeddingAndPopDropped", "a\u202Bb\u202Cc", "abc"},
        CleanCase{"IsolatesDropped", "\u2066a\u2067b\u2068c\u2069", "abc"},
        CleanCase{"LineAndParagraphSeparatorsDropped", "row\u2028two\u2029three", "rowtwothree"},
        CleanCase{"ZeroWidthSpaceDropped", "pay\u200Bpal", "paypal"},
        CleanCase{"ByteOrderMarkDropped", "\uFEFFnas", "nas"}, CleanCase{"SoftHyphenDropped", "a\u00ADb", "ab"},
        CleanCase{"TagCharactersDropped", "a\U000E0001\U000E0041b", "ab"},
        CleanCase{"BlankBehindAHiddenLeadTrimmed", "\u200E nas", "nas"},
        CleanCase{"LettersAroundFormatRangesKept", "\u061B\u2065\u2070\uFFFC", "\u061B\u2065\u2070\uFFFC"},
        CleanCase{"HiddenCharactersTakeNoRoom", std::string(62, 'x') + "\u202E" + "y", std::string(62, 'x') + "y"},
        CleanCase{"OnlyControls", "\x01\x02", ""}, CleanCase{"OnlyBlanks", "   ", ""}, CleanCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

struct ScriptsCase {
    const char* name;
    std::string text;
    bool mixed;

    friend void PrintTo(const ScriptsCase& c, std::ostream* out) { *out << c.name; }
};

class MixesScriptsTest : public testing::TestWithParam<ScriptsCase> {};

TEST_P(MixesScriptsTest, MarksALabelOfTwoScripts)
{
    EXPECT_EQ(MixesScripts(GetParam().text), GetParam().mixed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixesScriptsTest,
    testing::Values(ScriptsCase{"Latin", "fritz.box", false}, ScriptsCase{"LatinWithAccents", "K\u00fcche-pi", false},
                    ScriptsCase{"Cyrillic", "\u043a\u0443\u0445\u043d\u044f", false},
                    ScriptsCase{"Greek", "\u03ba\u03bf\u03c5\u03b6\u03af\u03bd\u03b1", false},
                    ScriptsCase{"CyrillicOInLatin", "fritz.b\u043ex", true},
                    ScriptsCase{"GreekOmicronInLatin", "g\u03bfogle", true},
                    ScriptsCase{"GreekWithCyrillic", "\u03b1\u0430", true},
                    ScriptsCase{"ScriptsInDifferentLabels", "\u043a\u0443\u0445\u043d\u044f.box", false},
                    ScriptsCase{"DigitsAndSignsAreNoScript", "\u043a\u0443\u0445-1", false},
                    ScriptsCase{"BrokenBytesAreNoScript", "a\xff", false}, ScriptsCase{"Empty", "", false}),
    [](const auto& info) { return info.param.name; });

struct DnsNameCase {
    const char* name;
    TBytes message;
    // Where in the message the name starts; pointers count from the start of the message, not from
    // here.
    std::size_t at;
    // The labels joined by dots, and where reading ends; nothing when refused.
    std::optional<std::string> expected;
    // The byte after the name as it stands at its start, not after the place a pointer leads to.
    // In PointerBack the first name fills bytes 0 to 9, a label 10 to 12 and the pointer 13 and
    // 14, so this is 15.
    std::size_t next = 0;

    friend void PrintTo(const DnsNameCase& c, std::ostream* out) { *out << c.name; }
};

class ReadDnsNameTest : public testing::TestWithParam<DnsNameCase> {};

TEST_P(ReadDnsNameTest, UndoesBoundedCompressionOnly)
{
    std::size_t next = 0;
    const auto name = ReadDnsName(GetParam().message, GetParam().at, next);
    ASSERT_EQ(name.has_value(), GetParam().expected.has_value());
    // A refused name ends the test here, so the end position is compared only for names that were
    // read.
    if (!name)
        return;
    std::string joined;
    // The root has no labels and gives an empty text, which differs from a refusal.
    for (std::size_t i = 0; i < name->LabelCount(); ++i)
        joined += (i == 0 ? "" : ".") + std::string(name->Label(i));
    EXPECT_EQ(joined, *GetParam().expected);
    EXPECT_EQ(next, GetParam().next);
}

// "a.a.a", labels long.
std::string Dotted(std::size_t labels)
{
    std::string text = "a";
    for (std::size_t i = 1; i < labels; ++i)
        text += ".a";
    return text;
}

// The same name as Dotted gives, in the form of a message: a length of 1 and an "a" for each
// label, then the closing zero. 127 labels take 255 bytes, the most a DNS name may have.
TBytes Chain(std::size_t labels)
{
    TBytes bytes;
    for (std::size_t i = 0; i < labels; ++i)
        bytes.insert(bytes.end(), {1, 'a'});
    bytes.push_back(0);
    return bytes;
}

// A pointer chain of the given length ending in the root: each pointer points at the one before.
TBytes PointerChain(std::size_t pointers)
{
    TBytes bytes{0};
    for (std::size_t i = 0; i < pointers; ++i) {
        // Byte 0 is the root and pointer i stands at 1 + 2 * i, so the third, at 5, points to 3,
        // the second to 1 and the first to 0. The last of 127 stands at 253, which is where its
        // case starts reading.
        const auto pointer = Pointer(static_cast<std::uint16_t>(i == 0 ? 0 : 1 + 2 * (i - 1)));
        bytes.insert(bytes.end(), pointer.begin(), pointer.end());
    }
    return bytes;
}

// Length is tested on both sides of 255 bytes: three labels of 63 and one of 61 take 192 + 62 + 1
// = 255 and pass, one letter more is refused. The limit holds for the name put together, not for
// its parts: in TooLongThroughPointers 128 bytes of labels lead to another 129, which makes 257. A
// pointer may lead only backwards, so PointerForward is refused although a good name stands at its
// target. Of pointers in a row 127 are followed and 128 are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDnsNameTest,
    testing::Values(
        DnsNameCase{"Plain", DnsName({"pi", "local"}), 0, "pi.local", 10}, DnsNameCase{"Root", {0}, 0, "", 1},
        DnsNameCase{"PointerBack", Join({DnsName({"pi", "local"}), {2, 'x', 'y'}, Pointer(0)}), 10, "xy.pi.local", 15},
        DnsNameCase{"PointerToPointer", Join({DnsName({"local"}), Pointer(0), Pointer(7)}), 9, "local", 11},
        DnsNameCase{"PointerToItself", Join({{1, 'a'}, Pointer(2)}), 2, std::nullopt},
        DnsNameCase{"PointerForward", Join({Pointer(2), DnsName({"local"})}), 0, std::nullopt},
        // The labels from the target run over the pointer and back to it: refused, not followed.
        DnsNameCase{"LoopThroughLabels", Join({{1, 'a', 0xc0}, {0}}), 2, std::nullopt},
        DnsNameCase{"LoopOfTwoPointers", Join({{3, 'a', 0xc0, 5}, Pointer(0)}), 4, std::nullopt},
        DnsNameCase{"PointerCutShort", Join({DnsName({"a"}), {0xc0}}), 3, std::nullopt},
        DnsNameCase{"LabelPastTheEnd", {5, 'a', 'b'}, 0, std::nullopt},
        DnsNameCase{"NoClosingZero", {1, 'a'}, 0, std::nullopt},
        DnsNameCase{"ReservedLabelType", {0x40, 'a', 0}, 0, std::nullopt},
        DnsNameCase{"OffsetPastTheEnd", {0}, 1, std::nullopt},
        DnsNameCase{
            "LongestName",
            Join({TBytes(4, 0),
                  {63},
                  TBytes(63, 'x'),
                  {63},
                  TBytes(63, 'x'),
                  {63},
                  TBytes(63, 'x'),
                  {61},
                  TBytes(61, 'x'),
                  {0}}),
            4,
            std::string(63, 'x') + "." + std::string(63, 'x') + "." + std::string(63, 'x') + "." + std::string(61, 'x'),
            259},
        DnsNameCase{
            "OneByteTooLong",
            Join({{63}, TBytes(63, 'x'), {63}, TBytes(63, 'x'), {63}, TBytes(63, 'x'), {62}, TBytes(62, 'x'), {0}}), 0,
            std::nullopt},
        DnsNameCase{"TooLongThroughPointers",
                    Join({{63},
                          TBytes(63, 'x'),
                          {63},
                          TBytes(63, 'x'),
                          {0},
                          {63},
                          TBytes(63, 'x'),
                          {63},
                          TBytes(63, 'x'),
                          Pointer(0)}),
                    129, std::nullopt},
        DnsNameCase{"ManyLabels", Chain(127), 0, Dotted(127), 255},
        DnsNameCase{"PointerChainOf127", PointerChain(127), 253, "", 255},
        DnsNameCase{"PointerChainOf128", PointerChain(128), 255, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion::listen
