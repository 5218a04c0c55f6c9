#include "writeschedule.h"

namespace brellion::listen {

std::optional<TClock::time_point> TWriteSchedule::Due() const
{
    if (!change_)
        return std::nullopt;
    if (!lastWrite_)
        return TClock::time_point::min();
    return *lastWrite_ + WriteInterval;
}

void TWriteSchedule::Written(TClock::time_point started, bool succeeded)
{
    lastWrite_ = started;
    change_ = change_ || !succeeded;
}

}  // namespace brellion::listen
