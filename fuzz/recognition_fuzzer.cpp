#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzzcheck.h"
#include "recognition.h"

namespace {

using brellion::Require;

// The program's own rules, once.
const brellion::TRecognizer& Shipped()
{
    static const brellion::TRecognizer recognizer = [] {
        brellion::TRecognitionRules rules;
        brellion::ReadRecognitionRules(BRELLION_RULES, true, rules);
        return brellion::TRecognizer(std::move(rules.Rules));
    }();
    return recognizer;
}

void Check(const brellion::TRecognizer& recognizer, const brellion::TRecognitionInput& input)
{
    const brellion::TRecognition got = recognizer.Recognise(input);
    Require(got.Confidence >= 0 && got.Confidence <= 100, "a confidence from 0 to 100");
    Require(got.Reasons.size() <= 32, "the reasons are bounded");
    Require(!got.Reasons.empty() || (got.Confidence == 0 && got.Kind == brellion::EKind::Unknown &&
                                     got.System.empty() && got.Model.empty()),
            "nothing recognised without a reason");
    Require(static_cast<int>(got.Kind) < brellion::KindCount, "a kind of the vocabulary");
    Require((got.Confidence > 0) == (got.Kind != brellion::EKind::Unknown), "a confidence only for a kind");
    for (const brellion::TReason& reason : got.Reasons)
        Require(!brellion::ReasonLine(reason).empty(), "every reason has a line");
    Require(recognizer.Recognise(input) == got, "the same signals, the same result");
}

}  // namespace

// Up to the first empty line: a user's rules file, read beside the program's; after it, one value
// a line, its first byte picking what it is (a signal, the maker, the address's kind, an IPv6
// kind or the host name).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(text.find("\n\n"), text.size());
    brellion::TRecognitionRules rules;
    brellion::ParseRecognitionRules(text.substr(0, split), "fuzz.tsv", rules);
    for (const brellion::TRecognitionRule& rule : rules.Rules) {
        Require(rule.Weight >= 1 && rule.Weight <= brellion::MaxRuleWeight, "a weight from 1 to 100");
        Require(!rule.Pattern.empty(), "no empty pattern");
    }
    brellion::TRecognitionInput input;
    for (std::size_t at = split + 2; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        const std::size_t signal = static_cast<unsigned char>(line.front()) % brellion::RuleSignalCount;
        const std::string value(line.substr(1));
        if (signal < brellion::RuleSignalIndex(brellion::ERuleSignal::Maker))
            input.Signals.push_back({static_cast<brellion::ESignal>(signal), value});
        else if (signal == brellion::RuleSignalIndex(brellion::ERuleSignal::Maker))
            input.Maker = value;
        else if (signal == brellion::RuleSignalIndex(brellion::ERuleSignal::MacKind))
            input.MacKind = value;
        else if (signal == brellion::RuleSignalIndex(brellion::ERuleSignal::IPv6Kind))
            input.IPv6Kinds.push_back(value);
        else
            input.HostName = value;
    }
    Check(Shipped(), input);
    std::vector<brellion::TRecognitionRule> all = Shipped().Rules();
    all.insert(all.end(), rules.Rules.begin(), rules.Rules.end());
    Check(brellion::TRecognizer(std::move(all)), input);
    return 0;
}
