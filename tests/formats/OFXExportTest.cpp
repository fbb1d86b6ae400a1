// The export of a transaction list as OFX message sets: grouping into statements, the type
// filter, the mapping targets, the shared limit and the security list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/OFXExport.h"
#include "model/utils_cmd.h"
#include "tests/formats/OFXWriterTestSupport.h"

namespace {

using namespace ofxwriter_test;

class OFXExportTest : public ::testing::Test {
protected:
    void SetUp() override { ParsedTransactionShutdown(); }
    void TearDown() override {
        FList.clear();
        ParsedTransactionShutdown();
    }

    // An account registered process-wide; ParsedTransactionShutdown frees it.
    TParsedAccount& NewAccount(TAccountTypeCode code, const std::string& id) {
        auto* account = new TParsedAccount("statement.ofx");
        account->AccountType() = code;
        account->AccountID() = id;
        return *account;
    }
    // Appends a transaction of account to the exported list, as the window's list holds it.
    TParsedTransaction& Add(TParsedAccount& account, double amount) {
        auto* t = new TParsedTransaction(&account);
        t->SetDate(45322.5);
        t->SetAmount(amount);
        FList.push_back(t->HandOver());
        return *FList.back();
    }
    TParsedTransaction& AddInvestment(TParsedAccount& account, const std::string& action,
                                      double quantity, const std::string& securityID) {
        TParsedTransaction& t = Add(account, -100);
        t.SetInvestmentAction(action);
        t.SetQuantity(quantity);
        t.SetSecurityType("CUSIP");
        t.SetSecurityID(securityID);
        t.SetSecurityName("Fund " + securityID);
        return t;
    }
    TStrings Export(std::vector<TAccountTypeCode> types, int32_t limit, int32_t& counter) {
        TStrings lines;
        PrepareOFXAccountType(lines, FList, std::move(types), limit, counter);
        return lines;
    }
    TStrings Export(std::vector<TAccountTypeCode> types) {
        int32_t counter = 0;
        return Export(std::move(types), 0, counter);
    }

    // The document's outline: message sets, statements with their account id, one "t" per
    // bank or card transaction, "buy"/"sell"/"cash" per investment transaction, the security
    // ids.
    static std::string Outline(const TStrings& lines) {
        std::string out;
        const auto add = [&out](const std::string& word) {
            if (!out.empty()) out += ' ';
            out += word;
        };
        bool inSecurityList = false;
        bool inCash = false;
        for (const std::string& line : lines) {
            if (line == "<SECLIST>" || line == "</SECLIST>") inSecurityList = line == "<SECLIST>";
            if (line == "<INVBANKTRAN>" || line == "</INVBANKTRAN>") inCash = line[1] != '/';
            if (line == "<BANKMSGSRSV1>" || line == "<CREDITCARDMSGSRSV1>" ||
                line == "<INVSTMTMSGSRSV1>" || line == "<SECLIST>")
                add(line.substr(1, line.size() - 2) + "(");
            else if (line == "</BANKMSGSRSV1>" || line == "</CREDITCARDMSGSRSV1>" ||
                     line == "</INVSTMTMSGSRSV1>" || line == "</SECLIST>")
                add(")");
            else if (line.rfind("<ACCTID>", 0) == 0)
                add("[" + line.substr(8));
            else if (line == "</STMTTRNRS>" || line == "</CCSTMTTRNRS>" ||
                     line == "</INVSTMTTRNRS>")
                add("]");
            else if (line == "<STMTTRN>" && !inCash)
                add("t");
            else if (line == "<BUYMF>")
                add("buy");
            else if (line == "<SELLMF>")
                add("sell");
            else if (line == "<INVBANKTRAN>")
                add("cash");
            else if (inSecurityList && line.rfind("<UNIQUEID>", 0) == 0)
                add(line.substr(10));
        }
        return out;
    }

    TDelivered FList;
    TWriterOptionsGuard FOptions;
    TTimeZoneGuard FZone{"UTC0"};
};

TEST_F(OFXExportTest, NothingToWriteWritesNothingAtAll) {
    int32_t counter = 0;
    EXPECT_TRUE(Export({1}, 0, counter).empty()) << "empty list";
    TParsedAccount& bank = NewAccount(1, "1");
    Add(bank, 5);
    EXPECT_TRUE(Export({2, 4}, 0, counter).empty()) << "no account of the chosen types";
    EXPECT_EQ(counter, 0);
}

TEST_F(OFXExportTest, TransactionsWithoutMoneyAreNeitherWrittenNorCounted) {
    TParsedAccount& bank = NewAccount(1, "1");
    Add(bank, 5);
    Add(bank, 0);
    Add(bank, -3);
    TParsedAccount& empty = NewAccount(1, "2");
    Add(empty, 0);
    int32_t counter = 10;
    EXPECT_EQ(Outline(Export({1}, 0, counter)), "BANKMSGSRSV1( [1 t t ] )");
    EXPECT_EQ(counter, 12);
}

TEST_F(OFXExportTest, EveryChangeOfAccountStartsAStatement) {
    TParsedAccount& a = NewAccount(1, "111");
    TParsedAccount& b = NewAccount(1, "222");
    TParsedAccount& card = NewAccount(2, "333");
    Add(a, 1);
    Add(a, 2);
    Add(card, 9);
    Add(b, 3);
    Add(a, 4);
    EXPECT_EQ(Outline(Export({1})), "BANKMSGSRSV1( [111 t t ] [222 t ] [111 t ] )");
    EXPECT_EQ(Outline(Export({2})), "CREDITCARDMSGSRSV1( [333 t ] )");
}

TEST_F(OFXExportTest, CodeZeroIsWrittenOnlyWhenAsked) {
    TParsedAccount& plain = NewAccount(0, "7");
    Add(plain, 1);
    EXPECT_TRUE(Export({1, 3, 8}).empty());
    EXPECT_EQ(Outline(Export({0, 1})), "BANKMSGSRSV1( [7 t ] )");
}

TEST_F(OFXExportTest, LimitStopsWritingAndTheCounterEndsOneAbove) {
    TParsedAccount& bank = NewAccount(1, "1");
    for (int i = 1; i <= 5; ++i) Add(bank, i);
    int32_t counter = 0;
    EXPECT_EQ(Outline(Export({1}, 3, counter)), "BANKMSGSRSV1( [1 t t t ] )");
    EXPECT_EQ(counter, 4);
    EXPECT_TRUE(Export({1}, 3, counter).empty()) << "a later call of the same document";
}

TEST_F(OFXExportTest, TheLimitCountsAcrossTheCallsOfOneDocument) {
    TParsedAccount& bank = NewAccount(1, "1");
    TParsedAccount& card = NewAccount(2, "2");
    Add(bank, 1);
    Add(card, 2);
    Add(bank, 3);
    Add(card, 4);
    int32_t counter = 0;
    EXPECT_EQ(Outline(Export({1}, 3, counter)), "BANKMSGSRSV1( [1 t t ] )");
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(Outline(Export({2}, 3, counter)), "CREDITCARDMSGSRSV1( [2 t ] )");
    EXPECT_EQ(counter, 4);
}

TEST_F(OFXExportTest, MappingTargetsMoveABankAccountIntoTheCardSet) {
    TParsedAccount& bank = NewAccount(1, "100");
    bank.TargetAccountRawType() = "VISA";
    bank.TargetAccountID() = "9-9";
    Add(bank, 12);
    EXPECT_TRUE(Export({1}).empty());
    // The mapping stays on the account also when nothing of it was written.
    EXPECT_EQ(bank.AccountType(), 2);
    EXPECT_EQ(bank.AccountID(), "9-9");
    const TStrings lines = Export({2});
    EXPECT_EQ(Outline(lines), "CREDITCARDMSGSRSV1( [99 t ] )");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<CCACCTFROM>"), lines.end());
}

TEST_F(OFXExportTest, SecuritiesInOrderOfFirstAppearance) {
    TParsedAccount& broker = NewAccount(4, "5");
    AddInvestment(broker, "BUY", 3, "X1");
    AddInvestment(broker, "BUY", 1, "Y2");
    AddInvestment(broker, "SELL", 2, "x1");  // same security, the key ignores letter case
    int32_t counter = 0;
    EXPECT_EQ(Outline(Export({4}, 0, counter)),
              "INVSTMTMSGSRSV1( [5 buy buy sell ] ) SECLIST( X1 Y2 )");
    EXPECT_EQ(counter, 3);
}

// Dividends, interest, fees and transfers of cash are written as cash movements, after the
// buys and sells of their statement (where OFX wants them), and name no security; a statement
// of cash movements alone is not empty.
TEST_F(OFXExportTest, CashMovementsOfInvestmentAccountsAreWrittenAfterTheTrades) {
    TParsedAccount& broker = NewAccount(4, "5");
    TParsedAccount& cashOnly = NewAccount(4, "6");
    AddInvestment(broker, "BUY", 3, "X1");
    AddInvestment(broker, "DIV", 0, "Z3").SetAmount(12.5);
    AddInvestment(broker, "SELL", 1, "X1");
    Add(broker, -4).SetInvestmentAction("MiscExp");
    AddInvestment(cashOnly, "IntInc", 0, "");
    Add(cashOnly, 250).SetInvestmentAction("XIn");
    AddInvestment(broker, "ReinvDiv", 2, "Y2");
    int32_t counter = 0;
    const TStrings lines = Export({4}, 0, counter);
    EXPECT_EQ(Outline(lines),
              "INVSTMTMSGSRSV1( [5 buy sell cash cash ] [6 cash cash ] [5 buy ] ) "
              "SECLIST( X1 Y2 )");
    EXPECT_EQ(counter, 7);
    const std::string document = Joined(lines);
    EXPECT_NE(document.find("<INVBANKTRAN>\n<STMTTRN>\n<TRNTYPE>CREDIT\n"
                            "<DTPOSTED>20240131120000.000[0]\n<TRNAMT>12.50\n"),
              std::string::npos)
        << document;
}

// A split cash record, in an investment account or in a bank account mapped to one, writes a
// cash block per part; a row with equal money in and out is written as it is counted.
TEST_F(OFXExportTest, InvestmentCashWritesOneBlockPerPartAndEveryRowItCounts) {
    TParsedAccount& broker = NewAccount(4, "5");
    TParsedAccount& bank = NewAccount(1, "6");
    bank.TargetAccountRawType() = "INVESTMENT";
    for (TParsedAccount* account : {&broker, &bank}) {
        TParsedTransaction& parent = Add(*account, -100);
        for (const double amount : {-40.0, -60.0}) {
            auto* part = new TParsedTransaction(account);
            parent.AddSplitTransaction(part);
            part->SetSplitAmount(amount);
        }
    }
    TParsedTransaction& even = Add(broker, 0);
    even.SetAmountIn(5);
    even.SetAmountOut(5);
    int32_t counter = 0;
    const TStrings lines = Export({4}, 0, counter);
    EXPECT_EQ(Outline(lines),
              "INVSTMTMSGSRSV1( [5 cash cash ] [6 cash cash ] [5 cash ] ) SECLIST( )");
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<TRNAMT>0.00"), 1);
}

// Securities without id, as QIF gives them: the ticker, else "N" and the hash of the name,
// the same in each trade's SECID and in the list, so that the document pairs them up.
TEST_F(OFXExportTest, SecurityWithoutIdTakesItsTickerElseAnIdFromItsName) {
    TParsedAccount& broker = NewAccount(4, "5");
    const auto trade = [&](const char* action, const std::string& name, const char* ticker) {
        TParsedTransaction& t = AddInvestment(broker, action, 1, "");
        t.SetSecurityType("");
        t.SetSecurityName(name);
        t.SetTicker(ticker);
    };
    trade("Buy", "Acme Growth Fund", "ACME");
    trade("Buy", "Beta & Sons Income", "");
    trade("Sell", " BETA & sons income", "");  // the same name once trimmed and upper-cased
    trade("Buy", "Gamma", "");
    const std::string beta = "N" + FNV1aHash("BETA & SONS INCOME");
    const std::string gamma = "N" + FNV1aHash("GAMMA");
    TStrings document;
    TOFXParser::AddOFXHeader(document, "");
    int32_t counter = 0;
    PrepareOFXAccountType(document, FList, {4}, 0, counter);
    TOFXParser::AddOFXFooter(document);
    EXPECT_EQ(Outline(document), "INVSTMTMSGSRSV1( [5 buy buy sell buy ] ) SECLIST( ACME " + beta +
                                     " " + gamma + " )");
    // Each trade names an id and a type, and the list holds that pair.
    EXPECT_EQ(ofxwriter_roundtrip::UnpairedSecurity(document), "");
    const TDelivered back = ReadBack(document);
    ASSERT_EQ(back.size(), 4u);
    const std::string ids[] = {"ACME", beta, beta, gamma};
    for (size_t i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i]->SecurityID(), ids[i]);
        EXPECT_EQ(back[i]->SecurityType(), "INTERNAL");
        // Found in the list that was read with it.
        EXPECT_FALSE(back[i]->SecurityName().empty());
    }
    EXPECT_EQ(back[0]->SecurityName(), "Acme Growth Fund");
    EXPECT_EQ(back[0]->Ticker(), "ACME");
    EXPECT_EQ(back[1]->SecurityName(), "Beta & Sons Income");
    EXPECT_EQ(back[3]->SecurityName(), "Gamma");
}

// The writer escapes a security's id, name and ticker, so the reader decodes them, as it does
// payees: the transaction shows "AT&T", and every further trip writes the same bytes.
TEST_F(OFXExportTest, SecurityTextsWithAmpersandsHoldOverThreeTrips) {
    TStrings document = {
        "<OFX><INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS><INVACCTFROM><ACCTID>9</INVACCTFROM>",
        "<INVTRANLIST><BUYSTOCK><INVBUY><INVTRAN><FITID>B1<DTTRADE>20240131</INVTRAN>",
        "<SECID><UNIQUEID>AT&amp;T-1<UNIQUEIDTYPE>CUSIP</SECID><UNITS>2<TOTAL>-50</INVBUY>",
        "</BUYSTOCK><BUYSTOCK><INVBUY><INVTRAN><FITID>B2<DTTRADE>20240131</INVTRAN>",
        "<SECID><UNIQUEID>R&C<UNIQUEIDTYPE>CUSIP</SECID><UNITS>1<TOTAL>-10</INVBUY></BUYSTOCK>",
        "</INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>",
        "<SECLISTMSGSRSV1><SECLIST>",
        "<STOCKINFO><SECINFO><SECID><UNIQUEID>AT&amp;T-1<UNIQUEIDTYPE>CUSIP</SECID>",
        "<SECNAME>AT&amp;T Inc<TICKER>AT&amp;T</SECINFO></STOCKINFO>",
        "<STOCKINFO><SECINFO><SECID><UNIQUEID>R&C<UNIQUEIDTYPE>CUSIP</SECID>",
        "<SECNAME>R&C Fund<TICKER>R&C</SECINFO></STOCKINFO>",
        "</SECLIST></SECLISTMSGSRSV1></OFX>"};
    std::vector<std::string> written;
    for (int trip = 1; trip <= 3; ++trip) {
        SCOPED_TRACE(trip);
        FList = ReadBack(document);
        ASSERT_EQ(FList.size(), 2u);
        for (const auto& t : FList) t->PopulateMissingSecurityDetails();
        EXPECT_EQ(FList[0]->SecurityID(), "AT&T-1");
        EXPECT_EQ(FList[0]->SecurityName(), "AT&T Inc");
        EXPECT_EQ(FList[0]->Ticker(), "AT&T");
        EXPECT_EQ(FList[1]->SecurityID(), "R&C");
        EXPECT_EQ(FList[1]->Ticker(), "R&C");
        document.clear();
        TOFXParser::AddOFXHeader(document, "");
        int32_t counter = 0;
        PrepareOFXAccountType(document, FList, {4}, 0, counter);
        TOFXParser::AddOFXFooter(document);
        // The registry is the process's: the next trip must find only what it reads itself.
        FList.clear();
        ParsedTransactionShutdown();
        std::erase_if(document, [](const std::string& line) {
            return line.starts_with("<DTSERVER>");  // the moment of writing
        });
        written.push_back(Joined(document));
    }
    EXPECT_NE(written[0].find("<UNIQUEID>AT&amp;T-1\n<UNIQUEIDTYPE>CUSIP\n</SECID>\n"
                              "<SECNAME>AT&amp;T Inc\n<TICKER>AT&amp;T\n"),
              std::string::npos)
        << written[0];
    EXPECT_NE(written[0].find("<UNIQUEID>R&amp;C\n"), std::string::npos) << written[0];
    EXPECT_EQ(written[1], written[0]);
    EXPECT_EQ(written[2], written[0]);
}

// The trade and the security list name a security by the same trimmed id and type.
TEST_F(OFXExportTest, PaddedSecurityIdIsTrimmedInTheTradeAndInTheList) {
    TParsedAccount& broker = NewAccount(4, "5");
    AddInvestment(broker, "BUY", 3, " pad ").SetSecurityType(" CUSIP ");
    const TStrings lines = Export({4});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<UNIQUEID>pad"), 2) << Joined(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<UNIQUEIDTYPE>CUSIP"), 2);
}

TEST_F(OFXExportTest, SecurityListFollowsAlsoWhenTheListEndsWithABankTransaction) {
    TParsedAccount& broker = NewAccount(4, "5");
    TParsedAccount& bank = NewAccount(1, "6");
    AddInvestment(broker, "BUY", 3, "X1");
    Add(bank, 8);
    EXPECT_EQ(Outline(Export({4})), "INVSTMTMSGSRSV1( [5 buy ] ) SECLIST( X1 )");
}

TEST_F(OFXExportTest, AccountOfCodeZeroWrittenAsInvestmentGetsInvestmentBlocks) {
    TOFXParser::SetDefaultAccountType("INVESTMENT");
    TParsedAccount& plain = NewAccount(0, "8");
    AddInvestment(plain, "BUY", 2, "Q7");
    EXPECT_EQ(Outline(Export({0})), "INVSTMTMSGSRSV1( [8 buy ] ) SECLIST( Q7 )");
}

TEST_F(OFXExportTest, TransactionWithoutAccountIsSkipped) {
    auto loose = std::make_unique<TParsedTransaction>();
    loose->SetAmount(5);
    FList.push_back(std::move(loose));
    TParsedAccount& bank = NewAccount(1, "1");
    Add(bank, 2);
    int32_t counter = 0;
    EXPECT_EQ(Outline(Export({0, 1}, 0, counter)), "BANKMSGSRSV1( [1 t ] )");
    EXPECT_EQ(counter, 1);
}

TEST_F(OFXExportTest, WrittenDocumentReadsBackWithTheSameMoney) {
    TParsedAccount& bank = NewAccount(1, "1");
    TParsedAccount& card = NewAccount(2, "2");
    Add(bank, 10.25);
    Add(card, -3.5);
    Add(bank, -7);
    TStrings document;
    TOFXParser::AddOFXHeader(document, "");
    int32_t counter = 0;
    PrepareOFXAccountType(document, FList, {1}, 0, counter);
    PrepareOFXAccountType(document, FList, {2}, 0, counter);
    TOFXParser::AddOFXFooter(document);
    const TDelivered back = ReadBack(document);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_DOUBLE_EQ(back[0]->Amount(), 10.25);
    EXPECT_DOUBLE_EQ(back[1]->Amount(), -7);
    EXPECT_DOUBLE_EQ(back[2]->Amount(), -3.5);
    EXPECT_EQ(back[2]->AccountType(), 2);
}

}  // namespace
