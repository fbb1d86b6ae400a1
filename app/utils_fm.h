#pragma once

#include <QLocale>
#include <QString>

// Small services of the desktop application around files, folders and the locale.

// The full path of the user's Downloads folder, without a trailing separator.
QString GetDownloadsFolder();

// The folder part of a file name with its trailing separator ("" for a bare name).
QString ExtractFilePath(const QString& fileName);
// The name after the last separator.
QString ExtractFileName(const QString& fileName);
// fileName with its extension replaced by ext, or ext appended when it has none.
QString ChangeFileExt(const QString& fileName, const QString& ext);

// Fills the process-wide format settings (separators, short date picture, month names) from
// a locale; the program calls it with the system locale at start-up.
void LoadFormatSettingsFromLocale(const QLocale& locale);

// The version text for an origin file: the base version, followed by "-" and the first 50
// characters of the file's first line (trimmed) when that is not empty. Never fails: a missing,
// empty or unreadable file gives the base version.
QString VersionWithOriginTag(const QString& baseVersion, const QString& originFileName);
