// The window's three reading attempts on arbitrary file bytes: none throws or crashes, every
// line that comes out is valid UTF-8 with no line break inside, the first attempt takes valid
// UTF-8 unchanged, the second keeps every well-formed sequence of text that is nearly UTF-8,
// and the third always succeeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/TextDecoding.h"
#include "model/StrUtils.h"

namespace {

void CheckLines(const TTextLines& lines) {
    for (const std::string_view line : lines) {
        if (!IsValidUtf8(line)) __builtin_trap();
        if (line.find_first_of("\r\n") != std::string_view::npos) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto buffer = MakeTextBuffer(std::string(bytes));
    TTextLines first;
    const bool firstReads = LinesByByteOrderMark(buffer, first);
    if (firstReads)
        CheckLines(first);
    else if (!first.empty())
        __builtin_trap();
    const bool plainUtf8 = !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF") &&
                           !bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4));
    if (plainUtf8 && IsValidUtf8(bytes) && !firstReads) __builtin_trap();

    TTextLines second;
    const bool secondReads = LinesSystemCodePage(buffer, second);
    if (secondReads) {
        CheckLines(second);
        // Repairing keeps the number of lines: a break is never part of a bad sequence.
        const std::string_view body = WithoutUtf8Bom(bytes);
        if (second.size() != SplitLines(body).size()) __builtin_trap();
    } else if (!second.empty()) {
        __builtin_trap();
    }

    const TTextLines third = LinesAnsi(buffer);
    CheckLines(third);
    if (third.size() != SplitLines(bytes).size()) __builtin_trap();
    return 0;
}
