/*
 * Tests the QIF reader at two levels: getQIFValue splitting one line into tag, sub-tag and value,
 * and whole reads through the fixture's Read helper or TQIFParser::ParseStrings. Each reading test
 * checks what the callbacks received, the accounts left behind and the order of the recorded
 * progress, item and category events. Parameterised suites give each case a PrintTo so a failure
 * names it. The later tests cover stopping through the progress answer, exceptions and allocation
 * failures passing out of a read, and the remap options applied whenever a record is flushed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/formats/QIFTestSupport.h"

namespace {

using ::testing::ElementsAre;

// ---------------------------------------------------------------------------------------------
// Splitting a line

struct LineCase {
    std::string Line;
    // Tag is the leading character, or two characters for a K line; SubTag is filled only for memo
    // and header lines that hold a colon, and FullValue keeps that colon.
    std::string Tag, SubTag, Value, FullValue;
};

// The brackets make leading and trailing whitespace visible in a failing case's name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << '[' << c.Line << ']'; }

class QIFLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(QIFLineTest, Splits) {
    const LineCase& c = GetParam();
    const TagValue v = getQIFValue(c.Line);
    EXPECT_EQ(v.Tag, c.Tag);
    EXPECT_EQ(v.SubTag, c.SubTag);
    EXPECT_EQ(v.Value, c.Value);
    EXPECT_EQ(v.FullValue, c.FullValue);
}

// Worked case "M  a : b ": the outer whitespace is trimmed, so the value is "b", while FullValue
// keeps the inner spaces as "  a : b". A leading quote is dropped with or without a closing one, a
// lone quote is itself the tag, and two quotes leave nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, QIFLineTest,
    ::testing::Values(
        LineCase{"", "", "", "", ""}, LineCase{" \t\r", "", "", "", ""},
        LineCase{"D01/02/2020", "D", "", "01/02/2020", "01/02/2020"},
        LineCase{"\tPACME  \r", "P", "", "ACME", "ACME"},
        // Only memo and header lines are split at a colon; the full value keeps it.
        LineCase{"MRent: March", "M", "Rent", "March", "Rent: March"},
        LineCase{"M  a : b ", "M", "a", "b", "  a : b"}, LineCase{"PA:B", "P", "", "A:B", "A:B"},
        LineCase{"!Type:Bank ", "!", "Type", "Bank", "Type:Bank"},
        LineCase{"! type : cat", "!", "type", "cat", " type : cat"},
        LineCase{"!Account", "!", "", "Account", "Account"},
        LineCase{"!Option:AutoSwitch:x", "!", "Option", "AutoSwitch:x", "Option:AutoSwitch:x"},
        LineCase{"KC", "KC", "", "", ""}, LineCase{"KDrent", "KD", "", "rent", "rent"},
        LineCase{"K", "K", "", "", ""}, LineCase{"\"PACME\"", "P", "", "ACME", "ACME"},
        LineCase{"\"PACME", "P", "", "ACME", "ACME"}, LineCase{"\"", "\"", "", "", ""},
        LineCase{"\"\"", "", "", "", ""},
        // The tag is one character, not one byte.
        LineCase{"\u00e9x", "\u00e9", "", "x", "x"},
        LineCase{"K\u00e9x", "K\u00e9", "", "x", "x"}));

// ---------------------------------------------------------------------------------------------
// Reading

class QIFReaderTest : public QIFTestBase {};

// Even with no lines, the start call (mode 0) and the final call (mode 2) are both made, and no
// account is created.
TEST_F(QIFReaderTest, EmptyListCallsLoadTwiceAndLeavesNoAccount) {
    EXPECT_EQ(Read(""), 0);
    EXPECT_THAT(R.Events, ElementsAre("load:0:0", "load:2:0"));
    EXPECT_TRUE(AllAccounts().empty());
}

// The running balance is the previous balance plus the amount: 10, then 10 - 30 = -20, then -20 +
// 5 = -15. The account's own balance ends at the last of these.
TEST_F(QIFReaderTest, BankSectionNumbersRecordsWithRunningBalances) {
    TReadOptions options;
    options.Currency = "EUR";
    const int32_t count = Read(R"(!Type:Bank
D01/02/2020
T10.00
PFirst
^
D01/03/2020
T-30
PSecond
^
D01/04/2020
T5
PThird
^)",
                               options);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(R.Items.size(), 3u);
    ASSERT_EQ(AllAccounts().size(), 1u);
    const TParsedAccount& account = *AllAccounts().front();
    EXPECT_EQ(account.AccountName(), "Bank");
    EXPECT_EQ(account.AccountRawType(), "Bank");
    EXPECT_EQ(account.AccountType(), 1);
    // The file name is the one the reading helper passes, with the account taking the record's
    // file name.
    EXPECT_EQ(account.FileName(), "bank.qif");
    EXPECT_EQ(account.Currency(), "EUR");
    EXPECT_DOUBLE_EQ(account.Balance(), -15);
    const std::vector<double> balances = {10, -20, -15};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(R.Items[i]->Row(), static_cast<int32_t>(i + 1));
        EXPECT_DOUBLE_EQ(R.Items[i]->GetBalance(), balances[i]);
        EXPECT_EQ(R.Items[i]->GetAccount(), &account);
        // Read month first, 01/02/2020 through 01/04/2020 become January 2 to 4.
        EXPECT_EQ(R.Items[i]->Date(), ConvertedDay(2020, 1, static_cast<int32_t>(i + 2)));
    }
    // Progress before every line with the count so far; each record delivered at its "^".
    EXPECT_EQ(R.Events.front(), "load:0:0");
    EXPECT_EQ(R.Events.back(), "load:2:0");
    // The text holds thirteen lines (the header plus three four-line records), and there is one
    // mid-read progress call per line.
    EXPECT_EQ(R.EventsStartingWith("load:1:").size(), 13u);
    EXPECT_EQ(R.Events[R.Events.size() - 2], "item:Third");
    // The progress call for the last "^" still reports two delivered records; the third is
    // delivered while that line is handled.
    EXPECT_EQ(R.Events[R.Events.size() - 3], "load:1:2");
}

// With no header, the account has an empty name and a type code of 0.
TEST_F(QIFReaderTest, LinesBeforeAnyHeaderGoToAnUnnamedAccount) {
    EXPECT_EQ(Read("D01/02/2020\nT1\n^\n"), 1);
    ASSERT_EQ(AllAccounts().size(), 1u);
    EXPECT_EQ(AllAccounts().front()->FileName(), "bank.qif");
    EXPECT_EQ(AllAccounts().front()->AccountName(), "");
    EXPECT_EQ(AllAccounts().front()->AccountType(), 0);
}

TEST_F(QIFReaderTest, EmptyRecordsAreFreedAndRowsStayConsecutive) {
    // A bare "^" and a record holding only the unknown X tag are both dropped unnumbered, so B
    // gets row 2.
    EXPECT_EQ(Read("!Type:Bank\n^\nPA\n^\n^\nXunknown\n^\nPB\n^\n"), 2);
    ASSERT_EQ(R.Items.size(), 2u);
    EXPECT_EQ(R.Items[0]->Row(), 1);
    EXPECT_EQ(R.Items[1]->Row(), 2);
    EXPECT_EQ(R.Items[1]->Payee(), "B");
    // Only the two kept transactions remain in the account.
    EXPECT_EQ(AllAccounts().front()->Transactions().Count(), 2);
}

// The Y line of the first record names the same security, yet its ticker stays empty. Only the
// record flushed at the end of input gets the ticker, ID and type looked up.
TEST_F(QIFReaderTest, LastRecordWithoutCaretIsDeliveredWithItsSecurity) {
    const int32_t count = Read(R"(!Type:Security
NAcme Fund
SACMF
TMutual Fund
^
!Type:Invst
D01/02/2020
NBuy
YAcme Fund
^
D01/03/2020
NBuy
YAcme Fund)");
    EXPECT_EQ(count, 2);
    ASSERT_EQ(R.Items.size(), 2u);
    // Only the record that the end of input closed looks its security up.
    EXPECT_EQ(R.Items[0]->Ticker(), "");
    EXPECT_EQ(R.Items[1]->Ticker(), "ACMF");
    EXPECT_EQ(R.Items[1]->SecurityID(), "1");
    EXPECT_EQ(R.Items[1]->SecurityType(), "Mutual Fund");
    EXPECT_EQ(R.Items[1]->Row(), 2);
    // The second-to-last event is the item event, and it has an empty payee because the record had
    // no P line.
    EXPECT_EQ(R.Events[R.Events.size() - 2], "item:");
}

// AmountIn and AmountOut hold the magnitude on the side given by the sign; AmountTransferred holds
// a $ value that follows an amount.
struct AmountCase {
    std::string Name;
    std::string Lines;
    double AmountIn, AmountOut, AmountTransferred;
};

void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.Name; }

class QIFAmountTest : public QIFTestBase, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(QIFAmountTest, Amounts) {
    const AmountCase& c = GetParam();
    ASSERT_EQ(Read("!Type:Bank\n" + c.Lines + "\n^"), 1);
    const TParsedTransaction& T = *R.Items.front();
    EXPECT_DOUBLE_EQ(T.AmountIn(), c.AmountIn);
    EXPECT_DOUBLE_EQ(T.AmountOut(), c.AmountOut);
    EXPECT_DOUBLE_EQ(T.AmountTransferred(), c.AmountTransferred);
    // The signbit checks ensure that a zero side is +0 and never -0, for example the income side
    // of "T-12.50".
    EXPECT_FALSE(std::signbit(T.AmountIn()));
    EXPECT_FALSE(std::signbit(T.AmountOut()));
}

// T wins over U in either order: "T-5" with "U7" gives 5 out. U alone counts, and a comma
// thousands separator is accepted. An unreadable amount gives 0. "$" alone sets the amount, but
// after T it goes to the transferred amount.
INSTANTIATE_TEST_SUITE_P(Cases, QIFAmountTest,
                         ::testing::Values(AmountCase{"Negative", "T-12.50", 0, 12.5, 0},
                                           AmountCase{"Positive", "T1,234.56", 1234.56, 0, 0},
                                           AmountCase{"Zero", "T0.00", 0, 0, 0},
                                           AmountCase{"Unreadable", "Tabc", 0, 0, 0},
                                           AmountCase{"UAfterT", "T-5\nU7", 0, 5, 0},
                                           AmountCase{"UAlone", "U7", 7, 0, 0},
                                           AmountCase{"TAfterU", "U7\nT-5", 0, 5, 0},
                                           AmountCase{"DollarSetsAmount", "$-4", 0, 4, 0},
                                           AmountCase{"DollarAfterAmountIsTransferred", "T-20\n$-4",
                                                      0, 20, -4}));

TEST_F(QIFReaderTest, FieldsOfATransaction) {
    // Both A lines are joined with nothing between them. Payee and memo keep their colons because
    // no sub-tag splits them on a P line, and the KC line sets the transaction type.
    ASSERT_EQ(Read(R"(!Type:Bank
D01/02/2020
PACME: Store
MRent: March
N1001
A1 Main St
ASpringfield
LFood:Groceries
CX
FR
KC)"),
              1);
    const TParsedTransaction& T = *R.Items.front();
    EXPECT_EQ(T.Payee(), "ACME: Store");
    EXPECT_EQ(T.Memo(), "Rent: March");
    EXPECT_EQ(T.CheckNum(), "1001");
    EXPECT_EQ(T.Address(), "1 Main StSpringfield");
    EXPECT_EQ(T.RawCategory(), "Food:Groceries");
    EXPECT_EQ(T.Cleared(), "X");
    EXPECT_EQ(T.Reimbursed(), "R");
    EXPECT_EQ(T.TransType(), "Check transaction");
    EXPECT_EQ(T.InvestmentAction(), "");
}

TEST_F(QIFReaderTest, QuotedLinesReadLikeUnquotedOnes) {
    // Every line is wrapped in quotes, and each is read exactly like its unquoted form.
    ASSERT_EQ(Read("\"!Type:Bank\"\n\"D01/02/2020\"\n\"PACME\"\n\"T-1\"\n\"^\""), 1);
    EXPECT_EQ(R.Items[0]->Payee(), "ACME");
    EXPECT_EQ(R.Items[0]->Date(), ConvertedDay(2020, 1, 2));
    EXPECT_DOUBLE_EQ(R.Items[0]->GetAmount(), -1);
}

TEST_F(QIFReaderTest, DateLines) {
    // Spaces inside the date and an apostrophe before a two-digit year still read. "not a date"
    // falls back to today.
    ASSERT_EQ(Read("!Type:Bank\nD 2/ 7'24\n^\nDnot a date\n^\nD12/31\n^"), 3);
    EXPECT_EQ(R.Items[0]->Date(), ConvertedDay(2024, 2, 7));
    EXPECT_EQ(R.Items[1]->Date(), Today());
    // Without a year the default year serves.
    EXPECT_EQ(R.Items[2]->Date(), ConvertedDay(2025, 12, 31));
}

TEST_F(QIFReaderTest, NumberLineIsInvestmentActionOnlyInInvestmentAccounts) {
    // The !Account block between the sections produces no record, so the count is 2. N is an
    // action only under !Type:Invst and a check number elsewhere.
    ASSERT_EQ(Read("!Type:Invst\nNBuyX\n^\n!Account\nNChecking\nTBank\n^\n!Type:Bank\nN1001\n^"),
              2);
    EXPECT_EQ(R.Items[0]->InvestmentAction(), "BuyX");
    EXPECT_EQ(R.Items[0]->RawInvestmentAction(), "BuyX");
    EXPECT_EQ(R.Items[0]->CheckNum(), "");
    EXPECT_EQ(R.Items[1]->CheckNum(), "1001");
    EXPECT_EQ(R.Items[1]->InvestmentAction(), "");
}

TEST_F(QIFReaderTest, InvestmentFields) {
    ASSERT_EQ(Read("!Type:Invst\nYAcme\nI12.5\nQ3\nO1.25\nT-38.75\n^"), 1);
    const TParsedTransaction& T = *R.Items.front();
    EXPECT_EQ(T.SecurityName(), "Acme");
    EXPECT_DOUBLE_EQ(T.GetPrice(), 12.5);
    EXPECT_DOUBLE_EQ(T.Quantity(), 3);
    EXPECT_DOUBLE_EQ(T.Commission(), 1.25);
}

// ---------------------------------------------------------------------------------------------
// Splits

struct SplitPart {
    std::string Category, Memo;
    double Amount;
};

struct SplitCase {
    std::string Name;
    std::string Lines;
    std::vector<SplitPart> Parts;
    double Amount, Transferred;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.Name; }

class QIFSplitTest : public QIFTestBase, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(QIFSplitTest, Parts) {
    const SplitCase& c = GetParam();
    // Every part must inherit the parent's payee, date and account, carry row 0 because parts are
    // not numbered, and be flagged as a split part.
    ASSERT_EQ(Read("!Type:Bank\nD01/02/2020\nPShop\n" + c.Lines + "\n^"), 1);
    ASSERT_EQ(R.Items.size(), 1u);
    TParsedTransaction& T = *R.Items.front();
    EXPECT_DOUBLE_EQ(T.GetAmount(), c.Amount);
    EXPECT_DOUBLE_EQ(T.AmountTransferred(), c.Transferred);
    ASSERT_EQ(T.GetSplit().size(), c.Parts.size());
    EXPECT_EQ(T.SplitParent(), !c.Parts.empty());
    for (size_t i = 0; i < c.Parts.size(); ++i) {
        SCOPED_TRACE(i);
        const TParsedTransaction& part = *T.GetSplit()[i];
        EXPECT_EQ(part.RawCategory(), c.Parts[i].Category);
        EXPECT_EQ(part.Memo(), c.Parts[i].Memo);
        EXPECT_DOUBLE_EQ(part.GetSplitAmount(), c.Parts[i].Amount);
        EXPECT_TRUE(part.SplitPart());
        EXPECT_EQ(part.Payee(), "Shop");
        EXPECT_EQ(part.Date(), ConvertedDay(2020, 1, 2));
        EXPECT_EQ(part.GetAccount(), T.GetAccount());
        EXPECT_EQ(part.Row(), 0);
    }
}

// In the first case, S opens the Food part, E sets its memo and $ its amount, then a second S
// opens Fuel. A memo before any category fills the same part, but a repeated S or E opens a new
// one. A "$" before any part sets the transaction amount and is also taken by the part. After T
// with no parts, "$-4" becomes the transferred amount and no part is made.
INSTANTIATE_TEST_SUITE_P(
    Orders, QIFSplitTest,
    ::testing::Values(
        SplitCase{"CategoryMemoAmount",
                  "T-15\nSFood\nEGroceries\n$-10\nSFuel\n$-5",
                  {{"Food", "Groceries", -10}, {"Fuel", "", -5}},
                  -15,
                  0},
        SplitCase{"MemoThenCategoryFillOnePart",
                  "T-10\nEGroceries\nSFood\n$-10",
                  {{"Food", "Groceries", -10}},
                  -10,
                  0},
        SplitCase{
            "SecondCategoryOpensAPart", "SFood\nSFuel", {{"Food", "", 0}, {"Fuel", "", 0}}, 0, 0},
        SplitCase{"SecondMemoOpensAPart", "EA\nEB", {{"", "A", 0}, {"", "B", 0}}, 0, 0},
        SplitCase{"AmountBeforeParts", "$-7\nSFood\n$-7", {{"Food", "", -7}}, -7, 0},
        SplitCase{"LaterAmountReplacesThePartsAmount", "SFood\n$-3\n$-4", {{"Food", "", -4}}, 0, 0},
        SplitCase{"AmountAfterAmountBeforeParts", "T-20\n$-4", {}, -20, -4}));

TEST_F(QIFReaderTest, SplitPartsAreNeitherNumberedNorDelivered) {
    // The account counts the parent, its two parts and B, which makes four, while only the two
    // records are delivered.
    ASSERT_EQ(Read("!Type:Bank\nPA\nSFood\nSFuel\n^\nPB\n^"), 2);
    ASSERT_EQ(R.Items.size(), 2u);
    EXPECT_EQ(R.Items[1]->Row(), 2);
    // Parent, two parts and the second transaction.
    EXPECT_EQ(AllAccounts().front()->Transactions().Count(), 4);
}

// ---------------------------------------------------------------------------------------------
// Categories, securities, memorized transactions

TEST_F(QIFReaderTest, CategoriesAreNumberedAndDeliveredAtTheirCaret) {
    const int32_t count = Read(R"(!Type:Cat
NFood
DThings to eat
E
B100.50
^
NSalary
I
T
RW-2
^
NMisc
^
!Type:Bank
PA
^)");
    EXPECT_EQ(count, 1);
    ASSERT_EQ(R.Categories.size(), 3u);
    EXPECT_EQ(R.Categories[0]->Row(), 1);
    EXPECT_EQ(R.Categories[0]->Description(), "Things to eat");
    EXPECT_EQ(R.Categories[0]->CategoryType(), "E");
    EXPECT_DOUBLE_EQ(R.Categories[0]->Budget(), 100.5);
    EXPECT_FALSE(R.Categories[0]->Tax());
    EXPECT_EQ(R.Categories[1]->Row(), 2);
    EXPECT_EQ(R.Categories[1]->CategoryType(), "I");
    EXPECT_TRUE(R.Categories[1]->Tax());
    EXPECT_EQ(R.Categories[1]->TaxSchedule(), "W-2");
    EXPECT_EQ(R.Categories[2]->Row(), 3);
    EXPECT_EQ(R.Categories[2]->Name(), "Misc");
    // Each category arrives right at its "^", before the next line is read.
    const auto food = std::find(R.Events.begin(), R.Events.end(), "category:Food");
    ASSERT_NE(food, R.Events.end());
    // The progress count stays 0 on both sides, which confirms that a category adds nothing to the
    // count.
    EXPECT_EQ(*(food - 1), "load:1:0");
    EXPECT_EQ(*(food + 1), "load:1:0");
    EXPECT_EQ(AllAccounts().size(), 1u);
}

TEST_F(QIFReaderTest, PendingCategoryIsDeliveredWhenAnotherSectionReadsALine) {
    // The Food category has no "^", yet it is still delivered before the bank section's first line
    // is processed.
    Read("!Type:Cat\nNFood\n!Type:Bank\nPA\n^");
    EXPECT_THAT(R.EventsStartingWith("category:"), ElementsAre("category:Food"));
    // Delivered before the first transaction line acts.
    const auto food = std::find(R.Events.begin(), R.Events.end(), "category:Food");
    EXPECT_EQ(*(food + 1), "load:1:0");
}

TEST_F(QIFReaderTest, CategoriesWithoutACallbackAreDiscarded) {
    TReadOptions options;
    options.WithCategory = false;
    // Without a category callback, neither the closed Food record nor the trailing Fuel record
    // reaches anyone, and no account is made.
    EXPECT_EQ(Read("!Type:Cat\nNFood\n^\nNFuel", options), 0);
    EXPECT_TRUE(R.Categories.empty());
    EXPECT_TRUE(AllAccounts().empty());
}

TEST_F(QIFReaderTest, SecurityRecordsRegisterOnlyWithNameAndSymbol) {
    // Beta has a name and no symbol, and the SBETA record has a symbol and no name; neither is
    // registered, which leaves two entries, keyed by upper-cased name.
    Read(R"(!Type:Security
NAcme Fund
SACMF
TMutual Fund
^
NBeta Corp
^
SBETA
^
NGamma
SGAM
^)");
    ASSERT_NE(SecuritiesIfAny(), nullptr);
    TSecurityList& registry = Securities();
    ASSERT_EQ(registry.Count(), 2);
    EXPECT_EQ(registry.Key(0), "ACME FUND");
    EXPECT_EQ(registry.Item(0).Ticker, "ACMF");
    EXPECT_EQ(registry.Item(0).TypeID, "Mutual Fund");
    // Each record starts empty: Gamma does not inherit the type of Acme.
    EXPECT_EQ(registry.Key(1), "GAMMA");
    EXPECT_EQ(registry.Item(1).TypeID, "");
    EXPECT_TRUE(AllAccounts().empty());
}

TEST_F(QIFReaderTest, MemorizedListWithCallback) {
    // KD and KP set the transaction type. These records reach the memorized callback, never the
    // item one, and are filed under the internal memorized name.
    const int32_t count = Read("!Type:Memorized\nKD\nPSalary\nT100\n^\nKP\nPRent\nT-50\n^");
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(R.Items.empty());
    ASSERT_EQ(R.Memorized.size(), 2u);
    EXPECT_EQ(R.Memorized[0]->TransType(), "Deposit transaction");
    EXPECT_EQ(R.Memorized[1]->TransType(), "Payment transaction");
    EXPECT_EQ(R.Memorized[1]->Row(), 2);
    EXPECT_EQ(R.Memorized[1]->FileName(), "Memorized(Internal)");
}

TEST_F(QIFReaderTest, MemorizedListWithoutCallbackIsCountedButKept) {
    TReadOptions options;
    options.WithMemorized = false;
    // Without a memorized callback, the records still count and stay in their account.
    EXPECT_EQ(Read("!Type:Memorized\nKI\nPSalary\n^\nKE\nPRent\n^", options), 2);
    EXPECT_TRUE(R.Items.empty());
    ASSERT_EQ(AllAccounts().size(), 1u);
    EXPECT_EQ(AllAccounts().front()->FileName(), "Memorized(Internal)");
    EXPECT_EQ(AllAccounts().front()->Transactions().Count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Accounts

TEST_F(QIFReaderTest, ReleaseFreesWhatNoReceiverHoldsAndTheAccountsLeftEmpty) {
    TReadOptions options;
    options.WithMemorized = false;
    EXPECT_EQ(Read(R"(!Type:Bank
D01/02/2020
PSplit
T-10
SFood
$-4
SHome
$-6
^
D01/03/2020
PPlain
T5
^
!Type:Memorized
PRent
T-100
^
!Account
NEmpty after the read
^)",
                   options),
              3);
    ASSERT_EQ(R.Items.size(), 2u);
    // An account made outside a read, and the transaction it owns, belong to whoever made them.
    auto* made = new TParsedAccount("made.qif");
    new TParsedTransaction(made);
    // The receiver still holds the split parent, so its parts stay; the memorized record that
    // no one received goes.
    EXPECT_EQ(ReleaseUndeliveredTransactions(), 1u);
    ASSERT_EQ(R.Items[0]->GetSplit().size(), 2u);
    EXPECT_EQ(R.Items[0]->GetSplit()[1]->RawCategory(), "Home");
    EXPECT_EQ(R.Items[0]->FileName(), "bank.qif");
    // The two accounts left are the bank account, still holding the parts, and made; the memorized
    // account went with its record.
    ASSERT_EQ(AllAccounts().size(), 2u);
    // Once the receiver lets go, the parts go and with them the account.
    R.Items.clear();
    // Clearing the items destroys the delivered records, leaving only the two split parts to free;
    // after that the bank account goes too.
    EXPECT_EQ(ReleaseUndeliveredTransactions(), 2u);
    ASSERT_EQ(AllAccounts().size(), 1u);
    EXPECT_EQ(AllAccounts().front(), made);
    EXPECT_EQ(made->Transactions().Count(), 1);
    // A release with nothing undelivered frees nothing.
    EXPECT_EQ(ReleaseUndeliveredTransactions(), 0u);
}

TEST_F(QIFReaderTest, AccountsClosedByAHeaderKeepTheirRunningBalances) {
    // Balances start again in each account: Checking ends at -15 and Savings runs 1, then 1 + 2 =
    // 3. Rows keep counting across both.
    ASSERT_EQ(Read(R"(!Account
NChecking
TBank
^
!Type:Bank
T10
^
T-30
^
T5
^
!Account
NSavings
TBank
^
!Type:Bank
T1
^
T2
^)"),
              5);
    ASSERT_EQ(AllAccounts().size(), 2u);
    const TParsedAccount& checking = *AllAccounts()[0];
    EXPECT_EQ(checking.AccountName(), "Checking");
    EXPECT_DOUBLE_EQ(checking.Balance(), -15);
    const std::vector<double> expected = {10, -20, -15, 1, 3};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(R.Items[i]->GetBalance(), expected[i]);
    }
    EXPECT_DOUBLE_EQ(AllAccounts()[1]->Balance(), 3);
    // Rows run on across accounts.
    EXPECT_EQ(R.Items[4]->Row(), 5);
}

TEST_F(QIFReaderTest, TypeHeaderKeepsTheNameOfTheAccountBlock) {
    // The account keeps the name from its !Account block, while the raw type comes from the type
    // header.
    ASSERT_EQ(Read("!Account\nNMy Fund\nTMutual\n^\n!Type:Invst\nT1\n^"), 1);
    const TParsedAccount& account = *AllAccounts().front();
    EXPECT_EQ(account.AccountName(), "My Fund");
    EXPECT_EQ(account.AccountRawType(), "Invst");
    EXPECT_EQ(account.AccountType(), 4);
}

TEST_F(QIFReaderTest, AccountBlockTypeCodes) {
    // The block's type is matched regardless of case, and the raw type "oth l" is kept as written.
    ASSERT_EQ(Read(R"(!Account
NCard
TCCard
^
!Type:CCard
T-1
^
!Account
NLoan
Toth l
^
!Type:Oth L
T-1
^
!Account
NOdd
TMutual
^
!Type:Port
T1
^)"),
              3);
    ASSERT_EQ(AllAccounts().size(), 3u);
    EXPECT_EQ(AllAccounts()[0]->AccountType(), 2);
    EXPECT_EQ(AllAccounts()[1]->AccountType(), 6);
    EXPECT_EQ(AllAccounts()[1]->AccountRawType(), "oth l");
    // An unknown type leaves the code at 0, so the type header then types the account.
    EXPECT_EQ(AllAccounts()[2]->AccountType(), 0);
    EXPECT_EQ(AllAccounts()[2]->AccountRawType(), "Port");
    EXPECT_EQ(AllAccounts()[2]->AccountName(), "Odd");
}

TEST_F(QIFReaderTest, LaterTypeHeaderDoesNotRetypeTheAccount) {
    // The second header neither opens a new account nor retypes the first, so CCard's -2 continues
    // the balance: 1 - 2 = -1.
    ASSERT_EQ(Read("!Type:Bank\nT1\n^\n!Type:CCard\nT-2\n^"), 2);
    ASSERT_EQ(AllAccounts().size(), 1u);
    EXPECT_EQ(AllAccounts().front()->AccountType(), 1);
    EXPECT_EQ(AllAccounts().front()->AccountName(), "Bank");
    EXPECT_EQ(R.Items[1]->GetAccount(), AllAccounts().front());
    EXPECT_DOUBLE_EQ(R.Items[1]->GetBalance(), -1);
}

TEST_F(QIFReaderTest, AccountListKeepsOnlyAccountsWithTransactions) {
    // Accounts listed while AutoSwitch is set do not become accounts. Checking, declared again
    // after the clear, takes the transaction, and Empty, which has none, is dropped.
    ASSERT_EQ(Read(R"(!Option:AutoSwitch
!Account
NChecking
TBank
^
NSavings
TBank
^
!Clear:AutoSwitch
!Account
NChecking
TBank
^
!Type:Bank
T1
^
!Account
NEmpty
TBank
^)"),
              1);
    ASSERT_EQ(AllAccounts().size(), 1u);
    EXPECT_EQ(AllAccounts().front()->AccountName(), "Checking");
    EXPECT_EQ(R.Items[0]->AccountName(), "Checking");
}

// ---------------------------------------------------------------------------------------------
// Headers and tags

struct HeaderCase {
    std::string Name;
    std::string Text;
    int32_t Items, Categories, Memorized;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.Name; }

class QIFHeaderTest : public QIFTestBase, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(QIFHeaderTest, Sections) {
    const HeaderCase& c = GetParam();
    // The returned count is not checked here; only what each callback received is compared.
    Read(c.Text);
    EXPECT_EQ(static_cast<int32_t>(R.Items.size()), c.Items);
    EXPECT_EQ(static_cast<int32_t>(R.Categories.size()), c.Categories);
    EXPECT_EQ(static_cast<int32_t>(R.Memorized.size()), c.Memorized);
}

// Header keywords match in any case, but lower-case field tags are skipped. The listed ignored
// sections deliver nothing. After !Clear:AutoSwitch, lines are ignored until a type header
// arrives. A header inside an open record does not close it.
INSTANTIATE_TEST_SUITE_P(
    AnyCase, QIFHeaderTest,
    ::testing::Values(
        HeaderCase{"LowerCaseType", "!type:bank\nPA\n^", 1, 0, 0},
        HeaderCase{"UpperCaseCategories", "!TYPE:CAT\nNFood\n^", 0, 1, 0},
        HeaderCase{"MixedCaseMemorized", "!tYpE:mEmOrIzEd\nPA\n^", 0, 0, 1},
        HeaderCase{"SpacesInHeader", "! Type : Cat \nNFood\n^", 0, 1, 0},
        HeaderCase{"LowerCaseTagIsIgnored", "!Type:Bank\nd01/02/2020\np\n^", 0, 0, 0},
        HeaderCase{"ClassListIgnored", "!Type:Class\nNRed\n^\n!Type:Bank\nPA\n^", 1, 0, 0},
        HeaderCase{"TagListIgnored", "!Type:Tag\nNx\n^", 0, 0, 0},
        HeaderCase{"PricesIgnored", "!Type:Prices\n\"ACME\",1.5,\"1/2/20\"\n^", 0, 0, 0},
        HeaderCase{"BudgetIgnored", "!Type:Budget\nNFood\n^", 0, 0, 0},
        HeaderCase{"InvestmentItemsIgnored", "!Type:Invitem\nNx\n^", 0, 0, 0},
        HeaderCase{"TemplatesIgnored", "!Type:Template\nNx\n^", 0, 0, 0},
        HeaderCase{"IdleAfterClear", "!Clear:AutoSwitch\nPA\n^", 0, 0, 0},
        HeaderCase{"UnknownHeaderInTransactions", "!Type:Bank\n!Whatever\n^\nPA\n^", 1, 0, 0},
        // A header does not end a pending record: the record takes the later lines too.
        HeaderCase{"HeaderInsideARecord", "!Type:Bank\nPA\n!Type:Cat\nNFood\n^", 1, 1, 0}));

TEST_F(QIFReaderTest, RecordSpanningAHeaderCollectsLaterFields) {
    // The record collects fields from both sections. It is flushed as memorized because that
    // section is current at its "^".
    ASSERT_EQ(Read("!Type:Bank\nPA\n!Type:Memorized\nMnote\n^"), 1);
    // Flushed in the section current at its "^".
    ASSERT_EQ(R.Memorized.size(), 1u);
    EXPECT_EQ(R.Memorized[0]->Payee(), "A");
    EXPECT_EQ(R.Memorized[0]->Memo(), "note");
}

// ---------------------------------------------------------------------------------------------
// Stopping, exceptions, remapping

TEST_F(QIFReaderTest, ProgressAnsweringFalseFirstReadsNothing) {
    // The first per-line call answers false, so nothing is read, yet the final mode-2 call is
    // still made and no account remains.
    R.Answer = [](int32_t) { return false; };
    EXPECT_EQ(Read("!Type:Bank\nPA\n^"), 0);
    EXPECT_THAT(R.Events, ElementsAre("load:0:0", "load:1:0", "load:2:0"));
    EXPECT_TRUE(AllAccounts().empty());
}

TEST_F(QIFReaderTest, ProgressAnsweringFalseStillDeliversThePendingRecords) {
    // Stop before the fifth line: a transaction and a category are both pending.
    R.Answer = [](int32_t call) { return call < 5; };
    // The read stops with PA and Food pending. The category is delivered first, then the
    // transaction, and then the final call.
    EXPECT_EQ(Read("!Type:Bank\nPA\n!Type:Cat\nNFood\nPB\n^"), 1);
    ASSERT_EQ(R.Items.size(), 1u);
    EXPECT_EQ(R.Items[0]->Payee(), "A");
    const std::vector<std::string> tail(R.Events.end() - 4, R.Events.end());
    EXPECT_THAT(tail, ElementsAre("load:1:0", "category:Food", "item:A", "load:2:0"));
}

TEST_F(QIFReaderTest, ExceptionFromItemCallbackPassesAfterTheFinalCall) {
    // A is delivered and B throws. The final progress call is made before the exception leaves the
    // read, and C is never delivered.
    R.OnItem = [](const TParsedTransaction& T) {
        if (T.Payee() == "B") throw std::runtime_error("receiver full");
    };
    EXPECT_THROW(
        {
            try {
                Read("!Type:Bank\nPA\n^\nPB\n^\nPC\nSFood\n^");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "receiver full");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(R.Events.back(), "load:2:0");
    ASSERT_EQ(R.Items.size(), 1u);
    EXPECT_EQ(R.Items[0]->Payee(), "A");
}

TEST_F(QIFReaderTest, ExceptionFromProgressDropsThePendingRecord) {
    R.Answer = [](int32_t call) -> bool {
        if (call == 4) throw std::runtime_error("cancelled");
        return true;
    };
    // The exception arrives while "PA" and its split part are pending in a fresh account.
    EXPECT_THROW(Read("!Type:Bank\nPA\nSFood\nPB\n^"), std::runtime_error);
    EXPECT_EQ(R.Events.back(), "load:2:0");
    EXPECT_TRUE(R.Items.empty());
    EXPECT_TRUE(AllAccounts().empty());
}

TEST_F(QIFReaderTest, RunningOutOfMemoryInsideASplitRecordFreesItAndPassesTheFailure) {
    std::string text = "!Type:Bank\nD01/02/2020\nPA\nT-60\n";
    // Each part's category is too long to be kept inside its string, so every part allocates.
    for (int32_t i = 0; i < 20; ++i)
        text += "SPart " + std::to_string(i) + " of the split record\nEnote\n$-3\n";
    const TStrings lines = SplitLines(text);
    // Callbacks that allocate nothing; the receiver drops what it gets.
    const TLoadCallback load = [](int32_t, int32_t) { return true; };
    const TImportItemCallback item = [](std::unique_ptr<TParsedTransaction>) {};
    // This read passes no category, memorized or reset callbacks, so only the item callback and
    // progress run.
    auto read = [&] {
        return TQIFParser::ParseStrings(lines, "bank.qif", load, item, {}, {}, {}, "m/d/y", "");
    };
    // One whole read first: tables built once per process on first use are not steps of it.
    ASSERT_EQ(read(), 1);
    ParsedTransactionShutdown();
    ParsedTransactionStartup();
    // The allocations of the same record without its split lines, counted down by the hook.
    const TStrings unsplit = SplitLines("!Type:Bank\nD01/02/2020\nPA\nT-60\n");
    constexpr long kCountFrom = 1'000'000'000;
    FailAllocationAfter = kCountFrom;
    TQIFParser::ParseStrings(unsplit, "bank.qif", load, item, {}, {}, {}, "m/d/y", "");
    // The hook counts FailAllocationAfter down, so the difference is the number of allocations the
    // unsplit record takes.
    const long withoutParts = kCountFrom - FailAllocationAfter;
    FailAllocationAfter = -1;
    ParsedTransactionShutdown();
    ParsedTransactionStartup();
    // Memory runs out at the first allocation of the read, then at the second, and so on: from
    // then on every allocation fails, as it does when memory is gone, so freeing the record
    // must allocate nothing. The failure passes to the caller with the record and its parts
    // freed and no account left behind.
    int32_t failures = 0;
    // The loop stops at the first allowance with which the read completes without bad_alloc; every
    // earlier allowance counts as one failure.
    for (long allowed = 0;; ++allowed) {
        bool threw = false;
        FailAllocationAfter = allowed;
        FailAllocationsStay = true;
        try {
            read();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        FailAllocationAfter = -1;
        FailAllocationsStay = false;
        if (!threw) break;
        ++failures;
        // Every failed read must leave no account behind.
        ASSERT_TRUE(AllAccounts().empty()) << "after " << allowed << " allocations";
    }
    // At least one step inside each split part, past those of the bare record.
    EXPECT_GE(failures, withoutParts + 20);
}

TEST_F(QIFReaderTest, ExceptionFromTheFirstProgressCallStillGetsTheFinalCall) {
    std::vector<int32_t> modes;
    const TLoadCallback load = [&modes](int32_t mode, int32_t) -> bool {
        modes.push_back(mode);
        if (mode == 0) throw std::runtime_error("no progress bar");
        return true;
    };
    const TStrings lines = SplitLines("!Type:Bank\nPA\n^");
    // The start call throws, yet the final mode-2 call is still made, and no line is read or
    // delivered.
    EXPECT_THROW(
        TQIFParser::ParseStrings(lines, "bank.qif", load, R.Item(), {}, {}, {}, "m/d/y", ""),
        std::runtime_error);
    EXPECT_THAT(modes, ElementsAre(0, 2));
    EXPECT_TRUE(R.Items.empty());
}

TEST_F(QIFReaderTest, RemapOptionsApplyAtEveryFlush) {
    // With these settings, the payee takes the memo's text, the memo takes the payee's, the check
    // number is emptied and the category is kept.
    TQIFParser::SetRemap(RemapMemo, RemapPayee, RemapEmpty, RemapKeep);
    EXPECT_EQ(TQIFParser::RemapPayeeAs(), 2);
    EXPECT_EQ(TQIFParser::RemapCheckAs(), 5);
    ASSERT_EQ(Read("!Type:Bank\nPShop\nMnote\nN12\nLFood\n^\nPOther\n"), 2);
    EXPECT_EQ(R.Items[0]->Payee(), "note");
    EXPECT_EQ(R.Items[0]->Memo(), "Shop");
    EXPECT_EQ(R.Items[0]->CheckNum(), "");
    EXPECT_EQ(R.Items[0]->RawCategory(), "Food");
    // The last record, flushed at the end of input, is remapped too. It had no memo, so its payee
    // comes out empty and Other moves into the memo.
    EXPECT_EQ(R.Items[1]->Payee(), "");
    EXPECT_EQ(R.Items[1]->Memo(), "Other");
}

}  // namespace
