#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "model/TextLines.h"

// A read-only view of a file's lines in a fixed-width font, with word wrap. It lays out and
// paints only the rows on screen, so a file of a hundred megabytes, or one single line of ten,
// shows at once and scrolls smoothly.
class TSourceView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TSourceView(QWidget* parent = nullptr);

    // Shows lines (UTF-8), replacing what the view showed; the view shares their buffer, copying
    // no text.
    void SetLines(TTextLines lines);
    void Clear();
    const TTextLines& Lines() const noexcept { return FLines; }
    // The shown text, lines joined by "\n".
    QString toPlainText() const;

    bool WordWrap() const noexcept { return FWordWrap; }
    void SetWordWrap(bool value);
    // Rows of text after wrapping at the current width.
    int64_t RowCount();
    // The first row on screen.
    void ScrollToRow(int64_t row);
    // The text of row number row (from 0) as it is painted; empty past the last row.
    QString RowText(int64_t row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Recomputes where each line's rows start, once per width or content change.
    void EnsureRows();
    // Counts the characters before every block of the text, once per content change.
    void EnsureBlockChars();
    // Characters in the text before at, a position in it.
    uint64_t CharsBefore(const char* at);
    // Byte offset in line of its character number index (from 0), found from the nearest
    // block start, so it costs the same anywhere in a line of any length.
    size_t ByteOfChar(std::string_view line, uint64_t index);
    // The line and the row within it of row number row.
    std::pair<size_t, uint64_t> RowPosition(int64_t row) const;
    // The text of one row of line; lastRowOfLine tells whether the line ends with it.
    std::string_view RowSlice(size_t line, uint64_t rowInLine, bool& lastRowOfLine);
    void UpdateScrollBars();
    int RowHeight() const;
    int ColumnsPerRow() const;

    TTextLines FLines;
    // FBlockChars[b] is the number of characters in the text before byte b * BlockBytes.
    std::vector<uint64_t> FBlockChars;
    // FRowStart[i] is the first row of line i; the last entry is the number of rows.
    std::vector<uint32_t> FRowStart;
    int FRowColumns = 0;
    bool FRowsValid = false;
    bool FWordWrap = true;
};
