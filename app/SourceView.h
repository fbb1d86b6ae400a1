#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>

#include <compare>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "model/TextLines.h"

class QMenu;

// A read-only view of a file's lines in a fixed-width font, with word wrap. It lays out and
// paints only the rows on screen, so a file of a hundred megabytes, or one single line of ten,
// shows at once and scrolls smoothly. A person selects with the mouse or with Shift and the
// movement keys, and copies the selection; the text itself is never copied to paint it.
//
// Columns: a tab reaches the next multiple of 8 columns (or the row's end), an East Asian wide
// or fullwidth character takes two columns and moves to the next row when only one is left,
// every other character takes one.
class TSourceView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A place between characters: the line and the number of characters before it in that
    // line (code points, from 0); the line's length in characters is its end.
    struct TPosition {
        size_t Line = 0;
        uint64_t Char = 0;
        auto operator<=>(const TPosition&) const = default;
    };

    explicit TSourceView(QWidget* parent = nullptr);

    // Shows lines, replacing what the view showed; the view shares their buffer, copying no text.
    // The selection is dropped. Expects well-formed UTF-8, which the loader makes of every file's
    // text: malformed bytes still show, but their columns and positions are not promised.
    void SetLines(TTextLines lines);
    void Clear();
    const TTextLines& Lines() const noexcept { return FLines; }
    // The shown text, lines joined by "\n".
    QString toPlainText() const;

    bool WordWrap() const noexcept { return FWordWrap; }
    void SetWordWrap(bool value);
    // Rows of text after wrapping at the current width.
    int64_t RowCount();
    // Columns of a wrapped row at the current width.
    int Columns() const;
    // The first row on screen.
    void ScrollToRow(int64_t row);
    // The characters of row number row (from 0) as they are laid out, tabs as tabs; empty past
    // the last row.
    QString RowText(int64_t row);

    // The selection runs from the anchor to the caret, in either order; empty when they meet.
    TPosition Anchor() const noexcept { return FAnchor; }
    TPosition Caret() const noexcept { return FCaret; }
    bool HasSelection() const noexcept { return FAnchor != FCaret; }
    // Sets both ends, each moved into the text when past a line's or the text's end.
    void SetSelection(TPosition anchor, TPosition caret);
    void SelectAll();
    // The selected characters, lines joined by "\n". Built only when asked for.
    QString SelectedText();
    // The same as UTF-8.
    QByteArray SelectedUtf8();
    // Puts the selected text on the clipboard; with nothing selected the clipboard is kept.
    void Copy();
    // The menu the view shows on a right click: Copy (when something is selected), Select All.
    // The caller owns it.
    QMenu* CreateContextMenu(QWidget* parent = nullptr);

    // The position nearest to point (in viewport coordinates) on the row under it; rowEnd tells
    // whether it is the end of a row that the line continues after.
    TPosition PositionAt(const QPoint& point, bool* rowEnd = nullptr);
    // Where the caret stands at position, in viewport coordinates: one column wide, one row high.
    QRect CaretRect(TPosition position);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // A walk along one line: the byte and character it stands before, and the row (within the
    // line) and column where the next character goes unless it does not fit there.
    struct TCursor {
        size_t Byte = 0;
        uint64_t Char = 0;
        uint64_t Row = 0;
        uint64_t Col = 0;
    };

    // Where the character at c goes (its row, column and width) in rows of columns columns.
    struct TGlyph {
        uint64_t Row = 0;
        uint64_t Col = 0;
        uint64_t Width = 1;
        size_t Bytes = 1;
        enum TKind : uint8_t { Narrow, Tab, Wide } Kind = Narrow;
    };
    static TGlyph Place(std::string_view line, const TCursor& c, uint64_t columns);
    static void Commit(TCursor& c, const TGlyph& g) {
        c.Byte += g.Bytes;
        ++c.Char;
        c.Row = g.Row;
        c.Col = g.Col + g.Width;
    }
    static void Advance(std::string_view line, TCursor& c, uint64_t columns) {
        Commit(c, Place(line, c, columns));
    }
    // Advances c over every character of line that starts before byte limit.
    static void WalkTo(std::string_view line, TCursor& c, size_t limit, uint64_t columns);
    // Advances c over the characters left on its row.
    static void WalkRow(std::string_view line, TCursor& c, uint64_t columns);

    // Recomputes where each line's rows start, once per width or content change.
    void EnsureRows();
    // Lays out a line longer than a few blocks: its number of rows, and the walk's state at
    // every block start inside it, so that any row or character of it is found from the
    // nearest block.
    uint64_t LayOutLongLine(std::string_view line);
    // Counts the characters before every block of the text and marks the blocks that hold a tab
    // or a wide character, once per content change.
    void EnsureBlockChars();
    // Characters in the text before at, a position in it.
    uint64_t CharsBefore(const char* at);
    uint64_t LineChars(size_t line);
    // The walk of line stopped at the start of its row rowInLine, or at the line's end.
    TCursor CursorAtRow(size_t line, uint64_t rowInLine);
    // The walk of line stopped before its character ch (at most its end).
    TCursor CursorAtChar(size_t line, uint64_t ch);
    // The walk of line from the last block start inside it whose entry in perBlock (FBlockRow
    // or FBlockChars) is less than bound; from the line's start when there is none.
    TCursor CursorFromBlock(std::string_view line, const std::vector<uint64_t>& perBlock,
                            uint64_t bound);
    // The row (over all lines) and column of position.
    std::pair<int64_t, uint64_t> RowColumnOf(TPosition position);
    // The position nearest to column col (fractional) on row number row; rowEnd as for PositionAt.
    TPosition PositionAtRowColumn(int64_t row, qreal col, bool* rowEnd = nullptr);
    // The row and column of the caret: at the end of a row when it was put there, although the
    // same position starts the next row.
    std::pair<int64_t, uint64_t> CaretRowColumn();
    // The line and the row within it of row number row.
    std::pair<size_t, uint64_t> RowPosition(int64_t row) const;
    TPosition Clamped(TPosition position);
    TPosition TextEnd();
    // Moves the caret (and the anchor too unless extend), scrolls it into view and repaints.
    void MoveCaret(TPosition to, bool extend, bool atRowEnd = false);
    void EnsureCaretVisible();
    void UpdateScrollBars();
    int RowHeight() const;
    // The advance of one character, measured once per font.
    qreal CharWidth() const;
    uint64_t RowColumns() const;

    TTextLines FLines;
    // FBlockChars[b] is the number of characters in the text before byte b * BlockBytes.
    std::vector<uint64_t> FBlockChars;
    // FBlockPlain[b] is 1 when no character starting in block b is a tab or wide.
    std::vector<uint8_t> FBlockPlain;
    // Inside a long line, the walk's row and column at each block start (at the current width).
    std::vector<uint64_t> FBlockRow;
    std::vector<uint64_t> FBlockCol;
    // FRowStart[i] is the first row of line i; the last entry is the number of rows.
    std::vector<uint32_t> FRowStart;
    int FRowColumns = 0;
    bool FRowsValid = false;
    bool FWordWrap = true;
    // Whether the text holds any tab; found once per content change.
    int FHasTab = -1;
    // CharWidth's measure; 0 until measured for the current font.
    mutable qreal FCharWidth = 0;

    TPosition FAnchor;
    TPosition FCaret;
    // The caret was put at the end of a wrapped row, and stands there rather than at the start
    // of the next.
    bool FCaretAtRowEnd = false;
    // The column that Up and Down keep to, from the first of a run of them; -1 when none.
    qreal FGoalColumn = -1;
    bool FSelecting = false;
};
