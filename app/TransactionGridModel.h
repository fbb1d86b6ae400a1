#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

class TfmMain;

// The grid's model: it stores no cell data and asks the window for each cell it paints.
class TTransactionGridModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TTransactionGridModel(TfmMain& window);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The grid's row count; the window keeps it equal to the length of its list.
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
    TfmMain& FWindow;
    std::vector<TColumn> FColumns;
    int FRowCount = 0;
};
