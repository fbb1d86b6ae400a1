// Reads arbitrary bytes with the OFX reader, then exports what was read as a whole document
// (bank, card, investment and the remaining bank codes, each a message set) and reads the
// document back: without a limit, every row with money must come back, and every buy or sale
// must name a security, by id and type, that the document's security list holds. The first
// byte picks a limit and whether accounts carry mapping targets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/OFXExport.h"
#include "formats/OFXParser.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"
#include "tests/formats/OFXRoundTripSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const uint8_t knobs = size > 0 ? data[0] : 0;
    std::vector<std::unique_ptr<TParsedTransaction>> loaded;
    TOFXParser::ParseStrings(
        SplitLines(text), "fuzz.ofx", nullptr,
        [&loaded](std::unique_ptr<TParsedTransaction> t) { loaded.push_back(std::move(t)); });
    if (knobs & 0x80) {
        // Mapping targets as the window's rows would set them.
        for (const auto& t : loaded)
            if (TParsedAccount* account = t->Account()) {
                account->TargetAccountRawType() = (knobs & 0x40) ? "VISA" : "INVESTMENT";
                account->TargetAccountID() = "T-1";
            }
    }
    const int32_t limit = knobs & 0x0F;
    TStrings document;
    TOFXParser::AddOFXHeader(document, "");
    int32_t counter = 0;
    const std::vector<std::vector<TAccountTypeCode>> sets = {{1}, {2}, {4}, {0, 3, 5, 6, 7, 8}};
    for (const auto& types : sets) {
        const int32_t before = counter;
        PrepareOFXAccountType(document, loaded, types, limit, counter);
        if (counter < before || counter > before + static_cast<int32_t>(loaded.size()))
            __builtin_trap();
    }
    TOFXParser::AddOFXFooter(document);
    // A buy or sale always names its security, by id and type, and the list holds it.
    const std::string unpaired = ofxwriter_roundtrip::UnpairedSecurity(document);
    if (!unpaired.empty()) {
        std::fprintf(stderr, "security not paired: %s\n", unpaired.c_str());
        __builtin_trap();
    }
    std::vector<std::unique_ptr<TParsedTransaction>> back;
    TOFXParser::ParseStrings(
        document, "export.ofx", nullptr,
        [&back](std::unique_ptr<TParsedTransaction> t) { back.push_back(std::move(t)); });
    // Without a limit every row with money comes back (the reader makes no split parents).
    if (limit == 0) {
        size_t withMoney = 0;
        for (const auto& t : loaded) withMoney += t->AmountIn() != 0 || t->AmountOut() != 0;
        if (back.size() != withMoney) __builtin_trap();
    }
    back.clear();
    loaded.clear();
    ParsedTransactionShutdown();
    return 0;
}
