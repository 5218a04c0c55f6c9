#include "datetime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace brellion {
namespace {

constexpr long long MillisecondsPerDay = 86'400'000;

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // The year is taken to begin in March, so that a leap day falls at its very end; January and
    // February count to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives (-1 - 399) / 400 = -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Month 0 is March here, so 9 is December and 10 becomes January, which the next line moves
    // into the following calendar year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const long long EpochOffset = DaysFromCivil(1899, 12, 30);

}  // namespace

double EncodeDateTime(const DateTimeParts& p)
{
    const double days = static_cast<double>(DaysFromCivil(p.Year, p.Month, p.Day) - EpochOffset);
    // 1899-12-29 06:00 is day -1 with 21'600'000 ms, a quarter of a day, and becomes -1.25 rather
    // than -0.75.
    const double ms = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second) * 1000.0 + p.Millisecond;
    // Before 1899-12-30 the whole days count back while the time of day still counts forward.
    return days >= 0 ? days + ms / MillisecondsPerDay : days - ms / MillisecondsPerDay;
}

std::optional<DateTimeParts> DecodeDateTime(double value)
{
    // Day 0001-01-01 is -693593, day 9999-12-31 is 2958465.
    if (!std::isfinite(value) || value <= -693594.0 || value >= 2958466.0)
        return std::nullopt;
    // Truncation toward zero undoes that encoding: -1.25 gives day -1 and the fraction 0.25, read
    // as 06:00. The range test has to come first, since casting NaN or a huge value to an integer
    // is undefined.
    long long days = static_cast<long long>(std::trunc(value));
    long long ms = std::llround(std::fabs(value - static_cast<double>(days)) * MillisecondsPerDay);
    if (ms >= MillisecondsPerDay) {
        ms -= MillisecondsPerDay;
        days += value < 0 ? -1 : 1;
    }
    DateTimeParts p;
    CivilFromDays(days + EpochOffset, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(ms / 3'600'000);
    p.Minute = static_cast<int>(ms / 60'000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

double Now()
{
    return TLocalClock()();
}

double FromUnixTime(long long seconds)
{
    const auto time = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&time, &local);
    return EncodeDateTime(
        {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}

std::optional<long long> ToUnixTime(double value)
{
    const std::optional<DateTimeParts> parts = DecodeDateTime(value);
    if (!parts)
        return std::nullopt;
    // The wall clock read as if it were UTC, less the offset in force then. mktime would read the
    // zone file anew at every call while TZ is unset; localtime_r reads it once.
    const long long wall =
        DaysFromCivil(parts->Year, static_cast<unsigned>(parts->Month), static_cast<unsigned>(parts->Day)) * 86'400 +
        parts->Hour * 3'600LL + parts->Minute * 60LL + parts->Second;
    const auto offsetAt = [](long long seconds) {
        const auto time = static_cast<time_t>(seconds);
        tm local{};
        localtime_r(&time, &local);
        return static_cast<long long>(local.tm_gmtoff);
    };
    // Asked again at the first answer, which only a change of summer time in between moves.
    return wall - offsetAt(wall - offsetAt(wall));
}

double TLocalClock::operator()()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The empty optional differs from every second, so the first call fills the parts. The
    // milliseconds go into a copy, which leaves parts_ good for the rest of that second.
    if (ts.tv_sec != second_) {
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        parts_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
        second_ = ts.tv_sec;
    }
    DateTimeParts parts = parts_;
    parts.Millisecond = static_cast<int>(ts.tv_nsec / 1'000'000);
    return EncodeDateTime(parts);
}

std::string DateTimeToStr(double value)
{
    const auto parts = DecodeDateTime(value);
    if (!parts)
        return "?";
    tm t{};
    t.tm_year = parts->Year - 1900;
    t.tm_mon = parts->Month - 1;
    t.tm_mday = parts->Day;
    t.tm_hour = parts->Hour;
    t.tm_min = parts->Minute;
    t.tm_sec = parts->Second;
    const bool midnight = parts->Hour == 0 && parts->Minute == 0 && parts->Second == 0;
    char text[128];
    // strftime returns 0 when the text does not fit, which makes the result empty.
    const std::size_t length = std::strftime(text, sizeof text, midnight ? "%x" : "%x %X", &t);
    return {text, length};
}

std::string FileTimeStamp()
{
    const auto now = DecodeDateTime(Now()).value_or(DateTimeParts{});
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.Year, now.Month, now.Day, now.Hour, now.Minute,
                  now.Second);
    return stamp;
}

}  // namespace brellion
