#pragma once

#include <string>
#include <string_view>

// Turns the bytes of a statement file into UTF-8 text, for the readers that load files themselves.

// s without a leading UTF-8 byte-order mark.
std::string_view WithoutUtf8Bom(std::string_view s) noexcept;
// UTF-8 with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string RepairUtf8(std::string_view s);
// UTF-16 (without its byte-order mark) as UTF-8; unpaired surrogates become U+FFFD and a
// final odd byte is dropped.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian);
// Windows-1252, the ANSI code page, as UTF-8; its five unassigned bytes keep their C1 code points.
std::string DecodeWindows1252(std::string_view bytes);
