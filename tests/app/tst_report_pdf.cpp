/*
 * Builds 75 generated transaction rows in memory, lays them out with the shipped template, prints
 * the layout to a PDF and checks the text that pdftotext pulls back out. The page model must hold
 * three pages before printing, so a wrong page count in the PDF points at printing rather than at
 * layout. Each printed page is then checked for its header, footer and print date. Rows are
 * tracked across pages so that every row appears once and in order, with the totals on the last
 * page.
 */
#include <QtTest>

#include "app/report/Report.h"
#include "app/report/ReportFonts.h"
#include "model/FormatSettings.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// Renders the shipped template through QPrinter into a PDF file and reads the text back with
// pdftotext, so what reaches paper is checked and not only the page model.
class TestReportPdf : public QObject {
    Q_OBJECT

private slots:
    // The page counts below hold for Arial's metrics; say so plainly where no such font is found.
    void initTestCase() {
        QVERIFY2(ReportFontHasItsMetrics(QStringLiteral("Arial")),
                 "No font with Arial's metrics: install fonts-liberation2 (scripts/setup)");
    }

    void threePagesReachThePdf() {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
        // Default format settings are held for the whole test, so the printed dates and numbers
        // match the strings compared below.
        TFormatSettingsGuard settings(TFormatSettings{});

        TReportMemoryDataSource source(
            {"tdate", "inflow", "outflow", "balance", "payee", "memo", "checknum", "filename"});
        const int rows = 75;
        for (int i = 0; i < rows; ++i) {
            // Even indices are deposits with no outflow and odd ones are withdrawals of 20 with no
            // inflow; the balance column is ten times the index.
            const bool deposit = i % 2 == 0;
            source.Append(
                {TReportValue::OfDate(45352 + i), TReportValue::OfNumber(deposit ? 1234.5 : 0),
                 TReportValue::OfNumber(deposit ? 0 : 20), TReportValue::OfNumber(i * 10.0),
                 TReportValue::OfText(QStringLiteral("Payee %1").arg(i + 1)),
                 TReportValue::OfText(QStringLiteral("Memo %1").arg(i + 1)),
                 TReportValue::OfText(QString::number(1000 + i)),
                 TReportValue::OfText("checking.ofx")});
        }
        TReport report;
        const std::unique_ptr<QFile> resource =
            OpenReportResource(QStringLiteral("REP_PARSED_TRANSACTIONS"));
        QVERIFY(resource);
        report.LoadFromStream(*resource);
        report.AddDataSource(QStringLiteral("frDB"), &source);
        report.SetPrintDate(QDate(2026, 3, 5));
        report.PrepareReport();
        QCOMPARE(report.Prepared()->PageCount(), 3);

        QTemporaryDir folder;
        const QString pdfPath = folder.filePath(QStringLiteral("report.pdf"));
        {
            // The printer lives only in this block, so it is destroyed before pdftotext opens the
            // file.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfPath);
            report.Print(printer);
        }
        QProcess process;
        process.start(pdftotext, {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        QStringList pages = text.split(QLatin1Char('\f'));
        // pdftotext ends every page with a form feed, so splitting leaves an empty last piece that
        // would otherwise count as a fourth page.
        if (pages.last().trimmed().isEmpty()) pages.removeLast();
        QCOMPARE(pages.size(), 3);

        int nextRow = 1;
        for (int index = 0; index < 3; ++index) {
            const QString& page = pages[index];
            QVERIFY2(page.contains(QStringLiteral("Page %1 of 3").arg(index + 1)),
                     qPrintable(page));
            QVERIFY(page.contains("Transactions"));
            QVERIFY(page.contains("3/5/2026"));
            QVERIFY(page.contains("checking.ofx"));
            // The column header with Check # belongs to the first page only.
            QCOMPARE(page.contains("Check #"), index == 0);
            // Each page carries the next rows in order, payee and memo on lines of their own.
            const qsizetype first = page.indexOf(QStringLiteral("Payee %1 ").arg(nextRow));
            // The trailing space in the search just above keeps Payee 1 from matching Payee 10
            // through Payee 19.
            QVERIFY2(first >= 0,
                     qPrintable(
                         QStringLiteral("row %1 missing on page %2").arg(nextRow).arg(index + 1)));
            qsizetype at = first;
            // Walks forward from the page's first row: each next row must be found at or after the
            // previous one, and the first row not on this page ends the walk, leaving nextRow for
            // the next page to start from.
            while (nextRow <= rows) {
                const qsizetype found = page.indexOf(
                    QRegularExpression(QStringLiteral("Payee %1\\b").arg(nextRow)), at);
                if (found < 0) break;
                at = found;
                ++nextRow;
            }
        }
        QCOMPARE(nextRow, rows + 1);
        QVERIFY(text.contains("2024-03-01"));
        QVERIFY(text.contains("1,234.50"));
        QVERIFY(text.contains("Memo 75"));
        // Totals sit on the last page: 38 × 1234.5 gives 46,911.00 and 37 × 20 gives 740.00.
        QVERIFY(pages[2].contains(QStringLiteral("%1 transaction(s)").arg(rows)));
        // 38 deposits of 1234.5 and 37 withdrawals of 20, in the cells' number format.
        QVERIFY2(pages[2].contains("46,911.00") && pages[2].contains("740.00"),
                 qPrintable(pages[2]));
    }
};

QTEST_MAIN(TestReportPdf)
#include "tst_report_pdf.moc"
