#include "app/SourceView.h"

#include "app/QtBridge.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kMargin = 4;
// Characters are counted per block of the text, so that a position deep in a long line is
// found from the nearest block start rather than from the start of the line.
constexpr size_t kBlockBytes = 4096;
// Lines up to this length are walked from their start.
constexpr size_t kShortLineBytes = 4 * kBlockBytes;
// The columns of a row without word wrap: more than any line has.
constexpr uint64_t kNoWrapColumns = uint64_t{1} << 62;
// Without word wrap, a row shows at most this many bytes of its line.
constexpr size_t kNoWrapRowBytes = 64 * 1024;
constexpr int kTabColumns = 8;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first byte of text at or after from that is not a continuation byte: where the next
// character starts, or text's end.
size_t CharStartFrom(std::string_view text, size_t from) {
    while (from < text.size() && IsContinuation(text[from])) ++from;
    return from;
}

// Code points in text: every byte that does not continue a UTF-8 sequence starts one.
uint64_t CodePoints(std::string_view text) {
    uint64_t count = 0;
    for (const char c : text) count += !IsContinuation(c);
    return count;
}

// The code point of the character that starts at text[i], and in bytes its length: its lead
// byte and the continuation bytes after it. A malformed sequence is U+FFFD.
char32_t DecodeAt(std::string_view text, size_t i, size_t& bytes) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t n = 1;
    while (i + n < text.size() && IsContinuation(text[i + n])) ++n;
    bytes = n;
    if (lead < 0x80 && n == 1) return lead;
    const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (n != expected) return 0xFFFD;
    char32_t code = lead & (0x7F >> expected);
    for (size_t k = 1; k < n; ++k) code = (code << 6) | (text[i + k] & 0x3F);
    return code;
}

// East Asian wide and fullwidth characters take two columns; none lies below U+1100, so no
// character of fewer than three bytes is one.
bool IsWide(char32_t code) {
    if (code < 0x1100) return false;
    const auto width = u_getIntPropertyValue(static_cast<UChar32>(code), UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH;
}

// Counts the characters that start in text[from, from + size) and tells whether each of them is
// one column wide. Looked at in chunks counted and checked in one vectorizable pass: most chunks
// hold no tab and no lead byte of a character from U+1000 on, and need no more.
uint64_t CountBlock(std::string_view text, size_t from, size_t size, bool& plain) {
    constexpr size_t kChunk = 64;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    uint64_t count = 0;
    plain = true;
    for (size_t chunk = from; chunk < from + size; chunk += kChunk) {
        const size_t n = std::min(kChunk, from + size - chunk);
        unsigned chunkCount = 0;
        unsigned maybe = 0;
        for (size_t i = 0; i < n; ++i) {
            const unsigned c = bytes[chunk + i];
            chunkCount += (c & 0xC0) != 0x80;
            maybe |= (c == '\t') | (c >= 0xE1);
        }
        count += chunkCount;
        if (maybe == 0 || !plain) continue;
        for (size_t i = chunk; i < chunk + n; ++i) {
            size_t length = 1;
            if (bytes[i] == '\t' || (bytes[i] >= 0xE1 && IsWide(DecodeAt(text, i, length)))) {
                plain = false;
                break;
            }
        }
    }
    return count;
}

// Moves a walk over count one-column characters at once.
template <typename TCursor>
void SkipNarrow(TCursor& c, uint64_t count, uint64_t columns) {
    if (count == 0) return;
    c.Char += count;
    const uint64_t free = c.Col < columns ? columns - c.Col : 0;
    if (count <= free) {
        c.Col += count;
        return;
    }
    const uint64_t rest = count - free;
    const uint64_t rows = (rest + columns - 1) / columns;
    c.Row += rows;
    c.Col = rest - (rows - 1) * columns;
}

}  // namespace

void TSourceView::WalkTo(std::string_view line, TCursor& c, size_t limit, uint64_t columns) {
    while (c.Byte < limit) {
        const auto lead = static_cast<unsigned char>(line[c.Byte]);
        if (lead == '\t' || lead >= 0xE1) {
            Advance(line, c, columns);
            continue;
        }
        // A run of bytes that no tab and no character from U+1000 on starts: one column each.
        size_t end = c.Byte + 1;
        while (end < limit && line[end] != '\t' && static_cast<unsigned char>(line[end]) < 0xE1)
            ++end;
        SkipNarrow(c, CodePoints(line.substr(c.Byte, end - c.Byte)), columns);
        c.Byte = CharStartFrom(line, end);
    }
}

void TSourceView::WalkRow(std::string_view line, TCursor& c, uint64_t columns) {
    while (c.Byte < line.size()) {
        const TGlyph g = Place(line, c, columns);
        if (g.Row != c.Row) return;
        Commit(c, g);
    }
}

TSourceView::TSourceView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
}

void TSourceView::SetLines(TTextLines lines) {
    FLines = std::move(lines);
    FRowsValid = false;
    // Given back, not only emptied: sized by a large file, they would otherwise stay as large
    // while the view shows small ones.
    FRowStart = decltype(FRowStart)();
    FBlockChars = decltype(FBlockChars)();
    FBlockPlain = decltype(FBlockPlain)();
    FBlockRow = decltype(FBlockRow)();
    FBlockCol = decltype(FBlockCol)();
    FHasTab = -1;
    FAnchor = FCaret = TPosition();
    FCaretAtRowEnd = false;
    FGoalColumn = -1;
    FSelecting = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

void TSourceView::Clear() { SetLines(TTextLines()); }

QString TSourceView::toPlainText() const {
    QString text;
    const TTextLines& lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += QLatin1Char('\n');
        text += ToQString(lines[i]);
    }
    return text;
}

void TSourceView::SetWordWrap(bool value) {
    if (value == FWordWrap) return;
    FWordWrap = value;
    FRowsValid = false;
    UpdateScrollBars();
    viewport()->update();
}

int TSourceView::RowHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

qreal TSourceView::CharWidth() const {
    // Measured over a run of characters: advances are fractional and add up along a row.
    if (FCharWidth == 0)
        FCharWidth = std::max<qreal>(
            1.0, QFontMetricsF(font()).horizontalAdvance(QString(100, QLatin1Char('M'))) / 100.0);
    return FCharWidth;
}

int TSourceView::Columns() const {
    const qreal usable = viewport()->width() - 2 * kMargin;
    return std::max(1, static_cast<int>(usable / CharWidth()));
}

uint64_t TSourceView::RowColumns() const {
    return FWordWrap ? static_cast<uint64_t>(std::max(1, FRowColumns)) : kNoWrapColumns;
}

TSourceView::TGlyph TSourceView::Place(std::string_view line, const TCursor& c, uint64_t columns) {
    TGlyph g;
    g.Row = c.Row;
    g.Col = c.Col;
    const char lead = line[c.Byte];
    if (lead == '\t') {
        g.Kind = TGlyph::Tab;
        if (g.Col >= columns) {
            ++g.Row;
            g.Col = 0;
        }
        // To the next tab stop, or to the row's end when that comes first: a tab never wraps.
        g.Width = std::min<uint64_t>(kTabColumns - g.Col % kTabColumns,
                                     std::max<uint64_t>(1, columns - g.Col));
        return g;
    }
    if (static_cast<unsigned char>(lead) < 0x80) {
        g.Bytes = CharStartFrom(line, c.Byte + 1) - c.Byte;
    } else if (IsWide(DecodeAt(line, c.Byte, g.Bytes))) {
        g.Kind = TGlyph::Wide;
        g.Width = 2;
    }
    if (g.Col > 0 && g.Col + g.Width > columns) {
        ++g.Row;
        g.Col = 0;
    }
    return g;
}

void TSourceView::EnsureRows() {
    const int columns = FWordWrap ? Columns() : 0;
    if (FRowsValid && columns == FRowColumns) return;
    FRowColumns = columns;
    FRowsValid = true;
    FRowStart.clear();
    const TTextLines& lines = Lines();
    const std::string_view text = lines.Text();
    if (FHasTab < 0)
        FHasTab = !text.empty() && std::memchr(text.data(), '\t', text.size()) != nullptr;
    const uint64_t rowColumns = RowColumns();
    bool blocksReady = false;
    const auto layOutLong = [&](std::string_view line) {
        if (!blocksReady) {
            EnsureBlockChars();
            FBlockRow.assign(FBlockChars.size(), 0);
            FBlockCol.assign(FBlockChars.size(), 0);
            blocksReady = true;
        }
        return LayOutLongLine(line);
    };
    if (!FWordWrap) {
        // One row per line; a long line still gets its block walk, so that a place deep in it is
        // found from the nearest block.
        for (const std::string_view line : lines)
            if (line.size() > kShortLineBytes) layOutLong(line);
        return;
    }
    FRowStart.reserve(lines.size() + 1);
    uint64_t row = 0;
    for (const std::string_view line : lines) {
        FRowStart.push_back(static_cast<uint32_t>(std::min<uint64_t>(row, UINT32_MAX)));
        // A line takes no more columns than its bytes and 7 more for each tab (a tab takes at
        // most 8 columns, a wide character 2 of its three or four bytes): one that fits in that
        // many is one row, and a width change need not decode the many short lines of a
        // statement again, tab-indented or not.
        if (line.size() <= static_cast<size_t>(columns)) {
            const auto tabs =
                FHasTab == 0 ? 0 : static_cast<size_t>(std::count(line.begin(), line.end(), '\t'));
            if (line.size() + (kTabColumns - 1) * tabs <= static_cast<size_t>(columns)) {
                ++row;
                continue;
            }
        }
        if (line.size() > kShortLineBytes) {
            row += layOutLong(line);
            continue;
        }
        bool plain = true;
        const uint64_t chars = CountBlock(line, 0, line.size(), plain);
        if (plain) {
            row += chars == 0 ? 1 : (chars + rowColumns - 1) / rowColumns;
            continue;
        }
        TCursor c;
        WalkTo(line, c, line.size(), rowColumns);
        row += c.Row + 1;
    }
    FRowStart.push_back(static_cast<uint32_t>(std::min<uint64_t>(row, UINT32_MAX)));
}

uint64_t TSourceView::LayOutLongLine(std::string_view line) {
    const std::string_view text = FLines.Text();
    const auto lineOffset = static_cast<size_t>(line.data() - text.data());
    const size_t lineEnd = lineOffset + line.size();
    const uint64_t columns = RowColumns();
    TCursor c;
    for (size_t b = lineOffset / kBlockBytes + 1; b * kBlockBytes <= lineEnd; ++b) {
        const size_t boundary = b * kBlockBytes - lineOffset;
        if ((b - 1) * kBlockBytes >= lineOffset && FBlockPlain[b - 1]) {
            // No tab and no wide character: the block's characters need not be visited.
            SkipNarrow(c, FBlockChars[b] - FBlockChars[b - 1], columns);
            // Not from boundary again: the walk may already stand past it, at the end of a run
            // of continuation bytes that crosses blocks.
            c.Byte = CharStartFrom(line, std::max(c.Byte, boundary));
        } else {
            WalkTo(line, c, boundary, columns);
        }
        FBlockRow[b] = c.Row;
        FBlockCol[b] = c.Col;
    }
    WalkTo(line, c, line.size(), columns);
    return c.Row + 1;
}

void TSourceView::EnsureBlockChars() {
    if (!FBlockChars.empty()) return;
    const std::string_view text = FLines.Text();
    FBlockChars.reserve(text.size() / kBlockBytes + 1);
    FBlockPlain.reserve(text.size() / kBlockBytes + 1);
    uint64_t chars = 0;
    for (size_t b = 0; b <= text.size(); b += kBlockBytes) {
        FBlockChars.push_back(chars);
        bool plain = true;
        chars += CountBlock(text, b, std::min(kBlockBytes, text.size() - b), plain);
        FBlockPlain.push_back(plain);
    }
}

uint64_t TSourceView::CharsBefore(const char* at) {
    EnsureBlockChars();
    const std::string_view text = FLines.Text();
    const auto offset = static_cast<size_t>(at - text.data());
    const size_t block = offset / kBlockBytes;
    return FBlockChars[block] + CodePoints(text.substr(block * kBlockBytes, offset % kBlockBytes));
}

uint64_t TSourceView::LineChars(size_t line) {
    const std::string_view text = FLines[line];
    if (text.size() <= kShortLineBytes) return CodePoints(text);
    return CharsBefore(text.data() + text.size()) - CharsBefore(text.data());
}

TSourceView::TCursor TSourceView::CursorFromBlock(std::string_view line,
                                                  const std::vector<uint64_t>& perBlock,
                                                  uint64_t bound) {
    const auto lineOffset = static_cast<size_t>(line.data() - FLines.Text().data());
    const auto first = perBlock.begin() + static_cast<std::ptrdiff_t>(lineOffset / kBlockBytes + 1);
    const auto last = perBlock.begin() +
                      static_cast<std::ptrdiff_t>((lineOffset + line.size()) / kBlockBytes + 1);
    const auto it = std::lower_bound(first, last, bound);
    if (it == first) return {};
    const auto b = static_cast<size_t>(it - perBlock.begin()) - 1;
    TCursor c;
    c.Byte = CharStartFrom(line, b * kBlockBytes - lineOffset);
    c.Char = FBlockChars[b] - CharsBefore(line.data());
    c.Row = FBlockRow[b];
    c.Col = FBlockCol[b];
    return c;
}

TSourceView::TCursor TSourceView::CursorAtRow(size_t line, uint64_t rowInLine) {
    EnsureRows();
    const std::string_view text = FLines[line];
    const uint64_t columns = RowColumns();
    TCursor c;
    // From the last block start at which the walk is still on an earlier row.
    if (text.size() > kShortLineBytes && rowInLine > 0)
        c = CursorFromBlock(text, FBlockRow, rowInLine);
    while (c.Byte < text.size()) {
        const TGlyph g = Place(text, c, columns);
        if (g.Row >= rowInLine) {
            c.Row = rowInLine;
            c.Col = 0;
            return c;
        }
        Commit(c, g);
    }
    return c;
}

TSourceView::TCursor TSourceView::CursorAtChar(size_t line, uint64_t ch) {
    EnsureRows();
    const std::string_view text = FLines[line];
    const uint64_t columns = RowColumns();
    TCursor c;
    // From the last block start with no more characters before it in the line than ch.
    if (text.size() > kShortLineBytes && ch > 0)
        c = CursorFromBlock(text, FBlockChars, CharsBefore(text.data()) + ch + 1);
    while (c.Char < ch && c.Byte < text.size()) Advance(text, c, columns);
    return c;
}

int64_t TSourceView::RowCount() {
    EnsureRows();
    return FWordWrap ? static_cast<int64_t>(FRowStart.empty() ? 0 : FRowStart.back())
                     : static_cast<int64_t>(Lines().size());
}

void TSourceView::UpdateScrollBars() {
    if (!isVisible()) {
        // Laid out when first shown; loading a file into a hidden tab costs nothing here.
        FRowsValid = false;
        return;
    }
    const int64_t rows = RowCount();
    const int visible = std::max(1, viewport()->height() / RowHeight());
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::clamp<int64_t>(rows - visible, 0, INT32_MAX)));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
    if (FWordWrap) {
        horizontalScrollBar()->setRange(0, 0);
    } else {
        // The widest line decides the range; measured only over the lines on screen keeps it cheap.
        horizontalScrollBar()->setRange(0, 4096 * 8);
        horizontalScrollBar()->setPageStep(viewport()->width());
    }
}

void TSourceView::ScrollToRow(int64_t row) {
    UpdateScrollBars();
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<int64_t>(row, 0, INT32_MAX)));
}

void TSourceView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const TTextLines& lines = Lines();
    if (lines.empty()) return;
    EnsureRows();
    const QPalette& colors = palette();
    const QColor textColor = colors.color(QPalette::Text);
    const QColor selectedColor = colors.color(QPalette::HighlightedText);
    const QColor selectedBack = colors.color(QPalette::Highlight);
    const int rowHeight = RowHeight();
    const int ascent = fontMetrics().ascent();
    const int visibleRows = viewport()->height() / rowHeight + 1;
    const qreal charWidth = CharWidth();
    const uint64_t columns = RowColumns();
    const int64_t topRow = verticalScrollBar()->value();
    const int scrolled = FWordWrap ? 0 : horizontalScrollBar()->value();
    const qreal x0 = kMargin - scrolled;
    // Without wrap, a line is walked only as far as the screen reaches.
    const uint64_t lastColumn =
        FWordWrap ? columns
                  : static_cast<uint64_t>((scrolled + viewport()->width()) / charWidth) + 1;
    const TPosition from = std::min(FAnchor, FCaret);
    const TPosition to = std::max(FAnchor, FCaret);
    const bool showCaret = hasFocus();

    // Pieces of a row drawn with one call: a run of one-column characters of the same state, or
    // one wide character.
    struct TRun {
        size_t Byte;
        size_t Bytes;
        uint64_t Col;
        bool Wide;
        bool Selected;
    };
    std::vector<TRun> runs;
    auto [line, rowInLine] = RowPosition(topRow);
    TCursor c = CursorAtRow(line, rowInLine);
    for (int r = 0; r < visibleRows && line < lines.size(); ++r) {
        const std::string_view text = lines[line];
        const int top = r * rowHeight;
        // Characters [selFrom, selTo) of this line are selected.
        uint64_t selFrom = UINT64_MAX;
        uint64_t selTo = 0;
        if (from != to && from.Line <= line && line <= to.Line) {
            selFrom = from.Line == line ? from.Char : 0;
            selTo = to.Line == line ? to.Char : UINT64_MAX;
        }
        uint64_t backFrom = UINT64_MAX;
        uint64_t backTo = 0;
        int64_t caretCol = -1;
        runs.clear();
        const uint64_t row = c.Row;
        const size_t rowEnd = FWordWrap ? text.size() : std::min(text.size(), kNoWrapRowBytes);
        while (c.Byte < rowEnd) {
            const TGlyph g = Place(text, c, columns);
            if (g.Row != row) {
                if (showCaret && FCaretAtRowEnd && line == FCaret.Line && c.Char == FCaret.Char)
                    caretCol = static_cast<int64_t>(c.Col);
                break;
            }
            if (g.Col > lastColumn) break;
            const bool selected = c.Char >= selFrom && c.Char < selTo;
            if (selected) {
                backFrom = std::min(backFrom, g.Col);
                backTo = g.Col + g.Width;
            }
            if (showCaret && line == FCaret.Line && c.Char == FCaret.Char &&
                !(FCaretAtRowEnd && row > 0 && g.Col == 0))
                caretCol = static_cast<int64_t>(g.Col);
            if (g.Kind == TGlyph::Narrow && !runs.empty() && !runs.back().Wide &&
                runs.back().Selected == selected && runs.back().Byte + runs.back().Bytes == c.Byte)
                runs.back().Bytes += g.Bytes;
            else if (g.Kind != TGlyph::Tab)
                runs.push_back({c.Byte, g.Bytes, g.Col, g.Kind == TGlyph::Wide, selected});
            Commit(c, g);
        }
        const bool lineDone = c.Byte >= text.size();
        if (lineDone) {
            if (showCaret && line == FCaret.Line && c.Char == FCaret.Char)
                caretCol = static_cast<int64_t>(c.Col);
            // A selected line break shows as one selected column after the line.
            if (line + 1 < lines.size() && c.Char >= selFrom && c.Char < selTo) {
                backFrom = std::min(backFrom, c.Col);
                backTo = c.Col + 1;
            }
        }
        if (backFrom < backTo)
            painter.fillRect(QRectF(x0 + static_cast<qreal>(backFrom) * charWidth, top,
                                    static_cast<qreal>(backTo - backFrom) * charWidth, rowHeight),
                             selectedBack);
        bool penSelected = false;
        painter.setPen(textColor);
        for (const TRun& run : runs) {
            if (run.Selected != penSelected) {
                penSelected = run.Selected;
                painter.setPen(penSelected ? selectedColor : textColor);
            }
            const qreal x = x0 + static_cast<qreal>(run.Col) * charWidth;
            const QString shown = ToQString(text.substr(run.Byte, run.Bytes));
            if (run.Wide) {
                // Kept to its two columns whatever the advance of the font that has the glyph.
                painter.setClipRect(QRectF(x, top, 2 * charWidth, rowHeight));
                painter.drawText(QPointF(x, top + ascent), shown);
                painter.setClipping(false);
            } else {
                painter.drawText(QPointF(x, top + ascent), shown);
            }
        }
        if (caretCol >= 0)
            painter.fillRect(
                QRectF(x0 + static_cast<qreal>(caretCol) * charWidth, top, 1, rowHeight),
                textColor);
        if (lineDone || !FWordWrap) {
            ++line;
            c = TCursor();
        } else {
            c.Row = row + 1;
            c.Col = 0;
        }
    }
}

std::pair<size_t, uint64_t> TSourceView::RowPosition(int64_t row) const {
    if (!FWordWrap) return {static_cast<size_t>(row), 0};
    const auto it =
        std::upper_bound(FRowStart.begin(), FRowStart.end() - 1, static_cast<uint32_t>(row));
    const auto line = static_cast<size_t>(std::distance(FRowStart.begin(), it)) - 1;
    return {line, static_cast<uint64_t>(row) - FRowStart[line]};
}

QString TSourceView::RowText(int64_t row) {
    EnsureRows();
    if (row < 0 || row >= RowCount()) return {};
    const auto [line, rowInLine] = RowPosition(row);
    const std::string_view text = FLines[line];
    if (!FWordWrap) return ToQString(text.substr(0, kNoWrapRowBytes));
    TCursor c = CursorAtRow(line, rowInLine);
    const size_t start = c.Byte;
    WalkRow(text, c, RowColumns());
    return ToQString(text.substr(start, c.Byte - start));
}

TSourceView::TPosition TSourceView::Clamped(TPosition position) {
    if (FLines.empty()) return {};
    position.Line = std::min(position.Line, FLines.size() - 1);
    position.Char = std::min(position.Char, LineChars(position.Line));
    return position;
}

TSourceView::TPosition TSourceView::TextEnd() {
    if (FLines.empty()) return {};
    return {FLines.size() - 1, LineChars(FLines.size() - 1)};
}

std::pair<int64_t, uint64_t> TSourceView::RowColumnOf(TPosition position) {
    position = Clamped(position);
    if (FLines.empty()) return {0, 0};
    const TCursor c = CursorAtChar(position.Line, position.Char);
    const std::string_view text = FLines[position.Line];
    uint64_t row = c.Row;
    uint64_t col = c.Col;
    if (c.Byte < text.size()) {
        // Before a character that starts the next row, the caret stands at that row's start.
        const TGlyph g = Place(text, c, RowColumns());
        row = g.Row;
        col = g.Col;
    }
    const int64_t lineRow =
        FWordWrap ? FRowStart[position.Line] : static_cast<int64_t>(position.Line);
    return {lineRow + static_cast<int64_t>(row), col};
}

TSourceView::TPosition TSourceView::PositionAtRowColumn(int64_t row, qreal col, bool* rowEnd) {
    if (rowEnd) *rowEnd = false;
    const int64_t rows = RowCount();
    if (rows == 0) return {};
    row = std::clamp<int64_t>(row, 0, rows - 1);
    const auto [line, rowInLine] = RowPosition(row);
    const std::string_view text = FLines[line];
    const uint64_t columns = RowColumns();
    TCursor c = CursorAtRow(line, rowInLine);
    while (c.Byte < text.size()) {
        const TGlyph g = Place(text, c, columns);
        if (g.Row != rowInLine) {
            if (rowEnd) *rowEnd = true;
            break;
        }
        // The nearer edge of the character under col.
        if (col < static_cast<qreal>(g.Col) + static_cast<qreal>(g.Width) / 2) break;
        Commit(c, g);
    }
    return {line, c.Char};
}

std::pair<int64_t, uint64_t> TSourceView::CaretRowColumn() {
    const auto [row, col] = RowColumnOf(FCaret);
    if (!FCaretAtRowEnd || !FWordWrap || col != 0 || FCaret.Char == 0) return {row, col};
    const auto [line, rowInLine] = RowPosition(row);
    if (rowInLine == 0) return {row, col};
    TCursor c = CursorAtRow(line, rowInLine - 1);
    WalkRow(FLines[line], c, RowColumns());
    return {row - 1, c.Col};
}

TSourceView::TPosition TSourceView::PositionAt(const QPoint& point, bool* rowEnd) {
    EnsureRows();
    const int64_t row =
        verticalScrollBar()->value() +
        static_cast<int64_t>(std::floor(static_cast<qreal>(point.y()) / RowHeight()));
    const int scrolled = FWordWrap ? 0 : horizontalScrollBar()->value();
    return PositionAtRowColumn(row, (point.x() - kMargin + scrolled) / CharWidth(), rowEnd);
}

QRect TSourceView::CaretRect(TPosition position) {
    EnsureRows();
    const auto [row, col] = RowColumnOf(position);
    const int scrolled = FWordWrap ? 0 : horizontalScrollBar()->value();
    const qreal x = kMargin - scrolled + static_cast<qreal>(col) * CharWidth();
    const int top = static_cast<int>((row - verticalScrollBar()->value()) * RowHeight());
    return QRect(static_cast<int>(std::lround(x)), top,
                 std::max(1, static_cast<int>(std::lround(CharWidth()))), RowHeight());
}

void TSourceView::SetSelection(TPosition anchor, TPosition caret) {
    FAnchor = Clamped(anchor);
    FCaret = Clamped(caret);
    FCaretAtRowEnd = false;
    FGoalColumn = -1;
    viewport()->update();
}

void TSourceView::SelectAll() {
    FAnchor = {};
    FCaret = TextEnd();
    FCaretAtRowEnd = false;
    FGoalColumn = -1;
    viewport()->update();
}

QString TSourceView::SelectedText() { return QString::fromUtf8(SelectedUtf8()); }

QByteArray TSourceView::SelectedUtf8() {
    const TPosition from = Clamped(std::min(FAnchor, FCaret));
    const TPosition to = Clamped(std::max(FAnchor, FCaret));
    if (from == to) return {};
    const size_t fromByte = CursorAtChar(from.Line, from.Char).Byte;
    const size_t toByte = CursorAtChar(to.Line, to.Char).Byte;
    QByteArray text;
    text.reserve(static_cast<qsizetype>(FLines[to.Line].data() + toByte -
                                        (FLines[from.Line].data() + fromByte)));
    for (size_t line = from.Line; line <= to.Line; ++line) {
        std::string_view part = FLines[line];
        if (line == to.Line) part = part.substr(0, toByte);
        if (line == from.Line) part = part.substr(fromByte);
        if (line > from.Line) text += '\n';
        text.append(part.data(), static_cast<qsizetype>(part.size()));
    }
    return text;
}

void TSourceView::Copy() {
    if (!HasSelection()) return;
    // Handed over as UTF-8: a selection of a hundred megabytes is copied once, and converted
    // only if and when something pastes it.
    auto* copied = new QMimeData;
    copied->setData(QStringLiteral("text/plain"), SelectedUtf8());
    QGuiApplication::clipboard()->setMimeData(copied);
}

QMenu* TSourceView::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* copy = menu->addAction(tr("&Copy"), this, &TSourceView::Copy);
    copy->setObjectName(QStringLiteral("actCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelection());
    menu->addSeparator();
    QAction* all = menu->addAction(tr("Select All"), this, &TSourceView::SelectAll);
    all->setObjectName(QStringLiteral("actSelectAll"));
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!FLines.empty());
    return menu;
}

void TSourceView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateContextMenu(this);
    menu->exec(event->globalPos());
    delete menu;
}

void TSourceView::MoveCaret(TPosition to, bool extend, bool atRowEnd) {
    FCaret = Clamped(to);
    FCaretAtRowEnd = atRowEnd;
    if (!extend) FAnchor = FCaret;
    EnsureCaretVisible();
    viewport()->update();
}

void TSourceView::EnsureCaretVisible() {
    UpdateScrollBars();
    const auto [row, col] = CaretRowColumn();
    QScrollBar* bar = verticalScrollBar();
    const int visible = std::max(1, viewport()->height() / RowHeight());
    if (row < bar->value())
        bar->setValue(static_cast<int>(row));
    else if (row >= bar->value() + visible)
        bar->setValue(static_cast<int>(std::min<int64_t>(row - visible + 1, INT32_MAX)));
    if (!FWordWrap) {
        QScrollBar* across = horizontalScrollBar();
        const qreal x = static_cast<qreal>(col) * CharWidth();
        const int width = viewport()->width() - 2 * kMargin;
        if (x < across->value())
            across->setValue(static_cast<int>(x));
        else if (x + CharWidth() > across->value() + width)
            across->setValue(static_cast<int>(x + CharWidth()) - width);
    }
}

bool TSourceView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy and Select All belong to the view while it has the focus, whatever the window's
        // own shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TSourceView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        Copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    if (FLines.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool extend = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const int page = std::max(1, viewport()->height() / RowHeight());
    bool rowEnd = false;
    const auto vertical = [&](int64_t rows) {
        const auto [row, col] = CaretRowColumn();
        if (FGoalColumn < 0) FGoalColumn = static_cast<qreal>(col);
        const qreal goal = FGoalColumn;
        const TPosition to = PositionAtRowColumn(row + rows, goal, &rowEnd);
        MoveCaret(to, extend, rowEnd);
        FGoalColumn = goal;
    };
    TPosition to = FCaret;
    switch (event->key()) {
    case Qt::Key_Left:
        if (to.Char > 0)
            --to.Char;
        else if (to.Line > 0)
            to = {to.Line - 1, LineChars(to.Line - 1)};
        break;
    case Qt::Key_Right:
        if (to.Char < LineChars(to.Line))
            ++to.Char;
        else if (to.Line + 1 < FLines.size())
            to = {to.Line + 1, 0};
        break;
    case Qt::Key_Up: vertical(-1); return;
    case Qt::Key_Down: vertical(1); return;
    case Qt::Key_PageUp:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - page);
        vertical(-page);
        return;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        vertical(page);
        return;
    case Qt::Key_Home:
        to = control ? TPosition() : PositionAtRowColumn(CaretRowColumn().first, 0);
        break;
    case Qt::Key_End:
        if (control)
            to = TextEnd();
        else if (!FWordWrap)
            to = {to.Line, LineChars(to.Line)};  // without walking a long line from its start
        else
            to = PositionAtRowColumn(CaretRowColumn().first, static_cast<qreal>(RowColumns()) + 1,
                                     &rowEnd);
        break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    FGoalColumn = -1;
    MoveCaret(to, extend, rowEnd);
}

void TSourceView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    FGoalColumn = -1;
    FSelecting = true;
    bool rowEnd = false;
    const TPosition to = PositionAt(event->position().toPoint(), &rowEnd);
    MoveCaret(to, event->modifiers().testFlag(Qt::ShiftModifier), rowEnd);
}

void TSourceView::mouseMoveEvent(QMouseEvent* event) {
    if (!FSelecting || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Past the top or bottom edge the caret follows to the row beyond, so a drag scrolls.
    bool rowEnd = false;
    const TPosition to = PositionAt(event->position().toPoint(), &rowEnd);
    MoveCaret(to, true, rowEnd);
}

void TSourceView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    FSelecting = false;
}

void TSourceView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TSourceView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TSourceView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TSourceView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FCharWidth = 0;
        FRowsValid = false;
        UpdateScrollBars();
    }
}

void TSourceView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    UpdateScrollBars();
}
