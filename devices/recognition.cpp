#include "recognition.h"

#include <algorithm>

#include "virtualprefixes.h"

namespace brellion {

namespace {

constexpr std::size_t MaxReasons = 32;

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
    return system.substr(0, std::min(system.find_first_of(" ("), system.size()));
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
        if (rule.Signal >= bySignal_.size())
            continue;
        TSignalRules& rules = bySignal_[rule.Signal];
        switch (rule.Match) {
        case EMatch::Exact:
            rules.Exact[rule.Pattern].push_back(i);
            break;
        case EMatch::Prefix:
            rules.Prefixes[rule.Pattern].push_back(i);
            if (std::ranges::find(rules.PrefixLengths, rule.Pattern.size()) == rules.PrefixLengths.end())
                rules.PrefixLengths.push_back(rule.Pattern.size());
            break;
        case EMatch::Contains:
        case EMatch::Glob:
            rules.Others.push_back(i);
            break;
        }
    }
    // Shortest first, so that the lookups stop at the first prefix longer than the value.
    for (TSignalRules& rules : bySignal_)
        std::ranges::sort(rules.PrefixLengths);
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
    const std::size_t first = reasons.size();
    if (const auto found = rules.Exact.find(std::string_view(lower)); found != rules.Exact.end())
        for (const std::uint32_t rule : found->second)
            Add(rule, value, value.size(), 0, reasons);
    for (const std::size_t length : rules.PrefixLengths) {
        if (length > lower.size())
            break;
        if (const auto found = rules.Prefixes.find(std::string_view(lower).substr(0, length));
            found != rules.Prefixes.end())
            for (const std::uint32_t rule : found->second)
                Add(rule, value, length, value.size() - length, reasons);
    }
    for (const std::uint32_t rule : rules.Others) {
        const TRecognitionRule& r = rules_[rule];
        if (r.Match == EMatch::Contains) {
            const std::size_t at = lower.find(r.Pattern);
            if (at != std::string::npos)
                Add(rule, value, at + r.Pattern.size(), std::string::npos, reasons);
        } else if (GlobMatches(r.Pattern, lower)) {
            const auto [at, length] = GlobCapture(r.Pattern, lower);
            Add(rule, value, at, length, reasons);
        }
    }
    // The weightiest of one value's reasons first, however its rules were found.
    std::stable_sort(reasons.begin() + static_cast<std::ptrdiff_t>(first), reasons.end(),
                     [](const TReason& a, const TReason& b) { return a.Weight > b.Weight; });
}

TRecognition TRecognizer::Recognise(const TRecognitionInput& input) const
{
    TRecognition result;
    std::vector<TReason>& reasons = result.Reasons;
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
    best = 0;
    for (const TReason& reason : reasons) {
        if (reason.System.empty())
            continue;
        const std::string_view family = SystemFamily(reason.System);
        const int weight =
            weightOf([&](const TReason& r) { return !r.System.empty() && SystemFamily(r.System) == family; });
        // The most telling name of the family that wins: one with a version over one without.
        if (weight > best || (family == SystemFamily(result.System) && reason.System.size() > result.System.size())) {
            best = weight;
            result.System = reason.System;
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

    int support = 0;
    int against = 0;
    for (TReason& reason : reasons) {
        reason.Agrees = (reason.Kind == EKind::Unknown || KindClassOf(reason.Kind) == kindClass) &&
                        (reason.System.empty() || SystemFamily(reason.System) == SystemFamily(result.System)) &&
                        (reason.Model.empty() || reason.Model == result.Model);
        (reason.Agrees ? support : against) += reason.Weight;
    }
    result.Confidence = std::min(support, MaxRuleWeight) * support / (support + against);
    return result;
}

}  // namespace brellion
