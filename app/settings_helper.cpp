#include "app/settings_helper.h"

// The store keeps plain UTF-8 bytes; no wide-character variant is needed.
#define SI_NO_CONVERSION
// Debian ships the template bodies behind this switch; elsewhere it is unused.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kSection = "main";

std::string Utf8(const QString& s) { return s.toStdString(); }

// A whole number as the classic INI reader takes it: decimal, or hexadecimal after "0x" or "$",
// with an optional sign; anything else, or a value outside 32 bits, does not convert.
bool ParseInteger(std::string_view text, int& result) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (negative) value = -value;
    // Hexadecimal spells the bit pattern, so 0xFFFFFFFF is -1 as the classic reader gives it.
    if (base == 16 && !negative && value > INT_MAX && value <= static_cast<long long>(UINT_MAX))
        value = static_cast<int>(static_cast<unsigned>(value));
    if (value < INT_MIN || value > INT_MAX) return false;
    result = static_cast<int>(value);
    return true;
}

bool ParseFloat(std::string_view text, double& result) {
    if (text.empty()) return false;
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    result = value;
    return true;
}

std::string FloatText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// INI text must be UTF-8 without NUL bytes; anything else is not a settings file we wrote.
bool LooksLikeIniText(const QByteArray& data) {
    if (data.contains('\0')) return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works only when its result is converted; the error flag is set by that.
    const QString text = decoder.decode(data);
    return !decoder.hasError();
}

// The INI reader ends a value at a line break and trims blanks around it, so a value with a line
// break (a file name may hold one) would become new keys or sections on the next read. Such a
// value is stored in double quotes with C escapes; a plain value is stored as it is, so files of
// other INI writers keep reading the same.
bool NeedsQuotes(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == ' ' || text.front() == '\t' || text.front() == '"' || text.back() == ' ' ||
        text.back() == '\t')
        return true;
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string EncodeValue(std::string_view text) {
    if (!NeedsQuotes(text)) return std::string(text);
    std::string result = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\': result += "\\\\"; break;
        case '"': result += "\\\""; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\0': result += "\\0"; break;
        default: result += c;
        }
    }
    result += '"';
    return result;
}

// The reverse of EncodeValue; text that is not a well-formed quoted value is taken as it is.
std::string DecodeValue(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    std::string result;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '"') return std::string(text);
        if (c == '\\') {
            if (i + 2 >= text.size()) return std::string(text);
            switch (text[++i]) {
            case '\\': c = '\\'; break;
            case '"': c = '"'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case '0': c = '\0'; break;
            default: return std::string(text);
            }
        }
        result += c;
    }
    return result;
}

// Writes the file beside its target and renames it over it, so a crash or a full disk never leaves
// a truncated file behind. The writes are unbuffered: a buffered write that fails while the file
// is closed is not reported by the commit, which would then rename a truncated file into place.
void ReplaceFile(const QString& fileName, const char* data, qint64 size, const char* what) {
    QSaveFile file(fileName);
    const auto fail = [&](const QString& reason) {
        file.cancelWriting();
        throw EStorageError(what + Utf8(fileName) + ": " + Utf8(reason));
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail(file.errorString());
    while (size > 0) {
        // A short write carries no error; the next call meets the system's reason (a full disk).
        const qint64 written = file.write(data, size);
        if (written <= 0) fail(file.errorString());
        data += written;
        size -= written;
    }
    if (!file.commit()) fail(file.errorString());
}

std::unique_ptr<TStorage>& StorageInstance() {
    static std::unique_ptr<TStorage> instance;
    return instance;
}

}  // namespace

struct TStorage::TIni {
    CSimpleIniA Ini{/*a_bIsUtf8=*/true, /*a_bMultiKey=*/false, /*a_bMultiLine=*/false};
    TIni() { Ini.SetSpaces(false); }  // "key=value", as other INI writers of these files do
    // Set while the file on disk could not be read: it is kept until something is written.
    bool KeepUnreadFile = false;
    // Set until the first write replaces a file that could not be read: the old file is then
    // kept beside it as "<name>.bak", so whatever it held can still be recovered.
    bool BackUpUnreadFile = false;
    QByteArray UnreadData;  // its bytes, when it could be opened
    bool UnreadDataValid = false;
};

TStorage::TStorage() = default;

TStorage::~TStorage() {
    try {
        ReleaseIni();
    } catch (const EStorageError&) {
        // The last write-back failed; the file keeps its previous content.
    }
}

void TStorage::AssignFile(const QString& aFileName) {
    ReleaseIni();
    FIniFileName = aFileName;
    FIni = std::make_unique<TIni>();
    QFile file(aFileName);
    if (file.exists()) {
        bool readable = file.open(QIODevice::ReadOnly);
        QByteArray data;
        if (readable) {
            data = file.readAll();
            readable = file.error() == QFileDevice::NoError;
        }
        if (readable && LooksLikeIniText(data) &&
            FIni->Ini.LoadData(data.constData(), static_cast<size_t>(data.size())) >= 0) {
            // parsed
        } else {
            FIni->Ini.Reset();
            FIni->KeepUnreadFile = true;
            FIni->BackUpUnreadFile = true;
            FIni->UnreadDataValid = readable;
            if (readable) FIni->UnreadData = std::move(data);
        }
    }
    Flush();
}

void TStorage::ReleaseIni() {
    if (!FIni) return;
    // Released even when the write-back fails.
    const std::unique_ptr<TIni> ini = std::move(FIni);
    WriteBack(*ini);
}

void TStorage::Flush() {
    if (FIni) WriteBack(*FIni);
}

void TStorage::WriteBack(TIni& ini) const {
    if (ini.KeepUnreadFile) return;
    std::string text;
    if (ini.Ini.Save(text, /*a_bAddSignature=*/false) < 0)
        throw EStorageError("Cannot format the settings of " + Utf8(FIniFileName));
    if (ini.BackUpUnreadFile) {
        const QString backupName = FIniFileName + QStringLiteral(".bak");
        if (ini.UnreadDataValid) {
            // Copied, not moved, so the old file stays in place until the new one is complete.
            ReplaceFile(backupName, ini.UnreadData.constData(), ini.UnreadData.size(),
                        "Cannot keep the unreadable settings file as ");
        } else if (QFileInfo::exists(FIniFileName)) {
            // Its bytes could not be read, so the file itself becomes the copy.
            std::error_code error;
            std::filesystem::rename(QFile::encodeName(FIniFileName).toStdString(),
                                    QFile::encodeName(backupName).toStdString(), error);
            if (error)
                throw EStorageError("Cannot keep the unreadable settings file as " +
                                    Utf8(backupName) + ": " + error.message());
        }
        ini.BackUpUnreadFile = false;
        ini.UnreadData = QByteArray();
    }
    ReplaceFile(FIniFileName, text.data(), static_cast<qint64>(text.size()),
                "Cannot write settings file ");
}

QString TStorage::StorageFolder() const {
    const qsizetype slash = FIniFileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : FIniFileName.left(slash + 1);
}

bool TStorage::GetRaw(const QString& key, std::string& text) const {
    if (!FIni) return false;
    const char* value = FIni->Ini.GetValue(kSection, Utf8(key).c_str(), nullptr);
    if (!value) return false;
    text = DecodeValue(value);
    return true;
}

void TStorage::SetRaw(const QString& key, const std::string& text) {
    FIni->Ini.SetValue(kSection, Utf8(key).c_str(), text.c_str());
    FIni->KeepUnreadFile = false;
}

QString TStorage::ReadString(const QString& key, const QString& value) const {
    std::string text;
    return GetRaw(key, text) ? QString::fromStdString(text) : value;
}

int TStorage::ReadInteger(const QString& key, int value) const {
    std::string text;
    int result = 0;
    return GetRaw(key, text) && ParseInteger(text, result) ? result : value;
}

bool TStorage::ReadBoolean(const QString& key, bool value) const {
    return ReadInteger(key, value ? 1 : 0) != 0;
}

double TStorage::ReadFloat(const QString& key, double value) const {
    std::string text;
    double result = 0;
    return GetRaw(key, text) && ParseFloat(text, result) ? result : value;
}

double TStorage::ReadDate(const QString& key, double value) const { return ReadFloat(key, value); }

void TStorage::WriteString(const QString& key, const QString& value) {
    if (!FIni) return;
    SetRaw(key, EncodeValue(Utf8(value)));
    Flush();
}

void TStorage::WriteInteger(const QString& key, int value) {
    if (!FIni) return;
    SetRaw(key, std::to_string(value));
    Flush();
}

void TStorage::WriteBoolean(const QString& key, bool value) {
    if (!FIni) return;
    SetRaw(key, value ? "1" : "0");
    Flush();
}

void TStorage::WriteFloat(const QString& key, double value) {
    if (!FIni) return;
    SetRaw(key, FloatText(value));
    Flush();
}

void TStorage::WriteDate(const QString& key, double value) { WriteFloat(key, value); }

void TStorage::DeleteValue(const QString& key) {
    if (!FIni) return;
    FIni->Ini.Delete(kSection, Utf8(key).c_str());
    FIni->KeepUnreadFile = false;
    Flush();
}

bool TStorage::ValueStored(const QString& key) const {
    std::string text;
    return GetRaw(key, text);
}

void TStorage::ReadStringList(const QString& key, QStringList& value) const {
    if (!FIni) return;
    QStringList items;
    const int count = ReadInteger(key, 0);
    const std::string section = std::string(kSection) + "_" + Utf8(key);
    for (int i = 0; i < count; ++i) {
        const char* item = FIni->Ini.GetValue(section.c_str(), std::to_string(i).c_str(), "");
        items.append(QString::fromStdString(DecodeValue(item)));
    }
    value = std::move(items);
}

void TStorage::WriteStringList(const QString& key, const QStringList& value) {
    if (!FIni) return;
    const std::string section = std::string(kSection) + "_" + Utf8(key);
    if (value.isEmpty())
        FIni->Ini.Delete(kSection, Utf8(key).c_str());
    else
        SetRaw(key, std::to_string(value.size()));
    FIni->Ini.Delete(section.c_str(), nullptr);
    for (qsizetype i = 0; i < value.size(); ++i)
        FIni->Ini.SetValue(section.c_str(), std::to_string(i).c_str(),
                           EncodeValue(Utf8(value[i])).c_str());
    FIni->KeepUnreadFile = false;
    Flush();
}

TStorage& Storage() {
    auto& instance = StorageInstance();
    if (!instance) instance = std::make_unique<TStorage>();
    return *instance;
}

void InitStorage(const QString& productName) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    const QString fileName = productName + QStringLiteral(".ini");
    if (!QFileInfo::exists(base + fileName)) {
        base += QStringLiteral("Kestrelbay/");
        // A failure shows up at the first write of the file.
        QDir().mkpath(base);
    }
    Storage().AssignFile(base + fileName);
}

void FinalizeSettingsHelper() {
    auto& instance = StorageInstance();
    if (!instance) return;
    try {
        instance->Flush();
    } catch (const EStorageError&) {
        // Program end: nobody is left to tell; the file keeps its last good content.
    }
    instance.reset();
}
