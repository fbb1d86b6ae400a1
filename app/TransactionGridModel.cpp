/*
 * Presents a borrowed list of parsed transactions as a flat table, computing no text until asked.
 * The owner sets the row count and adds columns, and the model reads a row's transaction only when
 * a view asks for its display text. Because the row count and the list's length are kept apart,
 * data checks both before it indexes the list. Alignment, header text and header size come from
 * the column records, and Repaint tells views that every cell changed so they ask for the text
 * again.
 */
#include "app/TransactionGridModel.h"

#include <QSize>

#include <utility>

TTransactionGridModel::TTransactionGridModel(const TTransactionList& transactions,
                                             TCellText cellText, QObject* parent)
    : QAbstractTableModel(parent), FTransactions(transactions), FCellText(std::move(cellText)) {}

int TTransactionGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRowCount;
}

int TTransactionGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TTransactionGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FRowCount ||
        index.column() >= static_cast<int>(FColumns.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The row count is set by the owner and can run ahead of the list, so a row with no
        // transaction behind it shows empty instead of reading past the list's end.
        if (static_cast<size_t>(index.row()) >= FTransactions.size()) return {};
        return FCellText(index.column(), *FTransactions[static_cast<size_t>(index.row())]);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns[index.column()].Alignment | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant TTransactionGridModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(FColumns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: return FColumns[section].Header;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns[section].Alignment | Qt::AlignVCenter);
    case Qt::SizeHintRole: return QSize(FColumns[section].Width, 21);
    default: return {};
    }
}

void TTransactionGridModel::SetRowCount(int value) {
    // Setting the same count again leaves views untouched instead of resetting them.
    if (value == FRowCount) return;
    // A reset costs the same for ten rows as for a million: the view asks only for what it paints.
    beginResetModel();
    FRowCount = value;
    endResetModel();
}

void TTransactionGridModel::AddColumn(const QString& header, Qt::Alignment alignment, int width) {
    const int column = static_cast<int>(FColumns.size());
    beginInsertColumns(QModelIndex(), column, column);
    FColumns.push_back(TColumn{header, alignment, width});
    endInsertColumns();
}

void TTransactionGridModel::Repaint() {
    // With no rows or no columns there is no valid corner cell, so nothing is signalled.
    if (FRowCount > 0 && !FColumns.empty())
        emit dataChanged(index(0, 0), index(FRowCount - 1, static_cast<int>(FColumns.size()) - 1),
                         {Qt::DisplayRole});
}
