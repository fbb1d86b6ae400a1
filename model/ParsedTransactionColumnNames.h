/*
 * Defines the caption text of the transaction, split, category and memorized-transaction grids as
 * compile-time string_view constants, plus one process-wide position variable for 50 of the 66
 * transaction captions. ColumnPositions ties each of those captions to the address of its
 * variable, which is how ResetColumnPositions reaches them all in one loop. Width and alignment
 * come from a separate lookup keyed by caption text, so any caption whose text equals a table
 * entry, whichever grid it belongs to, receives that entry's attributes. A caption may have a
 * position, attributes, both or neither, and the constants and both arrays are kept in step by
 * hand.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The vocabulary of the transaction grid: the caption of every column a grid can show, the
// grid position of most of them, and each known caption's width and alignment.
// Captions are compile-time constants (nothing to initialise at start-up, nothing to change).

// ---- transaction grid captions, in declaration order ----
inline constexpr std::string_view ColRowNumber = "Row #";
// TransactionGridCaptions and ColumnPositions both follow the order of these declarations; the
// attribute table in the source file uses its own order, listing Account Name before Account Type,
// and order there only matters if two rows share a caption.
inline constexpr std::string_view ColAccountType = "Account Type";
inline constexpr std::string_view ColAccountName = "Account Name";
inline constexpr std::string_view ColAccountNumber = "Account #";
// The three parent-account captions have position variables but no attribute row, so
// GetParsedColumnAttributes returns false for them and leaves the caller's attributes untouched.
inline constexpr std::string_view ColParentAccountType = "Parent Acc. Type";
inline constexpr std::string_view ColParentAccountName = "Parent Acc. Name";
inline constexpr std::string_view ColParentAccountNumber = "Parent Acc. #";
inline constexpr std::string_view ColDate = "Date";
inline constexpr std::string_view ColSettleDate = "Settle Date";
inline constexpr std::string_view ColTradeDate = "Trade Date";
// Sell Type and Buy Type appear in TransactionGridCaptions but have neither a position variable
// nor an attribute row.
inline constexpr std::string_view ColSellType = "Sell Type";
inline constexpr std::string_view ColBuyType = "Buy Type";
inline constexpr std::string_view ColInitiated = "Initiated";
inline constexpr std::string_view ColPayee = "Payee";
// Same text as CategoryGridColName; every lookup here compares text, so the two cannot be told
// apart, and neither has an attribute row.
inline constexpr std::string_view ColName = "Name";
inline constexpr std::string_view ColNameType = "Name Type";
inline constexpr std::string_view ColMemo = "Memo";
inline constexpr std::string_view ColDescription = "Description";
inline constexpr std::string_view ColOriginalDescription = "Original Description";
inline constexpr std::string_view ColEntryNumber = "Entry No.";
inline constexpr std::string_view ColIsAdjustment = "Is adjustment?";
inline constexpr std::string_view ColBillable = "Billable?";
// In and Out have neither a position variable nor an attribute row, the same as Reference, Branch
// ID, FileName, Tags, Transferred and the FI captions.
inline constexpr std::string_view ColIn = "In";
inline constexpr std::string_view ColOut = "Out";
// Debit and Credit are the only captions with an attribute row (right-aligned, 7 units) but no
// position variable, so ColumnPositions goes straight from Billable to Amount.
inline constexpr std::string_view ColDebit = "Debit";
inline constexpr std::string_view ColCredit = "Credit";
inline constexpr std::string_view ColAmount = "Amount";
inline constexpr std::string_view ColWithdrawal = "Withdrawal";
inline constexpr std::string_view ColDeposit = "Deposit";
inline constexpr std::string_view ColNotes = "Notes";
inline constexpr std::string_view ColBalance = "Balance";
inline constexpr std::string_view ColCurrency = "Currency";
inline constexpr std::string_view ColCheckNumber = "Check #";
inline constexpr std::string_view ColUniqueTransID = "Unique Trans. ID";
inline constexpr std::string_view ColReference = "Reference";
// Stored in upper case; the attribute lookup is case-sensitive, so only this exact spelling finds
// its left-aligned, 5-unit row.
inline constexpr std::string_view ColDebitCredit = "DEBIT/CREDIT";
inline constexpr std::string_view ColBankID = "Bank ID";
inline constexpr std::string_view ColBranchID = "Branch ID";
inline constexpr std::string_view ColFileName = "FileName";
inline constexpr std::string_view ColCleared = "Cleared";
inline constexpr std::string_view ColAddress = "Address";
inline constexpr std::string_view ColCategory = "Category";
inline constexpr std::string_view ColTags = "Tags";
inline constexpr std::string_view ColClass = "Class";
inline constexpr std::string_view ColParentClass = "Parent Class";
inline constexpr std::string_view ColIIFTransactionType = "IIF Transaction Type";
inline constexpr std::string_view ColReimburse = "Reimburse";
inline constexpr std::string_view ColInvestmentAction = "Investment Action";
inline constexpr std::string_view ColSecurityName = "Security Name";
inline constexpr std::string_view ColPrice = "Price";
inline constexpr std::string_view ColQuantityOfShares = "Quantity of Shares";
inline constexpr std::string_view ColCommission = "Commission";
inline constexpr std::string_view ColTransferred = "Transferred";
// The FI_ORG, FI_ID and Intu_BID captions keep underscores in their text and have no position
// variable and no attribute row.
inline constexpr std::string_view ColFIOrg = "FI_ORG";
inline constexpr std::string_view ColFIID = "FI_ID";
inline constexpr std::string_view ColIntuBID = "Intu_BID";
inline constexpr std::string_view ColTicker = "Ticker";
inline constexpr std::string_view ColSecurityID = "Security ID";
// Each of the four split captions is right-aligned at 10 units and has a position variable; the
// matching Split Category captions below have positions but no attribute row.
inline constexpr std::string_view ColSplit1 = "Split 1";
inline constexpr std::string_view ColSplit2 = "Split 2";
inline constexpr std::string_view ColSplit3 = "Split 3";
inline constexpr std::string_view ColSplit4 = "Split 4";
inline constexpr std::string_view ColSplitCategory1 = "Split Category 1";
inline constexpr std::string_view ColSplitCategory2 = "Split Category 2";
inline constexpr std::string_view ColSplitCategory3 = "Split Category 3";
inline constexpr std::string_view ColSplitCategory4 = "Split Category 4";

// ---- split grid ----
inline constexpr std::string_view SplitGridColSplit = "Split";
// The split-grid captions are not in TransactionGridCaptions and have no position variable; Split
// In and Split Out share their text with the memorized-grid captions of the same names.
inline constexpr std::string_view SplitGridColSplitIn = "Split In";
inline constexpr std::string_view SplitGridColSplitOut = "Split Out";

// ---- category grid ----
inline constexpr std::string_view CategoryGridColRow = "Row";
inline constexpr std::string_view CategoryGridColName = "Name";
// Same text as ColDescription, so GetParsedColumnAttributes on this caption finds the Description
// row: left-aligned, 12 units wide.
inline constexpr std::string_view CategoryGridColDescription = "Description";
// Type, Budget, Tax and Tax Schedule match no attribute row, so a lookup on them returns false.
inline constexpr std::string_view CategoryGridColType = "Type";
inline constexpr std::string_view CategoryGridColBudget = "Budget";
inline constexpr std::string_view CategoryGridColTax = "Tax";
inline constexpr std::string_view CategoryGridColTaxSchedule = "Tax Schedule";

// ---- memorized-transaction grid ----
inline constexpr std::string_view MemorizedGridColRow = "Row";
// The memorized grid has no position variables of its own; its Date, Settle Date and Trade Date
// captions match the transaction rows by text and get left alignment at 7, 6 and 6 units.
inline constexpr std::string_view MemorizedGridColDate = "Date";
inline constexpr std::string_view MemorizedGridColSettleDate = "Settle Date";
inline constexpr std::string_view MemorizedGridColTradeDate = "Trade Date";
inline constexpr std::string_view MemorizedGridColType = "Type";
// Matches ColAmount's row by text: a lookup of this caption returns true with AlignRight true and
// WidthUnits 7.
inline constexpr std::string_view MemorizedGridColAmount = "Amount";
inline constexpr std::string_view MemorizedGridColSplit = "Split";
inline constexpr std::string_view MemorizedGridColSplitIn = "Split In";
inline constexpr std::string_view MemorizedGridColSplitOut = "Split Out";
// "Cleared status" differs from "Cleared", so unlike the transaction caption it has no attribute
// row.
inline constexpr std::string_view MemorizedGridColClearedStatus = "Cleared status";
// Payee and Memo find the transaction rows at 11 and 12 units, left-aligned; Address finds 10
// units, left-aligned.
inline constexpr std::string_view MemorizedGridColPayee = "Payee";
inline constexpr std::string_view MemorizedGridColMemo = "Memo";
inline constexpr std::string_view MemorizedGridColAddress = "Address";
// No attribute row exists for this caption or any caption below it.
inline constexpr std::string_view MemorizedGridColCategoryOrTransfer = "Category or Transfer/Class";
inline constexpr std::string_view MemorizedGridColSplitDollarAmount = "Dollar amount of split";
inline constexpr std::string_view MemorizedGridColAmortFirstPaymentDate =
    "Amortization: First payment date";
inline constexpr std::string_view MemorizedGridColAmortTotalYears =
    "Amortization: Total years for loan";
inline constexpr std::string_view MemorizedGridColAmortPaymentsMade =
    "Amortization: Number of payments already made";
inline constexpr std::string_view MemorizedGridColAmortPeriodsPerYear =
    "Amortization: Number of periods per year";
inline constexpr std::string_view MemorizedGridColAmortInterestRate = "Amortization: Interest rate";
inline constexpr std::string_view MemorizedGridColAmortCurrentBalance =
    "Amortization: Current loan balance";
inline constexpr std::string_view MemorizedGridColAmortOriginalAmount =
    "Amortization: Original loan amount";

// Every transaction-grid caption, in declaration order.
inline constexpr std::array<std::string_view, 66> TransactionGridCaptions{
    ColRowNumber,
    ColAccountType,
    ColAccountName,
    ColAccountNumber,
    ColParentAccountType,
    ColParentAccountName,
    ColParentAccountNumber,
    ColDate,
    ColSettleDate,
    ColTradeDate,
    ColSellType,
    ColBuyType,
    ColInitiated,
    ColPayee,
    ColName,
    ColNameType,
    ColMemo,
    ColDescription,
    ColOriginalDescription,
    ColEntryNumber,
    ColIsAdjustment,
    ColBillable,
    ColIn,
    ColOut,
    ColDebit,
    ColCredit,
    ColAmount,
    ColWithdrawal,
    ColDeposit,
    ColNotes,
    ColBalance,
    ColCurrency,
    ColCheckNumber,
    ColUniqueTransID,
    ColReference,
    ColDebitCredit,
    ColBankID,
    ColBranchID,
    ColFileName,
    ColCleared,
    ColAddress,
    ColCategory,
    ColTags,
    ColClass,
    ColParentClass,
    ColIIFTransactionType,
    ColReimburse,
    ColInvestmentAction,
    ColSecurityName,
    ColPrice,
    ColQuantityOfShares,
    ColCommission,
    ColTransferred,
    ColFIOrg,
    ColFIID,
    ColIntuBID,
    ColTicker,
    ColSecurityID,
    ColSplit1,
    ColSplit2,
    ColSplit3,
    ColSplit4,
    ColSplitCategory1,
    ColSplitCategory2,
    ColSplitCategory3,
    ColSplitCategory4,
};

// ---- grid positions ----

// Position value of a column the grid does not have. A grid therefore has at most 255 usable
// positions (0 to 254).
inline constexpr uint8_t NoColumnPosition = 255;

// Position (from 0) of each column in the transaction grid, or NoColumnPosition. Process-wide;
// the window writes them when it builds its columns and reads them to find a cell's field.
inline uint8_t IdxRowNumber = NoColumnPosition;
// Inline variables have one instance in the whole program, so every file that includes this header
// sees the same value; a position written for one grid stays until it is written again or
// ResetColumnPositions runs.
inline uint8_t IdxAccountType = NoColumnPosition;
inline uint8_t IdxAccountName = NoColumnPosition;
inline uint8_t IdxAccountNumber = NoColumnPosition;
inline uint8_t IdxParentAccountType = NoColumnPosition;
inline uint8_t IdxParentAccountName = NoColumnPosition;
inline uint8_t IdxParentAccountNumber = NoColumnPosition;
inline uint8_t IdxDate = NoColumnPosition;
inline uint8_t IdxSettleDate = NoColumnPosition;
inline uint8_t IdxTradeDate = NoColumnPosition;
// There are no variables for Sell Type and Buy Type, so Initiated follows Trade Date here and in
// ColumnPositions.
inline uint8_t IdxInitiated = NoColumnPosition;
inline uint8_t IdxPayee = NoColumnPosition;
inline uint8_t IdxName = NoColumnPosition;
inline uint8_t IdxNameType = NoColumnPosition;
inline uint8_t IdxMemo = NoColumnPosition;
inline uint8_t IdxDescription = NoColumnPosition;
inline uint8_t IdxEntryNumber = NoColumnPosition;
inline uint8_t IdxIsAdjustment = NoColumnPosition;
inline uint8_t IdxBillable = NoColumnPosition;
inline uint8_t IdxAmount = NoColumnPosition;
inline uint8_t IdxWithdrawal = NoColumnPosition;
inline uint8_t IdxDeposit = NoColumnPosition;
inline uint8_t IdxNotes = NoColumnPosition;
inline uint8_t IdxBalance = NoColumnPosition;
inline uint8_t IdxCurrency = NoColumnPosition;
inline uint8_t IdxCheckNumber = NoColumnPosition;
inline uint8_t IdxUniqueTransID = NoColumnPosition;
inline uint8_t IdxDebitCredit = NoColumnPosition;
inline uint8_t IdxBankID = NoColumnPosition;
inline uint8_t IdxCleared = NoColumnPosition;
inline uint8_t IdxAddress = NoColumnPosition;
inline uint8_t IdxCategory = NoColumnPosition;
// Class and Parent Class have positions but no attribute row; Tags, declared between Category and
// Class, has no position.
inline uint8_t IdxClass = NoColumnPosition;
inline uint8_t IdxParentClass = NoColumnPosition;
inline uint8_t IdxReimburse = NoColumnPosition;
inline uint8_t IdxInvestmentAction = NoColumnPosition;
inline uint8_t IdxSecurityName = NoColumnPosition;
inline uint8_t IdxPrice = NoColumnPosition;
inline uint8_t IdxQuantityOfShares = NoColumnPosition;
inline uint8_t IdxCommission = NoColumnPosition;
inline uint8_t IdxTicker = NoColumnPosition;
inline uint8_t IdxSecurityID = NoColumnPosition;
inline uint8_t IdxSplit1 = NoColumnPosition;
inline uint8_t IdxSplit2 = NoColumnPosition;
inline uint8_t IdxSplit3 = NoColumnPosition;
inline uint8_t IdxSplit4 = NoColumnPosition;
inline uint8_t IdxSplitCategory1 = NoColumnPosition;
inline uint8_t IdxSplitCategory2 = NoColumnPosition;
inline uint8_t IdxSplitCategory3 = NoColumnPosition;
// A new position variable must also get an entry in ColumnPositions, with the array size raised to
// match, or ResetColumnPositions will not return it to NoColumnPosition.
inline uint8_t IdxSplitCategory4 = NoColumnPosition;

// A caption and the position variable that belongs to it.
struct TColumnPosition {
    // Shares the characters of the Col constant it was built from, so the entry stores no copy of
    // the caption.
    std::string_view Caption;
    // Holds the address of one Idx variable; ResetColumnPositions writes through it without
    // checking for null, so each entry needs a real address, and a declared size larger than the
    // entries listed would leave null pointers in the tail.
    uint8_t* Position;
};

// The 50 captions that have a position variable, in declaration order.
inline constexpr std::array<TColumnPosition, 50> ColumnPositions{{
    TColumnPosition{ColRowNumber, &IdxRowNumber},
    TColumnPosition{ColAccountType, &IdxAccountType},
    TColumnPosition{ColAccountName, &IdxAccountName},
    TColumnPosition{ColAccountNumber, &IdxAccountNumber},
    TColumnPosition{ColParentAccountType, &IdxParentAccountType},
    TColumnPosition{ColParentAccountName, &IdxParentAccountName},
    TColumnPosition{ColParentAccountNumber, &IdxParentAccountNumber},
    TColumnPosition{ColDate, &IdxDate},
    TColumnPosition{ColSettleDate, &IdxSettleDate},
    TColumnPosition{ColTradeDate, &IdxTradeDate},
    TColumnPosition{ColInitiated, &IdxInitiated},
    TColumnPosition{ColPayee, &IdxPayee},
    TColumnPosition{ColName, &IdxName},
    TColumnPosition{ColNameType, &IdxNameType},
    TColumnPosition{ColMemo, &IdxMemo},
    TColumnPosition{ColDescription, &IdxDescription},
    TColumnPosition{ColEntryNumber, &IdxEntryNumber},
    TColumnPosition{ColIsAdjustment, &IdxIsAdjustment},
    TColumnPosition{ColBillable, &IdxBillable},
    TColumnPosition{ColAmount, &IdxAmount},
    TColumnPosition{ColWithdrawal, &IdxWithdrawal},
    TColumnPosition{ColDeposit, &IdxDeposit},
    TColumnPosition{ColNotes, &IdxNotes},
    TColumnPosition{ColBalance, &IdxBalance},
    TColumnPosition{ColCurrency, &IdxCurrency},
    TColumnPosition{ColCheckNumber, &IdxCheckNumber},
    TColumnPosition{ColUniqueTransID, &IdxUniqueTransID},
    TColumnPosition{ColDebitCredit, &IdxDebitCredit},
    TColumnPosition{ColBankID, &IdxBankID},
    TColumnPosition{ColCleared, &IdxCleared},
    TColumnPosition{ColAddress, &IdxAddress},
    TColumnPosition{ColCategory, &IdxCategory},
    TColumnPosition{ColClass, &IdxClass},
    TColumnPosition{ColParentClass, &IdxParentClass},
    TColumnPosition{ColReimburse, &IdxReimburse},
    TColumnPosition{ColInvestmentAction, &IdxInvestmentAction},
    TColumnPosition{ColSecurityName, &IdxSecurityName},
    TColumnPosition{ColPrice, &IdxPrice},
    TColumnPosition{ColQuantityOfShares, &IdxQuantityOfShares},
    TColumnPosition{ColCommission, &IdxCommission},
    TColumnPosition{ColTicker, &IdxTicker},
    TColumnPosition{ColSecurityID, &IdxSecurityID},
    TColumnPosition{ColSplit1, &IdxSplit1},
    TColumnPosition{ColSplit2, &IdxSplit2},
    TColumnPosition{ColSplit3, &IdxSplit3},
    TColumnPosition{ColSplit4, &IdxSplit4},
    TColumnPosition{ColSplitCategory1, &IdxSplitCategory1},
    TColumnPosition{ColSplitCategory2, &IdxSplitCategory2},
    TColumnPosition{ColSplitCategory3, &IdxSplitCategory3},
    TColumnPosition{ColSplitCategory4, &IdxSplitCategory4},
}};

// Sets every position variable back to NoColumnPosition (a grid without columns).
void ResetColumnPositions() noexcept;

// ---- column attributes ----

// The attributes of one column.
struct TParsedColumnAttributes {
    // A default-constructed value is left-aligned and 0 units wide; a caller that passes such a
    // value to GetParsedColumnAttributes and gets false back still holds these defaults.
    bool AlignRight = false;  // the column holds numbers and is aligned to the right
    // Signed 32-bit; the attribute table's widths run from 4 to 12 units, for example Row # at 5
    // and Quantity of Shares at 10.
    int32_t WidthUnits = 0;   // width in units; the grid turns units into pixels
};

// Attributes of a column WidthUnits wide, aligned right when numeric.
TParsedColumnAttributes ParsedColumnAttributes(int32_t width, bool numeric) noexcept;

// Fills attributes from the attribute table for a caption compared exactly (letter case and
// spaces count). A caption the table does not name writes nothing, so attributes keep what they
// held before the call; returns whether the caption was found.
bool GetParsedColumnAttributes(std::string_view caption,
                               TParsedColumnAttributes& attributes) noexcept;
