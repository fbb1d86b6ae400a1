#include "settings_helper.h"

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
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return false;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    if (negative)
        value = -value;
    // Hexadecimal spells the bit pattern, so 0xFFFFFFFF is -1 as the classic reader gives it.
    if (base == 16 && !negative && value > INT_MAX && value <= static_cast<long long>(UINT_MAX))
        value = static_cast<int>(static_cast<unsigned>(value));
    if (value < INT_MIN || value > INT_MAX)
        return false;
    result = static_cast<int>(value);
    return true;
}

bool ParseFloat(std::string_view text, double& result) {
    if (text.empty())
        return false;
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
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
    if (data.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(data);
    return !decoder.hasError();
}

std::unique_ptr<TStorage>& StorageInstance() {
    static std::unique_ptr<TStorage> instance;
    return instance;
}

} // namespace

struct TStorage::TIni {
    CSimpleIniA Ini{/*a_bIsUtf8=*/true, /*a_bMultiKey=*/false, /*a_bMultiLine=*/false};
    TIni() { Ini.SetSpaces(false); } // "key=value", as other INI writers of these files do
    // Set while the file on disk could not be read: it is kept until something is written.
    bool KeepUnreadFile = false;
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
        }
    }
    Flush();
}

void TStorage::ReleaseIni() {
    if (!FIni)
        return;
    // Released even when the write-back fails.
    const std::unique_ptr<TIni> ini = std::move(FIni);
    WriteBack(*ini);
}

void TStorage::Flush() {
    if (FIni)
        WriteBack(*FIni);
}

void TStorage::WriteBack(TIni& ini) const {
    if (ini.KeepUnreadFile)
        return;
    std::string text;
    if (ini.Ini.Save(text, /*a_bAddSignature=*/false) < 0)
        throw EStorageError("Cannot format the settings of " + Utf8(FIniFileName));
    // Written beside the target and renamed over it, so a crash or a full disk never leaves a
    // truncated settings file behind.
    QSaveFile file(FIniFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EStorageError("Cannot write settings file " + Utf8(FIniFileName) + ": " +
                            Utf8(file.errorString()));
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit())
        throw EStorageError("Cannot write settings file " + Utf8(FIniFileName) + ": " +
                            Utf8(file.errorString()));
}

QString TStorage::StorageFolder() const {
    const qsizetype slash = FIniFileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : FIniFileName.left(slash + 1);
}

bool TStorage::GetRaw(const QString& key, std::string& text) const {
    if (!FIni)
        return false;
    const char* value = FIni->Ini.GetValue(kSection, Utf8(key).c_str(), nullptr);
    if (!value)
        return false;
    text = value;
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
    if (!FIni)
        return;
    SetRaw(key, Utf8(value));
    Flush();
}

void TStorage::WriteInteger(const QString& key, int value) {
    if (!FIni)
        return;
    SetRaw(key, std::to_string(value));
    Flush();
}

void TStorage::WriteBoolean(const QString& key, bool value) {
    if (!FIni)
        return;
    SetRaw(key, value ? "1" : "0");
    Flush();
}

void TStorage::WriteFloat(const QString& key, double value) {
    if (!FIni)
        return;
    SetRaw(key, FloatText(value));
    Flush();
}

void TStorage::WriteDate(const QString& key, double value) { WriteFloat(key, value); }

void TStorage::DeleteValue(const QString& key) {
    if (!FIni)
        return;
    FIni->Ini.Delete(kSection, Utf8(key).c_str());
    FIni->KeepUnreadFile = false;
    Flush();
}

bool TStorage::ValueStored(const QString& key) const {
    std::string text;
    return GetRaw(key, text);
}

void TStorage::ReadStringList(const QString& key, QStringList& value) const {
    if (!FIni)
        return;
    QStringList items;
    const int count = ReadInteger(key, 0);
    const std::string section = std::string(kSection) + "_" + Utf8(key);
    for (int i = 0; i < count; ++i) {
        const char* item = FIni->Ini.GetValue(section.c_str(), std::to_string(i).c_str(), "");
        items.append(QString::fromUtf8(item));
    }
    value = std::move(items);
}

void TStorage::WriteStringList(const QString& key, const QStringList& value) {
    if (!FIni)
        return;
    const std::string section = std::string(kSection) + "_" + Utf8(key);
    if (value.isEmpty())
        FIni->Ini.Delete(kSection, Utf8(key).c_str());
    else
        SetRaw(key, std::to_string(value.size()));
    FIni->Ini.Delete(section.c_str(), nullptr);
    for (qsizetype i = 0; i < value.size(); ++i)
        FIni->Ini.SetValue(section.c_str(), std::to_string(i).c_str(), Utf8(value[i]).c_str());
    FIni->KeepUnreadFile = false;
    Flush();
}

TStorage& Storage() {
    auto& instance = StorageInstance();
    if (!instance)
        instance = std::make_unique<TStorage>();
    return *instance;
}

void InitStorage(const QString& productName) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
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
    if (!instance)
        return;
    try {
        instance->Flush();
    } catch (const EStorageError&) {
        // Program end: nobody is left to tell; the file keeps its last good content.
    }
    instance.reset();
}
