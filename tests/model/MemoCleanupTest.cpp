/*
 * Tests two helpers. CleanupMemoForPayee strips known banking phrases anywhere in a memo and a
 * date at its start or end, then trims blanks. RemapTransaction refills payee, memo, check number
 * and category from a snapshot of their values on entry, chosen by small numeric codes. Date
 * recognition depends on the date helper's settings, so every cleanup case runs under a guard that
 * fixes month-first order and a 2025 year window.
 */
#include "model/ParserCommons.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "model/DateHelper.h"
#include "model/ParsedTransaction.h"

namespace {

struct CleanupCase {
    std::string Name;
    std::string Memo;
    std::string Expected;
};

void PrintTo(const CleanupCase& c, std::ostream* os) { *os << c.Name; }

// The fixture's guard is built before each case and destroyed after it, so the date settings hold
// only while that case runs.
class MemoCleanupTest : public ::testing::TestWithParam<CleanupCase> {
protected:
    // Dates read month first, with a fixed year window.
    TDateHelperGuard FDates{2025, 2025, "M/D/Y"};
};

TEST_P(MemoCleanupTest, Cleans) {
    EXPECT_EQ(CleanupMemoForPayee(GetParam().Memo), GetParam().Expected);
}

// A leading date needs at least eight characters and a following space. A trailing date needs a
// space eleven characters from the end, and at least twelve characters in all. Phrases match in
// any case and are removed at every occurrence without rescanning. Positions count characters, not
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoCleanupTest,
    ::testing::Values(
        CleanupCase{"PhraseAndTrailingDate", "Debit Card Purchase at STORE 01/02/2020", "STORE"},
        CleanupCase{"LeadingDate", "01/02/2020 STORE", "STORE"},
        // After the phrase only eleven characters are left: too short for a trailing date.
        CleanupCase{"PhraseLeavesElevenCharacters", "Direct Debit to 01/02/2020", "01/02/2020"},
        CleanupCase{"ShortFirstWordIsNoDate", "1/2/20 STORE", "1/2/20 STORE"},
        // Seven characters are one short of the eight a leading date needs.
        CleanupCase{"SevenCharacterDateStays", "1/22/20 STORE", "1/22/20 STORE"},
        CleanupCase{"LeadingAndTrailingDate", "01/02/2020 STORE 03/04/2021", "STORE"},
        CleanupCase{"TwelveCharactersTakeTrailingDate", "X 01/02/2020", "X"},
        CleanupCase{"DateGluedToWordStays", "STORE01/02/2020", "STORE01/02/2020"},
        CleanupCase{"LongFirstWordThatIsNoDate", "REFERENCE 123", "REFERENCE 123"},
        CleanupCase{"DateAloneStays", "01/02/2020", "01/02/2020"},
        CleanupCase{"PhraseInOtherCase", "DEBIT CARD PURCHASE AT Corner Shop", "Corner Shop"},
        CleanupCase{"OnlineBanking", "On-line Banking bill payment to ACME", "ACME"},
        CleanupCase{"CreditPayment", "Credit Payment to ACME CORP", "ACME CORP"},
        CleanupCase{"PurchaseComma", "Debit Card Purchase, ACME", "ACME"},
        CleanupCase{"BillPaymentComma", "online bill payment, GAS CO", "GAS CO"},
        CleanupCase{"EveryOccurrence", "Direct Debit to X Direct Debit to Y", "X  Y"},
        // Removing a phrase never builds a new match out of what is left.
        CleanupCase{"RemovalIsNotRescanned", "Direct DDirect Debit toebit to ACME",
                    "Direct Debit to ACME"},
        // Positions count characters: "é" and "É" are one character each.
        CleanupCase{"CharactersNotBytes",
                    "Caf\u00e9 Debit Card Purchase at \u00c9PICERIE 01/02/2020",
                    "Caf\u00e9  \u00c9PICERIE"},
        CleanupCase{"ElevenFromTheEndMustBeASpace", "STORE-01/02/2020", "STORE-01/02/2020"},
        CleanupCase{"Empty", "", ""}, CleanupCase{"BlanksOnly", " \t ", ""},
        // Trimming stops at a no-break space.
        CleanupCase{"NoBreakSpaceKept", "\u00a0STORE ", "\u00a0STORE"}));

// As the cases show, code 0 keeps a field, 1 takes the check number, 2 the memo, 3 the payee, 4
// the category and 5 empties it. Codes above 5 keep the field.
struct RemapCase {
    std::string Name;
    uint8_t PayeeAs, MemoAs, CheckAs, CategoryAs;
    std::string Payee, Memo, CheckNum, RawCategory;
    bool Touched;
};

void PrintTo(const RemapCase& c, std::ostream* os) { *os << c.Name; }

class RemapTransactionTest : public ::testing::TestWithParam<RemapCase> {};

TEST_P(RemapTransactionTest, MovesFieldsFromTheSnapshot) {
    const RemapCase& c = GetParam();
    TParsedTransaction T;
    T.SetPayee("payee");
    T.SetMemo("memo");
    T.SetCheckNum("101");
    T.SetRawCategory("Food");
    // Touched is cleared after setup, so the final flag reflects only the setter calls
    // RemapTransaction makes.
    T.SetNotTouched();

    RemapTransaction(T, c.PayeeAs, c.MemoAs, c.CheckAs, c.CategoryAs);

    EXPECT_EQ(T.Payee(), c.Payee);
    EXPECT_EQ(T.Memo(), c.Memo);
    EXPECT_EQ(T.CheckNum(), c.CheckNum);
    EXPECT_EQ(T.RawCategory(), c.RawCategory);
    // Both category accessors must follow the remapped raw category.
    EXPECT_EQ(T.RawJustCategory(), c.RawCategory);
    EXPECT_EQ(T.GetTouched(), c.Touched);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RemapTransactionTest,
    ::testing::Values(
        RemapCase{"AllKeep", 0, 0, 0, 0, "payee", "memo", "101", "Food", false},
        RemapCase{"SwapPayeeAndMemo", 2, 3, 0, 0, "memo", "payee", "101", "Food", true},
        // Every target reads the value the transaction had on entry, not one set before it.
        RemapCase{"RotateAll", 1, 4, 3, 2, "101", "Food", "payee", "memo", true},
        RemapCase{"AllFromCategory", 4, 4, 4, 4, "Food", "Food", "Food", "Food", true},
        RemapCase{"EmptyPayee", 5, 0, 0, 0, "", "memo", "101", "Food", true},
        RemapCase{"EmptyCategory", 0, 0, 0, 5, "payee", "memo", "101", "", true},
        // The setter runs even when the value does not change.
        RemapCase{"PayeeFromItself", 3, 0, 0, 0, "payee", "memo", "101", "Food", true},
        RemapCase{"CodesAboveFiveKeep", 6, 7, 200, 255, "payee", "memo", "101", "Food", false},
        RemapCase{"CheckFromMemo", 0, 0, 2, 0, "payee", "memo", "memo", "Food", true}));

// Reading the payee into an unset memo and emptying an unset category still go through the
// setters. HasMemo and HasCategory therefore become true even when the value is empty.
TEST(RemapTransactionFlagsTest, SettersSetTheirFlags) {
    TParsedTransaction T;
    T.SetPayee("ACME");
    ASSERT_FALSE(T.HasMemo());
    ASSERT_FALSE(T.HasCategory());
    RemapTransaction(T, RemapKeep, RemapPayee, RemapKeep, RemapEmpty);
    EXPECT_EQ(T.Memo(), "ACME");
    EXPECT_TRUE(T.HasMemo());
    EXPECT_EQ(T.RawCategory(), "");
    EXPECT_TRUE(T.HasCategory());
}

}  // namespace
