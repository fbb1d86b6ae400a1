/*
 * Checks how the QIF writer turns parsed transactions and accounts into lines and picks its rules
 * by target position, and replaces the global allocation operators so a test can make any chosen
 * allocation throw. The fixture builds the target list on construction; on teardown it empties the
 * list and puts the writer's process-wide options back, so one test's SetDateFormat or
 * SetLimitMemo never reaches the next. Write seeds its output list with a line that no expected
 * result contains, so each check also shows that the writer replaces what the list held. Most
 * cases run as parameter tables of targets, date patterns and records.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "support/MallocBackedDelete.h"
#include "tests/formats/QIFRoundTrip.h"
#include "tests/formats/QIFTestSupport.h"

// An allocation that fails on request, to throw part-way through a writer or reader call
// (QIFTestSupport.h declares the controls for the program's other tests). Every replaceable
// form but the aligned ones comes here, so new and delete always pair up.
long FailAllocationAfter = -1;
bool FailAllocationsStay = false;

// Counts down allowed allocations. With FailAllocationAfter at 2, the first two calls lower it to
// 1 and then 0 and succeed, and the third throws std::bad_alloc.
void* operator new(std::size_t size) {
    if (FailAllocationAfter == 0) {
        // Without FailAllocationsStay the counter goes back to -1 here, so exactly one allocation
        // fails and the code under test can go on allocating while it unwinds.
        if (!FailAllocationsStay) FailAllocationAfter = -1;
        throw std::bad_alloc();
    }
    // Negative values pass both checks untouched, which is how -1 means "never fail".
    if (FailAllocationAfter > 0) --FailAllocationAfter;
    // std::malloc(0) may return null, which would be taken for exhaustion and throw; asking for
    // one byte gives zero-size requests a real pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The array form forwards to the single form so it shares the same countdown.
void* operator new[](std::size_t size) { return ::operator new(size); }
// Nothrow callers must get nullptr, not an exception, so the deliberate bad_alloc from the single
// form is caught and turned into nullptr here.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
// Forwards to the nothrow single form and so also shares the countdown.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The list has 13 entries (0 to 12), so 200 selects no target; the table's last row and the
// pattern tests use it to get the plain behaviour and the date option.
constexpr uint8_t UnknownTarget = 200;

// Target positions as the list names them, 0 to 12.
enum : uint8_t {
    // Enumerators start at 0, so each one equals the list position that
    // AddQIFTargetsBuildsTheListOnce checks by name.
    Quicken2017PC,
    Quicken2015_16PC,
    Quicken2014OrEarlier,
    Quicken2007Mac,
    YNABFirst,
    MSMoneyOrOther,
    NetSuite,
    MYOB,
    AccountEdge,
    YNAB,
    OldMSMoneyNonUS,
    QuickenFrench2015_16,
    QuickenFrenchBefore2015_16
};

// Comma for decimals and point for thousands, the reverse of what most targets write, so a test
// can see whether the writer swaps separators and then restores them.
TFormatSettings GermanNumbers() {
    TFormatSettings settings;
    settings.DecimalSeparator = ',';
    settings.ThousandSeparator = '.';
    return settings;
}

// The QIF test base with the target list built and the writer options at their defaults.
class QIFWriterTest : public QIFTestBase {
protected:
    // Without the list no position selects a target, as TargetsWithoutTheirListFollowThePlainRules
    // shows after emptying it.
    QIFWriterTest() { AddQIFTargets(); }
    ~QIFWriterTest() override {
        // These writer options are static and shared by the whole process; each is put back to the
        // value the expected lines assume, such as the "MM/DD'YYYY" pattern behind "D03/15'2020".
        FinalizeQIFParser();
        TQIFParser::SetDateFormat("MM/DD'YYYY");
        TQIFParser::SetLimitMemo(false);
        TQIFParser::SetLimitCategory(false);
        TQIFParser::SetPassTransactionID(false);
    }

    // A bank transaction of 15 March 2020 without account.
    static std::unique_ptr<TParsedTransaction> NewTransaction(double amount = -20) {
        // The default amount of -20 with the "0.00" pattern is what gives "T-20.00" in most
        // expected lists.
        auto T = std::make_unique<TParsedTransaction>();
        T->SetDate(ConvertedDay(2020, 3, 15));
        T->SetAmount(amount);
        return T;
    }

    TStrings Write(TParsedTransaction& T, uint8_t target, bool alwaysCleared = false,
                   std::string_view numberFormat = "0.00") {
        // The "left over" line never shows up in an expected result, so every check through Write
        // also proves the call replaces the list's content instead of appending to it.
        TStrings lines{"left over"};
        // "0.0000" is the pattern for price, quantity and commission, as in "I100.0000" and
        // "O1.5000".
        TQIFParser::TransactionToQIF(T, lines, numberFormat, "0.0000", alwaysCleared, target);
        return lines;
    }

public:
    // Split parts live as long as the test.
    TParsedTransaction& AddPart(TParsedTransaction& T, std::string_view memo,
                                std::string_view category, double amount) {
        // Memo and category are set only when given, so an empty argument leaves the field unset
        // and the part writes an empty "S" line.
        auto part = std::make_unique<TParsedTransaction>();
        if (!memo.empty()) part->SetMemo(memo);
        if (!category.empty()) part->SetRawCategory(category);
        part->SetSplitAmount(amount);
        // The transaction receives only a raw pointer; ownership stays in FParts, so a part must
        // not be freed while its transaction is still written.
        T.AddSplitTransaction(part.get());
        // Moving the unique_ptr into the vector does not move the object, so the pointer handed to
        // the transaction stays valid.
        FParts.push_back(std::move(part));
        return *FParts.back();
    }

protected:
    std::vector<std::unique_ptr<TParsedTransaction>> FParts;
};

// ---------------------------------------------------------------------------------------------
// The target table

struct TargetCase {
    // Either one of the 13 list positions or UnknownTarget; passed to both Write and
    // QIFAccountInfo.
    uint8_t Position;
    std::string Date;         // the "D" line
    bool WritesCleared;       // a "C" line
    bool BlockForBank;        // "!Account" block before a bank account's type line
    bool BlockForInvestment;  // ... before an investment account's
    std::string Amount;       // the "T" line under a locale with "," for decimals
};

// Names each parameter by its position so a failing case reports which target it was.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << "position " << int(c.Position); }

class QIFWriterTargetTest : public QIFWriterTest,
                            public ::testing::WithParamInterface<TargetCase> {};

TEST_P(QIFWriterTargetTest, DateClearedAccountBlockAndSeparator) {
    const TargetCase& c = GetParam();
    // The guard makes the locale German for this test only; under it, -1234.5 with the "0.00"
    // pattern writes "T-1234.50" for every target except OldMSMoneyNonUS, which writes
    // "T-1234,50".
    const TFormatSettingsGuard locale(GermanNumbers());
    auto T = NewTransaction(-1234.5);
    T->SetCleared("X");
    T->SetPayee("Shop");
    // Expected order: date, amount, optional cleared line, payee, then the record's "^" end.
    TStrings expected = {c.Date, c.Amount};
    if (c.WritesCleared) expected.push_back("CX");
    expected.insert(expected.end(), {"PShop", "^"});
    EXPECT_EQ(Write(*T, c.Position), expected);
    // The locale's separators are back after the call.
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(FormatSettings().ThousandSeparator, '.');

    // QIFAccountInfo returns either the full "!Account" block followed by the type header or the
    // type header alone; "Investment" maps to the "Invst" code in both.
    TParsedAccount bank("bank.qif");
    bank.AccountName() = "Checking";
    bank.AccountRawType() = "Bank";
    TParsedAccount investment("invest.qif");
    investment.AccountName() = "Broker";
    investment.AccountRawType() = "Investment";
    TStrings lines{"left over"};
    const TStrings bankBlock = {"!Account", "NChecking", "TBank", "^", "!Type:Bank"};
    const TStrings investmentBlock = {"!Account", "NBroker", "TInvst", "^", "!Type:Invst"};
    // Quicken2015_16PC and QuickenFrench2015_16 write the block for investment accounts but not
    // for bank accounts.
    EXPECT_EQ(TQIFParser::QIFAccountInfo(bank, lines, "Bank", "Default", c.Position),
              c.BlockForBank ? bankBlock : TStrings{"!Type:Bank"});
    EXPECT_EQ(TQIFParser::QIFAccountInfo(investment, lines, "Bank", "Default", c.Position),
              c.BlockForInvestment ? investmentBlock : TStrings{"!Type:Invst"});
}

// Rows differ in three ways: NetSuite, AccountEdge and OldMSMoneyNonUS write day-first dates with
// a full year; NetSuite, MYOB, AccountEdge and OldMSMoneyNonUS write no "C" line; only
// OldMSMoneyNonUS keeps the locale's decimal comma.
INSTANTIATE_TEST_SUITE_P(
    Targets, QIFWriterTargetTest,
    ::testing::Values(
        TargetCase{Quicken2017PC, "D03/15'2020", true, true, true, "T-1234.50"},
        TargetCase{Quicken2015_16PC, "D03/15'2020", true, false, true, "T-1234.50"},
        TargetCase{Quicken2014OrEarlier, "D03/15'2020", true, true, true, "T-1234.50"},
        TargetCase{Quicken2007Mac, "D03/15'2020", true, true, true, "T-1234.50"},
        // The first "YNAB" position is held by no variable: the plain behaviour.
        TargetCase{YNABFirst, "D03/15'2020", true, false, false, "T-1234.50"},
        TargetCase{MSMoneyOrOther, "D03/15'2020", true, false, false, "T-1234.50"},
        TargetCase{NetSuite, "D15/03/2020", false, false, false, "T-1234.50"},
        TargetCase{MYOB, "D03/15'2020", false, false, false, "T-1234.50"},
        TargetCase{AccountEdge, "D15/03/2020", false, false, false, "T-1234.50"},
        TargetCase{YNAB, "D03/15'2020", true, false, false, "T-1234.50"},
        TargetCase{OldMSMoneyNonUS, "D15/03/2020", false, false, false, "T-1234,50"},
        TargetCase{QuickenFrench2015_16, "D03/15'2020", true, false, true, "T-1234.50"},
        TargetCase{QuickenFrenchBefore2015_16, "D03/15'2020", true, true, true, "T-1234.50"},
        TargetCase{UnknownTarget, "D03/15'2020", true, false, false, "T-1234.50"}));

TEST_F(QIFWriterTest, TargetsWithoutTheirListFollowThePlainRules) {
    // With the list emptied, the target positions select nothing, so NetSuite's position behaves
    // like UnknownTarget.
    FinalizeQIFParser();
    auto T = NewTransaction();
    T->SetCleared("X");
    // Before the list is built no position selects a target: NetSuite's position gets the
    // default date pattern and the "C" line.
    EXPECT_THAT(Write(*T, NetSuite), ElementsAre("D03/15'2020", "T-20.00", "CX", "^"));
}

// ---------------------------------------------------------------------------------------------
// Date patterns of targets without a fixed one

struct PatternCase {
    // Pattern goes to SetDateFormat; Date is the expected text after the "D".
    std::string Pattern;
    std::string Date;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.Pattern; }

class QIFWriterPatternTest : public QIFWriterTest,
                             public ::testing::WithParamInterface<PatternCase> {};

TEST_P(QIFWriterPatternTest, WritesTheDateInThePattern) {
    TQIFParser::SetDateFormat(GetParam().Pattern);
    auto T = NewTransaction();
    // UnknownTarget has no fixed pattern, so it is the target that shows the option's effect.
    EXPECT_EQ(Write(*T, UnknownTarget).front(), "D" + GetParam().Date);
    // Targets with a pattern of their own ignore the option.
    EXPECT_EQ(Write(*T, NetSuite).front(), "D15/03/2020");
}

// The rows show pattern letters work in either case, an apostrophe or point is kept as a literal,
// and a pattern need not contain separators at all.
INSTANTIATE_TEST_SUITE_P(Patterns, QIFWriterPatternTest,
                         ::testing::Values(PatternCase{"MM/DD'YYYY", "03/15'2020"},
                                           PatternCase{"mm/dd'yyyy", "03/15'2020"},
                                           PatternCase{"DD.MM.YYYY", "15.03.2020"},
                                           PatternCase{"yyyy-mm-dd", "2020-03-15"},
                                           PatternCase{"MM'DD'YYYY", "03'15'2020"},
                                           // Double quotes are dropped, not taken for quoted text.
                                           PatternCase{"\"MM\"/DD/YYYY", "03/15/2020"},
                                           PatternCase{"YYYYMMDD", "20200315"}));

TEST_F(QIFWriterTest, NoDateWritesNoDateLine) {
    auto T = NewTransaction();
    // A date of exactly 0 counts as "no date".
    T->SetDate(0);
    EXPECT_THAT(Write(*T, Quicken2017PC), ElementsAre("T-20.00", "^"));
    // Nor does a pattern that writes nothing.
    T->SetDate(ConvertedDay(2020, 3, 15));
    // After its double quotes are dropped this pattern is empty, so the date text is empty and, as
    // with any empty value, no line is written.
    TQIFParser::SetDateFormat("\"\"");
    EXPECT_THAT(Write(*T, UnknownTarget), ElementsAre("T-20.00", "^"));
}

// ---------------------------------------------------------------------------------------------
// Records

struct RecordCase {
    // Name labels the case through PrintTo; Build gets the fixture as well, so it can add split
    // parts through the public AddPart.
    std::string Name;
    std::function<void(TParsedTransaction&, QIFWriterTest&)> Build;
    uint8_t Target;
    bool AlwaysCleared;
    std::vector<std::string> Lines;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.Name; }

class QIFWriterRecordTest : public QIFWriterTest,
                            public ::testing::WithParamInterface<RecordCase> {};

TEST_P(QIFWriterRecordTest, WritesTheLines) {
    const RecordCase& c = GetParam();
    // Each record starts from the 15 March 2020, -20 transaction, and Build adds its fields.
    auto T = NewTransaction();
    c.Build(*T, *this);
    EXPECT_THAT(Write(*T, c.Target, c.AlwaysCleared), ElementsAreArray(c.Lines));
}

// Across the rows the bank field order is D, N, T, A, L, C, F, M, P, then split lines, then "^"; a
// trade puts Y, its action in N, I, Q, O after T, and a memo equal to the payee is never written.
INSTANTIATE_TEST_SUITE_P(
    Records, QIFWriterRecordTest,
    ::testing::Values(RecordCase{"plain bank record, memo equal to payee",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // The memo matches the payee, so no "M" line is written.
                                     T.SetCheckNum("101");
                                     T.SetPayee("Corner Shop");
                                     T.SetMemo("Corner Shop");
                                     T.SetCleared("X");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "N101", "T-20.00", "CX", "PCorner Shop", "^"}},
                      RecordCase{"every bank field",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // The cleared value "c" is written as given, and the
                                     // reimbursed flag becomes the "F" line.
                                     T.SetCheckNum("7");
                                     T.SetAddress("1 Main St");
                                     T.SetRawCategory("Food");
                                     T.SetCleared("c");
                                     T.SetReimbursed("1");
                                     T.SetMemo("weekly");
                                     T.SetPayee("Shop");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "N7", "T-20.00", "A1 Main St", "LFood", "Cc", "F1",
                                  "Mweekly", "PShop", "^"}},
                      RecordCase{"always marked cleared",
                                 [](TParsedTransaction&, QIFWriterTest&) {},
                                 Quicken2017PC,
                                 true,
                                 {"D03/15'2020", "T-20.00", "C*", "^"}},
                      RecordCase{"always marked cleared, a target without C lines",
                                 [](TParsedTransaction& T, QIFWriterTest&) { T.SetCleared("X"); },
                                 NetSuite,
                                 true,
                                 {"D15/03/2020", "T-20.00", "^"}},
                      RecordCase{
                          "split parts, a zero one included, and the first part's category",
                          [](TParsedTransaction& T, QIFWriterTest& fixture) {
                              // The first part's category also becomes the record's "L" line. The
                              // zero part still writes an "S" line with an empty category and
                              // "$0.00", so split lines keep empty values that
                              // TransactionItemToQIF would drop.
                              fixture.AddPart(T, "March", "Housing:Rent", -15);
                              fixture.AddPart(T, "", "", 0);
                              fixture.AddPart(T, "power", "Utilities", -5);
                          },
                          Quicken2017PC,
                          false,
                          {"D03/15'2020", "T-20.00", "LHousing:Rent", "SHousing:Rent", "EMarch",
                           "$-15.00", "S", "$0.00", "SUtilities", "Epower", "$-5.00", "^"}},
                      RecordCase{"one non-zero split part gives only its category",
                                 [](TParsedTransaction& T, QIFWriterTest& fixture) {
                                     // With only one part that is not zero, no split lines are
                                     // written; its category becomes the "L" line and its memo is
                                     // not written.
                                     fixture.AddPart(T, "m", "Gifts", -20);
                                     fixture.AddPart(T, "", "Other", 0);
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-20.00", "LGifts", "^"}},
                      RecordCase{"own category before the split part's",
                                 [](TParsedTransaction& T, QIFWriterTest& fixture) {
                                     // The record's own category wins over the one it would get
                                     // from its split part.
                                     T.SetRawCategory("Mine");
                                     fixture.AddPart(T, "", "Gifts", -20);
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-20.00", "LMine", "^"}},
                      RecordCase{
                          "transfer to",
                          [](TParsedTransaction& T, QIFWriterTest&) {
                              // A transfer category, in any case, takes the account after "to" or
                              // "from" in the payee as its "L" line; with neither word (as in
                              // "Bank") no "L" line is written at all.
                              T.SetRawCategory("transfer");
                              T.SetPayee("Transfer to Savings");
                          },
                          Quicken2017PC,
                          false,
                          {"D03/15'2020", "T-20.00", "LSavings", "PTransfer to Savings", "^"}},
                      RecordCase{
                          "transfer from",
                          [](TParsedTransaction& T, QIFWriterTest&) {
                              // Matching ignores case: "Monthly TRANSFER FROM Card" gives "Card".
                              T.SetRawCategory("TRANSFER");
                              T.SetPayee("Monthly TRANSFER FROM Card");
                          },
                          Quicken2017PC,
                          false,
                          {"D03/15'2020", "T-20.00", "LCard", "PMonthly TRANSFER FROM Card", "^"}},
                      RecordCase{"transfer without a counter-account",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     T.SetRawCategory("Transfer");
                                     T.SetPayee("Bank");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-20.00", "PBank", "^"}},
                      RecordCase{"tags",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     T.SetRawCategory("Food");
                                     // The tag field is split at commas and each tag is trimmed
                                     // and appended as " /tag", giving "Food /a /b /c".
                                     T.RawTagField() = " a, b,c ";
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-20.00", "LFood /a /b /c", "^"}},
                      RecordCase{
                          "tag text cut to 32 characters, category without commas and points",
                          [](TParsedTransaction& T, QIFWriterTest&) {
                              // Commas and points are removed from the category. The tags would
                              // give " /abcdefghij /klmnopqrst /uvwxyz /0123"; the first 32
                              // characters end right after "uvwxyz". The leading "/" of the first
                              // tag is not doubled.
                              T.SetRawCategory("Food, Dining.Out");
                              T.RawTagField() = "/abcdefghij,klmnopqrst,uvwxyz,0123";
                          },
                          Quicken2017PC,
                          false,
                          {"D03/15'2020", "T-20.00",
                           "LFood DiningOut /abcdefghij /klmnopqrst /uvwxyz", "^"}},
                      RecordCase{"investment buy",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // A buy writes its amount without the sign, trims the
                                     // security name, maps "BuyMF" to "BUY" and writes no check
                                     // number.
                                     T.SetAmount(-1000);
                                     T.SetSecurityName(" Fund A ");
                                     T.SetQuantity(10);
                                     T.SetPrice(100);
                                     T.SetInvestmentAction("BuyMF");
                                     T.SetCheckNum("55");
                                     T.SetPayee("Buy");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T1000.00", "YFund A", "NBUY", "I100.0000",
                                  "Q10.0000", "PBuy", "^"}},
                      RecordCase{"investment buy in market value change, with commission",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // This memo turns the buy into "ReinvDiv", and the commission
                                     // adds an "O" line; the memo is still written.
                                     T.SetAmount(-1000);
                                     T.SetSecurityName("Fund");
                                     T.SetQuantity(10);
                                     T.SetPrice(99.85);
                                     T.SetCommission(1.5);
                                     T.SetInvestmentAction("buy");
                                     T.SetMemo("Change in Market Value");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T1000.00", "YFund", "NReinvDiv", "I99.8500",
                                  "Q10.0000", "O1.5000", "MChange in Market Value", "^"}},
                      RecordCase{"interest income keeps its sign and its check number",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // The action is trimmed and mapped to "INTINC"; the amount
                                     // keeps its sign, the check number is written before "T", and
                                     // price and quantity are written as zeros.
                                     T.SetAmount(5);
                                     T.SetSecurityName("Fund");
                                     T.SetInvestmentAction(" interest income ");
                                     T.SetCheckNum("9");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "N9", "T5.00", "YFund", "NINTINC", "I0.0000",
                                  "Q0.0000", "^"}},
                      RecordCase{"a sale writes its signed amount",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // Unlike a buy, a sale keeps the minus sign on its amount and
                                     // on its quantity.
                                     T.SetAmount(-50);
                                     T.SetSecurityName("Fund");
                                     T.SetQuantity(-2);
                                     T.SetPrice(25);
                                     T.SetInvestmentAction("SellX");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-50.00", "YFund", "NSELLX", "I25.0000",
                                  "Q-2.0000", "^"}},
                      RecordCase{"reminder",
                                 [](TParsedTransaction& T,
                                    QIFWriterTest&) { T.SetInvestmentAction("Reminder"); },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-20.00", "NREMINDER", "^"}},
                      RecordCase{"payee and memo cleaned",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // Cleanup turns apostrophes into spaces, "*" into "-" and "!"
                                     // into "."; both fields clean to the same text, so only the
                                     // payee is written.
                                     T.SetPayee("Joe's *Bar*!");
                                     T.SetMemo("Joe's *Bar*!");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-20.00", "PJoe s -Bar-.", "^"}},
                      RecordCase{"memo equal to the payee only once both are cleaned",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // The raw texts differ, but "Joe's" cleans to "Joe s", so the
                                     // comparison after cleaning drops the memo.
                                     T.SetPayee("Joe's");
                                     T.SetMemo("Joe s");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-20.00", "PJoe s", "^"}},
                      RecordCase{"transfer counter-account cleaned",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // The counter-account taken from the payee goes through the
                                     // same cleanup as the payee.
                                     T.SetRawCategory("Transfer");
                                     T.SetPayee("Transfer to Joe's *Bar*");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "T-20.00", "LJoe s -Bar-",
                                  "PTransfer to Joe s -Bar-", "^"}},
                      RecordCase{"a date before day 0 is still a date",
                                 [](TParsedTransaction& T, QIFWriterTest&) { T.SetDate(-5); },
                                 Quicken2017PC,
                                 false,
                                 {"D12/25'1899", "T-20.00", "^"}},
                      RecordCase{"a quantity without a security name is no trade",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // Without a security name no trade lines are written, the
                                     // action is dropped and the check number stays.
                                     T.SetCheckNum("12");
                                     T.SetQuantity(10);
                                     T.SetInvestmentAction("Buy");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "N12", "T-20.00", "^"}},
                      RecordCase{"a security name of blanks is no name: no trade either",
                                 [](TParsedTransaction& T, QIFWriterTest&) {
                                     // The blank name trims to empty, so this record is written
                                     // the same as one without a name.
                                     T.SetSecurityName("   ");
                                     T.SetCheckNum("12");
                                     T.SetQuantity(10);
                                     T.SetInvestmentAction("Buy");
                                 },
                                 Quicken2017PC,
                                 false,
                                 {"D03/15'2020", "N12", "T-20.00", "^"}}));

// ---------------------------------------------------------------------------------------------
// References and cuts

TEST_F(QIFWriterTest, ReferenceLosesPlusAndStandsInForTheCheckNumber) {
    auto T = NewTransaction();
    // Plus signs are removed wherever they stand: "+1+23" becomes "123".
    T->SetReference("+1+23");
    // Clearing the touched flag first lets GetTouched show that writing stored the cleaned
    // reference back into the transaction.
    T->SetNotTouched();
    EXPECT_THAT(Write(*T, Quicken2017PC), ElementsAre("D03/15'2020", "T-20.00", "^"));
    EXPECT_EQ(T->Reference(), "123");
    EXPECT_TRUE(T->GetTouched());

    // The reference is written as "N" only while this option is on, and a real check number takes
    // its place when present.
    TQIFParser::SetPassTransactionID(true);
    T->SetReference("+123");
    EXPECT_THAT(Write(*T, Quicken2017PC), ElementsAre("D03/15'2020", "N123", "T-20.00", "^"));
    EXPECT_EQ(T->Reference(), "123");
    // A check number of its own wins over the reference.
    T->SetCheckNum("7");
    EXPECT_EQ(Write(*T, Quicken2017PC)[1], "N7");
}

// Characters, not bytes: "é" is two bytes and one character.
std::string Repeat(std::string_view s, int32_t n) {
    // Each test repeats a single character, so n is a character count even for the two-byte "é".
    std::string out;
    for (int32_t i = 0; i < n; ++i) out += s;
    return out;
}

// Fills every cut field past its limit with two-byte characters. Unlimited, payee, memo and
// category stop at 255; limited, payee and memo stop at 64 and the category at 32. The 11 lines
// are D, T, L, M, P, then S, E, $ for the first part and S, $ for the second, then "^". Checking
// UTF-8 validity proves no cut falls inside a character.
TEST_F(QIFWriterTest, CutsCountCharactersAndNeverSplitOne) {
    auto T = NewTransaction();
    T->SetPayee(Repeat("\u00e9", 300));
    T->SetMemo(Repeat("m", 300));
    T->SetRawCategory(Repeat("\u00e9", 300));
    AddPart(*T, Repeat("\u00e9", 100), Repeat("\u00e9", 100), -10);
    AddPart(*T, "", "", -10);
    struct {
        bool Limit;
        int32_t Text;
        int32_t Category;
    } const settings[] = {{false, 255, 255}, {true, 64, 32}};
    for (const auto& s : settings) {
        SCOPED_TRACE(s.Limit ? "limited" : "not limited");
        TQIFParser::SetLimitMemo(s.Limit);
        TQIFParser::SetLimitCategory(s.Limit);
        const TStrings lines = Write(*T, Quicken2017PC);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[2], "L" + Repeat("\u00e9", s.Category));
        EXPECT_EQ(lines[3], "M" + Repeat("m", s.Text));
        EXPECT_EQ(lines[4], "P" + Repeat("\u00e9", s.Text));
        // Split memos are always cut to 64 characters and split categories to 40.
        EXPECT_EQ(lines[5], "S" + Repeat("\u00e9", 40));
        EXPECT_EQ(lines[6], "E" + Repeat("\u00e9", 64));
        for (const std::string& line : lines) EXPECT_TRUE(IsValidUtf8(line)) << line;
    }
}

// Both values cut to the same 64 x's, so the memo is compared after cutting and dropped.
TEST_F(QIFWriterTest, PayeeAndMemoAreComparedAfterTheCut) {
    TQIFParser::SetLimitMemo(true);
    auto T = NewTransaction();
    T->SetPayee(Repeat("x", 64) + "payee");
    T->SetMemo(Repeat("x", 64) + "memo");
    EXPECT_THAT(Write(*T, Quicken2017PC),
                ElementsAre("D03/15'2020", "T-20.00", "P" + Repeat("x", 64), "^"));
}

// ---------------------------------------------------------------------------------------------
// Line breaks inside values

TEST_F(QIFWriterTest, LineBreaksInsideValuesCannotEndTheRecord) {
    auto T = NewTransaction();
    // Each "\r" and each "\n" becomes one space, so "Shop\r\n^" becomes "Shop  ^" and no value can
    // start a line with "^" or a field letter.
    T->SetMemo("a\n^\nDfake");
    T->SetPayee("Shop\r\n^");
    T->SetAddress("1 Main St\nSpringfield");
    T->SetRawCategory("Food\r^");
    T->SetCheckNum("1\n^");
    AddPart(*T, "x\n^", "y\r^", -10);
    AddPart(*T, "", "", -10);
    const TStrings lines = Write(*T, Quicken2017PC);
    EXPECT_THAT(lines, ElementsAre("D03/15'2020", "N1 ^", "T-20.00", "A1 Main St Springfield",
                                   "LFood ^", "Ma ^ Dfake", "PShop  ^", "Sy ^", "Ex ^", "$-10.00",
                                   "S", "$-10.00", "^"));
    // Read back, it is one record with its memo whole.
    const TQIFReadBack back = ReadBackQIF(lines, "m/d/y");
    ASSERT_EQ(back.Items.size(), 1u);
    EXPECT_EQ(back.Items[0]->Memo(), "a ^ Dfake");
    EXPECT_EQ(back.Items[0]->GetSplit().size(), 2u);

    TStrings item;
    // TransactionItemToQIF applies the same replacement on its own.
    TQIFParser::TransactionItemToQIF(item, "M", "a\r\n^");
    EXPECT_THAT(item, ElementsAre("Ma  ^"));
}

TEST_F(QIFWriterTest, LineBreaksInsideAccountLinesCannotEndTheBlock) {
    TParsedAccount account("a.qif");
    // The account name is cleaned the same way in the single block and in the account list.
    account.AccountName() = "Checking\n^\nNfake";
    account.TargetAccountRawType() = "Bank";
    TStrings lines;
    EXPECT_THAT(TQIFParser::QIFAccountInfo(account, lines, "Bank", "Default", Quicken2017PC),
                ElementsAre("!Account", "NChecking ^ Nfake", "TBank", "^", "!Type:Bank"));
    lines.clear();
    EXPECT_THAT(TQIFParser::QIFAccountListInfo({{"a", &account}}, lines, "Bank", "Default"),
                ElementsAre("!OPTION:AUTOSWITCH", "NChecking ^ Nfake", "TBank", "^",
                            "!CLEAR:AUTOSWITCH", "!OPTION:AUTOSWITCH"));
}

// ---------------------------------------------------------------------------------------------
// Number separators

TEST_F(QIFWriterTest, GroupsWithACommaWhileTheDecimalSeparatorIsAPoint) {
    // With the "#,##0.00" pattern, Quicken targets group with commas and use a point for decimals
    // even though the locale has the reverse. Index 4 is the first split amount: D, T, then L and
    // S from part "a", then its "$" line.
    const TFormatSettingsGuard locale(GermanNumbers());
    auto T = NewTransaction(1234.5);
    AddPart(*T, "", "a", 1000.25);
    AddPart(*T, "", "b", 234.25);
    const TStrings quicken = Write(*T, Quicken2017PC, false, "#,##0.00");
    EXPECT_EQ(quicken[1], "T1,234.50");
    EXPECT_EQ(quicken[4], "$1,000.25");
    // The one target that keeps the locale's separators keeps both.
    EXPECT_EQ(Write(*T, OldMSMoneyNonUS, false, "#,##0.00")[1], "T1.234,50");
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
    EXPECT_EQ(FormatSettings().ThousandSeparator, '.');
    // Read back month first, the grouped amount is whole.
    const TQIFReadBack back = ReadBackQIF(quicken, "m/d/y");
    ASSERT_EQ(back.Items.size(), 1u);
    EXPECT_DOUBLE_EQ(back.Items[0]->GetAmount(), 1234.5);
}

// Fails each allocation of one writer call in turn and checks that the locale's separators are
// back after every throw.
TEST_F(QIFWriterTest, SeparatorsComeBackWhenAStepThrows) {
    const TFormatSettingsGuard locale(GermanNumbers());
    auto T = NewTransaction(-1234.5);
    T->SetPayee(Repeat("long payee ", 10));
    T->SetMemo(Repeat("long memo ", 10));
    T->SetRawCategory("Category:Subcategory");
    T->SetReference("+12345678901234567890");
    AddPart(*T, Repeat("split memo ", 5), "Split category text", -1000);
    AddPart(*T, "", "Other split category", -234.5);
    // One call first: tables the model builds once per process on first use are not steps
    // of the call.
    Write(*T, Quicken2017PC);
    // Fail the first allocation of the call, then the second, and so on until the call
    // gets through: every step that can throw has thrown once.
    int32_t thrown = 0;
    // With allowed at 0 the first allocation throws; at 1 the second does, and so on until a call
    // completes.
    for (long allowed = 0;; ++allowed) {
        TStrings lines;
        bool threw = false;
        FailAllocationAfter = allowed;
        try {
            // Only std::bad_alloc is caught; any other exception ends the test as a failure.
            TQIFParser::TransactionToQIF(*T, lines, "#,##0.00", "0.0000", false, Quicken2017PC);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        // The countdown is switched off before asserting, since gtest's own messages allocate and
        // would otherwise fail.
        FailAllocationAfter = -1;
        ASSERT_EQ(FormatSettings().DecimalSeparator, ',') << "after " << allowed << " allocations";
        ASSERT_EQ(FormatSettings().ThousandSeparator, '.') << "after " << allowed << " allocations";
        if (!threw) {
            EXPECT_EQ(lines[1], "T-1,234.50");
            break;
        }
        ++thrown;
    }
    // More than 10 thrown calls shows the loop really reached steps spread across the whole call.
    EXPECT_GT(thrown, 10);
}

// ---------------------------------------------------------------------------------------------
// Helpers

TEST(QIFWriterHelpersTest, Cleanup) {
    // Single quotes become spaces, "*" becomes "-" and "!" becomes "."; double quotes and
    // non-ASCII characters pass through unchanged.
    struct {
        std::string In, Out;
    } const cases[] = {{"", ""},
                       {"Joe's", "Joe s"},
                       {"a*b!c", "a-b.c"},
                       {"**!!''", "--..  "},
                       {"caf\u00e9 \"x\"", "caf\u00e9 \"x\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(TQIFParser::Cleanup(c.In), c.Out);
    }
}

// The action is trimmed and uppercased. "MF" and "Stock" suffixes drop back to the base action,
// and "BuyXMF" loses its "X" as well, while "BUYX" and "SELLX" stay. Only ASCII letters change
// case.
TEST(QIFWriterHelpersTest, GetInvestmentAction) {
    struct {
        std::string In, Out;
    } const cases[] = {{"BuyMF", "BUY"},   {" buy ", "BUY"},      {"BUYX", "BUYX"},
                       {"buyx", "BUYX"},   {"BuyXMF", "BUY"},     {"SellStock", "SELL"},
                       {"sellx", "SELLX"}, {"Div", "DIV"},        {" ReinvDiv ", "REINVDIV"},
                       {"", ""},           {"\u00e9x", "\u00e9X"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(TQIFParser::GetInvestmentAction(c.In), c.Out);
    }
}

// The default type is used only when the raw type is empty; a raw type that maps to no code, such
// as "Oth L", is written as "Bank" even when a default is given.
TEST(QIFWriterHelpersTest, QIFAccountType) {
    struct {
        std::string Raw, Default, Out;
    } const cases[] = {{"Checking", "", "Bank"},
                       {"Credit Card", "", "CCard"},
                       {"CASH", "", "Cash"},
                       {"Investment", "", "Invst"},
                       {"Invst", "", "Invst"},
                       {"Savings", "", "Bank"},
                       {"CREDITLINE", "", "Bank"},
                       {"", "CCard", "CCard"},
                       {"", "", "Bank"},
                       // "Oth A" maps to no code here, so it is written as a bank account.
                       {"Oth A", "", "Bank"},
                       {"Oth L", "Invst", "Bank"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Raw + "|" + c.Default);
        EXPECT_EQ(TQIFParser::QIFAccountType(c.Raw, c.Default), c.Out);
    }
}

// Each call appends prefix plus value; an empty value adds nothing, and lines already in the list
// are kept.
TEST(QIFWriterHelpersTest, TransactionItemToQIF) {
    TStrings lines{"kept"};
    TQIFParser::TransactionItemToQIF(lines, "N", "");
    TQIFParser::TransactionItemToQIF(lines, "N", "12");
    TQIFParser::TransactionItemToQIF(lines, "KC", "x");
    EXPECT_THAT(lines, ElementsAre("kept", "N12", "KCx"));
}

// ---------------------------------------------------------------------------------------------
// Accounts

TEST_F(QIFWriterTest, AccountNameAndTypeFallBack) {
    // The name falls back to the default label and the type to the default type. The target name
    // and target type, once set, win over the account's own. With an empty label the "N" line is
    // written empty.
    TParsedAccount account("a.qif");
    TStrings lines{"left over"};
    // No name at all: the default label; no type: the default type.
    EXPECT_THAT(TQIFParser::QIFAccountInfo(account, lines, "CCard", "Default", Quicken2017PC),
                ElementsAre("!Account", "NDefault", "TCCard", "^", "!Type:CCard"));
    account.AccountName() = "Visa";
    account.AccountRawType() = "Bank";
    EXPECT_THAT(TQIFParser::QIFAccountInfo(account, lines, "CCard", "", Quicken2017PC),
                ElementsAre("!Account", "NVisa", "TBank", "^", "!Type:Bank"));
    account.TargetAccountName() = "My Visa";
    account.TargetAccountRawType() = "Credit Card";
    EXPECT_THAT(TQIFParser::QIFAccountInfo(account, lines, "", "", Quicken2017PC),
                ElementsAre("!Account", "NMy Visa", "TCCard", "^", "!Type:CCard"));
    // An empty name still gives its "N" line.
    TParsedAccount unnamed("b.qif");
    EXPECT_THAT(TQIFParser::QIFAccountInfo(unnamed, lines, "", "", Quicken2017PC),
                ElementsAre("!Account", "N", "TBank", "^", "!Type:Bank"));
}

TEST_F(QIFWriterTest, AccountListGoesBeforeTheContent) {
    // The list is written before the lines already present, between an "!OPTION:AUTOSWITCH" and
    // the "!CLEAR:AUTOSWITCH", "!OPTION:AUTOSWITCH" pair. A null account is skipped, and an
    // account without a name takes the default label. The first string of each pair is not
    // written.
    TParsedAccount checking("a.qif");
    checking.AccountName() = "Checking";
    checking.AccountRawType() = "Checking";
    TParsedAccount broker("b.qif");
    broker.AccountRawType() = "Investment";
    TStrings lines{"!Type:Bank", "T1.00", "^"};
    const TQIFAccountList accounts = {
        {"checking", &checking}, {"no account", nullptr}, {"broker", &broker}};
    EXPECT_THAT(
        TQIFParser::QIFAccountListInfo(accounts, lines, "Bank", "Unnamed"),
        ElementsAre("!OPTION:AUTOSWITCH", "NChecking", "TBank", "^", "NUnnamed", "TInvst", "^",
                    "!CLEAR:AUTOSWITCH", "!OPTION:AUTOSWITCH", "!Type:Bank", "T1.00", "^"));
}

// Positions 4 and 9 are both named "YNAB". Building again refills the given list but keeps the
// same list object. Position 4 has no variable, QIFTargetShortCheckNumber holds -1, and
// FinalizeQIFParser frees the list and sets the positions back to -1.
TEST_F(QIFWriterTest, AddQIFTargetsBuildsTheListOnce) {
    const TStrings names = {"Quicken 2017 for PC",
                            "Quicken 2015-16 for PC",
                            "Quicken 2014 or earlier",
                            "Quicken 2007 for Mac",
                            "YNAB",
                            "MS Money or other",
                            "NetSuite",
                            "MYOB",
                            "AccountEdge",
                            "YNAB",
                            "old MS Money non US",
                            "Quicken French 2015-16",
                            "Quicken French before 2015-16"};
    TStrings list{"left over"};
    AddQIFTargets(&list);
    EXPECT_EQ(list, names);
    const TStrings* built = QIFTargetList.get();
    list.clear();
    AddQIFTargets(&list);
    EXPECT_EQ(list, names);
    EXPECT_EQ(QIFTargetList.get(), built);
    const int32_t positions[] = {QIFTargetQuicken2017PC,
                                 QIFTargetQuicken2015_16PC,
                                 QIFTargetQuicken2014OrEarlier,
                                 QIFTargetQuicken2007Mac,
                                 QIFTargetMSMoneyOrOther,
                                 QIFTargetNetSuite,
                                 QIFTargetMYOB,
                                 QIFTargetAccountEdge,
                                 QIFTargetYNAB,
                                 QIFTargetOldMSMoneyNonUS,
                                 QIFTargetQuickenFrench2015_16,
                                 QIFTargetQuickenFrenchBefore2015_16,
                                 QIFTargetShortCheckNumber};
    EXPECT_THAT(positions, ElementsAre(0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, -1));
    FinalizeQIFParser();
    EXPECT_EQ(QIFTargetList, nullptr);
    EXPECT_EQ(QIFTargetNetSuite, -1);
}

}  // namespace
