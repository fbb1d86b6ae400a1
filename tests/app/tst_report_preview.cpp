/*
 * Exercises the report preview window over rows generated on request. The tests check that opening
 * and paging build only the pages in view, and that pages built in any order hold the same rows.
 * They check that navigation, zoom and the fit modes keep the page box, the view and the painted
 * paper size in step. They check that printing through the dialog sends only the chosen pages to a
 * PDF, and nothing when cancelled, and that a data failure closes the preview and reaches the
 * caller of ShowReport. The print dialog is answered by a static hook set through a guard, and
 * format settings are reset around each test function.
 */
#include <QtTest>

#include "app/report/Report.h"
#include "app/report/ReportFonts.h"
#include "app/report/ReportPreview.h"
#include "model/FormatSettings.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// Rows made up on request, so that a report of any length costs no memory; counts the reads of the
// date, which only a built page shows (the layout pass reads payee, memo and the sums), and fails
// reading the date of a row at or after FailFrom. Every longMemoEvery-th memo wraps onto more
// lines.
class TGeneratedSource final : public TReportDataSource {
public:
    explicit TGeneratedSource(int rows, int longMemoEvery = 0)
        : FRows(rows), FLongMemoEvery(longMemoEvery) {}

    int RecordCount() override { return FRows; }
    int FieldIndex(const QString& name) const override {
        // The requested name is lower-cased before the lookup against the lower-case list, so
        // matching ignores case; an unknown name gives -1.
        return static_cast<int>(Fields().indexOf(name.toLower()));
    }
    // Seek only remembers the row; every later Value reads from it, so values belong to the row
    // last sought.
    void Seek(int record) override { FCurrent = record; }
    TReportValue Value(int field) override {
        switch (field) {
        case 0:
            // Counted before the failure check, so a read that throws still counts.
            ++DateReads;
            if (FailFrom >= 0 && FCurrent >= FailFrom)
                throw TReportError(QStringLiteral("row %1 is unreadable").arg(FCurrent + 1));
            return TReportValue::OfDate(45352 + FCurrent);
        // Even rows bring an inflow of 12.5, odd rows an outflow of 3, and the balance is the row
        // index.
        case 1: return TReportValue::OfNumber(FCurrent % 2 ? 0 : 12.5);
        case 2: return TReportValue::OfNumber(FCurrent % 2 ? 3 : 0);
        case 3: return TReportValue::OfNumber(FCurrent);
        case 4: return TReportValue::OfText(QStringLiteral("Payee %1").arg(FCurrent + 1));
        case 5:
            // A long memo repeats its text FCurrent % 40 + 1 times: with longMemoEvery 7, index 14
            // gives fifteen copies of "Memo 15 ", and index 0 gives a single copy with a trailing
            // space.
            if (FLongMemoEvery > 0 && FCurrent % FLongMemoEvery == 0)
                return TReportValue::OfText(
                    QStringLiteral("Memo %1 ").arg(FCurrent + 1).repeated(FCurrent % 40 + 1));
            return TReportValue::OfText(QStringLiteral("Memo %1").arg(FCurrent + 1));
        case 6: return TReportValue::OfText(QString());
        case 7: return TReportValue::OfText(QStringLiteral("checking.ofx"));
        }
        // Any other field index gives an empty value.
        return {};
    }

    // Public so tests can reset the count after layout and choose a failing row; -1 turns failures
    // off.
    int DateReads = 0;
    int FailFrom = -1;

private:
    static QStringList Fields() {
        return {"tdate", "inflow", "outflow", "balance", "payee", "memo", "checknum", "filename"};
    }
    int FRows = 0;
    int FLongMemoEvery = 0;
    int FCurrent = 0;
};

// The shipped template over generated rows, laid out.
struct TPreparedReport {
    explicit TPreparedReport(int rows, int longMemoEvery = 0) : Source(rows, longMemoEvery) {
        const std::unique_ptr<QFile> resource =
            OpenReportResource(QStringLiteral("REP_PARSED_TRANSACTIONS"));
        Report.LoadFromStream(*resource);
        Report.AddDataSource(QStringLiteral("frDB"), &Source);
        Report.SetPrintDate(QDate(2026, 3, 5));
        Report.PrepareReport();
    }
    TReportLayout& Layout() { return *Report.Prepared(); }

    // Source is declared before Report, so it is built first and destroyed last, and it outlives
    // the report that holds a pointer to it.
    TGeneratedSource Source;
    TReport Report;
};

// The first and last row on a page, counted from 1; 0 and 0 for a page without rows.
std::pair<int, int> RowsOn(TReportLayout& layout, int index) {
    const TReportPage page = layout.BuildPage(index);
    const std::vector<const TReportItem*> rows = page.FindAll(QStringLiteral("Memo2"));
    if (rows.empty()) return {0, 0};
    auto number = [](const TReportItem* item) {
        // Reads the number after the first six characters of the item's first line; a first line
        // of "Payee 12" gives 12.
        return item->Text.section(QLatin1Char('\n'), 0, 0).mid(6).toInt();
    };
    return {number(rows.front()), number(rows.back())};
}

// A preview on screen (offscreen), one page high.
class TShownPreview {
public:
    explicit TShownPreview(TReportLayout& layout) : Preview(layout) {
        Preview.resize(1000, 1100);
        Preview.show();
    }
    TReportPageView& View() { return Preview.View(); }
    // Paints the view as the screen would.
    QImage Paint() { return View().viewport()->grab().toImage(); }
    void Trigger(const char* action) {
        // Actions are looked up by object name; a missing one fails the check.
        QAction* found = Preview.findChild<QAction*>(QLatin1String(action));
        QVERIFY2(found, action);
        found->trigger();
    }
    QSpinBox* PageBox() { return Preview.findChild<QSpinBox*>(QStringLiteral("pageBox")); }
    QComboBox* ZoomBox() { return Preview.findChild<QComboBox*>(QStringLiteral("zoomBox")); }

    TReportPreview Preview;
};

// Width of the white paper on a painted row through the image's middle.
int PaperWidth(const QImage& image) {
    // Measures from the first to the last pure white pixel on the middle row, so anything between
    // them counts as paper; white from x = 12 to x = 827 gives 816, and no white at all gives 0.
    const int y = image.height() / 2;
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) != QColor(Qt::white)) continue;
        if (first < 0) first = x;
        last = x;
    }
    return first < 0 ? 0 : last - first + 1;
}

// Answers the print dialog for the lifetime of the guard.
class TPrintDialogAnswerGuard {
public:
    explicit TPrintDialogAnswerGuard(TReportPreview::TPrintDialogAnswer answer) {
        // The answer is kept in static state of TReportPreview, so it reaches any dialog opened
        // while the guard lives.
        TReportPreview::SetPrintDialogAnswer(std::move(answer));
    }
    // Clearing the answer on destruction keeps one test's answer from reaching the next test.
    ~TPrintDialogAnswerGuard() { TReportPreview::SetPrintDialogAnswer(nullptr); }
};

}  // namespace

class TestReportPreview : public QObject {
    Q_OBJECT

private slots:
    // The page counts below hold for Arial's metrics; say so plainly where no such font is found.
    void initTestCase() {
        QVERIFY2(ReportFontHasItsMetrics(QStringLiteral("Arial")),
                 "No font with Arial's metrics: install fonts-liberation2 (scripts/setup)");
    }

    // Every test function starts with default format settings; cleanup releases the guard before
    // the next function runs.
    void init() { FSettings = std::make_unique<TFormatSettingsGuard>(TFormatSettings{}); }
    void cleanup() { FSettings.reset(); }

    void openingBuildsOnlyThePagesInView() {
        TPreparedReport report(5000);
        const int pages = report.Layout().PageCount();
        QVERIFY2(pages > 150, qPrintable(QString::number(pages)));
        // Reset so that the counts below cover only what the preview reads.
        report.Source.DateReads = 0;

        TShownPreview shown(report.Layout());
        shown.Paint();
        QCOMPARE(shown.View().PageCount(), pages);
        QCOMPARE(shown.PageBox()->maximum(), pages);
        QCOMPARE(
            shown.Preview.findChild<QLabel*>(QStringLiteral("pageCountLabel"))->text().trimmed(),
            QStringLiteral("of %1").arg(pages));
        // One page in view, perhaps the top of the next: their rows are read, no others.
        QVERIFY2(shown.View().PagesBuilt() >= 1 && shown.View().PagesBuilt() <= 2,
                 qPrintable(QString::number(shown.View().PagesBuilt())));
        // Two pages' worth of rows, at up to 40 rows a page.
        QVERIFY2(report.Source.DateReads <= 2 * 40,
                 qPrintable(QString::number(report.Source.DateReads)));

        // Painting again takes the kept pages; the last page costs one more page, not the ones
        // between.
        const int built = shown.View().PagesBuilt();
        // A second paint must build nothing new.
        shown.Paint();
        QCOMPARE(shown.View().PagesBuilt(), built);
        shown.Trigger("lastPageAction");
        shown.Paint();
        QVERIFY2(shown.View().PagesBuilt() <= built + 2,
                 qPrintable(QString::number(shown.View().PagesBuilt())));
        // Up to four pages' worth of reads: the pages first in view plus those around the last
        // page.
        QVERIFY2(report.Source.DateReads <= 4 * 40,
                 qPrintable(QString::number(report.Source.DateReads)));
    }

    void pagesFollowOneAnotherInAnyOrderOfBuilding() {
        // Rows of different heights over several blocks of planned pages.
        const int rows = 9000;
        // Every seventh memo wraps, so pages hold different numbers of rows.
        TPreparedReport inOrder(rows, 7);
        const int pages = inOrder.Layout().PageCount();
        // More than three blocks of 64 pages, so building crosses block boundaries.
        QVERIFY2(pages > 3 * 64, qPrintable(QString::number(pages)));
        std::vector<std::pair<int, int>> expected;
        int next = 1;
        // Built in order, each page that has rows must start just after the previous page's last
        // row; pages without rows are skipped, and all 9000 rows must be covered.
        for (int index = 0; index < pages; ++index) {
            expected.push_back(RowsOn(inOrder.Layout(), index));
            if (expected.back().first == 0) continue;
            QCOMPARE(expected.back().first, next);
            next = expected.back().second + 1;
        }
        QCOMPARE(next, rows + 1);
        // The Memo6 item on the last page carries the row count.
        QCOMPARE(inOrder.Layout().BuildPage(pages - 1).Find(QStringLiteral("Memo6"))->Text,
                 QStringLiteral("%1 transaction(s)").arg(rows));

        // A fresh report whose pages are built out of order must yield the same rows. The order
        // starts at the end and hops either side of 64 and 128. Page 64 comes twice, so a page
        // built again must match as well.
        TPreparedReport jumping(rows, 7);
        for (int index : {pages - 1, 0, 130, 64, 63, 65, 1, 128, 127, pages - 2, 64})
            QCOMPARE(RowsOn(jumping.Layout(), index), expected[size_t(index)]);
    }

    void navigation_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("expected");  // -1: the last page
        QTest::newRow("opens on the first page") << QStringList() << 1;
        QTest::newRow("next") << QStringList{"next"} << 2;
        QTest::newRow("next, next, previous") << QStringList{"next", "next", "previous"} << 2;
        QTest::newRow("previous on the first page stays") << QStringList{"previous"} << 1;
        QTest::newRow("last") << QStringList{"last"} << -1;
        QTest::newRow("next on the last page stays") << QStringList{"last", "next"} << -1;
        QTest::newRow("last, previous") << QStringList{"last", "previous"} << -2;
        QTest::newRow("first after last") << QStringList{"last", "first"} << 1;
        QTest::newRow("typed page number") << QStringList{"box 7"} << 7;
        QTest::newRow("typed, then next") << QStringList{"box 7", "next"} << 8;
        QTest::newRow("scrolled into page 5") << QStringList{"scroll 4.3"} << 5;
        QTest::newRow("scrolled past the middle of page 5") << QStringList{"scroll 4.7"} << 6;
        QTest::newRow("scrolled to the end") << QStringList{"scroll 1000"} << -1;
    }
    void navigation() {
        QFETCH(QStringList, steps);
        QFETCH(int, expected);
        TPreparedReport report(400);
        TShownPreview shown(report.Layout());
        const int pages = shown.View().PageCount();
        // Negative expectations count from the end: -1 becomes the last page and -2 the one before
        // it; with 14 pages, for example, -2 gives 13.
        if (expected < 0) expected += pages + 1;
        for (const QString& step : steps) {
            if (step.startsWith("box ")) {
                shown.PageBox()->setValue(step.mid(4).toInt());
            } else if (step.startsWith("scroll ")) {
                // Scroll bar positions count pixels here; a page and its gap are one stride.
                QScrollBar* bar = shown.View().verticalScrollBar();
                // The scroll range plus one viewport height is the whole content height; less 12
                // and divided by the page count, it gives one stride per page. So "scroll 4.3"
                // puts the top 30 % into the fifth page, which stays current, while 4.7 passes
                // that page's middle and makes the sixth current.
                const double stride =
                    double(bar->maximum() + shown.View().viewport()->height() - 12) / pages;
                // Values past the range, as with "scroll 1000", are clamped by the scroll bar to
                // its maximum.
                bar->setValue(int(step.mid(7).toDouble() * stride));
            } else {
                // Any other step names an action: "next" becomes nextPageAction.
                shown.Trigger(qPrintable(step + "PageAction"));
            }
        }
        shown.Paint();
        QCOMPARE(shown.View().CurrentPage(), expected);
        QCOMPARE(shown.PageBox()->value(), expected);
    }

    void zoom() {
        TPreparedReport report(400);
        TShownPreview shown(report.Layout());
        const double dpi = shown.View().viewport()->logicalDpiX();
        // 215.9 mm is 8.5 inches, so at 96 dpi the paper should span 816 pixels at 100 %.
        const int paperAtFull = qRound(215.9 / 25.4 * dpi);
        // 100 %: the paper at its real size.
        QCOMPARE(shown.View().ZoomFactor(), 1.0);
        QCOMPARE(shown.ZoomBox()->currentText(), QStringLiteral("100%"));
        QVERIFY2(qAbs(PaperWidth(shown.Paint()) - paperAtFull) <= 1,
                 qPrintable(QString::number(PaperWidth(shown.Paint()))));

        // Two steps forward put the view on page 3, which the zoom changes below must keep.
        shown.Trigger("nextPageAction");
        shown.Trigger("nextPageAction");
        // One step in from 100 % gives 125 %, and two steps out from there give 75 %, so steps
        // here are a quarter apart.
        shown.Trigger("zoomInAction");
        QCOMPARE(shown.View().ZoomFactor(), 1.25);
        QCOMPARE(shown.ZoomBox()->currentText(), QStringLiteral("125%"));
        shown.Trigger("zoomOutAction");
        shown.Trigger("zoomOutAction");
        QCOMPARE(shown.View().ZoomFactor(), 0.75);

        shown.ZoomBox()->setEditText(QStringLiteral("50%"));
        // setEditText alone applies no zoom; the box acts only once its line edit reports that
        // editing finished.
        emit shown.ZoomBox()->lineEdit()->editingFinished();
        QCOMPARE(shown.View().ZoomFactor(), 0.5);
        QVERIFY(qAbs(PaperWidth(shown.Paint()) - paperAtFull / 2) <= 1);
        // Text that is not a zoom leaves the factor at 50 % and puts 50% back into the box.
        shown.ZoomBox()->setEditText(QStringLiteral("nonsense"));
        emit shown.ZoomBox()->lineEdit()->editingFinished();
        QCOMPARE(shown.View().ZoomFactor(), 0.5);
        QCOMPARE(shown.ZoomBox()->currentText(), QStringLiteral("50%"));
        // Zooming keeps the page the view stands on.
        QCOMPARE(shown.View().CurrentPage(), 3);
        QCOMPARE(shown.PageBox()->value(), 3);

        shown.Trigger("fitWidthAction");
        QCOMPARE(shown.View().ZoomMode(), TReportPageView::TZoomMode::FitWidth);
        // In fit width the paper spans the viewport width less 24 pixels, and it still does after
        // the window widens, so the fit follows resizing.
        QCOMPARE(PaperWidth(shown.Paint()), shown.View().viewport()->width() - 24);
        shown.Preview.resize(1400, 1100);
        QCOMPARE(PaperWidth(shown.Paint()), shown.View().viewport()->width() - 24);

        shown.Trigger("fitPageAction");
        // Choosing fit page unchecks fit width.
        QVERIFY(!shown.Preview.findChild<QAction*>(QStringLiteral("fitWidthAction"))->isChecked());
        // 279.4 mm is 11 inches; the page height at the fitted zoom must fit within the viewport
        // height less 24, with half a pixel allowed for rounding.
        const double pageHeight =
            279.4 / 25.4 * shown.View().viewport()->logicalDpiY() * shown.View().ZoomFactor();
        QVERIFY(pageHeight <= shown.View().viewport()->height() - 24 + 0.5);
        QCOMPARE(shown.View().CurrentPage(), 3);

        // A manual zoom step leaves the fit modes: the mode turns Custom and fit page is
        // unchecked.
        shown.Trigger("zoomInAction");
        QCOMPARE(shown.View().ZoomMode(), TReportPageView::TZoomMode::Custom);
        QVERIFY(!shown.Preview.findChild<QAction*>(QStringLiteral("fitPageAction"))->isChecked());
    }

    void printsTheChosenPagesToPdf_data() {
        QTest::addColumn<int>("range");  // QPrinter::PrintRange
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all pages") << int(QPrinter::AllPages) << ""
                                   << "1,2,3,4,5";
        QTest::newRow("a range") << int(QPrinter::PageRange) << "2-3"
                                 << "2,3";
        QTest::newRow("two ranges") << int(QPrinter::PageRange) << "1,4-5"
                                    << "1,4,5";
        QTest::newRow("the current page") << int(QPrinter::CurrentPage) << ""
                                          << "4";
    }
    void printsTheChosenPagesToPdf() {
        QFETCH(int, range);
        QFETCH(QString, pages);
        QFETCH(QString, expected);
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
        // 140 rows make five pages, matching the dialog bounds checked below.
        TPreparedReport report(140);
        QCOMPARE(report.Layout().PageCount(), 5);
        QTemporaryDir folder;
        const QString pdfPath = folder.filePath(QStringLiteral("report.pdf"));
        // Returning false acts as a cancel, so a dialog with other bounds or a missing option
        // makes the PrintWithDialog check below fail.
        TPrintDialogAnswerGuard answer([&](QPrintDialog& dialog) {
            // The dialog offers every page, a range, the current page and a file.
            if (dialog.minPage() != 1 || dialog.maxPage() != 5) return false;
            if (!dialog.testOption(QAbstractPrintDialog::PrintPageRange) ||
                !dialog.testOption(QAbstractPrintDialog::PrintCurrentPage) ||
                !dialog.testOption(QAbstractPrintDialog::PrintToFile))
                return false;
            QPrinter& printer = *dialog.printer();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath);
            printer.setPrintRange(QPrinter::PrintRange(range));
            printer.setPageRanges(QPageRanges::fromString(pages));
            return true;
        });
        TShownPreview shown(report.Layout());
        // Page 4 is made current, which is what the current-page case expects to print.
        shown.PageBox()->setValue(4);
        QVERIFY(shown.Preview.PrintWithDialog());
        shown.Preview.RethrowFailure();

        QProcess process;
        process.start(pdftotext, {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QStringList texts =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
        // Drops the empty piece after the final form feed.
        if (texts.last().trimmed().isEmpty()) texts.removeLast();
        QStringList printed;
        for (const QString& text : texts) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("Page (\\d+) of 5")).match(text);
            // A page without the footer shows up as ?, so it breaks the comparison instead of
            // vanishing from it.
            printed += match.hasMatch() ? match.captured(1) : QStringLiteral("?");
        }
        QCOMPARE(printed.join(QLatin1Char(',')), expected);
    }

    void cancelledPrintDialogPrintsNothing() {
        TPreparedReport report(10);
        TPrintDialogAnswerGuard answer([](QPrintDialog&) { return false; });
        TReportPreview preview(report.Layout());
        report.Source.DateReads = 0;
        // A cancelled dialog reports false and builds no page, so no date is read.
        QVERIFY(!preview.PrintWithDialog());
        QCOMPARE(report.Source.DateReads, 0);
    }

    void failureClosesThePreviewAndReachesTheCaller_data() {
        QTest::addColumn<bool>("printing");
        QTest::newRow("painting a page") << false;
        QTest::newRow("printing") << true;
    }
    void failureClosesThePreviewAndReachesTheCaller() {
        QFETCH(bool, printing);
        TPreparedReport report(400);
        report.Source.FailFrom = 100;  // on the fourth page or so; the first pages paint
        QTemporaryDir folder;
        TPrintDialogAnswerGuard answer([&](QPrintDialog& dialog) {
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(folder.filePath(QStringLiteral("out.pdf")));
            return true;
        });
        bool closed = false;
        // ShowReport hands its preview to this hook; the hook drives the preview until the failure
        // shows, then waits for the preview to close.
        report.Report.SetPreviewHook([&](TReportPreview& preview) {
            preview.resize(1000, 1100);
            preview.show();
            preview.View().viewport()->grab();
            if (printing) {
                // Printing reaches the failing rows, and PrintWithDialog then reports false.
                QVERIFY(!preview.PrintWithDialog());
            } else {
                // Jumping to the last page and painting it reads rows past 100, so reading them
                // fails.
                preview.View().SetCurrentPage(preview.View().PageCount());
                preview.View().viewport()->grab();
            }
            // QTRY_VERIFY keeps processing events while it polls, which lets the close that
            // follows the failure happen.
            QTRY_VERIFY(!preview.isVisible());
            closed = true;
        });
        try {
            report.Report.ShowReport();
            // Reaching this line means ShowReport returned normally, which the test counts as a
            // lost failure.
            QFAIL("the failure was lost");
        } catch (const TReportError& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains("is unreadable"), error.what());
        }
        // Confirms that the hook ran to its end, not only that an error came back.
        QVERIFY(closed);
    }

private:
    std::unique_ptr<TFormatSettingsGuard> FSettings;
};

QTEST_MAIN(TestReportPreview)
#include "tst_report_preview.moc"
