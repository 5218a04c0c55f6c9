#pragma once

#include <chrono>
#include <optional>

#include "sightings.h"

namespace brellion::listen {

// When the listing is due to be written again: soon after a pair never seen before, at most once a
// second for any other change.
class TWriteSchedule final {
public:
    static constexpr auto NewPairDelay = std::chrono::milliseconds(100);
    static constexpr auto ChangeInterval = std::chrono::seconds(1);

    void NoteNewPair() { newPair_ = true; }
    void NoteChange() { change_ = true; }
    // Nothing when nothing waits to be written; a time already past means now.
    std::optional<TClock::time_point> Due() const;
    // A failed write is tried again when next due, as a change.
    void Written(TClock::time_point now, bool succeeded);

private:
    bool newPair_ = false;
    bool change_ = false;
    std::optional<TClock::time_point> lastWrite_;
};

}  // namespace brellion::listen
