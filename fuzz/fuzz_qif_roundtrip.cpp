// The QIF writer's round trip: whatever the QIF reader makes of a file is written as QIF for a
// target and read back; dates, amounts, payees, check numbers, categories and split amounts
// must come back. The first byte picks the source's date order and the writer options, the
// second the target; the rest is the file's text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/QIFParser.h"
#include "model/ParsedTransaction.h"
#include "tests/formats/QIFRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    AddQIFTargets();
    const uint8_t flags = data[0];
    // Positions 0 to 12 name the targets; 13 stands for a position no target holds.
    const uint8_t target = data[1] % 14 == 13 ? uint8_t{200} : static_cast<uint8_t>(data[1] % 14);
    static const std::string Orders[4] = {"m/d/y", "d/m/y", "y/m/d", ""};
    const TStrings lines =
        SplitLines(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));

    TQIFParser::SetLimitMemo((flags & 0x04) != 0);
    TQIFParser::SetLimitCategory((flags & 0x08) != 0);
    TQIFParser::SetPassTransactionID((flags & 0x10) != 0);
    TQIFWriteOptions options;
    options.Target = target;
    options.AlwaysMarkCleared = (flags & 0x20) != 0;
    if (flags & 0x40) options.NumberFormat = "#,##0.00";

    std::vector<std::unique_ptr<TParsedTransaction>> kept;
    std::vector<TParsedTransaction*> source;
    const TImportItemCallback item = [&](std::unique_ptr<TParsedTransaction> T) {
        source.push_back(T.get());
        kept.push_back(std::move(T));
    };
    const TLoadCallback load = [](int32_t, int32_t) { return true; };
    TQIFParser::ParseStrings(lines, "/tmp/fuzz.qif", load, item, {}, item, {}, Orders[flags & 0x03],
                             "");

    const TStrings written = WriteQIFFile(source, options);
    TQIFReadBack back = ReadBackQIF(written, QIFReadOrder(target));
    const std::string mismatch = CompareQIFRoundTrip(source, back);
    if (!mismatch.empty()) {
        std::fprintf(stderr, "round trip for target %d: %s\n", target, mismatch.c_str());
        for (const std::string& line : written) std::fprintf(stderr, "  |%s|\n", line.c_str());
        std::abort();
    }
    back.Items.clear();
    kept.clear();
    ParsedTransactionShutdown();
    ParsedTransactionStartup();
    return 0;
}
