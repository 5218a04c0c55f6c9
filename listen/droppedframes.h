#pragma once

#include <cstdint>
#include <optional>

#include "admission.h"
#include "protocol.h"

namespace brellion::listen {

// The frames the kernel dropped for want of room in a receive ring, told as a dropped line with
// the count so far, at most once a DroppedInterval while more are dropped, so that a loss is never
// silent and a ring that overflows for long costs a line now and then.
class TDroppedFrames final {
public:
    void Add(std::uint64_t frames) { total_ += frames; }
    // The line due now, when frames were dropped since the last one and the interval has passed.
    std::optional<TDroppedLine> Due(TClock::time_point now);
    std::uint64_t Total() const { return total_; }

private:
    std::uint64_t total_ = 0;
    std::uint64_t told_ = 0;
    std::optional<TClock::time_point> lastTold_;
};

// The frames the packet socket's ring dropped since it was last asked: the kernel's count starts
// again at each reading. Naught for a socket of -1 or one that cannot tell.
std::uint64_t TakeDroppedFrames(int socket);

}  // namespace brellion::listen
