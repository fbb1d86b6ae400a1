// The main window's grid: its columns and the text of every cell.
#include "app/fm_form_main.h"

#include "ui_fm_form_main.h"

#include "app/QtBridge.h"
#include "model/DateUtils.h"
#include "model/ParsedTransactionColumnNames.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

// Each width unit from the column table is this many pixels wide: a column of 8 units opens 104
// pixels wide.
constexpr int kPixelsPerWidthUnit = 13;

}  // namespace

// Appends every caption to ColumnNames and stores its position in the matching Idx variable, so
// the row number gets 0 only when ColumnNames starts empty. A second call appends the captions
// again and moves every Idx to the new copies. GetTransactionValue finds a column's text through
// these positions, and the mapping rows and views skip position 0.
void TfmMain::PopulateColumnsAndMappings() {
    const auto add = [this](std::string_view caption, uint8_t& position) {
        ColumnNames.append(ToQString(caption));
        // The position is the caption's index just after it is appended; it is narrowed to
        // uint8_t, and the 39 captions here fit.
        position = static_cast<uint8_t>(ColumnNames.size() - 1);
    };
    add(ColRowNumber, IdxRowNumber);
    add(ColDate, IdxDate);
    add(ColAmount, IdxAmount);
    add(ColDeposit, IdxDeposit);
    add(ColWithdrawal, IdxWithdrawal);
    add(ColPayee, IdxPayee);
    add(ColMemo, IdxMemo);
    add(ColCategory, IdxCategory);
    add(ColClass, IdxClass);
    add(ColCheckNumber, IdxCheckNumber);
    add(ColCurrency, IdxCurrency);
    add(ColAddress, IdxAddress);
    add(ColCleared, IdxCleared);
    add(ColReimburse, IdxReimburse);
    add(ColInvestmentAction, IdxInvestmentAction);
    add(ColSecurityID, IdxSecurityID);
    add(ColSecurityName, IdxSecurityName);
    add(ColTicker, IdxTicker);
    add(ColPrice, IdxPrice);
    add(ColQuantityOfShares, IdxQuantityOfShares);
    add(ColCommission, IdxCommission);
    add(ColDebitCredit, IdxDebitCredit);
    add(ColAccountName, IdxAccountName);
    add(ColUniqueTransID, IdxUniqueTransID);
    add(ColBankID, IdxBankID);
    add(ColAccountNumber, IdxAccountNumber);
    add(ColAccountType, IdxAccountType);
    add(ColBalance, IdxBalance);
    add(ColInitiated, IdxInitiated);
    add(ColSettleDate, IdxSettleDate);
    add(ColTradeDate, IdxTradeDate);
    add(ColSplit1, IdxSplit1);
    add(ColSplitCategory1, IdxSplitCategory1);
    add(ColSplit2, IdxSplit2);
    add(ColSplitCategory2, IdxSplitCategory2);
    add(ColSplit3, IdxSplit3);
    add(ColSplitCategory3, IdxSplitCategory3);
    add(ColSplit4, IdxSplit4);
    add(ColSplitCategory4, IdxSplitCategory4);
}

void TfmMain::PopulateGridColumns() {
    // One record for the whole loop: a caption the table does not know keeps the attributes
    // of the column before it ("Deposit" those of "Amount").
    TParsedColumnAttributes attributes;
    QHeaderView* header = ui->grTransactions->horizontalHeader();
    for (const QString& caption : ColumnNames) {
        GetParsedColumnAttributes(ToStdString(caption), attributes);
        // For example, 10 units give a 130-pixel column; the model and the header section both get
        // this width.
        const int width = attributes.WidthUnits * kPixelsPerWidthUnit;
        FGridModel->AddColumn(caption, attributes.AlignRight ? Qt::AlignTrailing : Qt::AlignLeading,
                              width);
        // The section to size is the column AddColumn has just appended, the last one.
        header->resizeSection(FGridModel->columnCount() - 1, width);
    }
}

void TfmMain::ShowFirstRowAndColumn() {
    // The view keeps its scroll position across a model reset, and during a synchronous load it
    // never lays out in between, so a new file would open where the previous one was left.
    ui->grTransactions->verticalScrollBar()->setValue(0);
    ui->grTransactions->horizontalScrollBar()->setValue(0);
}

QString TfmMain::grTransactionsGetValue(int Col, int Row) const {
    // Row is converted to size_t before the look-up, so a negative row becomes a huge index and
    // at() throws as well.
    return GetTransactionValue(Col, *transactions.at(static_cast<size_t>(Row)));
}

// Only asks the grid model to repaint; no transaction is changed here.
void TfmMain::ckSwitchPayeeMemoChange() { FGridModel->Repaint(); }

void TfmMain::ckOFXDuplicatePayeeMemoChange() { FGridModel->Repaint(); }

namespace {

// The dashes are quoted, so they are written literally between the year, month and day.
QString DateText(TDate value) { return ToQString(FormatDateTime(R"(YYYY"-"MM"-"DD)", value)); }
// Two decimals, and the second section gives negative values their minus sign: 12.5 reads "12.50"
// and -3 reads "-3.00".
QString Money(double value) { return ToQString(FormatFloat("0.00;-0.00", value)); }
// A zero amount shows as an empty cell, so Deposit and Withdrawal stay blank on the side a
// transaction does not use.
QString MoneyOrEmpty(double value) { return value == 0 ? QString() : Money(value); }
// Four decimals for price, share quantity and commission: 2.5 reads "2.5000".
QString Units(double value) { return ToQString(FormatFloat("0.0000;-0.0000", value)); }

}  // namespace

QString TfmMain::GetTransactionValue(int N, TParsedTransaction& T) const {
    // Any N below 0, or at or beyond NoColumnPosition, gets an empty text before any position is
    // compared.
    if (N < 0 || N >= NoColumnPosition) return {};
    // The positions are tried in order and the first one equal to N gives the text, so two Idx
    // holding the same position always show the earlier field.
    const auto is = [N](uint8_t position) { return position == N; };
    if (is(IdxRowNumber)) return QString::number(T.Row());
    if (is(IdxDate)) return DateText(T.Date());
    if (is(IdxAmount)) return Money(T.Amount());
    if (is(IdxDeposit)) return MoneyOrEmpty(T.AmountIn());
    if (is(IdxWithdrawal)) return MoneyOrEmpty(T.AmountOut());
    if (is(IdxPayee)) return ToQString(T.Payee());
    if (is(IdxMemo)) return ToQString(T.Memo());
    if (is(IdxCategory)) return ToQString(T.RawJustCategory());
    if (is(IdxClass)) return ToQString(T.RawClass());
    if (is(IdxCheckNumber)) return ToQString(T.CheckNum());
    if (is(IdxCurrency)) return ToQString(T.Currency());
    if (is(IdxAddress)) return ToQString(T.Address());
    if (is(IdxCleared)) return ToQString(T.Cleared());
    if (is(IdxReimburse)) return ToQString(T.Reimbursed());
    if (is(IdxInvestmentAction)) return ToQString(T.InvestmentAction());
    if (is(IdxSecurityID)) return ToQString(T.SecurityID());
    if (is(IdxSecurityName)) return ToQString(T.SecurityName());
    if (is(IdxTicker)) return ToQString(T.Ticker());
    if (is(IdxPrice)) return Units(T.Price());
    if (is(IdxQuantityOfShares)) return Units(T.Quantity());
    if (is(IdxCommission)) return Units(T.Commission());
    if (is(IdxDebitCredit)) return ToQString(T.TransType());
    if (is(IdxAccountName)) return ToQString(T.AccountName());
    if (is(IdxUniqueTransID)) return ToQString(T.Reference());
    if (is(IdxBankID)) return ToQString(T.BankID());
    if (is(IdxAccountNumber)) return ToQString(T.AccountID());
    if (is(IdxAccountType)) return ToQString(T.AccountRawType());
    if (is(IdxBalance)) return Money(T.Balance());
    if (is(IdxInitiated)) return DateText(T.InitiatedDate());
    if (is(IdxSettleDate)) return DateText(T.SettleDate());
    if (is(IdxTradeDate)) return DateText(T.TradeDate());
    // Each of the four split parts has an amount column and a category column; the loop passes the
    // part index, 0 to 3, to the transaction.
    const uint8_t splitAmounts[] = {IdxSplit1, IdxSplit2, IdxSplit3, IdxSplit4};
    const uint8_t splitCategories[] = {IdxSplitCategory1, IdxSplitCategory2, IdxSplitCategory3,
                                       IdxSplitCategory4};
    for (int32_t part = 0; part < 4; ++part) {
        if (is(splitAmounts[part])) return Money(T.GetSplitAmounts(part));
        if (is(splitCategories[part])) return ToQString(T.GetSplitCategory(part));
    }
    // A position in range that no Idx holds gives an empty text.
    return {};
}
