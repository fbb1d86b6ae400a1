/*
 * Converts between day numbers (days counted from 30 December 1899, with the fraction as time of
 * day) and calendar parts, reads the local clock, and formats values through a letter picture. The
 * encoders check their ranges first and leave 0 on failure. Every decoder goes through SplitValue,
 * which rounds to the millisecond and bounds the day to years 1 to 9999. FormatDateTime decodes
 * once and then walks the picture.
 */
#include "model/DateUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

using namespace std::chrono;

constexpr int64_t MSecsPerDay = 86'400'000;
// With this origin, 1 January 1900 is day 2.
constexpr sys_days DayZero{year{1899} / December / 30};
// Day numbers of 1 January 1 and 31 December 9999.
constexpr int64_t MinDay = (sys_days{year{1} / January / 1} - DayZero).count();
constexpr int64_t MaxDay = (sys_days{year{9999} / December / 31} - DayZero).count();

// Whole day and time of day in milliseconds, the way classic day numbers split: the value is
// rounded to the millisecond first, so a time never reads 23:59:59.999 for a value a hair
// below the next day; for a negative value the time is the absolute fraction.
bool SplitValue(TDate value, int64_t& day, int64_t& msec) noexcept {
    // Rejects NaN, infinities and far-off values before the multiplication, so llround never gets
    // a millisecond count that would overflow int64.
    if (!std::isfinite(value) || value < double(MinDay - 1) || value > double(MaxDay + 1)) {
        day = 0;
        msec = 0;
        return false;
    }
    // For example, 1.9999999999 rounds to exactly 2 days, so it reads as day 2 at 00:00 instead of
    // day 1 at 23:59:59.999.
    const int64_t total = std::llround(value * double(MSecsPerDay));
    day = total / MSecsPerDay;
    msec = total % MSecsPerDay;
    // Division truncates toward zero. For example, -1.25 gives day -1 and -21600000 ms, which
    // turns into 06:00.
    if (msec < 0) msec = -msec;
    // Rounding can still push the day one past the range; the parts stay set, but the result is
    // false.
    return day >= MinDay && day <= MaxDay;
}

std::tm LocalNow(int32_t& millisecond) {
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    millisecond = int32_t(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // Before the epoch the remainder is negative, so it is moved into 0 to 999.
    if (millisecond < 0) millisecond += 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

void AppendNumber(std::string& out, int64_t value, int digits) {
    char buffer[24];
    int length = 0;
    // Negates in unsigned arithmetic so the most negative int64 does not overflow.
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        buffer[length++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) out.push_back('-');
    // digits is a minimum width, and the zeros go after the sign: -5 at width 2 gives "-05".
    for (int i = length; i < digits; ++i) out.push_back('0');
    while (length > 0) out.push_back(buffer[--length]);
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool IsLeapYear(int32_t year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t year, int32_t month) noexcept {
    if (month < 1 || month > 12) return 0;
    static constexpr int32_t Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDate& date) noexcept {
    date = 0;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // The range check above comes first because converting an invalid year_month_day to sys_days
    // gives an unspecified result.
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                             std::chrono::day{unsigned(day)}};
    date = double((sys_days{ymd} - DayZero).count());
    return true;
}

TDate EncodeDate(int32_t year, int32_t month, int32_t day) noexcept {
    TDate date = 0;
    // A failure gives 0, which is also the valid number of 30 December 1899.
    TryEncodeDate(year, month, day, date);
    return date;
}

bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond,
                   double& time) noexcept {
    time = 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    // For example, 12:00:00.000 is 43200000 ms, giving 0.5.
    const int64_t msec = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    time = double(msec) / double(MSecsPerDay);
    return true;
}

bool TryEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second, int32_t millisecond, TDate& value) noexcept {
    value = 0;
    TDate date = 0;
    double time = 0;
    if (!TryEncodeDate(year, month, day, date) ||
        !TryEncodeTime(hour, minute, second, millisecond, time))
        return false;
    // Before the origin the time is subtracted: day -1 at 06:00 is -1.25, matching SplitValue's
    // absolute fraction.
    value = date < 0 ? date - time : date + time;
    return true;
}

void DecodeDate(TDate value, int32_t& year, int32_t& month, int32_t& day) noexcept {
    int64_t whole = 0;
    int64_t msec = 0;
    if (!SplitValue(value, whole, msec)) {
        year = month = day = 0;
        return;
    }
    const year_month_day ymd{DayZero + days{whole}};
    year = int32_t(ymd.year());
    month = int32_t(unsigned(ymd.month()));
    day = int32_t(unsigned(ymd.day()));
}

void DecodeTime(TDate value, int32_t& hour, int32_t& minute, int32_t& second,
                int32_t& millisecond) noexcept {
    int64_t whole = 0;
    int64_t msec = 0;
    // The result is ignored; non-finite or far-off values read as midnight.
    SplitValue(value, whole, msec);
    hour = int32_t(msec / 3'600'000);
    minute = int32_t(msec / 60'000 % 60);
    second = int32_t(msec / 1000 % 60);
    millisecond = int32_t(msec % 1000);
}

int32_t DayOfWeek(TDate value) noexcept {
    int64_t whole = 0;
    int64_t msec = 0;
    SplitValue(value, whole, msec);
    // c_encoding counts Sunday as 0, so this returns 1 for Sunday through 7 for Saturday.
    return int32_t(weekday{DayZero + days{whole}}.c_encoding()) + 1;
}

TDate Today() {
    int32_t millisecond = 0;
    const std::tm local = LocalNow(millisecond);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

TDate Now() {
    int32_t millisecond = 0;
    const std::tm local = LocalNow(millisecond);
    TDate value = 0;
    // A leap second (tm_sec 60) reads as the last second of its minute.
    TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, millisecond, value);
    return value;
}

std::string FormatDateTime(std::string_view picture, TDate value) {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);

    std::string out;
    out.reserve(picture.size() + 8);
    char lastToken = 0;
    size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        // A quoted run is copied without its quotes; an unclosed quote copies the rest of the
        // picture.
        if (c == '"' || c == '\'') {
            const size_t close = picture.find(c, i + 1);
            const size_t end = close == std::string_view::npos ? picture.size() : close;
            out.append(picture.substr(i + 1, end - i - 1));
            i = end == picture.size() ? end : end + 1;
            continue;
        }
        char token = UpperAscii(c);
        if (token < 'A' || token > 'Z') {
            out.push_back(c);
            ++i;
            continue;
        }
        // A run is a repeat of the same letter in any case, so "Dd" counts as "dd".
        size_t run = 1;
        while (i + run < picture.size() && UpperAscii(picture[i + run]) == token) ++run;
        // "mm" after an hour is the minute, as in "hh:mm".
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
        size_t used = run;
        switch (token) {
        case 'Y':
            // Three or four letters give a four-digit year. A longer run takes only four letters,
            // so "yyyyyy" with 2024 prints "2024" and then "24".
            if (run >= 3) {
                used = run > 4 ? 4 : run;
                AppendNumber(out, year, 4);
            } else {
                AppendNumber(out, year % 100, 2);
            }
            break;
        case 'M':
        case 'D':
        case 'H':
        case 'N':
        case 'S': {
            // One letter prints no padding and two letters pad to two digits. A run of three takes
            // two, leaving one for the next token, so "ddd" on day 5 gives "055".
            used = run >= 2 ? 2 : 1;
            const int32_t number = token == 'M'   ? month
                                   : token == 'D' ? day
                                   : token == 'H' ? hour
                                   : token == 'N' ? minute
                                                  : second;
            AppendNumber(out, number, int(used));
            break;
        }
        case 'Z':
            // One "z" prints the milliseconds unpadded (45 gives "45"), while "zzz" gives "045".
            used = run >= 3 ? 3 : 1;
            AppendNumber(out, msec, used == 3 ? 3 : 1);
            break;
        default:
            // Other letters are copied one at a time, but they still become lastToken, so "hhamm"
            // reads its "mm" as the month.
            used = 1;
            out.push_back(c);
            break;
        }
        i += used;
    }
    return out;
}
