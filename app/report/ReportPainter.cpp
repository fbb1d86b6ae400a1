#include "app/report/ReportPainter.h"

#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// A thin rule: a quarter of a point.
constexpr double RuleWidthMm = 0.09;
}  // namespace

void PaintReportPage(QPainter& painter, const TReportPage& page, double dpiX, double dpiY) {
    const double sx = dpiX / 25.4;
    const double sy = dpiY / 25.4;
    auto toDevice = [&](const QRectF& mm) {
        return QRectF(mm.left() * sx, mm.top() * sy, mm.width() * sx, mm.height() * sy);
    };
    painter.save();
    painter.setPen(QPen(Qt::black, RuleWidthMm * sy));
    for (const TReportItem& item : page.Items) {
        const QRectF rect = toDevice(item.Rect);
        if (item.TopLine) painter.drawLine(rect.topLeft(), rect.topRight());
        if (item.Lines.isEmpty()) continue;
        painter.save();
        if (item.Clip) painter.setClipRect(rect, Qt::IntersectClip);
        painter.setFont(TReportTextMeasurer::MakeFont(item.Font));
        const int flags = (item.AlignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop |
                          Qt::TextSingleLine | Qt::TextDontClip;
        for (qsizetype i = 0; i < item.Lines.size(); ++i) {
            const QRectF line(item.Rect.left() + TReportLayout::PaddingX,
                              item.Rect.top() + TReportLayout::PaddingY +
                                  static_cast<double>(i) * item.LineHeight,
                              item.Rect.width() - 2 * TReportLayout::PaddingX, item.LineHeight);
            // A line wholly below a clipped object would not show; leaving it out keeps it out of
            // the PDF's text as well.
            if (item.Clip && line.top() >= item.Rect.bottom()) break;
            painter.drawText(toDevice(line), flags, item.Lines[i]);
        }
        painter.restore();
    }
    painter.restore();
}

void SetupReportDevice(const TReportLayout& layout, QPagedPaintDevice& device) {
    const QPageSize size(QSizeF(layout.PageWidth(), layout.PageHeight()), QPageSize::Millimeter,
                         QString(), QPageSize::FuzzyMatch);
    const QPageLayout pageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                 QPageLayout::Millimeter);
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) {
        // The painter's origin is the paper's corner even where the printer cannot print to the
        // edge.
        printer->setFullPage(true);
    }
    if (!device.setPageLayout(pageLayout)) {
        // A printer with a minimum margin refuses none; the size alone still applies.
        device.setPageSize(size);
    }
}

void PrintReport(TReportLayout& layout, QPagedPaintDevice& device) {
    SetupReportDevice(layout, device);
    // The pages to paint, in order: the device's page ranges (as a print dialog leaves them), or
    // all.
    std::vector<std::pair<int, int>> runs;
    const QPageRanges ranges = device.pageRanges();
    if (ranges.isEmpty()) {
        runs.emplace_back(1, layout.PageCount());
    } else {
        for (const QPageRanges::Range& range : ranges.toRangeList())
            runs.emplace_back(std::max(range.from, 1), std::min(range.to, layout.PageCount()));
    }
    QPainter painter;
    bool first = true;
    for (const auto& [from, to] : runs) {
        for (int number = from; number <= to; ++number) {
            // The first page is built before the painter starts, so a report that fails at once
            // leaves no file behind.
            const TReportPage page = layout.BuildPage(number - 1);
            if (first) {
                if (!painter.begin(&device))
                    throw TReportError(QStringLiteral("The printer cannot be painted on"));
                first = false;
            } else if (!device.newPage()) {
                painter.end();
                throw TReportError(QStringLiteral("The printer refused a new page"));
            }
            PaintReportPage(painter, page, device.logicalDpiX(), device.logicalDpiY());
        }
    }
    if (first) throw TReportError(QStringLiteral("None of the chosen pages is in the report"));
    painter.end();
}
