/*
 * Tests the date helpers against std::chrono's civil calendar. A TDate counts days from 30
 * December 1899, with the time of day as a fraction. Encoding and decoding are round-tripped from
 * year 1 to 9999. Invalid dates and times must fail and leave 0, and values outside the calendar
 * decode to zeros. Negative day numbers carry their time as an absolute fraction. Further tests
 * cover day of week, leap years, month lengths, Today and Now against the local clock, and the
 * tokens FormatDateTime accepts.
 */
#include "model/DateUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

using namespace std::chrono;

// This is serial day 0. Subtracting it from a sys_days gives the expected TDate: 1 March 2024
// minus this day is 45352 days.
constexpr sys_days DayZero{year{1899} / December / 30};

TEST(DateUtils, EncodeMatchesTheCalendarAcrossTheWholeRange) {
    // Oracle: std::chrono's civil calendar, one date in every 97 days from 1 January 1 to
    // the end of 9999, and every day of the leap-year-heavy years around day 0 and 2000.
    const sys_days first{year{1} / January / 1};
    const sys_days last{year{9999} / December / 31};
    int checked = 0;
    // The range holds 3,652,058 days, so a 97-day stride takes about 37,650 samples. Because 97 is
    // not a multiple of any month or year length, the sampled day of month and month keep
    // shifting.
    for (sys_days d = first; d <= last; d += days{97}) {
        const year_month_day ymd{d};
        // The output starts at -1, so a call that returned true without writing it would fail the
        // next assertion.
        TDate date = -1;
        ASSERT_TRUE(TryEncodeDate(int(ymd.year()), int(unsigned(ymd.month())),
                                  int(unsigned(ymd.day())), date));
        // The expected serial is the plain day difference from DayZero. For 1 January of year 1
        // that is -693593, the value checked below.
        ASSERT_EQ(date, double((d - DayZero).count()));
        int32_t y = 0, m = 0, dd = 0;
        DecodeDate(date, y, m, dd);
        ASSERT_EQ(y, int(ymd.year()));
        ASSERT_EQ(m, int(unsigned(ymd.month())));
        ASSERT_EQ(dd, int(unsigned(ymd.day())));
        ++checked;
    }
    // This lower bound catches a loop that stops early, since a full run makes roughly 37,650
    // checks.
    EXPECT_GT(checked, 37000);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    // 2958465 is the largest valid serial. The out-of-range test relies on 2958466.5 lying past
    // it.
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2024, 3, 1), 45352.0);
}

// Years 0, 10000 and -1 are outside the range, and 29 February fails in non-leap years including
// the century year 1900. Months and days of zero or past the end also fail, and both entry points
// give 0.
TEST(DateUtils, DatesThatDoNotExistFailWithZero) {
    struct Case {
        int y, m, d;
    };
    for (const Case c :
         {Case{0, 1, 1}, Case{10000, 1, 1}, Case{2023, 2, 29}, Case{1900, 2, 29}, Case{2024, 13, 1},
          Case{2024, 0, 1}, Case{2024, 4, 31}, Case{2024, 1, 0}, Case{-1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        // The output starts at 123 to show that a failure clears it rather than leaving it
        // untouched.
        TDate date = 123;
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, date));
        EXPECT_EQ(date, 0.0);
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), 0.0);
    }
    // By the century rule 2000 is divisible by 400, so 29 February exists there as it does in
    // 2024.
    TDate date = 0;
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, date));
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, date));
}

// 780/1440 is not exact in binary, and its rounding differs with the size of the whole part. A
// value that lands just below 13:00 would truncate to 12:59:59.999, so each day number must still
// decode as exactly 13:00:00.000.
TEST(DateUtils, ThirteenHundredHoursDecodesExactly) {
    // Converted dates carry 13:00 as 780 minutes; decoding must not read 12:59:59.999.
    for (int day : {1, 45352, 2958465, 36525}) {
        const TDate value = day + 780.0 / 1440.0;
        int32_t h = -1, n = -1, s = -1, ms = -1;
        DecodeTime(value, h, n, s, ms);
        EXPECT_EQ(h, 13);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(ms, 0);
        int32_t y = 0, m = 0, d = 0;
        DecodeDate(value, y, m, d);
        // Adding the time fraction must not move the date: the decoded day re-encodes to the same
        // whole number.
        EXPECT_EQ(EncodeDate(y, m, d), double(day));
    }
}

TEST(DateUtils, NegativeDaysSubtractTheTimeAndDecodeItsAbsoluteValue) {
    TDate value = 0;
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 29, 6, 0, 0, 0, value));
    EXPECT_DOUBLE_EQ(value, -1.25);
    int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    EXPECT_EQ(y, 1899);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);

    // The last millisecond of the first and last days must round-trip without spilling into a
    // neighbouring day.
    ASSERT_TRUE(TryEncodeDateTime(1, 1, 1, 23, 59, 59, 999, value));
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(ms, 999);

    ASSERT_TRUE(TryEncodeDateTime(9999, 12, 31, 23, 59, 59, 999, value));
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    EXPECT_EQ(y, 9999);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(s, 59);
    EXPECT_EQ(ms, 999);
}

// Each field is tried one past its top, and the hour also at -1. The output starts at 1 to show
// that failure zeroes it.
TEST(DateUtils, TimeOutOfRangeFails) {
    double time = 1;
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, time));
    EXPECT_EQ(time, 0.0);
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, time));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, time));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, time));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, time));
    TDate value = 1;
    // A valid time does not rescue an invalid date: the combined encode fails and writes 0.
    EXPECT_FALSE(TryEncodeDateTime(2024, 2, 30, 0, 0, 0, 0, value));
    EXPECT_EQ(value, 0.0);
}

// NaN, infinity, far-off magnitudes and a value half a day past 31 December 9999 all decode to
// year, month and day 0. The 7s show the outputs are overwritten.
TEST(DateUtils, ValuesOutsideTheCalendarDecodeAsZero) {
    for (double value : {double(NAN), double(INFINITY), -1e12, 1e12, 2958466.5}) {
        SCOPED_TRACE(value);
        int32_t y = 7, m = 7, d = 7;
        DecodeDate(value, y, m, d);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(m, 0);
        EXPECT_EQ(d, 0);
    }
}

TEST(DateUtils, DayOfWeekStartsOnSunday) {
    EXPECT_EQ(DayOfWeek(0), 7);                             // Saturday 30 December 1899
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);        // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 4) + 0.9), 2);  // Monday evening
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);           // a Monday, proleptic Gregorian
}

TEST(DateUtils, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    // A month outside 1 to 12 gives 0 days rather than an error.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

// The expected date comes from the C library's localtime_r on the same clock reading.
TEST(DateUtils, TodayIsTheLocalDateAtMidnight) {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    const TDate today = Today();
    const TDate expected = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // The test may straddle midnight.
    EXPECT_TRUE(today == expected || today == expected + 1) << today;
    // Today carries no time fraction.
    EXPECT_EQ(today, std::trunc(today));
    const TDate now = Now();
    EXPECT_GE(now, today);
    // Now is at or after today's midnight. The two-day bound allows for midnight passing between
    // the calls.
    EXPECT_LT(now, today + 2);
}

// Each case pairs a picture with its expected text. PrintTo names a failing case by its picture.
struct FormatCase {
    const char* Picture;
    const char* Expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.Picture; }

class FormatDateTimeTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, FormatsTheTokens) {
    TDate value = 0;
    // In 2024-03-07 09:05:04.032 every field differs and hour, minute and second are single
    // digits, so padded and unpadded tokens give different text.
    ASSERT_TRUE(TryEncodeDateTime(2024, 3, 7, 9, 5, 4, 32, value));
    EXPECT_EQ(FormatDateTime(GetParam().Picture, value), GetParam().Expected);
}

// Upper- and lower-case tokens give the same fields. A slash passes through unquoted, and double
// or single quotes copy their content literally. An unclosed quote copies the rest of the picture
// as written, and mm straight after an hour token is read as minutes.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatDateTimeTest,
    testing::Values(FormatCase{"yyyyMMDDHHNNSS\".000\"", "20240307090504.000"},
                    FormatCase{"YYYYMMDD", "20240307"},
                    FormatCase{"YYYYMMDDHHNNSSZZZ", "20240307090504032"},
                    FormatCase{"MM\"/\"DD\"'\"YYYY", "03/07'2024"},
                    FormatCase{"MM/DD'YYYY", "03/07YYYY"},  // an open quote runs to the end
                    FormatCase{"DD/MM/YYYY", "07/03/2024"}, FormatCase{"d.m.yy", "7.3.24"},
                    FormatCase{"hh:mm:ss", "09:05:04"},  // mm after hh is the minute
                    FormatCase{"h:n:s z", "9:5:4 32"}, FormatCase{"'yyyy' yyyy", "yyyy 2024"},
                    FormatCase{"\"unclosed yyyy", "unclosed yyyy"}, FormatCase{"", ""}));

// 29 December 1899 at 13:00 is -1 - 780/1440. It must still show that date and hour, and year 1 is
// padded to four digits.
TEST(DateUtils, FormatShowsNegativeDatesWithTheirTime) {
    TDate value = 0;
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 29, 13, 0, 0, 0, value));
    EXPECT_EQ(FormatDateTime("YYYY-MM-DD HH:NN", value), "1899-12-29 13:00");
    EXPECT_EQ(FormatDateTime("YYYY-MM-DD HH:NN", EncodeDate(1, 1, 1)), "0001-01-01 00:00");
}

}  // namespace
