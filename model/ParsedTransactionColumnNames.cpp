/*
 * Looks up a column's width and alignment by caption in a fixed table of 36 rows, and puts the
 * process-wide grid position variables back to the no-column value. The lookup builds its result
 * through ParsedColumnAttributes, and the reset reaches each variable through the address stored
 * for it in ColumnPositions.
 */
#include "model/ParsedTransactionColumnNames.h"

namespace {

// Fields run alignment then width, the reverse of ParsedColumnAttributes' parameters, so the call
// in GetParsedColumnAttributes passes them swapped.
struct TAttributeRow {
    std::string_view Caption;
    bool AlignRight;
    int32_t WidthUnits;
};

// Compared in this order; the first equal caption wins.
constexpr std::array<TAttributeRow, 36> AttributeTable{{
    {ColRowNumber, true, 5},
    {ColDate, false, 7},
    {ColAmount, true, 7},
    {ColDebit, true, 7},
    {ColCredit, true, 7},
    {ColPayee, false, 11},
    {ColMemo, false, 12},
    {ColNotes, false, 12},
    {ColDescription, false, 12},
    {ColCheckNumber, false, 4},
    {ColBalance, true, 8},
    {ColUniqueTransID, false, 8},
    {ColAddress, false, 10},
    {ColCategory, false, 6},
    {ColCleared, false, 4},
    {ColReimburse, false, 4},
    {ColInvestmentAction, false, 4},
    {ColSecurityID, false, 4},
    {ColSecurityName, false, 4},
    {ColTicker, false, 4},
    {ColPrice, true, 6},
    {ColQuantityOfShares, true, 10},
    {ColCommission, true, 10},
    {ColInitiated, false, 6},
    {ColSettleDate, false, 6},
    {ColTradeDate, false, 6},
    {ColCurrency, false, 7},
    {ColBankID, false, 6},
    {ColDebitCredit, false, 5},
    {ColAccountName, false, 12},
    {ColAccountType, false, 12},
    {ColAccountNumber, false, 12},
    {ColSplit1, true, 10},
    {ColSplit2, true, 10},
    {ColSplit3, true, 10},
    {ColSplit4, true, 10},
}};

}  // namespace

void ResetColumnPositions() noexcept {
    for (const TColumnPosition& column : ColumnPositions) {
        *column.Position = NoColumnPosition;
    }
}

TParsedColumnAttributes ParsedColumnAttributes(int32_t width, bool numeric) noexcept {
    TParsedColumnAttributes attributes;
    attributes.AlignRight = numeric;
    attributes.WidthUnits = width;
    return attributes;
}

bool GetParsedColumnAttributes(std::string_view caption,
                               TParsedColumnAttributes& attributes) noexcept {
    for (const TAttributeRow& row : AttributeTable) {
        // Exact text comparison: "Debit" finds a right-aligned row 7 units wide, while "debit" or
        // "Debit " falls through to the false return below.
        if (row.Caption == caption) {
            attributes = ParsedColumnAttributes(row.WidthUnits, row.AlignRight);
            return true;
        }
    }
    // Nothing was written, so the caller's attributes keep their prior values.
    return false;
}
