#include "growingring.h"

#include <cstdio>
#include <cstring>
#include <time.h>

namespace brellion::listen {

TGrowingRing::TGrowingRing(TReceiveRing& ring, std::size_t slotBytes, std::size_t ceiling)
    : ring_(ring),
      size_(slotBytes, ring.Bytes(), ceiling, ring.Spares())
{
    // A ring that starts at its ceiling needs no spare.
    if (!size_.CanGrow())
        ring_.DropSpares();
}

std::size_t TGrowingRing::Receive(const TReceive& receive)
{
    const auto now = TClock::now();
    const std::size_t taken = receive(now);
    if (const auto bytes = size_.Note(taken, now))
        Grow(*bytes, receive);
    return taken;
}

// The old ring is drained again after a moment, for a frame the kernel was still writing there
// while the new one was bound.
void TGrowingRing::Grow(std::size_t bytes, const TReceive& receive)
{
    if (const int error = ring_.Grow(bytes); error != 0) {
        std::fprintf(stderr, "brellion-listen: cannot grow a receive ring: %s\n", std::strerror(error));
        size_.Refused();
        ring_.DropSpares();
        return;
    }
    size_.Grown(ring_.Bytes());
    receive(TClock::now());
    constexpr timespec moment{0, 1000 * 1000};
    ::nanosleep(&moment, nullptr);
    receive(TClock::now());
    ring_.Retire();
    if (!size_.CanGrow())
        ring_.DropSpares();
}

}  // namespace brellion::listen
