#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "admission.h"
#include "ndpframe.h"
#include "sightings.h"
#include "toldpairs.h"

namespace brellion::listen {

// The lines the listener tells of the IPv6 neighbours it hears, each pair at once when new, then at
// most once a seen interval. A probe joins no table; a router's pair is a sighting too.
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
          routers_(gate->Figures().MaxPairs, seenInterval)
    {
    }

    // The lines the frame makes due now, each ending in a newline; often none.
    std::string Take(const TNeighbourFrame& frame, TClock::time_point now);
    // Drops the pairs gone silent, and what was told too long ago to hold a line back.
    void Expire(TClock::time_point now);
    // The new senders dropped so far, probes included, by every table of its gate.
    std::uint64_t Ignored() const { return table_.Ignored(); }
    const TNeighbourSightings& Table() const { return table_; }

private:
    TNeighbourSightings table_;
    TToldPairs probes_;
    TToldPairs routers_;
};

std::string NeighbourLine(TPair6Line::EKind kind, const TNeighbourSighting& pair);

}  // namespace brellion::listen
