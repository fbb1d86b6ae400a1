#include "formats/QIFParser.h"
#include "formats/TextDecoding.h"
#include "formats/TextFile.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/AmountHelper.h"
#include "model/DateHelper.h"
#include "model/DateUtils.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Line splitting

// The parts of one line as views into it; getQIFValue copies them out.
struct TLineParts {
    std::string_view Tag;
    std::string_view SubTag;
    std::string_view Value;
    std::string_view FullValue;
};

std::string_view TrimView(std::string_view s) noexcept {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && static_cast<unsigned char>(s[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 0x20) --last;
    return s.substr(first, last - first);
}

// Byte length of the character that starts s (an invalid byte counts as one character).
size_t FirstCharBytes(std::string_view s) noexcept {
    if (s.empty()) return 0;
    if (static_cast<unsigned char>(s.front()) < 0x80) return 1;
    const size_t end = ByteOffsetOfChar(s, 2);
    return end == 0 ? 1 : end;
}

TLineParts SplitLine(std::string_view line) {
    TLineParts parts;
    std::string_view text = TrimView(line);
    if (text.empty()) return parts;
    // Some exporters quote whole lines; a lone quote is left as it is.
    if (text.front() == '"' && text.size() > 1) {
        text.remove_prefix(1);
        if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    }
    if (text.empty()) return parts;
    size_t tagBytes = FirstCharBytes(text);
    // Memorized-transaction types take two characters: "KC", "KD", ...
    if (text.front() == 'K') tagBytes += FirstCharBytes(text.substr(tagBytes));
    parts.Tag = text.substr(0, tagBytes);
    parts.FullValue = text.substr(tagBytes);
    parts.Value = parts.FullValue;
    if (parts.Tag == "M" || parts.Tag == "!") {
        const size_t colon = parts.Value.find(':');
        if (colon != std::string_view::npos) {
            parts.SubTag = TrimView(parts.FullValue.substr(0, colon));
            parts.Value = TrimView(parts.FullValue.substr(colon + 1));
        }
    }
    return parts;
}

// ---------------------------------------------------------------------------------------------
// Tables

enum TSection : int32_t {
    SectionIdle = 0,
    SectionAccountBlock = 1,
    SectionTransactions = 2,
    SectionCategories = 3,
    SectionMemorized = 4,
    SectionClasses = 5,
    SectionTags = 6,
    SectionPrices = 7,
    SectionBudget = 8,
    SectionInvestmentItems = 9,
    SectionTemplates = 10,
    SectionAccountList = 11,
    SectionSecurities = 12,
};

struct TTypeHeader {
    std::string_view Value;
    TSection Section;
};

constexpr std::array<TTypeHeader, 9> TypeHeaders = {{
    {"CAT", SectionCategories},
    {"MEMORIZED", SectionMemorized},
    {"CLASS", SectionClasses},
    {"TAG", SectionTags},
    {"PRICES", SectionPrices},
    {"BUDGET", SectionBudget},
    {"INVITEM", SectionInvestmentItems},
    {"TEMPLATE", SectionTemplates},
    {"SECURITY", SectionSecurities},
}};

// Account type code of an upper-cased QIF type text; 0 when the text names none.
TAccountTypeCode QIFAccountType(std::string_view upperType) noexcept {
    constexpr std::array<std::pair<std::string_view, TAccountTypeCode>, 6> Codes = {
        {{"BANK", 1}, {"CCARD", 2}, {"CASH", 3}, {"INVST", 4}, {"OTH A", 5}, {"OTH L", 6}}};
    for (const auto& [text, code] : Codes) {
        if (upperType == text) return code;
    }
    return 0;
}

std::string_view MemorizedType(std::string_view tag) noexcept {
    if (tag == "KC") return "Check transaction";
    if (tag == "KD") return "Deposit transaction";
    if (tag == "KP") return "Payment transaction";
    if (tag == "KI") return "Investment transaction";
    if (tag == "KE") return "Electronic payee transaction";
    return {};
}

constexpr std::string_view MemorizedFileName = "Memorized(Internal)";

// -a without producing -0.0 (a zero amount is never shown as "-0.00").
double Negated(double a) noexcept { return a == 0 ? 0.0 : -a; }

// ---------------------------------------------------------------------------------------------
// Date orders

// Position (0 to 2) of the order ConvertDate starts from for the order text given.
int32_t StartOrderIndex(std::string_view order) {
    const std::string_view text =
        order.empty() ? std::string_view(TDateHelper::PreferredDateFormat()) : order;
    const TStrings& orders = TDateHelper::GetDefaultDateFormats();
    for (size_t i = 0; i < orders.size(); ++i) {
        if (SameTextFold(orders[i], text)) return static_cast<int32_t>(i);
    }
    return 0;
}

struct TDateEntry {
    bool Converted = false;
    TDate Date = 0;
    int32_t ProvenOrder = -1;  // the order a day above 12 proved, or -1
};

// ---------------------------------------------------------------------------------------------
// One call of ParseStrings

class TQIFReader final {
public:
    TQIFReader(const TTextLines& list, const std::string& filename, const TLoadCallback& load,
               const TImportItemCallback& view, const TImportCategoryItemCallback& viewCategory,
               const TImportMemorizedItemCallback& viewMemorized, const TImportResetCallback& reset,
               const std::string& dateFormat, const std::string& currency)
        : FList(list),
          FFileName(ExtractFileName(filename)),
          FLoad(load),
          FView(view),
          FViewCategory(viewCategory),
          FViewMemorized(viewMemorized),
          FReset(reset),
          FDateFormat(dateFormat),
          FCurrency(currency),
          FOrderIndex(StartOrderIndex(dateFormat)) {
        FOrdersUsed[static_cast<size_t>(FOrderIndex)] = true;
    }
    TQIFReader(const TQIFReader&) = delete;
    TQIFReader& operator=(const TQIFReader&) = delete;

    int32_t Run() {
        try {
            // Inside: a progress callback that throws at the start still gets its final call.
            if (FLoad) FLoad(0, 0);
            ReadLines();
            FinishRecords();
        } catch (...) {
            DiscardPending();
            Finish();
            throw;
        }
        Finish();
        return FRows;
    }

private:
    void ReadLines() {
        while (FLineIndex < FList.size()) {
            if (FLoad && !FLoad(1, FRows)) break;
            const TLineParts parts = SplitLine(FList[FLineIndex]);
            ++FLineIndex;
            if (parts.Tag == "!" && HandleHeader(parts)) continue;
            if (FSection != SectionCategories && FCategory) DeliverCategory();
            switch (FSection) {
            case SectionCategories: CategoryLine(parts); break;
            case SectionSecurities: SecurityLine(parts); break;
            case SectionAccountBlock: AccountBlockLine(parts); break;
            case SectionTransactions:
            case SectionMemorized: TransactionLine(parts); break;
            default: break;
            }
        }
    }

    // ---- headers ----

    // Returns true when the header ends the work on its line.
    bool HandleHeader(const TLineParts& parts) {
        const std::string subTag = AsciiUpper(parts.SubTag);
        const std::string value = AsciiUpper(parts.Value);
        if (subTag == "OPTION" && value == "AUTOSWITCH") {
            FSection = SectionAccountList;
            return true;
        }
        if (subTag == "CLEAR" && value == "AUTOSWITCH") {
            FSection = SectionIdle;
            return true;
        }
        if (subTag.empty() && value == "ACCOUNT") {
            OpenAccountBlock();
            return false;
        }
        if (subTag != "TYPE") return false;
        for (const TTypeHeader& header : TypeHeaders) {
            if (value == header.Value) {
                FSection = header.Section;
                return true;
            }
        }
        FSection = SectionTransactions;
        TypeAccount(parts.Value, value);
        return true;
    }

    void OpenAccountBlock() {
        // An account keeps the running balances it got while being read; running a balance
        // pass over it here would count its total twice.
        if (FAccount != nullptr && !FAccount->HasTransactions()) FreeAccount(FAccount);
        FAccount = nullptr;
        NewAccount(FFileName);
        FSection = SectionAccountBlock;
    }

    void TypeAccount(std::string_view rawType, std::string_view upperType) {
        if (FAccount == nullptr) NewAccount(FFileName);
        if (FAccount->AccountType() != 0) return;
        FAccount->AccountRawType() = std::string(rawType);
        const TAccountTypeCode code = QIFAccountType(upperType);
        if (code != 0) FAccount->AccountType() = code;
        // A name from the account block outranks the type text.
        if (FAccount->AccountName().empty()) FAccount->AccountName() = FAccount->AccountRawType();
    }

    // ---- accounts ----

    void NewAccount(std::string_view fileName) {
        auto account = std::make_unique<TParsedAccount>(fileName);
        account->Currency() = FCurrency;
        FCreatedAccounts.push_back(account.get());
        FAccount = account.release();  // AllAccounts keeps it until it is freed or the program ends
    }

    void FreeAccount(TParsedAccount* account) {
        // The account freed is the one being read, the newest: look from the back, so a file
        // of many empty account blocks stays linear.
        const auto created = std::find(FCreatedAccounts.rbegin(), FCreatedAccounts.rend(), account);
        if (created != FCreatedAccounts.rend()) FCreatedAccounts.erase(std::next(created).base());
        delete account;
    }

    void AccountBlockLine(const TLineParts& parts) {
        if (FAccount == nullptr) return;
        if (parts.Tag == "N") {
            FAccount->AccountName() = std::string(parts.Value);
        } else if (parts.Tag == "T") {
            FAccount->AccountRawType() = std::string(parts.Value);
            const TAccountTypeCode code = QIFAccountType(AsciiUpper(parts.Value));
            if (code != 0) FAccount->AccountType() = code;
        } else if (parts.Tag == "^") {
            FSection = SectionIdle;
        }
    }

    // ---- categories ----

    void CategoryLine(const TLineParts& parts) {
        if (parts.Tag == "^") {
            if (FCategory) DeliverCategory();
            return;
        }
        if (!FCategory) {
            FCategory = std::make_unique<TParsedCategory>();
            FCategory->SetRow(++FCategoryCount);
        }
        if (parts.Tag.size() != 1) return;
        switch (parts.Tag[0]) {
        case 'N': FCategory->SetName(parts.Value); break;
        case 'D': FCategory->SetDescription(parts.Value); break;
        case 'I': FCategory->SetCategoryType("I"); break;
        case 'E': FCategory->SetCategoryType("E"); break;
        case 'B': FCategory->SetBudget(ConvertAmount(parts.Value)); break;
        case 'T': FCategory->SetTax(true); break;
        case 'R': FCategory->SetTaxSchedule(parts.Value); break;
        default: break;
        }
    }

    void DeliverCategory() {
        std::unique_ptr<TParsedCategory> category = std::move(FCategory);
        if (FViewCategory) FViewCategory(std::move(category));
    }

    // ---- securities ----

    void SecurityLine(const TLineParts& parts) {
        if (parts.Tag == "N") {
            FSecurityName = parts.Value;
        } else if (parts.Tag == "S") {
            FSecuritySymbol = parts.Value;
        } else if (parts.Tag == "T") {
            FSecurityType = parts.Value;
        } else if (parts.Tag == "^") {
            if (!FSecurityName.empty() && !FSecuritySymbol.empty()) {
                RegisterSecurityLookup(FSecurityName, FSecuritySymbol, FSecurityType);
            }
            FSecurityName.clear();
            FSecuritySymbol.clear();
            FSecurityType.clear();
        }
    }

    // ---- transactions ----

    void TransactionLine(const TLineParts& parts) {
        if (FAccount == nullptr) {
            NewAccount(FSection == SectionMemorized ? MemorizedFileName
                                                    : std::string_view(FFileName));
        }
        if (parts.Tag == "^") {
            if (FPending != nullptr) {
                if (FPending->GetTouched()) {
                    Flush();
                } else {
                    delete FPending;
                }
            }
            FPending = nullptr;
            FSplit = nullptr;
            return;
        }
        if (FPending == nullptr) {
            FPending = new TParsedTransaction(FAccount);  // listed in, and owned by, the account
            FSplit = nullptr;
        }
        ApplyField(parts);
    }

    void ApplyField(const TLineParts& parts) {
        TParsedTransaction& T = *FPending;
        if (parts.Tag.size() == 2) {
            const std::string_view type = MemorizedType(parts.Tag);
            if (!type.empty()) T.SetTransType(type);
            return;
        }
        if (parts.Tag.size() != 1) return;
        switch (parts.Tag[0]) {
        case 'D': DateField(parts.Value); break;
        case 'M': T.SetMemo(parts.FullValue); break;
        case 'P': T.SetPayee(parts.Value); break;
        case 'N':
            if (FAccount->AccountType() == 4) {
                T.SetInvestmentAction(parts.Value);
                T.SetRawInvestmentAction(parts.Value);
            } else {
                T.SetCheckNum(parts.Value);
            }
            break;
        case 'T': SetInOut(T, ConvertAmount(parts.Value)); break;
        case 'U':
            if (T.GetAmount() == 0) SetInOut(T, ConvertAmount(parts.Value));
            break;
        case 'A': T.AppendAddress(parts.Value); break;
        case 'L': T.SetRawCategory(parts.Value); break;
        case 'C': T.SetCleared(parts.Value); break;
        case 'F': T.SetReimbursed(parts.Value); break;
        case 'Y': T.SetSecurityName(parts.Value); break;
        case 'I': T.SetPrice(ConvertAmount(parts.Value)); break;
        case 'Q': T.SetQuantity(ConvertAmount(parts.Value)); break;
        case 'O': T.SetCommission(ConvertAmount(parts.Value)); break;
        case 'S':
            if (FSplit == nullptr || FSplit->HasCategory()) NewSplitPart();
            FSplit->SetRawCategory(parts.Value);
            T.SetTouched();
            break;
        case 'E':
            if (FSplit == nullptr || FSplit->HasMemo()) NewSplitPart();
            FSplit->SetMemo(parts.Value);
            break;
        case '$': {
            const double a = ConvertAmount(parts.Value);
            if (FSplit != nullptr) {
                FSplit->SetSplitAmount(a);
            } else if (T.GetAmount() == 0) {
                T.SetAmount(a);
            } else {
                T.SetAmountTransferred(a);
            }
            break;
        }
        default: break;
        }
    }

    static void SetInOut(TParsedTransaction& T, double a) {
        if (a > 0) {
            T.SetAmountIn(a);
            T.SetAmountOut(0);
        } else {
            T.SetAmountOut(Negated(a));
            T.SetAmountIn(0);
        }
    }

    void NewSplitPart() {
        TParsedTransaction& parent = *FPending;
        auto part = std::make_unique<TParsedTransaction>(parent.GetAccount());
        part->SetDate(parent.Date());
        part->SetPayee(parent.Payee());
        // Marks the parent as split parent and the part as split part, and appends the part.
        parent.AddSplitTransaction(part.get());
        // The part stays in its account's list, which owns it; it reaches a receiver only
        // through its parent's split list.
        FSplit = part.release();
    }

    void DateField(std::string_view value) {
        std::string text;
        text.reserve(value.size());
        for (char c : value) {
            if (c != ' ') text.push_back(c);
        }
        const TDateEntry entry = ConvertDate(text);
        if (!entry.Converted && FToday < 0) FToday = Today();
        FPending->SetDate(entry.Converted ? entry.Date : FToday);
        if (entry.Converted && entry.ProvenOrder >= 0 && entry.ProvenOrder != FOrderIndex) {
            SwitchDateOrder(entry.ProvenOrder);
        }
    }

    // Converts through a cache: within one call the result depends only on the text and the order.
    TDateEntry ConvertDate(const std::string& text) {
        const auto found = FDates.find(text);
        if (found != FDates.end()) return found->second;
        TDateEntry entry;
        const std::string confirmedBefore = TDateHelper::ConfirmedDateFormat();
        TDateHelper::SetConfirmedDateFormat("");
        entry.Converted = TDateHelper::ConvertDate(text, entry.Date, CurrentOrderText(), 0);
        const std::string confirmed = TDateHelper::ConfirmedDateFormat();
        if (confirmed.empty()) {
            TDateHelper::SetConfirmedDateFormat(confirmedBefore);
        } else if (entry.Converted) {
            entry.ProvenOrder = TDateHelper::GetDateFormatIndex(confirmed);
        }
        FDates.emplace(text, entry);
        return entry;
    }

    std::string CurrentOrderText() const {
        if (!FOrderSwitched) return FDateFormat;
        return TDateHelper::GetDateFormatByIndex(FOrderIndex);
    }

    // A date converted only in another order (its day is above 12), so the file is not written
    // in the current one. Later dates are read in the proven order; when dates already read
    // would come out differently in it, the receiver is asked to reset and the file is read
    // again from the start. Each order is used at most once, so this ends after two switches.
    void SwitchDateOrder(int32_t proven) {
        if (proven < 0 || proven > 2 || FOrdersUsed[static_cast<size_t>(proven)]) return;
        const std::string provenText = TDateHelper::GetDateFormatByIndex(proven);
        bool misread = false;
        if (FReset) {
            const std::string confirmedBefore = TDateHelper::ConfirmedDateFormat();
            // A conversion depends only on the text, the order and the default year, never on
            // the confirmed order it may set (restored below), so the walk's order cannot
            // change whether any date is misread.
            for (const auto& [text, entry] : FDates) {
                if (!entry.Converted) continue;
                TDate date = 0;
                if (!TDateHelper::ConvertDate(text, date, provenText, 0) || date != entry.Date) {
                    misread = true;
                    break;
                }
            }
            TDateHelper::SetConfirmedDateFormat(confirmedBefore);
        }
        FOrdersUsed[static_cast<size_t>(proven)] = true;
        FOrderIndex = proven;
        FOrderSwitched = true;
        if (misread) {
            FDates.clear();
            Restart();
        }
        // Otherwise every date read so far converts the same in the new order, so the cache
        // stays valid and still lists them for a later check.
    }

    void Restart() {
        DiscardPending();
        FSecurityName.clear();
        FSecuritySymbol.clear();
        FSecurityType.clear();
        FRows = 0;
        FCategoryCount = 0;
        FLineIndex = 0;
        FSection = SectionTransactions;
        FAccount = nullptr;
        try {
            FReset();
        } catch (...) {
            FreeEmptyAccounts();
            throw;
        }
        FreeEmptyAccounts();
    }

    // After a reset the receiver has dropped what it was given; accounts left empty are ours.
    void FreeEmptyAccounts() noexcept {
        for (TParsedAccount*& account : FCreatedAccounts) {
            if (account != nullptr && !account->HasTransactions()) {
                delete account;
                account = nullptr;
            }
        }
    }

    void Flush() {
        TParsedTransaction* T = FPending;
        FPending = nullptr;
        FSplit = nullptr;
        T->SetRow(++FRows);
        if (FAccount != nullptr) {
            FAccount->Balance() += T->AmountIn() - T->AmountOut();
            T->SetBalance(FAccount->Balance());
        }
        RemapTransaction(*T, TQIFParser::RemapPayeeAs(), TQIFParser::RemapMemoAs(),
                         TQIFParser::RemapCheckAs(), TQIFParser::RemapCategoryAs());
        if (FSection == SectionMemorized) {
            // Without a receiver the transaction stays with its account.
            if (FViewMemorized) FViewMemorized(T->HandOver());
        } else if (FView) {
            FView(T->HandOver());
        }
    }

    // End of reading: the pending category and transaction are delivered.
    void FinishRecords() {
        if (FCategory) DeliverCategory();
        if (FPending != nullptr) {
            if (FPending->GetTouched()) {
                FPending->PopulateSecurityByName();
                Flush();
            } else {
                delete FPending;
                FPending = nullptr;
                FSplit = nullptr;
            }
        }
    }

    // Frees the record being read; nothing of it has been handed to anyone. Allocates nothing:
    // it also runs right after an allocation failed.
    void DiscardPending() noexcept {
        FCategory.reset();
        if (FPending != nullptr) {
            // Last part first: each leaves the end of its parent's list, which only shrinks.
            const TSplitList& split = FPending->GetSplit();
            while (!split.empty()) delete split.back();
            delete FPending;
        }
        FPending = nullptr;
        FSplit = nullptr;
    }

    // Runs on every exit, also when a callback throws.
    void Finish() {
        if (FAccount != nullptr && !FAccount->HasTransactions()) FreeAccount(FAccount);
        FAccount = nullptr;
        if (FLoad) FLoad(2, 0);
    }

    const TTextLines& FList;
    const std::string FFileName;
    const TLoadCallback& FLoad;
    const TImportItemCallback& FView;
    const TImportCategoryItemCallback& FViewCategory;
    const TImportMemorizedItemCallback& FViewMemorized;
    const TImportResetCallback& FReset;
    const std::string& FDateFormat;
    const std::string& FCurrency;

    int32_t FSection = SectionTransactions;
    TParsedAccount* FAccount = nullptr;      // owned by AllAccounts
    TParsedTransaction* FPending = nullptr;  // owned by its account until flushed or freed
    TParsedTransaction* FSplit = nullptr;    // current split part of FPending
    std::unique_ptr<TParsedCategory> FCategory;
    std::string FSecurityName;
    std::string FSecuritySymbol;
    std::string FSecurityType;
    int32_t FRows = 0;
    int32_t FCategoryCount = 0;
    size_t FLineIndex = 0;

    std::vector<TParsedAccount*> FCreatedAccounts;  // freed ones are nulled
    std::unordered_map<std::string, TDateEntry> FDates;
    TDate FToday = -1;  // today at 00:00, worked out at the first date that does not convert
    int32_t FOrderIndex = 0;
    bool FOrderSwitched = false;
    std::array<bool, 3> FOrdersUsed{};
};

// ---------------------------------------------------------------------------------------------
// File loading

// The text of a file that is not valid UTF-8, as UTF-8: by its byte-order mark (UTF-8 with bad
// bytes replaced, UTF-16 LE or BE), else Windows-1252.
std::string DecodeNonUtf8Text(std::string_view bytes) {
    const std::string_view body = WithoutUtf8Bom(bytes);
    if (body.size() != bytes.size()) return RepairUtf8(body);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return DecodeUtf16(bytes.substr(2), false);
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        return DecodeUtf16(bytes.substr(2), true);
    }
    return DecodeWindows1252(body);
}

}  // namespace

TagValue getQIFValue(std::string_view line) {
    const TLineParts parts = SplitLine(line);
    return TagValue{std::string(parts.Tag), std::string(parts.SubTag), std::string(parts.Value),
                    std::string(parts.FullValue)};
}

int32_t TQIFParser::ParseStrings(const TTextLines& list, const std::string& filename,
                                 const TLoadCallback& LoadCallback,
                                 const TImportItemCallback& ViewCallback,
                                 const TImportCategoryItemCallback& ViewCategoryCallback,
                                 const TImportMemorizedItemCallback& ViewMemorizedCallback,
                                 const TImportResetCallback& ResetCallback,
                                 const std::string& aDateFormat, const std::string& aCurrency) {
    // The accounts this read creates are the reader's, for ReleaseUndeliveredTransactions; a
    // reset callback that releases what reads left must wait.
    const TStatementReadScope reading;
    TQIFReader reader(list, filename, LoadCallback, ViewCallback, ViewCategoryCallback,
                      ViewMemorizedCallback, ResetCallback, aDateFormat, aCurrency);
    return reader.Run();
}

int32_t TQIFParser::ParseFile(const std::string& filename, const TLoadCallback& LoadCallback,
                              const TImportItemCallback& ViewCallback,
                              const TImportCategoryItemCallback& ViewCategoryCallback,
                              const TImportMemorizedItemCallback& ViewMemorizedCallback,
                              const TImportResetCallback& ResetCallback,
                              const std::string& aDateFormat, const std::string& aCurrency) {
    try {
        std::error_code error;
        const std::shared_ptr<const TTextBuffer> bytes = ReadTextFile(filename, error);
        if (!bytes) return 0;
        const std::string_view all = bytes->Text();
        const std::string_view body = WithoutUtf8Bom(all);
        // Valid UTF-8, the common case, is read where it lies; anything else is decoded once.
        const TTextLines list = IsValidUtf8(body) ? TTextLines(bytes, all.size() - body.size())
                                                  : TTextLines(DecodeNonUtf8Text(all));
        return ParseStrings(list, filename, LoadCallback, ViewCallback, ViewCategoryCallback,
                            ViewMemorizedCallback, ResetCallback, aDateFormat, aCurrency);
    } catch (...) {
        return 0;
    }
}

void TQIFParser::SetRemap(uint8_t PayeeAs, uint8_t MemoAs, uint8_t CheckAs,
                          uint8_t CategoryAs) noexcept {
    FRemapPayeeAs = PayeeAs;
    FRemapMemoAs = MemoAs;
    FRemapCheckAs = CheckAs;
    FRemapCategoryAs = CategoryAs;
}
