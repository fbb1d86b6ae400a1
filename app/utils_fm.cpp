/*
 * Gathers small desktop services: the Downloads path, handing free heap back to the system,
 * filling the process-wide format settings from a locale, tagging a version with an origin file's
 * first line, and loading a statement file's lines. The single-attempt loaders clear lines, read
 * the file once through ReadTextFile into a shared buffer, and pass that buffer to one decoder.
 */
#include "app/utils_fm.h"

#include "formats/TextDecoding.h"
#include "formats/TextFile.h"

#include "app/QtBridge.h"
#include "model/FormatSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

QString GetDownloadsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    return folder;
}

void ReturnFreeHeapToSystem() noexcept {
#if defined(__GLIBC__)
    // With a pad of 0, glibc keeps no spare memory at the top of the heap.
    malloc_trim(0);
#endif
}

namespace {

// A single-byte separator for the core; a locale whose separator is not ASCII (a no-break space
// as thousands separator) gets the nearest ASCII one.
char AsciiSeparator(const QString& text, char fallback) {
    // Only one printable ASCII character counts: "," gives ','; a blank (0x20) or a no-break space
    // gives the fallback.
    if (text.size() == 1 && text[0].unicode() > 0x20 && text[0].unicode() < 0x7F)
        return static_cast<char>(text[0].unicode());
    return fallback;
}

}  // namespace

void LoadFormatSettingsFromLocale(const QLocale& locale) {
    TFormatSettings& settings = FormatSettings();
    settings.DecimalSeparator = AsciiSeparator(locale.decimalPoint(), '.');
    const char thousands = AsciiSeparator(locale.groupSeparator(), ' ');
    // Equal separators would make numbers ambiguous: a non-ASCII decimal point falls back to '.',
    // so a '.' group separator becomes a blank.
    settings.ThousandSeparator = thousands == settings.DecimalSeparator ? ' ' : thousands;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    settings.ShortDateFormat = ToStdString(shortDate);
    settings.DateSeparator = '/';
    // The first character that is neither a letter nor a quote is the separator: "dd.MM.yyyy"
    // gives '.'; a picture without one keeps '/'.
    for (const QChar c : shortDate) {
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            settings.DateSeparator = AsciiSeparator(QString(c), '/');
            break;
        }
    }
    for (int month = 1; month <= 12; ++month) {
        settings.LongMonthNames[month - 1] =
            ToStdString(locale.monthName(month, QLocale::LongFormat));
        settings.ShortMonthNames[month - 1] =
            ToStdString(locale.monthName(month, QLocale::ShortFormat));
    }
}

QString VersionWithOriginTag(const QString& baseVersion, const QString& originFileName) {
    QFile file(originFileName);
    if (!file.open(QIODevice::ReadOnly)) return baseVersion;
    // Only the first line is read, at most 64 KiB of it.
    QByteArray line = file.readLine(64 * 1024);
    if (file.error() != QFileDevice::NoError) return baseVersion;
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    // The tag is written by a packaging step in the system's own code page.
    QStringDecoder decoder(QStringDecoder::System);
    // The text is cut to 50 characters before trimming, so a tag can be shorter than 50.
    const QString tag = ToQString(Trim(LeftChars(ToStdString(decoder.decode(line)), 50)));
    return tag.isEmpty() ? baseVersion : baseVersion + QLatin1Char('-') + tag;
}

// ---- reading a statement file's lines ----

namespace {

// The error code is dropped; a null buffer is the only failure sign callers check.
std::shared_ptr<const TTextBuffer> ReadBytes(const QString& fileName) {
    std::error_code error;
    return ReadTextFile(QFileInfo(fileName).filesystemFilePath(), error);
}

}  // namespace

bool LoadStatementFile(const QString& fileName, TTextLines& lines) {
    std::error_code error;
    return LoadStatementLines(QFileInfo(fileName).filesystemFilePath(), lines, error);
}

bool LoadLinesDetectingBOM(const QString& fileName, TTextLines& lines) {
    lines = TTextLines();
    const auto bytes = ReadBytes(fileName);
    return bytes && LinesByByteOrderMark(bytes, lines);
}

bool LoadLinesSystemCodePage(const QString& fileName, TTextLines& lines) {
    lines = TTextLines();
    const auto bytes = ReadBytes(fileName);
    return bytes && LinesSystemCodePage(bytes, lines);
}

bool LoadLinesAnsi(const QString& fileName, TTextLines& lines) {
    lines = TTextLines();
    const auto bytes = ReadBytes(fileName);
    if (!bytes) return false;
    lines = LinesAnsi(bytes);
    return true;
}
