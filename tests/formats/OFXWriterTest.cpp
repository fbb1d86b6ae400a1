// The OFX 1.02 writer: document frame, statements, transactions, securities and text filters.
// Every test runs in the zone UTC (unless it sets another) with the options at their start
// values, and puts both back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "model/utils_cmd.h"
#include "tests/formats/OFXWriterTestSupport.h"

namespace {

using namespace ofxwriter_test;
using P = TOFXParser;

TDate At(int32_t y, int32_t mo, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0) {
    TDate value = 0;
    TryEncodeDateTime(y, mo, d, h, mi, s, 0, value);
    return value;
}

const TDate kJan31 = At(2024, 1, 31, 14, 30, 5);

class OFXWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParsedTransactionShutdown();
        // The targets at their positions in the list the window shows ("Xero" is 9).
        TStrings names;
        P::FillOFXVersions(names);
        P::FillQFXVersions(names);
    }
    void TearDown() override { ParsedTransactionShutdown(); }

    // An account registered process-wide; ParsedTransactionShutdown frees it.
    TParsedAccount& NewAccount(TAccountTypeCode code) {
        auto* account = new TParsedAccount("statement.ofx");
        account->AccountType() = code;
        return *account;
    }
    // A transaction owned by account, dated 31 January 2024 14:30:05 unless changed.
    TParsedTransaction& NewTransaction(TParsedAccount& account, double amount,
                                       std::string_view payee = {}, std::string_view memo = {}) {
        auto* t = new TParsedTransaction(&account);
        t->SetDate(kJan31);
        t->SetAmount(amount);
        if (!payee.empty()) t->SetPayee(payee);
        if (!memo.empty()) t->SetMemo(memo);
        return *t;
    }
    std::string Written(const TParsedTransaction& t) {
        TStrings lines;
        P::AddTransaction(lines, t);
        return Joined(lines);
    }

    TWriterOptionsGuard FOptions;
    TTimeZoneGuard FZone{"UTC0"};
};

// ---- document frame ----

TEST_F(OFXWriterTest, HeaderHasTheTwentyTwoLinesOfTheDefaults) {
    TStrings lines{"kept"};
    P::AddOFXHeader(lines, "ignored-bid");
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_TRUE(std::regex_match(lines[19], std::regex(R"(<DTSERVER>\d{14}\.000\[0\])")))
        << lines[19];
    lines.erase(lines.begin() + 19);
    EXPECT_EQ(Joined(lines, 1),
              "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
              "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n"
              "<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n<MESSAGE>OK\n"
              "</STATUS>\n<LANGUAGE>ENG\n</SONRS>\n</SIGNONMSGSRSV1>\n");
    P::AddOFXFooter(lines);
    EXPECT_EQ(lines.back(), "</OFX>");
}

TEST_F(OFXWriterTest, EncodingNamesChooseTheCharsetExactly) {
    const struct {
        const char* encoding;
        const char* encodingLine;
        const char* charsetLine;
    } cases[] = {
        {"Western", "ENCODING:USASCII", "CHARSET:1252"},
        {"Polish", "ENCODING:USASCII", "CHARSET:1252"},
        {"Japanese", "ENCODING:USASCII", "CHARSET:932"},
        {"Hebrew", "ENCODING:USASCII", "CHARSET:1255"},
        {"UTF8", "ENCODING:UTF-8", "CHARSET:CSUNICODE"},
        {"Unicode", "ENCODING:UTF-8", "CHARSET:CSUNICODE"},
        {"utf8", "ENCODING:USASCII", "CHARSET:1252"},
        {"", "ENCODING:USASCII", "CHARSET:1252"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        P::SetEncoding(c.encoding);
        TStrings lines;
        P::AddOFXHeader(lines, "");
        EXPECT_EQ(lines[4], c.encodingLine);
        EXPECT_EQ(lines[5], c.charsetLine);
    }
}

TEST_F(OFXWriterTest, DominioHeaderHasNoMessageAndSpeaksPortuguese) {
    P::SetOFXVersion(OFXVersionDominio);
    TStrings lines;
    P::AddOFXHeader(lines, "");
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[16], "</STATUS>");
    EXPECT_TRUE(std::regex_match(lines[17], std::regex(R"(<DTSERVER>\d{14}\[0\])"))) << lines[17];
    EXPECT_EQ(lines[18], "<LANGUAGE>POR");
}

// ---- dates ----

struct TDateCase {
    const char* name;
    const char* zone;
    std::function<void()> target;  // selects the target
    TDate date;
    const char* picture;   // nullptr: OFXDateToStrShort
    const char* expected;  // a regular expression
};

void PrintTo(const TDateCase& c, std::ostream* os) { *os << c.name; }

class OFXDateText : public OFXWriterTest, public ::testing::WithParamInterface<TDateCase> {};

TEST_P(OFXDateText, FollowsPictureTargetAndZone) {
    const TDateCase& c = GetParam();
    TTimeZoneGuard zone(c.zone);
    if (c.target) c.target();
    const std::string text =
        c.picture == nullptr ? P::OFXDateToStrShort(c.date) : P::OFXDateToStr(c.date, c.picture);
    EXPECT_TRUE(std::regex_match(text, std::regex(c.expected))) << text;
}

const auto kPeachTree = [] { P::SetOFXVersion(OFXVersionPeachTree); };
const auto kMSMoney = [] { P::SetOFXVersion(OFXVersionMSMoney99); };
const auto kDominio = [] { P::SetOFXVersion(OFXVersionDominio); };

INSTANTIATE_TEST_SUITE_P(
    Examples, OFXDateText,
    ::testing::Values(
        TDateCase{"DefaultPicture", "EST5", {}, kJan31, "", R"(20240131143005\.000\[-5\])"},
        TDateCase{"Short", "EST5", {}, kJan31, nullptr, R"(20240131\[-5\])"},
        TDateCase{"PeachTree", "EST5", kPeachTree, kJan31, "", "20240131"},
        TDateCase{"PeachTreeOverridesShort", "EST5", kPeachTree, kJan31, nullptr, "20240131"},
        TDateCase{"MSMoney99", "EST5", kMSMoney, kJan31, "", "20240131143005"},
        TDateCase{"Dominio", "EST5", kDominio, kJan31, "", R"(20240131143005\[-5\])"},
        TDateCase{"ZeroUnderPeachTree", "EST5", kPeachTree, 0, "", "18991230"},
        TDateCase{"ZeroUnderMSMoney99", "EST5", kMSMoney, 0, "", "18991230000000"},
        TDateCase{"ZeroIsNow", "EST5", {}, 0, "", R"(20\d{12}\.000\[-5\])"},
        TDateCase{"HalfHourZoneTruncates", "IST-5:30", {}, kJan31, "", R"(\d{14}\.000\[5\])"},
        TDateCase{"NegativeHalfHourTruncatesTowardZero",
                  "NST3:30",
                  {},
                  kJan31,
                  "",
                  R"(\d{14}\.000\[-3\])"},
        TDateCase{"UTC", "UTC0", {}, kJan31, "", R"(\d{14}\.000\[0\])"},
        TDateCase{"ThirteenHoursCapAtTwelve", "TOT-13", {}, kJan31, "", R"(\d{14}\.000\[12\])"},
        TDateCase{"FourteenHoursCapAtTwelve", "LINT-14", {}, kJan31, "", R"(\d{14}\.000\[12\])"},
        TDateCase{"NegativeTwelveNotCapped", "BIT12", {}, kJan31, "", R"(\d{14}\.000\[-12\])"},
        TDateCase{"OwnPicture", "EST5", {}, kJan31, "YYYY-MM-DD", R"(2024-01-31\[-5\])"},
        TDateCase{"BeyondTheCalendarIsNow", "EST5", {}, 4e6, "YYYY", R"(\d{14}\.000\[-5\])"},
        TDateCase{"NotANumberIsNow", "EST5", {}, std::nan(""), "", R"(\d{14}\.000\[-5\])"},
        TDateCase{"BeyondTheCalendarUnderPeachTree", "EST5", kPeachTree, -1e7, "",
                  R"(\d{14}\.000)"}));

// ---- message sets and statements ----

TEST_F(OFXWriterTest, BankStatementBlock) {
    TParsedAccount& a = NewAccount(1);
    a.AccountID() = "12-345-6";
    a.BankID() = "021000021";
    a.Currency() = "EUR";
    a.Balance() = -1234.5;
    NewTransaction(a, 1).SetDate(At(2024, 1, 2));
    NewTransaction(a, 1).SetDate(kJan31);
    TStrings lines;
    P::AddAccountTypeHeader(lines, a);
    P::AddAccountHeader(lines, a);
    P::AddAccountFooter(lines, a);
    P::AddAccountTypeFooter(lines, a);
    EXPECT_EQ(Joined(lines),
              "<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>0\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n"
              "<MESSAGE>OK\n</STATUS>\n<STMTRS>\n<CURDEF>EUR\n<BANKACCTFROM>\n<BANKID>1\n"
              "<ACCTID>123456\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n"
              "<DTSTART>20240102000000.000[0]\n<DTEND>20240131143005.000[0]\n</BANKTRANLIST>\n"
              "<LEDGERBAL>\n<BALAMT>-1234.50\n<DTASOF>20240131143005.000[0]\n</LEDGERBAL>\n"
              "</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n");
}

TEST_F(OFXWriterTest, CreditCardAndInvestmentStatementBlocks) {
    TParsedAccount& card = NewAccount(2);
    card.AccountID() = "4111";
    NewTransaction(card, 1);
    TParsedAccount& broker = NewAccount(4);
    broker.AccountID() = "B-7";
    NewTransaction(broker, 1);
    TStrings lines;
    P::AddAccountHeader(lines, card);
    P::AddAccountFooter(lines, card);
    EXPECT_EQ(Joined(lines),
              "<CCSTMTTRNRS>\n<TRNUID>0\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n<MESSAGE>OK\n"
              "</STATUS>\n<CCSTMTRS>\n<CURDEF>USD\n<CCACCTFROM>\n<ACCTID>4111\n</CCACCTFROM>\n"
              "<BANKTRANLIST>\n<DTSTART>20240131143005.000[0]\n<DTEND>20240131143005.000[0]\n"
              "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>0.00\n<DTASOF>20240131143005.000[0]\n"
              "</LEDGERBAL>\n</CCSTMTRS>\n</CCSTMTTRNRS>\n");
    lines.clear();
    P::AddAccountHeader(lines, broker);
    P::AddAccountFooter(lines, broker);
    EXPECT_EQ(Joined(lines),
              "<INVSTMTTRNRS>\n<TRNUID>0\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n<MESSAGE>OK\n"
              "</STATUS>\n<INVSTMTRS>\n<DTASOF>20240131143005.000[0]\n<CURDEF>USD\n"
              "<INVACCTFROM>\n<BROKERID>1\n<ACCTID>B7\n</INVACCTFROM>\n<INVTRANLIST>\n"
              "<DTSTART>20240131143005.000[0]\n<DTEND>20240131143005.000[0]\n</INVTRANLIST>\n"
              "</INVSTMTRS>\n</INVSTMTTRNRS>\n");
}

// The block names and the account type line follow the effective code.
TEST_F(OFXWriterTest, BlockNamesFollowTheEffectiveCode) {
    const struct {
        TAccountTypeCode code;
        const char* defaultType;
        const char* messageSet;
        const char* accountType;  // "" when no ACCTTYPE line
    } cases[] = {
        {1, "CHECKING", "<BANKMSGSRSV1>", "<ACCTTYPE>CHECKING"},
        {2, "CHECKING", "<CREDITCARDMSGSRSV1>", ""},
        {3, "CHECKING", "<BANKMSGSRSV1>", "<ACCTTYPE>CHECKING"},
        {4, "CHECKING", "<INVSTMTMSGSRSV1>", ""},
        {5, "CHECKING", "<BANKMSGSRSV1>", "<ACCTTYPE>CHECKING"},
        {6, "CHECKING", "<BANKMSGSRSV1>", "<ACCTTYPE>CHECKING"},
        {7, "CHECKING", "<BANKMSGSRSV1>", "<ACCTTYPE>CREDITLINE"},
        {8, "CHECKING", "<BANKMSGSRSV1>", "<ACCTTYPE>SAVINGS"},
        {0, "CHECKING", "<BANKMSGSRSV1>", "<ACCTTYPE>CHECKING"},
        {0, "SAVINGS", "<BANKMSGSRSV1>", "<ACCTTYPE>SAVINGS"},
        {0, "MONEYMARKET", "<BANKMSGSRSV1>", "<ACCTTYPE>MONEYMARKET"},
        {0, "Credit Card", "<CREDITCARDMSGSRSV1>", ""},
        {0, "Investment", "<INVSTMTMSGSRSV1>", ""},
        {8, "Investment", "<BANKMSGSRSV1>", "<ACCTTYPE>SAVINGS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.defaultType);
        P::SetDefaultAccountType(c.defaultType);
        TParsedAccount& a = NewAccount(c.code);
        TStrings lines;
        P::AddAccountTypeHeader(lines, a);
        P::AddAccountHeader(lines, a);
        EXPECT_EQ(lines.front(), c.messageSet);
        std::string typeLine;
        for (const std::string& line : lines) {
            if (line.rfind("<ACCTTYPE>", 0) == 0) typeLine = line;
        }
        EXPECT_EQ(typeLine, c.accountType);
    }
}

// ACCTID, BANKID, BRANCHID and CURDEF: which text each takes.
TEST_F(OFXWriterTest, AccountElementsChooseTheirText) {
    const struct {
        const char* name;
        std::function<void(TParsedAccount&)> setUp;
        const char* expected;  // the ACCTID, BANKID, BRANCHID and CURDEF lines
    } cases[] = {
        {"Defaults", [](TParsedAccount&) {}, "<CURDEF>USD\n<BANKID>1\n<ACCTID>1\n"},
        {"OwnIdWithoutHyphens", [](TParsedAccount& a) { a.AccountID() = " 12-345-6 "; },
         "<CURDEF>USD\n<BANKID>1\n<ACCTID>123456\n"},
        {"TargetIdWins",
         [](TParsedAccount& a) {
             a.AccountID() = "111";
             a.TargetAccountID() = " 9-9 ";
         },
         "<CURDEF>USD\n<BANKID>1\n<ACCTID>99\n"},
        {"DefaultAccountID", [](TParsedAccount&) { P::SetDefaultAccountID("77-1"); },
         "<CURDEF>USD\n<BANKID>1\n<ACCTID>771\n"},
        {"BankIdOnlyWhenKept", [](TParsedAccount& a) { a.BankID() = "021000021"; },
         "<CURDEF>USD\n<BANKID>1\n<ACCTID>1\n"},
        {"KeepAsInSource",
         [](TParsedAccount& a) {
             a.BankID() = " 021000021 ";
             P::SetKeepAsInSource(true);
         },
         "<CURDEF>USD\n<BANKID>021000021\n<ACCTID>1\n"},
        {"KeepAsInSourceWithoutOwnBankId",
         [](TParsedAccount&) {
             P::SetKeepAsInSource(true);
             P::SetDefaultBankID("55");
         },
         "<CURDEF>USD\n<BANKID>55\n<ACCTID>1\n"},
        {"BranchWhenSet", [](TParsedAccount&) { P::SetBranchID(" 001 "); },
         "<CURDEF>USD\n<BANKID>1\n<BRANCHID>001\n<ACCTID>1\n"},
        {"OwnCurrency", [](TParsedAccount& a) { a.Currency() = "CAD"; },
         "<CURDEF>CAD\n<BANKID>1\n<ACCTID>1\n"},
        {"ForceCurrency",
         [](TParsedAccount& a) {
             a.Currency() = "CAD";
             P::SetForceCurrency(true, "EUR");
         },
         "<CURDEF>EUR\n<BANKID>1\n<ACCTID>1\n"},
        {"NoCurrencyAtAll", [](TParsedAccount&) { P::SetDefaultCurrency(""); },
         "<BANKID>1\n<ACCTID>1\n"},
        {"ForcedEmptyCurrency",
         [](TParsedAccount& a) {
             a.Currency() = "CAD";
             P::SetForceCurrency(true, "");
         },
         "<BANKID>1\n<ACCTID>1\n"},
        // Values from a file or the user are escaped, so they cannot open a tag.
        {"MarkupEscaped",
         [](TParsedAccount& a) {
             a.AccountID() = "A<B>&1";
             a.Currency() = "<X>";
             a.BankID() = "B&B";
             P::SetKeepAsInSource(true);
             P::SetBranchID("<br>");
         },
         "<CURDEF>&lt;X&gt;\n<BANKID>B&amp;B\n<BRANCHID>&lt;br&gt;\n<ACCTID>A&lt;B&gt;&amp;1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWriterOptionsGuard options;
        TParsedAccount& a = NewAccount(1);
        c.setUp(a);
        TStrings lines;
        P::AddAccountHeader(lines, a);
        std::string picked;
        for (const std::string& line : lines) {
            for (const char* tag : {"<ACCTID>", "<BANKID>", "<BRANCHID>", "<CURDEF>"}) {
                if (line.rfind(tag, 0) == 0) picked += line + "\n";
            }
        }
        EXPECT_EQ(picked, c.expected);
    }
}

TEST_F(OFXWriterTest, BalanceUsesTheLocaleDecimalSeparator) {
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = ',';
    TFormatSettingsGuard guard(settings);
    TParsedAccount& a = NewAccount(1);
    a.Balance() = -1234.5;
    TStrings lines;
    P::AddAccountFooter(lines, a);
    EXPECT_EQ(lines[2], "<BALAMT>-1234,50");
}

TEST_F(OFXWriterTest, CloseAllTagsClosesElementsOnly) {
    P::SetCloseAllTags(true);
    TParsedAccount& a = NewAccount(1);
    TStrings lines;
    P::AddOFXHeader(lines, "");
    EXPECT_EQ(lines[14], "<CODE>0</CODE>");
    EXPECT_EQ(lines[13], "<STATUS>");
    EXPECT_EQ(lines[17], "</STATUS>");
    lines.clear();
    P::AddAccountHeader(lines, a);
    EXPECT_EQ(lines[0], "<STMTTRNRS>");
    EXPECT_EQ(lines[1], "<TRNUID>0</TRNUID>");
    lines.clear();
    NewTransaction(a, 5, "Shop").SetReference("F1");
    P::AddTransaction(lines, *a.Transactions().First());
    EXPECT_EQ(Joined(lines),
              "<STMTTRN>\n<TRNTYPE>CREDIT</TRNTYPE>\n"
              "<DTPOSTED>20240131143005.000[0]</DTPOSTED>\n<TRNAMT>5.00</TRNAMT>\n"
              "<FITID>F1</FITID>\n<NAME>Shop</NAME>\n<MEMO>Shop</MEMO>\n</STMTTRN>\n");
}

// The footer of a message set closes the set that was opened, not the last account's.
TEST_F(OFXWriterTest, MessageSetFooterClosesWhatWasOpened) {
    TParsedAccount& bank = NewAccount(1);
    TParsedAccount& card = NewAccount(2);
    TStrings lines;
    P::AddOFXHeader(lines, "");
    P::AddAccountTypeHeader(lines, bank);
    P::AddAccountTypeFooter(lines, card);
    EXPECT_EQ(lines.back(), "</BANKMSGSRSV1>");
    // Without an open set the footer goes by the account it is given.
    P::AddAccountTypeFooter(lines, card);
    EXPECT_EQ(lines.back(), "</CREDITCARDMSGSRSV1>");
    P::AddAccountTypeHeader(lines, card);
    P::AddAccountTypeFooter(lines, bank);
    EXPECT_EQ(lines.back(), "</CREDITCARDMSGSRSV1>");
}

// ---- element lines and text filters ----

TEST_F(OFXWriterTest, ElementLines) {
    TStrings lines;
    P::AddOFXTag(lines, "<CODE>", "  0 ", false);
    P::AddOFXTag(lines, "<EMPTY>", " \t ", true);
    P::AddOFXTag(lines, "<X>", "a", true);
    P::AddOFXTag(lines, "<MEMO>", "one\r\ntwo\nthree", false);
    P::TransactionItemToOFX(lines, "<NAME>", " Shop ");
    P::TransactionItemToOFX(lines, "<NAME>", "");
    EXPECT_EQ(Joined(lines), "<CODE>0\n<X>a</X>\n<MEMO>one  two three\n<NAME>Shop\n");
}

TEST_F(OFXWriterTest, NormalizeAsciiAndEscape) {
    EXPECT_EQ(P::NormalizeASCII("Caf\xC3\xA9\tBar"), "Caf? Bar");
    // One "?" per character, whatever its length in bytes, and one per stray byte.
    EXPECT_EQ(P::NormalizeASCII("\xF0\x9F\x98\x80|\xE2\x82\xAC|\xFF\x7F"), "?|?|?\x7F");
    P::SetEncoding("utf8");
    EXPECT_EQ(P::NormalizeASCII("Caf\xC3\xA9\tBar"), "Caf\xC3\xA9\tBar");
    EXPECT_EQ(P::EscapeOFXString("a&b"), "a&amp;b");
    EXPECT_EQ(P::EscapeOFXString("&amp;"), "&amp;amp;");
    EXPECT_EQ(P::EscapeOFXString("<x>&<"), "&lt;x&gt;&amp;&lt;");
    EXPECT_EQ(P::EscapeOFXString(""), "");
}

// ---- bank and card transactions ----

struct TTransactionCase {
    const char* name;
    // Sets options and fields of t (a withdrawal of 20.50 on a checking account, reference F1).
    std::function<void(TParsedTransaction& t, TParsedAccount& a)> setUp;
    const char* lines;  // TRNTYPE onwards, without DTPOSTED, TRNAMT and FITID
};

void PrintTo(const TTransactionCase& c, std::ostream* os) { *os << c.name; }

class OFXTransactionBlock : public OFXWriterTest,
                            public ::testing::WithParamInterface<TTransactionCase> {};

TEST_P(OFXTransactionBlock, Writes) {
    const TTransactionCase& c = GetParam();
    TParsedAccount& a = NewAccount(1);
    TParsedTransaction& t = NewTransaction(a, -20.5);
    t.SetReference("F1");
    c.setUp(t, a);
    TStrings lines;
    P::AddTransaction(lines, t);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "<STMTTRN>");
    EXPECT_EQ(lines.back(), "</STMTTRN>");
    std::string rest;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("<DTPOSTED>", 0) == 0 || line.rfind("<FITID>", 0) == 0 ||
            (line.rfind("<TRNAMT>", 0) == 0 && line == "<TRNAMT>-20.50")) {
            continue;
        }
        rest += line + "\n";
    }
    EXPECT_EQ(rest, c.lines);
}

const std::string k40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";

INSTANTIATE_TEST_SUITE_P(
    Rules, OFXTransactionBlock,
    ::testing::Values(
        TTransactionCase{"Deposit",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetAmount(150);
                             T.SetPayee("Employer");
                         },
                         "<TRNTYPE>CREDIT\n<TRNAMT>150.00\n<NAME>Employer\n<MEMO>Employer\n"},
        TTransactionCase{"ZeroAmountIsDebit",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetAmount(0);
                             T.SetPayee("Fee");
                         },
                         "<TRNTYPE>DEBIT\n<TRNAMT>0.00\n<NAME>Fee\n<MEMO>Fee\n"},
        TTransactionCase{"CheckOnChecking",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetCheckNum("1001");
                             T.SetPayee("Landlord");
                         },
                         "<TRNTYPE>CHECK\n<CHECKNUM>1001\n<NAME>Landlord\n"},
        TTransactionCase{"CheckNumberOnCardIsNoCheck",
                         [](TParsedTransaction& T, TParsedAccount& a) {
                             a.AccountType() = 2;
                             T.SetCheckNum("1001");
                             T.SetPayee("Shop");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>Shop\n<MEMO>Shop\n"},
        // An account without a code is a card when the default type says so.
        TTransactionCase{"CheckRuleUsesTheEffectiveCode",
                         [](TParsedTransaction& T, TParsedAccount& a) {
                             a.AccountType() = 0;
                             P::SetDefaultAccountType("CREDIT CARD");
                             T.SetCheckNum("1001");
                             T.SetPayee("Shop");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>Shop\n<MEMO>Shop\n"},
        TTransactionCase{"XeroCheckIsDebitWithNumber",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetOFXVersion(OFXVersionXero);
                             T.SetCheckNum("1001");
                             T.SetPayee("Landlord");
                         },
                         "<TRNTYPE>DEBIT\n<CHECKNUM>1001\n<NAME>Landlord\n"},
        TTransactionCase{"NonNumericCheckOffMakesNoCheck",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetNonNumericChecks(false);
                             T.SetCheckNum("A-17");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>No Payee\n"},
        TTransactionCase{"NonNumericCheckOffTakesNumbers",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetNonNumericChecks(false);
                             T.SetCheckNum("0042");
                         },
                         "<TRNTYPE>CHECK\n<CHECKNUM>0042\n<NAME>CHECK 0042\n"},
        TTransactionCase{"CheckNumberZeroIsNoCheck",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetNonNumericChecks(false);
                             T.SetCheckNum("0");
                             T.SetPayee("X");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>X\n<MEMO>X\n"},
        TTransactionCase{"CheckNumberCutToTwelve",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetCheckNum("12345678901234");
                             T.SetPayee("X");
                         },
                         "<TRNTYPE>CHECK\n<CHECKNUM>123456789012\n<NAME>X\n"},
        // The default payee is filtered like any payee.
        TTransactionCase{"CheckNumberWithMarkup",
                         [](TParsedTransaction& T, TParsedAccount&) { T.SetCheckNum("<12>"); },
                         "<TRNTYPE>CHECK\n<CHECKNUM>&lt;12&gt;\n<NAME>CHECK 12\n"},
        TTransactionCase{"CheckWithMemoKeepsEmptyPayee",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetCheckNum("7");
                             T.SetMemo("Rent");
                         },
                         "<TRNTYPE>CHECK\n<CHECKNUM>7\n<MEMO>Rent\n"},
        TTransactionCase{"MarkupRemovedAndAmpersandSpaced",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetPayee("Joe's <b>Bar</b> & Grill");
                             T.SetMemo("Line<BR>break &amp; more");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>Joe's bBar/b   Grill\n"
                         "<MEMO>Linebreak  amp; more\n"},
        TTransactionCase{"TrailingAmpersandTrimmed",
                         [](TParsedTransaction& T, TParsedAccount&) { T.SetPayee("A&"); },
                         "<TRNTYPE>DEBIT\n<NAME>A\n<MEMO>A\n"},
        TTransactionCase{"PayeeCutTo32",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetPayee(k40);
                             T.SetMemo("m");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n<MEMO>m\n"},
        TTransactionCase{"YnabAllowsLongPayee",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetOFXVersion(OFXVersionYNAB);
                             T.SetPayee(k40);
                             T.SetMemo("m");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd\n"
                         "<MEMO>m\n"},
        TTransactionCase{"QfxYnabAllowsLongPayee",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetQFXVersion(QFXVersionYNAB);
                             T.SetPayee(k40);
                             T.SetMemo("m");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd\n"
                         "<MEMO>m\n"},
        // Cuts count characters: the 32nd is a two-byte one and is kept whole.
        TTransactionCase{"CutKeepsWholeCharacters",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetEncoding("UTF8");
                             T.SetPayee(std::string(31, 'x') + "\xC3\xA9\xC3\xA9");
                             T.SetMemo("\xC3\xA9\xC3\xA9\xC3\xA9");
                             MemoLimit = 2;
                         },
                         "<TRNTYPE>DEBIT\n<NAME>xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xC3\xA9\n"
                         "<MEMO>\xC3\xA9\xC3\xA9\n"},
        TTransactionCase{"WesternNormalizes",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetPayee(" Caf\xC3\xA9 Zo\xC3\xAB ");
                             T.SetMemo("tab\there");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>Caf? Zo?\n<MEMO>tab here\n"},
        // Removing the markup copies the text first; the filter then runs in that copy.
        TTransactionCase{"WesternNormalizesAfterMarkup",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetPayee("\xC4\x9A\x8F\xC3/b> Caf\xC3\xA9");
                         },
                         // Split so that no "??/" trigraph stands in the literal.
                         "<TRNTYPE>DEBIT\n<NAME>??"
                         "?/b Caf?\n<MEMO>??"
                         "?/b Caf?\n"},
        TTransactionCase{"LineBreaksNeverSplitAnElement",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetEncoding("UTF8");
                             T.SetPayee("two\r\nlines");
                             T.SetMemo("a\rb\nc");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>two  lines\n<MEMO>a b c\n"},
        TTransactionCase{"SwitchPayeeDescription",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetSwitchPayeeDescription(true);
                             T.SetPayee("Payee");
                             T.SetMemo("Memo");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>Memo\n<MEMO>Payee\n"},
        TTransactionCase{"AddDescriptionToPayee",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetAddDescriptionToPayee(true);
                             T.SetPayee("Payee");
                             T.SetMemo("Memo");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>Payee Memo\n<MEMO>Memo\n"},
        TTransactionCase{
            "AddDescriptionWithNothingWritesNeither",
            [](TParsedTransaction&, TParsedAccount&) { P::SetAddDescriptionToPayee(true); },
            "<TRNTYPE>DEBIT\n"},
        TTransactionCase{"PayeeCopiedToMemo",
                         [](TParsedTransaction& T, TParsedAccount&) { T.SetPayee("ACME"); },
                         "<TRNTYPE>DEBIT\n<NAME>ACME\n<MEMO>ACME\n"},
        TTransactionCase{"NoDuplicateWhenOff",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetPayeeMemoDuplicate(false);
                             T.SetPayee("ACME");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>ACME\n"},
        TTransactionCase{
            "NoPayeeWhenOffStaysEmpty",
            [](TParsedTransaction&, TParsedAccount&) { P::SetPayeeMemoDuplicate(false); },
            "<TRNTYPE>DEBIT\n"},
        TTransactionCase{"PayeeFromCleanedMemo",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             T.SetMemo("Debit Card Purchase at Corner Shop");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>Corner Shop\n"
                         "<MEMO>Debit Card Purchase at Corner Shop\n"},
        TTransactionCase{"MemoCutToMemoLimit",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             MemoLimit = 5;
                             T.SetPayee("P");
                             T.SetMemo("  abcdefgh");
                         },
                         "<TRNTYPE>DEBIT\n<NAME>P\n<MEMO>abcde\n"},
        TTransactionCase{"DominioNumbersByDateAndRow",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetOFXVersion(OFXVersionDominio);
                             T.SetRow(12);
                             T.SetPayee("Shop");
                             T.SetMemo("Shop 42");
                         },
                         "<TRNTYPE>DEBIT\n<CHECKNUM>2024013112\n<MEMO>Shop 42\n"},
        TTransactionCase{"DominioNamesAPayeeTheMemoLacks",
                         [](TParsedTransaction& T, TParsedAccount&) {
                             P::SetOFXVersion(OFXVersionDominio);
                             T.SetRow(3);
                             T.SetCheckNum("55");
                             T.SetPayee("Shop");
                             T.SetMemo("Other");
                         },
                         "<TRNTYPE>CHECK\n<CHECKNUM>202401313\n<NAME>Shop\n<MEMO>Other\n"}));

struct TIdentifierCase {
    const char* name;
    std::function<void(TParsedTransaction& t)> setUp;
    const char* expected;  // regular expression for the FITID line
};

TEST_F(OFXWriterTest, IdentifierForms) {
    const TIdentifierCase cases[] = {
        {"Reference", [](TParsedTransaction& t) { t.SetReference(" F-1 "); }, "<FITID>F-1"},
        {"ReferenceEscaped", [](TParsedTransaction& t) { t.SetReference("A<B>&1"); },
         "<FITID>A&lt;B&gt;&amp;1"},
        // A reference of blanks is none: the identifier is generated.
        {"BlankReference", [](TParsedTransaction& t) { t.SetReference("  "); },
         R"(<FITID>R20\d{15}1)"},
        {"NoReference", [](TParsedTransaction&) {}, R"(<FITID>R20\d{15}1)"},
        {"GenerateUnique",
         [](TParsedTransaction& t) {
             t.SetReference("F1");
             P::SetGenerateUniqueReference(true);
         },
         R"(<FITID>R20\d{15}1)"},
        {"ReferenceBeatsDeterministic",
         [](TParsedTransaction& t) {
             t.SetReference("F1");
             P::SetDeterministicReference(true);
         },
         "<FITID>F1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWriterOptionsGuard options;
        OFXRowCounter = 0;
        TParsedAccount& a = NewAccount(1);
        TParsedTransaction& t = NewTransaction(a, -4.5, "Coffee Shop");
        c.setUp(t);
        TStrings lines;
        P::AddTransaction(lines, t);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_TRUE(std::regex_match(lines[4], std::regex(c.expected))) << lines[4];
    }
}

TEST_F(OFXWriterTest, TimeIdentifiersDrawFromOneCounter) {
    OFXRowCounter = 41;
    TParsedAccount& a = NewAccount(1);
    TParsedTransaction& t = NewTransaction(a, -1, "X");
    TStrings lines;
    P::AddTransaction(lines, t);
    P::AddTransaction(lines, t);
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(<FITID>R\d{17}42)"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[12], std::regex(R"(<FITID>R\d{17}43)"))) << lines[12];
    EXPECT_EQ(P::RowCounter(), 44);
    EXPECT_EQ(OFXRowCounter, 44);
}

// The deterministic identifier hashes the date text, the amount text and the written payee;
// a repeat within one document gets a suffix, and a new document starts again.
TEST_F(OFXWriterTest, DeterministicIdentifiers) {
    P::SetDeterministicReference(true);
    OFXRowCounter = 0;
    TParsedAccount& a = NewAccount(1);
    TParsedTransaction& coffee1 = NewTransaction(a, -4.5, "Coffee & Cake Shop");
    TParsedTransaction& coffee2 = NewTransaction(a, -4.5, "Coffee & Cake Shop");
    TParsedTransaction& other = NewTransaction(a, -4.5, "Tea");
    TParsedTransaction& coffee3 = NewTransaction(a, -4.5, "Coffee & Cake Shop");
    const std::string expected = "R" + FNV1aHash("20240131143005.000[0]-4.50COFFEE   CAKE SHOP");
    const auto identifiers = [&] {
        TStrings lines;
        P::AddOFXHeader(lines, "");
        for (TParsedTransaction* t : {&coffee1, &coffee2, &other, &coffee3}) {
            P::AddTransaction(lines, *t);
        }
        P::AddOFXFooter(lines);
        std::vector<std::string> ids;
        for (const std::string& line : lines) {
            if (line.rfind("<FITID>", 0) == 0) ids.push_back(line.substr(7));
        }
        return ids;
    };
    const std::vector<std::string> first = identifiers();
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], expected);
    EXPECT_EQ(first[1], expected + "-2");
    EXPECT_NE(first[2], expected);
    EXPECT_EQ(first[3], expected + "-3");
    EXPECT_EQ(identifiers(), first);
    EXPECT_EQ(OFXRowCounter, 0);
    // Only the first 30 characters of the payee count.
    TParsedTransaction& long1 = NewTransaction(a, 1, std::string(30, 'a') + "one");
    TParsedTransaction& long2 = NewTransaction(a, 1, std::string(30, 'a') + "two");
    TStrings lines;
    P::AddTransaction(lines, long1);
    P::AddTransaction(lines, long2);
    EXPECT_EQ(lines[4] + "-2", lines[12]);
}

// The writer's state belongs to the document, from AddOFXHeader to AddOFXFooter, not to the
// list it last wrote to: a document written into several lists by turns (as a caller that
// assembles it from parts does) keeps its open message set and its identifier repeats, and
// the next document starts afresh.
TEST_F(OFXWriterTest, OneDocumentWrittenIntoTwoListsByTurns) {
    P::SetDeterministicReference(true);
    TParsedAccount& bank = NewAccount(1);
    TParsedAccount& card = NewAccount(2);
    TParsedTransaction& coffee = NewTransaction(bank, -4.5, "Coffee");
    const std::string id = "<FITID>R" + FNV1aHash("20240131143005.000[0]-4.50COFFEE");
    const auto identifiers = [](const TStrings& lines) {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.rfind("<FITID>", 0) == 0) found.push_back(line);
        }
        return found;
    };
    TStrings frame, first, second;
    P::AddOFXHeader(frame, "");
    P::AddAccountTypeHeader(first, bank);
    P::AddTransaction(second, coffee);
    P::AddTransaction(first, coffee);
    P::AddTransaction(second, coffee);
    P::AddAccountTypeFooter(first, card);
    P::AddOFXFooter(frame);
    EXPECT_EQ(identifiers(second), (std::vector<std::string>{id, id + "-3"}));
    EXPECT_EQ(identifiers(first), std::vector<std::string>{id + "-2"});
    EXPECT_EQ(first.back(), "</BANKMSGSRSV1>");
    // A new document, in the list the last one went to.
    P::AddOFXHeader(second, "");
    P::AddTransaction(second, coffee);
    P::AddOFXFooter(second);
    EXPECT_EQ(identifiers(second).back(), id);
}

// Many identifiers and many repeats: every repeat is numbered in order of writing.
TEST_F(OFXWriterTest, DeterministicRepeatsAcrossManyIdentifiers) {
    P::SetDeterministicReference(true);
    TParsedAccount& a = NewAccount(1);
    std::vector<TParsedTransaction*> transactions;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i) {
            transactions.push_back(&NewTransaction(a, -1.0 - i, "Shop " + std::to_string(i)));
        }
    }
    TStrings lines;
    P::AddOFXHeader(lines, "");
    for (TParsedTransaction* t : transactions) P::AddTransaction(lines, *t);
    std::vector<std::string> ids;
    for (const std::string& line : lines) {
        if (line.rfind("<FITID>", 0) == 0) ids.push_back(line.substr(7));
    }
    ASSERT_EQ(ids.size(), 600u);
    for (size_t i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ids[200 + i], ids[i] + "-2");
        EXPECT_EQ(ids[400 + i], ids[i] + "-3");
    }
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 600u);
}

TEST_F(OFXWriterTest, SplitParentWrittenAsItsParts) {
    TParsedAccount& a = NewAccount(1);
    TParsedTransaction& parent = NewTransaction(a, -94, "Market", "Weekly");
    parent.SetReference("S");
    TParsedTransaction parts[3];
    const double amounts[] = {10, 0, -4};
    for (int i = 0; i < 3; ++i) {
        parent.AddSplitTransaction(&parts[i]);
        parts[i].SetSplitAmount(amounts[i]);
        parts[i].SetReference("P" + std::to_string(i));
    }
    parts[0].SetRawCategory("Food");
    parts[2].SetMemo("own");
    const std::string written = Written(parent);
    EXPECT_EQ(written,
              "<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20240131143005.000[0]\n<TRNAMT>10.00\n"
              "<FITID>P0\n<NAME>Market\n<MEMO>Food - Weekly\n</STMTTRN>\n"
              "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240131143005.000[0]\n<TRNAMT>-4.00\n"
              "<FITID>P2\n<NAME>Market\n<MEMO>own\n</STMTTRN>\n");
    // The parts took the parent's date and payee, and the part without category its memo.
    EXPECT_EQ(parts[1].Payee(), "Market");
    EXPECT_EQ(parts[1].Memo(), "Weekly");
    EXPECT_EQ(parts[2].Date(), kJan31);

    P::MakeSplitTransactionsSeparate(false);
    EXPECT_EQ(Written(parent),
              "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240131143005.000[0]\n<TRNAMT>-94.00\n"
              "<FITID>S\n<NAME>Market\n<MEMO>Weekly\n</STMTTRN>\n");
}

// ---- investment ----

TEST_F(OFXWriterTest, InvestmentActions) {
    const struct {
        const char* raw;
        const char* action;
    } cases[] = {
        {" buymf ", "BUY"},         {"BUYSTOCK", "BUY"},
        {"buy to cover", "BUY"},    {"Sell", "SELL"},
        {"SELLMF", "SELL"},         {"ShtSell", "SELL"},
        {"shrsout", "SELL"},        {"ShrsIn", "SHRSIN"},
        {" reinvest ", "REINVEST"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(P::GetInvestmentAction(c.raw), c.action) << c.raw;
    }
}

TEST_F(OFXWriterTest, InvestmentBlocks) {
    TParsedAccount& a = NewAccount(4);
    const auto written = [&](const char* action, double quantity, double amount) {
        TParsedTransaction& t = NewTransaction(a, amount);
        t.SetInvestmentAction(action);
        t.SetQuantity(quantity);
        t.SetPrice(-12.5);
        t.SetCommission(-1.25);
        t.SetSecurityID("123<4");
        t.SetSecurityType("CUSIP");
        t.SetReference("I1");
        TStrings lines;
        P::AddInvestmentTransaction(lines, t);
        return Joined(lines);
    };
    EXPECT_EQ(written("REINVEST", 2.5, -31.25),
              "<BUYMF>\n<INVBUY>\n<INVTRAN>\n<FITID>I1\n<DTTRADE>20240131143005.000[0]\n"
              "<DTSETTLE>20240131143005.000[0]\n</INVTRAN>\n<SECID>\n<UNIQUEID>123&lt;4\n"
              "<UNIQUEIDTYPE>CUSIP\n</SECID>\n<UNITS>2.5000\n<UNITPRICE>12.5000\n"
              "<COMMISSION>1.25\n<TOTAL>-31.25\n<SUBACCTSEC>CASH\n<SUBACCTFUND>CASH\n"
              "</INVBUY>\n<BUYTYPE>BUY</BUYTYPE>\n</BUYMF>\n");
    EXPECT_EQ(written("DIV", 0, 12), "");
    const std::string sell = written("SELL", 10, -1000);
    EXPECT_NE(sell.find("<SELLMF>\n<INVSELL>\n"), std::string::npos);
    EXPECT_NE(sell.find("<UNITS>-10.0000\n"), std::string::npos);
    EXPECT_NE(sell.find("<TOTAL>1000.00\n"), std::string::npos);
    EXPECT_NE(sell.find("</INVSELL>\n<SELLTYPE>SELL</SELLTYPE>\n</SELLMF>\n"), std::string::npos);
    // A short sale of positive units is a sale, not a buy.
    const std::string shortSale = written("ShtSell", 10, 500);
    EXPECT_EQ(shortSale.rfind("<SELLMF>", 0), 0u) << shortSale;
    EXPECT_NE(shortSale.find("<UNITS>-10.0000\n"), std::string::npos);
    EXPECT_NE(shortSale.find("<TOTAL>500.00\n"), std::string::npos);
    EXPECT_EQ(written("XFER", -3, 0).rfind("<SELLMF>", 0), 0u);
}

TEST_F(OFXWriterTest, InvestmentIdentifierWithoutReference) {
    OFXRowCounter = 6;
    TParsedAccount& a = NewAccount(4);
    TParsedTransaction& t = NewTransaction(a, -10);
    t.SetInvestmentAction("BUY");
    t.SetQuantity(1);
    t.SetReference(" ");
    P::SetDeterministicReference(true);
    TStrings lines;
    P::AddInvestmentTransaction(lines, t);
    EXPECT_EQ(lines[3], "<FITID>R202401311430057");
}

TEST_F(OFXWriterTest, InvestmentBankTransaction) {
    TParsedAccount& a = NewAccount(4);
    TParsedTransaction& zero = NewTransaction(a, 0, "Nothing");
    TParsedTransaction& interest = NewTransaction(a, 2.5, "Interest");
    interest.SetReference("C1");
    TStrings lines;
    P::AddInvestmentBankTransaction(lines, zero);
    EXPECT_TRUE(lines.empty());
    P::AddInvestmentBankTransaction(lines, interest);
    EXPECT_EQ(Joined(lines),
              "<INVBANKTRAN>\n<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20240131143005.000[0]\n"
              "<TRNAMT>2.50\n<FITID>C1\n<NAME>Interest\n<MEMO>Interest\n</STMTTRN>\n"
              "<SUBACCTFUND>CASH</SUBACCTFUND>\n</INVBANKTRAN>\n");

    // Equal money in and out is money moved: written with 0.00, as a bank statement writes it.
    TParsedTransaction& even = NewTransaction(a, 0, "Even");
    even.SetAmountIn(5);
    even.SetAmountOut(5);
    even.SetReference("C2");
    lines.clear();
    P::AddInvestmentBankTransaction(lines, even);
    EXPECT_EQ(Joined(lines),
              "<INVBANKTRAN>\n<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240131143005.000[0]\n"
              "<TRNAMT>0.00\n<FITID>C2\n<NAME>Even\n<MEMO>Even\n</STMTTRN>\n"
              "<SUBACCTFUND>CASH</SUBACCTFUND>\n</INVBANKTRAN>\n");
}

// OFX allows one "<STMTTRN>" in an "<INVBANKTRAN>": each part with an amount gets its own.
TEST_F(OFXWriterTest, InvestmentBankTransactionSplitWritesEachPartInItsOwnBlock) {
    TParsedAccount& a = NewAccount(4);
    TParsedTransaction& parent = NewTransaction(a, -100, "Transfer", "Out");
    TParsedTransaction parts[3];
    const double amounts[] = {-40, 0, -60};
    for (int i = 0; i < 3; ++i) {
        parent.AddSplitTransaction(&parts[i]);
        parts[i].SetSplitAmount(amounts[i]);
        parts[i].SetReference("P" + std::to_string(i));
    }
    TStrings lines;
    P::AddInvestmentBankTransaction(lines, parent);
    const auto block = [](const char* amount, const char* id) {
        return std::string(
                   "<INVBANKTRAN>\n<STMTTRN>\n<TRNTYPE>DEBIT\n"
                   "<DTPOSTED>20240131143005.000[0]\n<TRNAMT>") +
               amount + "\n<FITID>" + id +
               "\n<NAME>Transfer\n<MEMO>Out\n</STMTTRN>\n"
               "<SUBACCTFUND>CASH</SUBACCTFUND>\n</INVBANKTRAN>\n";
    };
    EXPECT_EQ(Joined(lines), block("-40.00", "P0") + block("-60.00", "P2"));
}

TEST_F(OFXWriterTest, SecurityList) {
    P::SetCloseAllTags(true);
    TSecurityList securities;
    TStrings lines;
    P::OFXSecurities(lines, securities);
    EXPECT_EQ(Joined(lines), "<SECLISTMSGSRSV1>\n<SECLIST>\n</SECLIST>\n</SECLISTMSGSRSV1>\n");
    securities.Add("CUSIP:1", std::make_unique<TSecurity>(TSecurity{"1", "CUSIP", "AT&T", "T"}));
    securities.Add("X:", std::make_unique<TSecurity>(
                             TSecurity{"", "", "<Fund>\r\n" + std::string(300, 'n'), ""}));
    securities.Add("A", std::make_unique<TSecurity>(TSecurity{"A<B>&1", "T&", "N", "<T>"}));
    lines.clear();
    P::OFXSecurities(lines, securities);
    EXPECT_EQ(Joined(lines),
              "<SECLISTMSGSRSV1>\n<SECLIST>\n"
              "<MFINFO>\n<SECINFO>\n<SECID>\n<UNIQUEID>1\n<UNIQUEIDTYPE>CUSIP\n</SECID>\n"
              "<SECNAME>AT&amp;T\n<TICKER>T\n</SECINFO>\n<MFTYPE>OTHER\n</MFINFO>\n"
              "<MFINFO>\n<SECINFO>\n<SECID>\n<UNIQUEID>\n<UNIQUEIDTYPE>\n</SECID>\n"
              "<SECNAME>&lt;Fund&gt;  " +
                  std::string(247, 'n') +
                  "\n</SECINFO>\n<MFTYPE>OTHER\n</MFINFO>\n"
                  "<MFINFO>\n<SECINFO>\n<SECID>\n<UNIQUEID>A&lt;B&gt;&amp;1\n<UNIQUEIDTYPE>T&amp;\n"
                  "</SECID>\n<SECNAME>N\n<TICKER>&lt;T&gt;\n</SECINFO>\n<MFTYPE>OTHER\n</MFINFO>\n"
                  "</SECLIST>\n</SECLISTMSGSRSV1>\n");
}

TEST_F(OFXWriterTest, EffectiveAccountType) {
    TParsedAccount& none = NewAccount(0);
    TParsedAccount& savings = NewAccount(8);
    EXPECT_EQ(P::EffectiveAccountType(none), 1);
    EXPECT_EQ(P::EffectiveAccountType(savings), 8);
    P::SetDefaultAccountType("Investment");
    EXPECT_EQ(P::EffectiveAccountType(none), 4);
    P::SetDefaultAccountType("MONEYMARKET");
    EXPECT_EQ(P::EffectiveAccountType(none), 0);
}

// A whole document read back by the reader gives what was written.
TEST_F(OFXWriterTest, DocumentReadsBack) {
    TParsedAccount& bank = NewAccount(1);
    bank.AccountID() = "100";
    TParsedTransaction& pay = NewTransaction(bank, 1500, "Employer", "Salary");
    pay.SetReference("B1");
    TParsedTransaction& check = NewTransaction(bank, -80, "Plumber");
    check.SetCheckNum("311");
    check.SetReference("B2");
    TParsedAccount& card = NewAccount(2);
    card.AccountID() = "4111";
    NewTransaction(card, -12.34, "Books & More").SetReference("C1");
    TStrings lines;
    P::AddOFXHeader(lines, "");
    for (TParsedAccount* a : {&bank, &card}) {
        P::AddAccountTypeHeader(lines, *a);
        P::AddAccountHeader(lines, *a);
        for (TParsedTransaction* t : a->Transactions()) P::AddTransaction(lines, *t);
        P::AddAccountFooter(lines, *a);
        P::AddAccountTypeFooter(lines, *a);
    }
    P::AddOFXFooter(lines);
    ParsedTransactionShutdown();  // the read-back accounts are the only ones
    const TDelivered back = ReadBack(lines);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0]->AccountID(), "100");
    EXPECT_EQ(back[0]->AccountType(), 1);
    EXPECT_EQ(back[0]->Date(), kJan31);
    EXPECT_DOUBLE_EQ(back[0]->Amount(), 1500);
    EXPECT_EQ(back[0]->Payee(), "Employer");
    EXPECT_EQ(back[0]->Memo(), "Salary");
    EXPECT_EQ(back[1]->CheckNum(), "311");
    EXPECT_EQ(back[1]->Reference(), "B2");
    EXPECT_EQ(back[2]->AccountType(), 2);
    // The reader folds the spaces that "&" left into one.
    EXPECT_EQ(back[2]->Payee(), "Books More");
    EXPECT_DOUBLE_EQ(back[2]->Amount(), -12.34);
}

}  // namespace
