#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicekind.h"
#include "devicesignals.h"

namespace brellion {

// What a rule looks at: one of the signals a device gives (ESignal, in its order), or what is
// known of it besides.
enum class ERuleSignal : unsigned char {
    Maker = static_cast<unsigned char>(ESignal::LldpCapabilities) + 1,  // "maker": the IEEE listing's name
    MacKind,   // "mac-kind": "private", or what a virtual prefix stands for ("QEMU/KVM virtual machine")
    IPv6Kind,  // "ipv6-kind": an IPv6 interface identifier's kind ("temporary", ...)
    HostName,  // "hostname": the name the device gave itself
};

inline constexpr std::size_t RuleSignalCount = static_cast<std::size_t>(ERuleSignal::HostName) + 1;

// A rule signal's index: an ESignal's own value, or an ERuleSignal's.
inline constexpr std::size_t RuleSignalIndex(ESignal signal)
{
    return static_cast<std::size_t>(signal);
}
inline constexpr std::size_t RuleSignalIndex(ERuleSignal signal)
{
    return static_cast<std::size_t>(signal);
}

// The name of a rule signal by its index, as the rules file writes it.
std::string_view RuleSignalName(std::size_t index);
std::optional<std::size_t> RuleSignalFromName(std::string_view name);

// How a rule's pattern is held against a value, letter case aside (ASCII).
enum class EMatch : unsigned char {
    Exact,
    Prefix,    // the value starts with the pattern
    Contains,  // the pattern is somewhere in the value
    Glob,      // '*' for any run of characters, '?' for one
};

// One line of a rules file: where a signal's value matches the pattern, the device is likely
// the kind, runs the system and is the model, by the weight. System and model may hold
// "{version}" (the leading digits and dots of what the pattern left open: the rest after a
// prefix or a contained text, or what the first '*' stood for) or "{text}" (all of it).
struct TRecognitionRule {
    std::size_t Signal = 0;
    EMatch Match = EMatch::Exact;
    std::string Pattern;  // in lower case
    EKind Kind = EKind::Unknown;
    std::string System;
    std::string Model;
    int Weight = 0;
    std::string Source;
    // "file:line", for the user who asks why.
    std::string Origin;

    bool operator==(const TRecognitionRule&) const = default;
};

inline constexpr int MaxRuleWeight = 100;

// The rules read, and each line that was refused ("file:line: reason"); the other lines are kept.
struct TRecognitionRules {
    std::vector<TRecognitionRule> Rules;
    std::vector<std::string> Problems;
};

// A rules file's text: one rule a line, its eight fields separated by tabs
// (signal, match, pattern, kind, system, model, weight, source), "-" or nothing for a field left
// out; blank lines and lines that start with '#' are passed over.
void ParseRecognitionRules(std::string_view text, std::string_view fileName, TRecognitionRules& into);

// The file's rules added to into; a file that cannot be read is a problem of its own, unless it
// is missing and need not be there (the user's own file).
void ReadRecognitionRules(const std::filesystem::path& file, bool mustExist, TRecognitionRules& into);

// The program's rules (the first of the files that exists) and then the user's own.
TRecognitionRules LoadRecognitionRules(const std::vector<std::filesystem::path>& shipped,
                                       const std::filesystem::path& user);

}  // namespace brellion
