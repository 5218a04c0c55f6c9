#pragma once

#include <array>
#include <cstddef>

#include "admission.h"

namespace brellion::listen {

// Whether frames come fast enough that the frame sockets are better left out of the wait for a
// while after a drain: on a busy segment a wake-up costs more than the frame it brings, so frames
// are taken together; on a quiet one a lone frame is told at once.
class TFramePace final {
public:
    // The frames just taken from the rings.
    void Note(std::size_t frames, TClock::time_point now);
    // Whether the last BusyFrames frames all came within BusyWindow of now.
    bool Busy(TClock::time_point now) const;

    static constexpr std::size_t BusyFrames = 8;
    // Eight frames in 40 ms: more than 200 a second. Pairs 10 ms apart stay below it.
    static constexpr auto BusyWindow = std::chrono::milliseconds(40);

private:
    std::array<TClock::time_point, BusyFrames> times_{};
    std::size_t next_ = 0;
    std::size_t noted_ = 0;
};

}  // namespace brellion::listen
