#include "ringsize.h"

#include <algorithm>

namespace brellion::listen {

TRingShape ShapeRing(std::size_t bytes, std::size_t slotBytes)
{
    return {std::max<std::size_t>(1, bytes / RingBlockSize), RingBlockSize / slotBytes};
}

TRingSize::TRingSize(std::size_t slotBytes, std::size_t bytes, std::size_t ceiling, std::size_t growths)
    : slotBytes_(slotBytes),
      bytes_(std::min(bytes, ceiling)),
      ceiling_(ceiling),
      growths_(growths)
{
}

std::optional<std::size_t> TRingSize::Note(std::size_t frames, TClock::time_point now)
{
    // The frames of a drain came since the one before, so the window starts there.
    if (!start_)
        start_ = last_.value_or(now);
    last_ = now;
    counted_ += frames;
    const std::chrono::duration<double> elapsed = now - *start_;
    if (elapsed < RateWindow)
        return std::nullopt;
    const double needed = static_cast<double>(counted_) / elapsed.count();
    start_.reset();
    counted_ = 0;
    if (!CanGrow() || needed <= static_cast<double>(ShapeRing(bytes_, slotBytes_).Slots()))
        return std::nullopt;
    if (growths_ == 1)
        return ceiling_;
    std::size_t bytes = bytes_;
    while (bytes < ceiling_ && static_cast<double>(ShapeRing(bytes, slotBytes_).Slots()) < needed * 1.25)
        bytes *= 2;
    return std::min(bytes, ceiling_);
}

void TRingSize::Grown(std::size_t bytes)
{
    bytes_ = bytes;
    --growths_;
}

}  // namespace brellion::listen
