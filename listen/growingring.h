#pragma once

#include <cstddef>
#include <functional>

#include "admission.h"
#include "receivering.h"
#include "ringsize.h"

namespace brellion::listen {

// A receive ring that grows with the rate heard: its frames are taken through it, and a ring that
// would not hold a second of them moves onto a spare socket with a larger ring (see TReceiveRing),
// up to its ceiling; the spares go once it can grow no more.
class TGrowingRing final {
public:
    // Takes the ring's frames; how many.
    using TReceive = std::function<std::size_t(TClock::time_point now)>;

    TGrowingRing(TReceiveRing& ring, std::size_t slotBytes, std::size_t ceiling);

    TReceiveRing& Ring() const { return ring_; }
    // Takes the ring's frames through receive, then grows the ring if it should; the frames taken.
    std::size_t Receive(const TReceive& receive);

private:
    void Grow(std::size_t bytes, const TReceive& receive);

    TReceiveRing& ring_;
    TRingSize size_;
};

}  // namespace brellion::listen
