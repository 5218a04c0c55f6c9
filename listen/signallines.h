#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "admission.h"
#include "protocol.h"

namespace brellion::listen {

// What devices say of what they are, each told in a signal line at once when new, else at most
// once a seen interval. Of a single-valued kind a changed value is told at once too, but at most
// once a ChangeInterval, as a changed name is: the newest waits for the interval's end. Of a
// multi-valued kind each value is an entry of its own, at most MaxSignalValues of them per device.
// Bounded as the name table is: devices it does not hold only through the admission, and at most
// EntriesPerDevice entries for each device it may hold.
class TSignalLines final {
public:
    static constexpr auto Lifetime = std::chrono::minutes(10);
    static constexpr std::chrono::seconds SeenInterval{60};
    static constexpr std::chrono::seconds ChangeInterval{1};
    static constexpr std::size_t EntriesPerDevice = 8;

    explicit TSignalLines(TAdmission admission = {}, std::chrono::seconds seenInterval = SeenInterval)
        : gate_(admission),
          seenInterval_(seenInterval)
    {
    }

    // The line the signal makes due now, ending in a newline; often none.
    std::string Take(const THardwareAddress& mac, const TSignal& signal, TClock::time_point now);
    // When the first waiting value is due, or nothing when none waits.
    std::optional<TClock::time_point> Due() const;
    // The lines of the waiting values due by now.
    std::string TakeDue(TClock::time_point now);
    // Drops the signals not heard for Lifetime.
    void Expire(TClock::time_point now);
    // The new senders dropped so far.
    std::uint64_t Ignored() const { return gate_.Ignored(); }
    std::size_t Count() const { return signals_.size(); }

private:
    // A single-valued kind's key has no value.
    struct TKey {
        THardwareAddress MAC{};
        ESignal Kind = ESignal::DhcpRequestList;
        std::string Value;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const noexcept
        {
            const auto kind = static_cast<std::uint8_t>(key.Kind);
            return HashAddresses({&kind, 1}, key.MAC) ^ std::hash<std::string>()(key.Value);
        }
        std::size_t operator()(const THardwareAddress& mac) const noexcept { return HashAddresses({}, mac); }
    };
    struct TState {
        std::string Value;
        TClock::time_point LastHeard;
        TClock::time_point LastTold;
        // The newest value heard within the interval of the last line, empty when none waits.
        std::string Waiting;
        bool Queued = false;
    };
    // How many entries of each kind a device has.
    using THeld = std::array<std::uint8_t, 16>;
    using TDue = std::pair<TClock::time_point, TKey>;
    struct TDueLater {
        bool operator()(const TDue& a, const TDue& b) const { return a.first > b.first; }
    };

    TAdmissionGate gate_;
    std::chrono::seconds seenInterval_;
    std::unordered_map<TKey, TState, TKeyHash> signals_;
    std::unordered_map<THardwareAddress, THeld, TKeyHash> held_;
    std::priority_queue<TDue, std::vector<TDue>, TDueLater> waiting_;
};

}  // namespace brellion::listen
