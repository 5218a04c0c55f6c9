#include "writeschedule.h"

#include <algorithm>

namespace brellion::listen {

std::optional<TClock::time_point> TWriteSchedule::Due() const
{
    if (!change_)
        return std::nullopt;
    if (!lastWrite_)
        return TClock::time_point::min();
    return *lastWrite_ + interval_;
}

void TWriteSchedule::Written(TClock::time_point started, TClock::time_point ended, bool succeeded)
{
    lastWrite_ = started;
    interval_ = std::max<TClock::duration>(WriteInterval, (ended - started) * Spacing);
    change_ = change_ || !succeeded;
}

}  // namespace brellion::listen
