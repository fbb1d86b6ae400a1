// The OFX writer's process-wide options, target lists and start-up step.
#include <gtest/gtest.h>

#include <string>

#include "formats/OFXParser.h"
#include "tests/formats/OFXWriterTestSupport.h"

namespace {

using ofxwriter_test::TWriterOptionsGuard;

// Every option and target position goes back after each test, so no test leaks a setting.
class OFXOptionsTest : public ::testing::Test {
protected:
    // The eleven OFX targets, then the six QFX targets, in the order of the option lists.
    static int32_t* OFXIndexes(size_t i) { return TWriterOptionsGuard::Targets()[i]; }
    static int32_t* QFXIndexes(size_t i) { return TWriterOptionsGuard::Targets()[11 + i]; }

private:
    TWriterOptionsGuard FSaved;
};

// The values before any setter, fill or start-up has run (this binary never calls start-up
// outside the test that restores it).
TEST_F(OFXOptionsTest, StartValues) {
    // MemoLimit already holds 255 while LimitMemoEnabled is false, so the length is in place
    // before start-up switches the limit on.
    EXPECT_EQ(MemoLimit, 255);
    EXPECT_FALSE(TOFXParser::LimitMemoEnabled);
    EXPECT_EQ(TOFXParser::SelectedOFXVersion, 0);
    // -3 differs from the -2 of an unfilled target and from every position 0 to 5 that
    // FillQFXVersions assigns, so the default QFX selection can never match a target.
    EXPECT_EQ(TOFXParser::SelectedQFXVersion, -3);
    EXPECT_EQ(TOFXParser::OFXEncoding, "Western");
    EXPECT_TRUE(TOFXParser::NonNumericChecks);
    EXPECT_FALSE(TOFXParser::CloseAllTags);
    EXPECT_EQ(TOFXParser::GetDefaultAccountID(), "1");
    EXPECT_EQ(TOFXParser::GetDefaultBankID(), "1");
    EXPECT_EQ(TOFXParser::GetDefaultCurrency(), "USD");
    EXPECT_EQ(TOFXParser::OFXBranchID, "");
    EXPECT_EQ(TOFXParser::GetDefaultAccountType(), "CHECKING");
    EXPECT_TRUE(TOFXParser::PayeeMemoDuplicate);
    EXPECT_TRUE(TOFXParser::SplitTransactionsSeparate);
    // Regular OFX alone starts at position 0, so the default SelectedOFXVersion of 0 matches it
    // before any fill; every other target starts at -2 and matches nothing.
    EXPECT_EQ(OFXVersionRegular, 0);
    for (int32_t* v : {&OFXVersionQBOnline, &OFXVersionYNAB, &OFXVersionXero, &OFXVersionDominio,
                       &QFXVersionQuicken2017, &QFXVersionYNAB, &QFXVersionRegular}) {
        EXPECT_EQ(*v, -2);
    }
}

TEST_F(OFXOptionsTest, StartUpSwitchesTheMemoLimitOnAtItsLength) {
    // Start-up turns the limit on and keeps the 255 already stored.
    InitializeOFXParser();
    EXPECT_TRUE(TOFXParser::LimitMemoEnabled);
    EXPECT_EQ(MemoLimit, 255);
    // No range check: a negative limit is stored as given.
    TOFXParser::SetLimitMemo(false, -5);
    EXPECT_FALSE(TOFXParser::LimitMemoEnabled);
    EXPECT_EQ(MemoLimit, -5);
}

TEST_F(OFXOptionsTest, IdSettersTrimAndFallBackToOne) {
    struct TCase {
        const char* given;
        const char* stored;
    };
    // Leading and trailing blanks, tabs, CR and LF are trimmed, and an inner blank is kept. A
    // result that is empty after trimming falls back to "1", so "   " and "" both read back as
    // "1".
    for (const TCase& c : {TCase{"  42 ", "42"}, TCase{"   ", "1"}, TCase{"", "1"},
                           TCase{"\t7\r\n", "7"}, TCase{"a b", "a b"}}) {
        SCOPED_TRACE(c.given);
        TOFXParser::SetDefaultAccountID(c.given);
        TOFXParser::SetDefaultBankID(c.given);
        EXPECT_EQ(TOFXParser::GetDefaultAccountID(), c.stored);
        EXPECT_EQ(TOFXParser::GetDefaultBankID(), c.stored);
    }
}

// Unlike the account and bank ids, the branch id has no fallback: an empty value stays empty.
TEST_F(OFXOptionsTest, BranchIsTrimmedAndMayBecomeEmpty) {
    TOFXParser::SetBranchID("  001 ");
    EXPECT_EQ(TOFXParser::OFXBranchID, "001");
    TOFXParser::SetBranchID("");
    EXPECT_EQ(TOFXParser::OFXBranchID, "");
}

// Encoding, account type and currency are stored exactly as given, with no trimming, case change
// or check against the encoding list.
TEST_F(OFXOptionsTest, TextsStoredUnchanged) {
    TOFXParser::SetEncoding("utf8");
    EXPECT_EQ(TOFXParser::OFXEncoding, "utf8");
    TOFXParser::SetEncoding(" UTF8 ");
    EXPECT_EQ(TOFXParser::OFXEncoding, " UTF8 ");
    TOFXParser::SetDefaultAccountType(" savings");
    EXPECT_EQ(TOFXParser::GetDefaultAccountType(), " savings");
    // No fallback to "USD".
    TOFXParser::SetDefaultCurrency("");
    EXPECT_EQ(TOFXParser::GetDefaultCurrency(), "");
    TOFXParser::SetDefaultCurrency(" eur ");
    EXPECT_EQ(TOFXParser::GetDefaultCurrency(), " eur ");
    // Forcing the currency stores both the flag and the given text, even when that text is empty.
    TOFXParser::SetForceCurrency(true, "");
    EXPECT_TRUE(TOFXParser::ForceCurrency);
    EXPECT_EQ(TOFXParser::GetDefaultCurrency(), "");
}

TEST_F(OFXOptionsTest, SwitchesStoreTheirValue) {
    using P = TOFXParser;
    struct TSwitch {
        const char* name;
        void (*set)(bool);
        bool* variable;
    };
    // Each entry pairs a setter with the variable it writes. The loop sets each one true and then
    // false, so a check cannot pass merely because of a switch's starting value.
    const TSwitch switches[] = {
        {"AddDescriptionToPayee", P::SetAddDescriptionToPayee, &P::AddDescriptionToPayee},
        {"NonNumericChecks", P::SetNonNumericChecks, &P::NonNumericChecks},
        {"CloseAllTags", P::SetCloseAllTags, &P::CloseAllTags},
        {"GenerateUniqueReference", P::SetGenerateUniqueReference, &P::GenerateUniqueReference},
        {"SwitchPayeeDescription", P::SetSwitchPayeeDescription, &P::SwitchPayeeDescription},
        {"KeepAsInSource", P::SetKeepAsInSource, &P::KeepAsInSource},
        {"DeterministicReference", P::SetDeterministicReference, &P::DeterministicReference},
        {"PayeeMemoDuplicate", P::SetPayeeMemoDuplicate, &P::PayeeMemoDuplicate},
        {"SplitTransactionsSeparate", P::MakeSplitTransactionsSeparate,
         &P::SplitTransactionsSeparate},
    };
    for (const TSwitch& s : switches) {
        SCOPED_TRACE(s.name);
        s.set(true);
        EXPECT_TRUE(*s.variable);
        s.set(false);
        EXPECT_FALSE(*s.variable);
    }
}

TEST_F(OFXOptionsTest, FillOFXVersionsReplacesTheListAndRecordsPositions) {
    // The list starts with stale entries, so the check at the next comparison shows that the fill
    // replaces the list rather than appending to it.
    TStrings list{"left over", "entries"};
    TOFXParser::FillOFXVersions(list);
    const TStrings expected{"Regular OFX",
                            "QB Online",
                            "YNAB",
                            "iBank",
                            "Ariett",
                            "MS Money 99",
                            "GoDaddy Outright",
                            "PeachTree",
                            "Dom\xC3\xADnio Cont\xC3\xA1"
                            "bil",
                            "Xero",
                            "Simply Accounting"};
    EXPECT_EQ(list, expected);
    // Each OFX target variable ends up holding its own position in the filled list; for example,
    // the tenth entry, at index 9, is the one OFXVersionXero receives.
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(*OFXIndexes(i), static_cast<int32_t>(i)) << expected[i];
    }
    // A second fill gives the same list and the same positions.
    TOFXParser::FillOFXVersions(list);
    EXPECT_EQ(list, expected);
    EXPECT_EQ(OFXVersionXero, 9);
    // The QFX positions are another list's.
    EXPECT_EQ(QFXVersionYNAB, -2);
}

TEST_F(OFXOptionsTest, FillQFXVersionsAndEncodings) {
    TStrings list{"x"};
    TOFXParser::FillQFXVersions(list);
    EXPECT_EQ(list, (TStrings{"Quicken 2017", "Quicken 2016", "Quicken 2015", "Quicken 2014",
                              "YNAB", "As regular QFX"}));
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(*QFXIndexes(i), static_cast<int32_t>(i)) << list[i];
    }
    // The default QFX selection matches no target even after the fill.
    for (size_t i = 0; i < 6; ++i) {
        // SelectedQFXVersion is still -3 here, and the filled positions run from 0 to 5, so none
        // of them equals it.
        EXPECT_NE(TOFXParser::SelectedQFXVersion, *QFXIndexes(i));
    }
    TOFXParser::FillOFXEncoding(list);
    EXPECT_EQ(list, (TStrings{"Western", "UTF8", "Polish", "Hebrew", "Japanese"}));
}

TEST_F(OFXOptionsTest, SelectionMatchesATargetOnlyAfterTheFill) {
    // SetOFXVersion stores 9 at once, but OFXVersionXero is still -2 until the fill gives it
    // position 9. The selection and the target therefore match only after the fill.
    TOFXParser::SetOFXVersion(9);
    EXPECT_NE(TOFXParser::SelectedOFXVersion, OFXVersionXero);
    TStrings list;
    TOFXParser::FillOFXVersions(list);
    EXPECT_EQ(TOFXParser::SelectedOFXVersion, OFXVersionXero);
    // Likewise, the stored 4 matches QFXVersionYNAB only once FillQFXVersions has given that
    // target position 4.
    TOFXParser::SetQFXVersion(4);
    EXPECT_EQ(TOFXParser::SelectedQFXVersion, 4);
    TOFXParser::FillQFXVersions(list);
    EXPECT_EQ(TOFXParser::SelectedQFXVersion, QFXVersionYNAB);
}

}  // namespace
