#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "model/TextLines.h"

// Turns the bytes of a statement file into UTF-8 text: the window's three reading attempts, and
// the decoders for the readers that load files themselves.

// s without a leading UTF-8 byte-order mark.
std::string_view WithoutUtf8Bom(std::string_view s) noexcept;
// UTF-8 with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view s);
// UTF-16 (without its byte-order mark) as UTF-8; unpaired surrogates become U+FFFD and a
// final odd byte is dropped.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian);
// UTF-16 (without its byte-order mark) as UTF-8 into out; false, with out empty, on an unpaired
// surrogate or a final odd byte.
bool DecodeUtf16Strict(std::string_view bytes, bool bigEndian, std::string& out);
// UTF-32 (without its byte-order mark) as UTF-8 into out; false, with out empty, on a value
// that is no Unicode scalar value or a length that is not a multiple of four.
bool DecodeUtf32Strict(std::string_view bytes, bool bigEndian, std::string& out);
// Windows-1252, the ANSI code page, as UTF-8; its five unassigned bytes keep their C1 code points.
std::string DecodeWindows1252(std::string_view bytes);

// ---- the window's reading attempts ----
// Each gives the file's lines and true, or false with lines empty when the bytes are not valid
// in its encoding. Lines share the file's buffer where the text needs no decoding.

// First attempt: the encoding a byte-order mark names (UTF-8, UTF-16 or UTF-32, either byte
// order), UTF-8 without one; fails on any sequence not valid in that encoding.
bool LinesByByteOrderMark(const std::shared_ptr<const TTextBuffer>& bytes, TTextLines& lines);
// Second attempt: the system's code page, a plain text read. On Linux and macOS that is UTF-8:
// a leading UTF-8 byte-order mark is skipped, every well-formed sequence is kept and every byte
// that starts none becomes U+FFFD (RepairUtf8), so a good character never changes because of a
// bad one elsewhere. Fails only when the text is not valid UTF-8, holds not one well-formed
// multi-byte sequence and no UTF-8 byte-order mark: it is then in another code page, which the
// third attempt reads.
// On Windows the system's code page is the ANSI one, Windows-1252.
bool LinesSystemCodePage(const std::shared_ptr<const TTextBuffer>& bytes, TTextLines& lines);
// Third attempt: Windows-1252, the ANSI code page, which decodes every byte.
TTextLines LinesAnsi(const std::shared_ptr<const TTextBuffer>& bytes);
