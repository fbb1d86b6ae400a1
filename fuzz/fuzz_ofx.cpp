// Feeds arbitrary bytes, split into lines as the window splits a file, to the OFX reader.
// Every account, transaction and security it leaves behind is released after each input, so
// memory stays bounded across runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/OFXParser.h"
#include "model/ParsedTransaction.h"
#include "model/TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TTextLines lines{std::string(text)};
    std::vector<std::unique_ptr<TParsedTransaction>> kept;
    int32_t calls = 0;
    // The first byte picks how the callbacks behave: keep everything, stop reading after a
    // few steps, stop delivering, or leave the callbacks out.
    const uint8_t mode = size > 0 ? data[0] % 4 : 0;
    TLoadCallback load = [&](int32_t loadmode, int32_t) {
        ++calls;
        const bool stopReading = mode == 1 && loadmode == 1 && calls > 40;
        const bool stopDelivering = mode == 2 && loadmode == 1 && kept.size() >= 3;
        return !stopReading && !stopDelivering;
    };
    TImportItemCallback view = [&](std::unique_ptr<TParsedTransaction> t) {
        if (kept.size() % 2 == 0) {
            kept.push_back(std::move(t));
        }
    };
    if (mode == 3) {
        load = nullptr;
        view = nullptr;
    }
    const int32_t count = TOFXParser::ParseStrings(lines, "fuzz.ofx", load, view);
    if (count < 0 || kept.size() > static_cast<size_t>(count)) {
        __builtin_trap();
    }
    kept.clear();
    ParsedTransactionShutdown();
    return 0;
}
