#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A date is a day number: day 0 is 30 December 1899, the fraction is the time of day,
// and 0 means "no date".
using TDate = double;

// Day number of a calendar date in years 1 to 9999; false (and 0) for a date that does not exist.
bool TryEncodeDate(int32_t year, int32_t month, int32_t day, TDate& date) noexcept;
// As TryEncodeDate, 0 when the date does not exist.
TDate EncodeDate(int32_t year, int32_t month, int32_t day) noexcept;
// Fraction of a day for a time; false for hours above 23, minutes or seconds above 59, ms above
// 999.
bool TryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond,
                   double& time) noexcept;
// Date and time combined; for a date before day 0 the time is subtracted, as classic day numbers
// do.
bool TryEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                       int32_t second, int32_t millisecond, TDate& value) noexcept;
// Calendar date of the whole day of value (truncated toward zero).
void DecodeDate(TDate value, int32_t& year, int32_t& month, int32_t& day) noexcept;
// Time of day of value: its absolute fraction rounded to the nearest millisecond.
void DecodeTime(TDate value, int32_t& hour, int32_t& minute, int32_t& second,
                int32_t& millisecond) noexcept;
// Day of the week, 1 = Sunday .. 7 = Saturday.
int32_t DayOfWeek(TDate value) noexcept;
bool IsLeapYear(int32_t year) noexcept;
int32_t DaysInMonth(int32_t year, int32_t month) noexcept;
// Today at 00:00 local time, and the local moment now.
TDate Today();
TDate Now();
// Formats value with a picture: YYYY/YY, MM/M, DD/D, HH/H, NN/N, SS/S, ZZZ (letters in any case,
// "MM" right after "HH" means minutes), text in double or single quotes literal, anything else
// literal.
std::string FormatDateTime(std::string_view picture, TDate value);
