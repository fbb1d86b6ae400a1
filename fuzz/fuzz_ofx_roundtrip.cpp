// Reads arbitrary bytes with the OFX reader, writes what it delivered as one OFX document and
// reads that back: the second reading must give what was written (count, dates, amounts,
// identifiers, payees and memos as the writer cuts them). The first byte picks some writer
// options. Everything is released after each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "tests/formats/OFXRoundTripSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ofxwriter_roundtrip;
    using P = TOFXParser;
    const uint8_t options = size > 0 ? data[0] : 0;
    P::SetCloseAllTags((options & 1) != 0);
    P::SetDeterministicReference((options & 2) != 0);
    P::SetEncoding((options & 4) != 0 ? "UTF8" : "Western");
    P::SetSwitchPayeeDescription((options & 8) != 0);
    P::SetNonNumericChecks((options & 16) == 0);
    P::SetGenerateUniqueReference((options & 32) != 0);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TDelivered source = ReadBack(SplitLines(text), "fuzz.ofx");
    std::vector<TWrittenItem> written;
    const TDate writtenAt = Now();
    const TStrings document = WriteDocument(source, written);
    TDelivered back = ReadBack(document);
    const std::string difference = CompareRoundTrip(written, back, writtenAt);
    if (!difference.empty()) {
        std::fprintf(stderr, "round trip differs: %s\n", difference.c_str());
        __builtin_trap();
    }
    back.clear();
    source.clear();
    ParsedTransactionShutdown();
    return 0;
}
