#include "app/report/ReportFormat.h"

#include "app/QtBridge.h"
#include "model/DateUtils.h"
#include "model/FormatSettings.h"
#include "model/StrUtils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// Adds text to a picture of the model's date formatting as literal text: in double quotes, and a
// double quote itself in single quotes. Empty text still writes "" so that it keeps two runs of the
// same letter apart, as it does in the report's picture.
void AppendLiteral(std::string& picture, std::string_view text) {
    size_t start = 0;
    do {
        const size_t quote = std::min(text.find('"', start), text.size());
        picture += '"';
        picture.append(text.substr(start, quote - start));
        picture += '"';
        if (quote < text.size()) picture += "'\"'";
        start = quote + 1;
    } while (start < text.size());
}

}  // namespace

QString FormatReportNumber(double value, int decimals, QChar decimalSeparator,
                           QChar thousandSeparator) {
    if (!std::isfinite(value)) return QString::number(value);
    std::string picture = "#,##0";
    if (decimals > 0) picture.append(1, '.').append(static_cast<size_t>(decimals), '0');
    // The model takes one byte per separator; the report's may be any character, so they are put
    // in place of the ASCII ones afterwards.
    QString text = QString::fromLatin1(FormatFloat(picture, value, '.', ','));
    for (QChar& c : text) {
        if (c == u'.')
            c = decimalSeparator;
        else if (c == u',')
            c = thousandSeparator;
    }
    return text;
}

QString FormatReportPlainNumber(double value, QChar decimalSeparator) {
    if (!std::isfinite(value)) return QString::number(value);
    std::array<char, 400> buffer{};
    // Rounding to 15 significant digits first hides the binary noise of sums (0.1 + 0.2).
    auto rounded = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::scientific, 14);
    double shown = 0;
    std::from_chars(buffer.data(), rounded.ptr, shown);
    if (shown == 0) shown = 0;  // no "-0"
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), shown,
                                      std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

QString FormatReportDate(double day, const QString& picture, QChar dateSeparator) {
    // Day numbers of 1 January 0001 and 31 December 9999.
    if (!std::isfinite(day) || day <= -693594 || day >= 2958466) return {};

    // The report's picture becomes one for the model's FormatDateTime: each run of y, m or d turns
    // into the model's letters, month names and everything else into literal text, so that no
    // letter of the model's time fields (h, n, s, z) is read from the report's text.
    std::string modelPicture;
    qsizetype i = 0;
    while (i < picture.size()) {
        const QChar c = picture[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = picture.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? picture.size() : close;
            AppendLiteral(modelPicture, ToStdString(picture.mid(i + 1, end - i - 1)));
            i = end + 1;
            continue;
        }
        const QChar lower = c.toLower();
        if (lower != u'y' && lower != u'm' && lower != u'd') {
            AppendLiteral(modelPicture, ToStdString(QString(c == u'/' ? dateSeparator : c)));
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < picture.size() && picture[i + run].toLower() == lower) ++run;
        i += run;
        if (lower == u'y') {
            modelPicture += run >= 3 ? "yyyy" : "yy";
        } else if (lower == u'd') {
            modelPicture += run >= 2 ? "dd" : "d";
        } else if (run <= 2) {
            modelPicture += run == 2 ? "mm" : "m";
        } else {
            int32_t year = 0, month = 0, dayOfMonth = 0;
            DecodeDate(std::trunc(day), year, month, dayOfMonth);
            const TFormatSettings& settings = FormatSettings();
            const std::string& name =
                (run == 3 ? settings.ShortMonthNames
                          : settings.LongMonthNames)[static_cast<size_t>(month - 1)];
            if (name.empty())
                modelPicture += "mm";
            else
                AppendLiteral(modelPicture, name);
        }
    }
    // Whole days only: the report ignores the time of day, which the model would round.
    return ToQString(FormatDateTime(modelPicture, std::trunc(day)));
}
