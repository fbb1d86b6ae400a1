#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/DateUtils.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"
#include "model/TextLines.h"

// ---- writer target positions (process-wide) ----
// Each holds the position of its target name in the list last filled by FillOFXVersions or
// FillQFXVersions; -2 until then, so that no target matches a selection before a fill.

// The memo length the writer cuts to; SetLimitMemo changes it without a range check.
inline int32_t MemoLimit = 255;

inline int32_t OFXVersionRegular = 0;
inline int32_t OFXVersionQBOnline = -2;
inline int32_t OFXVersionYNAB = -2;
inline int32_t OFXVersionIBank = -2;
inline int32_t OFXVersionAriett = -2;
inline int32_t OFXVersionMSMoney99 = -2;
inline int32_t OFXVersionGoDaddyOutright = -2;
inline int32_t OFXVersionPeachTree = -2;
inline int32_t OFXVersionDominio = -2;
inline int32_t OFXVersionXero = -2;
inline int32_t OFXVersionSimplyAccounting = -2;
inline int32_t QFXVersionQuicken2017 = -2;
inline int32_t QFXVersionQuicken2016 = -2;
inline int32_t QFXVersionQuicken2015 = -2;
inline int32_t QFXVersionQuicken2014 = -2;
inline int32_t QFXVersionYNAB = -2;
inline int32_t QFXVersionRegular = -2;

// The writer's unit counter: 0 at program start, raised by one for every time-based identifier
// the writer generates (RowCounter), never reset by the program.
inline int32_t OFXRowCounter = 0;

// Raw types of the accounts that a statement start tag opens.
inline constexpr std::string_view AccountKindBank = "Bank";
inline constexpr std::string_view AccountKindCreditCard = "Credit Card";
inline constexpr std::string_view AccountKindInvestment = "Investment";

// Unit start-up: switches the memo limit on at its current length. Call once before any window.
void InitializeOFXParser();
// Unit shut-down: releases the text options' storage; writes nothing anywhere.
void FinalizeOFXParser();

// Replaces every "&amp;" (any letter case) by "&", left to right, without rescanning what it
// inserted; every other entity stays as it is.
std::string ConvertSpecialCharacters(std::string_view s);

// Splits the lines of an OFX statement into (tag, value) pairs. It skips everything before the
// first "<OFX>" (or, failing that, "<OFC>"), joins the following lines trimmed and without a
// separator, and reads on demand: a line is taken only when the unread text holds no complete
// tag or value. The unread text is a view into the caller's newest line, preceded only by
// the unread tail of earlier lines when a tag or value spans lines; nothing is erased from its
// front, so reading stays linear for one-line files and for files of many short lines.
// The tokenizer shares the lines, so they live as long as it does.
class TOFXTokenizer final {
public:
    explicit TOFXTokenizer(TTextLines lines) noexcept : FLines(std::move(lines)) {}
    TOFXTokenizer(const TOFXTokenizer&) = delete;
    TOFXTokenizer& operator=(const TOFXTokenizer&) = delete;

    // True while lines remain to be taken or unread text is left.
    bool HasMore() const noexcept { return FLinesRemain || Unread() != 0; }
    // One step: takes lines while more text is needed, then, unless a pair is held, reads one
    // piece (a tag, or the value of the held tag).
    void Step();
    // A tag and its value are both held.
    bool HasPair() const noexcept { return FHasTag && FHasValue; }
    // The held tag with its angle brackets, a to z upper-cased, not trimmed.
    const std::string& Tag() const noexcept { return FTag; }
    // The held value: the text up to the next "<", trimmed. A view into the caller's line or
    // into the tokenizer, valid until the pair is released.
    std::string_view Value() const noexcept { return FValue; }
    // Drops the held pair.
    void Release() noexcept;
    bool StartSeen() const noexcept { return FStartSeen; }

private:
    void TakeLines();
    void TakePiece();
    void Append(std::string_view line);
    size_t Unread() const noexcept { return FCarry.size() - FCarryPos + FLine.size(); }
    // Position of c in the unread text from the position scanned on (npos when absent);
    // scanned moves past what was searched, so waiting for lines never rescans.
    size_t Find(char c, size_t& scanned) const noexcept;
    // The unread text from..from+count into out.
    void CopyOut(size_t from, size_t count, std::string& out) const;
    void Consume(size_t count) noexcept;

    const TTextLines FLines;
    size_t FNextLine = 0;
    bool FLinesRemain = true;
    bool FMoreText = true;
    bool FStartSeen = false;
    // The unread text is FCarry from FCarryPos on, then FLine (a view into the newest line).
    std::string FCarry;
    size_t FCarryPos = 0;
    std::string_view FLine;
    // Bytes at the front of the unread text already known to hold no "<" (no ">").
    size_t FScannedLess = 0;
    size_t FScannedGreater = 0;
    std::string FTag;
    std::string_view FValue;
    std::string FValueText;  // holds a value that spans lines
    bool FHasTag = false;
    bool FHasValue = false;
};

// The statement state machine: consumes (tag, value) pairs, opens and closes statements and
// transactions, writes account elements and collects transaction elements, and emits
// transactions into accounts. Accounts it creates register themselves process-wide and stay
// alive after the machine is gone, except those it discards for holding no transactions.
class TOFXStatementMachine final {
public:
    // fileName is the name (without folder) given to every account created.
    explicit TOFXStatementMachine(std::string fileName);
    TOFXStatementMachine(const TOFXStatementMachine&) = delete;
    TOFXStatementMachine& operator=(const TOFXStatementMachine&) = delete;

    // Processes one pair; tag as the tokenizer gives it (brackets, upper case).
    void Process(std::string_view tag, std::string_view value);
    // The last Process asked for the same pair to be processed once more.
    bool ProcessAgain() const noexcept { return FProcessAgain; }
    void ClearProcessAgain() noexcept { FProcessAgain = false; }
    // Transactions numbered and added to accounts so far.
    int32_t Count() const noexcept { return FCount; }
    // Accounts created for this file and not discarded, in order of creation (not owned).
    const std::vector<TParsedAccount*>& FileAccounts() const noexcept { return FFileAccounts; }
    TParsedAccount* CurrentAccount() const noexcept { return FCurrent; }
    bool InStatement() const noexcept { return FInStatement; }
    bool InTransaction() const noexcept { return FInTransaction; }
    // Removes and frees the current account when it holds no transactions.
    void DiscardEmptyCurrent();

    // Texts of the open transaction's elements, and its investment action name.
    struct TCollected {
        enum TField : uint8_t {
            TransType,
            Posted,
            User,
            Settle,
            Trade,
            Amount,
            FitId,
            Name,
            Memo,
            CheckNum,
            SecurityId,
            SecurityIdType,
            Units,
            UnitPrice,
            Markup,
            Commission,
            OptSellType,
            OptBuyType,
            Fees,
            FieldCount
        };
        std::array<std::string, FieldCount> Texts;
        std::string InvestmentAction;
        // Fields written since the last Clear, so that clearing touches only those.
        uint32_t Filled = 0;

        std::string& Set(TField field) noexcept {
            Filled |= 1u << field;
            return Texts[field];
        }
        const std::string& operator[](TField field) const noexcept { return Texts[field]; }
        // Empties every text but the investment action name.
        void Clear() noexcept;
    };
    // A transaction without an account from the collected texts; it always carries its dates,
    // so it is always touched.
    static std::unique_ptr<TParsedTransaction> BuildTransaction(const TCollected& values);

private:
    TParsedAccount* CreateAccount(int32_t kind);
    void Emit();
    void SubAccount(std::string_view id);
    void CollectTransactionElement(int tag, std::string_view value);
    bool AccountElement(int tag, std::string_view value);

    std::string FFileName;
    std::vector<TParsedAccount*> FFileAccounts;
    TParsedAccount* FCurrent = nullptr;
    int32_t FCount = 0;
    bool FProcessAgain = false;
    bool FInSecurityList = false;
    bool FSecurityComplete = false;
    std::string FSecId, FSecIdType, FSecName, FSecTicker;
    bool FInStatement = false;
    bool FInTransaction = false;
    bool FInCCAcctTo = false;
    bool FInLedgerBalance = false;
    TCollected FValues;
};

// The OFX-family reader (OFX 1.x SGML, OFX 2.x XML, OFC) and the OFX writer's process-wide
// options. Never instantiated.
class TOFXParser final {
public:
    TOFXParser() = delete;

    // Reads the statement in list (one file line per entry) into accounts named after the file
    // name part of filename, then delivers every transaction to ViewCallback. Returns the number
    // of transactions added to accounts. Throws nothing of its own; an exception from a callback
    // passes through after the final steps (mode-2 progress call) have run. An absent
    // LoadCallback means "go on"; without ViewCallback transactions stay in their accounts.
    static int32_t ParseStrings(const TTextLines& list, const std::string& filename,
                                const TLoadCallback& LoadCallback,
                                const TImportItemCallback& ViewCallback);
    // Loads the file (UTF-8; when that gives no lines, by its byte-order mark or else as
    // Windows-1252) and reads it with ParseStrings. Throws std::system_error when the file
    // cannot be read at all.
    static int32_t ParseFile(const std::string& filename, const TLoadCallback& LoadCallback,
                             const TImportItemCallback& ViewCallback);
    // An OFX date-time (YYYYMMDDHHMMSS.XXX[gmt offset:tz name], any tail optional) as written,
    // time zone ignored; 0 when it does not form a valid date and time. Never throws.
    static TDate OFXStrToDate(std::string_view s) noexcept;

    // ---- writer options (process-wide; a change affects every later writer call) ----
    static inline bool LimitMemoEnabled = false;
    static inline int32_t SelectedOFXVersion = 0;
    static inline int32_t SelectedQFXVersion = -3;
    static inline bool AddDescriptionToPayee = false;
    static inline std::string OFXEncoding = "Western";
    static inline bool NonNumericChecks = true;
    static inline bool CloseAllTags = false;
    static inline std::string DefaultAccountID = "1";
    static inline std::string DefaultBankID = "1";
    static inline std::string DefaultCurrency = "USD";
    static inline std::string OFXBranchID;
    static inline std::string DefaultAccountType = "CHECKING";
    static inline bool GenerateUniqueReference = false;
    static inline bool SwitchPayeeDescription = false;
    static inline bool KeepAsInSource = false;
    static inline bool ForceCurrency = false;
    static inline bool DeterministicReference = false;
    static inline bool PayeeMemoDuplicate = true;
    static inline bool SplitTransactionsSeparate = true;

    static void SetLimitMemo(bool value, int32_t limit) noexcept;
    static void SetOFXVersion(int32_t OFXVersion) noexcept;
    static void SetQFXVersion(int32_t QFXVersion) noexcept;
    static void SetAddDescriptionToPayee(bool value) noexcept;
    // Stores the name as given (not trimmed, case kept); the writer matches names exactly.
    static void SetEncoding(const std::string& encoding);
    static void SetNonNumericChecks(bool value) noexcept;
    static void SetCloseAllTags(bool value) noexcept;
    // Stores s trimmed, or "1" when nothing is left.
    static void SetDefaultAccountID(const std::string& s);
    static void SetDefaultBankID(const std::string& s);
    // Stores s unchanged; an empty text stays empty.
    static void SetDefaultCurrency(const std::string& s);
    static void SetForceCurrency(bool Force, const std::string& Currency);
    // Stores value trimmed (it may become empty).
    static void SetBranchID(const std::string& value);
    static void SetDefaultAccountType(const std::string& s);
    static void SetGenerateUniqueReference(bool value) noexcept;
    static void SetSwitchPayeeDescription(bool value) noexcept;
    static void SetKeepAsInSource(bool value) noexcept;
    static void SetDeterministicReference(bool value) noexcept;
    static void SetPayeeMemoDuplicate(bool Value) noexcept;
    static void MakeSplitTransactionsSeparate(bool value) noexcept;
    static std::string GetDefaultAccountID();
    static std::string GetDefaultBankID();
    static std::string GetDefaultCurrency();
    static std::string GetDefaultAccountType();
    // Replace list's entries with the target names and record each name's position in its
    // target variable. The list keeps insertion order (a sorted list is not supported).
    static void FillOFXVersions(TStrings& list);
    static void FillQFXVersions(TStrings& list);
    // Replaces list's entries with the encoding names the writer knows.
    static void FillOFXEncoding(TStrings& list);

    // ---- writer: OFX 1.02 in SGML form ----
    // Every operation appends whole lines to OFXLines (one entry per line) and never clears,
    // sorts or reads back what is there. A document is AddOFXHeader; per message set
    // AddAccountTypeHeader, per account AddAccountHeader, its transactions, AddAccountFooter;
    // AddAccountTypeFooter (then OFXSecurities after an investment set); AddOFXFooter.
    //
    // One document at a time: the writer keeps the state of the document being written (the
    // message set that is open, the deterministic identifiers already written) from
    // AddOFXHeader, which starts it afresh, to AddOFXFooter, which ends it. The state belongs
    // to the document, not to a list: a document may go into several lists in turns. Writing
    // two documents interleaved mixes their states. Lines written with no header before them
    // belong to the state that the next AddOFXHeader or AddOFXFooter ends. GUI thread only.

    // The account type code the writer goes by: A's own code, or when that is 0 the code of
    // the option DefaultAccountType (which may still be 0). Every choice by account type in
    // the writer and in the export uses this.
    static TAccountTypeCode EffectiveAccountType(const TParsedAccount& A);
    // The same for a bare code (a transaction without account has code 0).
    static TAccountTypeCode EffectiveAccountType(TAccountTypeCode code);

    // Header block, "<OFX>" and the sign-on message set (22 lines). INTUBID is not written.
    static void AddOFXHeader(TStrings& OFXLines, std::string_view INTUBID);
    // "</OFX>".
    static void AddOFXFooter(TStrings& OFXLines);
    // Opens the message set of A's effective code.
    static void AddAccountTypeHeader(TStrings& OFXLines, const TParsedAccount& A);
    // Closes the message set that AddAccountTypeHeader opened in this document, whatever A's
    // code; A's own set when none is open.
    static void AddAccountTypeFooter(TStrings& OFXLines, const TParsedAccount& A);
    // A's statement up to the transaction list's opening tag and its date range.
    static void AddAccountHeader(TStrings& OFXLines, const TParsedAccount& A);
    // Closes the transaction list, writes the ledger balance (not for investment) and closes
    // the statement.
    static void AddAccountFooter(TStrings& OFXLines, const TParsedAccount& A);
    // One element line: OFXTag, then value trimmed, with each CR and LF inside turned into a
    // space (a value never spans lines); the closing tag follows under CloseAllTags or when
    // CloseThisTag. A value that trims to nothing writes no line. The value is not escaped.
    static void AddOFXTag(TStrings& OFXLines, std::string_view OFXTag, std::string_view value,
                          bool CloseThisTag);
    // AddOFXTag with CloseThisTag false.
    static void TransactionItemToOFX(TStrings& OFXLines, std::string_view OFXType,
                                     std::string_view OFXValue);
    // The writer's date text: the picture ADateFormat (empty: yyyyMMDDHHNNSS".000"), which the
    // PeachTree, MS Money 99 and Dominio targets override, followed by "[H]", H the whole hours
    // of the local UTC offset now (at most 12); PeachTree and MS Money 99 have no suffix and
    // write 0 as it is, the others write the current moment for 0. Never throws for any d.
    static std::string OFXDateToStr(TDate d, std::string_view ADateFormat = {});
    // OFXDateToStr with the picture "YYYYMMDD".
    static std::string OFXDateToStrShort(TDate d);
    // Under the encoding "Western" (exactly): each character outside ASCII becomes one "?" and
    // each character below U+0020 a space. Under any other encoding s unchanged.
    static std::string NormalizeASCII(std::string_view s);
    // "&", "<" and ">" as "&amp;", "&lt;" and "&gt;", left to right, inserted text not rescanned.
    static std::string EscapeOFXString(std::string_view s);
    // One "<STMTTRN>" block for T, or, for a split parent under SplitTransactionsSeparate, one
    // block per part with an amount (the parts first receive T's date and payee, and a memo
    // when they have none, through their setters).
    static void AddTransaction(TStrings& OFXLines, const TParsedTransaction& T);
    // A "<BUYMF>" or "<SELLMF>" block for T, its security as DocumentSecurity gives it;
    // nothing for an action that is neither a buy nor a sell when T's quantity is 0.
    static void AddInvestmentTransaction(TStrings& OFXLines, const TParsedTransaction& T);
    // True when AddInvestmentTransaction writes a block for T: its action is a buy or a sell,
    // or its quantity is not 0. Any other row of an investment account is a cash movement.
    static bool IsInvestmentTrade(const TParsedTransaction& T);
    // Of a trade (IsInvestmentTrade), true when it is written as a buy (money out, units in):
    // its action is a buy, or neither a buy nor a sell with a quantity above 0; else as a sale.
    static bool IsInvestmentBuy(const TParsedTransaction& T);
    // The security that T's buy or sell names, the same in its "<SECID>" and in the security
    // list: T's id and type, trimmed. A transaction without id (QIF carries none) gets its
    // ticker, else "N" and the decimal FNV-1a hash of its name (trimmed, a to z upper-cased);
    // an empty type is "INTERNAL", as the registry names it. Name and ticker are T's.
    static TSecurity DocumentSecurity(const TParsedTransaction& T);
    // One "<INVBANKTRAN>" per block AddTransaction writes for T (for a split parent under
    // SplitTransactionsSeparate, one per part with an amount); nothing only when T has no
    // money in or out.
    static void AddInvestmentBankTransaction(TStrings& OFXLines, const TParsedTransaction& T);
    // The security list message set: one mutual fund of type OTHER per entry, in list order.
    static void OFXSecurities(TStrings& OFXLines, const TSecurityList& LSecurities);
    // "BUY" for an action beginning with BUY, "SELL" for one beginning with SELL, SHTSELL or
    // SHRSOUT (a to z upper-cased, trimmed), else the upper-cased trimmed action.
    static std::string GetInvestmentAction(std::string_view RawAction);
    // Raises OFXRowCounter by one and returns the new value.
    static int32_t RowCounter() noexcept;

private:
    // The export writes many trades: it reads each one's action once and works out its
    // security once, for its block and for the security list.
    friend void PrepareOFXAccountType(TStrings& OFXLines,
                                      std::span<const std::unique_ptr<TParsedTransaction>>,
                                      std::vector<TAccountTypeCode> ATypes,
                                      int32_t TransactionLimit, int32_t& TransactionCounter);

    enum class TTradeKind { None, Buy, Sell };
    // The one reading of T's action behind IsInvestmentTrade and IsInvestmentBuy.
    static TTradeKind TradeKind(const TParsedTransaction& T);
    // AddInvestmentTransaction for a trade whose kind (not None) and security
    // (DocumentSecurity) are already known.
    static void AddInvestmentTransaction(TStrings& OFXLines, const TParsedTransaction& T,
                                         TTradeKind kind, const TSecurity& security);
};
