// The line splitter against the plain one that builds owned strings: the same lines for any
// bytes, and the owned strings handed back in turn give the same lines again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/StrUtils.h"
#include "model/TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte, when it is below 4, starts the lines that far into the buffer, as a
    // skipped byte-order mark does.
    const size_t offset = size > 0 && data[0] < 4 ? data[0] : 0;
    const TTextLines lines(MakeTextBuffer(std::string(text)), offset);
    const TStrings expected = offset <= size ? SplitLines(text.substr(offset)) : TStrings{};
    if (lines.size() != expected.size()) __builtin_trap();
    size_t i = 0;
    for (const std::string_view line : lines) {
        if (line != expected[i] || lines[i] != line) __builtin_trap();
        ++i;
    }
    const TTextLines again(expected);
    if (again.size() != expected.size()) __builtin_trap();
    for (size_t k = 0; k < again.size(); ++k)
        if (again[k] != expected[k]) __builtin_trap();
    return 0;
}
