#pragma once

#include <chrono>
#include <cstddef>
#include <unordered_map>

#include "admission.h"
#include "ndpframe.h"

namespace brellion::listen {

// When a line of one kind was last told of each IPv6 pair, so that it is told at most once an
// interval. It keeps at most a given number of pairs; one told longer ago than the interval is of
// no more use, and goes at the next sweep.
class TToldPairs final {
public:
    TToldPairs(std::size_t most, std::chrono::seconds interval) : most_(most), interval_(interval) {}

    // Whether a line about the pair is due: none was told within the interval.
    bool Due(const TNeighbourSighting& pair, TClock::time_point now) const;
    // Notes a line as told now; false, and nothing noted, when there is no room for another pair.
    bool Tell(const TNeighbourSighting& pair, TClock::time_point now);
    void Expire(TClock::time_point now);
    std::size_t Count() const { return told_.size(); }

private:
    struct TKey {
        TIPv6 IP{};
        THardwareAddress MAC{};
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& key) const noexcept { return HashAddresses(key.IP, key.MAC); }
    };

    std::size_t most_;
    std::chrono::seconds interval_;
    std::unordered_map<TKey, TClock::time_point, TKeyHash> told_;
};

}  // namespace brellion::listen
