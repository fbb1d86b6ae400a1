#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/ParsedTransaction.h"
#include "model/ParserCommons.h"
#include "model/StrUtils.h"
#include "model/TextLines.h"

// Splits one QIF line into its tag, sub-tag, value and full value. Blanks and control
// characters at both ends and one pair of surrounding double quotes are dropped first.
TagValue getQIFValue(std::string_view line);

// ---- QIF writer targets (process-wide) ----
// The programs a written QIF file is meant for. Each index variable holds the position of its
// name in QIFTargetList, -1 until AddQIFTargets builds the list; the writer compares the
// position it is given with them, so a position that none holds gets the plain behaviour.

// The thirteen target names, built once by AddQIFTargets; absent before that.
inline std::unique_ptr<TStrings> QIFTargetList;

inline int32_t QIFTargetQuicken2017PC = -1;
inline int32_t QIFTargetQuicken2015_16PC = -1;
inline int32_t QIFTargetQuicken2014OrEarlier = -1;
inline int32_t QIFTargetQuicken2007Mac = -1;
// "YNAB" is listed twice; the second position wins.
inline int32_t QIFTargetYNAB = -1;
inline int32_t QIFTargetMSMoneyOrOther = -1;
inline int32_t QIFTargetNetSuite = -1;
inline int32_t QIFTargetMYOB = -1;
inline int32_t QIFTargetAccountEdge = -1;
inline int32_t QIFTargetOldMSMoneyNonUS = -1;
inline int32_t QIFTargetQuickenFrench2015_16 = -1;
inline int32_t QIFTargetQuickenFrenchBefore2015_16 = -1;
// A target whose check numbers are cut to 15 characters. No list entry names it, so it stays
// -1 and the cut never applies.
inline int32_t QIFTargetShortCheckNumber = -1;

// Builds QIFTargetList and sets the index variables when the list does not exist yet (a second
// call changes nothing); then, when list is given, replaces its content with the target names.
void AddQIFTargets(TStrings* list = nullptr);
// Unit start-up: builds the target list. Call once before any window.
void InitializeQIFParser();
// Unit shut-down: frees the target list and sets the index variables back to -1.
void FinalizeQIFParser() noexcept;

// One entry of an account list for QIFAccountListInfo: a label and the account it carries
// (not owned); an entry without an account is skipped.
using TQIFAccountEntry = std::pair<std::string, const TParsedAccount*>;
using TQIFAccountList = std::vector<TQIFAccountEntry>;

// The QIF reader and writer: class-level operations and process-wide options only.
class TQIFParser final {
public:
    TQIFParser() = delete;

    // Reads the lines of a QIF or QMTF statement into accounts, transactions, categories and
    // securities. Each transaction goes to ViewCallback (ViewMemorizedCallback in a memorized
    // list) as its record ends; categories go to ViewCategoryCallback, or are discarded without
    // one. LoadCallback is told 0 before reading, 1 with the transactions numbered so far before
    // each line (false stops reading) and 2 at the end, also when a callback throws; a callback's
    // exception passes to the caller after that. Dates are read in the order aDateFormat names
    // ("m/d/y", "d/m/y" or "y/m/d"); when a date proves the file uses another order and dates
    // already read would change, ResetCallback is called and the file is read again from the
    // first line in the proven order (at most twice, never in an order already used).
    // Every account created gets the file's name without folder and aCurrency.
    // Returns the number of transactions numbered (item and memorized together). Throws
    // nothing of its own, whatever the input.
    static int32_t ParseStrings(const TTextLines& list, const std::string& filename,
                                const TLoadCallback& LoadCallback,
                                const TImportItemCallback& ViewCallback,
                                const TImportCategoryItemCallback& ViewCategoryCallback,
                                const TImportMemorizedItemCallback& ViewMemorizedCallback,
                                const TImportResetCallback& ResetCallback,
                                const std::string& aDateFormat, const std::string& aCurrency);

    // Loads the file (UTF-8; when that is not valid UTF-8, by its byte-order mark or else as
    // Windows-1252) and reads it with ParseStrings. Returns 0 when loading fails or anything
    // throws; transactions delivered before that stay delivered.
    static int32_t ParseFile(const std::string& filename, const TLoadCallback& LoadCallback,
                             const TImportItemCallback& ViewCallback,
                             const TImportCategoryItemCallback& ViewCategoryCallback,
                             const TImportMemorizedItemCallback& ViewMemorizedCallback,
                             const TImportResetCallback& ResetCallback,
                             const std::string& aDateFormat, const std::string& aCurrency);

    // Stores the remapping codes (RemapTransaction) applied to every transaction as its record
    // is flushed. Process-wide; all four start at 0 (keep).
    static void SetRemap(uint8_t PayeeAs, uint8_t MemoAs, uint8_t CheckAs,
                         uint8_t CategoryAs) noexcept;
    static uint8_t RemapPayeeAs() noexcept { return FRemapPayeeAs; }
    static uint8_t RemapMemoAs() noexcept { return FRemapMemoAs; }
    static uint8_t RemapCheckAs() noexcept { return FRemapCheckAs; }
    static uint8_t RemapCategoryAs() noexcept { return FRemapCategoryAs; }

    // ---- writer ----
    // The writer never throws of its own; an allocation failure passes through, with the
    // process-wide number separators restored. A line break inside any written value becomes
    // a space, so a value can never start a line of its own (a "^" there would end the record).

    // Clears QIFLines and fills it with the record of T for the target at position QIFTarget,
    // one line per entry; returns QIFLines. Amounts and split amounts use the number picture
    // QIFNumberFormat, price, quantity and commission QIFSharesFormat (FormatFloat pictures).
    // Every target but "old MS Money non US" writes numbers with a decimal point and groups
    // with ","; the process-wide separators are back as they were when the call returns or
    // throws. T's reference loses every "+" (through SetReference, which marks T touched).
    static TStrings& TransactionToQIF(TParsedTransaction& T, TStrings& QIFLines,
                                      std::string_view QIFNumberFormat,
                                      std::string_view QIFSharesFormat, bool AlwaysMarkCleared,
                                      uint8_t QIFTarget);
    // Appends QIFType followed by QIFValue as one line when QIFValue is not empty.
    static void TransactionItemToQIF(TStrings& QIFLines, std::string_view QIFType,
                                     std::string_view QIFValue);
    // Clears QIFLines and fills it with the account's header lines for the target: the
    // "!Account" block where the target wants one, then "!Type:" and the QIF type. The name is
    // TargetAccountName, else AccountName, else DefaultAccountLabel. Returns QIFLines.
    static TStrings& QIFAccountInfo(const TParsedAccount& A, TStrings& QIFLines,
                                    std::string_view DefaultAccountType,
                                    std::string_view DefaultAccountLabel, uint8_t QIFTarget);
    // Inserts an account list ("!OPTION:AUTOSWITCH", N/T/^ per account, "!CLEAR:AUTOSWITCH",
    // "!OPTION:AUTOSWITCH") before the content of QIFLines; returns QIFLines.
    static TStrings& QIFAccountListInfo(const TQIFAccountList& AccList, TStrings& QIFLines,
                                        std::string_view DefaultAccountType,
                                        std::string_view DefaultAccountLabel);
    // The QIF type name ("Bank", "CCard", "Cash", "Invst", "Oth A", "Oth L") of an account type
    // text; an empty text is read as DefaultAccountType.
    static std::string QIFAccountType(std::string_view RawAccountType,
                                      std::string_view DefaultAccountType);
    // Payee and memo text made safe for QIF: "*" becomes "-", "!" "." and an apostrophe a space.
    static std::string Cleanup(std::string_view s);
    // The action upper-cased and trimmed; any "BUY..." but "BUYX" is "BUY", any "SELL..." but
    // "SELLX" is "SELL".
    static std::string GetInvestmentAction(std::string_view RawAction);

    // Writer options; each setter only stores its argument.
    // Date pattern of the targets without a fixed one: "MM", "DD", "YYYY" in either case; "-",
    // ".", "/" and the apostrophe are written as they stand, double quotes are dropped.
    static inline std::string QIFDateFormat = "MM/DD'YYYY";
    // Payee and memo cut to 64 characters instead of 255.
    static inline bool LimitMemo = false;
    // Category cut to 32 characters instead of 255.
    static inline bool LimitCategory = false;
    // The reference stands in for an empty check number.
    static inline bool PassTransactionID = false;
    // Stored only; the writer does not read them.
    static inline bool BuyChangeToReinvDiv = false;
    static inline bool DuplicatePayeeMemo = false;
    static inline bool UseMemoForPayee = false;
    static void SetDateFormat(const std::string& s) { QIFDateFormat = s; }
    static void SetLimitMemo(bool value) noexcept { LimitMemo = value; }
    static void SetLimitCategory(bool value) noexcept { LimitCategory = value; }
    static void SetPassTransactionID(bool value) noexcept { PassTransactionID = value; }
    static void SetBuyChangeToReinvDiv(bool value) noexcept { BuyChangeToReinvDiv = value; }
    static void SetDuplicatePayeeMemo(bool value) noexcept { DuplicatePayeeMemo = value; }
    static void SetUseMemoForPayee(bool value) noexcept { UseMemoForPayee = value; }

private:
    static inline uint8_t FRemapPayeeAs = 0;
    static inline uint8_t FRemapMemoAs = 0;
    static inline uint8_t FRemapCheckAs = 0;
    static inline uint8_t FRemapCategoryAs = 0;
};
