/*
 * Exercises the date parser and its process-wide state: ConvertDate turns free text into a TDate
 * under a day/month/year order, while the helper keeps a preferred order, a confirmed order, a
 * startup and a default year, and lazily built lists of orders and separators. Each fixture test
 * installs an English locale with "/" separators through TFormatSettingsGuard, fixes both years at
 * 2025 through TDateHelperGuard, and calls DateHelperFinalize before and after so the cached lists
 * come from that locale. Tables of text, order and result cover the parser's edges; further tests
 * cover order confirmation, order and separator lookups, start-up and shutdown, month-name lookup
 * and translation to English.
 */
#include "model/DateHelper.h"

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>

#include "model/FormatSettings.h"

namespace {

using namespace std::string_view_literals;

// English month names, "/" between date parts: the locale every conversion test starts from.
TFormatSettings EnglishSettings() {
    // Starts from a default TFormatSettings and sets only the fields the date helper reads:
    // separator, short date picture and both month-name arrays.
    TFormatSettings settings;
    settings.DateSeparator = '/';
    settings.ShortDateFormat = "M/d/yyyy";
    for (size_t i = 0; i < 12; ++i) {
        settings.LongMonthNames[i] = std::string(EnglishLongMonthNames[i]);
        settings.ShortMonthNames[i] = std::string(EnglishShortMonthNames[i]);
    }
    return settings;
}

// StartupYear and DefaultYear 2025 whatever the clock says; the shared lists are rebuilt from
// the test's locale and dropped again afterwards.
class DateHelperTest : public testing::Test {
protected:
    // Members are initialised before the constructor body, so both guards are already active when
    // the lists are dropped, and they are rebuilt on first use from the English locale. The
    // destructor body runs before the guards are destroyed, dropping lists built under the test's
    // locale before the old settings return.
    DateHelperTest() { DateHelperFinalize(); }
    ~DateHelperTest() override { DateHelperFinalize(); }

    // Declared before FDates, so the locale is installed first and restored last.
    TFormatSettingsGuard FLocale{EnglishSettings()};
    TDateHelperGuard FDates{2025, 2025, "M/D/Y"};
};

// 780 minutes out of the 1440 in a day is 13 hours, so At1300(2020, 1, 2) is EncodeDate(2020, 1,
// 2) plus 0.5416..., the time the tests expect a converted date to carry.
TDate At1300(int y, int m, int d) { return EncodeDate(y, m, d) + 780.0 / 1440.0; }

// ---- ConvertDate ----

struct ConvertCase {
    // A string_view rather than a C string, so cases can hold an embedded NUL, as the
    // "JAN\0/5/2020"sv rows do.
    std::string_view Text;
    const char* Order;
    int Year, Month, Day;  // Year 0: the conversion fails
};

void PrintTo(const ConvertCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.Text)) << " as " << c.Order;
}

class ConvertDateTest : public DateHelperTest, public testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertDateTest, Converts) {
    const ConvertCase& c = GetParam();
    // Seeded with -99 so that a failing row proves ConvertDate writes 0, rather than merely
    // leaving the output alone.
    TDate date = -99;
    const bool converted = TDateHelper::ConvertDate(c.Text, date, c.Order, 0);
    if (c.Year == 0) {
        EXPECT_FALSE(converted);
        EXPECT_EQ(date, 0.0);
        return;
    }
    ASSERT_TRUE(converted);
    const TDate day = EncodeDate(c.Year, c.Month, c.Day);
    // 13:00 only after day 0.
    EXPECT_EQ(date, day > 0 ? At1300(c.Year, c.Month, c.Day) : day);
}

// Worked cases: "13/02/2020" under m/d/y succeeds as 13 February because 13 cannot be a month;
// "010220" under y/m/d splits into 01, 02 and 20 and gives 2001-02-20; "1/2/XY" gives 2000 because
// a year that is not a number counts as 0; "1/2/150" keeps 150 as a literal year; "1/2/1901" fails
// while "1/2/1902" converts.
INSTANTIATE_TEST_SUITE_P(
    EdgeTable, ConvertDateTest,
    testing::Values(
        ConvertCase{"01/02/2020", "m/d/y", 2020, 1, 2},
        ConvertCase{"01/02/2020", "d/m/y", 2020, 2, 1},
        ConvertCase{"01/02/2020", "D/M/Y", 2020, 2, 1},
        ConvertCase{"01/02/2020", "dd/MM/yyyy", 2020, 1, 2},
        ConvertCase{"13/02/2020", "m/d/y", 2020, 2, 13},
        ConvertCase{"2020-01-05", "d/m/y", 2020, 1, 5},
        ConvertCase{"20200105", "m/d/y", 2020, 1, 5}, ConvertCase{"01022020", "m/d/y", 2020, 1, 2},
        ConvertCase{"01022020", "d/m/y", 2020, 2, 1}, ConvertCase{"01022020", "y/m/d", 2020, 1, 2},
        ConvertCase{"01022020", "Y/M/D", 0, 0, 0}, ConvertCase{"010220", "m/d/y", 2020, 1, 2},
        ConvertCase{"010220", "y/m/d", 2001, 2, 20}, ConvertCase{"5 Jan 2020", "m/d/y", 2020, 1, 5},
        ConvertCase{"5-Jan-20", "m/d/y", 2020, 1, 5}, ConvertCase{"05JAN20", "m/d/y", 2020, 1, 5},
        ConvertCase{"Jan 5, 2020", "m/d/y", 2020, 1, 5},
        ConvertCase{"January 5th, 2020", "m/d/y", 2020, 1, 5},
        ConvertCase{"1st August 2020", "m/d/y", 2020, 8, 1},
        ConvertCase{"August 1st, 2020", "m/d/y", 0, 0, 0},
        ConvertCase{"Mon 07 Dec 2020", "m/d/y", 2020, 12, 7},
        ConvertCase{"Wed, 09 Dec 2020", "m/d/y", 0, 0, 0},
        ConvertCase{"12/31", "m/d/y", 2025, 12, 31}, ConvertCase{"12/13", "y/m/d", 2025, 12, 13},
        ConvertCase{"DEC31/DEC31", "m/d/y", 2025, 12, 31},
        ConvertCase{"5 janvier 2020", "m/d/y", 2020, 1, 5},
        ConvertCase{"5 de enero de 2020", "d/m/y", 2020, 1, 5},
        ConvertCase{"12/20'20", "m/d/y", 2020, 12, 20}, ConvertCase{"5'12'2020", "m/d/y", 0, 0, 0},
        ConvertCase{"01/02/2020 10:30", "m/d/y", 2020, 1, 2},
        ConvertCase{"12:30 01/02/2020", "m/d/y", 0, 0, 0},
        ConvertCase{"01/02/2020 (UTC)", "m/d/y", 2020, 1, 2},
        ConvertCase{"2020-01-05T10:30:00", "m/d/y", 0, 0, 0},
        ConvertCase{"15.03.21", "d/m/y", 2021, 3, 15}, ConvertCase{"1/2/50", "m/d/y", 1950, 1, 2},
        ConvertCase{"1/2/55", "m/d/y", 0, 0, 0}, ConvertCase{"1/2/70", "m/d/y", 1970, 1, 2},
        ConvertCase{"1/2/00", "m/d/y", 2000, 1, 2}, ConvertCase{"1/2/XY", "m/d/y", 2000, 1, 2},
        ConvertCase{"1/2/150", "m/d/y", 150, 1, 2}, ConvertCase{"1/2/1901", "m/d/y", 0, 0, 0},
        ConvertCase{"1/2/1902", "m/d/y", 1902, 1, 2}, ConvertCase{"0/0/0", "m/d/y", 0, 0, 0},
        ConvertCase{"abc", "m/d/y", 0, 0, 0}, ConvertCase{"", "m/d/y", 0, 0, 0},
        ConvertCase{"1/2/2020/5", "m/d/y", 0, 0, 0}));

// These rows expect two-digit years 00 to 49 to land in 20xx, 50 to 54 and 70 to 99 in 19xx, and
// 55 to 69 to fail; three-digit years are literal up to 154; four-digit years must lie between
// 1902 and 9999; and 29 February is accepted only in a leap year.
INSTANTIATE_TEST_SUITE_P(
    FurtherCases, ConvertDateTest,
    testing::Values(
        // The year window at its edges (StartupYear 2025: L = 2055).
        ConvertCase{"1/2/49", "m/d/y", 2049, 1, 2}, ConvertCase{"1/2/54", "m/d/y", 1954, 1, 2},
        ConvertCase{"1/2/69", "m/d/y", 0, 0, 0}, ConvertCase{"1/2/99", "m/d/y", 1999, 1, 2},
        ConvertCase{"1/2/100", "m/d/y", 100, 1, 2}, ConvertCase{"1/2/154", "m/d/y", 154, 1, 2},
        ConvertCase{"1/2/155", "m/d/y", 0, 0, 0}, ConvertCase{"12/31/9999", "m/d/y", 9999, 12, 31},
        ConvertCase{"1/1/10000", "m/d/y", 0, 0, 0}, ConvertCase{"2/29/2024", "m/d/y", 2024, 2, 29},
        ConvertCase{"2/29/2023", "m/d/y", 0, 0, 0},
        ConvertCase{"12/31/1899", "m/d/y", 0, 0, 0},  // four-digit years up to 1901 fail
        // A year part that overflows counts as 0, like any part that is not a number.
        ConvertCase{"1/2/99999999999", "m/d/y", 2000, 1, 2},
        // A three-character day fails d/m/y, a four-digit one y/m/d; m/d/y reads it.
        ConvertCase{"001/02/2020", "d/m/y", 2020, 1, 2},
        // Names, ordinals and noise.
        ConvertCase{"Dec 31", "m/d/y", 2025, 12, 31},
        ConvertCase{"31 December 2020", "d/m/y", 2020, 12, 31},
        ConvertCase{"2nd March 2021", "d/m/y", 2021, 3, 2},
        ConvertCase{"23rd Feb 2021", "m/d/y", 2021, 2, 23},
        ConvertCase{"Thursday 3 Dec 2020", "m/d/y", 2020, 12, 3},
        ConvertCase{"Friday 4 Dec 2020", "m/d/y", 2020, 12, 4},
        ConvertCase{"#12/31/2020#", "m/d/y", 2020, 12, 31},
        ConvertCase{"*12/31/2020*", "m/d/y", 2020, 12, 31},
        ConvertCase{"12 - 31 - 2020", "m/d/y", 2020, 12, 31},
        ConvertCase{"12/\xC2\xA0"
                    "31/2020",
                    "m/d/y", 2020, 12, 31},
        ConvertCase{"  \t12/31/2020\r\n", "m/d/y", 2020, 12, 31},
        ConvertCase{"5 MÄRZ 2021", "d/m/y", 2021, 3, 5},
        ConvertCase{"5 févr. 2020", "d/m/y", 2020, 2, 5},
        ConvertCase{"05/03/2021 23:59:59", "d/m/y", 2021, 3, 5},
        ConvertCase{"2021-03-05 (UTC+1) x", "y/m/d", 2021, 3, 5},
        // Quoted parts are read as quoted strings; a quote beside a digit gets slashes first.
        ConvertCase{"\"Jan\"/5/2020", "m/d/y", 2020, 1, 5},
        ConvertCase{"\"1\"/2/2020", "m/d/y", 0, 0, 0},
        // A NUL ends the parts, quoted or not.
        ConvertCase{"JAN\0/5/2020"sv, "m/d/y", 0, 0, 0},
        ConvertCase{"\"JAN\"\0/5/2020"sv, "m/d/y", 0, 0, 0},
        // Not dates.
        ConvertCase{"12/31/2020 noon", "m/d/y", 0, 0, 0}, ConvertCase{"////", "m/d/y", 0, 0, 0},
        ConvertCase{"1", "m/d/y", 0, 0, 0}));

TEST_F(DateHelperTest, ADayAboveTwelveConfirmsTheOrderThatSucceeded) {
    // Confirmed starts as the capital "M/D/Y", so the lower-case "d/m/y" that follows can only
    // have been written by ConvertDate.
    TDateHelper::SetConfirmedDateFormat("M/D/Y");
    TDate date = 0;
    ASSERT_TRUE(TDateHelper::ConvertDate("13/02/2020", date, "m/d/y", 0));
    EXPECT_EQ(TDateHelper::ConfirmedDateFormat(), "d/m/y");
    ASSERT_TRUE(TDateHelper::ConvertDate("2020.01.31", date, "m/d/y", 0));
    EXPECT_EQ(TDateHelper::ConfirmedDateFormat(), "y/m/d");

    // No proof: a day up to 12, a text without "/" or ".", or a compact run of digits.
    TDateHelper::SetConfirmedDateFormat("M/D/Y");
    for (const char* text : {"01/02/2020", "2020-01-31", "31 Jan 2020", "13022020"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(TDateHelper::ConvertDate(text, date, "d/m/y", 0));
        EXPECT_EQ(TDateHelper::ConfirmedDateFormat(), "M/D/Y");
    }
}

// A nonzero year argument, here 2019, beats DefaultYear; with 0, DefaultYear() fills the year
// through the reference it returns, and a DefaultYear of 0 or -1 leaves no year, so the conversion
// fails and writes 0. The fixture's guard restores DefaultYear afterwards.
TEST_F(DateHelperTest, TheYearArgumentAndDefaultYearCompleteShortDates) {
    TDate date = 0;
    ASSERT_TRUE(TDateHelper::ConvertDate("3/4", date, "m/d/y", 2019));
    EXPECT_EQ(date, At1300(2019, 3, 4));

    DefaultYear() = 2030;
    ASSERT_TRUE(TDateHelper::ConvertDate("3/4", date, "m/d/y", 0));
    EXPECT_EQ(date, At1300(2030, 3, 4));

    for (int32_t year : {0, -1}) {
        DefaultYear() = year;
        EXPECT_FALSE(TDateHelper::ConvertDate("3/4", date, "m/d/y", 0));
        EXPECT_EQ(date, 0.0);
    }
}

TEST_F(DateHelperTest, AnEmptyOrderUsesThePreferredOne) {
    TDate date = 0;
    TDateHelper::SetPreferredDateFormat("d/m/y");
    // An empty order falls back to the preferred "d/m/y", so "01/02/2020" reads as 1 February.
    ASSERT_TRUE(TDateHelper::ConvertDate("01/02/2020", date, "", 0));
    EXPECT_EQ(date, At1300(2020, 2, 1));
    // The three-argument form goes through the current order, which reads the first letter.
    TDateHelper::SetPreferredDateFormat("yyyy-MM-dd");
    // The first letter "y" of "yyyy-MM-dd" selects y/m/d, so "01/02/03" becomes year 01, widened
    // to 2001, month 2, day 3.
    ASSERT_TRUE(TDateHelper::ConvertDate("01/02/03", date, 0));
    EXPECT_EQ(date, At1300(2001, 2, 3));
    // An empty order with a capital-Y preferred order splits eight digits year first.
    TDateHelper::SetPreferredDateFormat("Y/M/D");
    ASSERT_TRUE(TDateHelper::ConvertDate("20200105", date, "", 0));
    EXPECT_EQ(date, At1300(2020, 1, 5));
}

// "31/12" counts as a date without a year because the fixture's DefaultYear of 2025 completes it;
// all-zero parts do not.
TEST_F(DateHelperTest, IsDate) {
    EXPECT_TRUE(TDateHelper::IsDate("31/12"));
    EXPECT_TRUE(TDateHelper::IsDate("Jan 5, 2020"));
    EXPECT_FALSE(TDateHelper::IsDate("00/00/0000"));
    EXPECT_FALSE(TDateHelper::IsDate("PAYMENT"));
    EXPECT_FALSE(TDateHelper::IsDate(""));
}

// Only two things are required here: the call returns, and any date it writes has a year of at
// least 1. The return value is not checked.
TEST_F(DateHelperTest, TextsWithControlAndInvalidBytesFailCleanly) {
    TDate date = 5;
    for (std::string_view text : {std::string_view("\0\0\0", 3), std::string_view("1/2/\xFF\xFE"),
                                  std::string_view("\xC3"), std::string_view("1\xE2\x82/2/2020"),
                                  std::string_view("::::::::"), std::string_view("\"\"\"/\"/\"")}) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        TDateHelper::ConvertDate(text, date, "m/d/y", 0);
        if (date != 0) {
            int32_t y = 0, m = 0, d = 0;
            DecodeDate(date, y, m, d);
            EXPECT_GE(y, 1);
        }
    }
}

// ---- orders and separators ----

TEST_F(DateHelperTest, OrderListAndLookups) {
    // GetDefaultDateFormats returns a reference to one list, so the address comparison below shows
    // it is not rebuilt per call.
    const TStrings& orders = TDateHelper::GetDefaultDateFormats();
    EXPECT_EQ(orders, (TStrings{"m/d/y", "d/m/y", "y/m/d"}));
    EXPECT_EQ(&orders, &TDateHelper::GetDefaultDateFormats());  // built once, kept

    struct IndexCase {
        const char* Format;
        int32_t Index;
    };
    // The index follows the first character in either case: m gives 0, d gives 1, y gives 2; a
    // leading space, an unknown letter or a non-ASCII byte gives -1.
    for (const IndexCase c :
         {IndexCase{"M/D/Y", 0}, IndexCase{"mm/dd/yyyy", 0}, IndexCase{"MMM d, yyyy", 0},
          IndexCase{"D/M/Y", 1}, IndexCase{"dd.MM.yyyy", 1}, IndexCase{"Y/M/D", 2},
          IndexCase{"yyyy-MM-dd", 2}, IndexCase{"x/y/z", -1}, IndexCase{" d/m/y", -1},
          IndexCase{"\xC3\xA9", -1}}) {
        SCOPED_TRACE(c.Format);
        EXPECT_EQ(TDateHelper::GetDateFormatIndex(c.Format), c.Index);
    }
    // An empty text stands for the trimmed preferred order.
    TDateHelper::SetPreferredDateFormat("  \tdd.MM.yyyy ");
    EXPECT_EQ(TDateHelper::GetDateFormatIndex(""), 1);
    EXPECT_EQ(TDateHelper::GetCurrentDateFormat(), "d/m/y");
    // An empty preferred order makes the empty lookup give -1, and the current order then falls
    // back to "m/d/y"; an unknown preferred order such as "Q" falls back the same way.
    TDateHelper::SetPreferredDateFormat("");
    EXPECT_EQ(TDateHelper::GetDateFormatIndex(""), -1);
    EXPECT_EQ(TDateHelper::GetCurrentDateFormat(), "m/d/y");
    TDateHelper::SetPreferredDateFormat("Q");
    EXPECT_EQ(TDateHelper::GetCurrentDateFormat(), "m/d/y");

    // A negative index yields the first entry, an index past the end yields an empty string, and
    // the optional pointer selects another list to index.
    EXPECT_EQ(TDateHelper::GetDateFormatByIndex(-5), "m/d/y");
    EXPECT_EQ(TDateHelper::GetDateFormatByIndex(2), "y/m/d");
    EXPECT_EQ(TDateHelper::GetDateFormatByIndex(3), "");
    const TStrings other{"a", "b"};
    EXPECT_EQ(TDateHelper::GetDateFormatByIndex(1, &other), "b");
    EXPECT_EQ(TDateHelper::GetDateFormatByIndex(2, &other), "");
}

// Any text is accepted and stored as given; myShortDateFormat and PreferredDateFormat return the
// same stored value.
TEST_F(DateHelperTest, PreferredOrderIsStoredUnchecked) {
    TDateHelper::SetPreferredDateFormat("whatever");
    EXPECT_EQ(myShortDateFormat(), "whatever");
    EXPECT_EQ(TDateHelper::PreferredDateFormat(), "whatever");
}

// The list is the locale separator followed by "/", "-", "." and "'", with the locale one not
// repeated, so ":" yields five entries and the others four. DateHelperFinalize inside the loop
// drops the cached list so each case rebuilds it under its own guard.
TEST_F(DateHelperTest, SeparatorListStartsWithTheLocaleOnesAndHasNoRepeats) {
    struct Case {
        char Locale;
        TStrings Expected;
    };
    for (const Case& c : {Case{'/', {"/", "-", ".", "'"}}, Case{'.', {".", "/", "-", "'"}},
                          Case{'-', {"-", "/", ".", "'"}}, Case{':', {":", "/", "-", ".", "'"}}}) {
        SCOPED_TRACE(c.Locale);
        TFormatSettings settings = EnglishSettings();
        settings.DateSeparator = c.Locale;
        TFormatSettingsGuard locale(settings);
        DateHelperFinalize();
        EXPECT_EQ(TDateHelper::GetDateSeparators(), c.Expected);
    }
}

// No finalise call follows the locale change, so the list built under "/" is kept, "_" never joins
// it, and "1_2_2020" fails.
TEST_F(DateHelperTest, SeparatorListIsKeptWhenTheLocaleChangesLater) {
    ASSERT_EQ(TDateHelper::GetDateSeparators().front(), "/");
    TFormatSettings settings = EnglishSettings();
    settings.DateSeparator = '_';
    TFormatSettingsGuard locale(settings);
    EXPECT_EQ(TDateHelper::GetDateSeparators().size(), 4u);
    TDate date = 0;
    EXPECT_FALSE(TDateHelper::ConvertDate("1_2_2020", date, "m/d/y", 0));
}

TEST_F(DateHelperTest, ALocaleSeparatorIsReplacedLikeTheOthers) {
    TFormatSettings settings = EnglishSettings();
    settings.DateSeparator = '.';
    TFormatSettingsGuard locale(settings);
    DateHelperFinalize();
    TDate date = 0;
    ASSERT_TRUE(TDateHelper::ConvertDate("31.12.2020", date, "d/m/y", 0));
    EXPECT_EQ(date, At1300(2020, 12, 31));
    // An unusual separator is cut off by the digit boundaries before it could be replaced.
    settings.DateSeparator = '_';
    TFormatSettingsGuard underscore(settings);
    DateHelperFinalize();
    EXPECT_EQ(TDateHelper::GetDateSeparators().front(), "_");
    EXPECT_FALSE(TDateHelper::ConvertDate("31_12_2020", date, "d/m/y", 0));
}

// ---- start-up and end ----

TEST_F(DateHelperTest, StartUpTakesTheClockYearAndTheLocalePicture) {
    // localtime_r gives the local calendar year the same way DateHelperInitialize is expected to
    // read it.
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int32_t year = local.tm_year + 1900;

    struct Case {
        const char* Picture;
        const char* Preferred;
    };
    // The test expects pictures starting with d or M to be kept as the preferred order, pictures
    // starting with a year letter to be replaced by "M/D/Y", and an empty picture to stay empty.
    for (const Case c : {Case{"dd/MM/yyyy", "dd/MM/yyyy"}, Case{"M/d/yy", "M/d/yy"},
                         Case{"yyyy-MM-dd", "M/D/Y"}, Case{"Y.M.D", "M/D/Y"}, Case{"", ""}}) {
        SCOPED_TRACE(c.Picture);
        TFormatSettings settings = EnglishSettings();
        settings.ShortDateFormat = c.Picture;
        TFormatSettingsGuard locale(settings);
        DateHelperInitialize();
        EXPECT_EQ(myShortDateFormat(), c.Preferred);
        // The test may straddle New Year.
        EXPECT_TRUE(StartupYear() == year || StartupYear() == year + 1);
        EXPECT_EQ(DefaultYear(), StartupYear());
    }
}

// Finalising clears the preferred and confirmed orders; the order list comes back with 3 entries
// and the separator list with 4, because under the English locale "/" is not repeated.
TEST_F(DateHelperTest, EndClearsTheOrdersAndTheListsComeBackOnUse) {
    TDateHelper::SetPreferredDateFormat("D/M/Y");
    TDateHelper::SetConfirmedDateFormat("d/m/y");
    DateHelperFinalize();
    EXPECT_EQ(myShortDateFormat(), "");
    EXPECT_EQ(TDateHelper::ConfirmedDateFormat(), "");
    EXPECT_EQ(TDateHelper::GetDefaultDateFormats().size(), 3u);
    EXPECT_EQ(TDateHelper::GetDateSeparators().size(), 4u);
}

// A plain TEST with no fixture, so the guard alone must save and restore the startup year, default
// year, preferred order and confirmed order, even when calls inside the scope change them.
TEST(DateHelperGuard, RestoresEveryOption) {
    const int32_t startup = StartupYear();
    const int32_t defaultYear = DefaultYear();
    const std::string preferred = myShortDateFormat();
    const std::string confirmed = TDateHelper::ConfirmedDateFormat();
    {
        TDateHelperGuard guard(1999, 1998, "y/m/d");
        EXPECT_EQ(StartupYear(), 1999);
        EXPECT_EQ(DefaultYear(), 1998);
        EXPECT_EQ(myShortDateFormat(), "y/m/d");
        TDateHelper::SetConfirmedDateFormat("changed");
        DefaultYear() = 5;
    }
    EXPECT_EQ(StartupYear(), startup);
    EXPECT_EQ(DefaultYear(), defaultYear);
    EXPECT_EQ(myShortDateFormat(), preferred);
    EXPECT_EQ(TDateHelper::ConfirmedDateFormat(), confirmed);
}

// ---- month names ----

struct MonthCase {
    const char* Text;
    int32_t Month;
};

void PrintTo(const MonthCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class LocateMonthTest : public DateHelperTest, public testing::WithParamInterface<MonthCase> {};

// The expectations show that surrounding whitespace is skipped, case is ignored, a text must begin
// with a name at least three letters long ("JA" fails), trailing text is allowed ("MAYBE",
// "JANUARY2020"), a name later in the text does not count ("XJAN"), and 0 means no month.
TEST_P(LocateMonthTest, FindsTheMonthThatBeginsTheText) {
    EXPECT_EQ(TDateHelper::LocateMonth(GetParam().Text), GetParam().Month);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LocateMonthTest,
    testing::Values(MonthCase{"", 0}, MonthCase{"JA", 0}, MonthCase{" j ", 0}, MonthCase{"jan", 1},
                    MonthCase{"JAN", 1}, MonthCase{" January ", 1}, MonthCase{"JANUARYDE", 1},
                    MonthCase{"JANUARY2020", 1}, MonthCase{"JANX", 1}, MonthCase{"Dec", 12},
                    MonthCase{"MAYBE", 5}, MonthCase{"XJAN", 0}, MonthCase{"sept", 9},
                    MonthCase{"\tnov\n", 11}, MonthCase{"\xC3\xA9t\xC3\xA9", 0}));

// No finalise call follows the guard, so these matches show the month names are read from the
// current locale each time rather than cached.
TEST_F(DateHelperTest, LocateMonthReadsTheLocaleNamesOnEveryCall) {
    TFormatSettings french = EnglishSettings();
    french.LongMonthNames[1] = "f\xC3\xA9vrier";  // février
    french.ShortMonthNames[1] = "f\xC3\xA9vr.";
    french.ShortMonthNames[4] = "";  // an empty name never matches
    french.LongMonthNames[4] = "";
    TFormatSettingsGuard locale(french);
    EXPECT_EQ(TDateHelper::LocateMonth("f\xC3\xA9vrier 2020"), 2);
    EXPECT_EQ(TDateHelper::LocateMonth("F\xC3\xA9VR."), 2);
    // Accented capitals are not lower-case letters upper-cased: no match.
    EXPECT_EQ(TDateHelper::LocateMonth("F\xC3\x89VRIER 2020"), 0);
    // Passing the text through MonthToEnglish first turns it into an English name that LocateMonth
    // can find.
    EXPECT_EQ(TDateHelper::LocateMonth(TDateHelper::MonthToEnglish("F\xC3\x89VRIER 2020")), 2);
    EXPECT_EQ(TDateHelper::LocateMonth("xyz"), 0);
}

// "mayo" begins with both January's long name and May's short name, and the lower month, 1, wins;
// "may" is shorter than "MAYO", so only May matches.
TEST_F(DateHelperTest, LocateMonthTakesTheLowerMonthWhenTwoNamesBeginTheText) {
    TFormatSettings odd = EnglishSettings();
    odd.LongMonthNames[0] = "MAYO";  // a locale that calls January "mayo"
    TFormatSettingsGuard locale(odd);
    EXPECT_EQ(TDateHelper::LocateMonth("mayo"), 1);
    EXPECT_EQ(TDateHelper::LocateMonth("may"), 5);
}

struct EnglishCase {
    const char* Text;
    const char* Expected;
};

void PrintTo(const EnglishCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

// Unlike the other suites this one has no fixture, so no locale guard or date guard is installed
// around MonthToEnglish.
class MonthToEnglishTest : public testing::TestWithParam<EnglishCase> {};

TEST_P(MonthToEnglishTest, Rewrites) {
    EXPECT_EQ(TDateHelper::MonthToEnglish(GetParam().Text), GetParam().Expected);
}

// The expectations show one name rewritten per foreign word ("ENERO ENERO" keeps its second word),
// a text that already holds an English name left unchanged ("JANUARY 1, JANUAR"), names matched
// without surrounding spaces ("5JANVIER2020"), and digits-only text and empty text returned as
// given.
INSTANTIATE_TEST_SUITE_P(
    Names, MonthToEnglishTest,
    testing::Values(
        EnglishCase{"5 janvier 2020", "5 January 2020"},
        EnglishCase{"3 M\xC3\x84RZ 2021", "3 March 2021"},
        EnglishCase{"1 DE ENERO", "1 DE January"}, EnglishCase{"ENERO ENERO", "January ENERO"},
        EnglishCase{"juin juin", "June Jun"}, EnglishCase{"JANUAR", "January"},
        EnglishCase{"JANUARY 1, JANUAR", "JANUARY 1, JANUAR"}, EnglishCase{"FEBRUAR", "February"},
        EnglishCase{"february 3, Februar", "february 3, Februar"},
        EnglishCase{"no month here", "no month here"}, EnglishCase{"5JANVIER2020", "5January2020"},
        EnglishCase{"MAR\xC3\x87O", "March"}, EnglishCase{"MAR\xC3\xA7O", "March"},
        EnglishCase{"mar\xC3\xA7o", "March"}, EnglishCase{"F\xC3\x89VRIER", "February"},
        EnglishCase{"15 F\xC3\xA9V", "15 Feb"}, EnglishCase{"1 juillet", "1 July"},
        EnglishCase{"1 juil", "1 Jul"}, EnglishCase{"ao\xC3\xBBt", "August"},
        EnglishCase{"D\xC3\x89"
                    "CEMBRE",
                    "December"},
        EnglishCase{"junio", "June"}, EnglishCase{"julio", "July"}, EnglishCase{"Juni", "June"},
        EnglishCase{"MYE", "May"}, EnglishCase{"31 Oktober", "31 October"},
        EnglishCase{"maart", "March"},
        // Long s folds to s: "ſeptembre" is a September.
        EnglishCase{"\xC5\xBF"
                    "eptembre",
                    "September"},
        EnglishCase{"2020/01/05", "2020/01/05"}, EnglishCase{"", ""}));

}  // namespace
