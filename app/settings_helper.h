#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// The application's settings: one INI file, every value in the section "main".

// Raised when the settings file cannot be written; the file on disk is then left as it was.
class EStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStorage final {
public:
    TStorage();
    // Writes the file back one last time; a failure here is swallowed (a destructor cannot report).
    ~TStorage();
    TStorage(const TStorage&) = delete;
    TStorage& operator=(const TStorage&) = delete;

    // Releases the previous file, reads aFileName when it exists and writes it back at once, so
    // the file exists from then on. A file that cannot be read or is not UTF-8 INI text is not
    // overwritten before the first write operation, which first keeps it as "<name>.bak"
    // (replacing an older copy); its values read as absent.
    void AssignFile(const QString& aFileName);
    // Writes the file back and drops it; afterwards reads give defaults and writes do nothing.
    void ReleaseIni();
    // Replaces the whole file atomically with the content in memory; throws EStorageError, whose
    // text ends with the system's reason.
    void Flush();

    const QString& FileName() const noexcept { return FIniFileName; }
    // The folder of the file, with its trailing separator.
    QString StorageFolder() const;

    // Each read returns value when the key is absent, its text does not convert, or no file is
    // assigned. Whole numbers may be decimal or "0x" hexadecimal; a Boolean is any whole number,
    // non-zero meaning true.
    QString ReadString(const QString& key, const QString& value) const;
    int ReadInteger(const QString& key, int value) const;
    bool ReadBoolean(const QString& key, bool value) const;
    double ReadFloat(const QString& key, double value) const;
    double ReadDate(const QString& key, double value) const;

    // Each write sets the value and rewrites the file before it returns (nothing without a file).
    // Any text reads back exactly: one with a line break, a NUL, blanks at either end or a
    // leading double quote is stored quoted, with backslash escapes.
    void WriteString(const QString& key, const QString& value);
    void WriteInteger(const QString& key, int value);
    void WriteBoolean(const QString& key, bool value);
    void WriteFloat(const QString& key, double value);
    void WriteDate(const QString& key, double value);
    void DeleteValue(const QString& key);
    bool ValueStored(const QString& key) const;

    // A list under key K: the item count under K in "main", the items under "0", "1", ... in the
    // section "main_K". Reading replaces value's items (an absent key gives none); without a file
    // value is left untouched.
    void ReadStringList(const QString& key, QStringList& value) const;
    // An empty list removes K and its section; the file is written once for the whole list.
    void WriteStringList(const QString& key, const QStringList& value);

private:
    struct TIni;
    void WriteBack(TIni& ini) const;
    void SetRaw(const QString& key, const std::string& text);
    bool GetRaw(const QString& key, std::string& text) const;

    QString FIniFileName;
    std::unique_ptr<TIni> FIni;
};

// The process-wide store, created with no file on the first call.
TStorage& Storage();
// Chooses the settings file for the product and assigns it to Storage(): "<name>.ini" directly in
// the user's data folder when it lies there, else in its subfolder "Kestrelbay" (created).
void InitStorage(const QString& productName);
// The unit's end step: flushes and frees the store when it was created.
void FinalizeSettingsHelper();
