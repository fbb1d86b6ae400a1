// The QIF reader takes statement files as they come. The first byte picks the date order,
// which optional callbacks are given, and whether the receiver stops or throws part-way;
// the rest is the file's text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/QIFParser.h"
#include "model/ParsedTransaction.h"
#include "model/TextLines.h"

namespace {

// It is thrown from the item receiver to act as a receiver that fails part-way, and it is caught
// only around ParseStrings.
struct TStopReading : std::runtime_error {
    TStopReading() : std::runtime_error("stop") {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const TTextLines lines(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    // The empty order is one of the four choices picked by flags & 3.
    static const std::array<std::string, 4> Orders = {"m/d/y", "d/m/y", "y/m/d", ""};

    std::vector<std::unique_ptr<TParsedTransaction>> items;
    std::vector<std::unique_ptr<TParsedTransaction>> memorized;
    std::vector<std::unique_ptr<TParsedCategory>> categories;
    int32_t progressCalls = 0;
    int32_t loadEnds = 0;
    const bool stopEarly = (flags & 0x20) != 0;
    const bool throwEarly = (flags & 0x40) != 0;

    // Mode 1 reports progress and mode 2 the end of the load. With stopEarly, the 41st progress
    // call asks the reader to stop.
    const TLoadCallback load = [&](int32_t mode, int32_t) {
        if (mode == 2) ++loadEnds;
        if (mode != 1) return true;
        ++progressCalls;
        return !(stopEarly && progressCalls > 40);
    };
    const TImportItemCallback item = [&](std::unique_ptr<TParsedTransaction> T) {
        // With throwEarly, the fourth item throws before it is kept.
        if (throwEarly && items.size() == 3) throw TStopReading();
        items.push_back(std::move(T));
    };
    const TImportCategoryItemCallback category = [&](std::unique_ptr<TParsedCategory> C) {
        categories.push_back(std::move(C));
    };
    const TImportMemorizedItemCallback memorizedItem = [&](std::unique_ptr<TParsedTransaction> T) {
        memorized.push_back(std::move(T));
    };
    // The reset receiver empties every list that has been delivered so far.
    const TImportResetCallback reset = [&]() {
        items.clear();
        memorized.clear();
        categories.clear();
    };

    const bool withMemorized = (flags & 0x08) != 0;
    int32_t count = -1;
    try {
        // Flag 0x04 gives the category receiver, 0x08 the memorized one and 0x10 the reset one. An
        // absent receiver is passed as an empty function.
        count = TQIFParser::ParseStrings(
            lines, "/tmp/fuzz.qif", load, item,
            (flags & 0x04) ? category : TImportCategoryItemCallback{},
            withMemorized ? memorizedItem : TImportMemorizedItemCallback{},
            (flags & 0x10) ? reset : TImportResetCallback{}, Orders[flags & 0x03], "USD");
    } catch (const TStopReading&) {
    }
    // The end of the load must be reported exactly once, whether the read finished, was stopped or
    // was thrown out of.
    if (loadEnds != 1) std::abort();
    // When the read completed with the reset and memorized receivers given, the count must equal
    // the items plus the memorized ones kept.
    if (count >= 0 && (flags & 0x10) && withMemorized &&
        static_cast<size_t>(count) != items.size() + memorized.size()) {
        std::abort();
    }
    // Read what was delivered, as the grid and the printer would.
    for (const auto& T : items) {
        // Every part returned by GetSplit must be marked as a split part.
        for (TParsedTransaction* part : T->GetSplit()) {
            if (!part->SplitPart()) std::abort();
            (void)part->GetSplitAmount();
        }
        (void)T->AccountName();
        (void)T->Description();
        (void)T->GetPrice();
    }
    items.clear();
    memorized.clear();
    categories.clear();
    // Shutting down and starting again leaves nothing from this input for the next one.
    ParsedTransactionShutdown();
    ParsedTransactionStartup();
    return 0;
}
