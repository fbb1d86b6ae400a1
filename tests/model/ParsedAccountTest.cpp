/*
 * Tests TParsedAccount together with TParsedTransaction: the global AllAccounts list, labels, ids
 * and type codes, and ordered transaction lists that survive removal during iteration. It also
 * covers the lazily kept minimum and maximum dates, the running balance pass, view notifications,
 * parent accounts and release at program end. Each new account adds itself to AllAccounts and owns
 * the transactions added to it. Handing a transaction over takes it out of its account, and
 * deleting either side detaches the other. Every test runs between ParsedTransactionStartup and
 * ParsedTransactionShutdown, which frees whatever accounts remain.
 */
#include "model/ParsedTransaction.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/DateUtils.h"
#include "model/FormatSettings.h"

namespace {

// Every test starts with an empty account list and no registry, and frees what it left.
class ParsedAccountTest : public ::testing::Test {
protected:
    // Shutdown after each test frees accounts left on the heap, so the next test starts with an
    // empty list.
    void SetUp() override { ParsedTransactionStartup(); }
    void TearDown() override { ParsedTransactionShutdown(); }
};

// Day numbers of March 2024 without going through the date helpers.
constexpr TDate March(int day) { return 45351.0 + day; }  // 45352 is 1 March 2024

// The date is set before AddTransaction so that adding widens the account's range with it. The
// returned raw pointer stays valid only while the account or a deletion does not free it.
TParsedTransaction* Dated(TParsedAccount& account, TDate date) {
    auto* T = new TParsedTransaction();
    T->SetDate(date);
    account.AddTransaction(T);  // the account owns it from here
    return T;
}

// The account appears in AllAccounts as soon as it is constructed. With no name, id or type its
// label falls back to Default. The fixture's shutdown frees it.
TEST_F(ParsedAccountTest, NewAccountIsEmptyUnnamedAndRegistered) {
    auto* A = new TParsedAccount("stmt.ofx");
    EXPECT_FALSE(A->HasTransactions());
    EXPECT_EQ(A->MinDate(), 0);
    EXPECT_EQ(A->MaxDate(), 0);
    EXPECT_EQ(A->AccountLabel(), "Default");
    EXPECT_EQ(A->GetAccountID(), "");
    EXPECT_EQ(A->FileName(), "stmt.ofx");
    EXPECT_EQ(A->AccountType(), 0);
    ASSERT_EQ(AllAccounts().size(), 1u);
    EXPECT_EQ(AllAccounts()[0], A);
}

// ListID is "A", the count of accounts present, a dash and a tick count. After the first is
// deleted, the third account sees two accounts and again gets A2.
TEST_F(ParsedAccountTest, ListIdCountsTheAccountsPresent) {
    auto* first = new TParsedAccount("a");
    auto* second = new TParsedAccount("b");
    EXPECT_EQ(first->ListID().rfind("A1-", 0), 0u) << first->ListID();
    EXPECT_EQ(second->ListID().rfind("A2-", 0), 0u) << second->ListID();
    delete first;
    auto* third = new TParsedAccount("c");
    EXPECT_EQ(third->ListID().rfind("A2-", 0), 0u) << third->ListID();
    // The rest is the millisecond tick count in decimal.
    const std::string tick = third->ListID().substr(3);
    EXPECT_FALSE(tick.empty());
    EXPECT_TRUE(std::all_of(tick.begin(), tick.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// The rules go in order: name and id give name:id, an id alone gives the id, a name alone gives
// the name, then the raw type, then Default.
TEST_F(ParsedAccountTest, AccountLabelTakesTheFirstRuleThatApplies) {
    struct Case {
        const char* name;
        const char* id;
        const char* rawType;
        const char* label;
    };
    const Case cases[] = {
        {"Checking", "1234", "", "Checking:1234"},
        {"", "1234", "CHECKING", "1234"},
        {"Checking", "", "CHECKING", "Checking"},
        {"", "", "CREDITCARD", "CREDITCARD"},
        {"", "", "", "Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.id + "|" + c.rawType);
        EXPECT_EQ(TParsedAccount::GetAccountLabel(c.name, c.id, c.rawType), c.label);
        TParsedAccount A("f");
        A.AccountName() = c.name;
        A.AccountID() = c.id;
        A.AccountRawType() = c.rawType;
        A.SubAccountID() = "99";  // the label uses the stored id, not the combined one
        EXPECT_EQ(A.AccountLabel(), c.label);
    }
}

// The sub-account id follows a dash unless it is empty or equal to the id. With no id it stands
// alone.
TEST_F(ParsedAccountTest, AccountIdCombinesSubAccountId) {
    struct Case {
        const char* id;
        const char* sub;
        const char* combined;
    };
    const Case cases[] = {
        {"1234", "", "1234"}, {"1234", "1234", "1234"}, {"1234", "01", "1234-01"}, {"", "01", "01"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "|" + c.sub);
        TParsedAccount A("f");
        A.AccountID() = c.id;
        A.SubAccountID() = c.sub;
        EXPECT_EQ(A.GetAccountID(), c.combined);
    }
}

// Bank Visa gives 1 rather than the card code 2, and CASH CREDITLINE gives 3 rather than 7, so
// those earlier rows win over later ones. Unmatched text, including empty and accented text, gives
// 0.
TEST_F(ParsedAccountTest, AccountTypeComesFromTheFirstRowWithAHit) {
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"Checking", 1},   {"Savings", 8},          {"Credit Card", 2},     {"CREDITLINE", 7},
        {"MONEYMRKT", 0},  {"Bank Visa", 1},        {"Cash Investment", 3}, {"Mastercard", 2},
        {"", 0},           {"chequing", 1},         {"CreditUnion", 1},     {"INVST", 4},
        {"Investment", 4}, {"American Express", 2}, {"CCARD", 2},           {"Savings Visa", 8},
        {"debit", 1},      {"CASH CREDITLINE", 3},  {"Ünïcode", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TParsedAccount::GetAccountType(c.text), c.code);
    }
}

// A set target raw type overrides the raw type read. The QBJ name is the upper-cased name, then #
// and the id, or the upper-cased id alone. In épargne only the ASCII letters are upper-cased, so é
// stays as it is.
TEST_F(ParsedAccountTest, NamesForWrittenOutput) {
    TParsedAccount A("f");
    A.AccountRawType() = "CHECKING";
    EXPECT_EQ(A.FinalAccountType(), "CHECKING");
    A.TargetAccountRawType() = "SAVINGS";
    EXPECT_EQ(A.FinalAccountType(), "SAVINGS");

    struct Case {
        const char* name;
        const char* id;
        const char* qbj;
    };
    const Case cases[] = {{"Checking", "12", "CHECKING#12"},
                          {"Checking", "", "CHECKING"},
                          {"", "ab12", "AB12"},
                          {"épargne", "1", "éPARGNE#1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qbj);
        A.AccountName() = c.name;
        A.AccountID() = c.id;
        EXPECT_EQ(A.QBJAccountName(), c.qbj);
    }
}

// The constructor with &A lists t1 first. Re-adding t1 or t2 and adding null change nothing, so
// the order stays t1, t2.
TEST_F(ParsedAccountTest, AddKeepsOrderAndIgnoresATransactionAlreadyListed) {
    TParsedAccount A("f");
    auto* t1 = new TParsedTransaction(&A);
    auto* t2 = new TParsedTransaction();
    A.AddTransaction(t2);
    A.AddTransaction(t1);
    A.AddTransaction(t2);
    A.AddTransaction(nullptr);
    EXPECT_EQ(A.Transactions().ToVector(), (std::vector<TParsedTransaction*>{t1, t2}));
    EXPECT_EQ(t2->GetAccount(), &A);
    EXPECT_FALSE(t2->isTouched());  // joining an account is no value
}

// A transaction belongs to one account at a time: adding it to B takes it out of A's list and
// repoints its account.
TEST_F(ParsedAccountTest, AddingATransactionListedElsewhereMovesIt) {
    TParsedAccount A("a");
    TParsedAccount B("b");
    auto* T = new TParsedTransaction(&A);
    B.AddTransaction(T);
    EXPECT_FALSE(A.HasTransactions());
    EXPECT_EQ(B.Transactions().First(), T);
    EXPECT_EQ(T->GetAccount(), &B);
}

// Deleting the multiples of 3 (67 items) and index 199 leaves 132. First, Last and IndexOf must
// agree with the remaining order, also after 100 appends trigger compaction.
TEST_F(ParsedAccountTest, RemovalKeepsTheOrderOfTheOthers) {
    TParsedAccount A("f");
    std::vector<TParsedTransaction*> items;
    for (int i = 0; i < 200; ++i) items.push_back(new TParsedTransaction(&A));
    // Remove every third, then the first and the last, then add more (which compacts).
    std::vector<TParsedTransaction*> expected;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % 3 == 0 || i == 199) {
            delete items[i];
        } else {
            expected.push_back(items[i]);
        }
    }
    EXPECT_EQ(A.Transactions().ToVector(), expected);
    EXPECT_EQ(A.Transactions().First(), expected.front());
    EXPECT_EQ(A.Transactions().Last(), expected.back());
    EXPECT_EQ(A.Transactions().IndexOf(expected[5]), 5);
    for (int i = 0; i < 100; ++i) expected.push_back(new TParsedTransaction(&A));
    EXPECT_EQ(A.Transactions().ToVector(), expected);
    EXPECT_EQ(A.Transactions().Count(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); i += 7)
        EXPECT_EQ(A.Transactions().IndexOf(expected[i]), static_cast<int32_t>(i));
}

// The unique_ptr from HandOver is destroyed at the end of each loop body, deleting the current
// transaction. The iterator must still step past it and reach all five.
TEST_F(ParsedAccountTest, IterationSurvivesTheReceiverFreeingEachTransaction) {
    // A receiver that drops what it gets frees the transaction while the reader walks the list.
    TParsedAccount A("f");
    for (int i = 0; i < 5; ++i) new TParsedTransaction(&A);
    int visited = 0;
    for (TParsedTransaction* T : A.Transactions()) {
        std::unique_ptr<TParsedTransaction> received = T->HandOver();
        ++visited;
    }
    EXPECT_EQ(visited, 5);
    EXPECT_FALSE(A.HasTransactions());
}

// Adding only widens the range. Deleting recomputes from the dates left, but the last removal
// keeps the old range instead of resetting it to 0.
TEST_F(ParsedAccountTest, DatesWidenOnAddAndRecomputeOnRemove) {
    TParsedAccount A("f");
    Dated(A, March(10));
    auto* t2 = Dated(A, March(2));
    auto* t3 = Dated(A, March(20));
    EXPECT_EQ(A.MinDate(), March(2));
    EXPECT_EQ(A.MaxDate(), March(20));
    delete t2;
    EXPECT_EQ(A.MinDate(), March(10));
    EXPECT_EQ(A.MaxDate(), March(20));
    delete t3;
    EXPECT_EQ(A.MinDate(), March(10));
    EXPECT_EQ(A.MaxDate(), March(10));
    delete A.Transactions().First();
    // The last one leaving keeps the dates.
    EXPECT_EQ(A.MinDate(), March(10));
    EXPECT_EQ(A.MaxDate(), March(10));
}

// An undated transaction joining must not pull MinDate down to 0. A date set afterwards widens
// normally, and RefreshMinMaxDate also skips undated members.
TEST_F(ParsedAccountTest, ANoDateNeverResetsMinDate) {
    // As a QIF reader does: every transaction joins its account before it is dated.
    TParsedAccount A("f");
    struct Step {
        TDate date;
        TDate minBefore;  // MinDate once the undated transaction has joined
    };
    for (Step step : {Step{March(20), 0}, Step{March(10), March(20)}, Step{March(30), March(10)}}) {
        auto* T = new TParsedTransaction(&A);
        EXPECT_EQ(A.MinDate(), step.minBefore) << "a date of 0 changed MinDate";
        T->SetDate(step.date);
    }
    EXPECT_EQ(A.MinDate(), March(10));
    EXPECT_EQ(A.MaxDate(), March(30));
    new TParsedTransaction(&A);  // still undated
    A.RefreshMinMaxDate();
    EXPECT_EQ(A.MinDate(), March(10));
    EXPECT_EQ(A.MaxDate(), March(30));
}

// SetDate on a member only widens, so moving the earliest date later leaves MinDate at 2 March.
// The removal then recomputes from 12, 10 and 15 minus the freed one, giving 10 to 12.
TEST_F(ParsedAccountTest, ADateChangedToLaterIsKeptUntilARemovalRecomputes) {
    TParsedAccount A("f");
    auto* early = Dated(A, March(2));
    Dated(A, March(10));
    auto* spare = Dated(A, March(15));
    early->SetDate(March(12));  // widening only: MinDate still remembers 2 March
    EXPECT_EQ(A.MinDate(), March(2));
    delete spare;  // a removal recomputes from the dates now held
    EXPECT_EQ(A.MinDate(), March(10));
    EXPECT_EQ(A.MaxDate(), March(12));
}

// The rules exactly as stated, recomputing on every removal: the oracle for the account,
// which defers that work. Dates of 0 never count.
struct TDateOracle {
    // A Min of 0 means no date yet, so the first nonzero date sets it.
    TDate Min = 0;
    TDate Max = 0;
    void Widen(TDate d) {
        if (d == 0) return;
        if (Min == 0 || d < Min) Min = d;
        if (d > Max) Max = d;
    }
    // Refresh rebuilds from scratch, matching the account's recompute after a removal.
    void Refresh(const std::vector<TParsedTransaction*>& items) {
        Min = Max = 0;
        for (auto* T : items) Widen(T->Date());
    }
};

// 40 seeds of 300 random steps mix adds, frees, moves, redates, outside widening, refreshes and
// reads. After a removal the oracle refreshes only while members remain, following the rule that
// the last one leaving keeps the dates.
TEST_F(ParsedAccountTest, DatesMatchTheRecomputingRulesOverRandomOperations) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        auto date = [&]() -> TDate {
            // One date in five is 0. The rest fall from 1 to 12 March, optionally three days
            // earlier, so equal and out-of-order dates both occur.
            return pick(5) == 0 ? 0.0 : March(1 + pick(12)) - 3 * pick(2);
        };
        TParsedAccount A("f");
        TParsedAccount other("g");
        TDateOracle oracle;
        std::vector<TParsedTransaction*> members;  // in list order
        TParsedTransaction outsider;
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            // With no members only an add is possible, since every other operation picks a member.
            const int op = members.empty() ? 0 : pick(8);
            if (op <= 1) {  // add, dated or not
                auto* T = new TParsedTransaction();
                T->SetDate(date());
                A.AddTransaction(T);
                members.push_back(T);
                oracle.Widen(T->Date());
            } else if (op == 2) {  // free one
                auto it = members.begin() + pick(static_cast<int>(members.size()));
                delete *it;
                members.erase(it);
                if (!members.empty()) oracle.Refresh(members);
            } else if (op == 3) {  // move one away
                auto it = members.begin() + pick(static_cast<int>(members.size()));
                (*it)->SwitchAccount(&other);
                members.erase(it);
                if (!members.empty()) oracle.Refresh(members);
            } else if (op == 4) {  // redate a member
                TParsedTransaction* T =
                    members[static_cast<size_t>(pick(static_cast<int>(members.size())))];
                T->SetDate(date());
                oracle.Widen(T->Date());
            } else if (op == 5) {  // widen by a transaction of no account
                outsider.SetDate(date());
                // A transaction in no account only widens the range, so the oracle treats it as a
                // plain widen.
                A.UpdateMinMaxDateForTransaction(&outsider);
                oracle.Widen(outsider.Date());
            } else if (op == 6 && pick(4) == 0) {
                A.RefreshMinMaxDate();
                oracle.Refresh(members);
            } else {  // read
                ASSERT_EQ(A.MinDate(), oracle.Min);
                ASSERT_EQ(A.MaxDate(), oracle.Max);
            }
        }
        EXPECT_EQ(A.MinDate(), oracle.Min);
        EXPECT_EQ(A.MaxDate(), oracle.Max);
    }
}

struct BalanceCase {
    bool fromBeginning;
    bool backwards;
    double first, second, third;
};

void PrintTo(const BalanceCase& c, std::ostream* os) {
    *os << "FromBeginning=" << c.fromBeginning << " Backwards=" << c.backwards;
}

class BalancePass : public ParsedAccountTest, public ::testing::WithParamInterface<BalanceCase> {};

// Each transaction gets the running balance before its amount. From the beginning, a forward pass
// adds each amount and a backwards pass subtracts it; from the end the signs swap. For example,
// from the end without backwards the third gets 100, the second 100-5=95 and the first 95+30=125.
TEST_P(BalancePass, EachTransactionGetsTheBalanceBeforeItsAmountInVisitingOrder) {
    const BalanceCase& c = GetParam();
    TParsedAccount A("f");
    A.RawBalance() = "100";
    std::vector<TParsedTransaction*> items;
    for (double amount : {10.0, -30.0, 5.0}) {
        auto* T = new TParsedTransaction(&A);
        T->SetAmount(amount);
        T->SetNotTouched();
        items.push_back(T);
    }
    A.ApplyBalance(c.fromBeginning, c.backwards);
    // The account balance comes from RawBalance "100", and every visited transaction is marked
    // touched.
    EXPECT_EQ(A.Balance(), 100);
    EXPECT_DOUBLE_EQ(items[0]->Balance(), c.first);
    EXPECT_DOUBLE_EQ(items[1]->Balance(), c.second);
    EXPECT_DOUBLE_EQ(items[2]->Balance(), c.third);
    for (auto* T : items) EXPECT_TRUE(T->isTouched());
}

INSTANTIATE_TEST_SUITE_P(FourDirections, BalancePass,
                         ::testing::Values(BalanceCase{false, false, 125, 95, 100},
                                           BalanceCase{true, false, 100, 110, 80},
                                           BalanceCase{true, true, 100, 90, 120},
                                           BalanceCase{false, true, 75, 105, 100}));

// RawBalance is parsed with the current decimal separator. Under a comma locale, "100.5", empty
// text and letters fail, leaving the earlier Balance of 50 as the start.
TEST_F(ParsedAccountTest, BalancePassReadsTheLocaleSeparatorAndFallsBackOnBalance) {
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    TFormatSettingsGuard guard(comma);
    struct Case {
        const char* raw;
        double start;
    };
    const Case cases[] = {{"100,5", 100.5}, {"", 50}, {"100.5", 50}, {"abc", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        TParsedAccount A("f");
        A.Balance() = 50;
        A.RawBalance() = c.raw;
        auto* T = new TParsedTransaction(&A);
        T->SetAmount(-20);
        A.ApplyBalance(true, false);
        EXPECT_EQ(A.Balance(), c.start);
        EXPECT_EQ(T->Balance(), c.start);
    }
}

// Deleting the account frees its three transactions and leaves AllAccounts before the handlers
// run. Each handler fires once with the account's own address.
TEST_F(ParsedAccountTest, DestroyingFreesOwnedTransactionsLeavesTheListAndNotifiesOnce) {
    auto* A = new TParsedAccount("f");
    for (int i = 0; i < 3; ++i) new TParsedTransaction(A);  // freed by the account (LSan checks)
    // Addresses as numbers: a pointer's value may not be used once its object is gone.
    const auto address = reinterpret_cast<std::uintptr_t>(A);
    std::vector<std::uintptr_t> senders;
    A->AddViewNotify([&](TParsedAccount* sender) {
        senders.push_back(reinterpret_cast<std::uintptr_t>(sender));
        EXPECT_TRUE(std::find(AllAccounts().begin(), AllAccounts().end(), sender) ==
                    AllAccounts().end());
    });
    delete A;
    EXPECT_EQ(senders, std::vector<std::uintptr_t>{address});
    EXPECT_TRUE(AllAccounts().empty());
}

// Adding the same handler twice makes it run twice, in the order added.
TEST_F(ParsedAccountTest, HandlersRunInOrderAsOftenAsAdded) {
    std::string calls;
    auto* A = new TParsedAccount("f");
    auto first = [&](TParsedAccount*) { calls += "1"; };
    A->AddViewNotify(first);
    A->AddViewNotify([&](TParsedAccount*) { calls += "2"; });
    A->AddViewNotify(first);
    delete A;
    EXPECT_EQ(calls, "121");
}

// AssignParentAccount returns an account whose label matches the text, or creates one with the
// given file name. The child's transactions read name, id and type from the parent, and deleting
// the parent clears the child's reference.
TEST_F(ParsedAccountTest, ParentAccountIsFoundByLabelOrCreated) {
    auto* A = new TParsedAccount("a.ofx");
    A->AccountName() = "Main";
    A->AccountID() = "77";
    A->AccountRawType() = "SAVINGS";
    auto* child = new TParsedAccount("b.ofx");
    EXPECT_EQ(child->AssignParentAccount("Main:77", "x"), A);
    EXPECT_EQ(child->ParentAccount(), A);
    auto* T = new TParsedTransaction(child);
    EXPECT_EQ(T->ParentAccountName(), "Main");
    EXPECT_EQ(T->ParentAccountID(), "77");
    EXPECT_EQ(T->ParentAccountType(), "SAVINGS");

    TParsedAccount* created = child->AssignParentAccount("Other", "c.qif");
    EXPECT_NE(created, A);
    EXPECT_EQ(created->FileName(), "c.qif");
    EXPECT_EQ(child->ParentAccount(), created);
    EXPECT_EQ(AllAccounts().size(), 3u);
    // A parent that goes first leaves no dangling reference behind.
    delete created;
    EXPECT_EQ(child->ParentAccount(), nullptr);
    EXPECT_EQ(T->ParentAccountName(), "");
}

// Whether a child or the parent goes first, the other's reference stays valid. An account whose
// own label matches becomes its own parent and can still be deleted.
TEST_F(ParsedAccountTest, ParentReferencesStayValidWhateverIsFreedFirst) {
    auto* parent = new TParsedAccount("p");
    parent->AccountName() = "P";
    auto* first = new TParsedAccount("c1");
    auto* second = new TParsedAccount("c2");
    EXPECT_EQ(first->AssignParentAccount("P", ""), parent);
    EXPECT_EQ(second->AssignParentAccount("P", ""), parent);
    delete first;  // a child first
    delete parent;
    EXPECT_EQ(second->ParentAccount(), nullptr);
    auto* self = new TParsedAccount("s");
    self->AccountName() = "S";
    EXPECT_EQ(self->AssignParentAccount("S", ""), self);  // its own parent
    delete self;
    EXPECT_EQ(AllAccounts(), std::vector<TParsedAccount*>{second});
}

// PopulateSecurities uses the registry only if one exists. RegisterSecurityLookup creates it,
// after which lookup by id and type fills name and ticker.
TEST_F(ParsedAccountTest, PopulateSecuritiesFillsEveryTransactionById) {
    TParsedAccount A("f");
    auto* T = new TParsedTransaction(&A);
    T->SetSecurityID("123");
    T->SetSecurityType("CUSIP");
    A.PopulateSecurities();  // no registry: nothing, and none is created
    EXPECT_EQ(SecuritiesIfAny(), nullptr);
    EXPECT_EQ(T->SecurityName(), "");
    RegisterSecurityLookup("123", "CUSIP", "Acme", "ACM");
    A.PopulateSecurities();
    EXPECT_EQ(T->SecurityName(), "Acme");
    EXPECT_EQ(T->Ticker(), "ACM");
}

// ---- program end ----

TEST_F(ParsedAccountTest, ProgramEndDestroysTheRemainingAccountsLastFirst) {
    // Shutdown destroys the remaining accounts newest first and drops the security registry.
    std::string order;
    for (const char* name : {"A", "B", "C"}) {
        auto* account = new TParsedAccount(name);
        account->AddViewNotify([&order](TParsedAccount* sender) { order += sender->FileName(); });
    }
    RegisterSecurityLookup("1", "", "x", "y");
    ParsedTransactionShutdown();
    EXPECT_EQ(order, "CBA");
    EXPECT_EQ(SecuritiesIfAny(), nullptr);
    // Restarting gives the fixture's TearDown a running state to shut down.
    ParsedTransactionStartup();
    EXPECT_TRUE(AllAccounts().empty());
}

// The window's list owns delivered transactions; the split parts and undelivered ones stay with
// their accounts. Run under AddressSanitizer, a wrong release order shows as a use after free.
struct TShutdownScene {
    // window owns the handed-over transactions, as a view's list would. parts are raw pointers
    // that their accounts own.
    std::vector<std::unique_ptr<TParsedTransaction>> window;
    std::vector<TParsedTransaction*> parts;

    // Each of three accounts gets four transactions, plus a split part under the second, so each
    // holds five. Three per account are handed over.
    TShutdownScene() {
        for (int a = 0; a < 3; ++a) {
            auto* account = new TParsedAccount("file" + std::to_string(a));
            for (int i = 0; i < 4; ++i) {
                auto* T = new TParsedTransaction(account);
                T->SetPayee("payee " + std::to_string(i));
                T->SetDate(March(1 + i));
                if (i == 1) {
                    auto* part = new TParsedTransaction(account);
                    T->AddSplitTransaction(part);
                    parts.push_back(part);
                }
                if (i != 3) window.push_back(T->HandOver());  // the fourth is never delivered
            }
        }
    }
};

// Freeing the window's nine transactions leaves each account with its undelivered fourth and the
// split part, which shutdown then frees.
TEST_F(ParsedAccountTest, ProgramEndOrderWindowListFirstThenAccounts) {
    TShutdownScene scene;
    // The window's list is freed first to last; each transaction leaves its account.
    for (auto& T : scene.window) T.reset();
    for (TParsedAccount* account : AllAccounts()) EXPECT_EQ(account->Transactions().Count(), 2);
    ParsedTransactionShutdown();
}

// The window clearing what reads created: the accounts left empty go last first, a parent once
// the children listed after it have gone; the others keep their order.
TEST_F(ParsedAccountTest, ReleasingUndeliveredFreesEmptiedAccountsLastFirst) {
    std::vector<std::unique_ptr<TParsedTransaction>> window;
    std::string freed;
    const auto make = [&freed](const char* name) {
        auto* account = new TParsedAccount(name);
        account->AccountName() = name;
        account->AddViewNotify([&freed](TParsedAccount* sender) { freed += sender->FileName(); });
        return account;
    };
    TParsedAccount* kept = nullptr;
    TParsedAccount* later = nullptr;
    TParsedAccount* last = nullptr;
    {
        // Accounts created inside a read scope are the ones ReleaseUndeliveredTransactions
        // considers. O, made between the scopes, is untouched by it.
        TStatementReadScope reading;
        kept = make("K");
        window.push_back((new TParsedTransaction(kept))->HandOver());
        TParsedAccount* parent = make("P");
        ASSERT_EQ(make("C")->AssignParentAccount("P", ""), parent);
    }
    TParsedAccount* outside = make("O");
    {
        TStatementReadScope reading;
        TParsedAccount* child = make("D");
        later = make("Q");
        ASSERT_EQ(child->AssignParentAccount("Q", ""), later);  // listed before its parent
        make("E");
        last = make("L");
        window.push_back((new TParsedTransaction(last))->HandOver());
    }
    // Walking newest first: L and K keep delivered transactions. E goes, and Q is passed over
    // while its child D is still listed. Then D, C and P go, P only after its child C.
    EXPECT_EQ(ReleaseUndeliveredTransactions(), 0u);
    EXPECT_EQ(freed, "EDCP");
    EXPECT_EQ(AllAccounts(), (std::vector<TParsedAccount*>{kept, outside, later, last}));
    // Q's child was still there when Q's turn came: the next release frees it.
    EXPECT_EQ(ReleaseUndeliveredTransactions(), 0u);
    EXPECT_EQ(freed, "EDCPQ");
    EXPECT_EQ(AllAccounts(), (std::vector<TParsedAccount*>{kept, outside, last}));
    window.clear();
    // Shutdown must run while freed is alive, since the handlers append to it. L, O and K then go
    // newest first.
    ParsedTransactionShutdown();  // before the handlers' text goes
    EXPECT_EQ(freed, "EDCPQLOK");
}

// Shutting down before the window is cleared leaves the delivered transactions alive with no
// account and an empty account name, keeping their own fields. Their split parts, freed with the
// accounts, are gone from their split lists.
TEST_F(ParsedAccountTest, AccountsFreedBeforeTheWindowListDetachDeliveredTransactions) {
    TShutdownScene scene;
    ParsedTransactionShutdown();
    for (auto& T : scene.window) {
        EXPECT_EQ(T->GetAccount(), nullptr);
        EXPECT_EQ(T->AccountName(), "");
        EXPECT_EQ(T->Payee().rfind("payee", 0), 0u);
    }
    // The freed parts left their parents' split lists.
    EXPECT_EQ(scene.window[1]->Split().size(), 0u);
    scene.window.clear();
}

}  // namespace
