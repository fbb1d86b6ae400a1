#include "model/ParserCommons.h"

#include <array>
#include <string>

#include "model/DateHelper.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"

namespace {

// Removed in this order; a later phrase may only match once an earlier one is gone.
constexpr std::array<std::string_view, 6> BoilerPlatePhrases = {
    "On-line Banking bill payment to", "Direct Debit to",      "Credit Payment to",
    "Debit Card Purchase at",          "Debit Card Purchase,", "Online Bill Payment,"};

struct TRemapSnapshot {
    std::string CheckNum;
    std::string Memo;
    std::string Payee;
    std::string RawCategory;
    std::string Empty;
};

// The value a code asks for; false for codes that leave the field alone.
bool RemapValue(uint8_t code, const TRemapSnapshot& snapshot, const std::string*& value) {
    switch (code) {
    case RemapCheckNumber: value = &snapshot.CheckNum; return true;
    case RemapMemo: value = &snapshot.Memo; return true;
    case RemapPayee: value = &snapshot.Payee; return true;
    case RemapCategory: value = &snapshot.RawCategory; return true;
    case RemapEmpty: value = &snapshot.Empty; return true;
    default: return false;
    }
}

}  // namespace

std::string CleanupMemoForPayee(std::string_view memo) {
    std::string text(memo);
    for (std::string_view phrase : BoilerPlatePhrases) {
        text = ReplaceAllCaseless(text, phrase, "");
    }

    // A leading date: only a first word of 8 characters or more is a candidate, so short
    // numbers such as "1/2/20" are never taken for one.
    const int32_t firstSpace = Pos(" ", text);
    if (firstSpace >= 9 && TDateHelper::IsDate(Copy(text, 1, firstSpace - 1))) {
        text = Copy(text, firstSpace + 1, Length(text));
    }

    // A trailing date: a space, then exactly ten characters that read as a date.
    const int32_t length = Length(text);
    if (length > 11 && Copy(text, length - 10, 1) == " " &&
        TDateHelper::IsDate(Copy(text, length - 9, 10))) {
        text = Copy(text, 1, length - 11);
    }
    return Trim(text);
}

void RemapTransaction(TParsedTransaction& T, uint8_t PayeeAs, uint8_t MemoAs, uint8_t CheckAs,
                      uint8_t CategoryAs) {
    // The readers call this for every transaction, nearly always with every code at "keep".
    const auto acts = [](uint8_t code) { return code >= RemapCheckNumber && code <= RemapEmpty; };
    if (!acts(PayeeAs) && !acts(MemoAs) && !acts(CheckAs) && !acts(CategoryAs)) return;
    const TRemapSnapshot snapshot{T.CheckNum(), T.Memo(), T.Payee(), T.RawCategory(), {}};
    const std::string* value = nullptr;
    if (RemapValue(PayeeAs, snapshot, value)) T.SetPayee(*value);
    if (RemapValue(MemoAs, snapshot, value)) T.SetMemo(*value);
    if (RemapValue(CheckAs, snapshot, value)) T.SetCheckNum(*value);
    if (RemapValue(CategoryAs, snapshot, value)) T.SetRawCategory(*value);
}
