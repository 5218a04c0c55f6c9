#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "devicekind.h"
#include "devicesignals.h"
#include "recognitionrules.h"

namespace brellion {

// What is known of a device that tells what it is.
struct TRecognitionInput {
    TDeviceSignals Signals;
    std::string Maker;
    std::string MacKind;  // MacKindOf
    std::vector<std::string> IPv6Kinds;
    std::string HostName;
};

// "private" for a private address, what a virtual prefix stands for, else empty.
std::string MacKindOf(std::uint64_t mac);

// One rule that matched: the signal, the value it matched and what it says.
struct TReason {
    std::size_t Signal = 0;
    std::string Value;
    EKind Kind = EKind::Unknown;
    std::string System;
    std::string Model;
    int Weight = 0;
    // Whether it agrees with what was recognised (kind, system family and model); one whose kind
    // disagrees lowered the confidence.
    bool Agrees = true;

    bool operator==(const TReason&) const = default;
};

struct TRecognition {
    EKind Kind = EKind::Unknown;
    std::string System;
    std::string Model;
    // 0 to 100: how far the reasons that give a kind agree on it and how much they weigh; 0 while
    // the kind is unknown. The system and the model have none of their own.
    int Confidence = 0;
    // In the order of the signals heard.
    std::vector<TReason> Reasons;

    bool operator==(const TRecognition&) const = default;
};

// What a device is, by its 48-bit address: the user's kind where one was chosen, else the recognised.
using TRecognitionLookup = std::function<TRecognition(std::uint64_t mac)>;

// What shows when the user chose a kind by hand (Unknown for none): that kind, sure, with the
// recognised system, model and reasons kept.
TRecognition WithChosenKind(TRecognition recognised, EKind chosen);

// "Android" of "Android 13": the part of a system's name before its version or details.
std::string_view SystemFamily(std::string_view system);

// One line for people: "DHCP vendor class android-dhcp-13 — phone, Android 13".
std::string ReasonLine(const TReason& reason);

// Recognises devices by the rules it holds, looked up by signal and by the patterns' first
// characters, so that a device costs about as much as its signals, not as the rules.
class TRecognizer final {
public:
    TRecognizer() = default;
    explicit TRecognizer(std::vector<TRecognitionRule> rules);

    TRecognition Recognise(const TRecognitionInput& input) const;
    const std::vector<TRecognitionRule>& Rules() const { return rules_; }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Rules by the first character of their pattern, lower case.
    using TByFirst = std::array<std::vector<std::uint32_t>, 256>;
    struct TSignalRules {
        std::unordered_map<std::string, std::vector<std::uint32_t>, THash, std::equal_to<>> Exact;
        TByFirst Prefixes;
        TByFirst Contained;
        std::vector<std::uint32_t> Globs;
    };

    void Match(std::size_t signal, std::string_view value, std::vector<TReason>& reasons) const;
    void Add(std::uint32_t rule, std::string_view value, std::size_t capture, std::size_t captureLength,
             std::vector<TReason>& reasons) const;

    std::vector<TRecognitionRule> rules_;
    std::array<TSignalRules, RuleSignalCount> bySignal_;
};

}  // namespace brellion
