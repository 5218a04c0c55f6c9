#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "admission.h"
#include "hostname.h"

namespace brellion::listen {

// The names devices give themselves, one per hardware address and source, each told in a name line
// at once when new or changed, else at most once a seen interval. Bounded as the pair tables are:
// at most MaxPairs entries, and hardware addresses it does not hold only through the admission, so
// a flood of forged names grows nothing past the cap.
class TNameLines final {
public:
    static constexpr auto Lifetime = std::chrono::minutes(10);
    static constexpr std::chrono::seconds SeenInterval{60};

    explicit TNameLines(TAdmission admission = {}, std::chrono::seconds seenInterval = SeenInterval)
        : gate_(admission),
          seenInterval_(seenInterval)
    {
    }

    // The line the name makes due now, ending in a newline; often none.
    std::string Take(const TSelfName& name, TClock::time_point now);
    // Drops the names not heard for Lifetime.
    void Expire(TClock::time_point now);
    // The new senders dropped so far.
    std::uint64_t Ignored() const { return gate_.Ignored(); }
    std::size_t Count() const { return names_.size(); }

private:
    struct TKey {
        THardwareAddress MAC{};
        ENameSource Source = ENameSource::DHCP;
        bool operator==(const TKey&) const = default;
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
    };

    TAdmissionGate gate_;
    std::chrono::seconds seenInterval_;
    std::unordered_map<TKey, TState, TKeyHash> names_;
    // How many sources each hardware address has a name from.
    std::unordered_map<THardwareAddress, int, TKeyHash> held_;
};

std::string NameLine(const TSelfName& name);

}  // namespace brellion::listen
