#include "SourceView.h"

#include "QtBridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kMargin = 4;

const TStrings& NoLines() {
    static const TStrings none;
    return none;
}

// Code points in text: every byte that does not continue a UTF-8 sequence starts one.
uint32_t CodePoints(const std::string& text) {
    uint32_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Byte offset of code point number index (from 0) in text; its size when text is shorter.
size_t ByteOfCodePoint(std::string_view text, uint64_t index) {
    size_t i = 0;
    uint64_t seen = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == index)
                return i;
            ++seen;
        }
    }
    return text.size();
}

} // namespace

TSourceView::TSourceView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void TSourceView::SetLines(std::shared_ptr<const TStrings> lines) {
    FLines = std::move(lines);
    FRowsValid = false;
    FRowStart.clear();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

void TSourceView::Clear() { SetLines(nullptr); }

const TStrings& TSourceView::Lines() const noexcept { return FLines ? *FLines : NoLines(); }

QString TSourceView::toPlainText() const {
    QString text;
    const TStrings& lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += ToQString(lines[i]);
    }
    return text;
}

void TSourceView::SetWordWrap(bool value) {
    if (value == FWordWrap)
        return;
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
    if (FRowsValid && columns == FRowColumns)
        return;
    FRowColumns = columns;
    FRowsValid = true;
    FRowStart.clear();
    if (!FWordWrap)
        return; // one row per line: no table needed
    const TStrings& lines = Lines();
    FRowStart.reserve(lines.size() + 1);
    uint64_t row = 0;
    for (const std::string& line : lines) {
        FRowStart.push_back(static_cast<uint32_t>(std::min<uint64_t>(row, UINT32_MAX)));
        const uint32_t chars = CodePoints(line);
        row += chars == 0 ? 1 : (chars + columns - 1) / columns;
    }
    FRowStart.push_back(static_cast<uint32_t>(std::min<uint64_t>(row, UINT32_MAX)));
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
    const TStrings& lines = Lines();
    if (lines.empty())
        return;
    EnsureRows();
    const int rowHeight = RowHeight();
    const int ascent = fontMetrics().ascent();
    const int visibleRows = viewport()->height() / rowHeight + 1;
    const int64_t topRow = verticalScrollBar()->value();
    const int x = kMargin - (FWordWrap ? 0 : horizontalScrollBar()->value());

    size_t line = 0;
    uint64_t rowInLine = 0;
    if (FWordWrap) {
        const auto it = std::upper_bound(FRowStart.begin(), FRowStart.end() - 1,
                                         static_cast<uint32_t>(topRow));
        line = static_cast<size_t>(std::distance(FRowStart.begin(), it)) - 1;
        rowInLine = static_cast<uint64_t>(topRow) - FRowStart[line];
    } else {
        line = static_cast<size_t>(topRow);
    }
    const int columns = FWordWrap ? FRowColumns : 0;
    for (int r = 0; r < visibleRows && line < lines.size(); ++r) {
        const std::string& text = lines[line];
        std::string_view slice(text);
        bool lastRowOfLine = true;
        if (FWordWrap) {
            // Walks only to the rows shown; a line of megabytes is never decoded whole.
            const size_t from = ByteOfCodePoint(text, rowInLine * columns);
            const size_t to =
                from + ByteOfCodePoint(std::string_view(text).substr(from, columns * 4u), columns);
            slice = std::string_view(text).substr(from, to - from);
            lastRowOfLine = to >= text.size();
        } else if (text.size() > 64 * 1024) {
            slice = slice.substr(0, 64 * 1024);
        }
        QString shown = ToQString(slice);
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
    case Qt::Key_Home:
        bar->setValue(0);
        return;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}
