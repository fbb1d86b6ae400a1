/*
 * Pins down the column-name tables of the parsed-transaction model: the transaction grid's caption
 * list, a sample of other grids' captions, the process-wide position variables with their reset,
 * and the caption-to-attribute lookup. The expected captions are typed out here, so any change to
 * the header must be mirrored in this file. ColumnPositions pairs each caption with a pointer to a
 * shared uint8_t, so tests that write positions run under a fixture whose TearDown calls
 * ResetColumnPositions, which keeps later tests independent of run order. Attribute rows are
 * checked one by one through a parameterised suite, followed by unknown captions and a count of
 * known ones.
 */
#include "model/ParsedTransactionColumnNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The captions as the grid shows them, typed out independently of the header.
const std::vector<std::string> ExpectedTransactionCaptions = {"Row #",
                                                              "Account Type",
                                                              "Account Name",
                                                              "Account #",
                                                              "Parent Acc. Type",
                                                              "Parent Acc. Name",
                                                              "Parent Acc. #",
                                                              "Date",
                                                              "Settle Date",
                                                              "Trade Date",
                                                              "Sell Type",
                                                              "Buy Type",
                                                              "Initiated",
                                                              "Payee",
                                                              "Name",
                                                              "Name Type",
                                                              "Memo",
                                                              "Description",
                                                              "Original Description",
                                                              "Entry No.",
                                                              "Is adjustment?",
                                                              "Billable?",
                                                              "In",
                                                              "Out",
                                                              "Debit",
                                                              "Credit",
                                                              "Amount",
                                                              "Withdrawal",
                                                              "Deposit",
                                                              "Notes",
                                                              "Balance",
                                                              "Currency",
                                                              "Check #",
                                                              "Unique Trans. ID",
                                                              "Reference",
                                                              "DEBIT/CREDIT",
                                                              "Bank ID",
                                                              "Branch ID",
                                                              "FileName",
                                                              "Cleared",
                                                              "Address",
                                                              "Category",
                                                              "Tags",
                                                              "Class",
                                                              "Parent Class",
                                                              "IIF Transaction Type",
                                                              "Reimburse",
                                                              "Investment Action",
                                                              "Security Name",
                                                              "Price",
                                                              "Quantity of Shares",
                                                              "Commission",
                                                              "Transferred",
                                                              "FI_ORG",
                                                              "FI_ID",
                                                              "Intu_BID",
                                                              "Ticker",
                                                              "Security ID",
                                                              "Split 1",
                                                              "Split 2",
                                                              "Split 3",
                                                              "Split 4",
                                                              "Split Category 1",
                                                              "Split Category 2",
                                                              "Split Category 3",
                                                              "Split Category 4"};

// Captions that have no position variable.
const std::set<std::string> CaptionsWithoutPosition = {
    "Sell Type",   "Buy Type",  "Original Description",
    "In",          "Out",       "Debit",
    "Credit",      "Reference", "Branch ID",
    "FileName",    "Tags",      "IIF Transaction Type",
    "Transferred", "FI_ORG",    "FI_ID",
    "Intu_BID"};

// Restores the process-wide positions whatever a test wrote into them.
class ColumnPositionsTest : public ::testing::Test {
protected:
    // TearDown runs even after a fatal ASSERT in the test body, so a written position such as
    // IdxPayee = 3 is never left behind for the next test.
    void TearDown() override { ResetColumnPositions(); }
};

// The size is checked with ASSERT first so the loop never indexes past the shorter list;
// SCOPED_TRACE(i) tags each mismatch with its index, which matters because captions such as "Split
// 1" to "Split 4" look alike in a failure message.
TEST(ColumnCaptionsTest, TransactionGridCaptionsInDeclarationOrder) {
    ASSERT_EQ(TransactionGridCaptions.size(), ExpectedTransactionCaptions.size());
    for (size_t i = 0; i < ExpectedTransactionCaptions.size(); ++i) {
        SCOPED_TRACE(i);
        // Wrapping the grid caption in std::string makes this a comparison of text, and a failure
        // prints both captions.
        EXPECT_EQ(std::string(TransactionGridCaptions[i]), ExpectedTransactionCaptions[i]);
    }
}

// Only a sample of the other grids' captions is checked; each must match exactly, including case
// and punctuation such as the colon in the amortization captions.
TEST(ColumnCaptionsTest, OtherGridCaptions) {
    EXPECT_EQ(SplitGridColSplitOut, "Split Out");
    EXPECT_EQ(CategoryGridColTaxSchedule, "Tax Schedule");
    EXPECT_EQ(MemorizedGridColClearedStatus, "Cleared status");
    EXPECT_EQ(MemorizedGridColCategoryOrTransfer, "Category or Transfer/Class");
    EXPECT_EQ(MemorizedGridColAmortPaymentsMade, "Amortization: Number of payments already made");
    EXPECT_EQ(MemorizedGridColAmortOriginalAmount, "Amortization: Original loan amount");
}

// The expected order is derived by filtering ExpectedTransactionCaptions through
// CaptionsWithoutPosition: 66 captions minus the 16 without a position leaves 50, in grid order.
TEST_F(ColumnPositionsTest, FiftyPositionsInCaptionOrderAllStartUnset) {
    ASSERT_EQ(ColumnPositions.size(), 50u);
    std::vector<std::string> expected;
    for (const std::string& caption : ExpectedTransactionCaptions) {
        if (CaptionsWithoutPosition.count(caption) == 0) expected.push_back(caption);
    }
    // Catches drift between the two local tables and the header before expected[i] is indexed in
    // the loop below.
    ASSERT_EQ(expected.size(), ColumnPositions.size());
    // Collecting the Position pointers in a set detects two entries aliasing one variable: 50
    // entries but fewer distinct addresses would mean that writing one column moves another.
    std::set<const uint8_t*> variables;
    for (size_t i = 0; i < ColumnPositions.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(std::string(ColumnPositions[i].Caption), expected[i]);
        // 255 is the value every position holds before a test writes it, and the value the
        // fixture's reset restores.
        EXPECT_EQ(*ColumnPositions[i].Position, 255);
        variables.insert(ColumnPositions[i].Position);
    }
    EXPECT_EQ(variables.size(), 50u) << "two captions share one position variable";
    // The named globals at both ends of the order are checked directly as well, without going
    // through the table.
    EXPECT_EQ(IdxRowNumber, 255);
    EXPECT_EQ(IdxSplitCategory4, 255);
}

// IdxPayee is read back through the table, which shows the entry points at the named variable
// itself; IdxAmount = 0 shows that 0 is an ordinary position distinct from 255, and IdxMemo
// staying at 255 shows writes do not spill into neighbours.
TEST_F(ColumnPositionsTest, WritingOnePositionLeavesTheOthersAndResetRestoresAll) {
    IdxPayee = 3;
    IdxAmount = 0;
    EXPECT_EQ(*std::find_if(ColumnPositions.begin(), ColumnPositions.end(),
                            [](const TColumnPosition& c) { return c.Caption == "Payee"; })
                   ->Position,
              3);
    EXPECT_EQ(IdxMemo, 255);
    // After the explicit reset, every one of the 50 entries must read 255, not only the two that
    // were written.
    ResetColumnPositions();
    for (const TColumnPosition& column : ColumnPositions) {
        SCOPED_TRACE(std::string(column.Caption));
        EXPECT_EQ(*column.Position, 255);
    }
}

// One row of the attribute table: the caption to look up and the alignment and width expected
// back.
struct AttributeCase {
    std::string Caption;
    bool AlignRight;
    int32_t WidthUnits;
};

// Lets gtest name a failing parameter by its text, for example "Payee" left 11, instead of dumping
// the struct's bytes.
void PrintTo(const AttributeCase& c, std::ostream* os) {
    *os << '"' << c.Caption << "\" " << (c.AlignRight ? "right " : "left ") << c.WidthUnits;
}

class ColumnAttributesTest : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ColumnAttributesTest, KnownCaptionGivesItsRow) {
    const AttributeCase& c = GetParam();
    // Start from values no row holds, so a row that writes only one field shows.
    TParsedColumnAttributes attributes{!c.AlignRight, -1};
    // A known caption must return true and overwrite both fields, since the seed values differ
    // from the expected row in each field.
    EXPECT_TRUE(GetParsedColumnAttributes(c.Caption, attributes));
    EXPECT_EQ(attributes.AlignRight, c.AlignRight);
    EXPECT_EQ(attributes.WidthUnits, c.WidthUnits);
}

// The 36 rows here match the count asserted further down; Debit and Credit have attributes
// although they have no position variable, so the attribute rows and the position table are
// separate lists.
INSTANTIATE_TEST_SUITE_P(
    AllRows, ColumnAttributesTest,
    ::testing::Values(
        AttributeCase{"Row #", true, 5}, AttributeCase{"Date", false, 7},
        AttributeCase{"Amount", true, 7}, AttributeCase{"Debit", true, 7},
        AttributeCase{"Credit", true, 7}, AttributeCase{"Payee", false, 11},
        AttributeCase{"Memo", false, 12}, AttributeCase{"Notes", false, 12},
        AttributeCase{"Description", false, 12}, AttributeCase{"Check #", false, 4},
        AttributeCase{"Balance", true, 8}, AttributeCase{"Unique Trans. ID", false, 8},
        AttributeCase{"Address", false, 10}, AttributeCase{"Category", false, 6},
        AttributeCase{"Cleared", false, 4}, AttributeCase{"Reimburse", false, 4},
        AttributeCase{"Investment Action", false, 4}, AttributeCase{"Security ID", false, 4},
        AttributeCase{"Security Name", false, 4}, AttributeCase{"Ticker", false, 4},
        AttributeCase{"Price", true, 6}, AttributeCase{"Quantity of Shares", true, 10},
        AttributeCase{"Commission", true, 10}, AttributeCase{"Initiated", false, 6},
        AttributeCase{"Settle Date", false, 6}, AttributeCase{"Trade Date", false, 6},
        AttributeCase{"Currency", false, 7}, AttributeCase{"Bank ID", false, 6},
        AttributeCase{"DEBIT/CREDIT", false, 5}, AttributeCase{"Account Name", false, 12},
        AttributeCase{"Account Type", false, 12}, AttributeCase{"Account #", false, 12},
        AttributeCase{"Split 1", true, 10}, AttributeCase{"Split 2", true, 10},
        AttributeCase{"Split 3", true, 10}, AttributeCase{"Split 4", true, 10}));

// The lookup is exact: wrong case, a leading or trailing space, or a suffix all fail, and
// "Deposit", "Withdrawal", "Class" and "Split Category 1" are grid captions that have no row. On
// failure the function returns false and leaves the caller's record as it was, here true and 42.
TEST(ColumnAttributesUnknownTest, UnknownCaptionLeavesTheRecordAsItWas) {
    // Each literal is copied into a std::string so the quoting concatenation in SCOPED_TRACE
    // compiles.
    for (const std::string caption :
         {"amount", "Deposit", "Withdrawal", "Class", "Split Category 1", "", "Amount ", " Amount",
          "Amount (USD)", "Row", "row #"}) {
        SCOPED_TRACE('"' + caption + '"');
        TParsedColumnAttributes attributes{true, 42};
        EXPECT_FALSE(GetParsedColumnAttributes(caption, attributes));
        EXPECT_TRUE(attributes.AlignRight);
        EXPECT_EQ(attributes.WidthUnits, 42);
    }
}

// Counts over the real grid captions rather than the parameter list, so a 37th grid caption given
// attributes fails here even if the parameterised list is not extended.
TEST(ColumnAttributesUnknownTest, ThirtySixCaptionsHaveAttributes) {
    int known = 0;
    for (std::string_view caption : TransactionGridCaptions) {
        // Default-constructed, because only the return value is counted.
        TParsedColumnAttributes attributes;
        known += GetParsedColumnAttributes(caption, attributes) ? 1 : 0;
    }
    EXPECT_EQ(known, 36);
}

// ParsedColumnAttributes takes the width first and the flag second, the reverse of the field order
// used in brace initialisation; a width of 0 is kept as is.
TEST(ColumnAttributesUnknownTest, ParsedColumnAttributesKeepsFlagAndWidth) {
    const TParsedColumnAttributes a = ParsedColumnAttributes(9, true);
    EXPECT_TRUE(a.AlignRight);
    EXPECT_EQ(a.WidthUnits, 9);
    const TParsedColumnAttributes b = ParsedColumnAttributes(0, false);
    EXPECT_FALSE(b.AlignRight);
    EXPECT_EQ(b.WidthUnits, 0);
}

}  // namespace
