#include "recognition.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "kindchanges.h"
#include "testkit.h"

namespace brellion {
namespace {

const std::filesystem::path ShippedRules = TEST_DATA_DIR "/../../devices/recognition.tsv";

// A few rules of each form, so that each case shows one way of matching or weighing.
constexpr const char* FixtureRules =
    "dhcp-vendor\tglob\tandroid-dhcp-*\tphone\tAndroid {version}\t-\t70\tAOSP\n"
    "dhcp-vendor\texact\tmsft 5.0\tcomputer\tWindows\t-\t60\tMS-DHCPE\n"
    "dhcp-vendor\tprefix\tudhcp \t-\tbusybox {version}\t-\t50\tbusybox\n"
    "dhcp-options\tprefix\t1,3,6,15,26,28,51,58,59,43\tphone\tAndroid\t-\t45\tAOSP\n"
    "mdns-service\texact\t_googlecast._tcp\tmedia-player\t-\t-\t50\tcast\n"
    "mdns-model\tprefix\tmd=\t-\t-\t{text}\t40\tcast\n"
    "mdns-model\tprefix\tmd=chromecast\tmedia-player\t-\t-\t40\tcast\n"
    "maker\tprefix\tbrother\tprinter\t-\t-\t30\tIEEE\n"
    "hostname\tcontains\tiphone\tphone\tiOS\t-\t35\tiOS\n"
    "hostname\tcontains\tipad\ttablet\tiOS\t-\t35\tiPadOS\n"
    "hostname\tprefix\tdesktop-\tcomputer\tWindows\t-\t35\tWindows\n"
    "mac-kind\texact\tprivate\tphone\t-\t-\t10\tprivate addresses\n"
    "ipv6-kind\texact\ttemporary\t-\tnot embedded\t-\t5\tRFC 4941\n"
    "ssdp-type\tglob\turn:*:device:mediarenderer:?\ttv\t-\t-\t35\tUPnP AV\n";

TRecognizer FixtureRecognizer()
{
    TRecognitionRules rules;
    ParseRecognitionRules(FixtureRules, "fixture.tsv", rules);
    EXPECT_EQ(rules.Problems, std::vector<std::string>{});
    return TRecognizer(std::move(rules.Rules));
}

struct RecogniseCase {
    const char* name;
    TRecognitionInput input;
    EKind kind;
    std::string system;
    std::string model;
    int confidence;
    std::size_t reasons;
    std::size_t disagreeing;

    friend void PrintTo(const RecogniseCase& c, std::ostream* out) { *out << c.name; }
};

class RecogniseTest : public testing::TestWithParam<RecogniseCase> {};

TEST_P(RecogniseTest, WeighsTheSignalsHeard)
{
    const RecogniseCase& c = GetParam();
    const TRecognition got = FixtureRecognizer().Recognise(c.input);
    EXPECT_EQ(KindName(got.Kind), KindName(c.kind));
    EXPECT_EQ(got.System, c.system);
    EXPECT_EQ(got.Model, c.model);
    EXPECT_EQ(got.Confidence, c.confidence);
    EXPECT_EQ(got.Reasons.size(), c.reasons);
    EXPECT_EQ(std::ranges::count(got.Reasons, false, &TReason::Agrees), c.disagreeing);
}

TSignal Heard(ESignal kind, std::string value)
{
    return {kind, std::move(value)};
}

TRecognitionInput Of(TDeviceSignals signals = {}, std::string maker = {}, std::string macKind = {},
                     std::vector<std::string> ipv6Kinds = {}, std::string hostName = {})
{
    return {std::move(signals), std::move(maker), std::move(macKind), std::move(ipv6Kinds), std::move(hostName)};
}

const std::string AndroidOptions = "1,3,6,15,26,28,51,58,59,43,114";

INSTANTIATE_TEST_SUITE_P(
    Fixture, RecogniseTest,
    testing::Values(
        RecogniseCase{"NothingHeard", Of(), EKind::Unknown, "", "", 0, 0, 0},
        RecogniseCase{"NoRuleForWhatWasHeard",
                      Of({Heard(ESignal::SsdpServer, "Linux/5.4 UPnP/1.0 MiniUPnPd/2.2")}, "Acme", "", {}, "box"),
                      EKind::Unknown, "", "", 0, 0, 0},
        RecogniseCase{"VersionFromTheGlob", Of({Heard(ESignal::DhcpVendorClass, "android-dhcp-13")}), EKind::Phone,
                      "Android 13", "", 70, 1, 0},
        RecogniseCase{"LetterCaseAside", Of({Heard(ESignal::DhcpVendorClass, "Android-DHCP-9")}), EKind::Phone,
                      "Android 9", "", 70, 1, 0},
        RecogniseCase{"NoVersionStated", Of({Heard(ESignal::DhcpVendorClass, "android-dhcp-")}), EKind::Phone,
                      "Android", "", 70, 1, 0},
        // A system alone tells no kind, so there is no kind to be sure of.
        RecogniseCase{"VersionEndsAtItsDigits", Of({Heard(ESignal::DhcpVendorClass, "udhcp 1.36.1-r2.")}),
                      EKind::Unknown, "busybox 1.36.1", "", 0, 1, 0},
        RecogniseCase{"ExactIsWholeValue", Of({Heard(ESignal::DhcpVendorClass, "MSFT 5.0 extra")}), EKind::Unknown, "",
                      "", 0, 0, 0},
        RecogniseCase{"PrefixNeedsAllOfIt", Of({Heard(ESignal::DhcpRequestList, "1,3,6,15,26")}), EKind::Unknown, "",
                      "", 0, 0, 0},
        RecogniseCase{"RuleOfAnotherSignalIgnored", Of({Heard(ESignal::Dhcp6VendorClass, "MSFT 5.0")}), EKind::Unknown,
                      "", "", 0, 0, 0},
        RecogniseCase{"GlobQuestionMarkIsOneCharacter",
                      Of({Heard(ESignal::SsdpType, "urn:schemas-upnp-org:device:MediaRenderer:1"),
                          Heard(ESignal::SsdpType, "urn:schemas-upnp-org:device:MediaRenderer:12")}),
                      EKind::Tv, "", "", 35, 1, 0},
        RecogniseCase{
            "AgreeingSignalsAddUp",
            Of({Heard(ESignal::DhcpVendorClass, "android-dhcp-14"), Heard(ESignal::DhcpRequestList, AndroidOptions)},
               "", "private"),
            EKind::Phone, "Android 14", "", 100, 3, 0},
        RecogniseCase{"WeakSignalsAlone", Of({}, "", "private", {"temporary", "temporary"}), EKind::Phone,
                      "not embedded", "", 10, 3, 0},
        // The busybox system weighs 50, the private address's phone 10: the phone is only as sure as 10.
        RecogniseCase{"PrivateAddressWithBusybox", Of({Heard(ESignal::DhcpVendorClass, "udhcp 1.36.1")}, "", "private"),
                      EKind::Phone, "busybox 1.36.1", "", 10, 2, 0},
        RecogniseCase{"PartialHostNameOnly", Of({}, "", "", {}, "Annas-iPhone"), EKind::Phone, "iOS", "", 35, 1, 0},
        RecogniseCase{"TheClassesOwnKindOverItsGeneralOne", Of({}, "", "private", {}, "Annas-iPad"), EKind::Tablet,
                      "iOS", "", 45, 2, 0},
        RecogniseCase{
            "ModelNamedInTXT",
            Of({Heard(ESignal::MdnsService, "_googlecast._tcp"), Heard(ESignal::MdnsModel, "md=Chromecast Ultra")}),
            EKind::MediaPlayer, "", "Chromecast Ultra", 90, 3, 0},
        // 60 for, 30 against: 60 * 60 / 90.
        RecogniseCase{"DisagreeingKindLowers",
                      Of({Heard(ESignal::DhcpVendorClass, "MSFT 5.0")}, "Brother Industries, LTD."), EKind::Computer,
                      "Windows", "", 40, 2, 1},
        // Windows 60 + 35 for, Android's options (a phone) 45 against: 95 * 95 / 140.
        RecogniseCase{"DisagreeingSystemLowers",
                      Of({Heard(ESignal::DhcpVendorClass, "MSFT 5.0"), Heard(ESignal::DhcpRequestList, AndroidOptions)},
                         "", "", {}, "DESKTOP-4F2K9QD"),
                      EKind::Computer, "Windows", "", 64, 3, 1},
        RecogniseCase{
            "SameFamilyKeepsTheVersion",
            Of({Heard(ESignal::DhcpRequestList, AndroidOptions), Heard(ESignal::DhcpVendorClass, "android-dhcp-15")}),
            EKind::Phone, "Android 15", "", 100, 2, 0},
        // The iOS host name is marked for its system, but its phone counts for the kind: 105 of 105.
        RecogniseCase{"OtherSystemSameKind",
                      Of({Heard(ESignal::DhcpVendorClass, "android-dhcp-13")}, "", "", {}, "Annas-iPhone"),
                      EKind::Phone, "Android 13", "", 100, 2, 1},
        // Busybox's system loses to Windows and is marked, yet takes nothing of the computer's 60.
        RecogniseCase{
            "OtherSystemWithoutKindLowersNothing",
            Of({Heard(ESignal::DhcpVendorClass, "MSFT 5.0"), Heard(ESignal::DhcpVendorClass, "udhcp 1.36.1")}),
            EKind::Computer, "Windows", "", 60, 2, 1}),
    [](const auto& info) { return info.param.name; });

TEST(RecognitionTest, ReasonsSayWhatWasHeardAndWhatItTells)
{
    const TRecognition got = FixtureRecognizer().Recognise(
        Of({Heard(ESignal::DhcpVendorClass, "MSFT 5.0"), Heard(ESignal::MdnsModel, "md=Chromecast")}, "Brother Ind."));
    std::vector<std::string> lines;
    for (const TReason& reason : got.Reasons)
        lines.push_back(ReasonLine(reason));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "DHCP vendor class MSFT 5.0 \u2014 computer, Windows",
                         "announces md=Chromecast \u2014 Chromecast",
                         "announces md=Chromecast \u2014 media player",
                         "made by Brother Ind. \u2014 printer",
                     }));
}

TEST(RecognitionTest, ChosenKindWinsAndKeepsTheRest)
{
    const TRecognition recognised =
        FixtureRecognizer().Recognise(Of({Heard(ESignal::DhcpVendorClass, "android-dhcp-13")}));
    const TRecognition chosen = WithChosenKind(recognised, EKind::Tablet);
    EXPECT_EQ(chosen.Kind, EKind::Tablet);
    EXPECT_EQ(chosen.Confidence, 100);
    EXPECT_EQ(chosen.System, "Android 13");
    EXPECT_EQ(chosen.Reasons, recognised.Reasons);
    EXPECT_EQ(WithChosenKind(recognised, EKind::Unknown), recognised);
}

struct KindChangeCase {
    const char* name;
    std::vector<EKind> heard;
    // What each hearing told: the kind before, or Unknown for no change of class.
    std::vector<EKind> told;

    friend void PrintTo(const KindChangeCase& c, std::ostream* out) { *out << c.name; }
};

class KindChangeTest : public testing::TestWithParam<KindChangeCase> {};

TEST_P(KindChangeTest, TellsAChangeOfClassOnly)
{
    TKindChanges changes;
    changes.Record(2, EKind::Printer);
    std::vector<EKind> told;
    for (const EKind kind : GetParam().heard)
        told.push_back(changes.Note(1, kind).value_or(EKind::Unknown));
    EXPECT_EQ(told, GetParam().told);
    EXPECT_EQ(changes.Note(2, EKind::Computer), std::optional(EKind::Printer)) << "another device's kind stays its own";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindChangeTest,
    testing::Values(KindChangeCase{"FirstKindIsNoChange", {EKind::Printer}, {EKind::Unknown}},
                    KindChangeCase{
                        "PrinterNowAComputer", {EKind::Printer, EKind::Computer}, {EKind::Unknown, EKind::Printer}},
                    KindChangeCase{"AndBackAgain",
                                   {EKind::Printer, EKind::Computer, EKind::Printer},
                                   {EKind::Unknown, EKind::Printer, EKind::Computer}},
                    KindChangeCase{"SameClassIsNoNews",
                                   {EKind::Phone, EKind::Tablet, EKind::Computer, EKind::Laptop, EKind::VirtualMachine},
                                   {EKind::Unknown, EKind::Unknown, EKind::Tablet, EKind::Unknown, EKind::Unknown}},
                    KindChangeCase{"UnknownForgetsNothing",
                                   {EKind::Printer, EKind::Unknown, EKind::Computer},
                                   {EKind::Unknown, EKind::Unknown, EKind::Printer}}),
    [](const auto& info) { return info.param.name; });

struct RuleLineCase {
    const char* name;
    std::string line;
    // Empty when the line is a rule.
    std::string problem;

    friend void PrintTo(const RuleLineCase& c, std::ostream* out) { *out << c.name; }
};

class RuleLineTest : public testing::TestWithParam<RuleLineCase> {};

TEST_P(RuleLineTest, TakesARuleOrNamesItsLineAndFault)
{
    TRecognitionRules rules;
    ParseRecognitionRules("# heading\n\n" + GetParam().line + "\n", "my.tsv", rules);
    if (GetParam().problem.empty()) {
        EXPECT_EQ(rules.Problems, std::vector<std::string>{});
        ASSERT_EQ(rules.Rules.size(), 1u);
        EXPECT_EQ(rules.Rules[0].Origin, "my.tsv:3");
    } else {
        EXPECT_EQ(rules.Problems, std::vector<std::string>{"my.tsv:3: " + GetParam().problem});
        EXPECT_EQ(rules.Rules.size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RuleLineTest,
    testing::Values(
        RuleLineCase{"Rule", "dhcp-vendor\texact\tMSFT 5.0\tcomputer\tWindows\t-\t60\tMS-DHCPE", ""},
        RuleLineCase{"EmptyFieldsForNone", "hostname\tprefix\tbrw\tprinter\t\t\t30\tBrother", ""},
        RuleLineCase{"CarriageReturnAtEnd", "maker\tprefix\tsonos\tspeaker\t-\t-\t35\tIEEE\r", ""},
        RuleLineCase{"OnlySystem", "lldp-description\tglob\tdebian*\t-\tLinux\t-\t40\tlldpd", ""},
        RuleLineCase{"SevenFields", "maker\tprefix\tsonos\tspeaker\t-\t-\t35", "it has 7 tab-separated fields, not 8"},
        RuleLineCase{"NineFields", "maker\tprefix\tsonos\tspeaker\t-\t-\t35\tIEEE\textra",
                     "it has 9 tab-separated fields, not 8"},
        RuleLineCase{"BlanksInsteadOfTabs", "maker prefix sonos speaker - - 35 IEEE",
                     "it has 1 tab-separated fields, not 8"},
        RuleLineCase{"UnknownSignal", "dhcp-name\texact\tx\tphone\t-\t-\t10\tme", "no signal is called \"dhcp-name\""},
        RuleLineCase{"UnknownMatch", "maker\tregex\tx.*\tphone\t-\t-\t10\tme",
                     "the match \"regex\" is none of exact, prefix, contains, glob"},
        RuleLineCase{"EmptyPattern", "maker\texact\t\tphone\t-\t-\t10\tme",
                     "the pattern is empty, longer than 200 bytes or holds a control character"},
        RuleLineCase{"UnknownKind", "maker\texact\tx\tfridge\t-\t-\t10\tme", "no kind is called \"fridge\""},
        RuleLineCase{"KindUnknownIsNoResult", "maker\texact\tx\tunknown\t-\t-\t10\tme",
                     "no kind is called \"unknown\""},
        RuleLineCase{"NoResult", "maker\texact\tx\t-\t-\t-\t10\tme", "it gives neither kind, system nor model"},
        RuleLineCase{"ModelTooLong", "maker\texact\tx\t-\t-\t" + std::string(65, 'm') + "\t10\tme",
                     "the system or the model is longer than 64 bytes or holds a control character"},
        RuleLineCase{"WeightNotANumber", "maker\texact\tx\tphone\t-\t-\theavy\tme",
                     "the weight \"heavy\" is no whole number from 1 to 100"},
        RuleLineCase{"WeightWithTail", "maker\texact\tx\tphone\t-\t-\t10kg\tme",
                     "the weight \"10kg\" is no whole number from 1 to 100"},
        RuleLineCase{"WeightZero", "maker\texact\tx\tphone\t-\t-\t0\tme",
                     "the weight \"0\" is no whole number from 1 to 100"},
        RuleLineCase{"WeightAboveTheMost", "maker\texact\tx\tphone\t-\t-\t101\tme",
                     "the weight \"101\" is no whole number from 1 to 100"},
        RuleLineCase{"NoSource", "maker\texact\tx\tphone\t-\t-\t10\t-", "it names no source"}),
    [](const auto& info) { return info.param.name; });

TEST(RecognitionRulesTest, BadLinesLoseNoOtherRule)
{
    TRecognitionRules rules;
    ParseRecognitionRules(
        "maker\tprefix\tsonos\tspeaker\t-\t-\t35\tIEEE\n"
        "maker\tprefix\tsonos\n"
        "hostname\tprefix\tbrw\tprinter\t-\t-\t30\tBrother",
        "user.tsv", rules);
    EXPECT_EQ(rules.Problems, std::vector<std::string>{"user.tsv:2: it has 3 tab-separated fields, not 8"});
    ASSERT_EQ(rules.Rules.size(), 2u);
    EXPECT_EQ(rules.Rules[1].Origin, "user.tsv:3");
    EXPECT_EQ(rules.Rules[1].Pattern, "brw");
}

TEST(RecognitionRulesTest, UsersFileAddsToTheShippedOne)
{
    const TTempFolder folder;
    WriteFile(folder / "shipped.tsv", "maker\tprefix\tacme\tprinter\t-\t-\t30\tIEEE\n");
    WriteFile(folder / "mine.tsv", "hostname\texact\tkitchen-pi\tserver\tDebian\t-\t60\tmy own\nbroken\n");
    const TRecognitionRules rules =
        LoadRecognitionRules({folder / "none.tsv", folder / "shipped.tsv"}, folder / "mine.tsv");
    EXPECT_EQ(rules.Problems,
              std::vector<std::string>{(folder / "mine.tsv").string() + ":2: it has 1 tab-separated fields, not 8"});
    const TRecognition got = TRecognizer(rules.Rules).Recognise(Of({}, "ACME Corp", "", {}, "kitchen-pi"));
    EXPECT_EQ(got.Kind, EKind::Server);
    EXPECT_EQ(got.System, "Debian");
    EXPECT_EQ(got.Reasons.size(), 2u);
}

TEST(RecognitionRulesTest, MissingFilesAreToldOnlyWhenNeeded)
{
    const TTempFolder folder;
    std::filesystem::create_directory(folder / "folder.tsv");
    const TRecognitionRules none = LoadRecognitionRules({folder / "a.tsv", folder / "b.tsv"}, folder / "mine.tsv");
    EXPECT_EQ(none.Problems,
              std::vector<std::string>{"the recognition rules are missing: " + (folder / "a.tsv").string()});
    const TRecognitionRules unreadable = LoadRecognitionRules({}, folder / "folder.tsv");
    ASSERT_EQ(unreadable.Problems.size(), 1u);
    EXPECT_TRUE(unreadable.Problems[0].starts_with((folder / "folder.tsv").string() + ": ")) << unreadable.Problems[0];
}

// A value each shipped rule must match: its pattern with the open parts filled.
std::string ValueFor(const TRecognitionRule& rule)
{
    std::string value = rule.Pattern;
    if (rule.Match == EMatch::Glob) {
        std::ranges::replace(value, '?', '1');
        value.erase(std::remove(value.begin(), value.end(), '*'), value.end());
    }
    if (rule.Match == EMatch::Contains)
        value = "x" + value;
    if (rule.Match != EMatch::Exact)
        value += "1";
    return value;
}

TEST(ShippedRulesTest, EveryRuleReadsAndMatchesWhatItNames)
{
    TRecognitionRules rules;
    ReadRecognitionRules(ShippedRules, true, rules);
    EXPECT_EQ(rules.Problems, std::vector<std::string>{});
    ASSERT_GT(rules.Rules.size(), 0u);
    const TRecognizer recognizer(rules.Rules);
    for (const TRecognitionRule& rule : rules.Rules) {
        TRecognitionInput input;
        const std::string value = ValueFor(rule);
        if (rule.Signal < RuleSignalIndex(ERuleSignal::Maker))
            input.Signals.push_back({static_cast<ESignal>(rule.Signal), value});
        else if (rule.Signal == RuleSignalIndex(ERuleSignal::Maker))
            input.Maker = value;
        else if (rule.Signal == RuleSignalIndex(ERuleSignal::MacKind))
            input.MacKind = value;
        else if (rule.Signal == RuleSignalIndex(ERuleSignal::IPv6Kind))
            input.IPv6Kinds.push_back(value);
        else
            input.HostName = value;
        const auto reasons = recognizer.Recognise(input).Reasons;
        EXPECT_TRUE(std::ranges::any_of(reasons,
                                        [&](const TReason& r) {
                                            return r.Kind == rule.Kind && r.Weight == rule.Weight &&
                                                   r.Signal == rule.Signal;
                                        }))
            << rule.Origin << " does not match \"" << value << "\"";
    }
}

// One line of the corpus: a device's signals as a system sends them, and what it is.
struct CorpusCase {
    std::string name;
    EKind kind = EKind::Unknown;
    std::string system;
    std::string model;
    std::string source;
    TRecognitionInput input;
};

void PrintTo(const CorpusCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<CorpusCase> ReadCorpus()
{
    std::vector<CorpusCase> cases;
    const std::string text = ReadFile(TEST_DATA_DIR "/recognition/corpus.tsv");
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.empty() || line.starts_with('#'))
            continue;
        std::vector<std::string> fields;
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        CorpusCase c;
        c.name = "line" + std::to_string(number) + "_";
        for (const char ch : fields.at(0))
            c.name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
        c.kind = KindFromName(fields.at(1)).value_or(EKind::Unknown);
        c.system = fields.at(2) == "-" ? "" : fields.at(2);
        c.model = fields.at(3) == "-" ? "" : fields.at(3);
        c.source = fields.at(4);
        for (std::size_t i = 5; i < fields.size(); ++i) {
            const std::size_t equals = fields[i].find('=');
            const std::string name = fields[i].substr(0, equals);
            const std::string value = fields[i].substr(equals + 1);
            if (const auto signal = SignalFromName(name))
                c.input.Signals.push_back({*signal, value});
            else if (name == "maker")
                c.input.Maker = value;
            else if (name == "mac-kind")
                c.input.MacKind = value;
            else if (name == "ipv6-kind")
                c.input.IPv6Kinds.push_back(value);
            else if (name == "hostname")
                c.input.HostName = value;
            else
                ADD_FAILURE() << "corpus line " << number << ": no signal " << name;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

class CorpusTest : public testing::TestWithParam<CorpusCase> {
protected:
    static void SetUpTestSuite()
    {
        TRecognitionRules rules;
        ReadRecognitionRules(ShippedRules, true, rules);
        recognizer_ = TRecognizer(std::move(rules.Rules));
    }

    static inline TRecognizer recognizer_;
};

TEST_P(CorpusTest, RecognisedAsListed)
{
    const CorpusCase& c = GetParam();
    const TRecognition got = recognizer_.Recognise(c.input);
    std::string reasons;
    for (const TReason& reason : got.Reasons)
        reasons += "\n  " + ReasonLine(reason) + (reason.Agrees ? "" : " (disagrees)");
    EXPECT_EQ(KindName(got.Kind), KindName(c.kind)) << c.source << reasons;
    EXPECT_EQ(got.System, c.system) << c.source << reasons;
    EXPECT_EQ(got.Model, c.model) << c.source << reasons;
    EXPECT_EQ(got.Confidence > 0, got.Kind != EKind::Unknown) << c.source << reasons;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(ReadCorpus()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brellion
