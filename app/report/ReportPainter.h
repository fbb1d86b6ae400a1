#pragma once

#include "app/report/ReportLayout.h"

class QPainter;
class QPagedPaintDevice;

// Draws a laid-out page; dpiX and dpiY are the device's resolution and the painter's origin is the
// paper's top-left corner. Text keeps the line breaks of the layout.
void PaintReportPage(QPainter& painter, const TReportPage& page, double dpiX, double dpiY);

// Sets the device to the report's paper without margins, then paints the pages one per device page:
// those of the device's page ranges (as a print dialog leaves them) in ascending order, or all when
// it has none. Builds one page at a time. Throws TReportError when the device cannot be painted on
// or no chosen page is in the report.
void PrintReport(TReportLayout& layout, QPagedPaintDevice& device);

// Sets the device's paper to the report's page, without margins.
void SetupReportDevice(const TReportLayout& layout, QPagedPaintDevice& device);
