#include "recognition.h"

#include <algorithm>

#include "virtualprefixes.h"

namespace brellion {

namespace {

constexpr std::size_t MaxReasons = 32;
// Most devices match a few rules: room for them at once.
constexpr std::size_t ExpectedReasons = 4;

char LowerChar(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the lower-case text matches the lower-case pattern of '*' and '?'.
bool GlobMatches(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Where the first '*' of a matching glob starts in the text, and the shortest run it stands for.
std::pair<std::size_t, std::size_t> GlobCapture(std::string_view pattern, std::string_view text)
{
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos)
        return {0, 0};
    for (std::size_t end = star; end <= text.size(); ++end)
        if (GlobMatches(pattern.substr(star + 1), text.substr(end)))
            return {star, end - star};
    return {0, 0};
}

// The system or model of a rule with its placeholders filled from what the pattern left open.
std::string Filled(const std::string& result, std::string_view open)
{
    const std::size_t at = result.find('{');
    if (at == std::string::npos)
        return result;
    std::string_view fill = open;
    std::string_view placeholder = "{text}";
    if (result.compare(at, 9, "{version}") == 0) {
        placeholder = "{version}";
        const auto digits = std::ranges::find_if(open, [](char c) { return (c < '0' || c > '9') && c != '.'; });
        fill = open.substr(0, static_cast<std::size_t>(digits - open.begin()));
        while (fill.ends_with('.'))
            fill.remove_suffix(1);
    } else if (result.compare(at, 6, "{text}") != 0) {
        return result;
    }
    std::string filled = result.substr(0, at);
    filled += fill;
    filled += std::string_view(result).substr(at + placeholder.size());
    while (filled.ends_with(' '))
        filled.pop_back();
    return filled;
}

constexpr std::array<std::string_view, RuleSignalCount> ReasonPhrases{
    "DHCP asks for options ",
    "DHCP vendor class ",
    "DHCP client identifier of the form ",
    "DHCPv6 asks for options ",
    "DHCPv6 vendor class ",
    "announces ",
    "announces ",
    "UPnP server ",
    "UPnP announces ",
    "NetBIOS name suffix ",
    "LLDP system name ",
    "LLDP system description ",
    "LLDP capabilities ",
    "made by ",
    "hardware address: ",
    "IPv6 interface identifier: ",
    "calls itself ",
};

}  // namespace

std::string MacKindOf(std::uint64_t mac)
{
    if (const std::string_view virtualKind = VirtualKind(mac); !virtualKind.empty())
        return std::string(virtualKind);
    return IsPrivateAddress(mac) ? "private" : "";
}

TRecognition WithChosenKind(TRecognition recognised, EKind chosen)
{
    if (chosen != EKind::Unknown) {
        recognised.Kind = chosen;
        recognised.Confidence = MaxRuleWeight;
    }
    return recognised;
}

std::string_view SystemFamily(std::string_view system)
{
    const auto end = std::ranges::find_if(system, [](char c) { return c == ' ' || c == '('; });
    return system.substr(0, static_cast<std::size_t>(end - system.begin()));
}

std::string ReasonLine(const TReason& reason)
{
    std::string line(reason.Signal < ReasonPhrases.size() ? ReasonPhrases[reason.Signal] : "");
    line += reason.Value;
    line += " \u2014 ";
    std::string what;
    const auto add = [&](std::string_view part) {
        if (part.empty())
            return;
        if (!what.empty())
            what += ", ";
        what += part;
    };
    std::string kind(reason.Kind == EKind::Unknown ? "" : KindName(reason.Kind));
    std::ranges::replace(kind, '-', ' ');
    add(kind);
    add(reason.System);
    add(reason.Model);
    return line + what;
}

TRecognizer::TRecognizer(std::vector<TRecognitionRule> rules) : rules_(std::move(rules))
{
    for (std::uint32_t i = 0; i < rules_.size(); ++i) {
        const TRecognitionRule& rule = rules_[i];
        // The rules file refuses an empty pattern; a rule made otherwise with one matches nothing.
        if (rule.Signal >= bySignal_.size() || rule.Pattern.empty())
            continue;
        TSignalRules& rules = bySignal_[rule.Signal];
        const auto first = static_cast<unsigned char>(rule.Pattern.front());
        switch (rule.Match) {
        case EMatch::Exact:
            rules.Exact[rule.Pattern].push_back(i);
            break;
        case EMatch::Prefix:
            rules.Prefixes[first].push_back(i);
            break;
        case EMatch::Contains:
            rules.Contained[first].push_back(i);
            break;
        case EMatch::Glob:
            rules.Globs.push_back(i);
            break;
        }
    }
}

void TRecognizer::Add(std::uint32_t rule, std::string_view value, std::size_t capture, std::size_t captureLength,
                      std::vector<TReason>& reasons) const
{
    if (reasons.size() >= MaxReasons)
        return;
    const TRecognitionRule& r = rules_[rule];
    const std::string_view open = value.substr(std::min(capture, value.size()), captureLength);
    reasons.push_back({r.Signal, std::string(value), r.Kind, Filled(r.System, open), Filled(r.Model, open), r.Weight});
}

void TRecognizer::Match(std::size_t signal, std::string_view value, std::vector<TReason>& reasons) const
{
    if (value.empty() || signal >= bySignal_.size())
        return;
    const TSignalRules& rules = bySignal_[signal];
    thread_local std::string lower;
    lower.resize(value.size());
    std::ranges::transform(value, lower.begin(), LowerChar);
    if (const auto found = rules.Exact.find(std::string_view(lower)); found != rules.Exact.end())
        for (const std::uint32_t rule : found->second)
            Add(rule, value, value.size(), 0, reasons);
    const std::string_view text(lower);
    for (const std::uint32_t rule : rules.Prefixes[static_cast<unsigned char>(text.front())])
        if (const std::string& pattern = rules_[rule].Pattern; text.starts_with(pattern))
            Add(rule, value, pattern.size(), std::string::npos, reasons);
    for (std::size_t at = 0; at < text.size(); ++at)
        for (const std::uint32_t rule : rules.Contained[static_cast<unsigned char>(text[at])])
            // Once, where it is first contained.
            if (const std::string& pattern = rules_[rule].Pattern;
                text.substr(at).starts_with(pattern) && text.find(pattern) == at)
                Add(rule, value, at + pattern.size(), std::string::npos, reasons);
    for (const std::uint32_t rule : rules.Globs) {
        const std::string& pattern = rules_[rule].Pattern;
        if (pattern.front() != '*' && pattern.front() != '?' && pattern.front() != text.front())
            continue;
        if (GlobMatches(pattern, text)) {
            const auto [at, length] = GlobCapture(pattern, text);
            Add(rule, value, at, length, reasons);
        }
    }
}

TRecognition TRecognizer::Recognise(const TRecognitionInput& input) const
{
    TRecognition result;
    std::vector<TReason>& reasons = result.Reasons;
    reasons.reserve(ExpectedReasons);
    for (const TSignal& signal : input.Signals)
        Match(RuleSignalIndex(signal.Kind), signal.Value, reasons);
    Match(RuleSignalIndex(ERuleSignal::Maker), input.Maker, reasons);
    Match(RuleSignalIndex(ERuleSignal::MacKind), input.MacKind, reasons);
    for (const std::string& kind : input.IPv6Kinds)
        Match(RuleSignalIndex(ERuleSignal::IPv6Kind), kind, reasons);
    Match(RuleSignalIndex(ERuleSignal::HostName), input.HostName, reasons);
    if (reasons.empty())
        return result;

    // The class of kinds that weighs most wins (on a tie the one heard first), then its most
    // weighty kind other than the class's general one: a laptop's host name tells more than a
    // computer's DHCP, an iPad's more than an iOS phone's.
    std::array<int, KindCount> kinds{};
    std::array<int, KindClassCount> classes{};
    for (const TReason& reason : reasons)
        if (reason.Kind != EKind::Unknown) {
            kinds[static_cast<std::size_t>(reason.Kind)] += reason.Weight;
            classes[static_cast<std::size_t>(KindClassOf(reason.Kind))] += reason.Weight;
        }
    EKindClass kindClass = EKindClass::None;
    int best = 0;
    for (const TReason& reason : reasons)
        if (const EKindClass c = KindClassOf(reason.Kind);
            c != EKindClass::None && classes[static_cast<std::size_t>(c)] > best) {
            best = classes[static_cast<std::size_t>(c)];
            kindClass = c;
        }
    best = 0;
    for (const TReason& reason : reasons) {
        if (reason.Kind == EKind::Unknown || KindClassOf(reason.Kind) != kindClass)
            continue;
        const bool general = reason.Kind == GeneralKindOf(kindClass);
        const int weight = kinds[static_cast<std::size_t>(reason.Kind)];
        const bool generalSoFar = result.Kind == EKind::Unknown || result.Kind == GeneralKindOf(kindClass);
        if ((!general && generalSoFar) || (general == generalSoFar && weight > best)) {
            best = weight;
            result.Kind = reason.Kind;
        }
    }
    const auto weightOf = [&](auto&& same) {
        int weight = 0;
        for (const TReason& other : reasons)
            if (same(other))
                weight += other.Weight;
        return weight;
    };
    std::array<std::string_view, MaxReasons> families{};
    for (std::size_t i = 0; i < reasons.size(); ++i)
        families[i] = SystemFamily(reasons[i].System);
    std::string_view family;
    best = 0;
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        if (families[i].empty())
            continue;
        int weight = 0;
        for (std::size_t j = 0; j < reasons.size(); ++j)
            if (families[j] == families[i])
                weight += reasons[j].Weight;
        // The most telling name of the family that wins: one with a version over one without.
        if (weight > best || (families[i] == family && reasons[i].System.size() > result.System.size())) {
            best = weight;
            family = families[i];
            result.System = reasons[i].System;
        }
    }
    best = 0;
    for (const TReason& reason : reasons) {
        if (reason.Model.empty())
            continue;
        const int weight = weightOf([&](const TReason& r) { return r.Model == reason.Model; });
        if (weight > best) {
            best = weight;
            result.Model = reason.Model;
        }
    }

    // The confidence is the kind's: only reasons that give a kind count for or against it, so that
    // a system or a model, agreeing or not, never makes a weak kind look sure.
    int support = 0;
    int against = 0;
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        TReason& reason = reasons[i];
        const bool kindAgrees = reason.Kind == EKind::Unknown || KindClassOf(reason.Kind) == kindClass;
        reason.Agrees = kindAgrees && (families[i].empty() || families[i] == family) &&
                        (reason.Model.empty() || reason.Model == result.Model);
        if (reason.Kind != EKind::Unknown)
            (kindAgrees ? support : against) += reason.Weight;
    }
    if (support > 0)
        result.Confidence = std::min(support, MaxRuleWeight) * support / (support + against);
    return result;
}

}  // namespace brellion
