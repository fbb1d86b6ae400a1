#include "model/DateHelper.h"

#include <array>
#include <ctime>
#include <memory>
#include <utility>

#include "model/FormatSettings.h"

namespace {

// ---- unit state ----

int32_t LocalYear() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_year + 1900;
}

struct TDateHelperState {
    int32_t StartupYear = 0;
    int32_t DefaultYear = 0;
    std::string PreferredDateFormat = "M/D/Y";
    std::string ConfirmedDateFormat = "M/D/Y";
    std::unique_ptr<TStrings> DateFormats;
    std::unique_ptr<TStrings> DateSeparators;

    // Start-up values: the clock's year and the locale's preferred order.
    void Start() {
        StartupYear = LocalYear();
        DefaultYear = StartupYear;
        const std::string& picture = FormatSettings().ShortDateFormat;
        // A year-first locale picture is not trusted as an order: month/day/year is preferred.
        if (!picture.empty() && (picture[0] == 'Y' || picture[0] == 'y'))
            PreferredDateFormat = "M/D/Y";
        else
            PreferredDateFormat = picture;
    }

    TDateHelperState() { Start(); }
};

TDateHelperState& State() {
    static TDateHelperState state;
    return state;
}

// ---- small text steps (in place, so short texts never touch the heap) ----

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Replaces the first (or every) occurrence; nothing is copied when from is absent.
void Replace(std::string& s, std::string_view from, std::string_view to, bool all) {
    if (s.find(from) == std::string::npos) return;
    s = all ? ReplaceAll(s, from, to) : ReplaceFirst(s, from, to);
}

void ReplaceChar(std::string& s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
}

// Whether upper starts with name upper-cased (a to z only); upper is upper-cased already.
bool StartsWithUpper(std::string_view upper, std::string_view name) {
    if (name.empty() || name.size() > upper.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (upper[i] != UpperAscii(name[i])) return false;
    return true;
}

// ---- parts of a date ----

// Up to three parts of a date text split at "/" (a count above 3 is kept but not the parts).
// The parts view either the split text or Owned, which holds the items of a quoted split.
struct TDateParts {
    std::array<std::string_view, 3> Items;
    int32_t Count = 0;
    TStrings Owned;

    void Split(std::string_view s) {
        Count = 0;
        Owned.clear();
        // As the list reader does, a NUL ends the text.
        s = s.substr(0, s.find('\0'));
        if (s.empty()) return;
        if (s.find('"') != std::string_view::npos) {
            // Quoted parts follow the list rules of delimited text.
            Owned = SplitDelimitedStrict(s, '/');
            Count = int32_t(Owned.size());
            for (int32_t i = 0; i < Count && i < 3; ++i) Items[size_t(i)] = Owned[size_t(i)];
            return;
        }
        size_t start = 0;
        while (true) {
            const size_t slash = s.find('/', start);
            const size_t end = slash == std::string_view::npos ? s.size() : slash;
            if (Count < 3) Items[size_t(Count)] = s.substr(start, end - start);
            ++Count;
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
    }
};

// The two-digit-year window: pivot StartupYear + 30 for acceptance, 50 for the century.
bool ApplyYearWindow(int64_t& year) {
    if (year > 1901) return true;
    const int64_t limit = int64_t(StartupYear()) + 30;
    const bool accepted = year < 70 ? 2000 + year < limit : 1900 + year < limit;
    if (!accepted) return false;
    if (year < 100) year += year < 50 ? 2000 : 1900;
    return true;
}

// One trial of an order text such as "d/m/y": true with the date when the parts make one.
bool TryOrder(const TDateParts& parts, std::string_view order, TDate& date, int32_t& dayOut) {
    int32_t dayIndex = -1, monthIndex = -1, yearIndex = -1;
    int32_t index = 0;
    bool atStart = true;
    for (char c : order) {
        if (c == '/') {
            ++index;
            atStart = true;
            continue;
        }
        if (atStart && index < 3) {
            const char letter = UpperAscii(c);
            if (letter == 'D') dayIndex = index;
            if (letter == 'M') monthIndex = index;
            if (letter == 'Y') yearIndex = index;
        }
        atStart = false;
    }
    if (dayIndex < 0 || monthIndex < 0 || yearIndex < 0) return false;

    const std::string_view dayPart = TrimView(parts.Items[size_t(dayIndex)]);
    if (Length(dayPart) > 2) return false;
    const int32_t day = StrToIntDef(dayPart, 0);
    if (day == 0) return false;

    const std::string_view yearPart = TrimView(parts.Items[size_t(yearIndex)]);
    if (yearPart.empty()) return false;
    int64_t year = StrToIntDef(yearPart, 0);
    if (!ApplyYearWindow(year)) return false;

    const std::string_view monthPart = TrimView(parts.Items[size_t(monthIndex)]);
    if (monthPart.empty()) return false;
    int32_t month = StrToIntDef(monthPart, 0);
    if (month == 0) month = TDateHelper::LocateMonth(monthPart);
    if (month == 0) return false;

    if (year > 9999 || !TryEncodeDate(int32_t(year), month, day, date)) return false;
    dayOut = day;
    return true;
}

// Order texts compared without case. The order list is ASCII, and no character outside ASCII
// folds to one of its letters, so ASCII text needs no trip through full case folding.
bool SameOrderText(std::string_view order, std::string_view format) {
    for (char c : format)
        if (static_cast<unsigned char>(c) >= 0x80) return SameTextFold(order, format);
    if (order.size() != format.size()) return false;
    for (size_t i = 0; i < order.size(); ++i)
        if (UpperAscii(order[i]) != UpperAscii(format[i])) return false;
    return true;
}

bool IsMonthAbbreviation(std::string_view s) {
    for (std::string_view name : EnglishShortMonthNames)
        if (StartsWithUpper(s, name)) return true;
    return false;
}

bool IsBoundarySeparator(char c) {
    return c == ' ' || c == ',' || c == '-' || c == '.' || c == '/';
}

bool ConvertDateSteps(std::string_view text, TDate& date, std::string_view format, int32_t year) {
    if (year == 0) year = DefaultYear();
    const std::string& preferred = TDateHelper::PreferredDateFormat();
    if (format.empty()) format = preferred;

    std::string s(text);

    // A time of day follows the last blank before the first colon; "12:30 01/02/2020" has
    // no blank before its colon and empties, as the import always did.
    if (const size_t colon = s.find(':'); colon != std::string::npos) {
        const size_t space = colon == 0 ? std::string::npos : s.rfind(' ', colon - 1);
        const int32_t p = space == std::string::npos ? 0 : CharIndexOfByte(s, space);
        if (CharIndexOfByte(s, colon) - p <= 3) s.resize(space == std::string::npos ? 0 : space);
    }

    TrimInPlace(s);
    AsciiUpperInPlace(s);

    // A zone name in parentheses after the date, as in "01/02/2020 (UTC)".
    if (const size_t space = s.find(' '); space != std::string::npos) {
        const size_t paren = s.find('(');
        if (paren != std::string::npos && paren > space) {
            const size_t utc = s.find("UTC");
            if (utc != std::string::npos && utc > paren) s.resize(space);
        }
    }

    // Ordinal suffixes, Spanish "de", apostrophe years and noise. Only the first "ST" goes, so
    // "AUGUST 1ST" keeps its suffix and fails, as it always has.
    Replace(s, "#", "", true);
    Replace(s, " - ", "/", false);
    Replace(s, "-", "/", false);
    Replace(s, "/ ", "/", false);
    Replace(s, "ST", "", false);
    Replace(s, "DE C", "DEC", true);
    Replace(s, "DE ", "", false);
    Replace(s, "ND", "", false);
    Replace(s, "RD", "", false);
    Replace(s, "THURSDAY", "", false);
    Replace(s, "THUR", "", false);
    Replace(s, "THU", "", false);
    Replace(s, "TH", "", false);
    Replace(s, "' ", "/", false);
    Replace(s, "'", "/", false);
    Replace(s, "\u00C2", "", true);
    Replace(s, "\u00A0", "", true);
    Replace(s, "*", "", true);
    Replace(s, " ", "", true);

    // "DEC31/DEC31": a month written twice.
    if (const size_t slash = s.find('/'); slash != std::string::npos && slash + 4 <= s.size()) {
        const int32_t position = CharIndexOfByte(s, slash);
        if (position >= 5 && position <= 7 && s.compare(0, 3, s, slash + 1, 3) == 0 &&
            IsMonthAbbreviation(std::string_view(s).substr(0, 3)))
            s.resize(slash);
    }

    if (s.find_first_of("123456789") == std::string::npos) return false;

    for (size_t i = 0; i < EnglishLongDayNames.size(); ++i) {
        Replace(s, EnglishLongDayNames[i], "", false);
        Replace(s, EnglishShortDayNames[i], "", false);
    }

    TrimInPlace(s);
    s = TDateHelper::MonthToEnglish(s);

    // "5JAN2020" becomes "5/JAN/2020": a slash wherever a digit meets anything but a digit or
    // a separator.
    const auto needsSlash = [](char a, char b) {
        return (IsDigit(a) && !IsDigit(b) && !IsBoundarySeparator(b)) ||
               (IsDigit(b) && !IsDigit(a) && !IsBoundarySeparator(a));
    };
    size_t inserts = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) inserts += needsSlash(s[i], s[i + 1]) ? 1 : 0;
    if (inserts > 0) {
        std::string bounded;
        bounded.reserve(s.size() + inserts);
        for (size_t i = 0; i < s.size(); ++i) {
            bounded.push_back(s[i]);
            if (i + 1 < s.size() && needsSlash(s[i], s[i + 1])) bounded.push_back('/');
        }
        s = std::move(bounded);
    }

    ReplaceChar(s, ',', '/');
    for (const std::string& separator : TDateHelper::GetDateSeparators())
        if (separator.size() == 1 && separator[0] != '/') ReplaceChar(s, separator[0], '/');

    // A compact run with the year first: "20200105".
    if (s.find('/') == std::string::npos && Length(s) == 8 && StrToIntDef(Copy(s, 1, 4), 0) > 1900)
        s = Copy(s, 1, 4) + "/" + Copy(s, 5, 2) + "/" + Copy(s, 7, 2);
    const std::string& compact = s;

    TDateParts parts;
    parts.Split(compact);

    std::string yearText;
    if (parts.Count == 2) {
        if (year <= 0) return false;
        yearText = IntToStr(year);
        parts.Items[2] = yearText;
        parts.Count = 3;
    }

    std::string recut;
    if (parts.Count != 3) {
        // A run of digits without separators, cut by its length.
        const int32_t length = Length(compact);
        if (length == 6)
            recut = Copy(compact, 1, 2) + "/" + Copy(compact, 3, 2) + "/" + Copy(compact, 5, 2);
        else if (length == 8 && !format.empty() && format[0] == 'Y')
            recut = Copy(compact, 1, 4) + "/" + Copy(compact, 5, 2) + "/" + Copy(compact, 7, 2);
        else if (length == 8)
            recut = Copy(compact, 1, 2) + "/" + Copy(compact, 3, 2) + "/" + Copy(compact, 5, 4);
        else
            return false;
        parts.Split(recut);
    }
    if (parts.Count != 3) return false;

    const TStrings& orders = TDateHelper::GetDefaultDateFormats();
    const int32_t count = int32_t(orders.size());
    int32_t start = 0;
    for (int32_t i = 0; i < count; ++i)
        if (SameOrderText(orders[size_t(i)], format)) {
            start = i;
            break;
        }

    for (int32_t k = 0; k < count; ++k) {
        const std::string& order = orders[size_t((start + k) % count)];
        int32_t day = 0;
        if (!TryOrder(parts, order, date, day)) {
            date = 0;
            continue;
        }
        // A day above 12 proves the order, unless the date came from a bare run of digits.
        if (day >= 13 && day <= 31 && StrToIntDef(compact, 0) == 0 &&
            text.find_first_of("/.") != std::string_view::npos)
            TDateHelper::SetConfirmedDateFormat(order);
        if (date > 0) date += 780.0 / 1440.0;
        return true;
    }
    return false;
}

// ---- month names in other languages ----

struct TMonthRow {
    std::string_view From;
    std::string_view To;
};

// Afrikaans, Portuguese, Spanish, French (names, then abbreviations) and German; longer names
// come before the shorter ones they contain.
constexpr std::array<TMonthRow, 58> MonthRows = {{
    {"Januarie", "January"},
    {"Februarie", "February"},
    {"Maart", "March"},
    {"Mei", "May"},
    {"Junie", "June"},
    {"Julie", "July"},
    {"Augustus", "August"},
    {"Desember", "December"},
    {"janeiro", "January"},
    {"fevereiro", "February"},
    {"mar\u00E7o", "March"},
    {"abril", "April"},
    {"maio", "May"},
    {"junho", "June"},
    {"julho", "July"},
    {"agosto", "August"},
    {"setembro", "September"},
    {"outubro", "October"},
    {"novembro", "November"},
    {"dezembro", "December"},
    {"enero", "January"},
    {"febrero", "February"},
    {"marzo", "March"},
    {"abril", "April"},
    {"mayo", "May"},
    {"junio", "June"},
    {"julio", "July"},
    {"agosto", "August"},
    {"septiembre", "September"},
    {"octubre", "October"},
    {"noviembre", "November"},
    {"diciembre", "December"},
    {"janvier", "January"},
    {"f\u00E9vrier", "February"},
    {"mars", "March"},
    {"avril", "April"},
    {"mai", "May"},
    {"juin", "June"},
    {"juillet", "July"},
    {"ao\u00FBt", "August"},
    {"septembre", "September"},
    {"octobre", "October"},
    {"novembre", "November"},
    {"d\u00E9cembre", "December"},
    {"f\u00E9v", "Feb"},
    {"avr", "Apr"},
    {"ao\u00FB", "Aug"},
    {"d\u00E9c", "Dec"},
    {"juin", "Jun"},
    {"juil", "Jul"},
    {"Januar", "January"},
    {"Februar", "February"},
    {"M\u00E4rz", "March"},
    {"MYE", "May"},
    {"Juni", "June"},
    {"Juli", "July"},
    {"Oktober", "October"},
    {"Dezember", "December"},
}};
constexpr size_t JanuarRow = 50;
constexpr size_t FebruarRow = 51;

// Bit per ASCII letter a to z, either case.
constexpr uint32_t LetterMask(std::string_view s) {
    uint32_t mask = 0;
    for (char c : s) {
        if (c >= 'a' && c <= 'z') mask |= 1u << (c - 'a');
        if (c >= 'A' && c <= 'Z') mask |= 1u << (c - 'A');
    }
    return mask;
}

constexpr std::array<uint32_t, 58> MonthRowMasks = [] {
    std::array<uint32_t, 58> masks{};
    for (size_t i = 0; i < MonthRows.size(); ++i) masks[i] = LetterMask(MonthRows[i].From);
    return masks;
}();

}  // namespace

// ---- unit-level ----

int32_t& DefaultYear() noexcept { return State().DefaultYear; }
int32_t StartupYear() noexcept { return State().StartupYear; }
std::string myShortDateFormat() { return State().PreferredDateFormat; }

void DateHelperInitialize() { State().Start(); }

void DateHelperFinalize() noexcept {
    auto& state = State();
    state.DateFormats.reset();
    state.DateSeparators.reset();
    state.PreferredDateFormat.clear();
    state.ConfirmedDateFormat.clear();
}

// ---- TDateHelper ----

void TDateHelper::SetPreferredDateFormat(std::string_view format) {
    State().PreferredDateFormat.assign(format);
}

void TDateHelper::SetConfirmedDateFormat(std::string_view format) {
    State().ConfirmedDateFormat.assign(format);
}

const std::string& TDateHelper::PreferredDateFormat() noexcept {
    return State().PreferredDateFormat;
}

const std::string& TDateHelper::ConfirmedDateFormat() noexcept {
    return State().ConfirmedDateFormat;
}

const TStrings& TDateHelper::GetDefaultDateFormats() {
    auto& state = State();
    if (!state.DateFormats)
        state.DateFormats = std::make_unique<TStrings>(SplitCommaText("m/d/y,d/m/y,y/m/d"));
    return *state.DateFormats;
}

int32_t TDateHelper::GetDateFormatIndex(std::string_view format) {
    if (format.empty()) {
        format = TrimView(State().PreferredDateFormat);
    }
    if (format.empty()) return -1;
    const char first =
        format[0] >= 'A' && format[0] <= 'Z' ? char(format[0] - 'A' + 'a') : format[0];
    const TStrings& orders = GetDefaultDateFormats();
    for (size_t i = 0; i < orders.size(); ++i)
        if (!orders[i].empty() && orders[i][0] == first) return int32_t(i);
    return -1;
}

std::string TDateHelper::GetDateFormatByIndex(int32_t index, const TStrings* list) {
    if (index < 0) index = 0;
    const TStrings& items = list != nullptr ? *list : GetDefaultDateFormats();
    return size_t(index) < items.size() ? items[size_t(index)] : std::string();
}

std::string TDateHelper::GetCurrentDateFormat() {
    return GetDateFormatByIndex(GetDateFormatIndex(std::string_view()));
}

const TStrings& TDateHelper::GetDateSeparators() {
    auto& state = State();
    if (!state.DateSeparators) {
        auto separators = std::make_unique<TStrings>();
        const char locale = FormatSettings().DateSeparator;
        // A byte outside ASCII is not a whole character: replacing it would cut letters apart.
        if (static_cast<unsigned char>(locale) < 0x80)
            separators->push_back(std::string(1, locale));
        for (const char* separator : {"/", "-", ".", "'"}) {
            bool held = false;
            for (const std::string& item : *separators) held = held || item == separator;
            if (!held) separators->push_back(separator);
        }
        state.DateSeparators = std::move(separators);
    }
    return *state.DateSeparators;
}

bool TDateHelper::ConvertDate(std::string_view text, TDate& date, std::string_view format,
                              int32_t year) {
    date = 0;
    try {
        if (ConvertDateSteps(text, date, format, year)) return true;
    } catch (...) {
        // Only an allocation can throw here; the caller sees a failed conversion.
    }
    date = 0;
    return false;
}

bool TDateHelper::ConvertDate(std::string_view text, TDate& date, int32_t year) {
    date = 0;
    try {
        return ConvertDate(text, date, GetCurrentDateFormat(), year);
    } catch (...) {
        date = 0;
        return false;
    }
}

bool TDateHelper::IsDate(std::string_view text) {
    TDate date = 0;
    return ConvertDate(text, date, 0);
}

int32_t TDateHelper::LocateMonth(std::string_view text) {
    try {
        const std::string upperText = AsciiUpper(text);
        const std::string_view upper = TrimView(upperText);
        if (Length(upper) < 3) return 0;
        const TFormatSettings& settings = FormatSettings();
        for (size_t i = 0; i < 12; ++i) {
            if (StartsWithUpper(upper, EnglishShortMonthNames[i]) ||
                StartsWithUpper(upper, EnglishLongMonthNames[i]) ||
                StartsWithUpper(upper, settings.ShortMonthNames[i]) ||
                StartsWithUpper(upper, settings.LongMonthNames[i]))
                return int32_t(i) + 1;
        }
    } catch (...) {
    }
    return 0;
}

std::string TDateHelper::MonthToEnglish(std::string_view text) {
    std::string result(text);
    // A row can only match when the text holds each ASCII letter of its name in some case.
    // Outside ASCII only U+017F (long s) and U+212A (Kelvin sign) fold to ASCII letters.
    uint32_t present = LetterMask(result);
    if (!IsAscii(result)) present |= LetterMask("sk");
    if (present == 0) return result;
    try {
        for (size_t i = 0; i < MonthRows.size(); ++i) {
            if ((MonthRowMasks[i] & present) != MonthRowMasks[i]) continue;
            // "Januar" and "Februar" must not lengthen an English name a second time.
            if (i == JanuarRow && FindCaseless(result, "JANUARY") != std::string::npos) continue;
            if (i == FebruarRow && FindCaseless(result, "FEBRUARY") != std::string::npos) continue;
            if (FindCaseless(result, MonthRows[i].From) == std::string::npos) continue;
            result = ReplaceFirstCaseless(result, MonthRows[i].From, MonthRows[i].To);
            present |= LetterMask(MonthRows[i].To);
        }
    } catch (...) {
    }
    return result;
}

// ---- guard ----

TDateHelperGuard::TDateHelperGuard(int32_t startupYear, int32_t defaultYear,
                                   std::string_view preferredDateFormat)
    : FStartupYear(State().StartupYear),
      FDefaultYear(State().DefaultYear),
      FPreferredDateFormat(State().PreferredDateFormat),
      FConfirmedDateFormat(State().ConfirmedDateFormat) {
    auto& state = State();
    state.StartupYear = startupYear;
    state.DefaultYear = defaultYear;
    state.PreferredDateFormat.assign(preferredDateFormat);
}

TDateHelperGuard::~TDateHelperGuard() {
    auto& state = State();
    state.StartupYear = FStartupYear;
    state.DefaultYear = FDefaultYear;
    state.PreferredDateFormat = std::move(FPreferredDateFormat);
    state.ConfirmedDateFormat = std::move(FConfirmedDateFormat);
}
