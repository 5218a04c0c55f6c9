#pragma once

#include <optional>
#include <string>

namespace brellion {

// Date-time values count days since 1899-12-30 00:00 in local wall-clock time; the fraction
// is the time of day.
struct DateTimeParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;

    bool operator==(const DateTimeParts&) const = default;
};

double EncodeDateTime(const DateTimeParts& parts);

// Empty for values no calendar date stands for (NaN, infinities, far outside the years 1-9999).
std::optional<DateTimeParts> DecodeDateTime(double value);

// The local clock now, to the millisecond.
double Now();

// The local wall-clock time of seconds since the epoch.
double FromUnixTime(long long seconds);

// Seconds since the epoch of a local wall-clock time, as the system's zone rules read it; empty for
// a value that is no date.
std::optional<long long> ToUnixTime(double value);

// Now() for many readings in a row, such as one per entry of a capture: the calendar date and
// time of day are worked out once a second rather than on every reading.
class TLocalClock final {
public:
    double operator()();

private:
    std::optional<long long> second_;
    DateTimeParts parts_;
};

// The date in the locale's date format, then, unless the time is exactly midnight, a blank
// and the time with seconds in the locale's time format (LC_TIME). "?" for a value that is
// no date.
std::string DateTimeToStr(double value);

// "YYYYMMDD-HHMMSS" of the local clock now, for the names of files kept aside.
std::string FileTimeStamp();

}  // namespace brellion
