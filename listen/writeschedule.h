#pragma once

#include <chrono>
#include <optional>

#include "sightings.h"

namespace brellion::listen {

// When the listing is due to be written again: at once after a quiet second, else a second after
// the last write, whatever arrives meanwhile, so that a flood costs one write a second; and after a
// write that took long (a table of a million pairs), at least Spacing times as long after it, so
// that writing takes at most a twentieth of the listener's time however large the table.
class TWriteSchedule final {
public:
    static constexpr auto WriteInterval = std::chrono::seconds(1);
    static constexpr int Spacing = 20;

    void NoteChange() { change_ = true; }
    // Nothing when nothing waits to be written; a time already past means now.
    std::optional<TClock::time_point> Due() const;
    // A write takes every change so far; one noted while it runs waits for the next.
    void Started() { change_ = false; }
    // The write started then ended; a failed one is tried again when next due.
    void Written(TClock::time_point started, TClock::time_point ended, bool succeeded);

private:
    bool change_ = false;
    std::optional<TClock::time_point> lastWrite_;
    TClock::duration interval_ = WriteInterval;
};

}  // namespace brellion::listen
