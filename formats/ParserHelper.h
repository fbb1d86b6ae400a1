#pragma once

#include <cstdint>
#include <string>

#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"
#include "model/TextLines.h"

// The one way into the statement readers: picks the reader by the file's extension.
class TParserHelper final {
public:
    TParserHelper() = delete;

    // list is read-only; a list of owned strings (TStrings) converts to it, copied once.
    // Hands list to the OFX reader (extensions OFX, QFX, OFC, QBO, ASO, any tail of one of them,
    // and none at all) with the load and item callbacks, or to the QIF reader (QIF, QMTF) with
    // all arguments; extensions are compared without letter case. Returns the reader's result,
    // or 0 without calling anything when no reader takes the file. A reader's exception passes
    // to the caller.
    static int32_t GetImportTransactions(const TTextLines& list, const std::string& filename,
                                         const TLoadCallback& LoadCallback,
                                         const TImportItemCallback& ViewCallback,
                                         const TImportCategoryItemCallback& ViewCategoryCallback,
                                         const TImportMemorizedItemCallback& ViewMemorizedCallback,
                                         const TImportResetCallback& ResetCallback,
                                         const std::string& aDateFormat,
                                         const std::string& aCurrency);
};
