#include "writeschedule.h"

namespace brellion::listen {

std::optional<TClock::time_point> TWriteSchedule::Due() const
{
    if (!newPair_ && !change_)
        return std::nullopt;
    if (!lastWrite_)
        return TClock::time_point::min();
    return *lastWrite_ + (newPair_ ? TClock::duration(NewPairDelay) : TClock::duration(ChangeInterval));
}

void TWriteSchedule::Written(TClock::time_point now, bool succeeded)
{
    lastWrite_ = now;
    if (succeeded) {
        newPair_ = false;
        change_ = false;
    } else if (newPair_) {
        newPair_ = false;
        change_ = true;
    }
}

}  // namespace brellion::listen
