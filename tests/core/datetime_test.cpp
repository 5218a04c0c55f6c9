#include "datetime.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

namespace brellion {
namespace {

struct DateCase {
    const char* name;
    DateTimeParts parts;
    // Below zero the fraction still moves forward within its day: -1.25 is day -1 plus a quarter
    // of a day, so 1899-12-29 06:00 and not 1899-12-28 18:00.
    double value;

    friend void PrintTo(const DateCase& c, std::ostream* out) { *out << c.name; }
};

class DateTimeCodingTest : public testing::TestWithParam<DateCase> {};

TEST_P(DateTimeCodingTest, EncodesAndDecodes)
{
    EXPECT_DOUBLE_EQ(EncodeDateTime(GetParam().parts), GetParam().value);
    EXPECT_EQ(DecodeDateTime(GetParam().value), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeCodingTest,
    testing::Values(DateCase{"Origin", {1899, 12, 30, 0, 0, 0, 0}, 0.0},
                    DateCase{"Noon", {1899, 12, 31, 12, 0, 0, 0}, 1.5},
                    DateCase{"LeapDay", {2024, 2, 29, 6, 0, 0, 0}, 45351.25},
                    DateCase{"Milliseconds", {2026, 12, 14, 23, 59, 59, 999}, 46370 + 86399.999 / 86400},
                    DateCase{"BeforeTheOrigin", {1899, 12, 29, 6, 0, 0, 0}, -1.25}),
    [](const auto& info) { return info.param.name; });

TEST(DateTimeTest, ValuesThatAreNoDateDecodeToNothing)
{
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e300, -1e300})
        EXPECT_FALSE(DecodeDateTime(value)) << value;
    EXPECT_EQ(DateTimeToStr(std::numeric_limits<double>::quiet_NaN()), "?");
}

TEST(DateTimeTest, TextShowsTheTimeUnlessItIsMidnight)
{
    std::setlocale(LC_TIME, "C");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime({2026, 12, 14, 0, 0, 0, 0})), "12/14/26");
    // 400 milliseconds past midnight still counts as midnight, since the text goes no finer than
    // seconds.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime({2026, 12, 14, 0, 0, 0, 400})), "12/14/26");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime({2026, 12, 14, 0, 0, 1, 0})), "12/14/26 00:00:01");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime({2026, 12, 14, 13, 5, 9, 0})), "12/14/26 13:05:09");
}

TEST(DateTimeTest, NowIsLocalWallClockTime)
{
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = zone != nullptr ? zone : "";
    const auto nowIn = [](const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
        return Now();
    };
    const double utc = nowIn("UTC");
    // POSIX zone offsets count westward, so UTC-3 is three hours ahead of UTC.
    const double ahead = nowIn("UTC-3");
    zone != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();

    // 25569 is the day number of 1970-01-01; two seconds of slack cover the time between the clock
    // reads.
    EXPECT_NEAR(utc, static_cast<double>(std::time(nullptr)) / 86400 + 25569, 2.0 / 86400);
    EXPECT_NEAR(ahead - utc, 3.0 / 24, 2.0 / 86400);
}

TEST(DateTimeTest, UnixTimeIsTakenInLocalWallClockTime)
{
    const char* zone = std::getenv("TZ");
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "UTC-3", 1);
    tzset();
    const double ahead = FromUnixTime(1'800'000'000);
    zone != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();

    // 2027-01-15 08:00:00 UTC, three hours ahead.
    EXPECT_EQ(DecodeDateTime(ahead), (DateTimeParts{2027, 1, 15, 11, 0, 0, 0}));
}

}  // namespace
}  // namespace brellion
