#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "admission.h"
#include "ndpframe.h"

namespace brellion::listen {

// Duplicate address probes waiting out the wait a prober keeps before it takes the address: one no
// other device defends by then is the prober's. A second prober, or another device heard with the
// address, contests it, and the probe is dropped when its wait ends.
class TProbes final {
public:
    // A prober waits one retransmission time before it holds the address.
    static constexpr std::chrono::seconds Wait{1};

    explicit TProbes(std::size_t most) : most_(most) {}

    // Notes whoever the frame shows at an address that waits.
    void Hear(const TNeighbourFrame& frame);
    // Starts the wait of a probe, unless one for its address waits already or there is no room.
    void Start(const TNeighbourSighting& pair, TClock::time_point now);
    // Ends the waits over by now: the pairs of the probes nobody contested.
    std::vector<TNeighbourSighting> Settle(TClock::time_point now);
    // When the next wait ends.
    std::optional<TClock::time_point> Next() const;
    std::size_t Count() const { return waiting_.size(); }

private:
    using TKey = std::pair<int, TIPv6>;
    struct TProbe {
        TNeighbourSighting Pair;
        TClock::time_point Ends;
        bool Contested = false;
    };

    std::size_t most_;
    std::map<TKey, TProbe> waiting_;
    // The waits in the order they end, all being equally long.
    std::deque<TKey> order_;
};

}  // namespace brellion::listen
