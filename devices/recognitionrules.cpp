#include "recognitionrules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "historyerror.h"
#include "posixfile.h"

namespace brellion {

namespace {

constexpr std::array<std::string_view, RuleSignalCount - RuleSignalIndex(ERuleSignal::Maker)> OtherNames{
    "maker", "mac-kind", "ipv6-kind", "hostname"};

constexpr std::array<std::pair<std::string_view, EMatch>, 4> MatchNames{{
    {"exact", EMatch::Exact},
    {"prefix", EMatch::Prefix},
    {"contains", EMatch::Contains},
    {"glob", EMatch::Glob},
}};

constexpr std::size_t FieldCount = 8;
constexpr std::size_t MaxResultLength = 64;
constexpr std::size_t MaxPatternLength = 200;

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool HasControl(std::string_view text)
{
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string_view Optional(std::string_view field)
{
    return field == "-" ? std::string_view{} : field;
}

// The rule of one line, or why it is none.
std::string ParseRule(std::string_view line, TRecognitionRule& rule)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    if (fields.size() != FieldCount)
        return "it has " + std::to_string(fields.size()) + " tab-separated fields, not " + std::to_string(FieldCount);
    const auto signal = RuleSignalFromName(fields[0]);
    if (!signal)
        return "no signal is called \"" + std::string(fields[0]) + "\"";
    rule.Signal = *signal;
    const auto match = std::ranges::find(MatchNames, fields[1], &std::pair<std::string_view, EMatch>::first);
    if (match == MatchNames.end())
        return "the match \"" + std::string(fields[1]) + "\" is none of exact, prefix, contains, glob";
    rule.Match = match->second;
    if (fields[2].empty() || fields[2].size() > MaxPatternLength || HasControl(fields[2]))
        return "the pattern is empty, longer than " + std::to_string(MaxPatternLength) +
               " bytes or holds a control character";
    rule.Pattern = Lower(fields[2]);
    const std::string_view kind = Optional(fields[3]);
    if (!kind.empty()) {
        const auto known = KindFromName(kind);
        if (!known || *known == EKind::Unknown)
            return "no kind is called \"" + std::string(kind) + "\"";
        rule.Kind = *known;
    }
    for (std::size_t i : {4u, 5u})
        if (fields[i].size() > MaxResultLength || HasControl(fields[i]))
            return "the system or the model is longer than " + std::to_string(MaxResultLength) +
                   " bytes or holds a control character";
    rule.System = Optional(fields[4]);
    rule.Model = Optional(fields[5]);
    if (rule.Kind == EKind::Unknown && rule.System.empty() && rule.Model.empty())
        return "it gives neither kind, system nor model";
    const std::string_view weight = fields[6];
    const auto [end, error] = std::from_chars(weight.data(), weight.data() + weight.size(), rule.Weight);
    if (error != std::errc() || end != weight.data() + weight.size() || rule.Weight < 1 || rule.Weight > MaxRuleWeight)
        return "the weight \"" + std::string(weight) + "\" is no whole number from 1 to " +
               std::to_string(MaxRuleWeight);
    if (Optional(fields[7]).empty())
        return "it names no source";
    rule.Source = fields[7];
    return {};
}

}  // namespace

std::string_view RuleSignalName(std::size_t index)
{
    if (index < RuleSignalIndex(ERuleSignal::Maker))
        return SignalName(static_cast<ESignal>(index));
    if (index < RuleSignalCount)
        return OtherNames.at(index - RuleSignalIndex(ERuleSignal::Maker));
    return {};
}

std::optional<std::size_t> RuleSignalFromName(std::string_view name)
{
    if (const auto signal = SignalFromName(name))
        return RuleSignalIndex(*signal);
    for (std::size_t i = 0; i < OtherNames.size(); ++i)
        if (OtherNames[i] == name)
            return RuleSignalIndex(ERuleSignal::Maker) + i;
    return std::nullopt;
}

void ParseRecognitionRules(std::string_view text, std::string_view fileName, TRecognitionRules& into)
{
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.starts_with('#'))
            continue;
        TRecognitionRule rule;
        const std::string origin = std::string(fileName) + ":" + std::to_string(number);
        if (const std::string problem = ParseRule(line, rule); !problem.empty()) {
            into.Problems.push_back(origin + ": " + problem);
            continue;
        }
        rule.Origin = origin;
        into.Rules.push_back(std::move(rule));
    }
}

void ReadRecognitionRules(const std::filesystem::path& file, bool mustExist, TRecognitionRules& into)
{
    std::string text;
    try {
        text = ReadWholeFile(file);
    } catch (const THistoryError& error) {
        if (mustExist || error.Code() != IOCode::FileNotFound)
            into.Problems.push_back(file.string() + ": " + error.what());
        return;
    }
    ParseRecognitionRules(text, file.string(), into);
}

TRecognitionRules LoadRecognitionRules(const std::vector<std::filesystem::path>& shipped,
                                       const std::filesystem::path& user)
{
    TRecognitionRules rules;
    const auto found = std::ranges::find_if(shipped, [](const auto& file) {
        std::error_code error;
        return std::filesystem::exists(file, error);
    });
    if (found != shipped.end())
        ReadRecognitionRules(*found, true, rules);
    else if (!shipped.empty())
        rules.Problems.push_back("the recognition rules are missing: " + shipped.front().string());
    if (!user.empty())
        ReadRecognitionRules(user, false, rules);
    return rules;
}

}  // namespace brellion
