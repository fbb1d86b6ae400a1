#include "utils_fm.h"

#include "TextDecoding.h"

#include "FormatSettings.h"
#include "QtBridge.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <optional>

QString GetDownloadsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString ExtractFilePath(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : fileName.left(slash + 1);
}

QString ExtractFileName(const QString& fileName) {
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ChangeFileExt(const QString& fileName, const QString& ext) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? fileName.left(dot) : fileName) + ext;
}

namespace {

// A single-byte separator for the core; a locale whose separator is not ASCII (a no-break space
// as thousands separator) gets the nearest ASCII one.
char AsciiSeparator(const QString& text, char fallback) {
    if (text.size() == 1 && text[0].unicode() > 0x20 && text[0].unicode() < 0x7F)
        return static_cast<char>(text[0].unicode());
    return fallback;
}

// Cuts text to its first count code points, never between the halves of a surrogate pair.
QString LeftCodePoints(const QString& text, int count) {
    qsizetype units = 0;
    for (int n = 0; n < count && units < text.size(); ++n)
        units += text[units].isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

// Trims every character up to U+0020 at both ends, as the core's Trim does.
QString TrimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 0x20)
        ++first;
    while (last > first && text[last - 1].unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

} // namespace

void LoadFormatSettingsFromLocale(const QLocale& locale) {
    TFormatSettings& settings = FormatSettings();
    settings.DecimalSeparator = AsciiSeparator(locale.decimalPoint(), '.');
    const char thousands = AsciiSeparator(locale.groupSeparator(), ' ');
    settings.ThousandSeparator = thousands == settings.DecimalSeparator ? ' ' : thousands;
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    settings.ShortDateFormat = ToStdString(shortDate);
    settings.DateSeparator = '/';
    for (const QChar c : shortDate) {
        if (!c.isLetter() && c != QLatin1Char('\'')) {
            settings.DateSeparator = AsciiSeparator(QString(c), '/');
            break;
        }
    }
    for (int month = 1; month <= 12; ++month) {
        settings.LongMonthNames[month - 1] = ToStdString(locale.monthName(month, QLocale::LongFormat));
        settings.ShortMonthNames[month - 1] =
            ToStdString(locale.monthName(month, QLocale::ShortFormat));
    }
}

QString VersionWithOriginTag(const QString& baseVersion, const QString& originFileName) {
    QFile file(originFileName);
    if (!file.open(QIODevice::ReadOnly))
        return baseVersion;
    QByteArray line = file.readLine(64 * 1024);
    if (file.error() != QFileDevice::NoError)
        return baseVersion;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // The tag is written by a packaging step in the system's own code page.
    QStringDecoder decoder(QStringDecoder::System);
    const QString tag = TrimControls(LeftCodePoints(decoder.decode(line), 50));
    return tag.isEmpty() ? baseVersion : baseVersion + QLatin1Char('-') + tag;
}

// ---- reading a statement file's lines ----

namespace {

bool ReadWholeFile(const QString& fileName, std::string& data) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    data.resize(static_cast<size_t>(size));
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(data.data() + done, size - done);
        if (got <= 0)
            break;
        done += got;
    }
    if (done != size || file.error() != QFileDevice::NoError)
        return false;
    // A file that grew while it was read (or reports no size, as a pipe does) is read to its end.
    const QByteArray rest = file.readAll();
    data.append(rest.constData(), static_cast<size_t>(rest.size()));
    return file.error() == QFileDevice::NoError;
}

bool DecodeToUtf8(QStringDecoder& decoder, std::string_view bytes, std::string& text) {
    const QString decoded =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return false;
    text = decoded.toStdString();
    return true;
}

} // namespace

bool LoadLinesDetectingBOM(const QString& fileName, TStrings& lines) {
    lines.clear();
    std::string data;
    if (!ReadWholeFile(fileName, data))
        return false;
    const std::string_view bytes(data);
    std::optional<QStringConverter::Encoding> wide;
    size_t bomLength = 0;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bomLength = 3;
    } else if (bytes.starts_with(std::string_view("\xFF\xFE\x00\x00", 4))) {
        wide = QStringConverter::Utf32LE, bomLength = 4;
    } else if (bytes.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) {
        wide = QStringConverter::Utf32BE, bomLength = 4;
    } else if (bytes.starts_with("\xFF\xFE")) {
        wide = QStringConverter::Utf16LE, bomLength = 2;
    } else if (bytes.starts_with("\xFE\xFF")) {
        wide = QStringConverter::Utf16BE, bomLength = 2;
    }
    if (wide) {
        QStringDecoder decoder(*wide, QStringConverter::Flag::Stateless);
        std::string text;
        if (!DecodeToUtf8(decoder, bytes.substr(bomLength), text))
            return false;
        lines = SplitLines(text);
        return true;
    }
    // UTF-8, the common case, is checked in place and split without a round trip through UTF-16.
    const std::string_view text = bytes.substr(bomLength);
    if (!IsValidUtf8(text))
        return false;
    lines = SplitLines(text);
    return true;
}

bool LoadLinesSystemCodePage(const QString& fileName, TStrings& lines) {
    lines.clear();
    std::string data;
    if (!ReadWholeFile(fileName, data))
        return false;
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    std::string text;
    if (!DecodeToUtf8(decoder, data, text))
        return false;
    lines = SplitLines(text);
    return true;
}

bool LoadLinesAnsi(const QString& fileName, TStrings& lines) {
    lines.clear();
    std::string data;
    if (!ReadWholeFile(fileName, data))
        return false;
    lines = SplitLines(DecodeWindows1252(data));
    return true;
}
