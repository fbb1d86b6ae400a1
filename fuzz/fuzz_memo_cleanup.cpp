// Memo clean-up takes memo text straight from statements: any bytes must come back as a
// shorter-or-equal, trimmed text without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/ParserCommons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view memo(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = CleanupMemoForPayee(memo);
    // Phrases and dates are only ever removed.
    if (cleaned.size() > memo.size()) std::abort();
    if (!cleaned.empty() && (static_cast<unsigned char>(cleaned.front()) <= 0x20 ||
                             static_cast<unsigned char>(cleaned.back()) <= 0x20)) {
        std::abort();
    }
    return 0;
}
