#pragma once

#include "app/report/ReportDataSource.h"
#include "app/report/ReportTemplate.h"

#include <QDate>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One text object placed on a page; all measures in millimetres from the paper's top-left corner.
struct TReportItem {
    QString ObjectName;
    QString BandName;
    QRectF Rect;
    QString Text;       // the object's text, expressions filled in
    QStringList Lines;  // Text broken into the lines that are drawn
    double LineHeight = 0;
    TReportFont Font;
    bool AlignRight = false;
    bool Clip = true;
    bool TopLine = false;
};

// One laid-out page: what the painter draws, and what tests look at.
struct TReportPage {
    int Number = 0;  // from 1
    double Width = 0, Height = 0;
    std::vector<TReportItem> Items;

    // Items of one object in top-to-bottom order (a data band's objects repeat once per row).
    std::vector<const TReportItem*> FindAll(const QString& objectName) const;
    // The first item of that object, or nullptr.
    const TReportItem* Find(const QString& objectName) const;
};

// Breaks text into lines and measures them, device-independently: fonts are measured at 1200 dpi
// without hinting, so the same lines come out on screen, paper and PDF. Needs a QGuiApplication.
class TReportTextMeasurer final {
public:
    TReportTextMeasurer();
    ~TReportTextMeasurer();
    TReportTextMeasurer(const TReportTextMeasurer&) = delete;
    TReportTextMeasurer& operator=(const TReportTextMeasurer&) = delete;

    // Distance from one line to the next.
    double LineHeight(const TReportFont& font);
    // The lines of text: one per paragraph ("\n", "\r\n" or "\r"; a final line break adds none),
    // each wrapped at word boundaries (or anywhere, for a word longer than the width) when wrap is
    // set.
    QStringList BreakLines(const QString& text, const TReportFont& font, double widthMm, bool wrap);
    // The number of lines BreakLines would give; remembers recent paragraphs, which repeat a lot.
    int LineCount(const QString& text, const TReportFont& font, double widthMm, bool wrap);

    // The font as both measuring and drawing use it.
    static QFont MakeFont(const TReportFont& font);

private:
    struct TFontEntry;
    TFontEntry& Entry(const TReportFont& font);
    QStringList WrapParagraph(const QString& paragraph, TFontEntry& entry, double widthPx);

    QImage FDevice;
    std::vector<std::unique_ptr<TFontEntry>> FFonts;
    // Line counts of recent paragraphs, per font and width.
    std::map<std::pair<const TFontEntry*, double>, QHash<QString, int>> FLineCounts;
};

// Everything a report reads besides its data: the print date and the value event for names the
// engine does not know itself (it leaves the value invalid for a name it does not know either).
struct TReportEnvironment {
    QDate PrintDate = QDate::currentDate();
    std::function<void(const QString& name, QVariant& value)> GetValue;
};

using TReportDataSources = std::vector<std::pair<QString, TReportDataSource*>>;

// Lays a template out over its data. The constructor walks all records once (row heights, page
// breaks, counts and sums), so its cost grows linearly with the records, and keeps no more than a
// record number per 64 pages; pages are then built one at a time on request, reading their own
// records and, for a page outside the 64 pages last planned, the row heights of its 64.
class TReportLayout final {
public:
    // Throws TReportError for a data source or field the template names but the sources lack.
    TReportLayout(const TReportTemplate& reportTemplate, TReportDataSources sources,
                  TReportEnvironment environment);
    ~TReportLayout();
    TReportLayout(const TReportLayout&) = delete;
    TReportLayout& operator=(const TReportLayout&) = delete;

    int PageCount() const noexcept { return FPageCount; }
    double PageWidth() const noexcept { return FTemplate.PageWidth; }
    double PageHeight() const noexcept { return FTemplate.PageHeight; }
    // The page with that index (from 0).
    TReportPage BuildPage(int index);

    // Inner space of a text object, from its edges to its text.
    static constexpr double PaddingX = 0.5;
    static constexpr double PaddingY = 0.25;

private:
    struct TSourceState;
    struct TBoundSegment;
    struct TBoundObject;
    struct TBoundBand;
    // What one page holds: its run of records and whether the captions and totals print on it.
    struct TPagePlan {
        int FirstRecord = 0;
        int RecordCount = 0;
        bool MasterHeader = false;
        bool MasterFooter = false;
    };

    void Bind(TReportDataSources sources);
    void Paginate();
    // Walks the records from the start of page firstPage, whose first record is firstRecord, and
    // calls onPage with each page's index and first record as the page starts; stops when onPage
    // returns false or the report ends. The full pass (from page 0) also adds up the sums and finds
    // the page of the column captions. Returns the number of pages started.
    int WalkPages(int firstPage, int firstRecord,
                  const std::function<bool(int page, int record)>& onPage, bool fullPass);
    // The plan of a page: from the block in hand, or from its block laid out again.
    TPagePlan Plan(int index);
    void MakeCurrent(TSourceState& source, int record);
    TReportValue Evaluate(const TBoundSegment& segment, int pageIndex);
    QString ObjectText(const TBoundObject& object, int pageIndex);
    // Height of a band, with its growing objects measured for the current record; appends the
    // band's items at top when items is given.
    double PlaceBand(const TBoundBand& band, double top, int pageIndex,
                     std::vector<TReportItem>* items);
    const TBoundBand* Band(TReportBandKind kind) const;

    TReportTemplate FTemplate;
    TReportEnvironment FEnvironment;
    TReportTextMeasurer FMeasurer;
    std::vector<std::unique_ptr<TSourceState>> FSources;
    std::vector<std::unique_ptr<TBoundBand>> FBands;
    TSourceState* FMaster = nullptr;
    int FRecordCount = 0;
    std::vector<double> FSums;
    // Pages are planned in blocks, so that memory does not grow with the number of pages: the full
    // pass keeps the first record of every PlanBlock-th page, and one block of pages is planned
    // again from there when a page outside the block in hand is built.
    static constexpr int PlanBlock = 64;
    int FPageCount = 0;
    int FMasterHeaderPage = -1;
    bool FMasterFooter = false;
    std::vector<int> FBlockStarts;  // the first record of pages 0, PlanBlock, 2 * PlanBlock, ...
    int FBlockFirstPage = -1;
    std::vector<int> FBlock;  // first records of the block's pages and of the page after it
    QChar FDecimalSeparator, FThousandSeparator, FDateSeparator;
    QString FShortDateFormat;
};
