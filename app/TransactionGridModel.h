#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "model/ParsedTransaction.h"

// The grid's model: it shows the transactions of a list it is given, one row each, and keeps
// no cell text; a cell's text comes from the cell-text function when the view paints the cell.
class TTransactionGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    using TTransactionList = std::vector<std::unique_ptr<TParsedTransaction>>;
    // The text of column Col for T.
    using TCellText = std::function<QString(int Col, TParsedTransaction& T)>;

    // Shows the rows of transactions, which must outlive the model; cellText gives each text.
    TTransactionGridModel(const TTransactionList& transactions, TCellText cellText,
                          QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The grid's row count; the owner of the list keeps it equal to the list's length, and sets
    // it to 0 before it frees transactions the rows show.
    int RowCount() const noexcept { return FRowCount; }
    void SetRowCount(int value);
    // Adds a column with its header text, alignment and width in pixels.
    void AddColumn(const QString& header, Qt::Alignment alignment, int width);
    Qt::Alignment ColumnAlignment(int column) const { return FColumns.at(column).Alignment; }
    // Repaints every visible cell (texts are computed again, none are kept).
    void Repaint();

private:
    struct TColumn {
        QString Header;
        Qt::Alignment Alignment;
        int Width = 0;
    };
    const TTransactionList& FTransactions;
    TCellText FCellText;
    std::vector<TColumn> FColumns;
    int FRowCount = 0;
};
