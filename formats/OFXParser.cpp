// OFX-family reader: a tokenizer that yields (tag, value) pairs, a statement state machine that
// consumes them, and the delivery of the accounts' transactions once the text is read.
#include "formats/OFXParser.h"
#include "formats/TextDecoding.h"
#include "formats/TextFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <utility>

#include "model/AmountHelper.h"
#include "model/FormatSettings.h"

// ---------------------------------------------------------------------------------------------
// Tokenizer

void TOFXTokenizer::Step() {
    TakeLines();
    if (!HasPair()) {
        TakePiece();
    }
}

void TOFXTokenizer::Release() noexcept {
    FHasTag = false;
    FHasValue = false;
}

void TOFXTokenizer::TakeLines() {
    while (FLinesRemain && FMoreText) {
        if (FNextLine >= FLines.size()) {
            FLinesRemain = false;
            break;
        }
        std::string_view line = FLines[FNextLine++];
        FMoreText = false;
        if (!FStartSeen) {
            // Header lines (SGML header, XML declaration) are skipped in one go.
            FMoreText = true;
            size_t marker = line.find("<OFX>");
            if (marker == std::string_view::npos) {
                marker = line.find("<OFC>");
            }
            if (marker != std::string_view::npos) {
                line.remove_prefix(marker + 5);
                FStartSeen = true;
            }
        }
        if (FStartSeen) {
            Append(TrimView(line));
        }
    }
}

void TOFXTokenizer::Append(std::string_view line) {
    if (line.empty()) {
        return;
    }
    if (Unread() == 0) {
        // The common case: nothing unread, so read straight from the caller's line.
        FCarry.clear();
        FCarryPos = 0;
        FLine = line;
        return;
    }
    // A tag or value goes on in this line: keep the unread tail of the previous one. The read
    // front of the carry is dropped only when it is the larger part, so the bytes moved never
    // exceed the bytes read.
    if (FCarryPos > FCarry.size() / 2) {
        FCarry.erase(0, FCarryPos);
        FCarryPos = 0;
    }
    FCarry.append(FLine);
    FLine = line;
}

size_t TOFXTokenizer::Find(char c, size_t& scanned) const noexcept {
    const std::string_view carry = std::string_view(FCarry).substr(FCarryPos);
    if (scanned < carry.size()) {
        const size_t found = carry.find(c, scanned);
        if (found != std::string_view::npos) {
            scanned = found;
            return found;
        }
        scanned = carry.size();
    }
    const size_t found = FLine.find(c, scanned - carry.size());
    if (found == std::string_view::npos) {
        scanned = carry.size() + FLine.size();
        return std::string_view::npos;
    }
    scanned = carry.size() + found;
    return scanned;
}

void TOFXTokenizer::CopyOut(size_t from, size_t count, std::string& out) const {
    const std::string_view carry = std::string_view(FCarry).substr(FCarryPos);
    out.clear();
    if (from < carry.size()) {
        const size_t take = std::min(count, carry.size() - from);
        out.append(carry.substr(from, take));
        count -= take;
        from = carry.size();
    }
    out.append(FLine.substr(std::min(from - carry.size(), FLine.size()), count));
}

void TOFXTokenizer::Consume(size_t count) noexcept {
    count = std::min(count, Unread());
    FScannedLess = FScannedLess > count ? FScannedLess - count : 0;
    FScannedGreater = FScannedGreater > count ? FScannedGreater - count : 0;
    const size_t fromCarry = std::min(count, FCarry.size() - FCarryPos);
    FCarryPos += fromCarry;
    if (FCarryPos == FCarry.size()) {
        FCarry.clear();
        FCarryPos = 0;
    }
    FLine.remove_prefix(count - fromCarry);
}

void TOFXTokenizer::TakePiece() {
    const size_t unread = Unread();
    if (unread == 0) {
        FMoreText = true;
        return;
    }
    size_t p = Find('<', FScannedLess);
    if (p == std::string_view::npos) {
        FMoreText = true;
        if (FLinesRemain) {
            return;
        }
        // No more lines: the rest ends as if a "<" followed.
        p = unread;
    }
    if (FHasTag) {
        if (FCarryPos == FCarry.size()) {
            // The caller's lines do not change while reading, so a view into one stays valid.
            FValue = TrimView(FLine.substr(0, p));
        } else {
            CopyOut(0, p, FValueText);
            FValue = TrimView(FValueText);
        }
        FHasValue = true;
        Consume(p);
        return;
    }
    size_t q = Find('>', FScannedGreater);
    if (q == std::string_view::npos) {
        FMoreText = true;
        if (FLinesRemain) {
            return;
        }
        q = unread;
    }
    if (q > p) {
        if (FCarryPos == FCarry.size()) {
            // One pass copies and upper-cases a to z (the usual tag lies in one line).
            const std::string_view tag = FLine.substr(p, q - p + 1);
            FTag.resize(tag.size());
            for (size_t i = 0; i < tag.size(); ++i) {
                const char c = tag[i];
                FTag[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
            }
        } else {
            CopyOut(p, q - p + 1, FTag);
            AsciiUpperInPlace(FTag);
        }
        FHasTag = true;
    }
    // Either the tag and the text before it, or a stray ">" and the text before it, are read.
    Consume(q + 1);
}

// ---------------------------------------------------------------------------------------------
// Tags

namespace {

enum class TTag : uint8_t {
    Other,
    SecList,
    SecListEnd,
    SecInfo,
    SecInfoEnd,
    UniqueId,
    UniqueIdType,
    SecName,
    Ticker,
    CCStmtRs,
    StmtRs,
    InvStmtRs,
    CCStmtRsEnd,
    StmtRsEnd,
    InvStmtRsEnd,
    AcctId,
    CCAcctTo,
    CCAcctToEnd,
    BankId,
    BranchId,
    IntuBid,
    Org,
    Fid,
    AcctType,
    CurDef,
    LedgerBal,
    AvailBal,
    LedgerBalEnd,
    BalAmt,
    StmtTrn,
    StmtTrnEnd,
    TrnType,
    DtPosted,
    DtUser,
    DtSettle,
    DtTrade,
    TrnAmt,
    Total,
    FitId,
    Name,
    Memo,
    CheckNum,
    Units,
    UnitPrice,
    Markup,
    Commission,
    OptSellType,
    OptBuyType,
    Fees,
};

struct TTagEntry {
    std::string_view Text;
    TTag Tag;
};

constexpr std::array<TTagEntry, 48> kTags{{
    {"</CCACCTTO>", TTag::CCAcctToEnd},
    {"</CCSTMTRS>", TTag::CCStmtRsEnd},
    {"</INVSTMTRS>", TTag::InvStmtRsEnd},
    {"</LEDGERBAL>", TTag::LedgerBalEnd},
    {"</SECINFO>", TTag::SecInfoEnd},
    {"</SECLIST>", TTag::SecListEnd},
    {"</STMTRS>", TTag::StmtRsEnd},
    {"</STMTTRN>", TTag::StmtTrnEnd},
    {"<ACCTID>", TTag::AcctId},
    {"<ACCTTYPE>", TTag::AcctType},
    {"<AVAILBAL>", TTag::AvailBal},
    {"<BALAMT>", TTag::BalAmt},
    {"<BANKID>", TTag::BankId},
    {"<BRANCHID>", TTag::BranchId},
    {"<CCACCTTO>", TTag::CCAcctTo},
    {"<CCSTMTRS>", TTag::CCStmtRs},
    {"<CHECKNUM>", TTag::CheckNum},
    {"<COMMISSION>", TTag::Commission},
    {"<CURDEF>", TTag::CurDef},
    {"<DTPOSTED>", TTag::DtPosted},
    {"<DTSETTLE>", TTag::DtSettle},
    {"<DTTRADE>", TTag::DtTrade},
    {"<DTUSER>", TTag::DtUser},
    {"<FEES>", TTag::Fees},
    {"<FID>", TTag::Fid},
    {"<FITID>", TTag::FitId},
    {"<INTU.BID>", TTag::IntuBid},
    {"<INVSTMTRS>", TTag::InvStmtRs},
    {"<LEDGERBAL>", TTag::LedgerBal},
    {"<MARKUP>", TTag::Markup},
    {"<MEMO>", TTag::Memo},
    {"<NAME>", TTag::Name},
    {"<OPTBUYTYPE>", TTag::OptBuyType},
    {"<OPTSELLTYPE>", TTag::OptSellType},
    {"<ORG>", TTag::Org},
    {"<SECINFO>", TTag::SecInfo},
    {"<SECLIST>", TTag::SecList},
    {"<SECNAME>", TTag::SecName},
    {"<STMTRS>", TTag::StmtRs},
    {"<STMTTRN>", TTag::StmtTrn},
    {"<TICKER>", TTag::Ticker},
    {"<TOTAL>", TTag::Total},
    {"<TRNAMT>", TTag::TrnAmt},
    {"<TRNTYPE>", TTag::TrnType},
    {"<UNIQUEID>", TTag::UniqueId},
    {"<UNIQUEIDTYPE>", TTag::UniqueIdType},
    {"<UNITPRICE>", TTag::UnitPrice},
    {"<UNITS>", TTag::Units},
}};

// Tags are looked up through a small open-addressing table built at compile time: one hash
// and usually one comparison per tag.
// Length and three characters tell the table's tags apart well enough for a short probe.
constexpr uint32_t TagHash(std::string_view s) noexcept {
    if (s.size() < 3) {
        return static_cast<uint32_t>(s.size());
    }
    const auto at = [s](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[i]));
    };
    return static_cast<uint32_t>(s.size()) * 131u + at(1) * 17u + at(2) * 7u + at(s.size() - 2);
}

constexpr size_t kTagSlots = 256;
constexpr size_t kLongestTag = 14;

constexpr std::array<uint8_t, kTagSlots> BuildTagIndex() {
    std::array<uint8_t, kTagSlots> index{};
    for (size_t i = 0; i < kTags.size(); ++i) {
        size_t slot = TagHash(kTags[i].Text) % kTagSlots;
        while (index[slot] != 0) {
            slot = (slot + 1) % kTagSlots;
        }
        index[slot] = static_cast<uint8_t>(i + 1);
    }
    return index;
}

constexpr std::array<uint8_t, kTagSlots> kTagIndex = BuildTagIndex();

// Every tag of the table is found within a few probes.
constexpr bool ProbesAreShort() {
    for (const TTagEntry& e : kTags) {
        size_t slot = TagHash(e.Text) % kTagSlots;
        size_t probes = 1;
        while (kTags[kTagIndex[slot] - 1].Text != e.Text) {
            slot = (slot + 1) % kTagSlots;
            ++probes;
        }
        if (probes > 3) {
            return false;
        }
    }
    return true;
}
static_assert(ProbesAreShort());

constexpr bool LongestTagFits() {
    for (const TTagEntry& e : kTags) {
        if (e.Text.size() > kLongestTag) {
            return false;
        }
    }
    return true;
}
static_assert(LongestTagFits());

TTag Classify(std::string_view tag) noexcept {
    if (tag.size() > kLongestTag) {
        return TTag::Other;
    }
    size_t slot = TagHash(tag) % kTagSlots;
    while (const uint8_t entry = kTagIndex[slot]) {
        if (kTags[entry - 1].Text == tag) {
            return kTags[entry - 1].Tag;
        }
        slot = (slot + 1) % kTagSlots;
    }
    return TTag::Other;
}

// Searched as plain text, so a part of a name (SELL, MF, even "K,C") matches as well.
constexpr std::string_view kInvestmentAggregates =
    "BUYDEBT,BUYMF,BUYOPT,BUYOTHER,BUYSTOCK,CLOSUREOPT,INCOME,INVEXPENSE,JRNLFUND,JRNLSEC,"
    "MARGININTEREST,REINVEST,RETOFCAP,SELLDEBT,SELLMF,SELLOPT,SELLOTHER,SELLSTOCK,SPLIT,TRANSFER";

// The tag without its first `front` characters and its last character. A tag cut short by the
// end of the text may end in a character of several bytes, which goes as a whole.
std::string_view TagInner(std::string_view tag, size_t front) noexcept {
    if (tag.size() <= front) {
        return {};
    }
    if (tag.back() == '>') {
        return tag.substr(front, tag.size() - front - 1);
    }
    const int32_t length = Length(tag);
    if (length <= static_cast<int32_t>(front) + 1) {
        return {};
    }
    const size_t begin = ByteOffsetOfChar(tag, static_cast<int32_t>(front) + 1);
    const size_t end = ByteOffsetOfChar(tag, length);
    return tag.substr(begin, end - begin);
}

constexpr bool InAggregateList(std::string_view name) noexcept {
    // An empty name would be found everywhere; "<>" and "</>" must open and close nothing.
    return !name.empty() && kInvestmentAggregates.find(name) != std::string_view::npos;
}

// No tag of the table that can reach the transaction tests opens or closes an investment
// aggregate, so those substring tests are needed only for tags outside the table. (The account
// elements are taken before the tests; "<ORG>" would otherwise end a MARGININTEREST.)
constexpr bool TableTagsAreNoAggregates() {
    for (const TTagEntry& e : kTags) {
        const std::string_view t = e.Text;
        if (e.Tag == TTag::Org || e.Tag == TTag::Fid || e.Tag == TTag::AcctId ||
            e.Tag == TTag::BankId || e.Tag == TTag::BranchId || e.Tag == TTag::IntuBid ||
            e.Tag == TTag::AcctType || e.Tag == TTag::CurDef) {
            continue;
        }
        if (InAggregateList(t.substr(1, t.size() - 2)) ||
            InAggregateList(t.substr(2, t.size() - 3))) {
            return false;
        }
    }
    return true;
}
static_assert(TableTagsAreNoAggregates());

}  // namespace

// ---------------------------------------------------------------------------------------------
// Dates and entities

TDate TOFXParser::OFXStrToDate(std::string_view s) noexcept {
    // The time zone after "[" is ignored: the date and time stay as written.
    std::string_view dateTime = s.substr(0, std::min(s.find('['), s.size()));
    int32_t milliseconds = 0;
    if (const size_t point = dateTime.find('.'); point != std::string_view::npos) {
        double fraction = 0;
        // The fraction reads in the locale's number format, so under a decimal comma it is 0.
        if (TryStrToFloat(dateTime.substr(point), fraction)) {
            const double ms = std::trunc(fraction * 1000);
            if (!(ms >= 0 && ms <= 999)) {
                return 0;
            }
            milliseconds = static_cast<int32_t>(ms);
        }
        dateTime = dateTime.substr(0, point);
    }
    // Fields are counted in characters; over ASCII text a character is a byte, which spares
    // the code-point walk and the copies in the common case.
    const std::string_view head = dateTime.substr(0, 14);
    const bool ascii = std::all_of(head.begin(), head.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto field = [dateTime, ascii](int32_t index, int32_t count) {
        if (ascii) {
            const size_t from = std::min(static_cast<size_t>(index - 1), dateTime.size());
            return StrToIntDef(dateTime.substr(from, static_cast<size_t>(count)), 0);
        }
        return StrToIntDef(Copy(dateTime, index, count), 0);
    };
    TDate value = 0;
    if (!TryEncodeDateTime(field(1, 4), field(5, 2), field(7, 2), field(9, 2), field(11, 2),
                           field(13, 2), milliseconds, value)) {
        return 0;
    }
    return value;
}

std::string ConvertSpecialCharacters(std::string_view s) {
    if (s.find('&') == std::string_view::npos) {
        return std::string(s);
    }
    return ReplaceAllCaseless(s, "&amp;", "&");
}

// ---------------------------------------------------------------------------------------------
// Statement state machine

namespace {

// Stores value with its entities decoded; without an "&" reusing target's buffer.
void AssignDecoded(std::string& target, std::string_view value) {
    if (value.find('&') == std::string_view::npos) {
        target.assign(value);
    } else {
        target = ConvertSpecialCharacters(value);
    }
}

constexpr int32_t kAccountNoKind = 0;
constexpr int32_t kAccountBank = 1;
constexpr int32_t kAccountCreditCard = 2;
constexpr int32_t kAccountInvestment = 4;

}  // namespace

void TOFXStatementMachine::TCollected::Clear() noexcept {
    for (uint32_t filled = Filled; filled != 0; filled &= filled - 1) {
        Texts[static_cast<size_t>(std::countr_zero(filled))].clear();
    }
    Filled = 0;
}

TOFXStatementMachine::TOFXStatementMachine(std::string fileName) : FFileName(std::move(fileName)) {}

TParsedAccount* TOFXStatementMachine::CreateAccount(int32_t kind) {
    auto account = std::make_unique<TParsedAccount>(FFileName);
    switch (kind) {
    case kAccountCreditCard:
        account->AccountType() = kAccountCreditCard;
        account->AccountRawType() = AccountKindCreditCard;
        break;
    case kAccountInvestment:
        account->AccountType() = kAccountInvestment;
        account->AccountRawType() = AccountKindInvestment;
        break;
    case kAccountBank:
        account->AccountType() = kAccountBank;
        account->AccountRawType() = AccountKindBank;
        break;
    default: break;
    }
    FFileAccounts.push_back(account.get());
    FCurrent = account.release();
    return FCurrent;
}

void TOFXStatementMachine::DiscardEmptyCurrent() {
    if (FCurrent == nullptr || FCurrent->HasTransactions()) {
        return;
    }
    TParsedAccount* account = FCurrent;
    FCurrent = nullptr;
    // The current account is nearly always the newest, so search from the back.
    const auto it = std::find(FFileAccounts.rbegin(), FFileAccounts.rend(), account);
    if (it != FFileAccounts.rend()) {
        FFileAccounts.erase(std::next(it).base());
    }
    delete account;
}

std::unique_ptr<TParsedTransaction> TOFXStatementMachine::BuildTransaction(const TCollected& v) {
    using F = TCollected;
    auto t = std::make_unique<TParsedTransaction>();
    // The date goes by presence, not validity: a posted date that does not convert gives 0.
    const std::string* first = !v[F::Posted].empty()   ? &v[F::Posted]
                               : !v[F::User].empty()   ? &v[F::User]
                               : !v[F::Settle].empty() ? &v[F::Settle]
                               : !v[F::Trade].empty()  ? &v[F::Trade]
                                                       : nullptr;
    if (first != nullptr) {
        t->SetDate(TOFXParser::OFXStrToDate(*first));
    }
    const TDate date = t->Date();
    // Each of these is always set, so every built transaction is touched.
    const auto dateOr = [&v, date](F::TField field) {
        return v[field].empty() ? date : TOFXParser::OFXStrToDate(v[field]);
    };
    t->SetInitiatedDate(dateOr(F::User));
    t->SetSettleDate(dateOr(F::Settle));
    t->SetTradeDate(dateOr(F::Trade));
    if (!v[F::OptSellType].empty()) {
        t->SetOptionSellType(v[F::OptSellType]);
    }
    if (!v[F::OptBuyType].empty()) {
        t->SetOptionBuyType(v[F::OptBuyType]);
    }
    if (!v[F::Amount].empty()) {
        const double amount = ConvertAmount(v[F::Amount]);
        // The transaction type plays no part in the sign; a zero amount is money out 0
        // (0 - amount, so that it is never -0).
        if (amount > 0) {
            t->SetAmountIn(amount);
        } else {
            t->SetAmountOut(0 - amount);
        }
    }
    if (!v[F::Memo].empty()) {
        t->SetMemo(v[F::Memo]);
    }
    if (!v[F::Name].empty()) {
        t->SetPayee(v[F::Name]);
    }
    if (!v[F::CheckNum].empty()) {
        t->SetCheckNum(v[F::CheckNum]);
    }
    if (!v[F::FitId].empty()) {
        t->SetReference(v[F::FitId]);
    }
    if (!v.InvestmentAction.empty()) {
        t->SetInvestmentAction(v.InvestmentAction);
    }
    if (!v[F::TransType].empty()) {
        t->SetTransType(v[F::TransType]);
    }
    if (!v[F::SecurityId].empty()) {
        t->SetSecurityID(v[F::SecurityId]);
        t->SetSecurityType(v[F::SecurityIdType]);
    }
    const std::pair<F::TField, void (TParsedTransaction::*)(double)> numbers[] = {
        {F::UnitPrice, &TParsedTransaction::SetPrice},
        {F::Commission, &TParsedTransaction::SetCommission},
        {F::Units, &TParsedTransaction::SetQuantity},
        {F::Fees, &TParsedTransaction::SetFees},
        {F::Markup, &TParsedTransaction::SetMarkup},
    };
    for (const auto& [field, setter] : numbers) {
        if (!v[field].empty()) {
            ((*t).*setter)(ConvertAmount(v[field]));
        }
    }
    return t;
}

void TOFXStatementMachine::Emit() {
    if (FCurrent == nullptr) {
        CreateAccount(kAccountNoKind);
    }
    std::unique_ptr<TParsedTransaction> t = BuildTransaction(FValues);
    ++FCount;
    t->SetRow(FCount);
    // The account owns the transaction until it is delivered.
    FCurrent->AddTransaction(t.get());
    t.release();
    FValues.Clear();
}

void TOFXStatementMachine::SubAccount(std::string_view id) {
    TParsedAccount* current = FCurrent;
    if (current->SubAccountID().empty()) {
        current->SubAccountID() = id;
        return;
    }
    if (current->SubAccountID() == id) {
        return;
    }
    // Every change of the id opens a new account, even for an id seen earlier in the file.
    TParsedAccount* next = CreateAccount(kAccountNoKind);
    next->AccountID() = current->AccountID();
    next->AccountName() = current->AccountName();
    next->AccountRawType() = current->AccountRawType();
    next->AccountType() = current->AccountType();
    next->Currency() = current->Currency();
    next->BankID() = current->BankID();
    next->BranchID() = current->BranchID();
    next->IntuBID() = current->IntuBID();
    next->SubAccountID() = id;
}

bool TOFXStatementMachine::AccountElement(int tagValue, std::string_view value) {
    const TTag tag = static_cast<TTag>(tagValue);
    switch (tag) {
    case TTag::CCAcctTo: FInCCAcctTo = true; return true;
    case TTag::CCAcctToEnd: FInCCAcctTo = false; return true;
    case TTag::LedgerBal: FInLedgerBalance = true; return true;
    case TTag::AvailBal:
    case TTag::LedgerBalEnd: FInLedgerBalance = false; return true;
    case TTag::BalAmt: {
        if (!FInLedgerBalance) {
            return false;
        }
        if (FCurrent == nullptr) {
            CreateAccount(kAccountNoKind);
        }
        std::string balance(value);
        const char separator = FormatSettings().DecimalSeparator;
        if (separator != '.') {
            if (const size_t point = balance.find('.'); point != std::string::npos) {
                balance[point] = separator;
            }
        }
        FCurrent->RawBalance() = std::move(balance);
        return true;
    }
    case TTag::AcctId:
    case TTag::BankId:
    case TTag::BranchId:
    case TTag::IntuBid:
    case TTag::Org:
    case TTag::Fid:
    case TTag::AcctType:
    case TTag::CurDef: break;
    default: return false;
    }
    // Reached through a closing statement tag with no account open: there is no account to
    // write to, and the element is dropped.
    if (FCurrent == nullptr) {
        return true;
    }
    TParsedAccount& a = *FCurrent;
    switch (tag) {
    case TTag::AcctId:
        if (FInCCAcctTo) {
            SubAccount(value);
        } else {
            a.AccountID() = value;
        }
        break;
    case TTag::BankId: a.BankID() = value; break;
    case TTag::BranchId: a.BranchID() = value; break;
    case TTag::IntuBid: a.IntuBID() = value; break;
    case TTag::Org: a.FinancialOrganization() = value; break;
    case TTag::Fid: a.FinancialOrganizationID() = value; break;
    case TTag::AcctType:
        a.AccountName() = value;
        a.AccountRawType() = value;
        a.AccountType() = TParsedAccount::GetAccountType(value);
        break;
    case TTag::CurDef: a.Currency() = value; break;
    default: break;
    }
    return true;
}

void TOFXStatementMachine::CollectTransactionElement(int tagValue, std::string_view value) {
    using F = TCollected;
    F::TField field = F::FieldCount;
    const TTag tag = static_cast<TTag>(tagValue);
    switch (tag) {
    case TTag::TrnType: field = F::TransType; break;
    case TTag::DtPosted: field = F::Posted; break;
    case TTag::DtUser: field = F::User; break;
    case TTag::DtSettle: field = F::Settle; break;
    case TTag::DtTrade: field = F::Trade; break;
    // One text for both: the later of the two wins.
    case TTag::TrnAmt:
    case TTag::Total: field = F::Amount; break;
    case TTag::FitId: field = F::FitId; break;
    case TTag::Name:
    case TTag::Memo:
        AssignDecoded(FValues.Set(tag == TTag::Name ? F::Name : F::Memo), value);
        return;
    case TTag::CheckNum: field = F::CheckNum; break;
    case TTag::UniqueId:
        // Decoded as in the security list, so that the two still pair up.
        AssignDecoded(FValues.Set(F::SecurityId), value);
        return;
    case TTag::UniqueIdType: field = F::SecurityIdType; break;
    case TTag::Units: field = F::Units; break;
    case TTag::UnitPrice: field = F::UnitPrice; break;
    case TTag::Markup: field = F::Markup; break;
    case TTag::Commission: field = F::Commission; break;
    case TTag::OptSellType: field = F::OptSellType; break;
    case TTag::OptBuyType: field = F::OptBuyType; break;
    case TTag::Fees: field = F::Fees; break;
    default: return;
    }
    FValues.Set(field).assign(value);
}

void TOFXStatementMachine::Process(std::string_view tagText, std::string_view value) {
    const TTag tag = Classify(tagText);

    // Security list, whatever the other flags.
    switch (tag) {
    case TTag::SecList:
        FInSecurityList = true;
        FSecId.clear();
        FSecIdType.clear();
        FSecName.clear();
        FSecTicker.clear();
        break;
    case TTag::SecInfo: FSecurityComplete = false; break;
    case TTag::SecInfoEnd: FSecurityComplete = true; break;
    case TTag::SecListEnd:
        FInSecurityList = false;
        FSecurityComplete = true;
        break;
    case TTag::UniqueId:
        if (FInSecurityList) AssignDecoded(FSecId, value);
        break;
    case TTag::UniqueIdType:
        if (FInSecurityList) FSecIdType.assign(value);
        break;
    case TTag::SecName:
        // Decoded as payees and memos are, as the id and the ticker: the writer escapes them,
        // so a value kept as written would gain a level of escaping on every trip.
        if (FInSecurityList) AssignDecoded(FSecName, value);
        break;
    case TTag::Ticker:
        if (FInSecurityList) AssignDecoded(FSecTicker, value);
        break;
    default: break;
    }
    if (FSecurityComplete) {
        if (!FSecId.empty()) {
            RegisterSecurityLookup(FSecId, FSecIdType, FSecName, FSecTicker);
        }
        FSecId.clear();
        FSecIdType.clear();
        FSecName.clear();
        FSecTicker.clear();
        FSecurityComplete = false;
    }

    switch (tag) {
    case TTag::CCStmtRs:
    case TTag::StmtRs:
    case TTag::InvStmtRs:
        if (FInStatement) {
            // An unclosed statement ends here; the same tag then opens the next one.
            if (FInTransaction) {
                Emit();
            }
            FInTransaction = false;
            FInStatement = false;
            FInCCAcctTo = false;
            FProcessAgain = true;
        } else {
            FInStatement = true;
            CreateAccount(tag == TTag::CCStmtRs    ? kAccountCreditCard
                          : tag == TTag::InvStmtRs ? kAccountInvestment
                                                   : kAccountBank);
        }
        FInLedgerBalance = false;
        break;
    case TTag::CCStmtRsEnd:
    case TTag::StmtRsEnd:
    case TTag::InvStmtRsEnd:
        if (FInStatement) {
            if (FInTransaction) {
                Emit();
            }
            FInTransaction = false;
            FInStatement = false;
        } else {
            FInStatement = true;
        }
        FInCCAcctTo = false;
        FInLedgerBalance = false;
        break;
    default: break;
    }

    if (!FInStatement) {
        // A statement that ended without transactions leaves no account behind.
        DiscardEmptyCurrent();
        return;
    }

    if (!AccountElement(static_cast<int>(tag), value)) {
        const bool other = tag == TTag::Other;
        const bool opens = tag == TTag::StmtTrn || (other && InAggregateList(TagInner(tagText, 1)));
        if (opens) {
            if (FInTransaction) {
                // SGML without "</STMTTRN>": the next start completes the open transaction.
                Emit();
                FInTransaction = false;
                FProcessAgain = true;
            } else {
                FInTransaction = true;
                FValues.Clear();
                FValues.InvestmentAction =
                    tag == TTag::StmtTrn ? std::string() : std::string(TagInner(tagText, 1));
            }
        } else if (tag == TTag::StmtTrnEnd || (other && InAggregateList(TagInner(tagText, 2)))) {
            if (FInTransaction) {
                FInTransaction = false;
                Emit();
            }
        }
    }
    if (FInTransaction) {
        CollectTransactionElement(static_cast<int>(tag), value);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading and delivery

namespace {

bool Progress(const TLoadCallback& callback, int32_t mode, int32_t progress) {
    return !callback || callback(mode, progress);
}

// Balance pass, security fill-in, memo clean-up and delivery, account by account.
void Deliver(const std::vector<TParsedAccount*>& accounts, const TLoadCallback& LoadCallback,
             const TImportItemCallback& ViewCallback) {
    for (TParsedAccount* account : accounts) {
        const TTransactionList& list = account->Transactions();
        if (list.size() > 1) {
            // A statement that lists the newest first runs its balance from the top.
            const bool newestFirst = list.First()->Date() > list.Last()->Date();
            account->ApplyBalance(newestFirst, newestFirst);
        } else {
            account->ApplyBalance(false, false);
        }
        account->PopulateSecurities();
        // The list's iteration survives a receiver that frees what it got at once (which takes
        // the transaction out of the list).
        int32_t j = 0;
        for (TParsedTransaction* t : list) {
            t->EnhanceMemo();
            if (ViewCallback) {
                ViewCallback(t->HandOver());
            }
            if (!Progress(LoadCallback, 1, j++)) {
                break;
            }
        }
    }
}

}  // namespace

int32_t TOFXParser::ParseStrings(const TTextLines& list, const std::string& filename,
                                 const TLoadCallback& LoadCallback,
                                 const TImportItemCallback& ViewCallback) {
    // The accounts this read creates are the reader's, for ReleaseUndeliveredTransactions.
    const TStatementReadScope reading;
    TOFXStatementMachine machine(ExtractFileName(filename));
    // Run also when a callback or the model throws: the account left empty goes, and the
    // caller hears the end of the load.
    const auto finish = [&] {
        machine.DiscardEmptyCurrent();
        Progress(LoadCallback, 2, 0);
    };
    try {
        Progress(LoadCallback, 0, 0);
        TOFXTokenizer tokenizer(list);
        while (tokenizer.HasMore()) {
            if (!Progress(LoadCallback, 1, machine.Count())) {
                break;
            }
            machine.ClearProcessAgain();
            tokenizer.Step();
            if (tokenizer.HasPair()) {
                machine.Process(tokenizer.Tag(), tokenizer.Value());
                if (!machine.ProcessAgain()) {
                    tokenizer.Release();
                }
            }
        }
        Deliver(machine.FileAccounts(), LoadCallback, ViewCallback);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return machine.Count();
}

// ---------------------------------------------------------------------------------------------
// Files

int32_t TOFXParser::ParseFile(const std::string& filename, const TLoadCallback& LoadCallback,
                              const TImportItemCallback& ViewCallback) {
    std::error_code error;
    const std::shared_ptr<const TTextBuffer> bytes = ReadTextFile(filename, error);
    if (!bytes) {
        throw std::system_error(error, "cannot read " + filename);
    }
    const std::string_view all = bytes->Text();
    const std::string_view text = WithoutUtf8Bom(all);
    TTextLines lines;
    // First as UTF-8, read where it lies.
    if (IsValidUtf8(text)) {
        lines = TTextLines(bytes, all.size() - text.size());
    }
    // Then by the byte-order mark, else as the ANSI code page.
    if (lines.empty() && !all.empty()) {
        if (all.substr(0, 2) == "\xFF\xFE") {
            lines = TTextLines(DecodeUtf16(all.substr(2), false));
        } else if (all.substr(0, 2) == "\xFE\xFF") {
            lines = TTextLines(DecodeUtf16(all.substr(2), true));
        } else {
            lines = TTextLines(DecodeWindows1252(text));
        }
    }
    return ParseStrings(lines, filename, LoadCallback, ViewCallback);
}
