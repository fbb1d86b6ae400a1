#include "ReportFormat.h"

#include "FormatSettings.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

namespace {

// Exact decimal digits of |value| up to 60 places: every double of 2^-7 or more has no more than
// 59 fraction digits, and smaller ones are far from any rounding tie at two places.
std::string ExactDigits(double value) {
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed, 60);
    return {buffer.data(), result.ptr};
}

// Adds one unit in the last place to a string of decimal digits, growing it on a carry out.
void IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

QString GroupThousands(const std::string& integerDigits, QChar thousandSeparator) {
    QString result;
    result.reserve(static_cast<qsizetype>(integerDigits.size() * 4 / 3 + 1));
    const size_t count = integerDigits.size();
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0) result += thousandSeparator;
        result += QLatin1Char(integerDigits[i]);
    }
    return result;
}

}  // namespace

QString FormatReportNumber(double value, int decimals, QChar decimalSeparator, QChar thousandSeparator) {
    if (!std::isfinite(value)) return QString::number(value);
    const std::string exact = ExactDigits(value);
    const size_t point = exact.find('.');
    // All kept digits in one string, so a carry runs from the decimals into the integer part.
    std::string digits = exact.substr(0, point) + exact.substr(point + 1, static_cast<size_t>(decimals));
    if (exact[point + 1 + static_cast<size_t>(decimals)] >= '5') IncrementDigits(digits);
    const size_t integerLength = digits.size() - static_cast<size_t>(decimals);
    const bool isZero = digits.find_first_not_of('0') == std::string::npos;
    QString result = (value < 0 && !isZero) ? QStringLiteral("-") : QString();
    result += GroupThousands(digits.substr(0, integerLength), thousandSeparator);
    if (decimals > 0) {
        result += decimalSeparator;
        result += QLatin1String(digits.substr(integerLength).c_str());
    }
    return result;
}

QString FormatReportPlainNumber(double value, QChar decimalSeparator) {
    if (!std::isfinite(value)) return QString::number(value);
    std::array<char, 400> buffer{};
    // Rounding to 15 significant digits first hides the binary noise of sums (0.1 + 0.2).
    auto rounded = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific, 14);
    double shown = 0;
    std::from_chars(buffer.data(), rounded.ptr, shown);
    if (shown == 0) shown = 0;  // no "-0"
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), shown, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

QString FormatReportDate(double day, const QString& picture, QChar dateSeparator) {
    using namespace std::chrono;
    // Day numbers of 1 January 0001 and 31 December 9999.
    if (!std::isfinite(day) || day <= -693594 || day >= 2958466) return {};
    const year_month_day date{sys_days{1899y / December / 30} + days{static_cast<int>(std::trunc(day))}};
    const int yearValue = static_cast<int>(date.year());
    const int monthValue = static_cast<int>(static_cast<unsigned>(date.month()));
    const int dayValue = static_cast<int>(static_cast<unsigned>(date.day()));

    QString result;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar c = picture[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = picture.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? picture.size() : close;
            result += picture.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower != u'y' && lower != u'm' && lower != u'd') {
            result += c == u'/' ? dateSeparator : c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < picture.size() && picture[i + run].toLower() == lower) ++run;
        i += run;
        if (lower == u'y') {
            result += run >= 3 ? QStringLiteral("%1").arg(yearValue, 4, 10, QLatin1Char('0'))
                               : QStringLiteral("%1").arg(yearValue % 100, 2, 10, QLatin1Char('0'));
        } else if (lower == u'd') {
            result += QStringLiteral("%1").arg(dayValue, run >= 2 ? 2 : 1, 10, QLatin1Char('0'));
        } else if (run <= 2) {
            result += QStringLiteral("%1").arg(monthValue, static_cast<int>(run), 10, QLatin1Char('0'));
        } else {
            const TFormatSettings& settings = FormatSettings();
            const std::string& name = (run == 3 ? settings.ShortMonthNames : settings.LongMonthNames)
                [static_cast<size_t>(monthValue - 1)];
            result += name.empty() ? QStringLiteral("%1").arg(monthValue, 2, 10, QLatin1Char('0'))
                                   : QString::fromStdString(name);
        }
    }
    return result;
}
