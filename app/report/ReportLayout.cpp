/*
 * Turns a report template and its data sources into pages, in two passes that must agree.
 * TReportTextMeasurer measures text on a 1200 dpi image, so line breaks and heights in millimetres
 * do not depend on screen or printer. TReportLayout binds each template segment to its source and
 * field once. WalkPages then simulates the flow of bands and rows without building items,
 * reporting each page's first record. Paginate runs that walk over the whole report, keeping one
 * start per block of PlanBlock pages and the sums; BuildPage later builds one page on demand,
 * re-walking only its block, and places its items with PlaceBand.
 */
#include "app/report/ReportLayout.h"

#include "app/report/ReportFonts.h"
#include "app/report/ReportFormat.h"

#include "model/FormatSettings.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace {

// 25.4 / 1200 gives about 0.0212 mm per pixel, so 1 mm is about 47.2 px.
constexpr double MeasureDpi = 1200.0;
constexpr double MmPerPx = 25.4 / MeasureDpi;
// Paragraphs remembered by LineCount before the cache starts afresh; bounds its memory.
constexpr qsizetype LineCountCacheLimit = 20000;

// Splits at CRLF, CR or LF alike. Empty text gives no paragraph, hence zero lines; one trailing
// break is dropped, so "a\n" is one paragraph and "a\n\nb" three, the middle one empty.
QStringList SplitParagraphs(const QString& text) {
    QString normal = text;
    if (normal.contains(QLatin1Char('\r'))) {
        normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    if (normal.isEmpty()) return {};
    if (normal.endsWith(QLatin1Char('\n'))) normal.chop(1);
    return normal.split(QLatin1Char('\n'));
}

// Goes through unsigned char so a settings byte above 127 becomes the Latin-1 character of that
// value rather than a negative code.
QChar SettingsChar(char c) { return QChar(static_cast<unsigned char>(c)); }

}  // namespace

// Items whose object has this name, topmost first; the stable sort keeps items at equal heights in
// the order they were placed.
std::vector<const TReportItem*> TReportPage::FindAll(const QString& objectName) const {
    std::vector<const TReportItem*> result;
    for (const TReportItem& item : Items)
        if (item.ObjectName == objectName) result.push_back(&item);
    std::stable_sort(result.begin(), result.end(), [](const TReportItem* a, const TReportItem* b) {
        return a->Rect.top() < b->Rect.top();
    });
    return result;
}

// The topmost of them, or nullptr when no item has the name.
const TReportItem* TReportPage::Find(const QString& objectName) const {
    const std::vector<const TReportItem*> all = FindAll(objectName);
    return all.empty() ? nullptr : all.front();
}

// ---- text measurement ----

struct TReportTextMeasurer::TFontEntry {
    TReportFont Key;
    QFont Font;
    // Taken against the measuring device, so widths come out in its 1200 dpi pixels.
    QFontMetricsF Metrics;
};

// A 1x1 image whose resolution is set to 1200 dpi (qRound(1200 / 0.0254) = 47244 dots per metre);
// fonts and layouts measured against it report sizes in those pixels.
TReportTextMeasurer::TReportTextMeasurer() : FDevice(1, 1, QImage::Format_ARGB32) {
    const int dotsPerMeter = qRound(MeasureDpi / 0.0254);
    FDevice.setDotsPerMeterX(dotsPerMeter);
    FDevice.setDotsPerMeterY(dotsPerMeter);
}

QFont TReportTextMeasurer::MakeFont(const TReportFont& font) {
    // The template's family is drawn with a font of its metrics, wherever the program runs.
    QFont result(ReportFontFamily(font.Family));
    result.setPointSizeF(font.PointSize);
    result.setBold(font.Bold);
    // Hinting snaps glyphs to the device's pixels and would make widths depend on the device.
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setKerning(false);
    return result;
}

// Fonts match on family, exact point size and boldness, found by a linear search. Entries are held
// through unique_ptr, so the references handed out, and the entry addresses LineCount keys its
// cache on, stay valid as FFonts grows.
TReportTextMeasurer::TFontEntry& TReportTextMeasurer::Entry(const TReportFont& font) {
    for (const auto& entry : FFonts)
        if (entry->Key.Family == font.Family && entry->Key.PointSize == font.PointSize &&
            entry->Key.Bold == font.Bold)
            return *entry;
    const QFont qfont = MakeFont(font);
    FFonts.push_back(
        std::make_unique<TFontEntry>(TFontEntry{font, qfont, QFontMetricsF(qfont, &FDevice)}));
    return *FFonts.back();
}

TReportTextMeasurer::~TReportTextMeasurer() = default;

double TReportTextMeasurer::LineHeight(const TReportFont& font) {
    // Line spacing in device pixels times MmPerPx gives millimetres; e.g. 236 px gives about 5 mm.
    return Entry(font).Metrics.lineSpacing() * MmPerPx;
}

QStringList TReportTextMeasurer::WrapParagraph(const QString& paragraph, TFontEntry& entry,
                                               double widthPx) {
    // A paragraph that fits whole is one line without running a text layout; this also covers the
    // empty paragraph, whose advance is 0 while callers never pass a negative width.
    if (entry.Metrics.horizontalAdvance(paragraph) <= widthPx) return {paragraph};
    QStringList lines;
    QTextLayout layout(paragraph, entry.Font, &FDevice);
    QTextOption option;
    // Breaks between words where it can, and inside a word that is too long for the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Every line gets the full width; lines are created until the layout runs out of text.
        line.setLineWidth(widthPx);
        QString part = paragraph.mid(line.textStart(), line.textLength());
        // The blank a line was broken at belongs to neither line; right-aligned text shows it.
        while (part.size() > 1 && part.back().isSpace()) part.chop(1);
        lines.push_back(part);
    }
    layout.endLayout();
    // Guarantees at least one line, so a paragraph never counts as zero lines.
    if (lines.isEmpty()) lines.push_back(QString());
    return lines;
}

QStringList TReportTextMeasurer::BreakLines(const QString& text, const TReportFont& font,
                                            double widthMm, bool wrap) {
    // Each paragraph starts a new line; without wrap the paragraphs are the lines, however wide
    // they are.
    const QStringList paragraphs = SplitParagraphs(text);
    if (!wrap) return paragraphs;
    TFontEntry& entry = Entry(font);
    // A negative width is treated as 0, so every non-empty paragraph goes through the text layout.
    const double widthPx = std::max(widthMm, 0.0) / MmPerPx;
    QStringList lines;
    for (const QString& paragraph : paragraphs) lines += WrapParagraph(paragraph, entry, widthPx);
    return lines;
}

// Counts the lines BreakLines would give, so measuring rows during pagination agrees with the
// pages built later, without keeping the lines themselves.
int TReportTextMeasurer::LineCount(const QString& text, const TReportFont& font, double widthMm,
                                   bool wrap) {
    const QStringList paragraphs = SplitParagraphs(text);
    if (!wrap) return static_cast<int>(paragraphs.size());
    TFontEntry& entry = Entry(font);
    const double widthPx = std::max(widthMm, 0.0) / MmPerPx;
    // One cache per font entry and width, keyed by the unclamped widthMm; it maps each paragraph
    // to its line count, so a text repeated in many rows is wrapped once.
    QHash<QString, int>& cache = FLineCounts[{&entry, widthMm}];
    int count = 0;
    for (const QString& paragraph : paragraphs) {
        const auto found = cache.constFind(paragraph);
        if (found != cache.constEnd()) {
            count += *found;
            continue;
        }
        const int lines = static_cast<int>(WrapParagraph(paragraph, entry, widthPx).size());
        // When full, the whole cache is dropped rather than single entries, so it never holds more
        // than LineCountCacheLimit paragraphs.
        if (cache.size() >= LineCountCacheLimit) cache.clear();
        cache.insert(paragraph, lines);
        count += lines;
    }
    return count;
}

// ---- layout ----

struct TReportLayout::TSourceState {
    QString Name;
    TReportDataSource* Source = nullptr;
    // Record count read once at binding; the layout does not ask the source again.
    int Count = 0;
    int Current = -1;  // the record made current, -1 for none
};

struct TReportLayout::TBoundSegment {
    TReportSegmentKind Kind = TReportSegmentKind::Literal;
    QString Text;
    TSourceState* Source = nullptr;
    // Field index in Source, resolved at binding; SumSlot indexes FSums, with one slot per SUM
    // segment.
    int Field = -1;
    int SumSlot = -1;
};

struct TReportLayout::TBoundObject {
    const TReportObject* Object = nullptr;
    std::vector<TBoundSegment> Segments;
};

struct TReportLayout::TBoundBand {
    const TReportBand* Band = nullptr;
    std::vector<TBoundObject> Objects;
};

// Separators and the short date picture are read from the process-wide settings once, so every
// page of this layout formats alike. Bind and Paginate may throw TReportError.
TReportLayout::TReportLayout(const TReportTemplate& reportTemplate, TReportDataSources sources,
                             TReportEnvironment environment)
    : FTemplate(reportTemplate), FEnvironment(std::move(environment)) {
    const TFormatSettings& settings = FormatSettings();
    FDecimalSeparator = SettingsChar(settings.DecimalSeparator);
    FThousandSeparator = SettingsChar(settings.ThousandSeparator);
    FDateSeparator = SettingsChar(settings.DateSeparator);
    FShortDateFormat = QString::fromStdString(settings.ShortDateFormat);
    Bind(std::move(sources));
    Paginate();
}

TReportLayout::~TReportLayout() = default;

// Resolves every name the template uses up front, so building a page later never fails on a
// missing source or field.
void TReportLayout::Bind(TReportDataSources sources) {
    for (auto& [name, source] : sources) {
        // A null source is skipped as if it had not been given; a template naming it then fails
        // below.
        if (!source) continue;
        auto state = std::make_unique<TSourceState>();
        state->Name = name;
        state->Source = source;
        state->Count = source->RecordCount();
        FSources.push_back(std::move(state));
    }
    // Names match case-insensitively, and the first source given under a name wins.
    auto findSource = [this](const QString& name) -> TSourceState* {
        for (const auto& state : FSources)
            if (state->Name.compare(name, Qt::CaseInsensitive) == 0) return state.get();
        throw TReportError(
            QStringLiteral("The report refers to the data source \"%1\", which it was not given")
                .arg(name));
    };

    // The master source is the one the MasterData band names; its rows drive pagination.
    if (const TReportBand* master = FTemplate.Band(TReportBandKind::MasterData)) {
        FMaster = findSource(master->DataSource);
        FRecordCount = FMaster->Count;
    }
    for (const TReportBand& band : FTemplate.Bands) {
        auto bound = std::make_unique<TBoundBand>();
        bound->Band = &band;
        for (const TReportObject& object : band.Objects) {
            TBoundObject boundObject;
            boundObject.Object = &object;
            for (const TReportSegment& segment : object.Segments) {
                TBoundSegment boundSegment;
                boundSegment.Kind = segment.Kind;
                boundSegment.Text = segment.Text;
                if (segment.Kind == TReportSegmentKind::Field ||
                    segment.Kind == TReportSegmentKind::Sum) {
                    boundSegment.Source = findSource(segment.DataSource);
                    // The field must exist now; a missing one throws instead of printing empty
                    // text.
                    boundSegment.Field = boundSegment.Source->Source->FieldIndex(segment.Field);
                    if (boundSegment.Field < 0)
                        throw TReportError(
                            QStringLiteral("The data source \"%1\" has no field \"%2\"")
                                .arg(segment.DataSource, segment.Field));
                }
                if (segment.Kind == TReportSegmentKind::Sum) {
                    // Sums are added while walking the master's rows, so only a master field can
                    // be summed; with no master band every SUM throws.
                    if (boundSegment.Source != FMaster)
                        throw TReportError(QStringLiteral("SUM over \"%1\", which gives no rows")
                                               .arg(segment.DataSource));
                    // Each SUM segment gets its own slot, even two over the same field.
                    boundSegment.SumSlot = static_cast<int>(FSums.size());
                    FSums.push_back(0.0);
                }
                if (segment.Kind == TReportSegmentKind::Count && !FMaster)
                    throw TReportError(QStringLiteral("COUNT() in a report without rows"));
                boundObject.Segments.push_back(std::move(boundSegment));
            }
            bound->Objects.push_back(std::move(boundObject));
        }
        FBands.push_back(std::move(bound));
    }
    // Sources other than the master show their first record wherever they are named.
    for (const auto& state : FSources)
        if (state.get() != FMaster && state->Count > 0) MakeCurrent(*state, 0);
}

// First band of the kind in template order, or nullptr.
const TReportLayout::TBoundBand* TReportLayout::Band(TReportBandKind kind) const {
    for (const auto& band : FBands)
        if (band->Band->Kind == kind) return band.get();
    return nullptr;
}

// Seeks only when the record changes: the walks make the same row current again and again, and
// sources favour forward steps. -1 marks no current record without seeking.
void TReportLayout::MakeCurrent(TSourceState& source, int record) {
    if (record == source.Current) return;
    source.Current = record;
    if (record >= 0) source.Source->Seek(record);
}

TReportValue TReportLayout::Evaluate(const TBoundSegment& segment, int pageIndex) {
    switch (segment.Kind) {
    case TReportSegmentKind::Literal: return TReportValue::OfText(segment.Text);
    case TReportSegmentKind::Field:
        // A source with no current record, such as an empty one, yields Null, which prints
        // nothing.
        if (segment.Source->Current < 0) return {};
        return segment.Source->Source->Value(segment.Field);
    // COUNT() is the master's record count read at binding.
    case TReportSegmentKind::Count: return TReportValue::OfNumber(FRecordCount);
    case TReportSegmentKind::Sum:
        // The slot's running total. After Paginate's full pass it holds the grand total, which
        // every built page then shows, since the walks Plan runs add nothing.
        return TReportValue::OfNumber(FSums[static_cast<size_t>(segment.SumSlot)]);
    case TReportSegmentKind::PageNumber: return TReportValue::OfNumber(pageIndex + 1);
    case TReportSegmentKind::TotalPages: return TReportValue::OfNumber(PageCount());
    case TReportSegmentKind::PrintDate:
        // Days from 30 December 1899; e.g. 1 January 1900 is 2.
        return TReportValue::OfDate(
            static_cast<double>(QDate(1899, 12, 30).daysTo(FEnvironment.PrintDate)));
    case TReportSegmentKind::Variable: {
        QVariant value;
        if (FEnvironment.GetValue) FEnvironment.GetValue(segment.Text, value);
        // A name nobody answers, or no handler at all, stops the build.
        if (!value.isValid())
            throw TReportError(QStringLiteral("The report asks for \"%1\", which nothing supplies")
                                   .arg(segment.Text));
        // A value that converts to a number counts as a number unless it is a string: int 5 is
        // formatted as a number, while the text "5" prints as given.
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        if (isNumber && value.typeId() != QMetaType::QString) return TReportValue::OfNumber(number);
        return TReportValue::OfText(value.toString());
    }
    }
    return {};
}

// Concatenates the values of the object's segments in order; Null adds nothing.
QString TReportLayout::ObjectText(const TBoundObject& object, int pageIndex) {
    const TReportObject& definition = *object.Object;
    QString text;
    for (const TBoundSegment& segment : object.Segments) {
        const TReportValue value = Evaluate(segment, pageIndex);
        switch (value.Kind) {
        case TReportValue::TKind::Null: break;
        case TReportValue::TKind::Text: text += value.Text; break;
        case TReportValue::TKind::Number:
            // HideZeros drops a zero number, -0 included, but not a date.
            if (definition.HideZeros && value.Number == 0) break;
            // The object's format decides how a number reads: fixed decimals, a date picture that
            // treats it as a day number, or plain.
            if (definition.Format.Kind == TReportFormatKind::Number)
                text += FormatReportNumber(value.Number, definition.Format.Decimals,
                                           FDecimalSeparator, FThousandSeparator);
            else if (definition.Format.Kind == TReportFormatKind::Date)
                text += FormatReportDate(value.Number, definition.Format.Picture, FDateSeparator);
            else
                text += FormatReportPlainNumber(value.Number, FDecimalSeparator);
            break;
        case TReportValue::TKind::Date:
            // A date uses the object's own picture only when its format is a date; otherwise it
            // uses the short date format from the settings.
            text += FormatReportDate(value.Number,
                                     definition.Format.Kind == TReportFormatKind::Date
                                         ? definition.Format.Picture
                                         : FShortDateFormat,
                                     FDateSeparator);
            break;
        }
    }
    return text;
}

// With items null it only measures: it looks at growing objects alone and returns the band's
// height. With items it appends one item per object at top. In both modes the band keeps at least
// its template height and grows to the lowest grown object; e.g. an object at 2 mm with three 4 mm
// lines and padding p needs 14 + 2p mm.
double TReportLayout::PlaceBand(const TBoundBand& band, double top, int pageIndex,
                                std::vector<TReportItem>* items) {
    double height = band.Band->Height;
    const double left = FTemplate.MarginLeft;
    for (const TBoundObject& object : band.Objects) {
        const TReportObject& definition = *object.Object;
        // Objects of fixed height cannot change the band's height, so measuring skips their text.
        if (!items && !definition.Grows) continue;
        const QString text = ObjectText(object, pageIndex);
        const double innerWidth = definition.Width - 2 * PaddingX;
        const double lineHeight = FMeasurer.LineHeight(definition.Font);
        double objectHeight = definition.Height;
        if (!items) {
            // LineCount gives the same count BreakLines gives below, so heights measured here
            // match those on the built page.
            const int lines =
                FMeasurer.LineCount(text, definition.Font, innerWidth, definition.WordWrap);
            objectHeight = lines * lineHeight + 2 * PaddingY;
            height = std::max(height, definition.Top + objectHeight);
            continue;
        }
        TReportItem item;
        item.ObjectName = definition.Name;
        item.BandName = band.Band->Name;
        item.Text = text;
        item.Lines = FMeasurer.BreakLines(text, definition.Font, innerWidth, definition.WordWrap);
        item.LineHeight = lineHeight;
        item.Font = definition.Font;
        item.AlignRight = definition.AlignRight;
        item.Clip = definition.Clip;
        item.TopLine = definition.TopLine;
        // A fixed object keeps its template height even when its lines need more; the Clip setting
        // governs how that overflow shows.
        if (definition.Grows) {
            objectHeight = static_cast<double>(item.Lines.size()) * lineHeight + 2 * PaddingY;
            height = std::max(height, definition.Top + objectHeight);
        }
        item.Rect =
            QRectF(left + definition.Left, top + definition.Top, definition.Width, objectHeight);
        items->push_back(std::move(item));
    }
    return height;
}

// Resets all paging state, then walks every page once. This is the only walk that adds to FSums
// and that sets FPageCount and the master header's page.
void TReportLayout::Paginate() {
    FBlockStarts.clear();
    FBlock.clear();
    FBlockFirstPage = 0;
    FMasterHeaderPage = -1;
    FMasterFooter = Band(TReportBandKind::MasterData) && Band(TReportBandKind::MasterFooter);
    // Zeroed so that running Paginate again would not add the rows twice.
    std::fill(FSums.begin(), FSums.end(), 0.0);
    FPageCount = WalkPages(
        0, 0,
        [this](int page, int record) {
            // The first record of every PlanBlock-th page is where Plan restarts a walk for that
            // block.
            if (page % PlanBlock == 0) FBlockStarts.push_back(record);
            // The first block is kept as it comes: opening shows its pages.
            if (page <= PlanBlock) FBlock.push_back(record);
            // The full pass never stops early.
            return true;
        },
        true);
}

// Flows the bands from page firstPage, starting at record firstRecord, measuring heights only.
// onPage gets each page's index and first record as the page starts, and a false from it ends the
// walk. Returns the index after the last page begun, so a full pass returns the page count.
int TReportLayout::WalkPages(int firstPage, int firstRecord,
                             const std::function<bool(int page, int record)>& onPage,
                             bool fullPass) {
    const TBoundBand* title = Band(TReportBandKind::ReportTitle);
    const TBoundBand* pageHeader = Band(TReportBandKind::PageHeader);
    const TBoundBand* masterHeader = Band(TReportBandKind::MasterHeader);
    const TBoundBand* masterData = Band(TReportBandKind::MasterData);
    const TBoundBand* masterFooter = Band(TReportBandKind::MasterFooter);
    const TBoundBand* pageFooter = Band(TReportBandKind::PageFooter);

    // The lowest y a band may reach: page height less the bottom margin and the page footer's
    // height.
    const double limit =
        FTemplate.PageHeight - FTemplate.MarginBottom - (pageFooter ? pageFooter->Band->Height : 0);
    int page = firstPage - 1;
    double y = 0;
    double bodyTop = 0;  // below the page header: a band placed there fits, or never will
    auto startPage = [&](int record) {
        ++page;
        y = FTemplate.MarginTop;
        if (page == 0 && title) y += title->Band->Height;
        if (pageHeader) y += pageHeader->Band->Height;
        bodyTop = y;
        return onPage(page, record);
    };
    // Room below the page header of any page after the first.
    const double freshRoom =
        limit - FTemplate.MarginTop - (pageHeader ? pageHeader->Band->Height : 0);
    // Starts a new page unless the band fits, the page has nothing else yet, or the band would
    // not fit on a fresh page either (it is then cut at the page footer where it stands). False
    // when the walk is to stop.
    auto makeRoom = [&](double height, int nextRecord) {
        // For example, with limit 280, y at 270 and a 15 mm row: 285 passes the limit, the page
        // already holds something and 15 fits a fresh page, so the row starts the next page.
        if (y + height > limit && y > bodyTop && height <= freshRoom) return startPage(nextRecord);
        return true;
    };

    // A report without a MasterData band has one page.
    if (!startPage(firstRecord) || !masterData) return page + 1;
    std::vector<std::pair<int, int>> sumFields;  // slot, field
    // Only the full pass adds to FSums; Plan's walks repeat rows that were already counted.
    if (fullPass) {
        for (const auto& band : FBands)
            for (const TBoundObject& object : band->Objects)
                for (const TBoundSegment& segment : object.Segments)
                    if (segment.Kind == TReportSegmentKind::Sum)
                        sumFields.emplace_back(segment.SumSlot, segment.Field);
    }

    double firstRowHeight = 0;
    // Record 0 is measured once and reused in the loop, so the master header's check and the row
    // itself use the same height.
    if (firstRecord == 0 && FRecordCount > 0) {
        MakeCurrent(*FMaster, 0);
        firstRowHeight = PlaceBand(*masterData, 0, 0, nullptr);
    }
    // The captions go on the first page or the second, never on a later block's first page.
    if (masterHeader && firstPage == 0) {
        // The captions stay with the first row.
        if (!makeRoom(masterHeader->Band->Height + firstRowHeight, 0)) return page + 1;
        // Recorded only by the full pass; a re-walk of block 0 leaves it as it was.
        if (fullPass) FMasterHeaderPage = page;
        y += masterHeader->Band->Height;
    }
    for (int record = firstRecord; record < FRecordCount; ++record) {
        MakeCurrent(*FMaster, record);
        const double height = record == 0 ? firstRowHeight : PlaceBand(*masterData, 0, 0, nullptr);
        // A row that does not fit starts a page whose first record is this one.
        if (!makeRoom(height, record)) return page + 1;
        y += height;
        for (const auto& [slot, field] : sumFields) {
            // Added after the row is placed, from the current master record; values that are not
            // numbers are left out.
            const TReportValue value = FMaster->Source->Value(field);
            if (value.Kind == TReportValue::TKind::Number)
                FSums[static_cast<size_t>(slot)] += value.Number;
        }
    }
    // The master footer may need a page of its own; that page's first record is FRecordCount, so
    // it has no rows.
    if (masterFooter) makeRoom(masterFooter->Band->Height, FRecordCount);
    return page + 1;
}

// The rows of page index. Pages come in blocks of PlanBlock and only one block's page starts are
// kept at a time, so a page in another block re-walks that block from the record Paginate stored
// for it.
TReportLayout::TPagePlan TReportLayout::Plan(int index) {
    const int first = index / PlanBlock * PlanBlock;
    if (first != FBlockFirstPage) {
        FBlock.clear();
        FBlockFirstPage = first;
        // The walk stops after pushing the next block's first page, so FBlock holds PlanBlock + 1
        // starts; the last block holds fewer, and its last page runs to FRecordCount.
        WalkPages(
            first, FBlockStarts[static_cast<size_t>(index / PlanBlock)],
            [this, first](int page, int record) {
                FBlock.push_back(record);
                return page < first + PlanBlock;
            },
            false);
    }
    const size_t at = static_cast<size_t>(index - first);
    TPagePlan plan;
    plan.FirstRecord = FBlock[at];
    // Rows run up to the next page's first record: with starts 0, 40 and 83, the page at 1 prints
    // records 40 to 82, 43 rows; a footer-only page gets 0.
    plan.RecordCount = (at + 1 < FBlock.size() ? FBlock[at + 1] : FRecordCount) - plan.FirstRecord;
    // The master header prints on the page the full pass put it on; the master footer prints only
    // on the last page, and only when both master bands exist.
    plan.MasterHeader = index == FMasterHeaderPage;
    plan.MasterFooter = FMasterFooter && index == FPageCount - 1;
    return plan;
}

// Builds one page's items and can be called for pages in any order; each call re-walks at most one
// block and seeks the sources.
TReportPage TReportLayout::BuildPage(int index) {
    if (index < 0 || index >= PageCount())
        throw TReportError(QStringLiteral("No page %1").arg(index + 1));
    const TPagePlan plan = Plan(index);
    TReportPage page;
    page.Number = index + 1;
    page.Width = FTemplate.PageWidth;
    page.Height = FTemplate.PageHeight;

    // Bands outside the rows show the record that is current when they print: the page's first row,
    // or the last row once all rows are out.
    if (FMaster)
        MakeCurrent(*FMaster,
                    FRecordCount == 0 ? -1 : std::min(plan.FirstRecord, FRecordCount - 1));

    // Bands stack from the top margin in the order the walk assumed: title on the first page only,
    // page header, master header, rows, master footer.
    double y = FTemplate.MarginTop;
    auto place = [&](TReportBandKind kind) {
        if (const TBoundBand* band = Band(kind)) y += PlaceBand(*band, y, index, &page.Items);
    };
    if (index == 0) place(TReportBandKind::ReportTitle);
    place(TReportBandKind::PageHeader);
    if (plan.MasterHeader) place(TReportBandKind::MasterHeader);
    if (const TBoundBand* masterData = Band(TReportBandKind::MasterData)) {
        for (int record = plan.FirstRecord; record < plan.FirstRecord + plan.RecordCount;
             ++record) {
            MakeCurrent(*FMaster, record);
            y += PlaceBand(*masterData, y, index, &page.Items);
        }
    }
    if (plan.MasterFooter) place(TReportBandKind::MasterFooter);
    // A band taller than the page is cut where the page footer starts.
    const double limit =
        FTemplate.PageHeight - FTemplate.MarginBottom -
        (Band(TReportBandKind::PageFooter) ? Band(TReportBandKind::PageFooter)->Band->Height : 0);
    for (TReportItem& item : page.Items) {
        if (item.Rect.bottom() <= limit) continue;
        // An item starting below the limit gets zero height rather than a negative one: top 285
        // with limit 280 leaves top and bottom at 285.
        item.Rect.setBottom(std::max(item.Rect.top(), limit));
        item.Clip = true;
    }
    // The page footer is placed after the cut, so its items, which lie below the limit, stay
    // whole; it sits at a fixed place above the bottom margin, however far the rows reached.
    if (const TBoundBand* pageFooter = Band(TReportBandKind::PageFooter)) {
        // The footer shows the page's last row; on a page without rows, the record made current
        // above stays current.
        if (FMaster && plan.RecordCount > 0)
            MakeCurrent(*FMaster, plan.FirstRecord + plan.RecordCount - 1);
        PlaceBand(*pageFooter,
                  FTemplate.PageHeight - FTemplate.MarginBottom - pageFooter->Band->Height, index,
                  &page.Items);
    }
    return page;
}
