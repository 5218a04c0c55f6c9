#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "arpframe.h"

namespace brellion::listen {

using TClock = std::chrono::steady_clock;

// How many senders the table takes: at most MaxPairs pairs, and hardware addresses it has not
// seen through a token bucket, so that a network's first minutes pass whole while a flood of
// forged senders, however long, adds a bounded number. Once a sender had to be turned away, and
// until none has been for FloodQuiet, the bucket's tokens go only to senders heard again within
// the probation time: a real device repeats itself (its announcements come in pairs, its requests
// every few minutes), a forged one-frame sender does not, so it cannot take them all.
struct TAdmission {
    std::size_t MaxPairs = 4096;
    double Burst = 1024;
    double PerSecond = 2;
    std::chrono::seconds Probation{60};
    std::chrono::seconds FloodQuiet{10};
};

// The pairs (IP, hardware address) seen lately, each with its interface and when last seen; a
// hardware address keeps only the IP it was last seen with, so one that changed its IP is not
// listed under both. Memory is bounded by the admission's cap, whatever the frame stream.
class TSightings final {
public:
    static constexpr auto Lifetime = std::chrono::minutes(10);
    // The least time between two lines told of one pair, so that a chatty device costs the program
    // one line a minute while one heard again after a silence is told at once.
    static constexpr std::chrono::seconds SeenInterval{60};

    explicit TSightings(TAdmission admission = {}, std::chrono::seconds seenInterval = SeenInterval)
        : admission_(admission),
          seenInterval_(seenInterval),
          tokens_(admission.Burst)
    {
    }

    enum class EChange {
        Refreshed,  // a known pair on its known interface: nothing to write
        Moved,      // a known pair on another interface
        Added,      // a pair not in the table; an older IP of its address is dropped
        Ignored,    // a new sender beyond the cap or the bucket: dropped and counted
    };

    struct TMerge {
        EChange Change = EChange::Ignored;
        // A known pair whose last line (new or seen) is more than the seen interval old: one is due
        // now, and is counted as told.
        bool Seen = false;
    };

    TMerge Merge(const TSighting& sighting, TClock::time_point now);
    // The new senders dropped so far.
    std::uint64_t Ignored() const { return ignored_; }
    // Drops the pairs not seen for Lifetime; true when it dropped any.
    bool Expire(TClock::time_point now);

    std::size_t Count() const { return pairs_.size(); }
    // Every pair, ordered by interface index, then IP, then hardware address.
    std::vector<TSighting> Sorted() const;

private:
    struct TKey {
        TIPv4 IP{};
        THardwareAddress MAC{};
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const noexcept;
        std::size_t operator()(const THardwareAddress& mac) const noexcept;
    };
    struct TState {
        int InterfaceIndex = 0;
        TClock::time_point LastSeen;
        TClock::time_point LastTold;
    };

    bool AdmitNewSender(const THardwareAddress& mac, TClock::time_point now);
    bool HeardBefore(const THardwareAddress& mac, TClock::time_point now);

    // The listing's order, kept as the table changes so that a write sorts nothing.
    using TRow = std::tuple<int, TIPv4, THardwareAddress>;
    static TRow Row(const TKey& key, int interfaceIndex) { return {interfaceIndex, key.IP, key.MAC}; }

    TAdmission admission_;
    std::chrono::seconds seenInterval_;
    double tokens_;
    std::optional<TClock::time_point> lastRefill_;
    std::uint64_t ignored_ = 0;
    std::optional<TClock::time_point> lastIgnored_;
    // Senders heard once while the bucket was empty: an address and the second it was heard, in a
    // slot chosen by its hash, so that a flood costs a fixed room whatever it sends.
    std::vector<std::uint64_t> heardOnce_;
    std::unordered_map<TKey, TState, TKeyHash> pairs_;
    std::unordered_map<THardwareAddress, TIPv4, TKeyHash> lastIP_;
    std::set<TRow> ordered_;
};

}  // namespace brellion::listen
