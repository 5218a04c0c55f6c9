#include "framepace.h"

#include <algorithm>

namespace brellion::listen {

void TFramePace::Note(std::size_t frames, TClock::time_point now)
{
    for (std::size_t i = 0; i < std::min(frames, BusyFrames); ++i, next_ = (next_ + 1) % BusyFrames)
        times_[next_] = now;
    noted_ = std::min(BusyFrames, noted_ + frames);
}

bool TFramePace::Busy(TClock::time_point now) const
{
    // The slot written next holds the oldest of the last BusyFrames frames.
    return noted_ == BusyFrames && now - times_[next_] < BusyWindow;
}

}  // namespace brellion::listen
