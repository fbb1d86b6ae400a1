/*
 * Implements the in-memory model of parsed statements: a securities registry with case-insensitive
 * keys, transactions with split links, per-account transaction lists and the unit-wide list of
 * accounts. A transaction keeps common fields inline, plus one shared area whose shape (bank or
 * QIF) is fixed by the first accessor that asks. A lazily made extension holds its rare fields, so
 * reading one never allocates. Accounts own their listed transactions and keep an earliest and
 * latest date, widened eagerly and recomputed lazily after removals. ParsedTransactionStartup,
 * TStatementReadScope, ReleaseUndeliveredTransactions and ParsedTransactionShutdown drive the unit
 * state; only accounts made while a read runs can be freed by the release step.
 */
#include "model/ParsedTransaction.h"

#include <utility>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <unordered_map>

#include "model/MatchHelper.h"
#include "model/StrUtils.h"
#include "model/TransactionStorage.h"

namespace {

// Unit state: plain pointers, created and released by the explicit start and end steps.
TSecurityList* GSecurities = nullptr;
// Each account adds itself here in its constructor and takes itself out in its destructor; made by
// AllAccounts on first use or by ParsedTransactionStartup.
std::vector<TParsedAccount*>* GAllAccounts = nullptr;
// Accounts made while this is above zero are marked as made by a read, and
// ReleaseUndeliveredTransactions does nothing while it is.
int32_t GStatementReads = 0;  // statement reads running (TStatementReadScope)

// Shared empty string for getters that return a reference while the field's storage does not
// exist.
const std::string& EmptyText() noexcept {
    static const std::string empty;
    return empty;
}

// The texts that the one-byte codes of the transaction type and the cleared mark stand for
// (OFX transaction types, QIF memorized-transaction types, QIF cleared marks). Code 0 is "".
constexpr uint8_t OtherText = UINT8_MAX;

// A text's position here is its one-byte code; the list stays well short of 255 entries, so no
// text gets the code OtherText.
const std::vector<std::string>& TransTypeTexts() {
    static const std::vector<std::string> texts = {"",
                                                   "CREDIT",
                                                   "DEBIT",
                                                   "INT",
                                                   "DIV",
                                                   "FEE",
                                                   "SRVCHG",
                                                   "DEP",
                                                   "ATM",
                                                   "POS",
                                                   "XFER",
                                                   "CHECK",
                                                   "PAYMENT",
                                                   "CASH",
                                                   "DIRECTDEP",
                                                   "DIRECTDEBIT",
                                                   "REPEATPMT",
                                                   "HOLD",
                                                   "OTHER",
                                                   "Check transaction",
                                                   "Deposit transaction",
                                                   "Payment transaction",
                                                   "Investment transaction",
                                                   "Electronic payee transaction"};
    return texts;
}

// Same scheme for the cleared mark; "c" and "C" get distinct codes because TextCode compares
// exactly.
const std::vector<std::string>& ClearedTexts() {
    static const std::vector<std::string> texts = {"", "*", "c", "C", "X", "x", "R", "r"};
    return texts;
}

// Linear exact search. Example: "DEP" gives 7, while "dep" gives OtherText, and the caller then
// keeps the text itself in the extension.
uint8_t TextCode(const std::vector<std::string>& texts, std::string_view value) noexcept {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == value) return static_cast<uint8_t>(i);
    return OtherText;
}

// -0.0 would print as "-0.00" later; no stored amount carries it.
double NoNegativeZero(double value) noexcept { return value == 0 ? 0.0 : value; }

// The widening rule of the account's earliest and latest dates. A date of 0 means "no date"
// and changes nothing: letting it reset MinDate made the next date to arrive the earliest one.
void WidenDates(TDate& minDate, TDate& maxDate, TDate d) noexcept {
    if (d == 0) return;
    // A minDate of 0 means not yet set, so the first real date becomes the minimum. Example:
    // widening (0,0) by 45000 gives (45000,45000), and then by 44990 gives (44990,45000).
    if (minDate == 0 || d < minDate) minDate = d;
    if (d > maxDate) maxDate = d;
}

// Whether dropping d from a set whose dates span [minDate, maxDate] leaves the span unchanged.
bool InsideSpan(TDate d, TDate minDate, TDate maxDate) noexcept {
    // A date strictly inside leaves both ends held by other dates, while a date equal to an end
    // may have been the only one there. Example: for span [10,20], dropping 15 keeps it, but
    // dropping 20 may shrink it.
    return d == 0 || (d > minDate && d < maxDate);
}

// Milliseconds of the steady clock cut to 32 bits, so the value wraps; used here only to vary
// account list IDs.
uint32_t TickCount() noexcept {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Shrinks every run of spaces to one. A text with no double space returns at once without a copy.
void CollapseDoubleSpaces(std::string& s) {
    if (s.find("  ") == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    s = std::move(out);
}

// Security registry keys of the by-name form (and the name look-ups).
std::string NameKey(std::string_view name) { return Trim(AsciiUpper(name)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Securities

int32_t TSecurityList::IndexOfParts(std::initializer_list<std::string_view> parts) const {
    // Every transaction of an investment statement is looked up: an ASCII key that fits is
    // folded on the stack, others go through the full case folding.
    std::array<char, 128> buffer;
    // Bytes of the lower-cased key built so far in buffer.
    size_t size = 0;
    // Cleared when a part is non-ASCII or would overflow the 128 bytes; the parts are then joined
    // and folded on the heap instead.
    bool local = true;
    for (std::string_view part : parts) {
        if (part.size() > buffer.size() - size || !IsAscii(part)) {
            local = false;
            break;
        }
        // Lower-cases A to Z only, the stack counterpart of the FoldCase that Add applies to keys,
        // for ASCII text.
        for (char c : part)
            buffer[size++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string folded;
    if (!local) {
        std::string joined;
        for (std::string_view part : parts) joined += part;
        folded = FoldCase(joined);
    }
    // Example: Find("cusip", "123") looks up "cusip:123", which finds an entry added under
    // "CUSIP:123".
    const auto it =
        FIndex.find(local ? std::string_view(buffer.data(), size) : std::string_view(folded));
    return it == FIndex.end() ? -1 : it->second;
}

int32_t TSecurityList::IndexOf(std::string_view key) const { return IndexOfParts({key}); }

// FIndex stores positions into FItems, which Add only appends to, so a found index stays valid.
TSecurity* TSecurityList::Find(std::string_view key) const {
    int32_t index = IndexOf(key);
    return index < 0 ? nullptr : FItems[static_cast<size_t>(index)].second.get();
}

// By-id keys have the form "TYPE:id", so the parts are looked up joined by a colon without
// building a string.
TSecurity* TSecurityList::Find(std::string_view idType, std::string_view id) const {
    int32_t index = IndexOfParts({idType, ":", id});
    return index < 0 ? nullptr : FItems[static_cast<size_t>(index)].second.get();
}

// Returns the new entry's position. The entry is stored even when its folded key is taken; FIndex
// then keeps the earlier position.
int32_t TSecurityList::Add(std::string_view key, std::unique_ptr<TSecurity> security) {
    auto position = static_cast<int32_t>(FItems.size());
    FItems.emplace_back(std::string(key), std::move(security));
    // The first entry under a key is the one a look-up finds, as in a walk of the list.
    FIndex.try_emplace(FoldCase(key), position);
    return position;
}

// Made on first use. SecuritiesIfAny lets readers skip work without creating it, and
// ReleaseSecurities frees it.
TSecurityList& Securities() {
    if (GSecurities == nullptr) GSecurities = new TSecurityList();
    return *GSecurities;
}

TSecurityList* SecuritiesIfAny() noexcept { return GSecurities; }

// The entries own their securities, so deleting the list frees them; pointers handed out by Find
// are dead afterwards.
void ReleaseSecurities() noexcept {
    delete GSecurities;
    GSecurities = nullptr;
}

// By-id registration. The key is the upper-cased type (INTERNAL when none) plus the id, e.g. type
// "cusip" and id "123" give "CUSIP:123", while TypeID keeps the type as given. A new entry's ID is
// the count before adding, e.g. "0" for the first. Name and ticker are overwritten on every call,
// even with empty text.
void RegisterSecurityLookup(std::string_view id, std::string_view idType, std::string_view name,
                            std::string_view ticker) {
    std::string type = idType.empty() ? std::string("INTERNAL") : std::string(idType);
    std::string key = AsciiUpper(type) + ":" + std::string(id);
    TSecurityList& registry = Securities();
    TSecurity* security = registry.Find(key);
    if (security == nullptr) {
        auto fresh = std::make_unique<TSecurity>();
        fresh->ID = IntToStr(registry.Count());
        fresh->TypeID = type;
        security = fresh.get();
        registry.Add(key, std::move(fresh));
    }
    security->Name = name;
    security->Ticker = ticker;
}

// By-name registration, keyed by the trimmed, upper-cased name. Unlike the by-id form, it keeps an
// existing ticker when the new one is empty, and it always overwrites the type.
void RegisterSecurityLookup(std::string_view name, std::string_view ticker,
                            std::string_view securityType) {
    std::string key = NameKey(name);
    TSecurityList& registry = Securities();
    TSecurity* security = registry.Find(key);
    if (security == nullptr) {
        auto fresh = std::make_unique<TSecurity>();
        // By-name entries count from 1, by-id entries from 0, in the one shared list.
        fresh->ID = IntToStr(static_cast<int64_t>(registry.Count()) + 1);
        security = fresh.get();
        registry.Add(key, std::move(fresh));
    }
    security->Name = name;
    if (!ticker.empty()) security->Ticker = ticker;
    security->TypeID = securityType;
}

// ---------------------------------------------------------------------------------------------
// Split lists and the transaction extension

struct TParsedTransactionExt {
    // Rare fields of a transaction, allocated on first write by Ext(); the getters return defaults
    // while it is absent.
    bool IsAdjustment = false;
    bool Billable = false;
    std::string RawTag;
    int32_t Id = 0;
    int32_t TransactionType = 0;
    int32_t Category = 0;
    int32_t AlreadyAdded = 0;
    std::string RawClass;
    std::string ParentClass;
    std::string IIFType;
    std::string Name;
    std::string NameType;
    std::string Address;
    std::string Reimbursed;
    std::string InvestmentAction;
    std::string RawInvestmentAction;
    std::string SecurityName;
    std::string SecurityID;
    std::string Ticker;
    std::string SecurityType;
    std::string OptionSellType;
    std::string OptionBuyType;
    std::string Entry;
    double Price = 0;
    double Quantity = 0;
    double Commission = 0;
    double AmountTransferred = 0;
    double Fees = 0;
    double Markup = 0;
    // Texts outside the sets that the block's codes stand for.
    std::string TransType;
    std::string Cleared;
    // Fields of the block's shared area that the area does not hold (it holds the other kind).
    std::string Reference;
    // These and Reference hold values only for a transaction whose shape is not bank, since
    // SetShared writes here when BankFields() returns null.
    TDate SettleDate = 0;
    TDate TradeDate = 0;
    // RawCategory and SplitAmount are the QIF area's counterparts, used when the transaction has
    // another shape.
    std::string RawCategory;
    double SplitAmount = 0;
    // Parts of this transaction when it is a split parent. Ext() sets its owner so that closing
    // gaps can report slot moves to the parts.
    TSplitList Split;
    // Split lists holding this transaction beyond the one the block records: (parent, slot).
    std::vector<std::pair<TParsedTransaction*, uint32_t>> SplitLinks;
};

// Slots stay put so the slot numbers that parts hold remain valid. Example: vacating 1 in [a,b,c]
// gives [a,null,c] with one gap; vacating 2 then gives [a] with none.
void TSplitList::Vacate(uint32_t slot) noexcept {
    FItems[slot] = nullptr;
    ++FGaps;
    // Parts released last first leave no gap behind.
    while (!FItems.empty() && FItems.back() == nullptr) {
        FItems.pop_back();
        --FGaps;
    }
}

// Packs the live parts to the front in order and tells each moved part its new slot, so its
// back-link still names the right slot. It is const because only slot numbers change, not the
// parts or their order.
void TSplitList::CloseGaps() const noexcept {
    uint32_t to = 0;
    for (uint32_t from = 0; from < FItems.size(); ++from) {
        TParsedTransaction* part = FItems[from];
        if (part == nullptr) continue;
        if (from != to) part->MoveSplitLink(FOwner, from, to);
        FItems[to++] = part;
    }
    FItems.resize(to);
    FGaps = 0;
}

// ---------------------------------------------------------------------------------------------
// Transaction storage (model/TransactionStorage.cpp)

void* TParsedTransaction::operator new(size_t size) {
    (void)size;  // the class is final: always one block
    // Every transaction comes from TransactionStorage, and operator delete below returns it there.
    return TransactionStorage::Allocate();
}

void TParsedTransaction::operator delete(void* p) noexcept { TransactionStorage::Release(p); }

// ---------------------------------------------------------------------------------------------
// Transaction

// The shared area starts unused, so there is nothing to construct in it.
TParsedTransaction::TParsedTransaction() noexcept {}

// A null account leaves the transaction unlisted.
TParsedTransaction::TParsedTransaction(TParsedAccount* anAccount) {
    if (anAccount != nullptr) anAccount->AddTransaction(this);
}

// Finds or makes the account with this label; see AssignAccount.
TParsedTransaction::TParsedTransaction(std::string_view anAccountLabel,
                                       std::string_view AFileName) {
    AssignAccount(anAccountLabel, AFileName);
}

// Split links go first, while the shared area that may hold one is still alive. The account then
// unlists the transaction, and last the live member of the shared area is destroyed by hand
// according to FShape.
TParsedTransaction::~TParsedTransaction() {
    UnhookSplits();
    if (FAccount != nullptr) FAccount->RemoveTransaction(this);
    if (FShape == TShape::Bank)
        std::destroy_at(&FBank);
    else if (FShape == TShape::Qif)
        std::destroy_at(&FQifFields);
}

// Handles both roles. As a part, it empties its slot in each list holding it: the first link lives
// in the QIF area, the rest in the extension. As a parent, it drops the back-link from each of its
// parts and empties its list.
void TParsedTransaction::UnhookSplits() noexcept {
    // As a part: each list holding it empties the slot, O(1) per list.
    if (FShape == TShape::Qif && FQifFields.SplitOwner != nullptr) {
        FQifFields.SplitOwner->FExt->Split.Vacate(FSplitSlot);
        FQifFields.SplitOwner = nullptr;
    }
    if (!FExt) return;
    for (const auto& [owner, slot] : FExt->SplitLinks) owner->FExt->Split.Vacate(slot);
    FExt->SplitLinks.clear();
    // As a parent: its parts forget it.
    std::vector<TParsedTransaction*>& parts = FExt->Split.FItems;
    for (size_t slot = 0; slot < parts.size(); ++slot)
        if (parts[slot] != nullptr) parts[slot]->DropSplitLink(this, static_cast<uint32_t>(slot));
    parts.clear();
    FExt->Split.FGaps = 0;
}

// True while any split list holds this transaction as a part; ReleaseUndeliveredTransactions
// leaves such transactions to their parent.
bool TParsedTransaction::InSplitList() const noexcept {
    if (FShape == TShape::Qif && FQifFields.SplitOwner != nullptr) return true;
    return FExt && !FExt->SplitLinks.empty();
}

// The first owner goes into the QIF area, which QifFields() creates for a transaction that has no
// shape yet. A bank-shaped transaction, or a further owner, is recorded in the extension instead.
void TParsedTransaction::AddSplitLink(TParsedTransaction* owner, uint32_t slot) {
    if (TQifFields* qif = QifFields(); qif != nullptr && qif->SplitOwner == nullptr) {
        qif->SplitOwner = owner;
        FSplitSlot = slot;
    } else {
        Ext().SplitLinks.emplace_back(owner, slot);
    }
}

// Called from CloseGaps. It finds the link by owner and old slot, first in the QIF area, then in
// the extension.
void TParsedTransaction::MoveSplitLink(const TParsedTransaction* owner, uint32_t from,
                                       uint32_t to) noexcept {
    if (FShape == TShape::Qif && FQifFields.SplitOwner == owner && FSplitSlot == from) {
        FSplitSlot = to;
        return;
    }
    if (!FExt) return;
    for (auto& [linkOwner, slot] : FExt->SplitLinks) {
        if (linkOwner == owner && slot == from) {
            slot = to;
            return;
        }
    }
}

// Removes one link, matched by owner and slot, so a transaction held twice by the same parent
// keeps its other link.
void TParsedTransaction::DropSplitLink(const TParsedTransaction* owner, uint32_t slot) noexcept {
    if (FShape == TShape::Qif && FQifFields.SplitOwner == owner && FSplitSlot == slot) {
        FQifFields.SplitOwner = nullptr;
        return;
    }
    if (!FExt) return;
    auto& links = FExt->SplitLinks;
    for (auto it = links.begin(); it != links.end(); ++it) {
        if (it->first == owner && it->second == slot) {
            links.erase(it);
            return;
        }
    }
}

// Marks the transaction so that the account's destructor only detaches it. The returned pointer
// owns it while it stays listed in its account.
std::unique_ptr<TParsedTransaction> TParsedTransaction::HandOver() noexcept {
    FHandedOver = true;
    return std::unique_ptr<TParsedTransaction>(this);
}

// Unlists T without shrinking the account's date span, then frees it. FAccount is cleared first so
// that the destructor does not unlist it again through RemoveTransaction.
void TParsedTransaction::DestroyButKeepAccount(std::unique_ptr<TParsedTransaction> T) noexcept {
    if (!T) return;
    if (TParsedAccount* account = T->FAccount) account->DetachKeepingDates(T.get());
    T->FAccount = nullptr;
    T.reset();
}

// The first call of BankFields or QifFields fixes the shape. Afterwards the other accessor returns
// null, and setters of that area fall back to the extension through SetShared.
TParsedTransaction::TBankFields* TParsedTransaction::BankFields() {
    if (FShape == TShape::None) {
        std::construct_at(&FBank);
        FShape = TShape::Bank;
    }
    return FShape == TShape::Bank ? &FBank : nullptr;
}

// Also reached from AddSplitLink, which can fix the QIF shape on a transaction that had none.
TParsedTransaction::TQifFields* TParsedTransaction::QifFields() {
    if (FShape == TShape::None) {
        std::construct_at(&FQifFields);
        FShape = TShape::Qif;
    }
    return FShape == TShape::Qif ? &FQifFields : nullptr;
}

namespace {
// What counts as unset for SetShared: zero or empty, the values a getter returns while the
// extension is absent.
bool IsUnset(double value) noexcept { return value == 0; }
bool IsUnset(std::string_view value) noexcept { return value.empty(); }
}  // namespace

// Writes into the shared area when the shape has one, otherwise into the extension. An unset value
// is skipped when there is no extension, since the getter already answers it; so writing 0 or
// empty never allocates.
template <typename TArea, typename TValue, typename TGiven>
void TParsedTransaction::SetShared(TArea* area, TValue TArea::*inArea,
                                   TValue TParsedTransactionExt::*inExt, const TGiven& value) {
    if (area != nullptr)
        area->*inArea = value;
    else if (FExt || !IsUnset(value))
        Ext().*inExt = value;
}

// Creates the extension on first use and ties its split list to this transaction, which CloseGaps
// needs to report slot moves.
TParsedTransactionExt& TParsedTransaction::Ext() {
    if (!FExt) {
        FExt = std::make_unique<TParsedTransactionExt>();
        FExt->Split.FOwner = this;
    }
    return *FExt;
}

// Rare fields live in the extension; reading one never allocates it.

const std::string& TParsedTransaction::RawClass() const noexcept {
    return FExt ? FExt->RawClass : EmptyText();
}
// Each setter here allocates the extension, even for an empty value, and marks the transaction
// touched.
void TParsedTransaction::SetRawClass(std::string_view value) {
    Ext().RawClass = value;
    SetTouched();
}

const std::string& TParsedTransaction::ParentClass() const noexcept {
    return FExt ? FExt->ParentClass : EmptyText();
}
void TParsedTransaction::SetParentClass(std::string_view value) {
    Ext().ParentClass = value;
    SetTouched();
}

const std::string& TParsedTransaction::IIFType() const noexcept {
    return FExt ? FExt->IIFType : EmptyText();
}
void TParsedTransaction::SetIIFType(std::string_view value) {
    Ext().IIFType = value;
    SetTouched();
}

const std::string& TParsedTransaction::Name() const noexcept {
    return FExt ? FExt->Name : EmptyText();
}
void TParsedTransaction::SetName(std::string_view value) {
    Ext().Name = value;
    SetTouched();
}

const std::string& TParsedTransaction::NameType() const noexcept {
    return FExt ? FExt->NameType : EmptyText();
}
void TParsedTransaction::SetNameType(std::string_view value) {
    Ext().NameType = value;
    SetTouched();
}

const std::string& TParsedTransaction::Address() const noexcept {
    return FExt ? FExt->Address : EmptyText();
}
void TParsedTransaction::SetAddress(std::string_view value) {
    Ext().Address = value;
    SetTouched();
}
void TParsedTransaction::AppendAddress(std::string_view value) {
    Ext().Address += value;
    SetTouched();
}

const std::string& TParsedTransaction::Reimbursed() const noexcept {
    return FExt ? FExt->Reimbursed : EmptyText();
}
void TParsedTransaction::SetReimbursed(std::string_view value) {
    Ext().Reimbursed = value;
    SetTouched();
}

const std::string& TParsedTransaction::InvestmentAction() const noexcept {
    return FExt ? FExt->InvestmentAction : EmptyText();
}
void TParsedTransaction::SetInvestmentAction(std::string_view value) {
    Ext().InvestmentAction = value;
    SetTouched();
}

const std::string& TParsedTransaction::SecurityName() const noexcept {
    return FExt ? FExt->SecurityName : EmptyText();
}
void TParsedTransaction::SetSecurityName(std::string_view value) {
    Ext().SecurityName = value;
    SetTouched();
}

const std::string& TParsedTransaction::SecurityID() const noexcept {
    return FExt ? FExt->SecurityID : EmptyText();
}
void TParsedTransaction::SetSecurityID(std::string_view value) {
    Ext().SecurityID = value;
    SetTouched();
}

const std::string& TParsedTransaction::Ticker() const noexcept {
    return FExt ? FExt->Ticker : EmptyText();
}
void TParsedTransaction::SetTicker(std::string_view value) {
    Ext().Ticker = value;
    SetTouched();
}

const std::string& TParsedTransaction::SecurityType() const noexcept {
    return FExt ? FExt->SecurityType : EmptyText();
}
void TParsedTransaction::SetSecurityType(std::string_view value) {
    Ext().SecurityType = value;
    SetTouched();
}

const std::string& TParsedTransaction::OptionSellType() const noexcept {
    return FExt ? FExt->OptionSellType : EmptyText();
}
void TParsedTransaction::SetOptionSellType(std::string_view value) {
    Ext().OptionSellType = value;
    SetTouched();
}

const std::string& TParsedTransaction::OptionBuyType() const noexcept {
    return FExt ? FExt->OptionBuyType : EmptyText();
}
void TParsedTransaction::SetOptionBuyType(std::string_view value) {
    Ext().OptionBuyType = value;
    SetTouched();
}

const std::string& TParsedTransaction::Entry() const noexcept {
    return FExt ? FExt->Entry : EmptyText();
}
void TParsedTransaction::SetEntry(std::string_view value) {
    Ext().Entry = value;
    SetTouched();
}

// The numeric setters store through NoNegativeZero, e.g. SetQuantity(-0.0) stores 0.0.
double TParsedTransaction::Quantity() const noexcept { return FExt ? FExt->Quantity : 0.0; }
void TParsedTransaction::SetQuantity(double value) {
    Ext().Quantity = NoNegativeZero(value);
    SetTouched();
}

double TParsedTransaction::Commission() const noexcept { return FExt ? FExt->Commission : 0.0; }
void TParsedTransaction::SetCommission(double value) {
    Ext().Commission = NoNegativeZero(value);
    SetTouched();
}

double TParsedTransaction::AmountTransferred() const noexcept {
    return FExt ? FExt->AmountTransferred : 0.0;
}
void TParsedTransaction::SetAmountTransferred(double value) {
    Ext().AmountTransferred = NoNegativeZero(value);
    SetTouched();
}

double TParsedTransaction::Fees() const noexcept { return FExt ? FExt->Fees : 0.0; }
void TParsedTransaction::SetFees(double value) {
    Ext().Fees = NoNegativeZero(value);
    SetTouched();
}

double TParsedTransaction::Markup() const noexcept { return FExt ? FExt->Markup : 0.0; }
void TParsedTransaction::SetMarkup(double value) {
    Ext().Markup = NoNegativeZero(value);
    SetTouched();
}

const std::string& TParsedTransaction::RawTag() const noexcept {
    return FExt ? FExt->RawTag : EmptyText();
}

// Returns a mutable reference into the extension, creating the extension; callers can append to
// the tag in place.
std::string& TParsedTransaction::RawTagField() { return Ext().RawTag; }

const std::string& TParsedTransaction::RawInvestmentAction() const noexcept {
    return FExt ? FExt->RawInvestmentAction : EmptyText();
}

void TParsedTransaction::SetRawInvestmentAction(std::string_view value) {
    Ext().RawInvestmentAction = value;
}

void TParsedTransaction::SetPrice(double value) {
    Ext().Price = NoNegativeZero(value);
    SetTouched();
}

// Stored in the QIF area when the transaction has or can take that shape, otherwise in the
// extension. GetSplitAmount reads it back for split parts.
void TParsedTransaction::SetSplitAmount(double value) {
    SetShared(QifFields(), &TQifFields::SplitAmount, &TParsedTransactionExt::SplitAmount,
              NoNegativeZero(value));
    SetTouched();
}

void TParsedTransaction::SetRow(int32_t value) noexcept {
    FRow = value;
    SetTouched();
}
int32_t TParsedTransaction::Id() const noexcept { return FExt ? FExt->Id : 0; }
void TParsedTransaction::SetId(int32_t value) {
    Ext().Id = value;
    SetTouched();
}

// Passes the old date so the account can keep its date span right. FInitiatedDate takes the first
// non-zero date set here and keeps it afterwards.
void TParsedTransaction::SetDate(TDate value) {
    TDate oldDate = FDate;
    FDate = value;
    if (FInitiatedDate == 0) FInitiatedDate = value;
    if (FAccount != nullptr) FAccount->DateChanged(this, oldDate);
    SetTouched();
}

// Reads the bank area for a bank-shaped transaction, otherwise the extension, matching where
// SetSettleDate wrote the value.
TDate TParsedTransaction::SettleDate() const noexcept {
    if (FShape == TShape::Bank) return FBank.SettleDate;
    return FExt ? FExt->SettleDate : 0;
}
void TParsedTransaction::SetSettleDate(TDate value) {
    SetShared(BankFields(), &TBankFields::SettleDate, &TParsedTransactionExt::SettleDate, value);
    SetTouched();
}

TDate TParsedTransaction::TradeDate() const noexcept {
    if (FShape == TShape::Bank) return FBank.TradeDate;
    return FExt ? FExt->TradeDate : 0;
}
void TParsedTransaction::SetTradeDate(TDate value) {
    SetShared(BankFields(), &TBankFields::TradeDate, &TParsedTransactionExt::TradeDate, value);
    SetTouched();
}
void TParsedTransaction::SetInitiatedDate(TDate value) noexcept {
    FInitiatedDate = value;
    SetTouched();
}
int32_t TParsedTransaction::TransactionType() const noexcept {
    return FExt ? FExt->TransactionType : 0;
}
void TParsedTransaction::SetTransactionType(int32_t value) {
    Ext().TransactionType = value;
    SetTouched();
}

// FHasAmount records that an amount setter has run, so a given 0 differs from no amount.
void TParsedTransaction::SetAmountIn(double value) noexcept {
    FAmountIn = NoNegativeZero(value);
    FHasAmount = true;
    SetTouched();
}

void TParsedTransaction::SetAmountOut(double value) noexcept {
    FAmountOut = NoNegativeZero(value);
    FHasAmount = true;
    SetTouched();
}

void TParsedTransaction::SetAmount(double value) noexcept {
    FAmountIn = 0;
    FAmountOut = 0;
    if (value > 0)
        FAmountIn = value;
    else
        FAmountOut = NoNegativeZero(-value);
    FHasAmount = true;
    SetTouched();
}

int32_t TParsedTransaction::Category() const noexcept { return FExt ? FExt->Category : 0; }
void TParsedTransaction::SetCategory(int32_t value) {
    Ext().Category = value;
    SetTouched();
}

const std::string& TParsedTransaction::RawCategory() const noexcept {
    if (FShape == TShape::Qif) return FQifFields.RawCategory;
    return FExt ? FExt->RawCategory : EmptyText();
}

void TParsedTransaction::SetRawCategory(std::string_view value) {
    SetShared(QifFields(), &TQifFields::RawCategory, &TParsedTransactionExt::RawCategory, value);
    // Set even for an empty category, so "a category was given" stays separate from its text.
    FHasCategory = true;
    SetTouched();
}

void TParsedTransaction::SetMemo(std::string_view value) {
    FMemo = value;
    FHasMemo = true;
    SetTouched();
}

void TParsedTransaction::SetPayee(std::string_view value) {
    FPayee = value;
    SetTouched();
}

const std::string& TParsedTransaction::Reference() const noexcept {
    if (FShape == TShape::Bank) return FBank.Reference;
    return FExt ? FExt->Reference : EmptyText();
}
void TParsedTransaction::SetReference(std::string_view value) {
    SetShared(BankFields(), &TBankFields::Reference, &TParsedTransactionExt::Reference, value);
    SetTouched();
}

void TParsedTransaction::SetCheckNum(std::string_view value) {
    FCheckNum = value;
    SetTouched();
}

// Any code but OtherText indexes the fixed texts. OtherText reads the extension, which
// SetTransType always creates when it stores that code.
const std::string& TParsedTransaction::TransType() const noexcept {
    if (FTransTypeCode == OtherText) return FExt->TransType;
    return TransTypeTexts()[FTransTypeCode];
}
// Example: "DEP" stores code 7 and needs no extension, while "Deposit" stores OtherText and keeps
// the text in the extension.
void TParsedTransaction::SetTransType(std::string_view value) {
    FTransTypeCode = TextCode(TransTypeTexts(), value);
    if (FTransTypeCode == OtherText) Ext().TransType = value;
    SetTouched();
}

const std::string& TParsedTransaction::Cleared() const noexcept {
    if (FClearedCode == OtherText) return FExt->Cleared;
    return ClearedTexts()[FClearedCode];
}
void TParsedTransaction::SetCleared(std::string_view value) {
    FClearedCode = TextCode(ClearedTexts(), value);
    if (FClearedCode == OtherText) Ext().Cleared = value;
    SetTouched();
}
int32_t TParsedTransaction::AlreadyAdded() const noexcept { return FExt ? FExt->AlreadyAdded : 0; }
void TParsedTransaction::SetAlreadyAdded(int32_t value) {
    Ext().AlreadyAdded = value;
    SetTouched();
}
void TParsedTransaction::SetBalance(double value) noexcept {
    FBalance = NoNegativeZero(value);
    SetTouched();
}
void TParsedTransaction::SetSplitPart(bool value) noexcept {
    FSplitPart = value;
    SetTouched();
}
void TParsedTransaction::SetSplitParent(bool value) noexcept {
    FSplitParent = value;
    SetTouched();
}
bool TParsedTransaction::IsAdjustment() const noexcept { return FExt && FExt->IsAdjustment; }
void TParsedTransaction::SetIsAdjustment(bool value) {
    Ext().IsAdjustment = value;
    SetTouched();
}
bool TParsedTransaction::Billable() const noexcept { return FExt && FExt->Billable; }
void TParsedTransaction::SetBillable(bool value) {
    Ext().Billable = value;
    SetTouched();
}

// A stored non-zero price wins; otherwise the price is derived from amount, commission and
// quantity, ignoring signs. Example: amount -1005, commission 5 and quantity 10 give (1005 - 5) /
// 10 = 100. An amount of 1000 with quantity 3 gives 333.3333.
double TParsedTransaction::GetPrice() const noexcept {
    double stored = FExt ? FExt->Price : 0.0;
    if (stored != 0) return stored;
    double quantity = Quantity();
    double amount = GetAmount();
    if (quantity == 0 || amount == 0) return 0;
    double price = (std::fabs(amount) - std::fabs(Commission())) / std::fabs(quantity);
    // Four decimals, ties to the even neighbour (the default rounding mode), not away from zero.
    return NoNegativeZero(std::nearbyint(price * 10000) / 10000);
}

// A split parent reports 0 because its parts carry the amounts; a transaction that is not a part
// reports its whole amount.
double TParsedTransaction::GetSplitAmount() const noexcept {
    if (FSplitParent) return 0;
    if (!FSplitPart) return GetAmount();
    if (FShape == TShape::Qif) return FQifFields.SplitAmount;
    return FExt ? FExt->SplitAmount : 0.0;
}

TSplitList& TParsedTransaction::GetSplit() const noexcept {
    // The writers and the window ask every transaction for its parts; most have none, and
    // answering must not cost each of them an extension. Nothing can be added through it.
    static TSplitList none;
    return FExt ? FExt->Split : none;
}

// Marks both sides, then records the part at the end of this transaction's list and the back-link
// in the part. If recording the back-link throws, the slot is taken back, so no part stays listed
// without a link. Returns the slot, or -1 for null.
int32_t TParsedTransaction::AddSplitTransaction(TParsedTransaction* T) {
    if (T == nullptr) return -1;
    SetSplitParent(true);
    T->SetSplitPart(true);
    TSplitList& split = Ext().Split;
    const auto slot = static_cast<uint32_t>(split.size());  // closes any gaps first
    split.FItems.push_back(T);
    try {
        T->AddSplitLink(this, slot);
    } catch (...) {
        split.FItems.pop_back();
        throw;
    }
    return static_cast<int32_t>(slot);
}

// An out-of-range part gives 0 rather than failing.
double TParsedTransaction::GetSplitAmounts(int32_t part) const noexcept {
    const TSplitList& split = GetSplit();
    if (part < 0 || static_cast<size_t>(part) >= split.size()) return 0;
    return split[static_cast<size_t>(part)]->GetSplitAmount();
}

std::string TParsedTransaction::GetSplitCategory(int32_t part) const {
    const TSplitList& split = GetSplit();
    if (part < 0 || static_cast<size_t>(part) >= split.size()) return {};
    return split[static_cast<size_t>(part)]->RawCategory();
}

// The class when one was read, else the raw tag.
const std::string& TParsedTransaction::ClassTag() const noexcept {
    const std::string& rawClass = RawClass();
    return rawClass.empty() ? RawTag() : rawClass;
}

// Example: payee "ACME" with memo "Rent" gives "ACME: Rent"; when either is empty, the other
// stands alone.
std::string TParsedTransaction::NotesWithoutCategory() const {
    if (!FPayee.empty() && !FMemo.empty()) return FPayee + ": " + FMemo;
    return FPayee.empty() ? FMemo : FPayee;
}

// Account details are read through the account at call time and are empty for a transaction in no
// account.
std::string TParsedTransaction::FileName() const {
    return FAccount ? FAccount->FileName() : std::string();
}
std::string TParsedTransaction::AccountName() const {
    return FAccount ? FAccount->AccountName() : std::string();
}
std::string TParsedTransaction::BankID() const {
    return FAccount ? FAccount->BankID() : std::string();
}
std::string TParsedTransaction::BranchID() const {
    return FAccount ? FAccount->BranchID() : std::string();
}
std::string TParsedTransaction::AccountRawType() const {
    return FAccount ? FAccount->AccountRawType() : std::string();
}
std::string TParsedTransaction::Currency() const {
    return FAccount ? FAccount->Currency() : std::string();
}
std::string TParsedTransaction::IntuBID() const {
    return FAccount ? FAccount->IntuBID() : std::string();
}
std::string TParsedTransaction::FinancialOrganization() const {
    return FAccount ? FAccount->FinancialOrganization() : std::string();
}
std::string TParsedTransaction::FinancialOrganizationID() const {
    return FAccount ? FAccount->FinancialOrganizationID() : std::string();
}
std::string TParsedTransaction::AccountID() const {
    return FAccount ? FAccount->GetAccountID() : std::string();
}
TAccountTypeCode TParsedTransaction::AccountType() const noexcept {
    return FAccount ? static_cast<const TParsedAccount*>(FAccount)->AccountType() : 0;
}
double TParsedTransaction::AccountBalance() const noexcept {
    return FAccount ? static_cast<const TParsedAccount*>(FAccount)->Balance() : 0.0;
}
// Empty when there is no account or the account has no parent.
std::string TParsedTransaction::ParentAccountType() const {
    TParsedAccount* parent = FAccount ? FAccount->ParentAccount() : nullptr;
    return parent ? parent->AccountRawType() : std::string();
}
std::string TParsedTransaction::ParentAccountName() const {
    TParsedAccount* parent = FAccount ? FAccount->ParentAccount() : nullptr;
    return parent ? parent->AccountName() : std::string();
}
std::string TParsedTransaction::ParentAccountID() const {
    TParsedAccount* parent = FAccount ? FAccount->ParentAccount() : nullptr;
    return parent ? parent->AccountID() : std::string();
}

// Searches all accounts by label and takes the first match; a label with no account gets a new one
// made with the file name. A move between accounts goes through RemoveTransaction and
// AddTransaction, so both date spans follow.
TParsedAccount* TParsedTransaction::AssignAccount(std::string_view anAccountLabel,
                                                  std::string_view AFileName) {
    TParsedAccount* target = nullptr;
    for (TParsedAccount* account : AllAccounts()) {
        if (account->AccountLabel() == anAccountLabel) {
            target = account;
            break;
        }
    }
    if (target == nullptr) {
        // Registered in AllAccounts, which releases it at program end.
        target = new TParsedAccount(AFileName);
        target->FileName() = AFileName;
    }
    if (target != FAccount) {
        if (FAccount != nullptr) FAccount->RemoveTransaction(this);
        target->AddTransaction(this);
    }
    SetTouched();
    return target;
}

// As AssignAccount with a known account; null changes nothing and returns null.
TParsedAccount* TParsedTransaction::SwitchAccount(TParsedAccount* A) {
    if (A == nullptr) return nullptr;
    if (A != FAccount) {
        if (FAccount != nullptr) FAccount->RemoveTransaction(this);
        A->AddTransaction(this);
    }
    SetTouched();
    return A;
}

// Three cases are tried in order. When the payee is exactly a generic phrase, the payee takes the
// memo. When the payee starts with one, payee and memo swap roles: payee "POS PURCHASE 12 SHOP"
// with memo "SHOP" gives payee "SHOP" and memo "SHOP POS PURCHASE 12 SHOP". When the memo starts
// with one, the payee is put in front of the memo.
void TParsedTransaction::EnhanceMemo() {
    // Generic bank phrases that say nothing about who was paid.
    static const TMatchPhrases Phrases(
        "\"DEBIT PURCHASE\",\"DEBIT CARD PURCHASE\",\"Mobile Purchase Sign Based\","
        "\"DEBIT PIN PURCHASE\",\"POS PURCHASE\",\"BILL PAYMENT\",\"ACH ELECTRONIC CREDIT\","
        "\"OTHER DECREASE\",\"INCOMING WIRE TRANSFER\"");
    // Most transactions match nothing: the texts are copied only when they change.
    if (TMatchHelper::Match(FPayee, Phrases, true, false)) {
        FPayee = FMemo;
    } else if (!FMemo.empty() && FPayee != FMemo &&
               TMatchHelper::Match(FPayee, Phrases, false, true)) {
        const std::string payee = std::exchange(FPayee, FMemo);
        FMemo += ' ';
        FMemo += payee;
    } else if (FPayee != FMemo && TMatchHelper::Match(FMemo, Phrases, false, true)) {
        FMemo.insert(0, FPayee + ' ');
    }
    CollapseDoubleSpaces(FPayee);
    CollapseDoubleSpaces(FMemo);
}

// Returns 1, -1 or 0 from the memo and payee, joined and upper-cased. Example: amount -4.50 with
// memo "STARBUCKS 123" gives -1. Amount -100 with "PAYMENT THANK YOU" gives 1, because matching
// drops spaces. The thanks rule runs second and overrides the merchant rule.
int32_t TParsedTransaction::NeedReverse() const {
    // Small amounts at these merchants are purchases; a "payment, thank you" is money in.
    static const TMatchPhrases Merchants("\"STARBUCKS\",\"DONALDS\",\"SHELL\",\"EXXO\"");
    static const TMatchPhrases PaymentThanks("\"PAYMENTTHANK\"");
    const std::string text = AsciiUpper(FMemo + FPayee);
    const double amount = GetAmount();
    int32_t result = 0;
    if (amount != 0 && std::fabs(amount) < 200 &&
        TMatchHelper::Match(text, Merchants, false, false))
        result = amount > 0 ? 1 : -1;
    if (TMatchHelper::Match(text, PaymentThanks, false, false)) {
        if (amount < 0)
            result = 1;
        else if (amount > 0)
            result = -1;
    }
    return result;
}

// Looks up the "type:id" key, using the transaction's type as given; the look-up ignores letter
// case. Nothing happens without a registry or an id, and no registry is created.
void TParsedTransaction::PopulateSecurityById() {
    TSecurityList* registry = SecuritiesIfAny();
    if (registry == nullptr || SecurityID().empty()) return;
    TSecurity* security = registry->Find(SecurityType(), SecurityID());
    if (security == nullptr) return;
    TParsedTransactionExt& ext = Ext();
    ext.SecurityName = security->Name;
    ext.Ticker = security->Ticker;
}

void TParsedTransaction::PopulateMissingSecurityDetails() {
    // By name, which without a name looks up by id.
    if (Ticker().empty()) PopulateSecurityByName();
}

void TParsedTransaction::PopulateSecurityByName() {
    TSecurityList* registry = SecuritiesIfAny();
    if (registry == nullptr) return;
    // A statement may name its securities by id alone (OFX transactions carry no name): such a
    // transaction keeps the id and type it was given and is looked up by them.
    if (SecurityName().empty()) {
        PopulateSecurityById();
        return;
    }
    // The look-up ignores letter case, so trimming is all the by-name key needs here.
    TSecurity* security = registry->Find(TrimView(SecurityName()));
    if (security == nullptr) return;
    TParsedTransactionExt& ext = Ext();
    // Takes id, type and ticker from the entry, but the name stays as the transaction gave it.
    ext.SecurityID = security->ID;
    ext.SecurityType = security->TypeID;
    ext.Ticker = security->Ticker;
}

// A name with no text does nothing. A known name copies the registry's ticker, id and type into
// the transaction, even an empty ticker. An unknown name is registered with the next by-name ID
// (count plus one) and type INTERNAL, and the transaction gets that id and type.
void TParsedTransaction::RegisterSecurityByName() {
    std::string key = NameKey(SecurityName());
    if (key.empty()) return;
    TSecurityList& registry = Securities();
    if (TSecurity* security = registry.Find(key)) {
        // Copies first: the setters may reallocate nothing of the entry, but keep it plain.
        const std::string ticker = security->Ticker;
        const std::string id = security->ID;
        const std::string typeId = security->TypeID;
        SetTicker(ticker);
        SetSecurityID(id);
        SetSecurityType(typeId);
        return;
    }
    auto fresh = std::make_unique<TSecurity>();
    fresh->ID = IntToStr(static_cast<int64_t>(registry.Count()) + 1);
    fresh->TypeID = "INTERNAL";
    fresh->Name = SecurityName();
    fresh->Ticker = Ticker();
    const std::string id = fresh->ID;
    registry.Add(key, std::move(fresh));
    SetSecurityID(id);
    SetSecurityType("INTERNAL");
}

// ---------------------------------------------------------------------------------------------
// Transaction list

TParsedTransaction* TTransactionList::First() const noexcept {
    // FHead only moves forward past emptied slots, and Compact resets it. FCount above zero
    // ensures a live slot exists, so the scan stops.
    if (FCount == 0) return nullptr;
    while (FSlots[FHead] == nullptr) ++FHead;
    return FSlots[FHead];
}

TParsedTransaction* TTransactionList::Last() const noexcept {
    // Trailing empty slots are dropped on removal, so the last slot is always live.
    return FCount == 0 ? nullptr : FSlots.back();
}

// Each transaction remembers its slot, so membership is one slot check, not a search. A
// transaction listed elsewhere fails because this list's slot holds something else.
bool TTransactionList::Contains(const TParsedTransaction* T) const noexcept {
    return T != nullptr && T->FListIndex < FSlots.size() && FSlots[T->FListIndex] == T;
}

// Position among live transactions, found by counting the occupied slots before T's slot; linear
// in the slot number.
int32_t TTransactionList::IndexOf(const TParsedTransaction* T) const noexcept {
    if (!Contains(T)) return -1;
    int32_t position = 0;
    for (size_t i = 0; i < T->FListIndex; ++i)
        if (FSlots[i] != nullptr) ++position;
    return position;
}

std::vector<TParsedTransaction*> TTransactionList::ToVector() const {
    std::vector<TParsedTransaction*> result;
    result.reserve(FCount);
    for (TParsedTransaction* T : *this) result.push_back(T);
    return result;
}

// An empty list starts at its end.
TTransactionList::Iterator TTransactionList::begin() const noexcept {
    return Iterator(&FSlots, FCount == 0 ? FSlots.size() : FHead);
}

// Compacts before appending once empty slots outnumber live ones and number at least 64. Example:
// 100 live in 201 slots (101 empty) compacts, but 100 in 200 does not.
void TTransactionList::Append(TParsedTransaction* T) {
    size_t empty = FSlots.size() - FCount;
    if (empty > FCount && empty >= 64) Compact();
    FSlots.push_back(T);
    T->FListIndex = static_cast<uint32_t>(FSlots.size() - 1);
    ++FCount;
}

// Empties T's slot without moving the others, so the slot numbers of other transactions stay
// valid. T must be listed here; the callers check first.
void TTransactionList::Remove(TParsedTransaction* T) noexcept {
    FSlots[T->FListIndex] = nullptr;
    T->FListIndex = TParsedTransaction::NotListed;
    --FCount;
    if (FCount == 0) {
        // When the last transaction leaves, the slot storage is freed too.
        std::vector<TParsedTransaction*>().swap(FSlots);
        FHead = 0;
        return;
    }
    while (FSlots.back() == nullptr) FSlots.pop_back();
}

// Packs the live transactions to the front in order and renumbers their slots.
void TTransactionList::Compact() noexcept {
    size_t to = 0;
    for (size_t from = 0; from < FSlots.size(); ++from) {
        TParsedTransaction* T = FSlots[from];
        if (T == nullptr) continue;
        FSlots[to] = T;
        T->FListIndex = static_cast<uint32_t>(to);
        ++to;
    }
    FSlots.resize(to);
    FHead = 0;
}

// ---------------------------------------------------------------------------------------------
// Account

TParsedAccount::TParsedAccount(std::string_view AFileName)
    : FFileName(AFileName), FMadeByRead(GStatementReads > 0) {
    // Registers itself in the account list. The list ID joins the account count after registering
    // with the tick count, e.g. "A3-123456".
    std::vector<TParsedAccount*>& all = AllAccounts();
    all.push_back(this);
    FListID = "A" + IntToStr(static_cast<int64_t>(all.size())) + "-" + IntToStr(TickCount());
}

TParsedAccount::~TParsedAccount() {
    // Last first. A handed-over transaction belongs to its receiver: it is only detached, so a
    // receiver released after its account neither frees it twice nor reads a dead account.
    while (TParsedTransaction* T = FTransactions.Last()) {
        if (T->FHandedOver) {
            FTransactions.Remove(T);
            T->FAccount = nullptr;
        } else {
            delete T;  // leaves the list itself
        }
    }
    // Unregisters itself, then clears the parent pointer of each child. The walk stops once
    // FChildCount reaches zero.
    if (GAllAccounts != nullptr) {
        auto& all = *GAllAccounts;
        // Program end releases the last account first: look from the back.
        auto it = std::find(all.rbegin(), all.rend(), this);
        if (it != all.rend()) all.erase(std::next(it).base());
        // A child account must not keep a reference to a parent that is gone.
        for (TParsedAccount* account : all) {
            if (FChildCount == 0) break;
            if (account->FParentAccount == this) {
                account->FParentAccount = nullptr;
                --FChildCount;
            }
        }
    }
    // Counts itself out of a parent that survives; an account that is its own parent has nothing
    // to update.
    if (FParentAccount != nullptr && FParentAccount != this) --FParentAccount->FChildCount;
    // Notifiers run last, after the account has emptied its list and left the account list.
    for (const TAccountNotifyEvent& notify : FNotifiers) {
        if (!notify) continue;
        try {
            notify(this);
        } catch (...) {
            // A destructor cannot pass the error on; the remaining handlers still run.
        }
    }
}

// Null, or a transaction already listed here, does nothing.
void TParsedAccount::AddTransaction(TParsedTransaction* T) {
    if (T == nullptr || FTransactions.Contains(T)) return;
    // A transaction is listed in one account only; one listed elsewhere moves here.
    if (T->FAccount != nullptr) T->FAccount->RemoveTransaction(T);
    FTransactions.Append(T);
    T->FAccount = this;
    // While a recomputation is pending the new date is part of it; otherwise widen.
    if (!FRefreshPending) WidenDates(FMinDate, FMaxDate, T->FDate);
}

// A transaction not listed here is ignored; the date span is kept lazily, as below.
void TParsedAccount::RemoveTransaction(TParsedTransaction* T) noexcept {
    if (!FTransactions.Contains(T)) return;
    const TDate d = T->FDate;
    if (FTransactions.Count() == 1) {
        // The dates stay as they were when the list empties.
        if (FRefreshPending) {
            // Settles the owed recomputation now from the one date left plus the phantom dates,
            // because after the removal the list holds nothing to recompute from.
            FMinDate = 0;
            FMaxDate = 0;
            WidenDates(FMinDate, FMaxDate, d);
            WidenDates(FMinDate, FMaxDate, FPhantomMin);
            WidenDates(FMinDate, FMaxDate, FPhantomMax);
            FRefreshPending = false;
            FPhantomMin = FPhantomMax = 0;
        }
        FTransactions.Remove(T);
        // For an empty list, the span counts as exact only when no dates are kept.
        FDatesExact = FMinDate == 0 && FMaxDate == 0;
    } else {
        FTransactions.Remove(T);
        // Removing a date strictly inside the span (or no date) leaves a recomputation
        // unchanged; otherwise the recomputation is owed and done on the next read, so a run of
        // removals stays O(1) each.
        if (FRefreshPending || !FDatesExact || !InsideSpan(d, FMinDate, FMaxDate)) {
            // Example: for an exact span [10,20], removing 15 leaves it exact, but removing 20
            // marks it owed.
            FRefreshPending = true;
            FPhantomMin = FPhantomMax = 0;
        }
    }
    T->FAccount = nullptr;
}

// Used when a transaction leaves but its date must still count. While a recomputation is owed, the
// date becomes a phantom that the recomputation includes; if T is the last, the recomputation runs
// now, while T is still listed. Otherwise an edge date leaves the kept span wider than the listed
// dates, so the span is marked inexact.
void TParsedAccount::DetachKeepingDates(TParsedTransaction* T) noexcept {
    if (!FTransactions.Contains(T)) return;
    // The dates must not change, although T's date leaves the set they are computed from.
    const TDate d = T->FDate;
    if (FRefreshPending) {
        WidenDates(FPhantomMin, FPhantomMax, d);
        if (FTransactions.Count() == 1) Materialize();
    } else if (FDatesExact && !InsideSpan(d, FMinDate, FMaxDate)) {
        FDatesExact = false;
    }
    FTransactions.Remove(T);
    if (FTransactions.empty() && !FRefreshPending) FDatesExact = FMinDate == 0 && FMaxDate == 0;
    T->FAccount = nullptr;
}

// Called after T's date changed. While owed, the recomputation reads the new date from T and the
// old one from the phantoms, so neither is lost. Otherwise the new date widens the span, and an
// old date at an edge makes the span inexact.
void TParsedAccount::DateChanged(const TParsedTransaction* T, TDate oldDate) {
    if (FRefreshPending) {
        // The owed recomputation would have seen the old date; widening keeps it counted.
        WidenDates(FPhantomMin, FPhantomMax, oldDate);
        return;
    }
    if (FDatesExact && !InsideSpan(oldDate, FMinDate, FMaxDate)) FDatesExact = false;
    WidenDates(FMinDate, FMaxDate, T->FDate);
}

// Runs the owed recomputation on read; it is const because it only brings cached values up to
// date. It is exact only when the phantom dates did not widen the listed span. Example: listed
// dates 10 and 20 with phantom 5 give [5,20], inexact.
void TParsedAccount::Materialize() const {
    if (!FRefreshPending) return;
    TDate minDate = 0;
    TDate maxDate = 0;
    for (const TParsedTransaction* T : FTransactions) WidenDates(minDate, maxDate, T->FDate);
    FMinDate = minDate;
    FMaxDate = maxDate;
    WidenDates(FMinDate, FMaxDate, FPhantomMin);
    WidenDates(FMinDate, FMaxDate, FPhantomMax);
    FDatesExact = FMinDate == minDate && FMaxDate == maxDate;
    FPhantomMin = FPhantomMax = 0;
    FRefreshPending = false;
}

TDate TParsedAccount::GetMinDate() const {
    Materialize();
    return FMinDate;
}

TDate TParsedAccount::GetMaxDate() const {
    Materialize();
    return FMaxDate;
}

// Recomputes from the listed dates alone and drops the phantom dates and any kept width, so the
// span is exact afterwards.
void TParsedAccount::RefreshMinMaxDate() {
    FMinDate = 0;
    FMaxDate = 0;
    for (const TParsedTransaction* T : FTransactions) WidenDates(FMinDate, FMaxDate, T->FDate);
    FDatesExact = true;
    FRefreshPending = false;
    FPhantomMin = FPhantomMax = 0;
}

// Widens the span for T's date. If T is not listed here and the span grew, the span now covers a
// date of no listed transaction, so it is marked inexact. While a recomputation is owed, the date
// is kept as a phantom instead.
void TParsedAccount::UpdateMinMaxDateForTransaction(const TParsedTransaction* T) {
    if (T == nullptr) return;
    if (FRefreshPending) {
        WidenDates(FPhantomMin, FPhantomMax, T->FDate);
        return;
    }
    const TDate minBefore = FMinDate;
    const TDate maxBefore = FMaxDate;
    WidenDates(FMinDate, FMaxDate, T->FDate);
    if ((FMinDate != minBefore || FMaxDate != maxBefore) && !FTransactions.Contains(T))
        FDatesExact = false;
}

// FRawBalance replaces the stored balance when it parses as a number. Each transaction gets the
// running balance before its own amount is applied.
void TParsedAccount::ApplyBalance(bool FromBeginning, bool Backwards) {
    double converted = 0;
    if (TryStrToFloat(FRawBalance, converted)) FBalance = NoNegativeZero(converted);
    double running = FBalance;
    // Adding the amount when the visiting order and the direction agree, subtracting otherwise.
    const bool add = FromBeginning != Backwards;
    auto visit = [&](TParsedTransaction* T) {
        T->SetBalance(running);
        if (add)
            running = running + T->AmountIn() - T->AmountOut();
        else
            running = running - T->AmountIn() + T->AmountOut();
    };
    if (FromBeginning) {
        for (TParsedTransaction* T : FTransactions) visit(T);
    } else {
        const std::vector<TParsedTransaction*> items = FTransactions.ToVector();
        for (auto it = items.rbegin(); it != items.rend(); ++it) visit(*it);
    }
}

// Without a registry there is nothing to do; each transaction looks itself up by type and id.
void TParsedAccount::PopulateSecurities() {
    if (SecuritiesIfAny() == nullptr) return;
    for (TParsedTransaction* T : FTransactions) T->PopulateSecurityById();
}

// Example: id "123" with sub-id "" or "123" gives "123"; id "" with sub-id "9" gives "9"; id "123"
// with sub-id "9" gives "123-9".
std::string TParsedAccount::GetAccountID() const {
    if (!FAccountID.empty() && (FSubAccountID.empty() || FSubAccountID == FAccountID))
        return FAccountID;
    if (FAccountID.empty()) return FSubAccountID;
    return FAccountID + "-" + FSubAccountID;
}

std::string TParsedAccount::AccountLabel() const {
    return GetAccountLabel(FAccountName, FAccountID, FAccountRawType);
}

// Example: name "Checking" with id "42" gives "Checking:42". An id alone, or a name alone, stands
// by itself; after those come the raw type, then UnnamedAccountLabel. AssignAccount matches
// accounts by this label.
std::string TParsedAccount::GetAccountLabel(std::string_view AName, std::string_view AId,
                                            std::string_view ARawType) {
    if (!AName.empty() && !AId.empty()) return std::string(AName) + ":" + std::string(AId);
    if (!AId.empty()) return std::string(AId);
    if (!AName.empty()) return std::string(AName);
    if (!ARawType.empty()) return std::string(ARawType);
    return std::string(UnnamedAccountLabel);
}

// Substring search of the upper-cased text, row by row and word by word; the first hit gives its
// row's code, and no hit gives 0. Example: "Savings" gives 8, and "CASH INVESTMENT" gives 3
// because the cash row comes first.
TAccountTypeCode TParsedAccount::GetAccountType(std::string_view s) {
    struct TRow {
        std::initializer_list<std::string_view> Words;
        TAccountTypeCode Code;
    };
    // Order matters: "BANK VISA" is a bank account, as row 1 is tried before the cards.
    static const TRow Rows[] = {
        {{"DEBIT", "BANK", "CREDITUNION", "CHECKING", "CHEQUING"}, 1},
        {{"CASH"}, 3},
        {{"CREDITLINE"}, 7},
        {{"SAVING"}, 8},
        {{"INVESTMENT", "INVST"}, 4},
        {{"VISA", "MASTER", "AMERICAN EXPRESS", "CREDITCARD", "CREDIT CARD", "CCARD"}, 2},
    };
    const std::string upper = AsciiUpper(s);
    for (const TRow& row : Rows)
        for (std::string_view word : row.Words)
            if (upper.find(word) != std::string::npos) return row.Code;
    return 0;
}

// The target type, when one was set, wins over the raw type.
const std::string& TParsedAccount::FinalAccountType() const noexcept {
    return FTargetAccountRawType.empty() ? FAccountRawType : FTargetAccountRawType;
}

// Example: name "Visa" with id "99" gives "VISA#99"; either one alone is used alone.
std::string TParsedAccount::QBJAccountName() const {
    std::string result;
    if (!FAccountName.empty() && !FAccountID.empty())
        result = FAccountName + "#" + FAccountID;
    else if (!FAccountName.empty())
        result = FAccountName;
    else
        result = FAccountID;
    return AsciiUpper(result);
}

// Found or made as in AssignAccount. Child counts follow the change: the old parent loses one and
// the new one gains one, and assigning the same parent again changes nothing. An account may be
// made its own parent, and it then counts itself.
TParsedAccount* TParsedAccount::AssignParentAccount(std::string_view anAccountLabel,
                                                    std::string_view AFileName) {
    TParsedAccount* parent = nullptr;
    for (TParsedAccount* account : AllAccounts()) {
        if (account->AccountLabel() == anAccountLabel) {
            parent = account;
            break;
        }
    }
    if (parent == nullptr) {
        parent = new TParsedAccount(AFileName);  // released at program end
        parent->FileName() = AFileName;
    }
    if (parent != FParentAccount) {
        if (FParentAccount != nullptr) --FParentAccount->FChildCount;
        FParentAccount = parent;
        ++parent->FChildCount;
    }
    return parent;
}

// The destructor calls each notifier once with the dying account and skips empty ones.
void TParsedAccount::AddViewNotify(TAccountNotifyEvent NotifyProc) {
    FNotifiers.push_back(std::move(NotifyProc));
}

// ---------------------------------------------------------------------------------------------
// Unit state

std::vector<TParsedAccount*>& AllAccounts() {
    // Made on first use, so accounts built before ParsedTransactionStartup still register.
    if (GAllAccounts == nullptr) GAllAccounts = new std::vector<TParsedAccount*>();
    return *GAllAccounts;
}

// Frees everything left by a previous run first, so startup can be called again.
void ParsedTransactionStartup() {
    ParsedTransactionShutdown();
    GAllAccounts = new std::vector<TParsedAccount*>();
}

// Scopes nest by counting. While any is alive, new accounts count as made by a read, and the
// release step does nothing.
TStatementReadScope::TStatementReadScope() noexcept { ++GStatementReads; }

TStatementReadScope::~TStatementReadScope() { --GStatementReads; }

// Frees what reads produced but nobody took. First come transactions that report OwnedByAccount,
// in accounts made by a read, and not held in a split list; then those accounts once empty.
// Returns the number of transactions freed.
size_t ReleaseUndeliveredTransactions() {
    if (GAllAccounts == nullptr || GStatementReads > 0) return 0;
    std::vector<TParsedAccount*>& all = *GAllAccounts;
    size_t freed = 0;
    // Freeing a record lets go of its parts; a part listed in an account walked earlier is found
    // by the next walk, so walk until one frees nothing (twice, as a rule).
    for (bool again = true; again;) {
        again = false;
        for (TParsedAccount* account : all) {
            if (!account->FMadeByRead) continue;
            // The list's iteration survives the removal of the transaction it stands on.
            for (TParsedTransaction* T : account->Transactions()) {
                if (!T->OwnedByAccount() || T->InSplitList()) continue;
                delete T;
                ++freed;
                again = true;
            }
        }
    }
    // The emptied accounts go last first, as at program end, and are chosen in that order: a
    // parent goes once the children listed after it have gone. Each searches the list from the
    // back for itself and closes its gap, so they move to the end (the others keep their order)
    // and go from the back: 100,000 going before 10,000 staying took 0.3 s in place.
    std::vector<char> goes(all.size(), 0);
    std::unordered_map<const TParsedAccount*, uint32_t> childrenGoing;
    size_t going = 0;
    // Walks from the back, so children listed after a parent are decided first, and a parent goes
    // only when all its children go. Example: an empty parent at 0 with empty children at 1 and 2:
    // 2 and 1 go and count into the parent, whose count of 2 then matches, so it goes too.
    for (size_t i = all.size(); i-- > 0;) {
        const TParsedAccount* account = all[i];
        if (!account->FMadeByRead || account->HasTransactions()) continue;
        const auto children = childrenGoing.find(account);
        if (account->FChildCount != (children == childrenGoing.end() ? 0 : children->second))
            continue;
        goes[i] = 1;
        ++going;
        // The destructor counts a child out of its parent, unless it is its own parent.
        if (account->FParentAccount != nullptr && account->FParentAccount != account)
            ++childrenGoing[account->FParentAccount];
    }
    std::vector<TParsedAccount*> leaving;
    leaving.reserve(going);
    size_t kept = 0;
    // A stable partition: staying accounts keep their order at the front, and leaving ones follow
    // in their own order, so each destructor finds itself at the back.
    for (size_t i = 0; i < all.size(); ++i) {
        if (goes[i] != 0)
            leaving.push_back(all[i]);
        else
            all[kept++] = all[i];
    }
    std::copy(leaving.begin(), leaving.end(), all.begin() + static_cast<std::ptrdiff_t>(kept));
    while (all.size() > kept) delete all.back();  // leaves the list itself
    return freed;
}

// Order: securities first, then the accounts, last first, each destructor removing itself from the
// list and freeing its transactions. Then the list itself goes, and last the storage's idle slab.
void ParsedTransactionShutdown() {
    ReleaseSecurities();
    if (GAllAccounts != nullptr) {
        while (!GAllAccounts->empty()) delete GAllAccounts->back();  // leaves the list itself
        delete GAllAccounts;
        GAllAccounts = nullptr;
    }
    TransactionStorage::ReleaseIdleSlab();
}
