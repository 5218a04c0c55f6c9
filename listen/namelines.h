#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "admission.h"
#include "hostname.h"

namespace brellion::listen {

// The names devices give themselves, one per hardware address and source, each told in a name line
// at once when new, else at most once a seen interval. A changed name is told at once too, but at
// most once a ChangeInterval: one that changes again within it waits, the newest replacing the
// waiting one, and is told at the interval's end. Bounded as the pair tables are:
// at most MaxPairs entries, and hardware addresses it does not hold only through the admission, so
// a flood of forged names grows nothing past the cap.
class TNameLines final {
public:
    static constexpr auto Lifetime = std::chrono::minutes(10);
    static constexpr std::chrono::seconds SeenInterval{60};
    static constexpr std::chrono::seconds ChangeInterval{1};

    explicit TNameLines(TAdmission admission = {}, std::chrono::seconds seenInterval = SeenInterval)
        : TNameLines(std::make_shared<TAdmissionGate>(admission), seenInterval)
    {
    }
    // A table whose new senders pass the gate the pair tables share, so that a device heard only
    // here draws on the one bucket too.
    TNameLines(std::shared_ptr<TAdmissionGate> gate, std::chrono::seconds seenInterval)
        : gate_(std::move(gate)),
          seenInterval_(seenInterval)
    {
    }

    // The line the name makes due now, ending in a newline; often none.
    std::string Take(const TSelfName& name, TClock::time_point now);
    // When the first waiting name is due, or nothing when none waits.
    std::optional<TClock::time_point> Due() const;
    // The lines of the waiting names due by now.
    std::string TakeDue(TClock::time_point now);
    // Drops the names not heard for Lifetime.
    void Expire(TClock::time_point now);
    // The new senders dropped so far.
    std::uint64_t Ignored() const { return gate_->Ignored(); }
    std::size_t Count() const { return names_.size(); }

private:
    struct TKey {
        THardwareAddress MAC{};
        ENameSource Source = ENameSource::DHCP;
        auto operator<=>(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const noexcept
        {
            const std::uint8_t source = static_cast<std::uint8_t>(key.Source);
            return HashAddresses({&source, 1}, key.MAC);
        }
        std::size_t operator()(const THardwareAddress& mac) const noexcept { return HashAddresses({}, mac); }
    };
    struct TState {
        std::string Name;
        TClock::time_point LastHeard;
        TClock::time_point LastTold;
        // The newest name heard within the interval of the last line, empty when none waits.
        std::string Waiting;
        // Whether the name has its place in waiting_.
        bool Queued = false;
    };
    using TDue = std::pair<TClock::time_point, TKey>;

    std::shared_ptr<TAdmissionGate> gate_;
    std::chrono::seconds seenInterval_;
    std::unordered_map<TKey, TState, TKeyHash> names_;
    // How many sources each hardware address has a name from.
    std::unordered_map<THardwareAddress, int, TKeyHash> held_;
    // The names that wait, earliest due first; at most one place for each.
    std::priority_queue<TDue, std::vector<TDue>, std::greater<>> waiting_;
};

std::string NameLine(const TSelfName& name);

}  // namespace brellion::listen
