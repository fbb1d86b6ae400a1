#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/DateUtils.h"
#include "model/StrUtils.h"

// ---- name tables ----

// Month names with a capital initial, January first.
inline constexpr std::array<std::string_view, 12> EnglishLongMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
inline constexpr std::array<std::string_view, 12> EnglishShortMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Weekday names in upper case, Monday first.
inline constexpr std::array<std::string_view, 7> EnglishShortDayNames = {"MON", "TUE", "WED", "THU",
                                                                         "FRI", "SAT", "SUN"};
inline constexpr std::array<std::string_view, 7> EnglishLongDayNames = {
    "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};

// ---- process-wide date options ----

// The year given to a date written without one; a year argument of 0 stands for it.
// Read and written directly by callers.
int32_t& DefaultYear() noexcept;
// The current year when the unit started; the pivot of the two-digit-year window.
int32_t StartupYear() noexcept;
// The preferred order text as last stored (initially "M/D/Y").
std::string myShortDateFormat();

// Unit start-up: StartupYear and DefaultYear become the local clock's year, and the preferred
// order becomes "M/D/Y" when the locale's short date picture starts with a year, else that
// picture. Call once FormatSettings() holds the system locale. Before it runs, the same
// values are set up on first use.
void DateHelperInitialize();
// Unit end: frees the order and separator lists and clears the preferred and confirmed orders.
void DateHelperFinalize() noexcept;

// Free-form date text to a day number, plus the order and name tables it works with.
// Class-level operations only; none of them throws for any text or position.
class TDateHelper final {
public:
    TDateHelper() = delete;

    // Stores an order text unchanged, without any check.
    static void SetPreferredDateFormat(std::string_view format);
    static void SetConfirmedDateFormat(std::string_view format);
    static const std::string& PreferredDateFormat() noexcept;
    // The last order that a conversion proved by a day above 12.
    static const std::string& ConfirmedDateFormat() noexcept;

    // The shared list "m/d/y", "d/m/y", "y/m/d"; built on first use, owned by the unit.
    static const TStrings& GetDefaultDateFormats();
    // Position 0 to 2 of the order whose first letter (any case) begins format, or -1;
    // an empty format stands for the trimmed preferred order.
    static int32_t GetDateFormatIndex(std::string_view format);
    // Entry index of list (the order list when null); a negative index counts as 0, an index
    // past the end gives "".
    static std::string GetDateFormatByIndex(int32_t index, const TStrings* list = nullptr);
    // The order text named by the preferred order's first letter; "m/d/y" when it names none.
    static std::string GetCurrentDateFormat();
    // The shared list of date separators: the locale's, then "/", "-", ".", "'" without
    // repeats; built on first use, owned by the unit.
    static const TStrings& GetDateSeparators();

    // Converts free-form date text, trying the orders from format's (the preferred order when
    // format is empty; month/day/year when format is none of the three). year 0 stands for
    // DefaultYear(). On success date is the day at 13:00 (no time of day on or before day 0);
    // on failure it is 0 and the result false.
    static bool ConvertDate(std::string_view text, TDate& date, std::string_view format,
                            int32_t year);
    // As above with GetCurrentDateFormat() as the order.
    static bool ConvertDate(std::string_view text, TDate& date, int32_t year);
    // Whether text converts with the current order and the default year.
    static bool IsDate(std::string_view text);

    // Month 1 to 12 whose English or locale name (short or long, ASCII letters compared
    // without case) begins the trimmed text; 0 when none does or fewer than 3 characters remain.
    static int32_t LocateMonth(std::string_view text);
    // Replaces the first occurrence (any case) of each Afrikaans, Portuguese, Spanish, French and
    // German month name of a fixed table by the English name.
    static std::string MonthToEnglish(std::string_view text);
};

// The date options tests change: set for the lifetime of the guard, restored after it
// (the confirmed order is restored as well).
class TDateHelperGuard final {
public:
    TDateHelperGuard(int32_t startupYear, int32_t defaultYear,
                     std::string_view preferredDateFormat = "M/D/Y");
    TDateHelperGuard(const TDateHelperGuard&) = delete;
    TDateHelperGuard& operator=(const TDateHelperGuard&) = delete;
    ~TDateHelperGuard();

private:
    int32_t FStartupYear;
    int32_t FDefaultYear;
    std::string FPreferredDateFormat;
    std::string FConfirmedDateFormat;
};
