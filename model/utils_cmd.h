#pragma once

#include "model/StrUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

// Small stateless helpers shared by the writers and the window's operations.

// A plain function applied to each item by join; a null value leaves items unchanged.
// FullUpper, AsciiUpper and Trim fit it directly.
using TPrepareFunction = std::string (*)(std::string_view s);

// whenTrue when condition holds, else whenFalse.
std::string iif(bool condition, std::string_view whenTrue, std::string_view whenFalse);
// The items in order, each passed through prepare when it is given, with separator between
// neighbours only; "" for an empty list.
std::string join(std::string_view separator, const TStrings& list,
                 TPrepareFunction prepare = nullptr);
// The larger of a and b.
int32_t maxint(int32_t a, int32_t b) noexcept;
// 32-bit FNV-1a hash of the bytes of s (UTF-8, no terminator).
uint32_t FNV1aHash32(std::string_view s) noexcept;
// FNV1aHash32 as unsigned decimal digits, without sign or leading zeros.
std::string FNV1aHash(std::string_view s);
