#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>
#include <vector>

#include "StrUtils.h"

// A read-only view of a file's lines in a fixed-width font, with word wrap. It lays out and
// paints only the rows on screen, so a file of a hundred megabytes, or one single line of ten,
// shows at once and scrolls smoothly.
class TSourceView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TSourceView(QWidget* parent = nullptr);

    // Shows lines (UTF-8), replacing what the view showed; the view shares them, copying nothing.
    void SetLines(std::shared_ptr<const TStrings> lines);
    void Clear();
    const TStrings& Lines() const noexcept;
    // The shown text, lines joined by "\n".
    QString toPlainText() const;

    bool WordWrap() const noexcept { return FWordWrap; }
    void SetWordWrap(bool value);
    // Rows of text after wrapping at the current width.
    int64_t RowCount();
    // The first row on screen.
    void ScrollToRow(int64_t row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Recomputes where each line's rows start, once per width or content change.
    void EnsureRows();
    void UpdateScrollBars();
    int RowHeight() const;
    int ColumnsPerRow() const;

    std::shared_ptr<const TStrings> FLines;
    // FRowStart[i] is the first row of line i; the last entry is the number of rows.
    std::vector<uint32_t> FRowStart;
    int FRowColumns = 0;
    bool FRowsValid = false;
    bool FWordWrap = true;
};
