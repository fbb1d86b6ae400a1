/*
 * Pins down the string helpers: UTF-8 aware length, copy, search and cuts counted in characters
 * with 1-based positions, ASCII and full Unicode case mapping and folding, trimming, plain and
 * caseless replacement, list and line splitting, number parsing, picture-based float formatting
 * and file-name parts. Malformed UTF-8 is handled byte by byte throughout. Each stray byte counts
 * as one character and matches only that same byte. Escaped and Joined turn inputs and results
 * into printable text, so traces and failure output stay readable. Tests that change the process
 * decimal or thousand separator do so inside a TFormatSettingsGuard scope.
 */
#include "model/FormatSettings.h"
#include "model/StrUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Shows bytes outside printable ASCII as \xNN so case names stay stable and readable.
std::string Escaped(std::string_view s) {
    // Nibble digits: byte 0xC3 becomes the four characters backslash, x, C, 3.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // An unsigned char keeps bytes 0x80 and above non-negative, so c >> 4 and c & 15 always index
    // within the 16 digits.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Items in brackets, each quoted, so [] and [""] differ.
std::string Joined(const TStrings& items) {
    std::string out = "[";
    // Commas go only between items: {"a", ""} gives ['a',''] and an empty list gives [].
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ",'" : "'") + items[i] + "'";
    return out + "]";
}

// ---- characters and positions ----

TEST(StrUtilsChars, LengthCountsCodePointsAndStrayBytesOneEach) {
    // A well-formed sequence counts as one character, while every byte of a truncated, overlong or
    // surrogate sequence counts on its own, so two bytes cut from a three-byte sequence count as
    // 2.
    const struct {
        const char* text;
        int32_t length;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9t\xC3\xA9", 3},  // été
        {"\xE2\x82\xAC"
         "5",
         2},                       // €5
        {"\xF0\x9F\x98\x80!", 2},  // emoji outside the BMP counts once
        {"\xC3", 1},               // truncated sequence
        {"\xE2\x82", 2},           // truncated three-byte sequence: two stray bytes
        {"\x80\xBF", 2},           // lone continuation bytes
        {"\xC0\xAF", 2},           // overlong form is not one character
        {"\xED\xA0\x80", 3},       // encoded surrogate is not one character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Escaped(c.text));
        EXPECT_EQ(Length(c.text), c.length);
    }
}

TEST(StrUtilsChars, IsValidUtf8RejectsEveryIllFormedSequence) {
    struct Case {
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"ab\xE2\x82", false},        // cut short
        {"\x80", false},              // stray continuation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Escaped(c.bytes));
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    }
}

TEST(StrUtilsChars, CopyClampsLikeTheClassicCopy) {
    const std::string s =
        "a\xC3\xA9"
        "b\xE2\x82\xAC";  // aébé€ -> a é b €
    // Index and count are in characters and 1-based, and the text has four characters. An index
    // below 1 starts at 1 with the count unchanged, so {0, 2} gives "aé". A maximal count or index
    // must not overflow index + count.
    const struct {
        int32_t index;
        int32_t count;
        const char* expected;
    } cases[] = {
        {1, 2, "a\xC3\xA9"},
        {2, 1, "\xC3\xA9"},
        {0, 2, "a\xC3\xA9"},  // index below 1 counts from 1, count unchanged
        {-5, 1, "a"},
        {4, 10, "\xE2\x82\xAC"},  // count past the end is clamped
        {5, 1, ""},               // start past the end
        {2, 0, ""},
        {2, -1, ""},
        {1, std::numeric_limits<int32_t>::max(),
         "a\xC3\xA9"
         "b\xE2\x82\xAC"},
        {std::numeric_limits<int32_t>::max(), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "," << c.count);
        EXPECT_EQ(Copy(s, c.index, c.count), c.expected);
    }
}

// Positions count characters: "t" follows the two-byte é, so it is character 2, and the text has 7
// characters, so a start of 8 finds nothing. A start below 1 searches from 1.
TEST(StrUtilsChars, PosIsOneBasedInCharactersAndNeverFindsEmpty) {
    const std::string s = "\xC3\xA9t\xC3\xA9 / t";  // "été / t"
    EXPECT_EQ(Pos("t", s), 2);
    EXPECT_EQ(Pos("/", s), 5);
    EXPECT_EQ(Pos("\xC3\xA9", s), 1);
    EXPECT_EQ(Pos("\xC3\xA9", s, 2), 3);
    EXPECT_EQ(Pos("t", s, 3), 7);
    EXPECT_EQ(Pos("t", s, 8), 0);
    EXPECT_EQ(Pos("t", s, 0), 2);
    EXPECT_EQ(Pos("x", s), 0);
    EXPECT_EQ(Pos("", s), 0);
    EXPECT_EQ(Pos("", ""), 0);
    EXPECT_EQ(Pos("a", ""), 0);
    // A stray byte in the needle must not match inside a well-formed character.
    EXPECT_EQ(Pos("\xA9", s), 0);
    EXPECT_EQ(Pos("\xC3", s), 0);
    // Here the second \xA9 is stray and forms character 2, so the stray needle matches there.
    EXPECT_EQ(Pos("\xA9", "\xC3\xA9\xA9"), 2);
}

TEST(StrUtilsChars, CutsNeverSplitASequence) {
    // Three characters of 3, 4 and 1 bytes: n below 1 gives empty, and any n of 3 or more returns
    // the whole text.
    const std::string s = "\xE2\x82\xAC\xF0\x9F\x98\x80x";  // € 😀 x
    EXPECT_EQ(LeftChars(s, 1), "\xE2\x82\xAC");
    EXPECT_EQ(LeftChars(s, 2), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(LeftChars(s, 0), "");
    EXPECT_EQ(LeftChars(s, -3), "");
    EXPECT_EQ(LeftChars(s, 99), s);
    EXPECT_EQ(RightChars(s, 2), "\xF0\x9F\x98\x80x");
    EXPECT_EQ(RightChars(s, 3), s);
    EXPECT_EQ(RightChars(s, 9), s);
    EXPECT_EQ(RightChars(s, 0), "");
    // Every cut of every length is a whole number of characters.
    for (int32_t n = 0; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Length(LeftChars(s, n)), std::min(n, 3));
        // Copy from character n + 1 must resume exactly where LeftChars(s, n) stopped.
        EXPECT_EQ(LeftChars(s, n) + Copy(s, n + 1, 99), s);
    }
}

TEST(StrUtilsChars, ByteOffsetsAndCharacterIndicesMapBothWays) {
    const std::string s =
        "a\xC3\xA9\xE2\x82\xAC"
        "b";  // a é € b: bytes 0,1,3,6
    // starts[i - 1] is the byte offset where character i begins.
    const size_t starts[] = {0, 1, 3, 6};
    for (int32_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ByteOffsetOfChar(s, i), starts[i - 1]);
        EXPECT_EQ(CharIndexOfByte(s, starts[i - 1]), i);
    }
    // Index 0 maps to offset 0, and any index past the last character maps to the size.
    EXPECT_EQ(ByteOffsetOfChar(s, 0), 0u);
    EXPECT_EQ(ByteOffsetOfChar(s, 5), s.size());
    EXPECT_EQ(ByteOffsetOfChar(s, 50), s.size());
    // A byte inside a character maps to that character's index, and the end offset maps to one
    // past the last character, 5.
    EXPECT_EQ(CharIndexOfByte(s, 2), 2);  // inside é
    EXPECT_EQ(CharIndexOfByte(s, s.size()), 5);
    // CharByteLength takes a byte offset: at 3 the euro sign spans 3 bytes, and at the end, 7, the
    // length is 0.
    EXPECT_EQ(CharByteLength(s, 3), 3u);
    EXPECT_EQ(CharByteLength(s, 7), 0u);
}

// ---- case and blanks ----

TEST(StrUtilsCase, AsciiHelpersTouchOnlyAToZ) {
    // Bytes outside a to z, including multi-byte letters, pass unchanged.
    EXPECT_EQ(AsciiUpper("abc xyz \xC3\xA9\xC3\x9F 09{}"), "ABC XYZ \xC3\xA9\xC3\x9F 09{}");
    EXPECT_EQ(AsciiLower("ABC \xC3\x89"), "abc \xC3\x89");
    std::string s = "mixed Case";
    AsciiUpperInPlace(s);
    EXPECT_EQ(s, "MIXED CASE");
}

TEST(StrUtilsCase, TrimRemovesControlsAndSpaceButKeepsNoBreakSpace) {
    // Trim drops ASCII controls and space from both ends, but the two-byte no-break space is not
    // treated as blank.
    EXPECT_EQ(Trim(" \t\r\n\x01 a b \x1F"), "a b");
    EXPECT_EQ(Trim("\xC2\xA0"
                   "a\xC2\xA0"),
              "\xC2\xA0"
              "a\xC2\xA0");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(TrimLeft("  a  "), "a  ");
    EXPECT_EQ(TrimRight("  a  "), "  a");
    EXPECT_EQ(TrimView("\t x \t"), "x");
}

TEST(StrUtilsCase, FullUpperUsesRootLocaleRules) {
    // Full mapping can change length: ß gives two letters and the ligature gives two. ASCII
    // letters around stray bytes are still upper-cased.
    const struct {
        const char* text;
        const char* upper;
    } cases[] = {
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},                          // ß -> SS
        {"\xEF\xAC\x81nance", "FINANCE"},     // ﬁ ligature -> FI
        {"istanbul \xC4\xB1", "ISTANBUL I"},  // i -> I and dotless i -> I, never dotted I
        {"caf\xC3\xA9 \xE2\x82\xAC", "CAF\xC3\x89 \xE2\x82\xAC"},
        {"plain", "PLAIN"},
        {"a\xFF"
         "b\xC3",
         "A\xFF"
         "B\xC3"},  // stray bytes kept as they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Escaped(c.text));
        EXPECT_EQ(FullUpper(c.text), c.upper);
    }
}

TEST(StrUtilsCase, FoldCaseAndSameTextFold) {
    // Folding can lengthen text (ß to ss), and SameTextFold compares folded forms, so a trailing
    // space still differs.
    EXPECT_EQ(FoldCase("StRa\xC3\x9F"
                       "E"),
              "strasse");
    EXPECT_EQ(FoldCase("ABC"), "abc");
    EXPECT_TRUE(
        SameTextFold("Stra\xC3\x9F"
                     "e",
                     "STRASSE"));
    EXPECT_TRUE(SameTextFold("\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"));
    EXPECT_TRUE(SameTextFold("Acme", "aCME"));
    EXPECT_FALSE(SameTextFold("Acme", "Acme "));
    EXPECT_FALSE(SameTextFold("\xC3\xA9", "e"));
    EXPECT_TRUE(SameTextFold("", ""));
}

// ---- search and replace ----

TEST(StrUtilsSearch, FindCaselessComparesCodePointsUnderSimpleFolding) {
    const std::string s = "Payment \xC3\x89T\xC3\x89 payment";
    // Results and the optional start are byte offsets: the second "payment" begins at byte 14
    // because each É takes two bytes, and starting at 1 skips the first.
    EXPECT_EQ(FindCaseless(s, "PAYMENT"), 0u);
    EXPECT_EQ(FindCaseless(s, "PAYMENT", 1), 14u);
    EXPECT_EQ(FindCaseless(s, "\xC3\xA9t\xC3\xA9"), 8u);  // été finds ÉTÉ
    EXPECT_EQ(FindCaseless(s, ""), std::string::npos);
    EXPECT_EQ(FindCaseless(s, "paymentx"), std::string::npos);
    EXPECT_EQ(FindCaseless("", "a"), std::string::npos);
    // A start at the size leaves nothing to search.
    EXPECT_EQ(FindCaseless("abc", "a", 3), std::string::npos);
    // The Kelvin sign folds to "k": the match is longer in bytes than the needle.
    size_t end = 0;
    EXPECT_EQ(FindCaseless("x\xE2\x84\xAAy", "KY", 0, end), 1u);
    // The Kelvin sign occupies bytes 1 to 3 and y byte 4, so the match ends at 5.
    EXPECT_EQ(end, 5u);
    // Stray bytes match only the same stray byte.
    EXPECT_EQ(FindCaseless("a\xFF"
                           "b",
                           "\xFF"
                           "B"),
              1u);
    // A lone lead byte does not match the start of a well-formed é.
    EXPECT_EQ(FindCaseless("a\xC3\xA9", "\xC3"), std::string::npos);
}

TEST(StrUtilsSearch, ReplaceFirstAndAllAreNonOverlappingAndDoNotRescan) {
    // Scanning resumes after each replaced span: "aaa" with "aa" gives "ba", leaving the last a.
    EXPECT_EQ(ReplaceFirst("a-b-c", "-", "+"), "a+b-c");
    EXPECT_EQ(ReplaceAll("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("DE  C", " ", ""), "DEC");
    EXPECT_EQ(ReplaceAll("&", "&", "&amp;"), "&amp;");  // inserted text not rescanned
    EXPECT_EQ(ReplaceAll("a  b", "  ", " "), "a b");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");  // empty needle: no change
    EXPECT_EQ(ReplaceAll("", "a", "x"), "");
    EXPECT_EQ(ReplaceFirst("abc", "abc", ""), "");
}

TEST(StrUtilsSearch, CaselessReplaceKeepsTheRestOfTheTextExact) {
    // Only matched spans are replaced, and text outside them keeps its case, so "YSTEMS" stays
    // upper-case.
    EXPECT_EQ(ReplaceAllCaseless("Payment Services PAYMENT SYSTEMS", "payment s", "payment_s"),
              "payment_services payment_sYSTEMS");
    EXPECT_EQ(ReplaceFirstCaseless("aXbxc", "X", "-"), "a-bxc");
    EXPECT_EQ(ReplaceAllCaseless("\xC3\x89t\xC3\xA9 \xC3\xA9T\xC3\x89", "\xC3\xA9t\xC3\xA9", "e"),
              "e e");
    // A match whose byte length differs from the needle's is replaced whole.
    EXPECT_EQ(ReplaceAllCaseless("1\xE2\x84\xAA"
                                 "2",
                                 "k", "K"),
              "1K2");
    EXPECT_EQ(ReplaceAllCaseless("abc", "", "x"), "abc");
}

// ---- lists ----

struct TSplitCase {
    // One splitting case: the input text and the expected items in order.
    const char* text;
    std::vector<std::string> items;
};

// googletest finds this PrintTo by argument-dependent lookup and uses it for the parameter in
// failure output, so odd bytes print escaped.
void PrintTo(const TSplitCase& c, std::ostream* os) { *os << '"' << Escaped(c.text) << '"'; }

class SplitCommaTextTest : public testing::TestWithParam<TSplitCase> {};

TEST_P(SplitCommaTextTest, MatchesTheClassicListReader) {
    EXPECT_EQ(Joined(SplitCommaText(GetParam().text)), Joined(GetParam().items));
}

// Blanks split items as commas do, but only a comma followed by nothing yields an empty last item
// ("a,," vs "a, "). Inside quotes a doubled quote is one quote, text after a closing quote starts
// a new item, an unclosed quote runs to the end, and a quote inside an unquoted item is literal.
INSTANTIATE_TEST_SUITE_P(
    Quirks, SplitCommaTextTest,
    testing::Values(
        TSplitCase{"", {}}, TSplitCase{"   ", {}}, TSplitCase{"a", {"a"}},
        TSplitCase{"a,b", {"a", "b"}}, TSplitCase{"  a , b  ", {"a", "b"}},
        TSplitCase{"a,,b,", {"a", "", "b", ""}}, TSplitCase{",a", {"", "a"}},
        TSplitCase{",", {"", ""}}, TSplitCase{"a, ", {"a"}}, TSplitCase{"a b", {"a", "b"}},
        TSplitCase{"a\tb,c", {"a", "b", "c"}}, TSplitCase{"a, ,b", {"a", "", "b"}},
        TSplitCase{"\"a\"\"b\",c", {"a\"b", "c"}}, TSplitCase{"\"a, b\",c", {"a, b", "c"}},
        TSplitCase{"\"ab\"cd,e", {"ab", "cd", "e"}}, TSplitCase{"\"open, to end", {"open, to end"}},
        TSplitCase{"\"\",x", {"", "x"}}, TSplitCase{"a\"b,c", {"a\"b", "c"}},
        TSplitCase{"\xC3\xA9t\xC3\xA9,\xE2\x82\xAC", {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}));

// A char pointer would stop at the NUL itself; a view carries it to the splitter.
TEST(SplitCommaText, NulEndsTheText) {
    using namespace std::string_view_literals;
    // Items end at the embedded NUL, so "c" is never read.
    EXPECT_EQ(Joined(SplitCommaText("a,b\0,c"sv)), "['a','b']");
}

class SplitDelimitedStrictTest : public testing::TestWithParam<TSplitCase> {};

TEST_P(SplitDelimitedStrictTest, EndsItemsOnlyAtTheDelimiter) {
    EXPECT_EQ(Joined(SplitDelimitedStrict(GetParam().text, '/')), Joined(GetParam().items));
}

// Only '/' ends an item, so blanks, tabs and commas stay inside it, yet quotes still group and
// split as in the comma reader. Empty text gives no items, and "/" gives two empty ones.
INSTANTIATE_TEST_SUITE_P(
    Quirks, SplitDelimitedStrictTest,
    testing::Values(TSplitCase{"", {}}, TSplitCase{"12/31/2024", {"12", "31", "2024"}},
                    TSplitCase{"/a/", {"", "a", ""}}, TSplitCase{"a//b", {"a", "", "b"}},
                    TSplitCase{" 1 / 2 ", {" 1 ", " 2 "}}, TSplitCase{"a\tb/c", {"a\tb", "c"}},
                    TSplitCase{"\"ab\"cd/e", {"ab", "cd", "e"}},
                    TSplitCase{"\"a/b\"/c", {"a/b", "c"}}, TSplitCase{"a,b/c", {"a,b", "c"}},
                    TSplitCase{"/", {"", ""}}, TSplitCase{"\"x", {"x"}}));

TEST(SplitLines, SplitsAtEveryBreakKindWithoutATrailingEmptyLine) {
    // CR LF counts as one break, a lone CR or LF as one each, and a single final break adds no
    // empty line while a second one does.
    const struct {
        const char* text;
        const char* lines;
    } cases[] = {
        {"", "[]"},
        {"a", "['a']"},
        {"a\r\nb\nc\rd", "['a','b','c','d']"},
        {"a\n", "['a']"},
        {"a\r\n", "['a']"},
        {"a\n\n", "['a','']"},
        {"\n", "['']"},
        {"\r\n\r\n", "['','']"},
        {"a\n\rb", "['a','','b']"},  // LF then CR is two breaks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Escaped(c.text));
        EXPECT_EQ(Joined(SplitLines(c.text)), c.lines);
    }
}

// ---- numbers ----

TEST(StrUtilsNumbers, TryStrToFloatFollowsTheGrammarForEachSeparator) {
    // Only the given separator is a decimal point. Thousands separators, hex, inf, nan, inner
    // blanks, double signs and a leading tab fail, while surrounding spaces are allowed. Overflow
    // fails and underflow gives 0.
    const struct {
        const char* text;
        char separator;
        bool ok;
        double value;
    } cases[] = {
        {"12.5", '.', true, 12.5},
        {" -12.5 ", '.', true, -12.5},
        {"+3", '.', true, 3},
        {".5", '.', true, 0.5},
        {"1.", '.', true, 1},
        {"1e3", '.', true, 1000},
        {"-2.5E-2", '.', true, -0.025},
        {"1.5e+2", '.', true, 150},
        {"12,5", ',', true, 12.5},
        {",5", ',', true, 0.5},
        {"12.5", ',', false, 0},
        {"1,000.00", '.', false, 0},
        {".", '.', false, 0},
        {"", '.', false, 0},
        {"  ", '.', false, 0},
        {"-", '.', false, 0},
        {"1e", '.', false, 0},
        {"e5", '.', false, 0},
        {"1.2.3", '.', false, 0},
        {"inf", '.', false, 0},
        {"nan", '.', false, 0},
        {"0x10", '.', false, 0},
        {"1 2", '.', false, 0},
        {"+-1", '.', false, 0},
        {"\t1", '.', false, 0},
        {"1e400", '.', false, 0},
        {"-1e400", '.', false, 0},
        {"1e-400", '.', true, 0},
        {"999999999999.99", '.', true, 999999999999.99},
        {"0000000000000000000000000000000001", '.', true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" sep " << c.separator);
        // value starts at 99, so failing rows expecting 0 check that a failure writes 0.
        double value = 99;
        EXPECT_EQ(TryStrToFloat(c.text, value, c.separator), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(StrUtilsNumbers, NegativeZeroReadsAsZero) {
    double value = 1;
    ASSERT_TRUE(TryStrToFloat("-0.00", value, '.'));
    // signbit is needed because -0.0 and 0.0 compare equal with ==.
    EXPECT_FALSE(std::signbit(value));
}

TEST(StrUtilsNumbers, TryStrToFloatReadsTheProcessSeparator) {
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    // Without a separator argument the guarded process setting applies, so '.' is rejected.
    TFormatSettingsGuard guard(comma);
    double value = 0;
    EXPECT_TRUE(TryStrToFloat("-1,25", value));
    EXPECT_EQ(value, -1.25);
    EXPECT_FALSE(TryStrToFloat("1.25", value));
}

TEST(StrUtilsNumbers, TryStrToIntIsDecimalOnlyAndFailsOnOverflow) {
    // Leading spaces are accepted, trailing ones are not, and no hex prefix of any form is
    // accepted. Overflow past the 32-bit range fails.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},
        {"0042", true, 42},
        {"-7", true, -7},
        {"+7", true, 7},
        {"  12", true, 12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"12 ", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"$1F", false, 0},
        {"0x1F", false, 0},
        {"x1F", false, 0},
        {"1.0", false, 0},
        {"A12", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 99;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok);
        EXPECT_EQ(value, c.value);
        // StrToIntDef returns the default -1 exactly on the rows where TryStrToInt fails.
        EXPECT_EQ(StrToIntDef(c.text, -1), c.ok ? c.value : -1);
    }
    int64_t big = 0;
    // The 64-bit form accepts its minimum and rejects one past its maximum.
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
    EXPECT_EQ(big, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
    EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToStr(0), "0");
}

struct TFormatCase {
    // Picture, value and expected text; the test passes '.' as decimal and ',' as thousand
    // separator.
    const char* picture;
    double value;
    const char* expected;
};

void PrintTo(const TFormatCase& c, std::ostream* os) {
    *os << '"' << c.picture << "\" " << c.value;
}

class FormatFloatTest : public testing::TestWithParam<TFormatCase> {};

TEST_P(FormatFloatTest, RoundsHalfAwayFromZeroOnTheExactValue) {
    EXPECT_EQ(FormatFloat(GetParam().picture, GetParam().value, '.', ','), GetParam().expected);
}

// Rounding uses the double's exact binary value, so a decimal that looks like a tie but is stored
// below it rounds down (2.675 gives 2.67), and only a true tie such as 0.125 goes away from zero.
// Sections split by ';' are positive, negative and zero. A value rounding to zero prints no minus
// sign and takes the zero section, and an empty negative section falls back to the first one with
// a minus. Quoted text is literal, and a literal between digit placeholders is inserted among the
// digits.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FormatFloatTest,
    testing::Values(
        TFormatCase{"0.00;-0.00", 150, "150.00"}, TFormatCase{"0.00;-0.00", -20.5, "-20.50"},
        TFormatCase{"0.00;-0.00", 0.125, "0.13"},  // exact tie goes away from zero
        TFormatCase{"0.00;-0.00", -0.125, "-0.13"}, TFormatCase{"0.00;-0.00", 0.375, "0.38"},
        TFormatCase{"0.00;-0.00", 2.675, "2.67"},     // binary value lies below the tie
        TFormatCase{"0.00;-0.00", 1.005, "1.00"},     // likewise
        TFormatCase{"0.00;-0.00", 1.015, "1.01"},     // 1.0149999...
        TFormatCase{"0.00;-0.00", 0.995, "0.99"},     // 0.99499999...
        TFormatCase{"0.00;-0.00", 9.995, "9.99"},     // 9.99499999...
        TFormatCase{"0.00;-0.00", 99.999, "100.00"},  // carry into the integer part
        TFormatCase{"0.00;-0.00", -0.0, "0.00"},      // never "-0.00"
        TFormatCase{"0.00;-0.00", -0.001, "0.00"},
        TFormatCase{"0.00;-0.00", -0.005, "-0.01"},  // -0.005000000000000000104
        TFormatCase{"0.00;-0.00", 1234567.891, "1234567.89"},
        TFormatCase{"0.00;-0.00", 999999999999.99, "999999999999.99"},
        TFormatCase{"0.00;-0.00", 1e20, "100000000000000000000.00"},
        TFormatCase{"0.0000;-0.0000", 12.34565, "12.3456"},  // 12.3456499999999991246
        TFormatCase{"0.0000;-0.0000", 0.00005, "0.0001"},    // 5.0000000000000002396e-05
        TFormatCase{"0.0000;-0.0000", -312.5, "-312.5000"},
        TFormatCase{"0.0000;-0.0000", -0.00004, "0.0000"}, TFormatCase{"0", 0.5, "1"},
        TFormatCase{"0", 1.5, "2"}, TFormatCase{"0", 2.5, "3"},
        TFormatCase{"0", -2.5, "-3"},  // no negative section: a leading minus
        TFormatCase{"0", 99.5, "100"}, TFormatCase{"#,##0", 999.5, "1,000"},  // tie carries
        TFormatCase{"0.0", 9.75, "9.8"}, TFormatCase{"0.0", 0.25, "0.3"},
        TFormatCase{"0.00", -3, "-3.00"}, TFormatCase{"#,##0.00", 1234567.891, "1,234,567.89"},
        TFormatCase{"#,##0.00", -1234.5, "-1,234.50"},
        TFormatCase{"#,##0.00", 999.995, "1,000.00"},  // 999.995000000000004547
        TFormatCase{"#,##0.00", 0, "0.00"}, TFormatCase{"#,##0.00", 100, "100.00"},
        TFormatCase{"#,##0.00", 100000, "100,000.00"}, TFormatCase{"0.##", 1, "1"},
        TFormatCase{"0.##", 1.5, "1.5"}, TFormatCase{"0.##", 1.256, "1.26"},
        TFormatCase{"#.##", 0.5, ".5"}, TFormatCase{"000", 7, "007"},
        TFormatCase{"00", 12345, "12345"}, TFormatCase{"0.00;(0.00)", -4.5, "(4.50)"},
        TFormatCase{"0.00;-0.00;\"zero\"", 0, "zero"},
        TFormatCase{"0.00;-0.00;\"zero\"", -0.001, "zero"},
        TFormatCase{"0.00;;\"zero\"", -2, "-2.00"},  // empty negative section uses the first
        TFormatCase{"\"$\"0.00", 3, "$3.00"}, TFormatCase{"0.00' CR'", 3, "3.00 CR"},
        TFormatCase{"0-000", 12345, "12-345"}));

TEST(FormatFloat, UsesTheGivenOrProcessSeparators) {
    // The third and fourth arguments are the decimal and thousand separators, and a NUL thousand
    // separator turns off grouping.
    EXPECT_EQ(FormatFloat("0.00;-0.00", -12.5, ',', '.'), "-12,50");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, ',', '.'), "1.234,50");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, '.', '\0'), "1234.50");
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    comma.ThousandSeparator = ' ';
    // Without separator arguments both come from the guarded process settings.
    TFormatSettingsGuard guard(comma);
    EXPECT_EQ(FormatFloat("#,##0.0000", 98765.4321), "98 765,4321");
}

TEST(FormatFloat, ManyDecimalsShowTheExactBinaryValue) {
    // More decimals than the double holds show its exact expansion: 0.1 has 55 exact decimals
    // here, padded with 5 zeros to fill 60.
    EXPECT_EQ(FormatFloat("0." + std::string(60, '0'), 0.1, '.', ','),
              "0.1000000000000000055511151231257827021181583404541015625" + std::string(5, '0'));
    const std::string wide = FormatFloat("0." + std::string(500, '0'), 1.5, '.', ',');
    EXPECT_EQ(wide, "1.5" + std::string(499, '0'));
}

TEST(FormatFloat, ExtremesDoNotCrash) {
    // NaN and infinities print as text, the smallest denormal rounds to 0.00, and the largest
    // double prints all 309 integer digits.
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN(), '.', ','), "NAN");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity(), '.', ','), "-INF");
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::denorm_min(), '.', ','), "0.00");
    EXPECT_EQ(FormatFloat("0", std::numeric_limits<double>::max(), '.', ',').size(), 309u);
    // An empty picture falls back to a general form with the given decimal separator, and a
    // picture without digit placeholders prints as literal text.
    EXPECT_EQ(FormatFloat("", 0.1, ',', '.'), "0,1");
    EXPECT_EQ(FormatFloat("abc", 5, '.', ','), "abc");
}

// ---- file names ----

TEST(StrUtilsFiles, PartsSplitWhereThePlatformSeparatesFolders) {
    // The folder keeps its trailing separator, and the extension starts at the last dot of the
    // name and includes it. ChangeFileExt replaces that extension, or appends one when there is
    // none.
    const struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
        const char* asPDF;  // ChangeFileExt(path, ".PDF")
    } cases[] = {
        {"a.qif", "", "a.qif", ".qif", "a.PDF"},
        {".qif", "", ".qif", ".qif", ".PDF"},  // a dot-file still has an extension
        {"a.", "", "a.", ".", "a.PDF"},
        {"a", "", "a", "", "a.PDF"},
        {"dir.x/a", "dir.x/", "a", "", "dir.x/a.PDF"},
        {"g.qif.txt", "", "g.qif.txt", ".txt", "g.qif.PDF"},
        {"/home/u/Statement.OFX", "/home/u/", "Statement.OFX", ".OFX", "/home/u/Statement.PDF"},
        {"dir/", "dir/", "", "", "dir/.PDF"},
        {"/", "/", "", "", "/.PDF"},
        {"", "", "", "", ".PDF"},
#ifdef _WIN32
        {"C:\\dl\\x.qfx", "C:\\dl\\", "x.qfx", ".qfx", "C:\\dl\\x.PDF"},
        {"/d/x\\y.qif", "/d/x\\", "y.qif", ".qif", "/d/x\\y.PDF"},
        {"d.x\\a", "d.x\\", "a", "", "d.x\\a.PDF"},
#else
        // Only "/" separates folders here; a backslash is part of a name.
        {"C:\\dl\\x.qfx", "", "C:\\dl\\x.qfx", ".qfx", "C:\\dl\\x.PDF"},
        {"/d/x\\y.qif", "/d/", "x\\y.qif", ".qif", "/d/x\\y.PDF"},
        {"d.x\\a", "", "d.x\\a", ".x\\a", "d.PDF"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path), c.folder);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
        EXPECT_EQ(ChangeFileExt(c.path, ".PDF"), c.asPDF);
        // Folder plus name must always rebuild the input exactly.
        EXPECT_EQ(ExtractFilePath(c.path) + ExtractFileName(c.path), c.path);
    }
}

}  // namespace
