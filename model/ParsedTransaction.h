#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/DateUtils.h"

// Transactions and accounts as the statement readers build them, the categories of a QIF
// category list, the process-wide securities registry and the callbacks through which a reader
// hands over what it read.
//
// Ownership, in one place:
// - A listed transaction belongs to the account whose list holds it, until it is handed over
//   with HandOver() (the form every reader uses to build the argument of an item callback);
//   from then on its receiver owns it, while it stays listed in the account.
// - Destroying a transaction takes it out of its account's list (O(1)).
// - Destroying an account destroys the transactions it still owns and only detaches the
//   handed-over ones (their account becomes none), so neither order of release frees anything
//   twice or leaves a dangling reference.
// - AllAccounts() owns nothing; ParsedTransactionShutdown() destroys the accounts still in it,
//   last first. The securities registry owns its securities.

class TParsedAccount;
class TParsedTransaction;
class TParsedCategory;

// ---------------------------------------------------------------------------------------------
// Reader callbacks. Each may be left unassigned (an empty std::function); test before calling.

// Progress of one file: loadmode 0 at the start, 1 while reading (false stops reading), 2 at the
// end.
using TLoadCallback = std::function<bool(int32_t loadmode, int32_t progress)>;
// Receives a finished transaction; the receiver owns it. Build the argument with T->HandOver().
using TImportItemCallback = std::function<void(std::unique_ptr<TParsedTransaction> T)>;
// Receives a category of a QIF category list; the receiver owns it.
using TImportCategoryItemCallback = std::function<void(std::unique_ptr<TParsedCategory> C)>;
// Receives a transaction of a QIF memorized-transaction list; the receiver owns it.
using TImportMemorizedItemCallback = std::function<void(std::unique_ptr<TParsedTransaction> C)>;
// Asks the receiver to prepare for reading the same file again with another date order.
using TImportResetCallback = std::function<void()>;

// Called with the account as sender when the account is destroyed.
using TAccountNotifyEvent = std::function<void(TParsedAccount* Sender)>;

// Account type codes: 0 other, 1 bank or checking, 2 credit card, 3 cash, 4 investment,
// 5 other asset, 6 other liability, 7 line of credit, 8 savings.
using TAccountTypeCode = uint8_t;

// The label of an account that has no name, id or raw type.
inline constexpr std::string_view UnnamedAccountLabel = "Default";

// ---------------------------------------------------------------------------------------------
// Categories and securities

class TParsedCategory final {
public:
    TParsedCategory() = default;
    TParsedCategory(const TParsedCategory&) = delete;
    TParsedCategory& operator=(const TParsedCategory&) = delete;

    const std::string& Name() const noexcept { return FName; }
    void SetName(std::string_view value) { FName = value; }
    const std::string& Description() const noexcept { return FDescription; }
    void SetDescription(std::string_view value) { FDescription = value; }
    // "E" (expense) unless set to "I" (income).
    const std::string& CategoryType() const noexcept { return FCategoryType; }
    void SetCategoryType(std::string_view value) { FCategoryType = value; }
    bool Tax() const noexcept { return FTax; }
    void SetTax(bool value) noexcept { FTax = value; }
    double Budget() const noexcept { return FBudget; }
    void SetBudget(double value) noexcept { FBudget = value; }
    const std::string& TaxSchedule() const noexcept { return FTaxSchedue; }
    void SetTaxSchedule(std::string_view value) { FTaxSchedue = value; }
    int32_t Row() const noexcept { return FRow; }
    void SetRow(int32_t value) noexcept { FRow = value; }

private:
    std::string FName;
    std::string FDescription;
    std::string FCategoryType = "E";
    bool FTax = false;
    double FBudget = 0;
    std::string FTaxSchedue;
    int32_t FRow = 0;
};

struct TSecurity final {
    std::string ID;
    std::string TypeID;
    std::string Name;
    std::string Ticker;
};

// An ordered list of (key, security) that owns its securities. Entries are only appended and
// never move; a key is found without regard to letter case (full Unicode case folding) through
// a hash index, not a walk of the list.
class TSecurityList final {
public:
    TSecurityList() = default;
    TSecurityList(const TSecurityList&) = delete;
    TSecurityList& operator=(const TSecurityList&) = delete;

    // Number of entries.
    int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
    // Position (from 0) of the first entry whose key equals key ignoring letter case; -1 if none.
    int32_t IndexOf(std::string_view key) const;
    // The security under key (letter case ignored), or nullptr.
    TSecurity* Find(std::string_view key) const;
    // The security under the by-id key idType:id (letter case ignored), or nullptr; the key is
    // not put together on the heap.
    TSecurity* Find(std::string_view idType, std::string_view id) const;
    // Appends security under key (even when the key is present) and returns its position.
    int32_t Add(std::string_view key, std::unique_ptr<TSecurity> security);
    // Key and security at a position; the position must be in range.
    const std::string& Key(int32_t index) const {
        return FItems.at(static_cast<size_t>(index)).first;
    }
    TSecurity& Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)).second; }

private:
    // Looked up by a folded key that may sit in a stack buffer.
    struct TKeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };
    // Position of the first entry under the key made of parts, or -1.
    int32_t IndexOfParts(std::initializer_list<std::string_view> parts) const;

    std::vector<std::pair<std::string, std::unique_ptr<TSecurity>>> FItems;
    // folded key -> first position
    std::unordered_map<std::string, int32_t, TKeyHash, std::equal_to<>> FIndex;
};

// The registry, created empty on the first call.
TSecurityList& Securities();
// The registry when it exists, else nullptr; look-ups use this and do nothing without one.
TSecurityList* SecuritiesIfAny() noexcept;
// Releases the registry and its securities (program end, and tests that need a clean start).
void ReleaseSecurities() noexcept;
// Registers or updates a security declared by id (OFX security lists).
void RegisterSecurityLookup(std::string_view id, std::string_view idType, std::string_view name,
                            std::string_view ticker);
// Registers or updates a security declared by name (QIF security records).
void RegisterSecurityLookup(std::string_view name, std::string_view ticker,
                            std::string_view securityType);

// ---------------------------------------------------------------------------------------------
// A transaction

// The parts of a split transaction, in order; owns none of them. Parts are added only through
// TParsedTransaction::AddSplitTransaction. A part destroyed before its parent takes itself out
// of the parent's list in O(1), and a destroyed parent leaves its parts alone, so the list never
// refers to a destroyed transaction and releasing the parts costs their number in any order.
class TSplitList final {
public:
    TSplitList() = default;
    TSplitList(const TSplitList&) = delete;
    TSplitList& operator=(const TSplitList&) = delete;

    size_t size() const noexcept { return Items().size(); }
    bool empty() const noexcept { return Items().empty(); }
    TParsedTransaction* operator[](size_t index) const noexcept { return Items()[index]; }
    TParsedTransaction* at(size_t index) const { return Items().at(index); }
    TParsedTransaction* front() const noexcept { return Items().front(); }
    TParsedTransaction* back() const noexcept { return Items().back(); }
    std::vector<TParsedTransaction*>::const_iterator begin() const noexcept {
        return Items().begin();
    }
    std::vector<TParsedTransaction*>::const_iterator end() const noexcept { return Items().end(); }

private:
    friend class TParsedTransaction;
    // The parts with the places of destroyed ones closed up.
    const std::vector<TParsedTransaction*>& Items() const noexcept {
        if (FGaps != 0) CloseGaps();
        return FItems;
    }
    // Empties the slot of a destroyed part; the next read closes the gap.
    void Vacate(uint32_t slot) noexcept;
    void CloseGaps() const noexcept;

    TParsedTransaction* FOwner = nullptr;
    mutable std::vector<TParsedTransaction*> FItems;  // a destroyed part leaves nullptr
    mutable size_t FGaps = 0;
};

// Fields that bank transactions rarely carry (investment, some QIF-only and split data) live in an
// extension allocated on first write, which keeps an ordinary transaction, and a split part, in
// one block of 224 bytes.
struct TParsedTransactionExt;

class TParsedTransaction final {
public:
    // Empty, untouched, without account.
    TParsedTransaction() noexcept;
    // As above, then listed in anAccount (when given), which owns it until HandOver().
    explicit TParsedTransaction(TParsedAccount* anAccount);
    // As the first, then AssignAccount(anAccountLabel, AFileName).
    TParsedTransaction(std::string_view anAccountLabel, std::string_view AFileName);
    // Releases the split list (the parts stay alive) and leaves its account's list.
    ~TParsedTransaction();
    TParsedTransaction(const TParsedTransaction&) = delete;
    TParsedTransaction& operator=(const TParsedTransaction&) = delete;
    // Transactions come from slabs of their own (model/TransactionStorage.h).
    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;

    // Passes ownership from the account to the caller; the transaction stays listed. Call it on a
    // transaction its account owns (or that the caller owns); the result goes to an item callback.
    std::unique_ptr<TParsedTransaction> HandOver() noexcept;
    // True while the account that lists it is its owner (listed and not handed over).
    bool OwnedByAccount() const noexcept { return FAccount != nullptr && !FHandedOver; }
    // Destroys T without recomputing its account's dates. Should T still be listed, it is taken
    // out of the list all the same, so the list never refers to a destroyed transaction.
    static void DestroyButKeepAccount(std::unique_ptr<TParsedTransaction> T) noexcept;

    // ---- fields with setters (each setter stores, then marks touched) ----
    int32_t Row() const noexcept { return FRow; }
    void SetRow(int32_t value) noexcept;
    int32_t Id() const noexcept;
    void SetId(int32_t value);
    TDate Date() const noexcept { return FDate; }
    // Also fills InitiatedDate while it is 0 and widens the account's MinDate/MaxDate.
    void SetDate(TDate value);
    TDate SettleDate() const noexcept;
    void SetSettleDate(TDate value);
    TDate TradeDate() const noexcept;
    void SetTradeDate(TDate value);
    TDate InitiatedDate() const noexcept { return FInitiatedDate; }
    void SetInitiatedDate(TDate value) noexcept;
    int32_t TransactionType() const noexcept;
    void SetTransactionType(int32_t value);
    double AmountIn() const noexcept { return FAmountIn; }
    // Stores the value unchanged (negative too) and sets HasAmount.
    void SetAmountIn(double value) noexcept;
    double AmountOut() const noexcept { return FAmountOut; }
    void SetAmountOut(double value) noexcept;
    int32_t Category() const noexcept;
    void SetCategory(int32_t value);
    const std::string& RawCategory() const noexcept;
    // Stores into RawCategory and RawJustCategory and sets HasCategory.
    void SetRawCategory(std::string_view value);
    // Only SetRawCategory writes it, so it always equals RawCategory.
    const std::string& RawJustCategory() const noexcept { return RawCategory(); }
    const std::string& RawClass() const noexcept;
    void SetRawClass(std::string_view value);
    const std::string& ParentClass() const noexcept;
    void SetParentClass(std::string_view value);
    const std::string& IIFType() const noexcept;
    void SetIIFType(std::string_view value);
    // Reading never allocates; the tag is rare and lives in the extension.
    const std::string& RawTag() const noexcept;
    // The tag for writing directly: no touched mark.
    std::string& RawTagField();
    const std::string& Memo() const noexcept { return FMemo; }
    // Stores and sets HasMemo.
    void SetMemo(std::string_view value);
    const std::string& Payee() const noexcept { return FPayee; }
    void SetPayee(std::string_view value);
    const std::string& Name() const noexcept;
    void SetName(std::string_view value);
    const std::string& NameType() const noexcept;
    void SetNameType(std::string_view value);
    const std::string& Reference() const noexcept;
    void SetReference(std::string_view value);
    const std::string& CheckNum() const noexcept { return FCheckNum; }
    void SetCheckNum(std::string_view value);
    const std::string& TransType() const noexcept;
    void SetTransType(std::string_view value);
    int32_t AlreadyAdded() const noexcept;
    void SetAlreadyAdded(int32_t value);
    // The account whose list holds the transaction, or nullptr; not owned.
    TParsedAccount* GetAccount() const noexcept { return FAccount; }
    TParsedAccount* Account() const noexcept { return FAccount; }
    double GetBalance() const noexcept { return FBalance; }
    double Balance() const noexcept { return FBalance; }
    // Stores the running balance and marks touched.
    void SetBalance(double value) noexcept;
    const std::string& Address() const noexcept;
    void SetAddress(std::string_view value);
    // Appends value to the address in place (one address line after another) and marks touched;
    // costs the length of value, not of the address so far.
    void AppendAddress(std::string_view value);
    const std::string& Cleared() const noexcept;
    void SetCleared(std::string_view value);
    const std::string& Reimbursed() const noexcept;
    void SetReimbursed(std::string_view value);
    const std::string& InvestmentAction() const noexcept;
    void SetInvestmentAction(std::string_view value);
    const std::string& RawInvestmentAction() const noexcept;
    // The one setter that does not mark touched.
    void SetRawInvestmentAction(std::string_view value);
    const std::string& SecurityName() const noexcept;
    void SetSecurityName(std::string_view value);
    const std::string& SecurityID() const noexcept;
    void SetSecurityID(std::string_view value);
    const std::string& Ticker() const noexcept;
    void SetTicker(std::string_view value);
    const std::string& SecurityType() const noexcept;
    void SetSecurityType(std::string_view value);
    // The stored price, or when 0 the price worked out from amount, commission and quantity
    // (four decimals, ties to even); the stored value stays 0.
    double GetPrice() const noexcept;
    double Price() const noexcept { return GetPrice(); }
    void SetPrice(double value);
    double Quantity() const noexcept;
    void SetQuantity(double value);
    double Commission() const noexcept;
    void SetCommission(double value);
    double AmountTransferred() const noexcept;
    void SetAmountTransferred(double value);
    bool GetTouched() const noexcept { return FTouched; }
    bool isTouched() const noexcept { return FTouched; }
    // The parts of a split transaction (not owned). Reading it allocates nothing: a transaction
    // without parts shows one shared empty list.
    TSplitList& GetSplit() const noexcept;
    TSplitList& Split() const noexcept { return GetSplit(); }
    bool SplitPart() const noexcept { return FSplitPart; }
    void SetSplitPart(bool value) noexcept;
    bool SplitParent() const noexcept { return FSplitParent; }
    void SetSplitParent(bool value) noexcept;
    // 0 for a split parent, the stored split amount for a part, else Amount.
    double GetSplitAmount() const noexcept;
    double SplitAmount() const noexcept { return GetSplitAmount(); }
    void SetSplitAmount(double value);
    double Fees() const noexcept;
    void SetFees(double value);
    double Markup() const noexcept;
    void SetMarkup(double value);
    const std::string& OptionSellType() const noexcept;
    void SetOptionSellType(std::string_view value);
    const std::string& OptionBuyType() const noexcept;
    void SetOptionBuyType(std::string_view value);
    bool IsAdjustment() const noexcept;
    void SetIsAdjustment(bool value);
    const std::string& Entry() const noexcept;
    void SetEntry(std::string_view value);
    bool Billable() const noexcept;
    void SetBillable(bool value);

    // ---- flags ----
    void SetTouched() noexcept { FTouched = true; }
    void SetNotTouched() noexcept { FTouched = false; }
    bool HasCategory() const noexcept { return FHasCategory; }
    bool HasMemo() const noexcept { return FHasMemo; }
    bool HasAmount() const noexcept { return FHasAmount; }
    bool HasCategoryOrMemo() const noexcept { return FHasCategory || FHasMemo; }

    // ---- money ----
    // AmountIn - AmountOut.
    double GetAmount() const noexcept { return FAmountIn - FAmountOut; }
    double Amount() const noexcept { return GetAmount(); }
    // Above 0 fills money in, 0 or below fills money out with the negated value; clears the other.
    void SetAmount(double value) noexcept;

    // ---- derived texts ----
    // RawClass when not empty, else RawTag.
    const std::string& ClassTag() const noexcept;
    const std::string& Notes() const noexcept { return FMemo; }
    // Payee when not empty, else Memo.
    const std::string& Description() const noexcept { return FPayee.empty() ? FMemo : FPayee; }
    const std::string& DescriptionOriginal() const noexcept { return Description(); }
    // "Payee: Memo" when both are set, else whichever is set.
    std::string NotesWithoutCategory() const;

    // ---- read through the account (empty, 0 or none without one) ----
    std::string FileName() const;
    std::string AccountName() const;
    std::string BankID() const;
    std::string BranchID() const;
    std::string AccountRawType() const;
    std::string Currency() const;
    std::string IntuBID() const;
    std::string FinancialOrganization() const;
    std::string FinancialOrganizationID() const;
    // The account's GetAccountID.
    std::string AccountID() const;
    TAccountTypeCode AccountType() const noexcept;
    double AccountBalance() const noexcept;
    std::string ParentAccountType() const;
    std::string ParentAccountName() const;
    std::string ParentAccountID() const;

    // ---- account membership ----
    // Finds the first account labelled anAccountLabel (creating one for AFileName when none
    // is), moves the transaction there and marks it touched.
    TParsedAccount* AssignAccount(std::string_view anAccountLabel, std::string_view AFileName);
    // Moves the transaction to A and marks it touched; nullptr and no change without A.
    TParsedAccount* SwitchAccount(TParsedAccount* A);

    // ---- splits ----
    // Appends T to the split list (marking both) and returns its position; -1 without T.
    int32_t AddSplitTransaction(TParsedTransaction* T);
    // SplitAmount / RawCategory of part number part (from 0); 0 / "" when out of range.
    double GetSplitAmounts(int32_t part) const noexcept;
    std::string GetSplitCategory(int32_t part) const;

    // ---- other ----
    // Rearranges payee and memo around generic bank phrases; writes without marking touched.
    void EnhanceMemo();
    // 1 when the amount's sign looks reversed, -1 when it looks right, 0 without opinion.
    int32_t NeedReverse() const;
    // Name and ticker from the registry entry keyed SecurityType:SecurityID (direct writes).
    void PopulateSecurityById();
    // Id, type and ticker from the registry entry keyed by the upper-cased, trimmed name; without
    // a name, PopulateSecurityById (id and type are kept).
    void PopulateSecurityByName();
    // What a reader left out, once the statement is read: without a ticker, the security's
    // details by name, or by id when there is no name (OFX gives only the id).
    void PopulateMissingSecurityDetails();
    // Registers SecurityName when new (type "INTERNAL") and copies the entry through setters.
    void RegisterSecurityByName();

private:
    friend class TParsedAccount;
    friend class TSplitList;
    friend class TTransactionList;
    friend size_t ReleaseUndeliveredTransactions();
    static constexpr uint32_t NotListed = UINT32_MAX;

    // Fields that only a bank statement's records carry, and fields that only QIF records and
    // split parts carry, share one area of the block: the first of them written decides which
    // kind the area holds, and a field of the other kind goes to the extension.
    enum class TShape : uint8_t { None, Bank, Qif };
    struct TBankFields {
        std::string Reference;
        TDate SettleDate = 0;
        TDate TradeDate = 0;
    };
    struct TQifFields {
        std::string RawCategory;
        double SplitAmount = 0;
        TParsedTransaction* SplitOwner = nullptr;  // first parent whose split list holds it
    };

    TParsedTransactionExt& Ext();
    // The area as bank or QIF fields, claiming it when still unused; nullptr when it holds the
    // other kind.
    TBankFields* BankFields();
    TQifFields* QifFields();
    // Writes one field of the shared area: into area when it holds that kind, else into the
    // extension, which an empty value does not call into being.
    template <typename TArea, typename TValue, typename TGiven>
    void SetShared(TArea* area, TValue TArea::*inArea, TValue TParsedTransactionExt::*inExt,
                   const TGiven& value);
    // Takes this transaction out of its parents' split lists and its parts' back-references.
    void UnhookSplits() noexcept;
    // Whether some live transaction's split list holds this one.
    bool InSplitList() const noexcept;
    // Records that slot of owner's split list holds this transaction.
    void AddSplitLink(TParsedTransaction* owner, uint32_t slot);
    // Owner's split list moved this transaction from one slot to another.
    void MoveSplitLink(const TParsedTransaction* owner, uint32_t from, uint32_t to) noexcept;
    // Owner is destroyed: forgets that its slot held this transaction.
    void DropSplitLink(const TParsedTransaction* owner, uint32_t slot) noexcept;

    int32_t FRow = 0;
    uint32_t FListIndex = NotListed;  // slot in the account's list
    TDate FDate = 0;
    TDate FInitiatedDate = 0;
    double FAmountIn = 0;
    double FAmountOut = 0;
    double FBalance = 0;
    TParsedAccount* FAccount = nullptr;  // not owned
    std::string FMemo;
    std::string FPayee;
    std::string FCheckNum;
    union {
        TBankFields FBank;      // while FShape is Bank
        TQifFields FQifFields;  // while FShape is Qif
    };
    std::unique_ptr<TParsedTransactionExt> FExt;
    uint32_t FSplitSlot = 0;  // slot in FQifFields.SplitOwner's split list
    TShape FShape = TShape::None;
    // Transaction types and cleared marks come from small sets of texts: a code into that set,
    // or OtherText with the text in the extension.
    uint8_t FTransTypeCode = 0;
    uint8_t FClearedCode = 0;
    bool FTouched = false;
    bool FSplitPart = false;
    bool FSplitParent = false;
    bool FHasCategory = false;
    bool FHasMemo = false;
    bool FHasAmount = false;
    bool FHandedOver = false;
};

// ---------------------------------------------------------------------------------------------
// An account's transactions in the order added. Removal is O(1): a removed transaction leaves an
// empty slot that iteration skips; slots are compacted only when a transaction is appended.
// Iteration stays valid while transactions are destroyed or removed during it.
class TTransactionList final {
public:
    class Iterator;
    struct Sentinel {};

    int32_t Count() const noexcept { return static_cast<int32_t>(FCount); }
    size_t size() const noexcept { return FCount; }
    bool empty() const noexcept { return FCount == 0; }
    // First and last transaction; nullptr when empty.
    TParsedTransaction* First() const noexcept;
    TParsedTransaction* Last() const noexcept;
    // Whether T is in this list.
    bool Contains(const TParsedTransaction* T) const noexcept;
    // Position of T in list order (from 0), -1 when absent; O(n).
    int32_t IndexOf(const TParsedTransaction* T) const noexcept;
    // A copy of the list in order.
    std::vector<TParsedTransaction*> ToVector() const;

    Iterator begin() const noexcept;
    Sentinel end() const noexcept { return {}; }

    class Iterator {
    public:
        using value_type = TParsedTransaction*;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        TParsedTransaction* operator*() const noexcept { return (*FSlots)[FIndex]; }
        Iterator& operator++() noexcept {
            ++FIndex;
            Skip();
            return *this;
        }
        void operator++(int) noexcept { ++*this; }
        bool operator==(Sentinel) const noexcept { return FIndex >= FSlots->size(); }

    private:
        friend class TTransactionList;
        Iterator(const std::vector<TParsedTransaction*>* slots, size_t index) noexcept
            : FSlots(slots), FIndex(index) {
            Skip();
        }
        void Skip() noexcept {
            while (FIndex < FSlots->size() && (*FSlots)[FIndex] == nullptr) ++FIndex;
        }
        const std::vector<TParsedTransaction*>* FSlots = nullptr;
        size_t FIndex = 0;
    };

private:
    friend class TParsedAccount;
    void Append(TParsedTransaction* T);
    void Remove(TParsedTransaction* T) noexcept;
    void Compact() noexcept;

    std::vector<TParsedTransaction*> FSlots;
    size_t FCount = 0;
    mutable size_t FHead = 0;  // no live slot before this one
};

// ---------------------------------------------------------------------------------------------
// An account

class TParsedAccount final {
public:
    // Registers the account in AllAccounts and gives it its ListID.
    explicit TParsedAccount(std::string_view AFileName);
    // Destroys the transactions it owns (last first), detaches handed-over ones, leaves
    // AllAccounts and then calls the handlers with itself as sender.
    ~TParsedAccount();
    TParsedAccount(const TParsedAccount&) = delete;
    TParsedAccount& operator=(const TParsedAccount&) = delete;

    // ---- fields written directly ----
    std::string& AccountName() noexcept { return FAccountName; }
    const std::string& AccountName() const noexcept { return FAccountName; }
    std::string& BankID() noexcept { return FBankID; }
    const std::string& BankID() const noexcept { return FBankID; }
    std::string& BranchID() noexcept { return FBranchID; }
    const std::string& BranchID() const noexcept { return FBranchID; }
    // The stored id; GetAccountID combines it with SubAccountID.
    std::string& AccountID() noexcept { return FAccountID; }
    const std::string& AccountID() const noexcept { return FAccountID; }
    std::string& SubAccountID() noexcept { return FSubAccountID; }
    const std::string& SubAccountID() const noexcept { return FSubAccountID; }
    std::string& AccountRawType() noexcept { return FAccountRawType; }
    const std::string& AccountRawType() const noexcept { return FAccountRawType; }
    TAccountTypeCode& AccountType() noexcept { return FAccountType; }
    TAccountTypeCode AccountType() const noexcept { return FAccountType; }
    std::string& Currency() noexcept { return FCurrency; }
    const std::string& Currency() const noexcept { return FCurrency; }
    // Balance text with the locale's decimal separator.
    std::string& RawBalance() noexcept { return FRawBalance; }
    const std::string& RawBalance() const noexcept { return FRawBalance; }
    double& Balance() noexcept { return FBalance; }
    double Balance() const noexcept { return FBalance; }
    std::string& FileName() noexcept { return FFileName; }
    const std::string& FileName() const noexcept { return FFileName; }
    std::string& IntuBID() noexcept { return FIntuBID; }
    const std::string& IntuBID() const noexcept { return FIntuBID; }
    std::string& FinancialOrganization() noexcept { return FFinancialOrganization; }
    const std::string& FinancialOrganization() const noexcept { return FFinancialOrganization; }
    std::string& FinancialOrganizationID() noexcept { return FFinancialOrganizationID; }
    const std::string& FinancialOrganizationID() const noexcept { return FFinancialOrganizationID; }
    std::string& TargetAccountName() noexcept { return FTargetAccountName; }
    const std::string& TargetAccountName() const noexcept { return FTargetAccountName; }
    std::string& TargetAccountID() noexcept { return FTargetAccountID; }
    const std::string& TargetAccountID() const noexcept { return FTargetAccountID; }
    std::string& TargetAccountRawType() noexcept { return FTargetAccountRawType; }
    const std::string& TargetAccountRawType() const noexcept { return FTargetAccountRawType; }

    // ---- read-only ----
    const TTransactionList& Transactions() const noexcept { return FTransactions; }
    const std::string& ListID() const noexcept { return FListID; }
    TParsedAccount* ParentAccount() const noexcept { return FParentAccount; }
    // Earliest / latest transaction date, 0 while none is known.
    TDate GetMinDate() const;
    TDate GetMaxDate() const;
    TDate MinDate() const { return GetMinDate(); }
    TDate MaxDate() const { return GetMaxDate(); }

    // ---- transactions and dates ----
    // Appends T unless already listed; T becomes this account's (owned by it unless handed
    // over). T must not be listed in another account.
    void AddTransaction(TParsedTransaction* T);
    // Takes T out of the list (nothing when absent); T is left without account.
    void RemoveTransaction(TParsedTransaction* T) noexcept;
    bool HasTransactions() const noexcept { return !FTransactions.empty(); }
    // Recomputes MinDate and MaxDate from the transactions' dates (a date of 0 is no date).
    void RefreshMinMaxDate();
    // Widens MinDate and MaxDate by T's date; a date of 0 changes nothing.
    void UpdateMinMaxDateForTransaction(const TParsedTransaction* T);
    // Writes a running balance on every transaction, starting from RawBalance (or Balance).
    void ApplyBalance(bool FromBeginning, bool Backwards);
    // PopulateSecurityById on every transaction, when the registry exists.
    void PopulateSecurities();

    // ---- ids and labels ----
    // AccountID combined with SubAccountID.
    std::string GetAccountID() const;
    std::string AccountLabel() const;
    static std::string GetAccountLabel(std::string_view AName, std::string_view AId,
                                       std::string_view ARawType);
    // The type code of a type text (ASCII upper-cased, searched row by row); 0 when none.
    static TAccountTypeCode GetAccountType(std::string_view s);
    // TargetAccountRawType when set, else AccountRawType.
    const std::string& FinalAccountType() const noexcept;
    // "NAME#ID", upper-cased a to z.
    std::string QBJAccountName() const;
    // Finds (or creates) the account labelled anAccountLabel and makes it the parent.
    TParsedAccount* AssignParentAccount(std::string_view anAccountLabel,
                                        std::string_view AFileName);
    // Appends a handler called when the account is destroyed.
    void AddViewNotify(TAccountNotifyEvent NotifyProc);

private:
    friend class TParsedTransaction;
    friend size_t ReleaseUndeliveredTransactions();
    // Keeps MinDate/MaxDate right when a listed transaction's date changes from oldDate.
    void DateChanged(const TParsedTransaction* T, TDate oldDate);
    // Takes T out of the list leaving MinDate/MaxDate as they are.
    void DetachKeepingDates(TParsedTransaction* T) noexcept;
    void Materialize() const;

    // Stored dates. When FRefreshPending is set, the dates are those a fresh recomputation
    // from the transactions gives, widened by FPhantomMin/Max; they are worked out on the next
    // read, so a run of removals costs O(1) each. FDatesExact: the stored dates equal a
    // recomputation (lets a removal skip it when the removed date was not an extreme).
    mutable TDate FMinDate = 0;
    mutable TDate FMaxDate = 0;
    mutable TDate FPhantomMin = 0;
    mutable TDate FPhantomMax = 0;
    mutable bool FRefreshPending = false;
    mutable bool FDatesExact = true;
    TAccountTypeCode FAccountType = 0;
    std::string FAccountName;
    std::string FBankID;
    std::string FBranchID;
    std::string FAccountID;
    std::string FSubAccountID;
    std::string FAccountRawType;
    std::string FCurrency;
    std::string FRawBalance;
    double FBalance = 0;
    TTransactionList FTransactions;
    std::string FFileName;
    std::string FIntuBID;
    std::string FFinancialOrganization;
    std::string FFinancialOrganizationID;
    std::string FTargetAccountName;
    std::string FTargetAccountID;
    std::string FTargetAccountRawType;
    std::vector<TAccountNotifyEvent> FNotifiers;
    std::string FListID;
    TParsedAccount* FParentAccount = nullptr;  // not owned
    uint32_t FChildCount = 0;                  // accounts whose ParentAccount is this one
    bool FMadeByRead = false;                  // created while a statement was being read
};

// ---------------------------------------------------------------------------------------------
// Unit state

// Every account alive, in creation order; owns none of them.
std::vector<TParsedAccount*>& AllAccounts();
// Program start: AllAccounts empty, no securities registry.
void ParsedTransactionStartup();
// Program end, after the window (holder of delivered transactions) is gone: releases the
// registry, destroys the remaining accounts last first, then releases AllAccounts. Tests call
// it to start clean.
void ParsedTransactionShutdown();
// Marks a statement being read, for its lifetime (scopes may nest): the accounts created
// meanwhile are the reader's, and ReleaseUndeliveredTransactions leaves everything alone until
// the read ends, since the reader still holds its account and its record being read.
class TStatementReadScope final {
public:
    TStatementReadScope() noexcept;
    ~TStatementReadScope();
    TStatementReadScope(const TStatementReadScope&) = delete;
    TStatementReadScope& operator=(const TStatementReadScope&) = delete;
};

// Frees what statement reads created and no receiver holds, for a holder that has just freed
// what it received (the window clearing its list): in every account a read created, each
// transaction the account still owns that no live transaction lists as a split part (the parts
// of freed parents, memorized records handed to no one, records a stopped read never handed
// over); then those accounts left empty, unless another account names one as its parent.
// Handed-over transactions and accounts made outside a read are never touched. Does nothing
// while a read runs. Returns the number of transactions freed.
size_t ReleaseUndeliveredTransactions();
