/*
 * Checks the FNV-1a hash both as decimal text and as a 32-bit number, join with and without a
 * per-item transform, and the small helpers iif and maxint.
 */
#include "model/utils_cmd.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(UtilsCmd, Fnv1aHashMatchesThePublishedVectors) {
    // Each case pairs input bytes with the expected decimal digits. The é pair shows that the hash
    // runs over raw UTF-8 bytes.
    const struct {
        const char* text;
        const char* digits;
    } cases[] = {
        {"", "2166136261"},         // the offset basis itself
        {"a", "3826002220"},        // 0xE40C292C
        {"foobar", "3214735720"},   // 0xBF9CF968
        {"cap", "41178555"},        // below 10^8: no leading zeros
        {"\xC3\xA9", "513665217"},  // é hashes its two UTF-8 bytes
        {"\xE9", "1812687940"},     // ... not the single Latin-1 byte
        {"\xE2\x82\xAC", "697271083"},
        {"\xF0\x9F\x98\x80", "866293256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FNV1aHash(c.text), c.digits);
    }
    // The numeric form of the "a" case, 3826002220, is checked in hexadecimal.
    EXPECT_EQ(FNV1aHash32("a"), 0xE40C292Cu);
}

// Wrapping each item shows that the transform runs on every item, including empty ones.
std::string Bracket(std::string_view s) { return std::string("<").append(s).append(">"); }

TEST(UtilsCmd, JoinPutsTheSeparatorOnlyBetweenItems) {
    const TStrings abc = {"a", "b", "c"};
    EXPECT_EQ(join(", ", abc, nullptr), "a, b, c");
    EXPECT_EQ(join(", ", abc), "a, b, c");
    EXPECT_EQ(join(", ", abc, &AsciiUpper), "A, B, C");
    EXPECT_EQ(join("", abc, &Bracket), "<a><b><c>");
    EXPECT_EQ(join(", ", {}, &Bracket), "");
    EXPECT_EQ(join(", ", {"only"}), "only");
    // Two empty items still get exactly one separator between them.
    EXPECT_EQ(join(",", {"", ""}), ",");
    EXPECT_EQ(join("|", {"", "x", ""}, &Bracket), "<>|<x>|<>");
}

TEST(UtilsCmd, IifAndMaxint) {
    EXPECT_EQ(iif(true, "yes", "no"), "yes");
    EXPECT_EQ(iif(false, "yes", ""), "");
    EXPECT_EQ(iif(false, "", "no"), "no");
    EXPECT_EQ(maxint(-5, -7), -5);
    EXPECT_EQ(maxint(3, 3), 3);
    // Uses the two extremes of int32_t, so the check spans the whole range.
    EXPECT_EQ(maxint(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()),
              std::numeric_limits<int32_t>::max());
}

}  // namespace
