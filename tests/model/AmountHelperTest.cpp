/*
 * Tests how amount text becomes a double under the locale's decimal mark. Each table case sets the
 * decimal and thousands marks through a TFormatSettingsGuard, then checks both TryConvertAmount
 * and ConvertAmount; a refused text must give 0 from both. Later tests run TryConvertAmount and
 * TryConvertAmountStepByStep on the same texts, a fixed list and then every line of a corpus, and
 * require the same verdict, value and sign. The last test shows that the decimal mark is read when
 * the call runs.
 */
#include "model/AmountHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/FormatSettings.h"

namespace {

namespace fs = std::filesystem;

// Only the two marks are set; every other field keeps the TFormatSettings default. Callers always
// pair the marks, ',' with '.' and '.' with ',', so a case names only its decimal mark.
TFormatSettings Locale(char decimal, char thousands) {
    TFormatSettings settings;
    settings.DecimalSeparator = decimal;
    settings.ThousandSeparator = thousands;
    return settings;
}

// When Converts is false, Value is not used: the test expects 0 instead.
struct AmountCase {
    std::string Text;
    char Decimal;  // the locale's decimal separator
    bool Converts;
    double Value;
};

// Gives each parameterised case a readable name, such as "1,234" under ',', in place of raw struct
// bytes.
void PrintTo(const AmountCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.Text) << " under '" << c.Decimal << "'";
}

class TryConvertAmountTest : public testing::TestWithParam<AmountCase> {};

TEST_P(TryConvertAmountTest, Converts) {
    const AmountCase& c = GetParam();
    // The case's marks hold while this guard lives, which is the whole test body.
    TFormatSettingsGuard locale(Locale(c.Decimal, c.Decimal == ',' ? '.' : ','));
    // Starting at -7 proves that a refused text writes 0 into the output rather than leaving the
    // old value there.
    double value = -7;
    EXPECT_EQ(TryConvertAmount(c.Text, value, false), c.Converts);
    EXPECT_EQ(value, c.Converts ? c.Value : 0.0);
    // ConvertAmount must agree with TryConvertAmount: the same value, or 0 when the text is
    // refused.
    EXPECT_EQ(ConvertAmount(c.Text), c.Converts ? c.Value : 0.0);
}

// The locale decides only when a comma is ambiguous. "1,234" gives 1234 under '.' and 1.234 under
// ','. "12,5" gives 12.5 under both, because a comma not followed by exactly three digits reads as
// the decimal mark. DR, D, OD and CR all make the amount negative, and any exponent is refused.
const AmountCase EdgeTable[] = {
    {"", '.', false, 0},
    {"   ", ',', false, 0},
    {".", '.', false, 0},
    {".", ',', false, 0},
    {",", '.', false, 0},
    {",", ',', false, 0},
    {"1,234.56", '.', true, 1234.56},
    {"1.234,56", '.', true, 1234.56},
    {"1 234,56", '.', true, 1234.56},
    {"1 234,567", '.', true, 1234.567},  // space-grouped: the comma is the decimal mark
    {"12,5", '.', true, 12.5},
    {"12,50", '.', true, 12.5},
    {"12,5000", '.', true, 12.5},
    {"1,234", '.', true, 1234},
    {"1,234", ',', true, 1.234},
    {"1.234", '.', true, 1.234},
    {"(100.00)", '.', true, -100},
    {"(-100.00)", '.', true, -100},
    {"100.00-", '.', true, -100},
    {"$1,000.00", '.', true, 1000},
    {"US$ 12.00", '.', true, 12},
    {"12.00 DR", '.', true, -12},
    {"12.00OD", '.', true, -12},
    {"12.00 D", '.', true, -12},
    {"12.00 CR", '.', true, -12},
    {"1'234.50", '.', true, 1234.5},
    {"1\u00A0"
     "234,50",
     '.', true, 1234.5},
    {"1E5", '.', false, 0},
    {"1E5", ',', false, 0},
    {"1.5e3", '.', false, 0},
    {"1,5e3", ',', false, 0},
    {"999999999999.99", '.', true, 999999999999.99},
    {"1000000000000", '.', false, 0},
    {"-1000000000000", '.', true, -1000000000000},
    {"EUR 10.00", '.', true, 10},
    {"-USD 10.00", '.', false, 0},
    {"--5", '.', true, 5},
};

INSTANTIATE_TEST_SUITE_P(EdgeTable, TryConvertAmountTest, testing::ValuesIn(EdgeTable));

// Plain decimals take a shorter road; it must give what the full steps give.
const AmountCase PlainDecimals[] = {
    {"-12.50", '.', true, -12.5},
    {"-12.50", ',', true, -12.5},
    {" 42 ", ',', true, 42},
    {"0.125", ',', true, 0.125},
    {"-0", '.', true, 0},
    {"007.10", '.', true, 7.1},
    {"999999999999.99", ',', true, 999999999999.99},
    {"999999999999.999", '.', false, 0},
    {"-5000000000000.5", ',', true, -5000000000000.5},
    {"12.", '.', true, 12},
    {"-.5", '.', true, -0.5},
};

// Plain decimals include "-0", "12." and "-.5", so the shorter road also covers a missing integer
// part, a missing fraction and a negative zero.
INSTANTIATE_TEST_SUITE_P(PlainDecimals, TryConvertAmountTest, testing::ValuesIn(PlainDecimals));

// Thousands grouped by commas, as most QIF files write amounts over a thousand.
const AmountCase GroupedDecimals[] = {
    {"2,891.22", '.', true, 2891.22},
    {"-2,891.22", '.', true, -2891.22},
    {"T1,234,567.5", '.', true, 1234567.5},
    {"1,234,567", '.', true, 1234567},
    {"1,234,567.25", ',', true, 1234567.25},
    {"1,234,567", ',', false, 0},  // a comma locale keeps the commas, which do not read
    {"999,999,999,999.99", '.', true, 999999999999.99},
    {"1,000,000,000,000", '.', false, 0},
    {"-1,000,000,000,000.00", '.', true, -1000000000000},
    {"1,23.5", '.', true, 123.5},  // not groups of three: the steps drop the comma all the same
    {"1,2345.5", '.', true, 12345.5},
    {"1,234.5.6", '.', false, 0},
    {"1,234.", '.', true, 1234},
    {"-0,000.00", '.', true, 0},
};

// Under '.' a comma in any position is dropped, which is why "1,23.5" reads 123.5. Under ',' the
// comma stays and "1,234,567" is refused.
INSTANTIATE_TEST_SUITE_P(GroupedDecimals, TryConvertAmountTest, testing::ValuesIn(GroupedDecimals));

// A currency code after the number used to give 0 ("E" stopped the trailing strip) or a
// hundred times the amount (the code was counted after the decimal comma).
const AmountCase TrailingCodes[] = {
    {"10.00 EUR", '.', true, 10},
    {"100 SEK", '.', true, 100},
    {"50 KES", '.', true, 50},
    {"10.00 eur", '.', true, 10},
    {"12,50 USD", '.', true, 12.5},
    {"12,50 EUR", '.', true, 12.5},
    {"12,50 kr", '.', true, 12.5},
    {"12,5 EUR", '.', true, 12.5},
    {"1,234 EUR", '.', true, 1234},
    {"1,2345 EUR", '.', true, 1.2345},
    {"10.00 USD", '.', true, 10},
    {"12,50 EUR", ',', true, 12.5},
    {"1,234 EUR", ',', true, 1.234},
    {"100 SEK", ',', true, 100},
    {"1.234,50 EUR", ',', true, 1234.5},
    // The mirror images, code first.
    {"EUR 10.00", '.', true, 10},
    {"SEK 100", '.', true, 100},
    {"KES 50", '.', true, 50},
    {"USD 12,50", '.', true, 12.5},
    {"EUR 12,50", '.', true, 12.5},
    {"kr 12,50", '.', true, 12.5},
    {"EUR 1,234", '.', true, 1234},
    {"EUR 12,50", ',', true, 12.5},
    // A real exponent still ends in a digit and is still refused.
    {"1E5 EUR", '.', false, 0},
    {"2.5E-3", '.', false, 0},
};

INSTANTIATE_TEST_SUITE_P(TrailingCodes, TryConvertAmountTest, testing::ValuesIn(TrailingCodes));

// A single parenthesis is ignored, while a pair negates in either order. Currency signs and words
// in front of the number are skipped. "1e400" is refused, yet a 32-digit negative integer
// converts.
const AmountCase FurtherCases[] = {
    {"0", '.', true, 0},
    {"+12.5", '.', true, 12.5},
    {"(12.5", '.', true, 12.5},    // one parenthesis is not a negative mark
    {")12.5(", '.', true, -12.5},  // both, in any order
    {"(0.00)", '.', true, 0},
    {"\xC2\x96"
     "12.50",
     '.', true, -12.5},  // en dash read as Latin-1
    {"\xC3\xA2\xE2\x80\x9A\xC2\xAC"
     "5.00",
     '.', true, 5},
    {"\xE2\x82\xAC"
     "5,00",
     '.', true, 5},
    {"\xC2\xA3"
     "1,000.50",
     '.', true, 1000.5},
    {"\xC2\xA5"
     "500",
     '.', true, 500},
    {"POS 25.00", '.', true, 25},
    {"25.00 KT", '.', true, 25},
    {"1 234 567,89", '.', true, 1234567.89},
    {"1.234.567,89", '.', true, 1234567.89},
    {"1,234,567.89", '.', true, 1234567.89},
    {"1,234,567.89", ',', true, 1234567.89},
    {"1 234.56", ',', true, 1234.56},
    {"12.5", ',', true, 12.5},
    {"  -42.10 ", '.', true, -42.1},
    {"12.00-", ',', true, -12},
    {"1.2.3", '.', false, 0},
    {"12..5", '.', false, 0},
    {"abc", '.', false, 0},
    {"-", '.', false, 0},
    {"INF", '.', false, 0},
    {"NAN", '.', false, 0},
    {"1e400", '.', false, 0},
    {"99999999999999999999999999999999999999999999999", '.', false, 0},
    {"-99999999999999999999999999999999", '.', true, -99999999999999999999999999999999.0},
    {"12.00 d", '.', true, -12},
    {"12.00 cr extra", '.', false, 0},  // the minus of CR is stranded before the word
};

INSTANTIATE_TEST_SUITE_P(FurtherCases, TryConvertAmountTest, testing::ValuesIn(FurtherCases));

// With the third argument true, words at either end make the text fail. Spaces, "$", grouping
// commas and a DR suffix still read, so "  $1,234.50 " gives 1234.5. A failure still writes 0, so
// value goes from 3 to 0.
TEST(TryConvertAmount, NoTrimKeepsTheEndsSoWordsFail) {
    TFormatSettingsGuard locale(Locale('.', ','));
    double value = 3;
    EXPECT_FALSE(TryConvertAmount("USD 10", value, true));
    EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(TryConvertAmount("10 EUR", value, true));
    EXPECT_FALSE(TryConvertAmount("10.00 EUR", value, true));
    EXPECT_TRUE(TryConvertAmount("  $1,234.50 ", value, true));
    EXPECT_EQ(value, 1234.5);
    EXPECT_TRUE(TryConvertAmount("12.00 DR", value, true));
    EXPECT_EQ(value, -12);
}

// Every spelling must convert. EXPECT_EQ treats -0.0 as equal to 0.0, so the sign of the zero is
// not checked here.
TEST(TryConvertAmount, MinusZeroIsAZeroThatConverts) {
    TFormatSettingsGuard locale(Locale('.', ','));
    for (const char* text : {"-0", "0.00-", "(-0)", "0,00 DR"}) {
        SCOPED_TRACE(text);
        double value = 1;
        EXPECT_TRUE(TryConvertAmount(text, value));
        EXPECT_EQ(value, 0.0);
    }
}

// The one-pass readings of plain and grouped numbers must give what every step gives, to the
// sign of a zero.
void ExpectSameAsTheSteps(std::string_view text, size_t& grouped) {
    // Both outputs start at -7, so a road that leaves its output untouched on one path shows up as
    // a difference.
    double fast = -7;
    double steps = -7;
    const bool fastConverts = TryConvertAmount(text, fast);
    const bool stepsConvert = TryConvertAmountStepByStep(text, steps);
    ASSERT_EQ(fastConverts, stepsConvert) << testing::PrintToString(std::string(text));
    // ASSERT_EQ alone would accept -0.0 against 0.0; signbit catches a zero whose sign differs, as
    // "-0,000.000" could give.
    ASSERT_EQ(std::signbit(fast), std::signbit(steps)) << testing::PrintToString(std::string(text));
    ASSERT_EQ(fast, steps) << testing::PrintToString(std::string(text));
    // Counts converted texts that hold a comma. The callers require at least one per locale, which
    // shows the grouped road was really compared and not only the plain one.
    if (fastConverts && text.find(',') != std::string_view::npos) ++grouped;
}

TEST(TryConvertAmount, OnePassReadingsAgreeWithTheSteps) {
    const char* const texts[] = {
        "2,891.22",
        "-2,891.22",
        "1,234,567",
        "1,234,567.",
        "1,234,567.0",
        "12,345,678.901",
        "1,23",
        "1,2345",
        "1234,567",
        ",123",
        "1,,234",
        "1,234,",
        "-,234",
        "--1,234",
        "1,234-",
        "-1,234.5-",
        "1,234.5e3",
        "1,234 .5",
        "1,234.5 ",
        " 1,234.5",
        "1,234,56",
        "0,000",
        "-0,000.000",
        "999,999,999,999.99",
        "999,999,999,999.999",
        "1,000,000,000,000",
        "123,456,789,012,345,678,901,234,567,890,123,456,789,012,345,678,901.5",
        "1,234.x",
        "1,234.56.78",
        "+1,234.5",
        "(1,234.50)",
        "1,234.50 DR",
        "12",
        "-12.50",
        "12.",
        "-.5",
    };
    // The same list runs under both marks, because whether a comma groups digits or marks the
    // decimal depends on the locale.
    for (const char decimal : {'.', ','}) {
        SCOPED_TRACE(decimal);
        TFormatSettingsGuard locale(Locale(decimal, decimal == ',' ? '.' : ','));
        size_t grouped = 0;
        for (const char* text : texts) ExpectSameAsTheSteps(text, grouped);
        EXPECT_GT(grouped, 0U);
    }
}

TEST(TryConvertAmount, OnePassReadingsAgreeWithTheStepsOnTheCorpus) {
    const fs::path corpus = TARNWICK_CORPUS_DIR;
    // The corpus folder is fixed at build time; without it the test is skipped, not failed.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    // Every line, every line without its QIF tag and every OFX element's text: the readings must
    // agree on any text, amounts among them.
    std::vector<std::string> texts;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        for (std::string line; std::getline(file, line);) {
            texts.push_back(line);
            // Drops the first character, the QIF tag letter, so "T-12.50" is also tried as
            // "-12.50".
            if (!line.empty()) texts.push_back(line.substr(1));
            // Takes the text after each '>' up to the next '<'. When no '<' follows, find returns
            // npos, the length wraps very large and substr stops at the end of the line. So
            // "<TRNAMT>-12.50" yields "-12.50".
            for (size_t open = line.find('>'); open != std::string::npos;
                 open = line.find('>', open + 1))
                texts.push_back(line.substr(open + 1, line.find('<', open + 1) - open - 1));
        }
    }
    // Every collected text, amounts or not, must give the same verdict, value and sign from both
    // roads under each mark.
    for (const char decimal : {'.', ','}) {
        SCOPED_TRACE(decimal);
        TFormatSettingsGuard locale(Locale(decimal, decimal == ',' ? '.' : ','));
        size_t grouped = 0;
        for (const std::string& text : texts) ExpectSameAsTheSteps(text, grouped);
        EXPECT_GT(grouped, 0U);
    }
}

TEST(TryConvertAmount, TheSeparatorIsReadAtCallTime) {
    double value = 0;
    {
        TFormatSettingsGuard locale(Locale(',', '.'));
        // Under a ',' locale, "1,234" has a comma followed by three digits, which reads as the
        // decimal mark: 1.234.
        ASSERT_TRUE(TryConvertAmount("1,234", value));
        EXPECT_EQ(value, 1.234);
    }
    // Once the guard is gone, the same text follows whatever FormatSettings() now holds. That
    // proves the mark is looked up on each call and not kept from the earlier one.
    ASSERT_TRUE(TryConvertAmount("1,234", value));
    EXPECT_EQ(value, FormatSettings().DecimalSeparator == '.' ? 1234 : 1.234);
}

}  // namespace
