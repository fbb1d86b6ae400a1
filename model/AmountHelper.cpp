#include "model/AmountHelper.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "model/FormatSettings.h"
#include "model/StrUtils.h"

namespace {

constexpr double AmountLimit = 999999999999.99;

// Replaces every occurrence (or only the first); nothing is copied when from is absent.
void Replace(std::string& s, std::string_view from, std::string_view to, bool all = true) {
    if (s.find(from) == std::string::npos) return;
    s = all ? ReplaceAll(s, from, to) : ReplaceFirst(s, from, to);
}

void Remove(std::string& s, std::string_view from) { Replace(s, from, ""); }

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits with an optional leading minus and an optional point followed by digits.
bool IsPlainDecimal(std::string_view s) {
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    const size_t digitsStart = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == digitsStart) return false;
    if (i == s.size()) return true;
    if (s[i] != '.' || ++i == s.size()) return false;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i == s.size();
}

// A number whose digits are grouped by commas in threes, with an optional point and digits after
// them ("-2,891.22", "1,234,567"): the steps below would only drop the commas and put the locale's
// separator for the point. Does that in one pass; nothing when the text has another shape, or
// has no point under a comma locale, where the steps read "1,234" as 1.234.
std::optional<bool> ConvertGrouped(std::string_view s, double& value) {
    const char separator = FormatSettings().DecimalSeparator;
    std::array<char, 64> buffer;
    if (s.size() > buffer.size()) return std::nullopt;
    size_t n = 0;
    size_t i = 0;
    if (i < s.size() && s[i] == '-') buffer[n++] = s[i++];
    const size_t firstGroup = i;
    while (i < s.size() && i - firstGroup < 3 && IsDigit(s[i])) buffer[n++] = s[i++];
    if (i == firstGroup) return std::nullopt;
    size_t groups = 0;
    while (i < s.size() && s[i] == ',') {
        if (s.size() - i < 4 || !IsDigit(s[i + 1]) || !IsDigit(s[i + 2]) || !IsDigit(s[i + 3]))
            return std::nullopt;
        for (size_t k = 1; k <= 3; ++k) buffer[n++] = s[i + k];
        i += 4;
        ++groups;
    }
    if (groups == 0) return std::nullopt;
    if (i < s.size()) {
        if (s[i] != '.' || i + 1 == s.size()) return std::nullopt;
        buffer[n++] = separator;
        for (++i; i < s.size(); ++i) {
            if (!IsDigit(s[i])) return std::nullopt;
            buffer[n++] = s[i];
        }
    } else if (separator == ',') {
        return std::nullopt;
    }
    double number = 0;
    if (!TryStrToFloat(std::string_view(buffer.data(), n), number, separator) ||
        !std::isfinite(number) || number > AmountLimit)
        return false;
    value = number;
    return true;
}

bool ConvertSteps(std::string_view text, double& value, bool NoTrim, bool shortcuts) {
    const std::string_view trimmed = TrimView(text);
    if (shortcuts) {
        if (const std::optional<bool> grouped = ConvertGrouped(trimmed, value)) return *grouped;
    }
    if (shortcuts && IsPlainDecimal(trimmed)) {
        // Most statement amounts look like "-12.50": every step below would leave them as
        // they are, the point becoming the locale's separator, so read them directly.
        double number = 0;
        if (!TryStrToFloat(trimmed, number, '.') || !std::isfinite(number) || number > AmountLimit)
            return false;
        value = number;
        return true;
    }
    std::string s(trimmed);
    AsciiUpperInPlace(s);

    // Parentheses mark a negative amount wherever they stand.
    const bool negativeByParentheses =
        s.find('(') != std::string::npos && s.find(')') != std::string::npos;

    // U+0096: the en dash of Windows-1252 text that was read as Latin-1.
    Replace(s, "\u0096", "-");
    Remove(s, "--");
    Remove(s, "+");
    Remove(s, "(");
    Remove(s, ")");

    Remove(s, "US$");
    Remove(s, "\u00E2\u201A\u00AC");  // a UTF-8 euro sign read as Windows-1252
    Remove(s, "$");
    Remove(s, "\u20AC");
    Remove(s, "\u00A3");
    Remove(s, "\u00A5");
    Remove(s, "\u00C2");  // lead byte of a UTF-8 Latin-1 character read as Windows-1252
    Remove(s, "\u00A8");
    Remove(s, "\u00A4");
    Remove(s, "POS");

    // Debit and credit markers all make the amount negative, a credit "CR" included: that is
    // how the statements that use it mean it.
    if (EndsWith(s, " DR")) Replace(s, " DR", "-");
    if (EndsWith(s, "OD")) Replace(s, "OD", "-");
    if (EndsWith(s, " D")) Replace(s, " D", "-");
    Replace(s, " CR", "-", false);
    Remove(s, "KT");
    Remove(s, "\u00A0");
    Remove(s, "'");

    if (!s.empty() && s.back() == '-') s = "-" + s.substr(0, s.size() - 1);

    if (!NoTrim) {
        size_t start = 0;
        while (start < s.size() && !IsDigit(s[start]) && s[start] != '+' && s[start] != ',' &&
               s[start] != '-' && s[start] != '.')
            ++start;
        s.erase(0, start);
    }
    TrimInPlace(s);

    // Which of "." and "," is the decimal separator.
    const size_t dot = s.find('.');
    const size_t comma = s.find(',');
    const size_t space = s.find(' ');
    const bool hasDot = dot != std::string::npos;
    const bool hasComma = comma != std::string::npos;
    if (hasDot && hasComma && comma < dot) {
        Remove(s, ",");
    } else if (hasDot && hasComma) {
        Remove(s, ".");
        Replace(s, ",", ".");
    } else if (space != std::string::npos && hasComma && space < comma) {
        Remove(s, " ");
        Replace(s, ",", ".");
    } else if (hasComma && !hasDot) {
        // One, two or four characters after the comma make it decimal; three group
        // thousands. A currency code or word after the number does not count, so
        // "12,50 EUR" is twelve and a half and "1,234 EUR" still a thousand.
        const size_t lastDigit = s.find_last_of("0123456789");
        if (lastDigit != std::string::npos && lastDigit > comma) {
            const int32_t count = CharIndexOfByte(s, lastDigit) - CharIndexOfByte(s, comma);
            if (count == 1 || count == 2 || count == 4) Replace(s, ",", ".");
        }
    }

    const char separator = FormatSettings().DecimalSeparator;
    if (separator != ' ') Remove(s, " ");
    if (separator != ',') Remove(s, ",");
    if (separator != '.') Replace(s, ".", std::string_view(&separator, 1), false);

    if (!NoTrim) {
        // Trailing letters go, a trailing "E" of a currency code ("10.00 EUR") included.
        size_t end = s.size();
        while (end > 0 && !IsDigit(s[end - 1]) && s[end - 1] != '-' && s[end - 1] != separator)
            --end;
        s.resize(end);
    }

    // Exponent forms are not amounts.
    if (s.empty() || (s.size() == 1 && s[0] == separator) || s.find('E') != std::string::npos)
        return false;

    double number = 0;
    if (!TryStrToFloat(s, number, separator) || !std::isfinite(number) || number > AmountLimit)
        return false;
    value = negativeByParentheses && number > 0 ? -number : number;
    return true;
}

}  // namespace

namespace {

bool TryConvert(std::string_view text, double& value, bool NoTrim, bool shortcuts) noexcept {
    value = 0;
    try {
        if (ConvertSteps(text, value, NoTrim, shortcuts)) return true;
    } catch (...) {
        // Only an allocation can throw here; the caller sees a failed conversion.
    }
    value = 0;
    return false;
}

}  // namespace

bool TryConvertAmount(std::string_view text, double& value, bool NoTrim) noexcept {
    return TryConvert(text, value, NoTrim, true);
}

bool TryConvertAmountStepByStep(std::string_view text, double& value, bool NoTrim) noexcept {
    return TryConvert(text, value, NoTrim, false);
}

double ConvertAmount(std::string_view text) noexcept {
    double value = 0;
    TryConvertAmount(text, value, false);
    return value;
}
