#pragma once

#include <QLocale>
#include <QString>

#include "model/StrUtils.h"
#include "model/TextLines.h"

// Small services of the desktop application around files, folders and the locale.

// The full path of the user's Downloads folder, without a trailing separator.
QString GetDownloadsFolder();

// Fills the process-wide format settings (separators, short date picture, month names) from
// a locale; the program calls it with the system locale at start-up.
void LoadFormatSettingsFromLocale(const QLocale& locale);

// The version text for an origin file: the base version, followed by "-" and the first 50
// characters of the file's first line (trimmed) when that is not empty. Never fails: a missing,
// empty or unreadable file gives the base version.
QString VersionWithOriginTag(const QString& baseVersion, const QString& originFileName);

// Hands the heap's free pages back to the system. The allocator keeps what a large list or a
// large file's text freed for the process, so the memory of the largest load would stay with
// the program for the rest of its life; called after such a clear. Does nothing where the
// allocator has no such call.
void ReturnFreeHeapToSystem() noexcept;

// ---- reading a statement file's lines ----
// Lines are UTF-8, split at CR LF, LF or CR, views into one buffer per file (TextLines.h).

// The file as the window reads it: once, in the three attempts below, one after the other
// (TextFile.h). False, with lines empty, only when the file cannot be read at all, which
// includes anything that is not a regular file (a device, a FIFO, a folder).
bool LoadStatementFile(const QString& fileName, TTextLines& lines);

// Each attempt alone fills lines and returns true, or returns false when the file cannot be
// read or decoded; lines is then empty.
// The whole file, with its encoding taken from a byte-order mark (UTF-8, UTF-16, UTF-32) and
// UTF-8 otherwise; bytes that are not valid in that encoding fail.
bool LoadLinesDetectingBOM(const QString& fileName, TTextLines& lines);
// The file in the system's own code page (UTF-8 with bad bytes replaced, on Linux and macOS);
// fails on text with no well-formed UTF-8 sequence beyond ASCII, which is in another code page.
bool LoadLinesSystemCodePage(const QString& fileName, TTextLines& lines);
// The file as Windows-1252, the ANSI code page, which decodes every byte.
bool LoadLinesAnsi(const QString& fileName, TTextLines& lines);
