/*
 * Checks TTextLines, which hands out each line of a text as a string_view, against SplitLines,
 * which builds owned strings and serves as the reference. The cases cover break kinds at random
 * and hand-placed positions, long lines near the 64-line group edges, a start offset into a
 * buffer, lists built from owned strings, and how long the buffer lives through copies and moves.
 * Owned turns the views into strings so they can be compared directly, and Escaped makes break
 * bytes visible in failure traces.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/StrUtils.h"
#include "model/TextLines.h"

namespace {

// Copies every view into its own std::string, so the result compares directly with SplitLines'
// output and does not depend on the list staying alive.
std::vector<std::string> Owned(const TTextLines& lines) {
    std::vector<std::string> out;
    for (const std::string_view line : lines) out.emplace_back(line);
    return out;
}

// Writes CR and LF as the two-character escapes, so a SCOPED_TRACE shows exactly where each break
// sits.
std::string Escaped(std::string_view s) {
    std::string out;
    for (const char c : s)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

}  // namespace

// The splitter reads eight bytes at a time, so breaks are placed on and across word edges;
// SplitLines, which builds owned strings byte by byte, is the oracle.
TEST(TextLines, SplitsLikeTheOwnedSplitterAtEveryBreakKindAndPosition) {
    // "1234567\r\n89" puts the CR at index 7 and the LF at index 8, so a CRLF pair straddles the
    // eight-byte word edge; the others cover trailing breaks, LF before CR, and lone CRs.
    std::vector<std::string> texts = {"",
                                      "a",
                                      "a\r\nb\nc\rd",
                                      "a\n",
                                      "a\r\n",
                                      "a\n\n",
                                      "\n",
                                      "\r\n\r\n",
                                      "a\n\rb",
                                      "\r",
                                      "\r\r\n\n",
                                      "1234567\r\n89",
                                      "12345678\n",
                                      "1234567\r",
                                      "12345678\r\n",
                                      std::string(100, 'x') + "\r" + std::string(7, 'y') + "\r\n"};
    // The fixed seed makes the same 2,000 random texts on every run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    const char alphabet[] = {'a', '\r', '\n', 'b', '\xC3', '\0'};
    for (int n = 0; n < 2000; ++n) {
        std::string text(random() % 40, ' ');
        // About one draw in four picks from all six characters, adding 0xC3 and NUL; otherwise
        // only 'a', CR, LF and 'b' are used, which keeps breaks dense.
        for (char& c : text) c = alphabet[random() % (random() % 4 == 0 ? 6 : 4)];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(Escaped(text));
        const TTextLines lines(text);
        EXPECT_EQ(Owned(lines), SplitLines(text));
        EXPECT_EQ(lines.size(), SplitLines(text).size());
        // Only an empty text gives an empty list, so "\n" still has lines.
        EXPECT_EQ(lines.empty(), text.empty());
    }
}

// Ends are packed per group of 64 lines, in two bytes each unless the group spans 64 KiB or
// more: groups on both sides of that edge, and of the group edges, must read back alike. The
// last text's two line ends lie exactly 65,536 bytes apart, one more than two bytes hold.
TEST(TextLines, LongAndShortLinesAcrossGroupEdges) {
    const auto lines = [](std::initializer_list<std::pair<size_t, size_t>> runs) {
        std::string text;
        size_t n = 0;
        for (const auto& [count, length] : runs)
            for (size_t k = 0; k < count; ++k, ++n)
                text +=
                    std::string(length, static_cast<char>('a' + n % 26)) + (n % 3 ? "\n" : "\r\n");
        return text;
    };
    // The counts 63, 64, 65 and 128 fall on both sides of the 64-line group edge, and the longer
    // runs push groups past 64 KiB.
    const std::vector<std::string> texts = {
        lines({{63, 10}}),
        lines({{64, 10}}),
        lines({{65, 10}}),
        lines({{128, 10}}),
        lines({{64, 1023}}),
        lines({{64, 1024}}),
        lines({{200, 1100}}),
        lines({{1, 70000}, {100, 5}}),
        lines({{70, 3}, {1, 200000}, {70, 3}, {64, 2000}, {3, 1}}),
        lines({{1, 65535}}) + "tail",
        lines({{1, 65536}}) + "tail",
        "a\n" + std::string(65535, 'b')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(Owned(TTextLines(text)), SplitLines(text));
        TStrings owned = SplitLines(text);
        // Appends a 70,000-byte line so that the owned-string constructor also gets a group too
        // long for two-byte ends.
        owned.push_back(std::string(70000, 'z'));
        EXPECT_EQ(Owned(TTextLines(owned)), owned);
    }
}

TEST(TextLines, StartsAtTheGivenOffsetOfItsBuffer) {
    const auto buffer = MakeTextBuffer("\xEF\xBB\xBFline 1\r\nline 2");
    const TTextLines lines(buffer, 3);
    EXPECT_EQ(Owned(lines), (std::vector<std::string>{"line 1", "line 2"}));
    EXPECT_EQ(lines.Text(), "line 1\r\nline 2");
    // An offset past the end of the buffer gives an empty list and an empty Text() instead of
    // failing.
    const TTextLines past(buffer, 99);
    EXPECT_TRUE(past.empty());
    EXPECT_EQ(past.Text(), "");
}

TEST(TextLines, OwnedStringsKeepTheirLinesAsGivenEvenWithBreaksInside) {
    // Owned strings are never split again, so "b\r" and "d\r\ne" each stay one line, and the
    // trailing empty string still counts as a line.
    const TStrings given = {"a", "", "b\r", "\nc", "d\r\ne", ""};
    const TTextLines lines = given;
    EXPECT_EQ(Owned(lines), given);
    EXPECT_TRUE(TTextLines(TStrings{}).empty());
}

// Under AddressSanitizer a view into freed storage fails here.
TEST(TextLines, EveryCopyKeepsTheBufferAliveAndTheLastOneFreesIt) {
    auto buffer = MakeTextBuffer(std::string("first\nsecond\n"));
    const std::weak_ptr<const TTextBuffer> watch = buffer;
    auto original = std::make_unique<TTextLines>(std::move(buffer), 0);
    const TTextLines copy = *original;
    // The view is taken from the original list before it is destroyed. After the reset it must
    // still read "second", because the copy holds the buffer.
    const std::string_view second = (*original)[1];
    original.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(second, "second");
    EXPECT_EQ(copy[0], "first");
    {
        // Copying and then move-assigning into a default-built list must not release the buffer
        // while the copy lives.
        TTextLines moved = copy;
        TTextLines other;
        other = std::move(moved);
        EXPECT_EQ(other[1], "second");
    }
    EXPECT_FALSE(watch.expired());
}

TEST(TextLines, ListOfNoTextHasNoLinesAndIsFreed) {
    std::weak_ptr<const TTextBuffer> watch;
    {
        auto buffer = MakeTextBuffer(std::string());
        watch = buffer;
        const TTextLines lines(std::move(buffer));
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(lines.begin(), lines.end());
    }
    // The list held the last reference, so the buffer is freed when the list leaves scope.
    EXPECT_TRUE(watch.expired());
}
