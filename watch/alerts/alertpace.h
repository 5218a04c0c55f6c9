#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

namespace brellion {

// More alerts than this within AlertBurstWindow go out as one.
inline constexpr std::size_t AlertBurst = 3;
inline constexpr std::chrono::seconds AlertBurstWindow{10};
inline constexpr int DefaultAlertsPerMinute = 30;

// How fast one channel may send: at most AlertBurst alerts within AlertBurstWindow and its rate
// within a minute; what waits meanwhile is gathered into one.
class TAlertPace final {
public:
    using TClock = std::chrono::steady_clock;

    explicit TAlertPace(int perMinute = DefaultAlertsPerMinute) : perMinute_(static_cast<std::size_t>(perMinute)) {}

    // How long until the next alert may go; none when it may go now.
    std::optional<TClock::duration> Wait(TClock::time_point now) const;
    // Whether pending alerts go one by one now, rather than gathered into one.
    bool OneByOne(std::size_t pending, TClock::time_point now) const;
    void Sent(TClock::time_point now);

private:
    std::size_t perMinute_;
    std::deque<TClock::time_point> sent_;
};

// Quiet hours within a day, as minutes after local midnight; they may run over midnight.
struct TQuietHours {
    int From = 0;
    int To = 0;

    bool Quiet(int minute) const { return From <= To ? minute >= From && minute < To : minute >= From || minute < To; }
    // Minutes from minute to the end of the quiet hours it falls in.
    int Left(int minute) const { return ((To - minute) % 1440 + 1440) % 1440; }
    bool operator==(const TQuietHours&) const = default;
};

// Reads "22:00-07:00"; none for a text of another form.
std::optional<TQuietHours> ParseQuietHours(std::string_view text);

}  // namespace brellion
