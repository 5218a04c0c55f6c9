#pragma once

#include <chrono>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "arpframe.h"

namespace brellion::listen {

using TClock = std::chrono::steady_clock;

// The pairs (IP, hardware address) seen lately, each with its interface and when last seen; a
// hardware address keeps only the IP it was last seen with, so one that changed its IP is not
// listed under both. Memory is bounded by the pairs still alive, whatever the frame stream.
class TSightings final {
public:
    static constexpr auto Lifetime = std::chrono::minutes(10);

    enum class EChange {
        Refreshed,  // a known pair on its known interface: nothing to write
        Moved,      // a known pair on another interface
        Added,      // a pair not in the table; an older IP of its address is dropped
    };

    EChange Merge(const TSighting& sighting, TClock::time_point now);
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
    };

    std::unordered_map<TKey, TState, TKeyHash> pairs_;
    std::unordered_map<THardwareAddress, TIPv4, TKeyHash> lastIP_;
};

}  // namespace brellion::listen
