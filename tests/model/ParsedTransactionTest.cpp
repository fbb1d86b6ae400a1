/*
 * Exercises TParsedTransaction and the slab storage behind it through gtest: field setters and the
 * touched flag, the in and out money sides, the worked-out price and texts, split lists, account
 * membership and hand-over, and block reuse. Each test runs between ParsedTransactionStartup and
 * ParsedTransactionShutdown through the fixture, so state set up in one test is shut down before
 * the next begins. A global environment runs once more after all tests and requires
 * TransactionBlockBytes to be zero, because a transaction left in a slab would escape the leak
 * checker. Under AddressSanitizer the tests also check that freed blocks are poisoned and reused
 * blocks are not.
 */
#include "model/ParsedTransaction.h"
#include "model/TransactionStorage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC signals AddressSanitizer through __SANITIZE_ADDRESS__ and Clang through
// __has_feature(address_sanitizer). The inner #if sits behind defined(__has_feature), so compilers
// lacking that operator never parse it. Either branch sets the one macro that gates the sanitizer
// header and the poisoning test at the end.
#define TARNWICK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_TEST_ASAN 1
#endif
#endif
#ifdef TARNWICK_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The leak checker cannot see a transaction left alive: its block lies in a slab that the checker
// scans as a root, not in the heap. So after the last test, and the program-end release, none may
// remain.
class TNoTransactionOutlivesTheTests final : public ::testing::Environment {
public:
    void TearDown() override {
        // Runs once after every test has finished, after the last fixture TearDown has already
        // called the same shutdown. The byte count is read only after this release, so a nonzero
        // value means a block that no shutdown gave back.
        ParsedTransactionShutdown();
        EXPECT_EQ(TransactionBlockBytes(), 0u) << "a transaction outlived the tests";
    }
};

// AddGlobalTestEnvironment takes ownership of the object and must be called before RUN_ALL_TESTS.
// Calling it in a namespace-scope initializer registers it during static initialization. The
// returned pointer is never read, hence [[maybe_unused]].
[[maybe_unused]] ::testing::Environment* const GNoTransactionOutlivesTheTests =
    ::testing::AddGlobalTestEnvironment(new TNoTransactionOutlivesTheTests);

// Pairs ParsedTransactionStartup before each test body with ParsedTransactionShutdown after it, so
// no test depends on what an earlier one left behind.
class ParsedTransactionTest : public ::testing::Test {
protected:
    void SetUp() override { ParsedTransactionStartup(); }
    void TearDown() override { ParsedTransactionShutdown(); }
};

// A default-constructed transaction has no account, so every account-backed read (name, ID, type,
// balance) falls back to empty or zero. The has-amount and has-category-or-memo flags start false
// because nothing has been written yet.
TEST_F(ParsedTransactionTest, NewTransactionIsEmptyAndUntouched) {
    TParsedTransaction T;
    EXPECT_FALSE(T.isTouched());
    EXPECT_EQ(T.Amount(), 0);
    EXPECT_EQ(T.Price(), 0);
    EXPECT_EQ(T.SplitAmount(), 0);
    EXPECT_EQ(T.Description(), "");
    EXPECT_EQ(T.AccountName(), "");
    EXPECT_EQ(T.AccountID(), "");
    EXPECT_EQ(T.AccountType(), 0);
    EXPECT_EQ(T.AccountBalance(), 0);
    EXPECT_EQ(T.GetAccount(), nullptr);
    EXPECT_FALSE(T.HasAmount());
    EXPECT_FALSE(T.HasCategoryOrMemo());
    EXPECT_EQ(T.SecurityName(), "");
    EXPECT_EQ(T.Quantity(), 0);
}

// Every setter stores its value and marks the transaction touched; a few writes do not mark.
struct SetterCase {
    const char* name;
    // Performs the write under test. A case may make setup writes and call SetNotTouched itself,
    // so that only its last write decides whether the touched flag is set.
    std::function<void(TParsedTransaction&)> set;
    // Checked both right after the write and again after SetNotTouched, so it must depend only on
    // stored values, never on the touched flag.
    std::function<bool(const TParsedTransaction&)> stored;
};

// Runs every case after each of the three "first" writes, on a fresh transaction per pair. Each
// setter is thereby checked against shared storage that is empty, already holding bank fields, or
// already holding QIF fields.
TEST_F(ParsedTransactionTest, EverySetterStoresAndMarksTouched) {
    const SetterCase cases[] = {
        {"Row", [](auto& T) { T.SetRow(3); }, [](auto& T) { return T.Row() == 3; }},
        {"Id", [](auto& T) { T.SetId(4); }, [](auto& T) { return T.Id() == 4; }},
        {"Date", [](auto& T) { T.SetDate(45000.5); }, [](auto& T) { return T.Date() == 45000.5; }},
        {"SettleDate", [](auto& T) { T.SetSettleDate(1); },
         [](auto& T) { return T.SettleDate() == 1; }},
        {"TradeDate", [](auto& T) { T.SetTradeDate(2); },
         [](auto& T) { return T.TradeDate() == 2; }},
        {"InitiatedDate", [](auto& T) { T.SetInitiatedDate(3); },
         [](auto& T) { return T.InitiatedDate() == 3; }},
        {"TransactionType", [](auto& T) { T.SetTransactionType(5); },
         [](auto& T) { return T.TransactionType() == 5; }},
        {"Amount", [](auto& T) { T.SetAmount(2); }, [](auto& T) { return T.Amount() == 2; }},
        {"AmountIn", [](auto& T) { T.SetAmountIn(2); }, [](auto& T) { return T.AmountIn() == 2; }},
        {"AmountOut", [](auto& T) { T.SetAmountOut(2); },
         [](auto& T) { return T.AmountOut() == 2; }},
        {"Category", [](auto& T) { T.SetCategory(6); }, [](auto& T) { return T.Category() == 6; }},
        {"RawCategory", [](auto& T) { T.SetRawCategory("c"); },
         [](auto& T) { return T.RawCategory() == "c"; }},
        {"RawClass", [](auto& T) { T.SetRawClass("c"); },
         [](auto& T) { return T.RawClass() == "c"; }},
        {"ParentClass", [](auto& T) { T.SetParentClass("c"); },
         [](auto& T) { return T.ParentClass() == "c"; }},
        {"IIFType", [](auto& T) { T.SetIIFType("c"); }, [](auto& T) { return T.IIFType() == "c"; }},
        {"Memo", [](auto& T) { T.SetMemo("m"); }, [](auto& T) { return T.Memo() == "m"; }},
        {"Payee", [](auto& T) { T.SetPayee("p"); }, [](auto& T) { return T.Payee() == "p"; }},
        {"Name", [](auto& T) { T.SetName("n"); }, [](auto& T) { return T.Name() == "n"; }},
        {"NameType", [](auto& T) { T.SetNameType("n"); },
         [](auto& T) { return T.NameType() == "n"; }},
        {"Reference", [](auto& T) { T.SetReference("r"); },
         [](auto& T) { return T.Reference() == "r"; }},
        {"CheckNum", [](auto& T) { T.SetCheckNum("7"); },
         [](auto& T) { return T.CheckNum() == "7"; }},
        {"TransType", [](auto& T) { T.SetTransType("DEBIT"); },
         [](auto& T) { return T.TransType() == "DEBIT"; }},
        {"AlreadyAdded", [](auto& T) { T.SetAlreadyAdded(1); },
         [](auto& T) { return T.AlreadyAdded() == 1; }},
        {"Balance", [](auto& T) { T.SetBalance(9); }, [](auto& T) { return T.Balance() == 9; }},
        {"Address", [](auto& T) { T.SetAddress("a"); }, [](auto& T) { return T.Address() == "a"; }},
        {"AppendAddress",
         [](auto& T) {
             // AppendAddress joins with no separator: "1 Main St" then "Town" reads back "1 Main
             // StTown". SetNotTouched between the two calls makes the touched check depend on
             // AppendAddress alone.
             T.SetAddress("1 Main St");
             T.SetNotTouched();
             T.AppendAddress("Town");
         },
         [](auto& T) { return T.Address() == "1 Main StTown"; }},
        {"Cleared", [](auto& T) { T.SetCleared("X"); }, [](auto& T) { return T.Cleared() == "X"; }},
        {"Reimbursed", [](auto& T) { T.SetReimbursed("r"); },
         [](auto& T) { return T.Reimbursed() == "r"; }},
        {"InvestmentAction", [](auto& T) { T.SetInvestmentAction("BUY"); },
         [](auto& T) { return T.InvestmentAction() == "BUY"; }},
        {"SecurityName", [](auto& T) { T.SetSecurityName("s"); },
         [](auto& T) { return T.SecurityName() == "s"; }},
        {"SecurityID", [](auto& T) { T.SetSecurityID("s"); },
         [](auto& T) { return T.SecurityID() == "s"; }},
        {"Ticker", [](auto& T) { T.SetTicker("t"); }, [](auto& T) { return T.Ticker() == "t"; }},
        {"SecurityType", [](auto& T) { T.SetSecurityType("s"); },
         [](auto& T) { return T.SecurityType() == "s"; }},
        {"Price", [](auto& T) { T.SetPrice(1.5); }, [](auto& T) { return T.Price() == 1.5; }},
        {"Quantity", [](auto& T) { T.SetQuantity(2); }, [](auto& T) { return T.Quantity() == 2; }},
        {"Commission", [](auto& T) { T.SetCommission(2); },
         [](auto& T) { return T.Commission() == 2; }},
        {"AmountTransferred", [](auto& T) { T.SetAmountTransferred(2); },
         [](auto& T) { return T.AmountTransferred() == 2; }},
        {"SplitPart", [](auto& T) { T.SetSplitPart(true); }, [](auto& T) { return T.SplitPart(); }},
        {"SplitParent", [](auto& T) { T.SetSplitParent(true); },
         [](auto& T) { return T.SplitParent(); }},
        {"SplitAmount",
         [](auto& T) {
             // SplitAmount() returns the stored split amount only while SplitPart is set (see
             // SplitAmountDependsOnTheSplitRole). So the part flag is set first and the touched
             // flag cleared, leaving SetSplitAmount as the write that must mark it.
             T.SetSplitPart(true);
             T.SetNotTouched();
             T.SetSplitAmount(4);
         },
         [](auto& T) { return T.SplitAmount() == 4; }},
        {"SplitAmount negative",
         [](auto& T) {
             // Same path with a negative value, which must read back with its sign as -4.
             T.SetSplitPart(true);
             T.SetNotTouched();
             T.SetSplitAmount(-4);
         },
         [](auto& T) { return T.SplitAmount() == -4; }},
        // Set, then emptied: an emptied field stays empty wherever it was kept.
        {"Reference emptied",
         [](auto& T) {
             T.SetReference("r");
             T.SetReference("");
         },
         [](auto& T) { return T.Reference().empty(); }},
        {"RawCategory emptied",
         [](auto& T) {
             // SetRawCategory also fills RawJustCategory, so emptying must clear both copies, not
             // only the one read back first.
             T.SetRawCategory("c");
             T.SetRawCategory("");
         },
         [](auto& T) { return T.RawCategory().empty() && T.RawJustCategory().empty(); }},
        {"Fees", [](auto& T) { T.SetFees(2); }, [](auto& T) { return T.Fees() == 2; }},
        {"Markup", [](auto& T) { T.SetMarkup(2); }, [](auto& T) { return T.Markup() == 2; }},
        {"OptionSellType", [](auto& T) { T.SetOptionSellType("o"); },
         [](auto& T) { return T.OptionSellType() == "o"; }},
        {"OptionBuyType", [](auto& T) { T.SetOptionBuyType("o"); },
         [](auto& T) { return T.OptionBuyType() == "o"; }},
        {"IsAdjustment", [](auto& T) { T.SetIsAdjustment(true); },
         [](auto& T) { return T.IsAdjustment(); }},
        {"Entry", [](auto& T) { T.SetEntry("e"); }, [](auto& T) { return T.Entry() == "e"; }},
        {"Billable", [](auto& T) { T.SetBillable(true); }, [](auto& T) { return T.Billable(); }},
    };
    // Bank-statement fields and QIF fields share storage, decided by the first written: every
    // field must keep its value whichever kind came first, and leave the first one intact.
    const SetterCase firsts[] = {
        {"nothing first", [](auto&) {}, [](auto&) { return true; }},
        {"bank fields first",
         [](auto& T) {
             // Reference and SettleDate stand for the bank-statement kind; each later case then
             // writes into storage already claimed by that kind.
             T.SetReference("FIT-1");
             T.SetSettleDate(45001);
         },
         [](auto& T) { return T.Reference() == "FIT-1" && T.SettleDate() == 45001; }},
        {"QIF fields first",
         [](auto& T) {
             // RawCategory and Cleared stand for the QIF kind, the other claimant of the same
             // storage.
             T.SetRawCategory("Food");
             T.SetCleared("*");
         },
         [](auto& T) { return T.RawCategory() == "Food" && T.Cleared() == "*"; }},
    };
    for (const SetterCase& first : firsts) {
        for (const SetterCase& c : cases) {
            SCOPED_TRACE(std::string(first.name) + ", then " + c.name);
            TParsedTransaction T;
            first.set(T);
            // Clears the flag the first writes set, so the isTouched check after c.set reflects
            // only the case under test.
            T.SetNotTouched();
            c.set(T);
            EXPECT_TRUE(c.stored(T));
            EXPECT_TRUE(T.isTouched());
            // Clearing the flag must leave every stored value as it was, checked by calling stored
            // again.
            T.SetNotTouched();
            EXPECT_FALSE(T.GetTouched());
            EXPECT_TRUE(c.stored(T)) << "SetNotTouched changed a value";
            const std::string_view name = c.name;
            // Cases that write the very fields a first group wrote replace them by design, so the
            // first group's check is skipped for them. For example, after "bank fields first" the
            // Reference case turns "FIT-1" into "r". The matched names cover Reference, Reference
            // emptied, SettleDate, RawCategory, RawCategory emptied and Cleared.
            if (!name.starts_with("Reference") && name != "SettleDate" &&
                !name.starts_with("RawCategory") && name != "Cleared") {
                EXPECT_TRUE(first.stored(T)) << "the first fields changed";
            }
        }
    }
}

TEST_F(ParsedTransactionTest, TypeAndClearedTextsOutsideTheCommonOnesAreKept) {
    // Texts are stored verbatim, not mapped to a fixed set: case is kept ("debit" stays lower
    // case) and the empty string reads back empty.
    for (const char* text : {"DEBIT", "Check transaction", "BUYMF", "debit", ""}) {
        SCOPED_TRACE(text);
        TParsedTransaction T;
        T.SetTransType(text);
        EXPECT_EQ(T.TransType(), text);
        T.SetCleared(text);
        EXPECT_EQ(T.Cleared(), text);
    }
    TParsedTransaction T;
    // A later SetCleared replaces an earlier, longer value instead of keeping part of it:
    // "reconciled" then "X" reads "X".
    T.SetCleared("reconciled");
    T.SetCleared("X");
    EXPECT_EQ(T.Cleared(), "X");
}

// Writes that go around the setters (raw fields, writable references and the populate methods)
// must store their values yet leave the touched flag false.
TEST_F(ParsedTransactionTest, DirectWritesDoNotMarkTouched) {
    // Registers the entry that PopulateSecurityById below finds from ID "1" and the lower-case
    // type "cusip", filling in the security name "Acme".
    RegisterSecurityLookup("1", "CUSIP", "Acme", "ACM");
    const SetterCase cases[] = {
        {"RawInvestmentAction", [](auto& T) { T.SetRawInvestmentAction("BUY"); },
         [](auto& T) { return T.RawInvestmentAction() == "BUY"; }},
        {"RawTag", [](auto& T) { T.RawTagField() = "tag"; },
         [](auto& T) { return T.ClassTag() == "tag"; }},
        {"PopulateSecurityById",
         [](auto& T) {
             T.SetSecurityID("1");
             T.SetSecurityType("cusip");
             T.SetNotTouched();
             T.PopulateSecurityById();
         },
         [](auto& T) { return T.SecurityName() == "Acme"; }},
        {"PopulateSecurityByName",
         [](auto& T) {
             T.SetSecurityName("acme");
             T.SetNotTouched();
             // Looking up "acme" by name is expected to fill in neither SecurityID nor Ticker, so
             // this case checks that nothing is written, not that a match is found.
             T.PopulateSecurityByName();
         },
         [](auto& T) { return T.SecurityID() == "" && T.Ticker() == ""; }},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TParsedTransaction T;
        c.set(T);
        EXPECT_TRUE(c.stored(T));
        EXPECT_FALSE(T.isTouched());
    }
}

// One money scenario: apply writes through the amount setters, and in, out and amount are the
// expected AmountIn, AmountOut and Amount afterwards.
struct MoneyCase {
    const char* name;
    std::function<void(TParsedTransaction&)> apply;
    double in, out, amount;
};

// Amount reads as in minus out: "Out 3 then In 5" gives 5 − 3 = 2. SetAmount splits by sign and
// zeroes the other side, so -12.5 gives in 0 and out 12.5, and -1 after in 5 and out 6 leaves in 0
// and out 1. SetAmountIn keeps a negative value as given, so -4 gives in -4 and amount -4.
TEST_F(ParsedTransactionTest, MoneySides) {
    const MoneyCase cases[] = {
        {"SetAmount(-12.5)", [](auto& T) { T.SetAmount(-12.5); }, 0, 12.5, -12.5},
        {"SetAmount(7)", [](auto& T) { T.SetAmount(7); }, 7, 0, 7},
        {"SetAmount(0)", [](auto& T) { T.SetAmount(0); }, 0, 0, 0},
        {"SetAmount clears the other side",
         [](auto& T) {
             T.SetAmountIn(5);
             T.SetAmountOut(6);
             T.SetAmount(-1);
         },
         0, 1, -1},
        {"Out 3 then In 5",
         [](auto& T) {
             T.SetAmountOut(3);
             T.SetAmountIn(5);
         },
         5, 3, 2},
        {"SetAmountIn(-4) kept", [](auto& T) { T.SetAmountIn(-4); }, -4, 0, -4},
        {"SetAmountOut(-0.0)", [](auto& T) { T.SetAmountOut(-0.0); }, 0, 0, 0},
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TParsedTransaction T;
        c.apply(T);
        EXPECT_EQ(T.AmountIn(), c.in);
        EXPECT_EQ(T.AmountOut(), c.out);
        EXPECT_EQ(T.Amount(), c.amount);
        // HasAmount is true even for SetAmount(0) and SetAmountOut(-0.0), so it records that an
        // amount was written, not that it is nonzero.
        EXPECT_TRUE(T.HasAmount());
        EXPECT_TRUE(T.isTouched());
        // A zero side never carries a minus sign, which would print as "-0.00".
        EXPECT_FALSE(T.AmountIn() == 0 && std::signbit(T.AmountIn()));
        EXPECT_FALSE(T.AmountOut() == 0 && std::signbit(T.AmountOut()));
    }
}

// A stored price of 0 means none is set. Quantity, amountOut and commission feed the worked-out
// price, and expected is what GetPrice must return.
struct PriceCase {
    double stored, quantity, amountOut, commission, expected;
};

// With no stored price, the expected values follow (amountOut − commission) / quantity on absolute
// values, rounded to four decimals with ties to even. Traced: 1/32 = 0.03125 → 312.5 → 312 →
// 0.0312; (5 − 7)/10 = -0.2; (10 − 2)/|-4| = 2. A zero quantity or a zero amount gives 0.
TEST_F(ParsedTransactionTest, PriceIsWorkedOutToFourDecimalsTiesToEven) {
    const PriceCase cases[] = {
        {0, 32, 1, 0, 0.0312},   // 312.5 goes down to the even 312
        {0, 32, 3, 0, 0.0938},   // 937.5 goes up to the even 938
        {12.5, 32, 3, 0, 12.5},  // a stored price is returned as it is
        {0, 10, 5, 7, -0.2},     // a commission above the amount gives a negative price
        {0, -4, 10, 2, 2},       // absolute values throughout
        {0, 0, 10, 0, 0},       {0, 5, 0, 0, 0},
    };
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.stored << " " << c.quantity << " " << c.amountOut << " " << c.commission);
        TParsedTransaction T;
        // Only nonzero prices are stored, so the zero rows exercise the worked-out path rather
        // than a stored 0.
        if (c.stored != 0) T.SetPrice(c.stored);
        T.SetQuantity(c.quantity);
        T.SetAmountOut(c.amountOut);
        T.SetCommission(c.commission);
        // EXPECT_DOUBLE_EQ allows a few ulps of difference, since values such as 0.0312 have no
        // exact binary form.
        EXPECT_DOUBLE_EQ(T.GetPrice(), c.expected);
    }
    // The worked-out price is not stored: it follows the quantity.
    TParsedTransaction T;
    T.SetQuantity(32);
    T.SetAmountOut(1);
    EXPECT_DOUBLE_EQ(T.Price(), 0.0312);
    // Halving the quantity doubles the result to 1/16 = 0.0625, showing that Price() works the
    // value out again on each read.
    T.SetQuantity(16);
    EXPECT_DOUBLE_EQ(T.Price(), 0.0625);
}

// SetDate fills InitiatedDate only while it is still unset. The first date, 100, stays after
// SetDate(200), and an InitiatedDate of 50 set beforehand is not replaced by SetDate(100).
TEST_F(ParsedTransactionTest, InitiatedDateTakesTheFirstPostingDate) {
    TParsedTransaction T;
    T.SetDate(100);
    EXPECT_EQ(T.InitiatedDate(), 100);
    T.SetDate(200);
    EXPECT_EQ(T.InitiatedDate(), 100);

    TParsedTransaction U;
    U.SetInitiatedDate(50);
    U.SetDate(100);
    EXPECT_EQ(U.InitiatedDate(), 50);
}

// A single SetRawCategory call fills both the raw and the just-category text. It counts as a
// category for HasCategoryOrMemo but does not set HasMemo.
TEST_F(ParsedTransactionTest, RawCategoryFillsBothCategoryTexts) {
    TParsedTransaction T;
    T.SetRawCategory("Food:Groceries");
    EXPECT_EQ(T.RawCategory(), "Food:Groceries");
    EXPECT_EQ(T.RawJustCategory(), "Food:Groceries");
    EXPECT_TRUE(T.HasCategory());
    EXPECT_TRUE(T.HasCategoryOrMemo());
    EXPECT_FALSE(T.HasMemo());
}

// NotesWithoutCategory uses the payee or the memo alone, and joins both as "payee: memo".
// Description and DescriptionOriginal prefer the payee and fall back to the memo, while Notes is
// always the memo here. An empty payee and memo give empty texts throughout.
TEST_F(ParsedTransactionTest, DerivedTexts) {
    struct Case {
        const char* payee;
        const char* memo;
        const char* notesWithoutCategory;
        const char* description;
    };
    const Case cases[] = {{"ACME", "", "ACME", "ACME"},
                          {"", "note", "note", "note"},
                          {"ACME", "note", "ACME: note", "ACME"},
                          {"", "", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.payee) + "|" + c.memo);
        TParsedTransaction T;
        T.SetPayee(c.payee);
        T.SetMemo(c.memo);
        EXPECT_EQ(T.NotesWithoutCategory(), c.notesWithoutCategory);
        EXPECT_EQ(T.Description(), c.description);
        EXPECT_EQ(T.DescriptionOriginal(), c.description);
        EXPECT_EQ(T.Notes(), c.memo);
    }
    // ClassTag falls back to the raw tag and switches to the raw class once one is set: "tag" then
    // SetRawClass("class") reads "class".
    TParsedTransaction T;
    T.RawTagField() = "tag";
    EXPECT_EQ(T.ClassTag(), "tag");
    T.SetRawClass("class");
    EXPECT_EQ(T.ClassTag(), "class");
}

// Account-backed values are read through the account pointer. AccountID joins the account ID and
// the sub-account ID with a dash, so "1234" and "01" read "1234-01". Attaching at construction
// does not mark the transaction touched.
TEST_F(ParsedTransactionTest, AccountValuesAreReadThroughTheAccount) {
    TParsedAccount A("stmt.ofx");
    A.AccountName() = "Checking";
    A.AccountID() = "1234";
    A.SubAccountID() = "01";
    A.BankID() = "b";
    A.BranchID() = "br";
    A.AccountRawType() = "CHECKING";
    A.AccountType() = 1;
    A.Currency() = "EUR";
    A.IntuBID() = "i";
    A.FinancialOrganization() = "Bank";
    A.FinancialOrganizationID() = "42";
    A.Balance() = 12.5;
    // Not deleted here: the transaction is attached to A, and an account frees the transactions it
    // owns (see HandedOverTransactionOutlivesItsAccount), so A going out of scope releases it.
    auto* T = new TParsedTransaction(&A);
    EXPECT_EQ(T->FileName(), "stmt.ofx");
    EXPECT_EQ(T->AccountName(), "Checking");
    EXPECT_EQ(T->AccountID(), "1234-01");
    EXPECT_EQ(T->BankID(), "b");
    EXPECT_EQ(T->BranchID(), "br");
    EXPECT_EQ(T->AccountRawType(), "CHECKING");
    EXPECT_EQ(T->AccountType(), 1);
    EXPECT_EQ(T->Currency(), "EUR");
    EXPECT_EQ(T->IntuBID(), "i");
    EXPECT_EQ(T->FinancialOrganization(), "Bank");
    EXPECT_EQ(T->FinancialOrganizationID(), "42");
    EXPECT_EQ(T->AccountBalance(), 12.5);
    EXPECT_EQ(T->ParentAccountName(), "");
    EXPECT_FALSE(T->isTouched());
}

// ---- splits ----

TEST_F(ParsedTransactionTest, SplitAmountDependsOnTheSplitRole) {
    // The -5 written while the transaction is not a part is kept, and appears once SplitPart is
    // set. Setting SplitParent on top then wins while the part flag is still on.
    TParsedTransaction T;
    T.SetAmount(-20);
    EXPECT_EQ(T.SplitAmount(), -20);
    T.SetSplitAmount(-5);
    EXPECT_EQ(T.SplitAmount(), -20);  // not a part: the amount
    T.SetSplitPart(true);
    EXPECT_EQ(T.SplitAmount(), -5);
    T.SetSplitParent(true);
    EXPECT_EQ(T.SplitAmount(), 0);  // parent is tested first
}

// A null part is refused with -1 and changes nothing. Reads at an index outside the list (-1, 2,
// or any index on an empty list) return 0 or an empty text instead of failing.
TEST_F(ParsedTransactionTest, SplitListGivesPartsByPosition) {
    TParsedTransaction parent;
    EXPECT_EQ(parent.AddSplitTransaction(nullptr), -1);
    EXPECT_FALSE(parent.isTouched());
    EXPECT_EQ(parent.GetSplitAmounts(-1), 0);
    EXPECT_EQ(parent.GetSplitAmounts(0), 0);
    EXPECT_EQ(parent.GetSplitCategory(0), "");
    EXPECT_TRUE(parent.Split().empty());

    TParsedTransaction food, fuel;
    // Values written before a transaction becomes a part are kept: fuel's -30 is what
    // GetSplitAmounts(1) returns after it joins.
    food.SetSplitAmount(-12);
    food.SetRawCategory("Food");
    fuel.SetSplitAmount(-30);
    fuel.SetRawCategory("Fuel");
    // Clears food's touched flag, so the isTouched check below shows that joining a split list
    // marks the part.
    food.SetNotTouched();
    // AddSplitTransaction returns the new part's position, 0 for the first and 1 for the second.
    // It also sets SplitParent on the parent and SplitPart on the part, and marks both touched.
    EXPECT_EQ(parent.AddSplitTransaction(&food), 0);
    EXPECT_EQ(parent.AddSplitTransaction(&fuel), 1);
    EXPECT_TRUE(parent.SplitParent());
    EXPECT_TRUE(parent.isTouched());
    EXPECT_TRUE(food.SplitPart());
    EXPECT_TRUE(food.isTouched());
    EXPECT_EQ(parent.GetSplitAmounts(1), -30);
    EXPECT_EQ(parent.GetSplitCategory(0), "Food");
    EXPECT_EQ(parent.GetSplitAmounts(2), 0);
    EXPECT_EQ(parent.GetSplitCategory(-1), "");
}

// A part that is destroyed removes itself from its parent's list, so the parent never holds a
// pointer to freed storage. Destroying the parent leaves the part alive with its SplitPart flag
// still set.
TEST_F(ParsedTransactionTest, SplitListNeverRefersToAFreedTransaction) {
    auto parent = std::make_unique<TParsedTransaction>();
    auto first = std::make_unique<TParsedTransaction>();
    auto second = std::make_unique<TParsedTransaction>();
    parent->AddSplitTransaction(first.get());
    parent->AddSplitTransaction(second.get());
    first.reset();
    ASSERT_EQ(parent->Split().size(), 1u);
    EXPECT_EQ(parent->Split()[0], second.get());
    parent.reset();  // the part stays alive
    EXPECT_TRUE(second->SplitPart());
}

// One release sequence for the test below: order lists indices into the owned vector, each of
// which is released once.
struct TReleaseOrder {
    const char* name;
    // Positions 0..n-1 are the parts, n is the parent.
    std::vector<size_t> order;
};

// For each order, run once plain and once with parts holding bank fields, the parent and its six
// parts are released one at a time. After each release, while the parent lives, its list must
// equal the surviving parts in their original order. The amount and category at each position must
// also match.
TEST_F(ParsedTransactionTest, SplitPartsReleasedInAnyOrderLeaveTheOthersInOrder) {
    constexpr size_t n = 6;
    const TReleaseOrder orders[] = {
        {"parts first to last, then parent", {0, 1, 2, 3, 4, 5, 6}},
        {"parts last to first, then parent", {5, 4, 3, 2, 1, 0, 6}},
        {"parent first", {6, 0, 1, 2, 3, 4, 5}},
        {"every other part, parent in between", {1, 3, 5, 6, 0, 2, 4}},
        {"middle out", {2, 3, 1, 4, 0, 6, 5}},
    };
    for (const TReleaseOrder& o : orders) {
        for (bool bankPart : {false, true}) {
            SCOPED_TRACE(std::string(o.name) + (bankPart ? ", parts with bank fields" : ""));
            std::vector<std::unique_ptr<TParsedTransaction>> owned;
            for (size_t i = 0; i <= n; ++i) owned.push_back(std::make_unique<TParsedTransaction>());
            TParsedTransaction* parent = owned[n].get();
            for (size_t i = 0; i < n; ++i) {
                // A part whose shared storage holds bank fields records its parent elsewhere.
                if (bankPart) owned[i]->SetReference("R" + std::to_string(i));
                // Parts are appended in order, so part i must land at position i.
                ASSERT_EQ(parent->AddSplitTransaction(owned[i].get()), static_cast<int32_t>(i));
                // Written after joining, so SplitAmount reads the per-part value -(i + 1). This
                // differs for each part and exposes any mix-up of positions.
                owned[i]->SetSplitAmount(-static_cast<double>(i + 1));
                owned[i]->SetRawCategory(std::string("C").append(std::to_string(i)));
            }
            for (size_t step = 0; step < o.order.size(); ++step) {
                owned[o.order[step]].reset();
                // Once the parent is released there is no list left to check. The remaining steps
                // only release parts, which must not reach the freed parent.
                if (!owned[n]) continue;
                std::vector<TParsedTransaction*> expected;
                for (size_t i = 0; i < n; ++i)
                    if (owned[i]) expected.push_back(owned[i].get());
                const TSplitList& split = parent->Split();
                ASSERT_EQ(std::vector<TParsedTransaction*>(split.begin(), split.end()), expected);
                for (size_t k = 0; k < expected.size(); ++k) {
                    EXPECT_EQ(parent->GetSplitAmounts(static_cast<int32_t>(k)),
                              expected[k]->SplitAmount());
                    EXPECT_EQ(parent->GetSplitCategory(static_cast<int32_t>(k)),
                              expected[k]->RawCategory());
                }
            }
        }
    }
}

// A part can sit in several lists, and more than once in one; releasing it must take out every
// occurrence. first holds other, shared and shared (3 entries). Releasing other leaves 2, and
// releasing shared empties both first and second.
TEST_F(ParsedTransactionTest, PartInTwoListsLeavesBoth) {
    auto first = std::make_unique<TParsedTransaction>();
    auto second = std::make_unique<TParsedTransaction>();
    auto shared = std::make_unique<TParsedTransaction>();
    auto other = std::make_unique<TParsedTransaction>();
    first->AddSplitTransaction(other.get());
    first->AddSplitTransaction(shared.get());
    second->AddSplitTransaction(shared.get());
    first->AddSplitTransaction(shared.get());  // twice in one list
    EXPECT_EQ(first->Split().size(), 3u);
    // Closing the gap other leaves moves the shared part's slots; it must still find them.
    other.reset();
    EXPECT_EQ(first->Split().size(), 2u);
    shared.reset();
    EXPECT_TRUE(first->Split().empty());
    EXPECT_TRUE(second->Split().empty());
    // A parent released before its parts leaves them with no reference to it.
    auto part = std::make_unique<TParsedTransaction>();
    first->AddSplitTransaction(part.get());
    second->AddSplitTransaction(part.get());
    // Releasing first must not leave part pointing at it. second still lists part, and releasing
    // second and then part afterwards must not reach the freed first.
    first.reset();
    ASSERT_EQ(second->Split().size(), 1u);
    second.reset();
    part.reset();
}

TEST_F(ParsedTransactionTest, MemorizedSplitRecordReleasedWithItsAccount) {
    // The account releases last first: every part before the parent that lists it.
    auto* account = new TParsedAccount("memorized.qif");
    // The parent and each of the 1000 parts are attached to account and never deleted directly, so
    // the single delete at the end must release all 1001.
    auto* parent = new TParsedTransaction(account);
    for (int i = 0; i < 1000; ++i) {
        auto* part = new TParsedTransaction(account);
        parent->AddSplitTransaction(part);
        part->SetSplitAmount(-1);
    }
    EXPECT_EQ(parent->Split().size(), 1000u);
    delete account;
}

// ---- membership and ownership ----

TEST_F(ParsedTransactionTest, SwitchAccountMovesBetweenLists) {
    // SwitchAccount(nullptr) is refused: it returns nullptr and marks nothing. Switching to the
    // current account returns it and marks touched, but leaves the count at 2. Switching to B
    // moves the transaction, leaving one in each list, and it stays owned by an account.
    TParsedAccount A("a");
    TParsedAccount B("b");
    auto* T = new TParsedTransaction(&A);
    // A second transaction kept only in A's list, so the counts show that the switch moved T
    // alone.
    new TParsedTransaction(&A);
    EXPECT_EQ(T->SwitchAccount(nullptr), nullptr);
    EXPECT_FALSE(T->isTouched());
    EXPECT_EQ(T->SwitchAccount(&A), &A);
    EXPECT_TRUE(T->isTouched());
    EXPECT_EQ(A.Transactions().Count(), 2);

    EXPECT_EQ(T->SwitchAccount(&B), &B);
    EXPECT_EQ(A.Transactions().Count(), 1);
    EXPECT_EQ(B.Transactions().Count(), 1);
    EXPECT_EQ(T->GetAccount(), &B);
    EXPECT_TRUE(T->OwnedByAccount());
}

// AssignAccount looks an account up by its label, here "Checking:1" built from name and ID, and
// otherwise creates one with the given file name. Either way the transaction moves there and
// leaves its previous account.
TEST_F(ParsedTransactionTest, AssignAccountFindsByLabelOrCreates) {
    auto* named = new TParsedAccount("n.ofx");
    named->AccountName() = "Checking";
    named->AccountID() = "1";
    TParsedTransaction T;
    EXPECT_EQ(T.AssignAccount("Checking:1", "x"), named);
    EXPECT_TRUE(T.isTouched());
    EXPECT_EQ(named->Transactions().First(), &T);

    TParsedAccount* created = T.AssignAccount("Savings", "s.qif");
    EXPECT_NE(created, named);
    EXPECT_EQ(created->FileName(), "s.qif");
    EXPECT_FALSE(named->HasTransactions());
    EXPECT_EQ(T.GetAccount(), created);
    // A created account has no name, so its own label is "Default": the same label again
    // creates yet another account, while "Default" finds it.
    TParsedAccount* again = T.AssignAccount("Savings", "s.qif");
    EXPECT_NE(again, created);
    EXPECT_EQ(T.AssignAccount("Default", "d"), created);
    // The three are named, created and again: each AssignAccount that found no label added one
    // account.
    EXPECT_EQ(AllAccounts().size(), 3u);
    T.SwitchAccount(named);  // leaves nothing of the stack transaction in the created ones
    // Removing T from named as well leaves no account listing this stack object when it goes out
    // of scope.
    named->RemoveTransaction(&T);
}

TEST_F(ParsedTransactionTest, LabelConstructorAssignsAndMarks) {
    // With no account labelled "Cash", constructing from the label yields an attached account
    // carrying the file name "c.qif". The transaction is marked touched and owned, and the test
    // deletes neither.
    auto* T = new TParsedTransaction("Cash", "c.qif");
    ASSERT_NE(T->GetAccount(), nullptr);
    EXPECT_EQ(T->FileName(), "c.qif");
    EXPECT_TRUE(T->isTouched());
    EXPECT_TRUE(T->OwnedByAccount());  // freed with its account at the end
}

// delete unlinks T from A's list, dropping the count from 2 to 1. The remaining transaction is
// owned by A and released with it.
TEST_F(ParsedTransactionTest, DestroyingLeavesTheAccountList) {
    TParsedAccount A("a");
    auto* T = new TParsedTransaction(&A);
    new TParsedTransaction(&A);
    delete T;
    EXPECT_EQ(A.Transactions().Count(), 1);
}

// Adding and removing by hand: removal clears the account pointer, and a second removal of an
// absent transaction is ignored. T is owned by the unique_ptr, not by A.
TEST_F(ParsedTransactionTest, RemovedTransactionHasNoAccount) {
    TParsedAccount A("a");
    auto T = std::make_unique<TParsedTransaction>();
    A.AddTransaction(T.get());
    A.RemoveTransaction(T.get());
    A.RemoveTransaction(T.get());  // absent: nothing
    EXPECT_EQ(T->GetAccount(), nullptr);
    EXPECT_FALSE(A.HasTransactions());
}

// HandOver returns ownership as a unique_ptr but leaves the transaction listed in A, so account
// values still read through it. Deleting A frees what it owns and only detaches the handed-over
// one, whose account reads then fall back to empty.
TEST_F(ParsedTransactionTest, HandedOverTransactionOutlivesItsAccount) {
    auto* A = new TParsedAccount("a");
    A->AccountName() = "Checking";
    auto* T = new TParsedTransaction(A);
    auto* kept = new TParsedTransaction(A);
    EXPECT_TRUE(T->OwnedByAccount());
    std::unique_ptr<TParsedTransaction> received = T->HandOver();
    EXPECT_FALSE(received->OwnedByAccount());
    EXPECT_EQ(A->Transactions().Count(), 2);  // still listed
    EXPECT_EQ(received->AccountName(), "Checking");
    delete A;  // frees kept, only detaches the handed-over one
    (void)kept;
    EXPECT_EQ(received->GetAccount(), nullptr);
    EXPECT_EQ(received->AccountName(), "");
}

// DestroyButKeepAccount destroys a handed-over transaction without updating the account's date
// range, so MinDate stays 100 after the transaction dated 100 is gone. A plain delete of the one
// dated 200 is likewise expected to leave MinDate 100 and MaxDate 200.
TEST_F(ParsedTransactionTest, DestroyButKeepAccountLeavesTheDatesAlone) {
    TParsedAccount A("a");
    auto* early = new TParsedTransaction(&A);
    early->SetDate(100);
    auto* late = new TParsedTransaction(&A);
    late->SetDate(200);
    TParsedTransaction::DestroyButKeepAccount(early->HandOver());
    EXPECT_EQ(A.Transactions().Count(), 1);
    EXPECT_EQ(A.MinDate(), 100);
    delete late;
    EXPECT_EQ(A.MinDate(), 100);
    EXPECT_EQ(A.MaxDate(), 200);
}

// EnhanceMemo collapses runs of spaces in both texts and compares the payee with generic card
// phrases, ignoring case. An exact phrase is replaced by the memo, even an empty one. A phrase at
// the start of a longer payee is replaced only when a memo exists, and the old payee is then
// appended to the memo after a space. A memo like "BILL PAYMENT ACME" gets the payee put in front,
// unless the two texts are equal.
TEST_F(ParsedTransactionTest, EnhanceMemoMovesGenericBankPhrasesOutOfThePayee) {
    struct Case {
        const char* payee;
        const char* memo;
        const char* newPayee;
        const char* newMemo;
    };
    const Case cases[] = {
        {"DEBIT PURCHASE", "WALMART #12", "WALMART #12", "WALMART #12"},
        {"Debit Purchase", "WALMART #12", "WALMART #12", "WALMART #12"},
        {"DEBIT PURCHASE", "", "", ""},  // exact: the payee takes the memo even when empty
        {"Mobile Purchase Sign Based", "CAFE", "CAFE", "CAFE"},
        {"POS PURCHASE 1234 COFFEE", "COFFEE SHOP", "COFFEE SHOP",
         "COFFEE SHOP POS PURCHASE 1234 COFFEE"},
        {"Debit: Card Purchase 55", "KIOSK", "KIOSK", "KIOSK Debit: Card Purchase 55"},
        {"POS PURCHASE 1234", "", "POS PURCHASE 1234", ""},
        {"ACME", "BILL PAYMENT ACME", "ACME", "ACME BILL PAYMENT ACME"},
        {"BILL PAYMENT X", "BILL PAYMENT X", "BILL PAYMENT X", "BILL PAYMENT X"},
        {"ACME", "NOTHING GENERIC", "ACME", "NOTHING GENERIC"},
        {"A   B", "C  D    E", "A B", "C D E"},
        {"POS  PURCHASE  X", "Y", "Y", "Y POS PURCHASE X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.payee) + "|" + c.memo);
        TParsedTransaction T;
        T.SetPayee(c.payee);
        // The memo setter is skipped for an empty memo, so HasMemo starts false. EnhanceMemo then
        // writes the memo directly without changing that flag, as the last check shows.
        const bool withMemo = *c.memo != 0;
        if (withMemo) T.SetMemo(c.memo);
        // Cleared so that the isTouched check shows EnhanceMemo marks nothing.
        T.SetNotTouched();
        T.EnhanceMemo();
        EXPECT_EQ(T.Payee(), c.newPayee);
        EXPECT_EQ(T.Memo(), c.newMemo);
        EXPECT_FALSE(T.isTouched());
        EXPECT_EQ(T.HasMemo(), withMemo);  // direct writes: the flag stays as it was
    }
}

// NeedReverse returns 1, -1 or 0 from the payee, the memo and the sign of the amount. For a payee
// such as "STARBUCKS 123", a positive amount votes 1 and a negative one -1, but only up to some
// size: 199.99 votes, while -250 does not. Matching ignores case. "PAYMENT THANK YOU" votes the
// other way, 1 for negative and -1 for positive. A zero amount never votes, and an unmatched payee
// gives 0.
TEST_F(ParsedTransactionTest, NeedReverseVotesOnTheAmountsSign) {
    struct Case {
        const char* memo;
        const char* payee;
        double amount;
        int32_t vote;
    };
    const Case cases[] = {
        {"", "STARBUCKS 123", 4.5, 1},
        {"", "STARBUCKS 123", -4.5, -1},
        {"", "STARBUCKS 123", -250, 0},
        {"", "STARBUCKS 123", 0, 0},
        {"", "starbucks", 199.99, 1},
        {"SHE", "LL OIL", 20, 1},  // the memo runs straight into the payee
        {"", "PAYMENT THANK YOU", -100, 1},
        {"", "PAYMENT THANK YOU", 100, -1},
        {"", "PAYMENT THANK YOU", 0, 0},
        {"SHELL", "PAYMENT THANK YOU", 50, -1},  // the payment rule overrides
        {"", "GROCERY", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.memo << "|" << c.payee << "|" << c.amount);
        TParsedTransaction T;
        T.SetMemo(c.memo);
        T.SetPayee(c.payee);
        T.SetAmount(c.amount);
        EXPECT_EQ(T.NeedReverse(), c.vote);
    }
}

TEST_F(ParsedTransactionTest, ManyTransactionsFreedInAnyOrderKeepTheOthersIntact) {
    // Enough transactions for many storage slabs, freed in a shuffled order and refilled, so
    // storage handed out again never overlaps a live transaction.
    std::mt19937 random(7);
    // Seeded with 7, so the shuffle, and any failure, repeats from run to run.
    std::vector<std::unique_ptr<TParsedTransaction>> live;
    int32_t next = 0;
    // Each round tops the set up to 30000, shuffles it and keeps the first 10000. Round one
    // therefore creates 30000 and each later round 20000, each with a unique row and a payee built
    // from it.
    for (int round = 0; round < 4; ++round) {
        while (live.size() < 30000) {
            auto T = std::make_unique<TParsedTransaction>();
            T->SetRow(++next);
            T->SetPayee("payee " + std::to_string(next) + " with a text longer than fifteen");
            live.push_back(std::move(T));
        }
        std::shuffle(live.begin(), live.end(), random);
        live.resize(live.size() / 3);
        // Each survivor's payee must still match its own row, so no freed and reused block
        // overlapped a live one.
        for (const auto& T : live)
            ASSERT_EQ(T->Payee(),
                      "payee " + std::to_string(T->Row()) + " with a text longer than fifteen");
    }
}

TEST_F(ParsedTransactionTest, FewSurvivorsOfAFullSlabHoldLittleMemory) {
    // Three slabs' worth; the middle transaction's slab is full and no longer the one being
    // filled. All but three of its transactions go, and every other transaction with them.
    const size_t perSlab = TransactionStorage::BlocksPerSlab();
    std::vector<std::unique_ptr<TParsedTransaction>> all;
    // perSlab is how many transaction blocks one slab holds, so 3 * perSlab spans three slabs.
    for (size_t i = 0; i < 3 * perSlab; ++i) {
        all.push_back(std::make_unique<TParsedTransaction>());
        all.back()->SetRow(static_cast<int32_t>(i));
    }
    const TParsedTransaction* middle = all[all.size() / 2].get();
    // nullopt means the system cannot report resident pages, and the test skips. A value above 1
    // MiB shows that the full slab really is resident before anything is freed.
    const std::optional<size_t> before = TransactionStorage::ResidentSlabBytes(middle);
    if (!before) GTEST_SKIP() << "this system does not tell which pages are in memory";
    ASSERT_GT(*before, size_t{1024 * 1024});
    // Treats two blocks as in one slab when their addresses XOR to below 2 MiB, that is, when they
    // lie in the same 2 MiB-aligned range.
    const auto sameSlab = [&](const TParsedTransaction* T) {
        return (reinterpret_cast<uintptr_t>(T) ^ reinterpret_cast<uintptr_t>(middle)) <
               uintptr_t{2 * 1024 * 1024};
    };
    std::vector<std::unique_ptr<TParsedTransaction>> survivors;
    // The middle transaction is taken first, which leaves its slot in all null; the T check below
    // skips that slot, and the next two live blocks found in the same range join it.
    survivors.push_back(std::move(all[all.size() / 2]));
    for (auto& T : all)
        if (T && survivors.size() < 3 && sameSlab(T.get())) survivors.push_back(std::move(T));
    // Frees every other transaction, leaving three in the middle slab. Resident bytes must then
    // drop below 128 KiB, showing the emptied pages were given back.
    all.clear();
    ASSERT_EQ(survivors.size(), 3U);
    EXPECT_LT(*TransactionStorage::ResidentSlabBytes(middle), size_t{128 * 1024});
    // The middle one was created with row 3 * perSlab / 2, and moving it between vectors must keep
    // it intact.
    EXPECT_EQ(survivors.front()->Row(), static_cast<int32_t>(3 * perSlab / 2));
    // Blocks on given-back pages are handed out again and hold what is written to them.
    for (size_t i = 0; i < perSlab; ++i) {
        all.push_back(std::make_unique<TParsedTransaction>());
        all.back()->SetPayee("payee " + std::to_string(i) + " with a text longer than fifteen");
    }
    for (size_t i = 0; i < perSlab; ++i)
        ASSERT_EQ(all[i]->Payee(),
                  "payee " + std::to_string(i) + " with a text longer than fifteen");
}

TEST_F(ParsedTransactionTest, FreedTransactionIsOutOfBoundsUnderAddressSanitizer) {
#ifdef TARNWICK_TEST_ASAN
    // Under AddressSanitizer a live block is unpoisoned, freeing it poisons it, and a neighbouring
    // live block stays unpoisoned. The next allocation is expected at the very address just freed,
    // and must be unpoisoned again.
    auto kept = std::make_unique<TParsedTransaction>();
    auto* freed = new TParsedTransaction();
    const void* block = freed;
    EXPECT_EQ(__asan_address_is_poisoned(block), 0);
    delete freed;
    EXPECT_NE(__asan_address_is_poisoned(block), 0);
    EXPECT_EQ(__asan_region_is_poisoned(kept.get(), sizeof(TParsedTransaction)), nullptr);
    // Handed out again, the block is usable.
    auto again = std::make_unique<TParsedTransaction>();
    EXPECT_EQ(static_cast<const void*>(again.get()), block);
    EXPECT_EQ(__asan_region_is_poisoned(again.get(), sizeof(TParsedTransaction)), nullptr);
#else
    // Without the sanitizer header and macro the checks cannot build, so the test reports itself
    // skipped instead of passing with no checks.
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

}  // namespace
