#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <system_error>

#include "model/TextLines.h"

// The most one read call asks for. Linux hands over at most 0x7ffff000 bytes a call whatever is
// asked, and other systems cap a call at INT_MAX, so a larger file always takes several.
inline constexpr size_t kLargestFileRead = size_t{1} << 30;

// A file's bytes, read once into a block this program owns (never mapped: another program may
// rewrite or shorten the file while its text is shown), not zero-filled before the read fills it.
// The read stops at the end of the file: a file that shrinks or grows while it is read gives what
// was read, at most its size when opened. Only a regular file is read; anything else is refused
// at once, without waiting for a writer or reading without end: a folder with "is a directory", a
// device such as /dev/zero or a FIFO with "invalid argument". Returns nullptr and sets error when
// the file cannot be read. largestRead bounds each read call; tests pass a few bytes to walk the
// loop over partial reads that a file above a gigabyte takes.
std::shared_ptr<const TTextBuffer> ReadTextFile(const std::filesystem::path& fileName,
                                                std::error_code& error,
                                                size_t largestRead = kLargestFileRead);

// Reads a statement file as the window does, in its three attempts (TextDecoding.h): by its
// byte-order mark, else UTF-8; then the system's code page; then, when no line came out,
// Windows-1252. A file that holds a byte-order mark and nothing else is an empty file. The lines
// share the file's buffer unless the text had to be decoded. Returns false, with error set, only
// when the file cannot be read.
bool LoadStatementLines(const std::filesystem::path& fileName, TTextLines& lines,
                        std::error_code& error);
