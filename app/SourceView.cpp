#include "app/SourceView.h"

#include "app/QtBridge.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kMargin = 4;
// Characters are counted per block of the text, so that a position deep in a long line is
// found from the nearest block start rather than from the start of the line.
constexpr size_t kBlockBytes = 4096;
// Lines up to this length are walked from their start.
constexpr size_t kShortLineBytes = 4 * kBlockBytes;

// Code points in text: every byte that does not continue a UTF-8 sequence starts one.
uint64_t CodePoints(std::string_view text) {
    uint64_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Byte offset of code point number index (from 0) in text; its size when text is shorter.
size_t ByteOfCodePoint(std::string_view text, uint64_t index) {
    size_t i = 0;
    uint64_t seen = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == index) return i;
            ++seen;
        }
    }
    return text.size();
}

}  // namespace

TSourceView::TSourceView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void TSourceView::SetLines(TTextLines lines) {
    FLines = std::move(lines);
    FRowsValid = false;
    FRowStart.clear();
    FBlockChars.clear();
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

int TSourceView::ColumnsPerRow() const {
    // Measured over a run of characters: advances are fractional and add up along a row.
    const qreal charWidth =
        QFontMetricsF(font()).horizontalAdvance(QString(100, QLatin1Char('M'))) / 100.0;
    const qreal usable = viewport()->width() - 2 * kMargin;
    return std::max(1, static_cast<int>(usable / std::max<qreal>(1.0, charWidth)));
}

void TSourceView::EnsureRows() {
    const int columns = FWordWrap ? ColumnsPerRow() : 0;
    if (FRowsValid && columns == FRowColumns) return;
    FRowColumns = columns;
    FRowsValid = true;
    FRowStart.clear();
    if (!FWordWrap) return;  // one row per line: no table needed
    const TTextLines& lines = Lines();
    FRowStart.reserve(lines.size() + 1);
    uint64_t row = 0;
    for (const std::string_view line : lines) {
        FRowStart.push_back(static_cast<uint32_t>(std::min<uint64_t>(row, UINT32_MAX)));
        // A line holds no more characters than bytes: one that fits in bytes is one row, and a
        // width change need not decode the many short lines of a statement again.
        if (line.size() <= static_cast<size_t>(columns)) {
            ++row;
            continue;
        }
        const uint64_t chars =
            line.size() <= kShortLineBytes
                ? CodePoints(line)
                : CharsBefore(line.data() + line.size()) - CharsBefore(line.data());
        row += chars == 0 ? 1 : (chars + columns - 1) / columns;
    }
    FRowStart.push_back(static_cast<uint32_t>(std::min<uint64_t>(row, UINT32_MAX)));
}

void TSourceView::EnsureBlockChars() {
    if (!FBlockChars.empty()) return;
    const std::string_view text = FLines.Text();
    FBlockChars.reserve(text.size() / kBlockBytes + 1);
    uint64_t chars = 0;
    for (size_t b = 0; b <= text.size(); b += kBlockBytes) {
        FBlockChars.push_back(chars);
        chars += CodePoints(text.substr(b, kBlockBytes));
    }
}

uint64_t TSourceView::CharsBefore(const char* at) {
    EnsureBlockChars();
    const std::string_view text = FLines.Text();
    const auto offset = static_cast<size_t>(at - text.data());
    const size_t block = offset / kBlockBytes;
    return FBlockChars[block] + CodePoints(text.substr(block * kBlockBytes, offset % kBlockBytes));
}

size_t TSourceView::ByteOfChar(std::string_view line, uint64_t index) {
    if (line.size() <= kShortLineBytes) return ByteOfCodePoint(line, index);
    const std::string_view text = FLines.Text();
    const uint64_t lineChars = CharsBefore(line.data());
    const uint64_t target = lineChars + index;
    // The last block that starts at or before the wanted character, but not before the line.
    const auto it = std::upper_bound(FBlockChars.begin(), FBlockChars.end(), target);
    const auto block = static_cast<size_t>(std::distance(FBlockChars.begin(), it)) - 1;
    const auto lineOffset = static_cast<size_t>(line.data() - text.data());
    if (block * kBlockBytes <= lineOffset) return ByteOfCodePoint(line, index);
    const size_t from = block * kBlockBytes - lineOffset;
    return from + ByteOfCodePoint(line.substr(from), target - FBlockChars[block]);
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
    painter.setPen(palette().color(QPalette::Text));
    const TTextLines& lines = Lines();
    if (lines.empty()) return;
    EnsureRows();
    const int rowHeight = RowHeight();
    const int ascent = fontMetrics().ascent();
    const int visibleRows = viewport()->height() / rowHeight + 1;
    const int64_t topRow = verticalScrollBar()->value();
    const int x = kMargin - (FWordWrap ? 0 : horizontalScrollBar()->value());
    auto [line, rowInLine] = RowPosition(topRow);
    for (int r = 0; r < visibleRows && line < lines.size(); ++r) {
        bool lastRowOfLine = true;
        QString shown = ToQString(RowSlice(line, rowInLine, lastRowOfLine));
        shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
        painter.drawText(x, r * rowHeight + ascent, shown);
        if (lastRowOfLine) {
            ++line;
            rowInLine = 0;
        } else {
            ++rowInLine;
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

std::string_view TSourceView::RowSlice(size_t line, uint64_t rowInLine, bool& lastRowOfLine) {
    const std::string_view text = FLines[line];
    lastRowOfLine = true;
    if (!FWordWrap) return text.substr(0, 64 * 1024);
    // Walks only the row asked for, from the nearest block: a line of megabytes is never
    // decoded whole, and its end costs what its start does.
    const size_t from = ByteOfChar(text, rowInLine * static_cast<uint64_t>(FRowColumns));
    const size_t to = from + ByteOfCodePoint(text.substr(from, FRowColumns * 4u), FRowColumns);
    lastRowOfLine = to >= text.size();
    return text.substr(from, to - from);
}

QString TSourceView::RowText(int64_t row) {
    EnsureRows();
    if (row < 0 || row >= RowCount()) return {};
    const auto [line, rowInLine] = RowPosition(row);
    bool lastRowOfLine = true;
    return ToQString(RowSlice(line, rowInLine, lastRowOfLine));
}

void TSourceView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TSourceView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FRowsValid = false;
        UpdateScrollBars();
    }
}

void TSourceView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    UpdateScrollBars();
}

void TSourceView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home: bar->setValue(0); return;
    case Qt::Key_End: bar->setValue(bar->maximum()); return;
    default: QAbstractScrollArea::keyPressEvent(event);
    }
}
