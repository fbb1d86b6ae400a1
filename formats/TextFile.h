#pragma once

#include <filesystem>
#include <memory>
#include <system_error>

#include "model/TextLines.h"

// A file's bytes in one buffer: mapped read-only where the platform maps files, else read in
// one call into storage that is not zero-filled first. Only a regular file is read; anything
// else (a folder, a device such as /dev/zero, a FIFO) is refused at once, without waiting for
// a writer or reading without end. Returns nullptr and sets error when the file cannot be read.
std::shared_ptr<const TTextBuffer> ReadTextFile(const std::filesystem::path& fileName,
                                                std::error_code& error);

// Reads a statement file as the window does, in its three attempts (TextDecoding.h): by its
// byte-order mark, else UTF-8; then the system's code page; then, when no line came out,
// Windows-1252. The lines share the file's buffer unless the text had to be decoded. Returns
// false, with error set, only when the file cannot be read.
bool LoadStatementLines(const std::filesystem::path& fileName, TTextLines& lines,
                        std::error_code& error);
