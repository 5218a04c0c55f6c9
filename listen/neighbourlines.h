#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "admission.h"
#include "ndpframe.h"
#include "probes.h"
#include "sightings.h"
#include "toldpairs.h"

namespace brellion::listen {

// The lines the listener tells of the IPv6 neighbours it hears, each pair at once when new, then at
// most once a seen interval. A probe joins the table only once its wait passed undefended; a router's
// pair is a sighting too.
class TNeighbourLines final {
public:
    explicit TNeighbourLines(TAdmission admission = {},
                             std::chrono::seconds seenInterval = TNeighbourSightings::SeenInterval)
        : TNeighbourLines(std::make_shared<TAdmissionGate>(admission), seenInterval)
    {
    }
    TNeighbourLines(const std::shared_ptr<TAdmissionGate>& gate, std::chrono::seconds seenInterval)
        : table_(gate, seenInterval),
          probes_(gate->Figures().MaxPairs, seenInterval),
          waiting_(gate->Figures().MaxPairs),
          routers_(gate->Figures().MaxPairs, seenInterval)
    {
    }

    // The lines the frame makes due now, each ending in a newline; often none.
    std::string Take(const TNeighbourFrame& frame, TClock::time_point now);
    // The lines of the probers whose wait ended undefended by now: their addresses are theirs.
    std::string Settle(TClock::time_point now);
    // When a probe's wait ends next.
    std::optional<TClock::time_point> NextSettle() const { return waiting_.Next(); }
    // Drops the pairs gone silent, and what was told too long ago to hold a line back.
    void Expire(TClock::time_point now);
    // The new senders dropped so far, probes included, by every table of its gate.
    std::uint64_t Ignored() const { return table_.Ignored(); }
    const TNeighbourSightings& Table() const { return table_; }

private:
    static std::string Sighted(const TNeighbourSighting& pair, const TNeighbourSightings::TMerge& merge);

    TNeighbourSightings table_;
    TToldPairs probes_;
    TProbes waiting_;
    TToldPairs routers_;
};

std::string NeighbourLine(TPair6Line::EKind kind, const TNeighbourSighting& pair);

}  // namespace brellion::listen
