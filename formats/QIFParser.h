#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ParsedTransaction.h"
#include "ParserCommons.h"
#include "StrUtils.h"
#include "TextLines.h"

// Splits one QIF line into its tag, sub-tag, value and full value. Blanks and control
// characters at both ends and one pair of surrounding double quotes are dropped first.
TagValue getQIFValue(std::string_view line);

// The QIF reader: class-level operations and process-wide options only.
class TQIFParser final {
public:
    TQIFParser() = delete;

    // Reads the lines of a QIF or QMTF statement into accounts, transactions, categories and
    // securities. Each transaction goes to ViewCallback (ViewMemorizedCallback in a memorized
    // list) as its record ends; categories go to ViewCategoryCallback, or are discarded without
    // one. LoadCallback is told 0 before reading, 1 with the transactions numbered so far before
    // each line (false stops reading) and 2 at the end, also when a callback throws; a callback's
    // exception passes to the caller after that. Dates are read in the order aDateFormat names
    // ("m/d/y", "d/m/y" or "y/m/d"); when a date proves the file uses another order and dates
    // already read would change, ResetCallback is called and the file is read again from the
    // first line in the proven order (at most twice, never in an order already used).
    // Every account created gets the file's name without folder and aCurrency.
    // Returns the number of transactions numbered (item and memorized together). Throws
    // nothing of its own, whatever the input.
    static int32_t ParseStrings(const TTextLines& list, const std::string& filename,
                                const TLoadCallback& LoadCallback,
                                const TImportItemCallback& ViewCallback,
                                const TImportCategoryItemCallback& ViewCategoryCallback,
                                const TImportMemorizedItemCallback& ViewMemorizedCallback,
                                const TImportResetCallback& ResetCallback,
                                const std::string& aDateFormat, const std::string& aCurrency);

    // Loads the file (UTF-8; when that is not valid UTF-8, by its byte-order mark or else as
    // Windows-1252) and reads it with ParseStrings. Returns 0 when loading fails or anything
    // throws; transactions delivered before that stay delivered.
    static int32_t ParseFile(const std::string& filename, const TLoadCallback& LoadCallback,
                             const TImportItemCallback& ViewCallback,
                             const TImportCategoryItemCallback& ViewCategoryCallback,
                             const TImportMemorizedItemCallback& ViewMemorizedCallback,
                             const TImportResetCallback& ResetCallback,
                             const std::string& aDateFormat, const std::string& aCurrency);

    // Stores the remapping codes (RemapTransaction) applied to every transaction as its record
    // is flushed. Process-wide; all four start at 0 (keep).
    static void SetRemap(uint8_t PayeeAs, uint8_t MemoAs, uint8_t CheckAs,
                         uint8_t CategoryAs) noexcept;
    static uint8_t RemapPayeeAs() noexcept { return FRemapPayeeAs; }
    static uint8_t RemapMemoAs() noexcept { return FRemapMemoAs; }
    static uint8_t RemapCheckAs() noexcept { return FRemapCheckAs; }
    static uint8_t RemapCategoryAs() noexcept { return FRemapCategoryAs; }

private:
    static inline uint8_t FRemapPayeeAs = 0;
    static inline uint8_t FRemapMemoAs = 0;
    static inline uint8_t FRemapCheckAs = 0;
    static inline uint8_t FRemapCategoryAs = 0;
};
