#include "model/MatchHelper.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

TEST(MatchHelper, NormalizeTextRemovesSymbolsAndSpacesThenUpperCases) {
    const struct {
        const char* text;
        const char* normalised;
    } cases[] = {
        {"Debit Card: 123", "DEBITCARD123"},
        {"A.B.C.", "ABC"},
        {"(x)/y$z*&\\|.", "XYZ"},
        {"\xE2\x82\xAC"
         "5 \xC2\xA3"
         "6 \xC2\xA5"
         "7",
         "567"},  // € £ ¥
        {"Acme\xE2\x84\xA2 Corp\xC2\xAE \xC3\x82"
         "x",
         "ACMECORPX"},  // ™ ® Â
        {"Payment Services", "PAYMENT_SERVICES"},
        {"ONLINE PAYMENT SYSTEMS payment s", "ONLINEPAYMENT_SYSTEMSPAYMENT_S"},
        {"payment  services", "PAYMENTSERVICES"},  // two spaces: not the guarded phrase
        {"stra\xC3\x9F"
         "e caf\xC3\xA9",
         "STRASSECAF\xC3\x89"},
        {"a-b_c,d", "A-B_C,D"},  // other symbols stay
        {"", ""},
        {"...", ""},
        // Stray bytes around a removed symbol: removing "(" first joins the pieces of a "€",
        // which the later pass removes too.
        {"x\xE2(\x82\xAC", "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TMatchHelper::NormalizeText(c.text), c.normalised);
    }
}

struct TMatchCase {
    const char* text;
    const char* phrases;
    bool exact;
    bool atStart;
    const char* extra;
    bool matches;
};

void PrintTo(const TMatchCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" in [" << c.phrases << "] exact=" << c.exact
        << " start=" << c.atStart << " extra=\"" << c.extra << '"';
}

class MatchTest : public testing::TestWithParam<TMatchCase> {};

TEST_P(MatchTest, MatchesTheNormalisedText) {
    const TMatchCase& c = GetParam();
    EXPECT_EQ(TMatchHelper::Match(c.text, c.phrases, c.exact, c.atStart, c.extra), c.matches);
    // A prepared list decides the same.
    EXPECT_EQ(TMatchHelper::Match(c.text, TMatchPhrases(c.phrases, c.extra), c.exact, c.atStart),
              c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTest,
    testing::Values(
        TMatchCase{"Debit Card: 123", "DEBITCARD", false, true, "", true},
        TMatchCase{"Debit Card: 123", "CARD", false, true, "", false},
        TMatchCase{"Debit Card: 123", "CARD", false, false, "", true},
        TMatchCase{"Payment Services", "PAYMENTS", false, false, "", false},
        TMatchCase{"Payment Services", "PAYMENT_S", false, false, "", true},
        TMatchCase{"A.B.C.", "ABC", true, false, "", true},
        TMatchCase{"A.B.C.D", "ABC", true, false, "", false},
        TMatchCase{"A.B.C.D", "ABC", true, true, "", false},  // start has no effect when exact
        // Phrases lose spaces and case; quoted phrases may hold commas.
        TMatchCase{"pos purchase 4411", "\"DEBIT PURCHASE\",\"POS PURCHASE\"", false, true, "",
                   true},
        TMatchCase{"Mobile purchase sign based", "\"Mobile Purchase Sign Based\"", true, false, "",
                   true},
        TMatchCase{"x a,b y", "\"A,B\"", false, false, "", true},
        TMatchCase{"Starbucks #12", "STARBUCKS,DONALDS,SHELL,EXXO", false, false, "", true},
        TMatchCase{"mcdonalds", "STARBUCKS,DONALDS,SHELL,EXXO", false, false, "", true},
        // The empty middle item matches only an empty text, and only exactly.
        TMatchCase{"...", "A,,B", true, false, "", true},
        TMatchCase{"()", "A,,B", true, false, "", true},
        TMatchCase{"xyz", "A,,B", false, false, "", false},
        TMatchCase{"", "A,,B", false, true, "", false},
        TMatchCase{"", "", true, false, "", false},  // empty list, no extra value
        TMatchCase{"abc", "", false, false, "", false},
        // Phrases keep their symbols, so one with a removed symbol never matches.
        TMatchCase{"A&B", "A&B", false, false, "", false},
        TMatchCase{"A&B", "AB", true, false, "", true},
        // The extra value is upper-cased but keeps its spaces.
        TMatchCase{"gas station", "SHELL", false, false, "station", true},
        TMatchCase{"gas station", "SHELL", false, false, "gas station", false},
        TMatchCase{"gasstation", "", true, false, "GasStation", true},
        // "Already in the list" compares the upper-cased texts exactly: a phrase equal to the
        // extra value only under case folding does not stand in for it.
        TMatchCase{"\xE2\x84\xAA", "K", true, false, "\xE2\x84\xAA", true},  // Kelvin sign
        TMatchCase{"\xE1\xBA\x9E", "\xC3\x9F", true, false, "\xE1\xBA\x9E",
                   true},  // capital sharp s
        // Full case rules on both sides, root locale.
        TMatchCase{"Stra\xC3\x9F"
                   "e 1",
                   "STRASSE", false, true, "", true},
        TMatchCase{"caf\xC3\xA9", "CAF\xC3\x89", true, false, "", true},
        TMatchCase{"istanbul", "\"\xC4\xB1stanbul\"", true, false, "", true}));

TEST(MatchHelper, PhraseListPreparation) {
    EXPECT_EQ(TMatchPhrases("a b, \"c, d\" ,,e").Items(), (TStrings{"AB", "C,D", "", "E"}));
    EXPECT_EQ(TMatchPhrases("a,b", "B").Items(), (TStrings{"A", "B"}));  // already listed
    EXPECT_EQ(TMatchPhrases("k", "\xE2\x84\xAA").Items(), (TStrings{"K", "\xE2\x84\xAA"}));
    EXPECT_EQ(TMatchPhrases("a,b", "c d").Items(), (TStrings{"A", "B", "C D"}));
    EXPECT_EQ(TMatchPhrases("", "").Items(), TStrings{});
    EXPECT_EQ(TMatchPhrases("", "x").Items(), TStrings{"X"});
}

TEST(MatchHelper, MatchListTriesPhrasesInOrderAndTheEarliestLineFirst) {
    const TStrings list = {"Shell 1", "Acme", "Starbucks 2", "shell 3"};
    EXPECT_EQ(TMatchHelper::MatchList(list, "STARBUCKS,SHELL", false, false, "", nullptr, false),
              2);
    EXPECT_EQ(TMatchHelper::MatchList(list, "SHELL,STARBUCKS", false, false, "", nullptr, false),
              0);
    EXPECT_EQ(TMatchHelper::MatchList(list, "acme", true, false, "", nullptr, false), 1);
    EXPECT_EQ(TMatchHelper::MatchList(list, "CME", false, true, "", nullptr, false), -1);
    EXPECT_EQ(TMatchHelper::MatchList(list, "", false, false, "", nullptr, false), -1);
    EXPECT_EQ(TMatchHelper::MatchList({}, "A", false, false, "", nullptr, false), -1);
    // Lines lose spaces but not symbols, and get no "payment s" guard.
    EXPECT_EQ(TMatchHelper::MatchList({"A.B", "AB"}, "AB", true, false, "", nullptr, false), 1);
    EXPECT_EQ(
        TMatchHelper::MatchList({"Payment Services"}, "PAYMENTS", false, false, "", nullptr, false),
        0);
}

TEST(MatchHelper, MatchListRemembersMatchedLinesUnlessDry) {
    const TStrings list = {"Shell 1", "Acme", "shell 1", "Shell 2"};
    TStrings exclude;
    EXPECT_EQ(TMatchHelper::MatchList(list, "SHELL", false, true, "", &exclude, true), 0);
    EXPECT_EQ(TMatchHelper::MatchList(list, "SHELL", false, true, "", &exclude, true), 0);
    EXPECT_TRUE(exclude.empty());

    EXPECT_EQ(TMatchHelper::MatchList(list, "SHELL", false, true, "", &exclude, false), 0);
    EXPECT_EQ(exclude, TStrings{"SHELL 1"});  // upper-cased, spaces kept
    // "shell 1" is the same line without regard to case, so it is skipped as well.
    EXPECT_EQ(TMatchHelper::MatchList(list, "SHELL", false, true, "", &exclude, false), 3);
    EXPECT_EQ(exclude, (TStrings{"SHELL 1", "SHELL 2"}));
    EXPECT_EQ(TMatchHelper::MatchList(list, "SHELL", false, true, "", &exclude, false), -1);
    EXPECT_EQ(exclude.size(), 2u);
}

TEST(MatchHelper, MatchListExclusionIgnoresCaseBeyondAscii) {
    TStrings exclude = {
        "stra\xC3\x9F"
        "e"};
    const TStrings list = {"STRASSE", "Strasse 2"};
    EXPECT_EQ(TMatchHelper::MatchList(list, "STRASSE", false, true, "", &exclude, false), 1);
}

TEST(MatchHelper, AnEmptyMatchedLineIsNotRemembered) {
    // Only the empty phrase in exact mode can match an empty line.
    TStrings exclude;
    EXPECT_EQ(TMatchHelper::MatchList({"x", "  "}, "A,,B", true, false, "", &exclude, false), 1);
    EXPECT_EQ(exclude, TStrings{"  "});  // upper-cased "  " is not empty: it is kept
    exclude.clear();
    EXPECT_EQ(TMatchHelper::MatchList({"x", ""}, "A,,B", true, false, "", &exclude, false), 1);
    EXPECT_TRUE(exclude.empty());
}

}  // namespace
