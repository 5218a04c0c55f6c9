#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "linkfacts.h"

namespace brellion::listen {

using TClock = std::chrono::steady_clock;

// How many senders a table takes: at most MaxPairs pairs, and hardware addresses it has not
// seen through a token bucket, so that a network's first minutes pass whole while a flood of
// forged senders, however long, adds a bounded number. Once a sender had to be turned away, and
// until none has been for FloodQuiet, the bucket's tokens go only to senders heard again within
// the probation time: a real device repeats itself (its announcements come in pairs, its requests
// every few minutes), a forged one-frame sender does not, so it cannot take them all.
struct TAdmission {
    std::size_t MaxPairs = DefaultMaxPairs;
    double Burst = 1024;
    double PerSecond = 2;
    std::chrono::seconds Probation{60};
    std::chrono::seconds FloodQuiet{10};
};

// The admission of new senders to one table, and the count of those it turned away.
class TAdmissionGate final {
public:
    explicit TAdmissionGate(TAdmission admission) : admission_(admission), tokens_(admission.Burst) {}

    // Whether a hardware address the table does not hold may come in while it holds listed pairs;
    // a refusal is counted.
    bool Admit(const THardwareAddress& mac, std::size_t listed, TClock::time_point now);
    // The new senders turned away so far.
    std::uint64_t Ignored() const { return ignored_; }
    const TAdmission& Figures() const { return admission_; }

private:
    bool HeardBefore(const THardwareAddress& mac, TClock::time_point now);

    TAdmission admission_;
    double tokens_;
    std::optional<TClock::time_point> lastRefill_;
    std::uint64_t ignored_ = 0;
    std::optional<TClock::time_point> lastIgnored_;
    // Senders heard once while the bucket was empty: an address and the second it was heard, in a
    // slot chosen by its hash, so that a flood costs a fixed room whatever it sends.
    std::vector<std::uint64_t> heardOnce_;
};

// A hash of an address and a hardware address, spread so that neighbouring addresses land apart.
std::size_t HashAddresses(std::span<const std::uint8_t> ip, const THardwareAddress& mac);

}  // namespace brellion::listen
