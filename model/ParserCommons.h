#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TParsedTransaction;

// Services the readers and writers share: memo clean-up, field remapping, and the parts of
// one QIF line.

// One QIF line split into its parts (filled by getQIFValue).
struct TagValue {
    std::string Tag;        // first character; the first two when the line starts with "K"
    std::string SubTag;     // on "M" and "!" lines with a colon: the part before the first colon
    std::string Value;      // the value; on such lines the part after that colon
    std::string FullValue;  // the whole text after the tag
};

// Codes of RemapTransaction: what a field receives. Codes above RemapEmpty act as RemapKeep.
inline constexpr uint8_t RemapKeep = 0;         // the field keeps its value; no setter runs
inline constexpr uint8_t RemapCheckNumber = 1;  // the check number the transaction had on entry
inline constexpr uint8_t RemapMemo = 2;         // the memo it had on entry
inline constexpr uint8_t RemapPayee = 3;        // the payee it had on entry
inline constexpr uint8_t RemapCategory = 4;     // the raw category it had on entry
inline constexpr uint8_t RemapEmpty = 5;        // the empty text

// Strips bank boiler-plate phrases (any letter case) and a leading or trailing date from a
// memo, so that what remains can serve as a payee; the result is trimmed. Never throws.
std::string CleanupMemoForPayee(std::string_view memo);

// Moves payee, memo, check number and raw category between those fields by the codes above,
// reading every value from a snapshot taken on entry. Each field whose code is 1 to 5 is set
// through its setter (so the transaction is marked touched even when the value is unchanged);
// the others are not touched.
void RemapTransaction(TParsedTransaction& T, uint8_t PayeeAs, uint8_t MemoAs, uint8_t CheckAs,
                      uint8_t CategoryAs);
