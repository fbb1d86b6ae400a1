// The QIF writer: target list, account header lines and transaction records.
#include "formats/QIFParser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "model/DateUtils.h"
#include "model/FormatSettings.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Targets

struct TQIFTargetName {
    std::string_view Name;
    int32_t* Position;
};

const std::array<TQIFTargetName, 13>& QIFTargetNames() {
    static const std::array<TQIFTargetName, 13> names = {{
        {"Quicken 2017 for PC", &QIFTargetQuicken2017PC},
        {"Quicken 2015-16 for PC", &QIFTargetQuicken2015_16PC},
        {"Quicken 2014 or earlier", &QIFTargetQuicken2014OrEarlier},
        {"Quicken 2007 for Mac", &QIFTargetQuicken2007Mac},
        {"YNAB", &QIFTargetYNAB},
        {"MS Money or other", &QIFTargetMSMoneyOrOther},
        {"NetSuite", &QIFTargetNetSuite},
        {"MYOB", &QIFTargetMYOB},
        {"AccountEdge", &QIFTargetAccountEdge},
        {"YNAB", &QIFTargetYNAB},
        {"old MS Money non US", &QIFTargetOldMSMoneyNonUS},
        {"Quicken French 2015-16", &QIFTargetQuickenFrench2015_16},
        {"Quicken French before 2015-16", &QIFTargetQuickenFrenchBefore2015_16},
    }};
    return names;
}

bool IsTarget(uint8_t target, std::initializer_list<int32_t> positions) noexcept {
    for (const int32_t position : positions) {
        if (position == target) return true;
    }
    return false;
}

// Targets that read the date month first with an apostrophe before the year.
bool HasQuickenDate(uint8_t target) noexcept {
    return IsTarget(
        target, {QIFTargetQuicken2017PC, QIFTargetQuicken2015_16PC, QIFTargetQuicken2014OrEarlier,
                 QIFTargetQuicken2007Mac, QIFTargetQuickenFrench2015_16,
                 QIFTargetQuickenFrenchBefore2015_16, QIFTargetMYOB});
}

bool HasDayFirstDate(uint8_t target) noexcept {
    return IsTarget(target, {QIFTargetNetSuite, QIFTargetAccountEdge, QIFTargetOldMSMoneyNonUS});
}

bool WritesCleared(uint8_t target) noexcept {
    return !IsTarget(
        target, {QIFTargetOldMSMoneyNonUS, QIFTargetNetSuite, QIFTargetMYOB, QIFTargetAccountEdge});
}

bool UsesLocaleSeparator(uint8_t target) noexcept {
    return IsTarget(target, {QIFTargetOldMSMoneyNonUS});
}

bool AccountBlockAlways(uint8_t target) noexcept {
    return IsTarget(target, {QIFTargetQuicken2017PC, QIFTargetQuicken2014OrEarlier,
                             QIFTargetQuicken2007Mac, QIFTargetQuickenFrenchBefore2015_16});
}

bool AccountBlockForInvestments(uint8_t target) noexcept {
    return IsTarget(target, {QIFTargetQuicken2015_16PC, QIFTargetQuickenFrench2015_16});
}

// ---------------------------------------------------------------------------------------------
// Text

char CleanupChar(char c) noexcept {
    switch (c) {
    case '*': return '-';
    case '!': return '.';
    case '\'': return ' ';
    default: return c;
    }
}

// A line break inside a value would start a QIF line of its own.
char LineSafeChar(char c) noexcept { return c == '\r' || c == '\n' ? ' ' : c; }

void AppendLineSafe(std::string& line, std::string_view value) {
    const size_t from = line.size();
    line.append(value);
    for (size_t i = from; i < line.size(); ++i) line[i] = LineSafeChar(line[i]);
}

void AppendCleaned(std::string& line, std::string_view value) {
    const size_t from = line.size();
    line.append(value);
    for (size_t i = from; i < line.size(); ++i) line[i] = LineSafeChar(CleanupChar(line[i]));
}

// The first n characters of s, as a view (no UTF-8 sequence is split).
std::string_view FirstChars(std::string_view s, int32_t n) noexcept {
    if (n >= 0 && s.size() <= static_cast<size_t>(n)) return s;  // no more characters than bytes
    return s.substr(0, ByteOffsetOfChar(s, n + 1));
}

// Cleanup of a view without a copy: Cleanup maps single ASCII bytes to single ASCII bytes, so
// cutting before or after it gives the same text.
bool SameCleaned(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (CleanupChar(a[i]) != CleanupChar(b[i])) return false;
    }
    return true;
}

// Byte offset just after the first occurrence of phrase (upper case) in the cleaned,
// upper-cased s; npos when absent.
size_t FindAfterCleanedUpper(std::string_view s, std::string_view phrase) noexcept {
    if (phrase.size() > s.size()) return std::string_view::npos;
    for (size_t i = 0; i + phrase.size() <= s.size(); ++i) {
        size_t j = 0;
        while (j < phrase.size()) {
            char c = CleanupChar(s[i + j]);
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != phrase[j]) break;
            ++j;
        }
        if (j == phrase.size()) return i + phrase.size();
    }
    return std::string_view::npos;
}

bool EqualsUpper(std::string_view s, std::string_view upper) noexcept {
    if (s.size() != upper.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// The separators a record's numbers are written with: a point and a comma for every target but
// the one that reads the locale's. Both change together: a point for decimals beside a locale's
// "." for groups would write 1234.5 as "1.234.50".
struct TSeparators {
    char Decimal;
    char Thousand;
};

TSeparators RecordSeparators(uint8_t target) noexcept {
    if (UsesLocaleSeparator(target))
        return {FormatSettings().DecimalSeparator, FormatSettings().ThousandSeparator};
    return {'.', ','};
}

// Lines are built in place, so a line costs one string and nothing besides.
class TLineWriter final {
public:
    explicit TLineWriter(TStrings& lines) noexcept : FLines(lines) {}

    // tag and value, line breaks in the value made spaces; nothing when value is empty.
    void Item(char tag, std::string_view value) {
        if (value.empty()) return;
        AppendLineSafe(Start(tag, value.size()), value);
    }
    // As Item, with Cleanup applied to the value.
    void Cleaned(char tag, std::string_view value) {
        if (value.empty()) return;
        AppendCleaned(Start(tag, value.size()), value);
    }
    void Number(char tag, std::string_view picture, double value, const TSeparators& separators) {
        Item(tag, FormatFloat(picture, value, separators.Decimal, separators.Thousand));
    }
    void Raw(std::string_view line) { FLines.emplace_back(line); }
    void DropLast() noexcept { FLines.pop_back(); }
    std::string& Start(char tag, size_t valueSize) {
        std::string& line = FLines.emplace_back();
        line.reserve(valueSize + 1);
        line.push_back(tag);
        return line;
    }

private:
    TStrings& FLines;
};

// ---------------------------------------------------------------------------------------------
// Numbers and dates

// Appends the date in the pattern: double quotes are dropped and "-", ".", "/" and the
// apostrophe are written as they stand (FormatDateTime would take an apostrophe for the start
// of quoted text). Each run between them is formatted on its own, so the short texts stay
// inside their strings.
void AppendDate(std::string& line, std::string_view pattern, TDate date) {
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '"') {
            ++i;
        } else if (c == '-' || c == '.' || c == '/' || c == '\'') {
            line.push_back(c);
            ++i;
        } else {
            const size_t end = pattern.find_first_of("\"-./'", i);
            const std::string_view run =
                pattern.substr(i, end == std::string_view::npos ? end : end - i);
            line += FormatDateTime(run, date);
            i += run.size();
        }
    }
}

std::string_view DatePattern(uint8_t target) noexcept {
    if (HasQuickenDate(target)) return "MM/DD'YYYY";
    if (HasDayFirstDate(target)) return "DD/MM/YYYY";
    return TQIFParser::QIFDateFormat;
}

// ---------------------------------------------------------------------------------------------
// Record parts

// The "L" value: the category without "," and ".", then the tag text ("/a /b").
void WriteCategoryLine(TLineWriter& out, std::string_view category, std::string_view rawTag) {
    std::string tagText;
    if (!rawTag.empty()) {
        std::string tag = Trim(rawTag);
        if (tag.empty() || tag.front() != '/') tag.insert(tag.begin(), '/');
        tag = ReplaceAll(ReplaceAll(tag, ", ", " /"), ",", " /");
        tagText = LeftChars(" " + tag, 32);
    }
    if (category.empty() && tagText.empty()) return;
    std::string& line = out.Start('L', category.size() + tagText.size());
    AppendLineSafe(line, category);
    line.erase(
        std::remove_if(line.begin() + 1, line.end(), [](char c) { return c == ',' || c == '.'; }),
        line.end());
    AppendLineSafe(line, tagText);
    if (line.size() == 1) out.DropLast();  // the category was only commas and points
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Targets

void AddQIFTargets(TStrings* list) {
    if (!QIFTargetList) {
        auto targets = std::make_unique<TStrings>();
        for (const TQIFTargetName& target : QIFTargetNames()) {
            targets->emplace_back(target.Name);
            *target.Position = static_cast<int32_t>(targets->size()) - 1;
        }
        QIFTargetList = std::move(targets);
    }
    if (list != nullptr) *list = *QIFTargetList;
}

void InitializeQIFParser() { AddQIFTargets(); }

void FinalizeQIFParser() noexcept {
    QIFTargetList.reset();
    for (const TQIFTargetName& target : QIFTargetNames()) *target.Position = -1;
    QIFTargetShortCheckNumber = -1;
}

// ---------------------------------------------------------------------------------------------
// Helpers

std::string TQIFParser::Cleanup(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = CleanupChar(c);
    return out;
}

std::string TQIFParser::GetInvestmentAction(std::string_view RawAction) {
    std::string s = AsciiUpper(TrimView(RawAction));
    const std::string_view view = s;
    if (view.starts_with("BUY") && view != "BUYX") return "BUY";
    if (view.starts_with("SELL") && view != "SELLX") return "SELL";
    return s;
}

std::string TQIFParser::QIFAccountType(std::string_view RawAccountType,
                                       std::string_view DefaultAccountType) {
    const std::string_view text = RawAccountType.empty() ? DefaultAccountType : RawAccountType;
    switch (TParsedAccount::GetAccountType(text)) {
    case 2: return "CCard";
    case 3: return "Cash";
    case 4: return "Invst";
    case 5: return "Oth A";
    case 6: return "Oth L";
    default: return "Bank";
    }
}

void TQIFParser::TransactionItemToQIF(TStrings& QIFLines, std::string_view QIFType,
                                      std::string_view QIFValue) {
    if (QIFValue.empty()) return;
    std::string& line = QIFLines.emplace_back();
    line.reserve(QIFType.size() + QIFValue.size());
    line.append(QIFType);
    AppendLineSafe(line, QIFValue);
}

// ---------------------------------------------------------------------------------------------
// Accounts

namespace {

std::string_view AccountName(const TParsedAccount& A, std::string_view DefaultAccountLabel) {
    if (!A.TargetAccountName().empty()) return A.TargetAccountName();
    if (!A.AccountName().empty()) return A.AccountName();
    return DefaultAccountLabel;
}

// "N" and "T" are written even when empty: the block's shape is fixed.
void AppendAccountLines(TStrings& lines, std::string_view name, std::string_view type) {
    TLineWriter out(lines);
    AppendLineSafe(out.Start('N', name.size()), name);
    AppendLineSafe(out.Start('T', type.size()), type);
    out.Raw("^");
}

}  // namespace

TStrings& TQIFParser::QIFAccountInfo(const TParsedAccount& A, TStrings& QIFLines,
                                     std::string_view DefaultAccountType,
                                     std::string_view DefaultAccountLabel, uint8_t QIFTarget) {
    QIFLines.clear();
    const std::string_view name = AccountName(A, DefaultAccountLabel);
    const std::string type = QIFAccountType(A.FinalAccountType(), DefaultAccountType);
    if (AccountBlockAlways(QIFTarget) ||
        (AccountBlockForInvestments(QIFTarget) && type == "Invst")) {
        // The letter case QIF's own description gives: some readers match headers exactly.
        QIFLines.emplace_back("!Account");
        AppendAccountLines(QIFLines, name, type);
    }
    QIFLines.push_back("!Type:" + type);
    return QIFLines;
}

TStrings& TQIFParser::QIFAccountListInfo(const TQIFAccountList& AccList, TStrings& QIFLines,
                                         std::string_view DefaultAccountType,
                                         std::string_view DefaultAccountLabel) {
    TStrings head;
    head.emplace_back("!OPTION:AUTOSWITCH");
    for (const auto& [label, account] : AccList) {
        if (account == nullptr) continue;
        AppendAccountLines(head, AccountName(*account, DefaultAccountLabel),
                           QIFAccountType(account->FinalAccountType(), DefaultAccountType));
    }
    head.emplace_back("!CLEAR:AUTOSWITCH");
    head.emplace_back("!OPTION:AUTOSWITCH");
    QIFLines.insert(QIFLines.begin(), std::make_move_iterator(head.begin()),
                    std::make_move_iterator(head.end()));
    return QIFLines;
}

// ---------------------------------------------------------------------------------------------
// Transactions

TStrings& TQIFParser::TransactionToQIF(TParsedTransaction& T, TStrings& QIFLines,
                                       std::string_view QIFNumberFormat,
                                       std::string_view QIFSharesFormat, bool AlwaysMarkCleared,
                                       uint8_t QIFTarget) {
    const TSeparators separators = RecordSeparators(QIFTarget);
    QIFLines.clear();
    TLineWriter out(QIFLines);

    const TSplitList& split = T.GetSplit();
    size_t nonZeroParts = 0;
    for (const TParsedTransaction* part : split) {
        if (part->GetSplitAmount() != 0) ++nonZeroParts;
    }

    // A date of 0 is no date: as with any other empty value, no line (it would otherwise be
    // written as 30 December 1899).
    if (T.Date() != 0) {
        std::string& line = out.Start('D', 10);
        AppendDate(line, DatePattern(QIFTarget), T.Date());
        if (line.size() == 1) QIFLines.pop_back();  // a pattern that writes nothing
    }

    std::string action = GetInvestmentAction(T.InvestmentAction());  // upper case already

    // The reference loses its plus signs; either way the record counts as touched.
    if (T.Reference().find('+') != std::string::npos)
        T.SetReference(ReplaceAll(T.Reference(), "+", ""));
    else
        T.SetTouched();
    std::string_view checkNum = T.CheckNum();
    if (checkNum.empty() && PassTransactionID && !T.Reference().empty()) checkNum = T.Reference();
    if (QIFTargetShortCheckNumber == QIFTarget) checkNum = FirstChars(checkNum, 15);

    // The same trimmed name that decides the investment lines below: a name of blanks writes
    // none, so it makes no trade either.
    const std::string_view security = TrimView(T.SecurityName());
    const bool trade = !security.empty() && T.Quantity() != 0;
    if (!trade) out.Item('N', checkNum);

    const double amount = T.GetAmount();
    out.Number('T', QIFNumberFormat, trade && action == "BUY" ? std::fabs(amount) : amount,
               separators);

    out.Item('A', T.Address());

    // Cleanup maps byte for byte, so the cut is taken on the original text.
    const int32_t textLimit = LimitMemo ? 64 : 255;
    const std::string_view payee = FirstChars(T.Payee(), textLimit);
    const std::string_view memo = FirstChars(T.Memo(), textLimit);

    std::string_view category = T.RawJustCategory();
    if (T.RawCategory().empty() && !split.empty() && !split[0]->RawCategory().empty()) {
        category = split[0]->RawCategory();
    }
    category = FirstChars(category, LimitCategory ? 32 : 255);

    if (EqualsUpper(T.RawCategory(), "TRANSFER")) {
        size_t after = FindAfterCleanedUpper(payee, "TRANSFER FROM ");
        if (after == std::string_view::npos) after = FindAfterCleanedUpper(payee, "TRANSFER TO ");
        if (after != std::string_view::npos) out.Cleaned('L', payee.substr(after));
    } else {
        WriteCategoryLine(out, category, T.RawTag());
    }

    if (WritesCleared(QIFTarget))
        out.Item('C', AlwaysMarkCleared ? std::string_view("*") : T.Cleared());
    out.Item('F', T.Reimbursed());

    if (!security.empty()) {
        if (action == "BUY" && EqualsUpper(T.Memo(), "CHANGE IN MARKET VALUE")) {
            action = "ReinvDiv";
        } else if (action == "INTEREST INCOME") {
            action = "INTINC";
        }
        out.Item('Y', security);
        out.Item('N', action);
        out.Number('I', QIFSharesFormat, T.GetPrice(), separators);
        out.Number('Q', QIFSharesFormat, T.Quantity(), separators);
        if (T.Commission() != 0) out.Number('O', QIFSharesFormat, T.Commission(), separators);
    } else if (action == "REMINDER") {
        out.Item('N', action);
    }
    if (!SameCleaned(memo, payee)) out.Cleaned('M', memo);
    out.Cleaned('P', payee);

    if (nonZeroParts > 1) {
        // "S" first: QIF readers open a new part at it, so an "E" written before it would go to
        // the part before. Written also when empty, so a part never merges into its neighbour.
        for (const TParsedTransaction* part : split) {
            const std::string_view partCategory = FirstChars(part->RawCategory(), 40);
            AppendCleaned(out.Start('S', partCategory.size()), partCategory);
            out.Cleaned('E', FirstChars(part->Memo(), 64));
            out.Number('$', QIFNumberFormat, part->GetSplitAmount(), separators);
        }
    }
    out.Raw("^");
    return QIFLines;
}
