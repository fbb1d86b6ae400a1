// The OFX reader: statements in, accounts and delivered transactions out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "formats/OFXParser.h"
#include "model/DateUtils.h"
#include "model/FormatSettings.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"
#include "tests/TempFolder.h"

namespace {

// A zero date prints as "0", so a transaction with no date, or with an unreadable one, shows "0"
// in the summary.
std::string DateText(TDate d) { return d == 0 ? "0" : FormatDateTime("YYYYMMDD", d); }

std::string AmountText(const TParsedTransaction& t) {
    if (!t.HasAmount()) {
        return "-";
    }
    char buffer[32];
    // Adding 0.0 turns a negative zero into a positive zero, so "%g" prints "0" rather than "-0".
    std::snprintf(buffer, sizeof buffer, "%g", t.Amount() + 0.0);
    return buffer;
}

// One line per delivered transaction: row, account id/type code, date, amount, then
// payee|memo|reference|investment action.
std::string Summary(const std::vector<std::unique_ptr<TParsedTransaction>>& items) {
    std::string out;
    for (const auto& t : items) {
        // The account type appears as its numeric code. In the cases below, 1 is a bank statement,
        // 2 a card statement, 4 an investment statement and 0 an account created with no statement
        // type.
        out += std::to_string(t->Row()) + " " + t->AccountID() + "/" +
               std::to_string(t->AccountType()) + " " + DateText(t->Date()) + " " + AmountText(*t) +
               " " + t->Payee() + "|" + t->Memo() + "|" + t->Reference() + "|" +
               t->InvestmentAction() + "\n";
    }
    return out;
}

// Each test starts and ends with no account and no security registered.
class OFXReadTest : public ::testing::Test {
protected:
    // Calling shutdown before each test clears any accounts and securities still registered, so
    // AllAccounts() and SecuritiesIfAny() reflect this test alone.
    void SetUp() override { ParsedTransactionShutdown(); }
    void TearDown() override {
        // The delivered transactions are released before the registry is shut down.
        FItems.clear();
        ParsedTransactionShutdown();
    }

    // Without a load callback of its own, Read records each (mode, progress) pair and returns
    // true, so reading never stops early. The receiver keeps each delivered transaction in FItems
    // in delivery order.
    int32_t Read(std::string_view text, TLoadCallback load = {},
                 std::string filename = "/some/folder/statement.ofx") {
        FLines = SplitLines(text);
        if (!load) {
            load = [this](int32_t mode, int32_t progress) {
                FProgress.emplace_back(mode, progress);
                return true;
            };
        }
        return TOFXParser::ParseStrings(
            FLines, filename, load,
            [this](std::unique_ptr<TParsedTransaction> t) { FItems.push_back(std::move(t)); });
    }

    TStrings FLines;
    std::vector<std::unique_ptr<TParsedTransaction>> FItems;
    std::vector<std::pair<int32_t, int32_t>> FProgress;
};

// ---- statements in, transactions out ----

struct TReadCase {
    const char* name;
    const char* text;
    int32_t result;
    size_t accounts;  // accounts alive afterwards
    const char* summary;
    // When set: "AccountID|SubAccountID;" for each account alive afterwards, in order.
    const char* accountIds = nullptr;
};

// The accounts are listed in AllAccounts() order, each as "AccountID|SubAccountID;", so an account
// with no sub-account ends in "|;".
std::string AccountIds() {
    std::string out;
    for (const TParsedAccount* a : AllAccounts()) {
        out += a->AccountID() + "|" + a->SubAccountID() + ";";
    }
    return out;
}

// GoogleTest calls this overload when it prints a parameter, so a failing case is reported under
// its name rather than as raw bytes.
void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.name; }

class OFXReadCases : public OFXReadTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(OFXReadCases, Delivers) {
    const TReadCase& c = GetParam();
    // The result is the number of transactions added while reading. It can differ from the number
    // delivered, as the stop and throw tests below show.
    EXPECT_EQ(Read(c.text), c.result);
    EXPECT_EQ(Summary(FItems), c.summary);
    EXPECT_EQ(AllAccounts().size(), c.accounts);
    if (c.accountIds != nullptr) {
        EXPECT_EQ(AccountIds(), c.accountIds);
    }
}

// Row numbers run across the whole file, not per account. Text before the OFX or OFC marker is
// skipped. A card transfer target joins the card's account id as "X-A". A transaction still open
// when the text ends is dropped, whereas an empty closed block is added with no amount. An empty
// statement leaves no account behind. A statement end met outside a statement reopens one without
// an account type, which gives code 0. Tag names match in any case, but the root marker matches
// only in upper case.
INSTANTIATE_TEST_SUITE_P(
    Statements, OFXReadCases,
    ::testing::Values(
        TReadCase{"SgmlBankWithoutClosingTags", R"(OFXHEADER:100
DATA:OFXSGML
<STMTTRN><TRNAMT>999 before the marker
<OFX>
<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD
<BANKACCTFROM><BANKID>111<ACCTID>1234<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST><DTSTART>20170101
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20170115<TRNAMT>-12.50<FITID>F1<NAME>Shop<MEMO>Note
<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20170116120000<TRNAMT>100<FITID>F2<NAME>Pay
</BANKTRANLIST>
<LEDGERBAL><BALAMT>500<DTASOF>20170131</LEDGERBAL>
</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>
)",
                  2, 1,
                  "1 1234/1 20170115 -12.5 Shop|Note|F1|\n"
                  "2 1234/1 20170116 100 Pay||F2|\n"},
        TReadCase{"XmlTwoStatementsInFileOrder", R"(<?xml version="1.0"?>
<OFX><BANKMSGSRSV1>
<STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>A</ACCTID></BANKACCTFROM><BANKTRANLIST>
<STMTTRN><DTPOSTED>20170101</DTPOSTED><TRNAMT>1</TRNAMT></STMTTRN>
</BANKTRANLIST></STMTRS></STMTTRNRS>
<STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>B</ACCTID></BANKACCTFROM><BANKTRANLIST>
<STMTTRN><DTPOSTED>20170102</DTPOSTED><TRNAMT>2</TRNAMT></STMTTRN>
<STMTTRN><DTPOSTED>20170103</DTPOSTED><TRNAMT>3</TRNAMT></STMTTRN>
</BANKTRANLIST></STMTRS></STMTTRNRS>
</BANKMSGSRSV1></OFX>)",
                  3, 2,
                  "1 A/1 20170101 1 |||\n"
                  "2 B/1 20170102 2 |||\n"
                  "3 B/1 20170103 3 |||\n"},
        TReadCase{"EmptyStatementsLeaveNoAccount",
                  "<OFX><STMTRS><ACCTID>E1</STMTRS>"
                  "<STMTRS><ACCTID>F<STMTTRN><TRNAMT>5</STMTTRN></STMTRS>"
                  "<CCSTMTRS><ACCTID>E2</CCSTMTRS></OFX>",
                  1, 1, "1 F/1 0 5 |||\n"},
        TReadCase{"EmptyLastStatementAtEndOfText",
                  "<OFX><STMTRS><ACCTID>F<STMTTRN><TRNAMT>5</STMTTRN></STMTRS><STMTRS><ACCTID>E", 1,
                  1, "1 F/1 0 5 |||\n"},
        TReadCase{"StatementStartClosesUnclosedStatement",
                  "<OFX><STMTRS><ACCTID>A<STMTTRN><TRNAMT>1"
                  "<CCSTMTRS><ACCTID>B<STMTTRN><TRNAMT>2</CCSTMTRS></OFX>",
                  2, 2, "1 A/1 0 1 |||\n2 B/2 0 2 |||\n"},
        // The first card statement ends inside a CCACCTTO block; the next one's ACCTID is its
        // own account id, not a sub-account.
        TReadCase{"UnclosedCardStatementLeavesNoCCAcctToBehind",
                  "<OFX><CCSTMTRS><ACCTID>X<STMTTRN><TRNAMT>1<CCACCTTO><ACCTID>A"
                  "<CCSTMTRS><ACCTID>Y<STMTTRN><TRNAMT>2</CCSTMTRS></OFX>",
                  2, 2, "1 X-A/2 0 1 |||\n2 Y/2 0 2 |||\n", "X|A;Y|;"},
        TReadCase{"TransactionOpenAtEndIsDropped",
                  "<OFX><STMTRS><STMTTRN><TRNAMT>1<STMTTRN><TRNAMT>2", 1, 1, "1 /1 0 1 |||\n"},
        TReadCase{"EmptyTransactionBlockIsAdded",
                  "<OFX><STMTRS><STMTTRN></STMTTRN><STMTTRN><TRNAMT>0</STMTTRN></STMTRS>", 2, 1,
                  "1 /1 0 - |||\n2 /1 0 0 |||\n"},
        TReadCase{"TagsInAnyCaseMarkerOnlyUpper",
                  "<OFX><stmtrs><AcctId>x<stmttrn><trnamt>5<name>n</stmttrn></stmtrs>", 1, 1,
                  "1 x/1 0 5 n|||\n"},
        TReadCase{"LowerCaseMarkerReadsNothing", "<ofx><STMTRS><STMTTRN><TRNAMT>5</STMTRS>", 0, 0,
                  ""},
        TReadCase{"OfcRoot", "<OFC><ACCTSTMT><STMTRS><STMTTRN><TRNAMT>-3</STMTTRN></STMTRS></OFC>",
                  1, 1, "1 /1 0 -3 |||\n"},
        // An empty name is no part of an investment aggregate: "<>" opens nothing and "</>"
        // closes nothing, so the later amounts stay with the one transaction.
        TReadCase{"EmptyTagsOpenAndCloseNothing",
                  "<OFX><STMTRS><STMTTRN><TRNAMT>1<>x<TRNAMT>2</>y<TRNAMT>3</STMTTRN></STMTRS>", 1,
                  1, "1 /1 0 3 |||\n"},
        TReadCase{"BlankInsideTagMatchesNothing",
                  "<OFX><STMTRS><STMTTRN><TRNAMT>1</STMTTRN>< STMTTRN><TRNAMT>2</STMTRS>", 1, 1,
                  "1 /1 0 1 |||\n"},
        TReadCase{"NameSplitOverLines",
                  "<OFX><STMTRS><STMTTRN><NAME>Acme\nCorp\n<TRNAMT>1\n"
                  "</STMTTRN></STMTRS>",
                  1, 1, "1 /1 0 1 AcmeCorp|||\n"},
        TReadCase{"TagSplitOverLines", "<OFX><STMTRS><STMT\nTRN><TRNAMT>1</STMT\nTRN></STMTRS>", 1,
                  1, "1 /1 0 1 |||\n"},
        TReadCase{"AccountIdInsideTransactionReplacesStatementValue",
                  "<OFX><STMTRS><ACCTID>1<STMTTRN><TRNAMT>1</STMTTRN>"
                  "<STMTTRN><TRNAMT>2<BANKACCTTO><ACCTID>9</BANKACCTTO></STMTTRN></STMTRS>",
                  2, 1, "1 9/1 0 1 |||\n2 9/1 0 2 |||\n"},
        TReadCase{"CCAcctToSubAccountsAABA",
                  "<OFX><CCSTMTRS><CCACCTFROM><ACCTID>X</CCACCTFROM>"
                  "<STMTTRN><TRNAMT>1<CCACCTTO><ACCTID>A</CCACCTTO></STMTTRN>"
                  "<STMTTRN><TRNAMT>2<CCACCTTO><ACCTID>A</CCACCTTO></STMTTRN>"
                  "<STMTTRN><TRNAMT>3<CCACCTTO><ACCTID>B</CCACCTTO></STMTTRN>"
                  "<STMTTRN><TRNAMT>4<CCACCTTO><ACCTID>A</CCACCTTO></STMTTRN></CCSTMTRS>",
                  4, 3, "1 X-A/2 0 1 |||\n2 X-A/2 0 2 |||\n3 X-B/2 0 3 |||\n4 X-A/2 0 4 |||\n"},
        TReadCase{"InvestmentAggregatesAndTheirParts",
                  "<OFX><INVSTMTRS><INVACCTFROM><ACCTID>I</INVACCTFROM><INVTRANLIST>"
                  "<BUYMF><INVBUY><INVTRAN><FITID>B1<DTTRADE>20200102<DTSETTLE>20200105</INVTRAN>"
                  "<SECID><UNIQUEID>123<UNIQUEIDTYPE>CUSIP</SECID><UNITS>10<UNITPRICE>2.5"
                  "<TOTAL>-26</INVBUY></BUYMF>"
                  "<SELL><DTTRADE>20200110<TOTAL>5</SELL>"
                  "<INVBANKTRAN><STMTTRN><DTPOSTED>20200111<TRNAMT>7</STMTTRN></INVBANKTRAN>"
                  "<INCOME><DTTRADE>20200112<TOTAL>3"
                  "<REINVEST><DTTRADE>20200113<TOTAL>-3</REINVEST>"
                  "</INVTRANLIST></INVSTMTRS>",
                  5, 1,
                  "1 I/4 20200105 -26 ||B1|BUYMF\n"
                  "2 I/4 20200110 5 |||SELL\n"
                  "3 I/4 20200111 7 |||\n"
                  "4 I/4 20200112 3 |||INCOME\n"
                  "5 I/4 20200113 -3 |||REINVEST\n"},
        TReadCase{"EntitiesInNameAndMemoOnly",
                  "<OFX><STMTRS><STMTTRN><NAME>A&amp;B &AMP; C<MEMO>x&Amp;amp;y &lt;"
                  "<FITID>1&amp;2</STMTTRN></STMTRS>",
                  1, 1, "1 /1 0 - A&B & C|x&amp;y &lt;|1&amp;2|\n"},
        TReadCase{"LaterOfAmountAndTotalWins",
                  "<OFX><STMTRS><STMTTRN><TRNAMT>5<TOTAL>-7</STMTTRN>"
                  "<STMTTRN><TOTAL>-7<TRNAMT>(8)</STMTTRN></STMTRS>",
                  2, 1, "1 /1 0 -7 |||\n2 /1 0 -8 |||\n"},
        TReadCase{"MemoEnhancedBeforeDelivery",
                  "<OFX><STMTRS><STMTTRN><NAME>DEBIT PURCHASE<MEMO>WALMART  #12</STMTTRN>"
                  "</STMTRS>",
                  1, 1, "1 /1 0 - WALMART #12|WALMART #12||\n"},
        TReadCase{"ElementsOutsideStatementIgnored",
                  "<OFX><STMTTRN><TRNAMT>1</STMTTRN><ACCTID>x<LEDGERBAL><BALAMT>5</OFX>", 0, 0, ""},
        TReadCase{"StatementEndOutsideStatementReopensWithoutAccount",
                  "<OFX></STMTRS><ACCTID>lost<STMTTRN><TRNAMT>1</STMTTRN></STMTRS>", 1, 1,
                  "1 /0 0 1 |||\n"}));

// ---- the state machine on its own ----

// The flag transitions, pair by pair: statement and transaction mode, the request to process
// the same pair again, the accounts kept and the transactions added.
TEST_F(OFXReadTest, MachineTransitions) {
    // Each step records the flags and counts expected right after that single tag has been
    // processed.
    struct TStep {
        const char* tag;
        bool statement, transaction, again;
        size_t accounts;
        int32_t count;
    };
    // Trace: the third "<STMTTRN>" completes the open transaction (count 1) and asks for a second
    // pass, which the next step performs. "<SELLMF>" opens a transaction that "<CCSTMTRS>" later
    // completes as count 3. The final "</INVSTMTRS>" completes the reopened statement's
    // transaction (count 4) and creates its account only then, giving two accounts.
    const TStep steps[] = {
        {"<STMTRS>", true, false, false, 1, 0},
        {"<STMTTRN>", true, true, false, 1, 0},
        {"<STMTTRN>", true, false, true, 1, 1},  // completes the open one, then again
        {"<STMTTRN>", true, true, false, 1, 1},
        {"</STMTTRN>", true, false, false, 1, 2},
        {"</STMTTRN>", true, false, false, 1, 2},  // nothing open: nothing happens
        {"<SELLMF>", true, true, false, 1, 2},
        {"<CCSTMTRS>", false, false, true, 1, 3},  // closes the statement, then again
        {"<CCSTMTRS>", true, false, false, 2, 3},
        {"</CCSTMTRS>", false, false, false, 1, 3},  // the empty card account goes
        {"</STMTRS>", true, false, false, 1, 3},     // reopens without an account
        {"<STMTTRN>", true, true, false, 1, 3},
        {"</INVSTMTRS>", false, false, false, 2, 4},  // any end tag closes; an account on demand
    };
    TOFXStatementMachine machine("f.ofx");
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.tag);
        // ProcessAgain stays set until it is cleared, so clearing it before every tag makes the
        // check report only the current step.
        machine.ClearProcessAgain();
        // The value is always empty here, so these steps test tag handling alone, never element
        // content.
        machine.Process(step.tag, "");
        EXPECT_EQ(machine.InStatement(), step.statement);
        EXPECT_EQ(machine.InTransaction(), step.transaction);
        EXPECT_EQ(machine.ProcessAgain(), step.again);
        EXPECT_EQ(machine.FileAccounts().size(), step.accounts);
        EXPECT_EQ(machine.Count(), step.count);
    }
    ASSERT_EQ(machine.FileAccounts().size(), 2u);
    // Two completed "<STMTTRN>" blocks plus the "<SELLMF>" closed by the card statement's start
    // give the first account its three transactions.
    EXPECT_EQ(machine.FileAccounts()[0]->Transactions().size(), 3u);
    // The account created on demand at the end tag belongs to the statement that "</STMTRS>"
    // reopened, which had no type, so its code is 0.
    EXPECT_EQ(machine.FileAccounts()[1]->AccountType(), 0);
}

// ---- account fields ----

TEST_F(OFXReadTest, AccountFieldsFromStatementNotFromSignOn) {
    // The sign-on block carries its own ORG, FID and INTU.BID, and the test expects none of them
    // to reach the account. The trailing blank after "4111" is also expected to be trimmed.
    Read(R"(<OFX><SIGNONMSGSRSV1><SONRS><FI><ORG>Sign-on Bank<FID>999</FI><INTU.BID>1</SONRS>
</SIGNONMSGSRSV1><CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>CAD
<CCACCTFROM><ACCTID>4111 <BANKID>22<BRANCHID>33</CCACCTFROM>
<STMTTRN><TRNAMT>1<ORG>Statement Org<FID>77<INTU.BID>55</STMTTRN>
</CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>)",
         {}, "C:\\not a folder here/x/card.qfx");
    ASSERT_EQ(AllAccounts().size(), 1u);
    const TParsedAccount& a = *AllAccounts()[0];
    // Only "card.qfx", the part after the final '/', is kept as the file name.
    EXPECT_EQ(a.AccountID(), "4111");
    EXPECT_EQ(a.BankID(), "22");
    EXPECT_EQ(a.BranchID(), "33");
    EXPECT_EQ(a.Currency(), "CAD");
    // A card statement with no ACCTTYPE gets code 2 and the raw type "Credit Card".
    EXPECT_EQ(a.AccountType(), 2);
    EXPECT_EQ(a.AccountRawType(), "Credit Card");
    EXPECT_EQ(a.FinancialOrganization(), "Statement Org");
    EXPECT_EQ(a.FinancialOrganizationID(), "77");
    EXPECT_EQ(a.IntuBID(), "55");
    EXPECT_EQ(a.FileName(), "card.qfx");
}

TEST_F(OFXReadTest, AccountTypeTextSetsNameRawTypeAndCode) {
    Read(
        "<OFX><STMTRS><ACCTTYPE>SAVINGS<STMTTRN><TRNAMT>1</STMTTRN></STMTRS>"
        "<INVSTMTRS><STMTTRN><TRNAMT>1</STMTTRN></INVSTMTRS>"
        "<STMTRS><ACCTTYPE>MONEYMRKT<STMTTRN><TRNAMT>1</STMTTRN></STMTRS>");
    ASSERT_EQ(AllAccounts().size(), 3u);
    EXPECT_EQ(AllAccounts()[0]->AccountName(), "SAVINGS");
    EXPECT_EQ(AllAccounts()[0]->AccountRawType(), "SAVINGS");
    // SAVINGS gives code 8 and is copied into both name and raw type. An investment statement gets
    // "Investment" and code 4, and MONEYMRKT falls to code 0.
    EXPECT_EQ(AllAccounts()[0]->AccountType(), 8);
    EXPECT_EQ(AllAccounts()[1]->AccountRawType(), "Investment");
    EXPECT_EQ(AllAccounts()[1]->AccountType(), 4);
    EXPECT_EQ(AllAccounts()[2]->AccountType(), 0);
}

TEST_F(OFXReadTest, SubAccountCopiesIdentificationButNotOrganisationOrBalance) {
    Read(
        "<OFX><CCSTMTRS><CURDEF>EUR<ACCTID>X<BANKID>B<BRANCHID>R<INTU.BID>I<ORG>O<FID>F"
        "<ACCTTYPE>CREDITCARD<LEDGERBAL><BALAMT>10</LEDGERBAL>"
        "<STMTTRN><CCACCTTO><ACCTID>A</CCACCTTO></STMTTRN>"
        "<STMTTRN><CCACCTTO><ACCTID>B</CCACCTTO></STMTTRN></CCSTMTRS>");
    // Two different transfer targets under one card statement yield two accounts that share
    // account id "X".
    ASSERT_EQ(AllAccounts().size(), 2u);
    const TParsedAccount& b = *AllAccounts()[1];
    EXPECT_EQ(AllAccounts()[0]->SubAccountID(), "A");
    EXPECT_EQ(b.SubAccountID(), "B");
    EXPECT_EQ(b.AccountID(), "X");
    EXPECT_EQ(b.AccountName(), "CREDITCARD");
    EXPECT_EQ(b.AccountRawType(), "CREDITCARD");
    EXPECT_EQ(b.AccountType(), 2);
    EXPECT_EQ(b.Currency(), "EUR");
    EXPECT_EQ(b.BankID(), "B");
    EXPECT_EQ(b.BranchID(), "R");
    EXPECT_EQ(b.IntuBID(), "I");
    // A sub-account copies the identifying fields and the account type, but it starts with no
    // organisation, organisation id or balance.
    EXPECT_EQ(b.FinancialOrganization(), "");
    EXPECT_EQ(b.FinancialOrganizationID(), "");
    EXPECT_EQ(b.RawBalance(), "");
}

TEST_F(OFXReadTest, LedgerBalanceTakesTheLocaleSeparatorOnce) {
    struct TCase {
        char separator;
        const char* balance;
        const char* raw;
    };
    // Only the first '.' is replaced by the locale separator. With ',' as separator, "1.000.50"
    // becomes "1,000.50", and "-7", which has no '.', stays unchanged.
    for (const TCase& c : {TCase{',', "12.50", "12,50"}, TCase{',', "1.000.50", "1,000.50"},
                           TCase{'.', "12.50", "12.50"}, TCase{',', "-7", "-7"}}) {
        SCOPED_TRACE(c.balance);
        // The fixture runs SetUp and TearDown only once per test, so each case calls them itself
        // to begin with an empty registry.
        SetUp();
        TFormatSettings settings = FormatSettings();
        settings.DecimalSeparator = c.separator;
        // The guard installs these settings for the case and restores the previous ones when it
        // leaves scope.
        TFormatSettingsGuard guard(settings);
        // Only the ledger balance counts: the available balance after it does not.
        Read(std::string("<OFX><STMTRS><LEDGERBAL><BALAMT>") + c.balance +
             "</LEDGERBAL><AVAILBAL><BALAMT>1</AVAILBAL><STMTTRN><TRNAMT>1</STMTRS></OFX>");
        ASSERT_EQ(AllAccounts().size(), 1u);
        EXPECT_EQ(AllAccounts()[0]->RawBalance(), c.raw);
        TearDown();
    }
}

TEST_F(OFXReadTest, AvailableBalanceEndsALedgerBalanceLeftOpen) {
    // SGML files may leave elements unclosed: the available balance's amount is not the ledger's.
    Read(
        "<OFX><STMTRS><LEDGERBAL><BALAMT>100<DTASOF>20200101"
        "<AVAILBAL><BALAMT>7<DTASOF>20200101<STMTTRN><TRNAMT>1</STMTRS></OFX>");
    ASSERT_EQ(AllAccounts().size(), 1u);
    // The ledger balance stays "100", so the available balance's "<BALAMT>7" does not overwrite
    // it.
    EXPECT_EQ(AllAccounts()[0]->RawBalance(), "100");
}

// The closing balance belongs to the newest transaction: the last one of a statement that
// lists the oldest first, the first one of a statement that lists the newest first. A statement
// whose first and last transactions share a date lists the oldest first.
TEST_F(OFXReadTest, BalanceRunsFromTheClosingBalanceInDateOrder) {
    struct TCase {
        const char* name;
        const char* transactions;
        std::vector<double> balances;
    };
    // With a closing balance of 100 and oldest-first order, the last transaction (5) holds 100,
    // the one before it holds 100-5=95, and the first holds 95-(-30)=125. Newest first yields the
    // same values in reverse. On one shared day the list counts as oldest first: the last (-30)
    // holds 100, and the first holds 100+30=130.
    const TCase cases[] = {
        {"oldest first",
         "<STMTTRN><DTPOSTED>20200101<TRNAMT>10<STMTTRN><DTPOSTED>20200102<TRNAMT>-30"
         "<STMTTRN><DTPOSTED>20200103<TRNAMT>5",
         {125, 95, 100}},
        {"newest first",
         "<STMTTRN><DTPOSTED>20200103<TRNAMT>5<STMTTRN><DTPOSTED>20200102<TRNAMT>-30"
         "<STMTTRN><DTPOSTED>20200101<TRNAMT>10",
         {100, 95, 125}},
        {"first and last on one day",
         "<STMTTRN><DTPOSTED>20200101<TRNAMT>10<STMTTRN><DTPOSTED>20200101<TRNAMT>-30",
         {130, 100}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown clears FItems and the registry before SetUp, so each case's balances come from
        // its own statement alone.
        TearDown();
        SetUp();
        Read(std::string("<OFX><STMTRS><LEDGERBAL><BALAMT>100</LEDGERBAL>") + c.transactions +
             "</STMTRS></OFX>");
        std::vector<double> balances;
        for (const auto& t : FItems) balances.push_back(t->Balance());
        EXPECT_EQ(balances, c.balances);
    }
}

// ---- transaction elements ----

TEST_F(OFXReadTest, DatesByPresenceNotValidity) {
    Read(
        "<OFX><STMTRS>"
        "<STMTTRN><DTPOSTED>20170115<DTUSER>20170110</STMTTRN>"
        "<STMTTRN><DTSETTLE>20170120</STMTTRN>"
        "<STMTTRN><DTPOSTED>bad<DTUSER>20170110</STMTTRN>"
        "<STMTTRN><DTPOSTED>20170301</STMTTRN>"
        "<STMTTRN><DTPOSTED>20170115093045.500[-5:EST]<DTTRADE>20170114</STMTTRN>"
        "</STMTRS>");
    // Item 0 has posted and user dates: settle and trade dates take the posted date. Item 1 has
    // only a settle date, and that date fills the posted, user and trade dates. Item 2's
    // unreadable posted date gives 0 while its user date is still read.
    ASSERT_EQ(FItems.size(), 5u);
    const TDate jan15 = EncodeDate(2017, 1, 15);
    EXPECT_EQ(FItems[0]->Date(), jan15);
    EXPECT_EQ(FItems[0]->InitiatedDate(), EncodeDate(2017, 1, 10));
    EXPECT_EQ(FItems[0]->SettleDate(), jan15);
    EXPECT_EQ(FItems[0]->TradeDate(), jan15);
    const TDate jan20 = EncodeDate(2017, 1, 20);
    EXPECT_EQ(FItems[1]->Date(), jan20);
    EXPECT_EQ(FItems[1]->SettleDate(), jan20);
    EXPECT_EQ(FItems[1]->InitiatedDate(), jan20);
    EXPECT_EQ(FItems[1]->TradeDate(), jan20);
    EXPECT_EQ(FItems[2]->Date(), 0);
    EXPECT_EQ(FItems[2]->InitiatedDate(), EncodeDate(2017, 1, 10));
    // No user date of its own after one that had one.
    EXPECT_EQ(FItems[3]->InitiatedDate(), EncodeDate(2017, 3, 1));
    // The time of day as written; the zone is ignored.
    int32_t h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(FItems[4]->Date(), h, n, s, ms);
    EXPECT_EQ(std::trunc(FItems[4]->Date()), jan15);
    // The time is packed as hhmmssmmm, so 09:30:45.500 gives 9*10000000 + 30*100000 + 45*1000 +
    // 500 = 93045500.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 93045500);
    EXPECT_EQ(FItems[4]->TradeDate(), EncodeDate(2017, 1, 14));
}

TEST_F(OFXReadTest, InvestmentElements) {
    Read(
        "<OFX><INVSTMTRS><SELLOPT><INVSELL><SECID><UNIQUEIDTYPE>CUSIP</SECID><UNITS>-2"
        "<UNITPRICE>1.25<COMMISSION>0.5<FEES>0.25<MARKUP>0.1<TOTAL>249.5<CHECKNUM>7"
        "<TRNTYPE>x<OPTSELLTYPE>SELLTOCLOSE</INVSELL></SELLOPT>"
        "<BUYOPT><SECID><UNIQUEID>XYZ</SECID><OPTBUYTYPE>BUYTOOPEN</BUYOPT></INVSTMTRS>");
    ASSERT_EQ(FItems.size(), 2u);
    const TParsedTransaction& sell = *FItems[0];
    EXPECT_EQ(sell.InvestmentAction(), "SELLOPT");
    EXPECT_EQ(sell.Quantity(), -2);
    EXPECT_EQ(sell.Price(), 1.25);
    EXPECT_EQ(sell.Commission(), 0.5);
    EXPECT_EQ(sell.Fees(), 0.25);
    EXPECT_EQ(sell.Markup(), 0.1);
    EXPECT_EQ(sell.AmountIn(), 249.5);
    EXPECT_EQ(sell.CheckNum(), "7");
    EXPECT_EQ(sell.TransType(), "x");
    EXPECT_EQ(sell.OptionSellType(), "SELLTOCLOSE");
    // An id type without an id sets neither.
    EXPECT_EQ(sell.SecurityID(), "");
    EXPECT_EQ(sell.SecurityType(), "");
    const TParsedTransaction& buy = *FItems[1];
    EXPECT_EQ(buy.OptionBuyType(), "BUYTOOPEN");
    EXPECT_EQ(buy.SecurityID(), "XYZ");
    // A security id without an id type keeps the id and leaves the type empty.
    EXPECT_EQ(buy.SecurityType(), "");
}

TEST_F(OFXReadTest, SecurityListRegistersAtEachSecInfoEnd) {
    Read(R"(<OFX><INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><INVTRANLIST>
<BUYMF><SECID><UNIQUEID>111<UNIQUEIDTYPE>CUSIP</SECID><TOTAL>-1</BUYMF>
</INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>
<SECLISTMSGSRSV1><SECLIST>
<MFINFO><SECINFO><SECID><UNIQUEID>111<UNIQUEIDTYPE>CUSIP</SECID><SECNAME>Fund A<TICKER>FA</SECINFO></MFINFO>
<OPTINFO><SECINFO><SECID><UNIQUEID>222<UNIQUEIDTYPE>CUSIP</SECID><SECNAME>Opt B</SECINFO>
<SECID><UNIQUEID>333<UNIQUEIDTYPE>CUSIP</SECID></OPTINFO>
<STOCKINFO><SECINFO><SECID><UNIQUEID>444<UNIQUEIDTYPE>ISIN</SECID><SECNAME>Stock D</SECINFO></STOCKINFO>
<STOCKINFO><SECINFO><SECID><UNIQUEID>666<UNIQUEIDTYPE>CUSIP</SECID><SECNAME>S&amp;P 500 &AMP; Co &lt;1&gt;</SECINFO></STOCKINFO>
<OTHERINFO><SECINFO><SECNAME>No id</SECINFO></OTHERINFO>
<STOCKINFO><SECINFO><SECID><UNIQUEID>555</SECID><SECNAME>Late E<TICKER>E
</SECLIST></SECLISTMSGSRSV1></OFX>)");
    // The transactions come first in the text, but the security list fills in their names
    // afterwards.
    const TSecurityList* list = SecuritiesIfAny();
    ASSERT_NE(list, nullptr);
    std::string keys;
    for (int32_t i = 0; i < list->Count(); ++i) {
        // Each key is the id type and the id joined by ':'. An id with no type gets the type
        // "INTERNAL", as 555 shows, and a SECINFO with no id is not registered at all.
        keys += list->Key(i) + "=" + list->Item(i).Name + "/" + list->Item(i).Ticker + ";";
    }
    // 333 read after Opt B's end is replaced by Stock D's id; Late E goes in at the list's end.
    // A name is decoded as payees and memos are: only "&amp;", in any letter case.
    EXPECT_EQ(keys,
              "CUSIP:111=Fund A/FA;CUSIP:222=Opt B/;ISIN:444=Stock D/;"
              "CUSIP:666=S&P 500 & Co &lt;1&gt;/;INTERNAL:555=Late E/E;");
    // The list follows the statement, yet the transaction is filled in at delivery.
    ASSERT_EQ(FItems.size(), 1u);
    // The name and ticker come from the list entry whose key matches the transaction's CUSIP 111.
    EXPECT_EQ(FItems[0]->SecurityName(), "Fund A");
    EXPECT_EQ(FItems[0]->Ticker(), "FA");
}

// ---- callbacks ----

TEST_F(OFXReadTest, ProgressCallsInOrder) {
    const int32_t result = Read(
        "<OFX><STMTRS><STMTTRN><TRNAMT>1<STMTTRN><TRNAMT>2</STMTRS>"
        "<STMTRS><STMTTRN><TRNAMT>3</STMTRS></OFX>");
    EXPECT_EQ(result, 3);
    ASSERT_GE(FProgress.size(), 4u);
    // Mode 0 opens the run with progress 0, and mode 2 closes it, also with progress 0.
    EXPECT_EQ(FProgress.front(), std::make_pair(0, 0));
    EXPECT_EQ(FProgress.back(), std::make_pair(2, 0));
    // Reading steps report the count so far, never decreasing; then one call per delivered
    // transaction with its position in its account.
    const std::vector<std::pair<int32_t, int32_t>> delivery{{1, 0}, {1, 1}, {1, 0}, {2, 0}};
    // The array must hold more than the four delivery-and-end calls plus the opening one, so at
    // least one reading step lies between them.
    ASSERT_GT(FProgress.size(), delivery.size() + 1);
    EXPECT_TRUE(std::equal(delivery.begin(), delivery.end(), FProgress.end() - 4));
    int32_t last = 0;
    // The indexes skip the opening call and the four trailing ones, which leaves only the reading
    // steps.
    for (size_t i = 1; i + 4 < FProgress.size(); ++i) {
        EXPECT_EQ(FProgress[i].first, 1);
        EXPECT_GE(FProgress[i].second, last);
        last = FProgress[i].second;
    }
    // The last reading step reports all three transactions added.
    EXPECT_EQ(last, 3);
}

TEST_F(OFXReadTest, FinalTagWithNothingAfterItIsNotProcessed) {
    // The text ends before "</STMTRS>" gets a value, so the open transaction is dropped.
    EXPECT_EQ(Read("<OFX><STMTRS><STMTTRN><TRNAMT>1<STMTTRN><TRNAMT>2</STMTRS>"), 1);
    EXPECT_EQ(Summary(FItems), "1 /1 0 1 |||\n");
}

TEST_F(OFXReadTest, StopWhileReadingStillDeliversWhatWasAdded) {
    const int32_t result =
        Read("<OFX><STMTRS><STMTTRN><TRNAMT>1<STMTTRN><TRNAMT>2</STMTRS><STMTRS><STMTTRN><TRNAMT>3",
             [this](int32_t mode, int32_t progress) {
                 FProgress.emplace_back(mode, progress);
                 // Reading stops at the step that reports one transaction, and only while nothing
                 // has been delivered. A delivery call never stops reading, because by then FItems
                 // is no longer empty.
                 return !(mode == 1 && progress == 1 && FItems.empty());
             });
    // The second transaction was still open when reading stopped, so only the first was added, and
    // it is delivered anyway.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Summary(FItems), "1 /1 0 1 |||\n");
    EXPECT_EQ(FProgress.back(), std::make_pair(2, 0));
}

TEST_F(OFXReadTest, StopAtFirstStepReadsNothing) {
    const int32_t result =
        Read("<OFX><STMTRS><STMTTRN><TRNAMT>1</STMTRS>", [this](int32_t mode, int32_t progress) {
            FProgress.emplace_back(mode, progress);
            // Every reading step answers false, so reading ends at the first one, with progress 0.
            // The closing mode 2 call still runs.
            return mode != 1;
        });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(FItems.empty());
    // Nothing was added, so no account survives.
    EXPECT_TRUE(AllAccounts().empty());
    EXPECT_EQ(FProgress, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {2, 0}}));
}

TEST_F(OFXReadTest, StopDuringDeliveryMovesOnToTheNextAccount) {
    bool stopped = false;
    const int32_t result = Read(
        "<OFX><STMTRS><STMTTRN><TRNAMT>1<STMTTRN><TRNAMT>2<STMTTRN><TRNAMT>3</STMTRS>"
        "<STMTRS><STMTTRN><TRNAMT>4<STMTTRN><TRNAMT>5<STMTTRN><TRNAMT>6</STMTRS></OFX>",
        [&](int32_t mode, int32_t) {
            // This returns false once, right after the second delivery, which skips the rest of
            // the first account. Delivery then resumes with the second account.
            if (mode == 1 && FItems.size() == 2 && !stopped) {
                stopped = true;
                return false;
            }
            return true;
        });
    // The result counts the six transactions added while reading, not the five delivered.
    EXPECT_EQ(result, 6);
    EXPECT_EQ(Summary(FItems),
              "1 /1 0 1 |||\n2 /1 0 2 |||\n4 /1 0 4 |||\n5 /1 0 5 |||\n6 /1 0 6 |||\n");
    // The third stays with its account, which still owns it.
    ASSERT_EQ(AllAccounts().size(), 2u);
    TParsedTransaction* kept = AllAccounts()[0]->Transactions().Last();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Row(), 3);
    // The skipped third transaction is never handed out, so its account keeps it and still owns
    // it.
    EXPECT_TRUE(kept->OwnedByAccount());
}

TEST_F(OFXReadTest, ItemCallbackThatThrowsEndsReadingAfterTheFinalSteps) {
    FLines = SplitLines("<OFX><STMTRS><STMTTRN><TRNAMT>1<STMTTRN><TRNAMT>2</STMTRS><STMTRS></OFX>");
    int32_t delivered = 0;
    const auto view = [&](std::unique_ptr<TParsedTransaction> t) {
        // The second delivery throws before it stores anything, so FItems keeps only the first
        // transaction.
        if (++delivered == 2) {
            throw std::runtime_error("receiver full");
        }
        FItems.push_back(std::move(t));
    };
    const auto load = [this](int32_t mode, int32_t progress) {
        FProgress.emplace_back(mode, progress);
        return true;
    };
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the message and then rethrows, so the outer EXPECT_THROW
                // still sees a std::runtime_error.
                TOFXParser::ParseStrings(FLines, "f.ofx", load, view);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "receiver full");
                throw;
            }
        },
        std::runtime_error);
    // The closing mode 2 call runs even though the receiver threw.
    EXPECT_EQ(FProgress.back(), std::make_pair(2, 0));
    EXPECT_EQ(FItems.size(), 1u);
    // The account of the empty last statement is gone; the first one lives on.
    EXPECT_EQ(AllAccounts().size(), 1u);
}

TEST_F(OFXReadTest, LoadCallbackThatThrowsWhileReading) {
    FLines = SplitLines("<OFX><STMTRS><STMTTRN><TRNAMT>1</STMTTRN><STMTRS>x<STMTTRN>");
    std::vector<int32_t> modes;
    const auto load = [&](int32_t mode, int32_t progress) {
        modes.push_back(mode);
        // The throw happens while reading, at the step that reports one transaction.
        if (mode == 1 && progress == 1) {
            throw std::logic_error("stop");
        }
        return true;
    };
    EXPECT_THROW(TOFXParser::ParseStrings(FLines, "f.ofx", load, {}), std::logic_error);
    // The closing mode 2 call runs before the exception leaves ParseStrings.
    EXPECT_EQ(modes.back(), 2);
    // Nothing was delivered: the transaction stays with its account.
    ASSERT_EQ(AllAccounts().size(), 1u);
    // No receiver was given and delivery never took place, so the added transaction remains in its
    // account.
    EXPECT_EQ(AllAccounts()[0]->Transactions().size(), 1u);
}

TEST_F(OFXReadTest, AbsentCallbacksGoOnAndKeepTransactionsInTheirAccounts) {
    FLines = SplitLines("<OFX><STMTRS><STMTTRN><TRNAMT>1<STMTTRN><TRNAMT>2</STMTRS></OFX>");
    // Without a load callback, reading runs to the end; the two added transactions are counted and
    // stay in the account, which still owns them.
    EXPECT_EQ(TOFXParser::ParseStrings(FLines, "f.ofx", {}, {}), 2);
    ASSERT_EQ(AllAccounts().size(), 1u);
    const TTransactionList& list = AllAccounts()[0]->Transactions();
    ASSERT_EQ(list.size(), 2u);
    for (TParsedTransaction* t : list) {
        EXPECT_TRUE(t->OwnedByAccount());
    }
}

TEST_F(OFXReadTest, ReceiverThatFreesAtOnce) {
    FLines =
        SplitLines("<OFX><STMTRS><STMTTRN><TRNAMT>1<STMTTRN><TRNAMT>2<STMTTRN></STMTRS></OFX>");
    int32_t seen = 0;
    // The receiver lets each unique_ptr go at once, so each transaction is destroyed as soon as it
    // is handed over.
    EXPECT_EQ(TOFXParser::ParseStrings(FLines, "f.ofx", {},
                                       [&](std::unique_ptr<TParsedTransaction>) { ++seen; }),
              3);
    EXPECT_EQ(seen, 3);
    // Each left its account as it went; the account, empty at the end, is discarded.
    EXPECT_TRUE(AllAccounts().empty());
}

TEST_F(OFXReadTest, WriterOptionsDoNotChangeWhatIsRead) {
    const char* text = "<OFX><STMTRS><STMTTRN><TRNAMT>1<NAME>a<MEMO>b</STMTRS></OFX>";
    Read(text);
    const std::string with = Summary(FItems);
    TearDown();
    SetUp();
    // Split handling is a writer option: reading the same text with it off must give the same
    // summary. It is switched back on because this fixture does not restore writer options.
    TOFXParser::MakeSplitTransactionsSeparate(false);
    Read(text);
    TOFXParser::MakeSplitTransactionsSeparate(true);
    // Both summaries come from the same text, so any difference would come from the switch.
    EXPECT_EQ(Summary(FItems), with);
}

// ---- dates and entities ----

struct TDateCase {
    const char* text;
    char separator;
    // The numeric fields give the expected date and time; a year of 0 means the conversion must
    // return 0.
    int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;  // y == 0: the result is 0
};

// The case prints as its text and separator, so a failing case is reported by its input rather
// than as raw bytes.
void PrintTo(const TDateCase& c, std::ostream* os) { *os << '"' << c.text << "\" " << c.separator; }

class OFXStrToDateCases : public ::testing::TestWithParam<TDateCase> {};

TEST_P(OFXStrToDateCases, Converts) {
    const TDateCase& c = GetParam();
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = c.separator;
    // The decimal separator from the format settings decides whether a fractional second is read,
    // as the ',' cases below show.
    TFormatSettingsGuard guard(settings);
    const TDate value = TOFXParser::OFXStrToDate(c.text);
    if (c.y == 0) {
        EXPECT_EQ(value, 0);
        return;
    }
    TDate expected = 0;
    // The expected value is built with TryEncodeDateTime, so the comparison covers the time of day
    // as well as the date.
    ASSERT_TRUE(TryEncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms, expected));
    EXPECT_EQ(value, expected);
}

// Only with '.' as the separator is ".500" read as 500 ms; with ',' both ".500" and ",500" give 0
// ms. Four fraction digits give 999, a non-digit fraction gives 0 ms, and ".5e3" rejects the whole
// value. A bracketed zone is ignored, an hour alone is accepted, and digits past the seconds
// without a '.' give 0 ms. An invalid month, day, hour or year 0000 gives 0, as do hyphens, short
// text or a leading '['.
INSTANTIATE_TEST_SUITE_P(
    Dates, OFXStrToDateCases,
    ::testing::Values(TDateCase{"20170115", '.', 2017, 1, 15, 0, 0, 0, 0},
                      TDateCase{"20170115093045.500[-5:EST]", '.', 2017, 1, 15, 9, 30, 45, 500},
                      TDateCase{"20170115093045.500[-5:EST]", ',', 2017, 1, 15, 9, 30, 45, 0},
                      TDateCase{"20170115093045,500", ',', 2017, 1, 15, 9, 30, 45, 0},
                      TDateCase{"20170115093045.9999", '.', 2017, 1, 15, 9, 30, 45, 999},
                      TDateCase{"20170115093045.x", '.', 2017, 1, 15, 9, 30, 45, 0},
                      TDateCase{"20170115093045.5e3", '.', 0},
                      TDateCase{"20170115[0:GMT]", '.', 2017, 1, 15, 0, 0, 0, 0},
                      TDateCase{"20170115120000[+13.75:X.Y]", '.', 2017, 1, 15, 12, 0, 0, 0},
                      TDateCase{"2017011509", '.', 2017, 1, 15, 9, 0, 0, 0},
                      TDateCase{"20170115093045123", '.', 2017, 1, 15, 9, 30, 45, 0},
                      TDateCase{"00010101", '.', 1, 1, 1, 0, 0, 0, 0},
                      TDateCase{"99991231235959.999", '.', 9999, 12, 31, 23, 59, 59, 999},
                      TDateCase{"201701", '.', 0}, TDateCase{"20171301", '.', 0},
                      TDateCase{"20170230", '.', 0}, TDateCase{"", '.', 0},
                      TDateCase{"no digits", '.', 0}, TDateCase{"20170115250000", '.', 0},
                      TDateCase{"2017-01-15", '.', 0}, TDateCase{"00000101", '.', 0},
                      TDateCase{"1.5", '.', 0}, TDateCase{"[20170115]", '.', 0},
                      // Read by characters, the hour is "é0": no date. Read by bytes past the
                      // eighth, it would be 00:09:30.
                      TDateCase{"20170115\xC3\xA9"
                                "0930",
                                '.', 0}));

TEST(OFXSpecialCharacters, OnlyAmpIsReplacedInAnyCase) {
    struct TCase {
        const char* in;
        const char* out;
    };
    for (const TCase& c :
         {TCase{"A&amp;B", "A&B"}, TCase{"&AMP;&aMp;", "&&"}, TCase{"&amp;amp;", "&amp;"},
          TCase{"&lt;&gt;&quot;", "&lt;&gt;&quot;"}, TCase{"&amp", "&amp"}, TCase{"", ""},
          TCase{"\xC3\xA9&amp;\xC3\xA9", "\xC3\xA9&\xC3\xA9"}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ConvertSpecialCharacters(c.in), c.out);
    }
}

}  // namespace

// ---- files ----

// Each case writes in a folder of its own (cases run in parallel, each as its own process).
class OFXFileTest : public OFXReadTest {
protected:
    // Payee writes the bytes to a file and clears earlier results and registrations. It then reads
    // the file with no load callback and returns the single transaction's payee, or "(n)" when n
    // transactions other than one were delivered.
    std::string Payee(const std::string& bytes) {
        FFolder.Write("statement.ofx", bytes);
        FItems.clear();
        ParsedTransactionShutdown();
        TOFXParser::ParseFile(
            (FFolder / "statement.ofx").string(), nullptr,
            [this](std::unique_ptr<TParsedTransaction> t) { FItems.push_back(std::move(t)); });
        return FItems.size() == 1 ? FItems[0]->Payee() : "(" + std::to_string(FItems.size()) + ")";
    }
    // Each fixture instance has its own temporary folder, so repeated writes of "statement.ofx"
    // stay within one test.
    const TTempFolder FFolder;
};

TEST_F(OFXFileTest, DecodesByContentAndByteOrderMark) {
    const std::string body =
        "<OFX><STMTRS><STMTTRN><TRNAMT>1<NAME>Caf\xC3\xA9</STMTTRN></STMTRS></OFX>";
    EXPECT_EQ(Payee(body), "Caf\xC3\xA9");
    // With or without a UTF-8 byte order mark, the same UTF-8 bytes give the same payee.
    EXPECT_EQ(Payee("\xEF\xBB\xBF" + body), "Caf\xC3\xA9");
    // Not UTF-8: read as Windows-1252, where 0xE9 is é and 0x80 the euro sign.
    EXPECT_EQ(Payee("<OFX><STMTRS><STMTTRN><NAME>Caf\xE9 \x80</STMTTRN></STMTRS></OFX>"),
              "Caf\xC3\xA9 \xE2\x82\xAC");
    // Pairing each byte with a zero byte after it builds little-endian UTF-16 behind its byte
    // order mark. The byte 0xE9 becomes the code unit 0x00E9, which the test expects to come out
    // as the UTF-8 bytes C3 A9.
    std::string utf16 = "\xFF\xFE";
    for (const char c :
         std::string("<OFX><STMTRS><STMTTRN><NAME>Caf\xE9</STMTTRN></STMTRS></OFX>")) {
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(Payee(utf16), "Caf\xC3\xA9");
    // Here the zero byte comes first, which gives big-endian UTF-16 behind its own byte order
    // mark.
    std::string utf16be = "\xFE\xFF";
    for (const char c :
         std::string("<OFX><STMTRS><STMTTRN><NAME>Caf\xE9</STMTTRN></STMTRS></OFX>")) {
        utf16be += '\0';
        utf16be += c;
    }
    EXPECT_EQ(Payee(utf16be), "Caf\xC3\xA9");
    // Lines end in CR LF, LF or CR alike.
    EXPECT_EQ(Payee("<OFX>\r\n<STMTRS>\r<STMTTRN>\n<NAME>A\r\nB\r\n</STMTTRN></STMTRS></OFX>"),
              "AB");
}

TEST_F(OFXFileTest, EmptyFileReadsNothingAndAMissingFileThrows) {
    // An empty file delivers nothing and does not throw.
    EXPECT_EQ(Payee(""), "(0)");
    // A path inside a folder that does not exist makes ParseFile throw std::system_error.
    EXPECT_THROW(
        TOFXParser::ParseFile((FFolder / "no-such-dir" / "x.ofx").string(), nullptr, nullptr),
        std::system_error);
}
