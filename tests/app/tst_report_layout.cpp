/*
 * Checks how the report engine lays out the shipped transactions template and how its number and
 * date formatters behave. Most tests feed TRow records through LayOut into an in-memory data
 * source and a TReportLayout, build pages and read their items by object name. LayOut returns the
 * source together with the layout, because the layout only receives the source's raw pointer.
 * Before each test function, init installs United States format settings through a guard that
 * cleanup releases, and tests needing other separators open a second guard inside. Other tests
 * load template XML, check the shipped template's geometry, and feed bad templates or data to
 * match the error text.
 */
#include <QtTest>

#include "app/report/Report.h"
#include "app/report/ReportFormat.h"
#include "app/report/ReportLayout.h"
#include "model/FormatSettings.h"

#include <QFile>

#include <memory>
#include <optional>
#include <vector>

namespace {

// One record of the transactions data source, as the printer fills it.
struct TRow {
    // A day count stored as a double. The day-0 and before-day-0 rows of cellsOfOneRow expect day
    // 0 to print as 1899-12-30 and the fraction to be dropped toward zero, so -1.5 prints like day
    // -1, as 1899-12-29.
    double Date = 45352;  // 2024-03-01
    // In and Out hold positive money in and out. LayOut derives the amount field as In - Out, so
    // In 0 and Out 20 give -20.
    double In = 0;
    double Out = 0;
    double Balance = 0;
    QString Payee = QStringLiteral("Payee");
    QString Memo;
    QString CheckNum;
    // The page header prints this for the first row on each page, which
    // pageHeaderShowsTheFileOfThePagesFirstRow relies on.
    QString FileName = QStringLiteral("checking.ofx");
};

// Records are positional, so this order must match the value order LayOut appends. The tenth value
// lands in filename, and category is always written empty.
const QStringList FieldNames{"tdate", "amount", "inflow",   "outflow",  "balance",
                             "payee", "memo",   "category", "checknum", "filename"};

// Loads the template once per process through a function-local static. If the lambda throws, the
// static stays uninitialised and the next call tries again, as the language requires for local
// statics.
const TReportTemplate& ShippedTemplate() {
    static const TReportTemplate loaded = [] {
        const std::unique_ptr<QFile> file =
            OpenReportResource(QStringLiteral("REP_PARSED_TRANSACTIONS"));
        // A null file means the resource name did not match. resourceNameIgnoresLetterCase shows a
        // misspelt name returns null rather than throwing.
        if (!file) throw TReportError(QStringLiteral("template resource missing"));
        return LoadReportTemplate(*file);
    }();
    return loaded;
}

// The layout keeps only the raw pointer to Source. Declaring Layout second makes it destroyed
// first, so it never outlives the rows it reads.
struct TLaidOut {
    std::unique_ptr<TReportMemoryDataSource> Source;
    std::unique_ptr<TReportLayout> Layout;
};

// Builds a fresh source and layout from the given rows. An empty vector yields a layout with no
// records, which still has one page.
TLaidOut LayOut(const std::vector<TRow>& rows) {
    TLaidOut result;
    result.Source = std::make_unique<TReportMemoryDataSource>(FieldNames);
    for (const TRow& row : rows) {
        // Each value lines up with FieldNames: amount gets In - Out, inflow and outflow get In and
        // Out separately, and category is blank.
        result.Source->Append(
            {TReportValue::OfDate(row.Date), TReportValue::OfNumber(row.In - row.Out),
             TReportValue::OfNumber(row.In), TReportValue::OfNumber(row.Out),
             TReportValue::OfNumber(row.Balance), TReportValue::OfText(row.Payee),
             TReportValue::OfText(row.Memo), TReportValue::OfText(QString()),
             TReportValue::OfText(row.CheckNum), TReportValue::OfText(row.FileName)});
    }
    // A fixed print date lets header tests compare Memo13 against a fixed string, such as 3/5/2026
    // under the M/d/yyyy picture.
    TReportEnvironment environment;
    environment.PrintDate = QDate(2026, 3, 5);
    // Registers the source under frDB, the dataset name that shippedTemplateBands expects the
    // master data band to carry.
    result.Layout = std::make_unique<TReportLayout>(
        ShippedTemplate(), TReportDataSources{{QStringLiteral("frDB"), result.Source.get()}},
        environment);
    return result;
}

// Default rows whose payees read Payee 1, Payee 2 and so on, so tests can check page order and row
// identity through the payee line.
std::vector<TRow> NumberedRows(int count) {
    std::vector<TRow> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        rows[static_cast<size_t>(i)].Payee = QStringLiteral("Payee %1").arg(i + 1);
    return rows;
}

// Returns "<absent>" for a missing object, so a missing item fails a compare against an empty
// string instead of passing it.
QString TextOf(const TReportPage& page, const QString& objectName) {
    const TReportItem* item = page.Find(objectName);
    return item ? item->Text : QStringLiteral("<absent>");
}

// Sets only the separators and short date picture. The remaining fields keep TFormatSettings'
// defaults.
TFormatSettings UnitedStates() {
    TFormatSettings settings;
    settings.DecimalSeparator = '.';
    settings.ThousandSeparator = ',';
    settings.DateSeparator = '/';
    settings.ShortDateFormat = "M/d/yyyy";
    return settings;
}

}  // namespace

// Drives layout, formatting and template loading through the engine's public functions, one case
// per slot or data row.
class TestReportLayout : public QObject {
    Q_OBJECT

private:
    // Optional so that the guard can be built in init and destroyed in cleanup, spanning exactly
    // one test function and its data row.
    std::optional<TFormatSettingsGuard> FSettings;

private slots:
    // Runs before every test function, so every expected string in this class assumes '.'
    // decimals, ',' grouping and M/d/yyyy dates unless the test overrides them.
    void init() { FSettings.emplace(UnitedStates()); }
    void cleanup() { FSettings.reset(); }

    // With no records the layout still yields one page, carrying the title, print date, page
    // number and the master footer.
    void emptyListStillPrintsPageHeaderAndFooter() {
        TLaidOut report = LayOut({});
        QCOMPARE(report.Layout->PageCount(), 1);
        const TReportPage page = report.Layout->BuildPage(0);
        QCOMPARE(TextOf(page, "Memo14"), QStringLiteral("Transactions"));
        QCOMPARE(TextOf(page, "Memo13"), QStringLiteral("3/5/2026"));
        // Memo16 shows the first row's file name, so it is empty when there are no rows.
        QCOMPARE(TextOf(page, "Memo16"), QString());
        QCOMPARE(TextOf(page, "Memo15"), QStringLiteral("Page 1 of 1"));
        // No Memo1 items means no data band was emitted.
        QVERIFY(page.FindAll("Memo1").empty());
        // With no rows the count is left out and the totals are empty.
        QCOMPARE(TextOf(page, "Memo6"), QStringLiteral(" transaction(s)"));
        // The inflow total is empty rather than 0.00 when nothing was summed.
        QCOMPARE(TextOf(page, "Memo9"), QString());
    }

    // Zero inflow or outflow prints as an empty cell, while a zero balance prints 0.00, as the
    // withdrawal and zero-balance rows show.
    void cellsOfOneRow_data() {
        QTest::addColumn<double>("date");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("dateCell");
        QTest::addColumn<QString>("inCell");
        QTest::addColumn<QString>("outCell");
        QTest::addColumn<QString>("balanceCell");
        QTest::newRow("deposit") << 45352.0 << 1234.5 << 0.0 << 1234.5 << "2024-03-01"
                                 << "1,234.50"
                                 << ""
                                 << "1,234.50";
        QTest::newRow("withdrawal") << 45352.0 << 0.0 << 20.0 << -20.0 << "2024-03-01"
                                    << ""
                                    << "20.00"
                                    << "-20.00";
        QTest::newRow("zero balance prints") << 45352.0 << 5.0 << 5.0 << 0.0 << "2024-03-01"
                                             << "5.00"
                                             << "5.00"
                                             << "0.00";
        // Day 0 is the epoch the date cells count from.
        QTest::newRow("day 0") << 0.0 << 1.0 << 0.0 << 1.0 << "1899-12-30"
                               << "1.00"
                               << ""
                               << "1.00";
        QTest::newRow("time of day ignored") << 45352.999 << 1.0 << 0.0 << 1.0 << "2024-03-01"
                                             << "1.00"
                                             << ""
                                             << "1.00";
        // A negative fraction is truncated toward day -1, not floored to day -2.
        QTest::newRow("before day 0") << -1.5 << 1.0 << 0.0 << 1.0 << "1899-12-29"
                                      << "1.00"
                                      << ""
                                      << "1.00";
        // Values round to two decimals: 1234567.891 gives 1,234,567.89, and a 0.005 balance gives
        // 0.01.
        QTest::newRow("millions") << 45352.0 << 1234567.891 << 0.0 << 0.005 << "2024-03-01"
                                  << "1,234,567.89"
                                  << ""
                                  << "0.01";
    }
    // Memo1, Memo11, Memo5 and Memo21 are the date, inflow, outflow and balance cells of the data
    // band.
    void cellsOfOneRow() {
        QFETCH(double, date);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(double, balance);
        TRow row;
        row.Date = date;
        row.In = in;
        row.Out = out;
        row.Balance = balance;
        TLaidOut report = LayOut({row});
        const TReportPage page = report.Layout->BuildPage(0);
        QTEST(TextOf(page, "Memo1"), "dateCell");
        QTEST(TextOf(page, "Memo11"), "inCell");
        QTEST(TextOf(page, "Memo5"), "outCell");
        QTEST(TextOf(page, "Memo21"), "balanceCell");
    }

    // The count goes in front of the fixed caption text in Memo6, unlike the empty case, which
    // leaves it out.
    void oneTransactionIsCounted() {
        TLaidOut report = LayOut({TRow{}});
        QCOMPARE(TextOf(report.Layout->BuildPage(0), "Memo6"), QStringLiteral("1 transaction(s)"));
    }

    // The totals take the cells' number format, so that a column and its total read alike.
    void totalsPrintLikeTheirCells_data() {
        // Each row pairs separators with parallel in and out lists of equal length. Each list has
        // at least two entries, as the test body needs.
        QTest::addColumn<char>("decimal");
        QTest::addColumn<char>("thousands");
        QTest::addColumn<QList<double>>("in");
        QTest::addColumn<QList<double>>("out");
        QTest::addColumn<QString>("firstInCell");
        QTest::addColumn<QString>("inTotal");
        QTest::addColumn<QString>("outTotal");
        // 0.1 + 0.2 is not exactly 0.3 in binary; the total does not show the noise.
        QTest::newRow("United States")
            << '.' << ',' << QList<double>{1234.5, 0, 0} << QList<double>{0, 0.1, 0.2} << "1,234.50"
            << "1,234.50"
            << "0.30";
        QTest::newRow("Germany") << ',' << '.' << QList<double>{1234.5, 0, 0}
                                 << QList<double>{0, 0.1, 0.2} << "1.234,50"
                                 << "1.234,50"
                                 << "0,30";
        // Totals are plain sums: 120 + 79.5 prints 199.50, and 100 + 35 prints 135.00.
        QTest::newRow("whole and half amounts")
            << '.' << ',' << QList<double>{120, 79.5} << QList<double>{100, 35} << "120.00"
            << "199.50"
            << "135.00";
        // A sum of many cents carries binary noise in its last digits.
        QList<double> cents(1000, 11469.81);
        // 1000 × 11469.81 must print 11,469,810.00, and 1000 × 0.01 must print 10.00, with the
        // rounding hiding the accumulated binary error.
        QTest::newRow("a thousand rows")
            << '.' << ',' << cents << QList<double>(1000, 0.01) << "11,469.81"
            << "11,469,810.00"
            << "10.00";
    }
    void totalsPrintLikeTheirCells() {
        QFETCH(char, decimal);
        QFETCH(char, thousands);
        QFETCH(QList<double>, in);
        QFETCH(QList<double>, out);
        TFormatSettings settings = UnitedStates();
        settings.DecimalSeparator = decimal;
        settings.ThousandSeparator = thousands;
        // A second guard, opened on top of init's, so this test's separators apply only until it
        // returns.
        TFormatSettingsGuard guard(settings);
        std::vector<TRow> rows(static_cast<size_t>(in.size()));
        for (qsizetype i = 0; i < in.size(); ++i) {
            rows[static_cast<size_t>(i)].In = in[i];
            rows[static_cast<size_t>(i)].Out = out[i];
        }
        TLaidOut report = LayOut(rows);
        const TReportPage first = report.Layout->BuildPage(0);
        const std::vector<const TReportItem*> inCells = first.FindAll("Memo11");
        QVERIFY(inCells.size() >= 2);
        QTEST(inCells[0]->Text, "firstInCell");
        // Checked only when the second row has no money in, to show a zero cell stays empty even
        // though its column has a total.
        if (in[1] == 0) QCOMPARE(inCells[1]->Text, QString());  // 0 money in: an empty cell
        // Totals sit in the master footer after the last row, so they are read from the last page.
        // With a thousand rows that is a later page.
        const TReportPage last = report.Layout->BuildPage(report.Layout->PageCount() - 1);
        QTEST(TextOf(last, "Memo9"), "inTotal");
        QTEST(TextOf(last, "Memo19"), "outTotal");
    }

    // Checks page numbering and band placement across pages, and that every row appears once, in
    // order, above the page footer.
    void threePagesInListOrderWithPageNumbers() {
        // Enough rows for three pages, whatever the font's exact line height.
        int count = 60;
        TLaidOut report = LayOut(NumberedRows(count));
        while (report.Layout->PageCount() < 3) report = LayOut(NumberedRows(++count));
        QCOMPARE(report.Layout->PageCount(), 3);

        QStringList payees;
        for (int index = 0; index < 3; ++index) {
            const TReportPage page = report.Layout->BuildPage(index);
            QCOMPARE(TextOf(page, "Memo15"), QStringLiteral("Page %1 of 3").arg(index + 1));
            QCOMPARE(TextOf(page, "Memo14"), QStringLiteral("Transactions"));
            // The title band shows only above the first page's header; captions only before row 1.
            const double headerTop = page.Find("Memo14")->Rect.top();
            // The top margin is 10, the title band 6.2 high and Memo14's top 0.7 in its band,
            // giving 16.9 on page one and 10.7 after.
            QCOMPARE(headerTop, index == 0 ? 10 + 6.2 + 0.7 : 10 + 0.7);
            QCOMPARE(page.FindAll("Memo7").size(), size_t(index == 0 ? 1 : 0));
            // The totals line appears once, on the last of the three pages.
            QCOMPARE(page.FindAll("Memo6").size(), size_t(index == 2 ? 1 : 0));
            const double footerTop = page.Find("Memo15")->Rect.top();
            // Page height 279.4, less the 10 bottom margin and the 5.6 footer band, plus Memo15's
            // 0.1 offset, gives 263.9.
            QCOMPARE(footerTop, 279.4 - 10 - 5.6 + 0.1);
            for (const TReportItem* item : page.FindAll("Memo2")) {
                // The first line of each payee cell is the payee. Collected over all pages, these
                // must equal Payee 1 to Payee count in order, so no row is lost or repeated across
                // a break.
                payees += item->Lines.first();
                QVERIFY2(item->Rect.bottom() <= footerTop, "a row runs into the page footer");
            }
            if (const TReportItem* totals = page.Find("Memo6"))
                QVERIFY2(totals->Rect.bottom() <= footerTop, "the totals run into the page footer");
        }
        QStringList expected;
        for (int i = 0; i < count; ++i) expected += QStringLiteral("Payee %1").arg(i + 1);
        QCOMPARE(payees, expected);
    }

    void pageHeaderShowsTheFileOfThePagesFirstRow() {
        std::vector<TRow> rows = NumberedRows(120);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].FileName = i < 40 ? QStringLiteral("first.ofx") : QStringLiteral("second.qif");
        TLaidOut report = LayOut(rows);
        QVERIFY(report.Layout->PageCount() >= 3);
        QCOMPARE(TextOf(report.Layout->BuildPage(0), "Memo16"), QStringLiteral("first.ofx"));
        const TReportPage last = report.Layout->BuildPage(report.Layout->PageCount() - 1);
        // The expectation assumes the last page's first row lies past index 39, which the 120 rows
        // make likely over at least three pages.
        QCOMPARE(TextOf(last, "Memo16"), QStringLiteral("second.qif"));
        // Pages may be built in any order and still read their own records.
        QCOMPARE(TextOf(report.Layout->BuildPage(0), "Memo16"), QStringLiteral("first.ofx"));
    }

    // Only the payee cell (Memo2) grows. The other cells of the row keep their template height,
    // and each following row moves down by the growth.
    void wrappedRowGrowsAndKeepsItsNeighboursInPlace() {
        std::vector<TRow> rows = NumberedRows(3);
        rows[1].Payee = QStringLiteral(
            "A payee whose name is far too long for its column, so it wraps "
            "onto further lines of the same row");
        rows[1].Memo = QStringLiteral("memo");
        rows[1].In = 12;
        TLaidOut report = LayOut(rows);
        const TReportPage page = report.Layout->BuildPage(0);
        const std::vector<const TReportItem*> texts = page.FindAll("Memo2");
        const std::vector<const TReportItem*> dates = page.FindAll("Memo1");
        const std::vector<const TReportItem*> ins = page.FindAll("Memo11");
        QCOMPARE(texts.size(), size_t(3));

        // Two lines at least (payee and memo, the memo line even when empty); the long one more.
        QCOMPARE(texts[0]->Lines, QStringList({"Payee 1", ""}));
        // The long payee wraps to two lines at least, and the memo adds a further line below it.
        QVERIFY2(texts[1]->Lines.size() >= 3, qPrintable(texts[1]->Lines.join('|')));
        QCOMPARE(texts[1]->Lines.last(), QStringLiteral("memo"));
        QVERIFY(texts[1]->Rect.height() > texts[0]->Rect.height());

        // Each row starts where the one above ended; the other cells keep top and height.
        for (size_t i = 0; i < 3; ++i) {
            // The date and inflow cells share the row's top, and stay 4.0 high as designed,
            // however tall the payee cell grows.
            QCOMPARE(dates[i]->Rect.top(), texts[i]->Rect.top());
            QCOMPARE(dates[i]->Rect.height(), 4.0);
            QCOMPARE(ins[i]->Rect.height(), 4.0);
            QCOMPARE(ins[i]->Rect.top(), texts[i]->Rect.top());
        }
        // A row advances by the larger of the 5.0 band height and its grown payee cell. A plain
        // two-line cell therefore still moves the next row by at least 5.0.
        QCOMPARE(texts[1]->Rect.top(),
                 texts[0]->Rect.top() + std::max(5.0, texts[0]->Rect.height()));
        QCOMPARE(texts[2]->Rect.top(),
                 texts[1]->Rect.top() + std::max(5.0, texts[1]->Rect.height()));
        // The wrapped neighbour's inflow cell stays a single line.
        QCOMPARE(ins[1]->Lines, QStringList({"12.00"}));
    }

    // A row taller than the usable page is not split over pages. It is clipped at the footer, and
    // the layout continues on the next page.
    void rowTallerThanAPageIsCutAtThePageFooter() {
        std::vector<TRow> rows = NumberedRows(3);
        rows[1].Memo = QString("line\n").repeated(120);  // about 400 mm of text
        TLaidOut report = LayOut(rows);
        QCOMPARE(report.Layout->PageCount(), 2);
        for (int index = 0; index < 2; ++index) {
            const TReportPage page = report.Layout->BuildPage(index);
            // Memo15 sits 0.1 into the footer band, so subtracting it gives the band's top edge.
            const double footerTop = page.Find("Memo15")->Rect.top() - 0.1;
            for (const TReportItem& item : page.Items)
                if (item.BandName != "PageFooter1")
                    QVERIFY2(item.Rect.bottom() <= footerTop + 1e-9, qPrintable(item.ObjectName));
        }
        // The tall row stays with the rows before it instead of leaving a page of captions alone.
        const TReportPage first = report.Layout->BuildPage(0);
        QCOMPARE(first.FindAll("Memo2").size(), size_t(2));
        // Clip marks the tall second row as cut off at the footer.
        QVERIFY(first.FindAll("Memo2")[1]->Clip);
        // The second page opens with the third row, not with a continuation of the tall one.
        QCOMPARE(report.Layout->BuildPage(1).Find("Memo2")->Lines.first(),
                 QStringLiteral("Payee 3"));
    }

    // Bracketed names and markup inside field values must print literally, not be read as
    // expressions, page numbers or HTML.
    void fieldTextIsNeverReadAsAnExpression() {
        TRow row;
        row.Payee = QStringLiteral("[PAGE#] [frDB.\"memo\"] <b>&amp;");
        row.Memo = QStringLiteral("[COUNT()]");
        TLaidOut report = LayOut({row});
        QCOMPARE(report.Layout->BuildPage(0).Find("Memo2")->Lines,
                 QStringList({"[PAGE#] [frDB.\"memo\"] <b>&amp;", "[COUNT()]"}));
    }

    void wrappedLinesFitTheirObject() {
        TReportTextMeasurer measurer;
        const TReportFont font{QStringLiteral("Arial"), 8.25, false};
        const QString text = QStringLiteral(
            "Averyveryverylongwordwithoutanyblanksthatmustbebrokenanywhere and more words");
        // The long word has no blanks, so wrapping must cut inside it to fit the width of 30.
        const QStringList lines = measurer.BreakLines(text, font, 30, true);
        QVERIFY(lines.size() > 1);
        // Joining the lines and removing spaces gives back the text, so breaking drops only blanks
        // and never loses or repeats a character.
        QCOMPARE(lines.join(QString()).remove(' '), QString(text).remove(' '));
        QCOMPARE(measurer.LineCount(text, font, 30, true), int(lines.size()));
        // With wrapping off, the whole text stays one line, however wide it is.
        QCOMPARE(measurer.BreakLines(text, font, 30, false), QStringList({text}));
        // CR LF, lone CR and LF each end a line, and a trailing newline adds no empty line.
        QCOMPARE(measurer.BreakLines("a\r\nb\rc\n", font, 30, true), QStringList({"a", "b", "c"}));
    }

    // A '/' in the picture stands for DateSeparator, as the Germany row shows: dd/MM/yyyy with '.'
    // prints 05.03.2026. The quoted dashes stay literal.
    void printDateUsesTheShortDateFormat_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("United States") << "M/d/yyyy" << '/' << "3/5/2026";
        QTest::newRow("Germany") << "dd/MM/yyyy" << '.' << "05.03.2026";
        QTest::newRow("quoted text") << "yyyy'-'MM'-'dd" << '/' << "2026-03-05";
    }
    void printDateUsesTheShortDateFormat() {
        QFETCH(QString, picture);
        QFETCH(char, separator);
        TFormatSettings settings = UnitedStates();
        settings.ShortDateFormat = picture.toStdString();
        settings.DateSeparator = separator;
        TFormatSettingsGuard guard(settings);
        TLaidOut report = LayOut({});
        QTEST(TextOf(report.Layout->BuildPage(0), "Memo13"), "expected");
    }

    // twoDecimals rounds and groups, while plain keeps the shortest digits without grouping or
    // exponent.
    void numberFormats_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("twoDecimals");
        QTest::addColumn<QString>("plain");
        QTest::newRow("1234.5") << 1234.5 << "1,234.50"
                                << "1234.5";
        QTest::newRow("zero") << 0.0 << "0.00"
                              << "0";
        // Negative zero prints without a minus sign in both forms.
        QTest::newRow("negative zero") << -0.0 << "0.00"
                                       << "0";
        QTest::newRow("exact tie rounds away") << 0.125 << "0.13"
                                               << "0.125";
        QTest::newRow("negative tie") << -2.675 << "-2.67"
                                      << "-2.675";  // binary value below the tie
        // A value that rounds to zero loses its sign in the two-decimal form but keeps it in the
        // plain form.
        QTest::newRow("tiny negative") << -0.001 << "0.00"
                                       << "-0.001";
        // Rounding carries into a new digit and a new thousands group.
        QTest::newRow("carry into thousands") << 999.999 << "1,000.00"
                                              << "999.999";
        QTest::newRow("large") << 123456789012.34 << "123,456,789,012.34"
                               << "123456789012.34";
        QTest::newRow("no exponent") << 1e20 << "100,000,000,000,000,000,000.00"
                                     << "100000000000000000000";
    }
    void numberFormats() {
        QFETCH(double, value);
        QTEST(FormatReportNumber(value, 2, '.', ','), "twoDecimals");
        QTEST(FormatReportPlainNumber(value, '.'), "plain");
    }

    // Other decimal counts and separators that are not single bytes (a no-break space).
    void numberDecimalsAndSeparators_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // Here ',' is the decimal separator and a no-break space groups thousands, so 1234567.891
        // with no decimals prints as 1 234 568.
        QTest::newRow("no decimals") << 1234567.891 << 0 << "1\u00A0234\u00A0568";
        QTest::newRow("half rounds away") << 0.5 << 0 << "1";
        QTest::newRow("negative half") << -0.5 << 0 << "-1";
        // Halves round away from zero, not to the even neighbour, so 2.5 gives 3.
        QTest::newRow("even half rounds away") << 2.5 << 0 << "3";
        // The comma is the decimal separator here, so "1,000" reads as one with three zero
        // decimals. 1.0005 is stored just below the tie and rounds down.
        QTest::newRow("binary value below the tie") << 1.0005 << 3 << "1,000";
        QTest::newRow("rounds to zero") << -0.004 << 2 << "0,00";
        QTest::newRow("nine decimals") << 1e-7 << 9 << "0,000000100";
        // The carry from 999999.9999 runs through both groups.
        QTest::newRow("carry through groups") << 999999.9999 << 3 << "1\u00A0000\u00A0000,000";
    }
    void numberDecimalsAndSeparators() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QTEST(FormatReportNumber(value, decimals, ',', QChar(0x00A0)), "expected");
    }

    // FormatReportDate gets '-' as the separator, so each '/' in a picture prints '-'. Picture
    // letters are read in either case: YYYY and yyyy give the same year.
    void datePictures_data() {
        QTest::addColumn<double>("day");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iso") << 45352.0 << "YYYY-MM-DD"
                             << "2024-03-01";
        QTest::newRow("short forms") << 45352.0 << "d/m/yy"
                                     << "1-3-24";
        // Days -693593 and 2958465 are the range's ends. One day outside either, or NaN, gives an
        // empty string.
        QTest::newRow("first day") << -693593.0 << "YYYY-MM-DD"
                                   << "0001-01-01";
        QTest::newRow("last day") << 2958465.0 << "YYYY-MM-DD"
                                  << "9999-12-31";
        QTest::newRow("before year 1") << -693594.0 << "YYYY-MM-DD"
                                       << "";
        QTest::newRow("after year 9999") << 2958466.0 << "YYYY-MM-DD"
                                         << "";
        QTest::newRow("not a number") << qQNaN() << "YYYY-MM-DD"
                                      << "";
        QTest::newRow("short month name") << 45352.0 << "d MMM yyyy"
                                          << "1 Mar 2024";
        QTest::newRow("long month name") << 45352.0 << "MMMM d, yyyy"
                                         << "March 1, 2024";
        // Runs longer than the known forms are still accepted, as this expected output shows.
        QTest::newRow("long runs") << 45352.0 << "dddd/mmmmm/yyyyy"
                                   << "01-March-2024";
        QTest::newRow("time letters are text") << 45352.75 << "yyyy hh:nn:ss"
                                               << "2024 hh:nn:ss";
        // An empty quoted part separates two year runs that would otherwise merge into one.
        QTest::newRow("empty quotes part two runs") << 45352.0 << "yy''yy"
                                                    << "2424";
        QTest::newRow("quoted text and quotes") << 45352.0 << "\"say \"\"d\"\"\" d"
                                                << "say d 1";
        QTest::newRow("time of day ignored near midnight") << 45352.9999999 << "YYYY-MM-DD"
                                                           << "2024-03-01";
        QTest::newRow("before day zero") << -1.5 << "YYYY-MM-DD"
                                         << "1899-12-29";
    }
    void datePictures() {
        QFETCH(double, day);
        QFETCH(QString, picture);
        TFormatSettings settings = UnitedStates();
        // Fixed month names keep the name pictures independent of the defaults TFormatSettings
        // might supply.
        settings.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        settings.LongMonthNames = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
        TFormatSettingsGuard guard(settings);
        QTEST(FormatReportDate(day, picture, '-'), "expected");
    }

    // Pins each object of the shipped template to its band offset, size, font and alignment as
    // designed.
    void shippedTemplatePlacesObjectsAsDesigned_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QRectF>("rect");  // left, top, width, height in the band
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("right");
        QTest::newRow("Memo14") << "Memo14" << QRectF(0.5, 0.7, 129.1, 5.9) << 14.25 << true
                                << false;
        QTest::newRow("Memo13") << "Memo13" << QRectF(150.0, 0.7, 45.9, 4.8) << 8.25 << false
                                << true;
        QTest::newRow("Memo16") << "Memo16" << QRectF(1.1, 8.2, 166.7, 4.8) << 9.0 << false
                                << false;
        QTest::newRow("Memo7") << "Memo7" << QRectF(0.0, 1.0, 20.5, 4.8) << 9.75 << true << false;
        QTest::newRow("Memo8") << "Memo8" << QRectF(21.0, 1.0, 67.4, 4.8) << 9.75 << true << false;
        QTest::newRow("Memo12") << "Memo12" << QRectF(21.0, 5.4, 67.5, 4.8) << 9.75 << true
                                << false;
        QTest::newRow("Memo10") << "Memo10" << QRectF(88.9, 1.0, 28.5, 4.8) << 9.75 << true << true;
        QTest::newRow("Memo17") << "Memo17" << QRectF(118.0, 1.0, 26.5, 4.8) << 9.75 << true
                                << true;
        QTest::newRow("Memo18") << "Memo18" << QRectF(145.0, 1.0, 25.5, 4.8) << 9.75 << true
                                << true;
        QTest::newRow("Memo20") << "Memo20" << QRectF(170.0, 1.0, 25.5, 4.8) << 9.75 << true
                                << true;
        QTest::newRow("Memo1") << "Memo1" << QRectF(0.0, 0.0, 20.5, 4.0) << 8.25 << false << false;
        QTest::newRow("Memo2") << "Memo2" << QRectF(21.0, 0.0, 67.4, 4.0) << 8.25 << false << false;
        QTest::newRow("Memo4") << "Memo4" << QRectF(88.9, 0.0, 28.5, 4.0) << 8.25 << false << true;
        QTest::newRow("Memo11") << "Memo11" << QRectF(119.0, 0.0, 25.5, 4.0) << 8.25 << false
                                << true;
        QTest::newRow("Memo5") << "Memo5" << QRectF(144.4, 0.0, 25.5, 4.0) << 8.25 << false << true;
        QTest::newRow("Memo21") << "Memo21" << QRectF(170.0, 0.0, 25.5, 4.0) << 8.25 << false
                                << true;
        QTest::newRow("Memo6") << "Memo6" << QRectF(0.0, 2.0, 83.5, 5.0) << 8.25 << true << false;
        QTest::newRow("Memo22") << "Memo22" << QRectF(83.0, 2.0, 35.5, 5.0) << 8.25 << true << true;
        QTest::newRow("Memo9") << "Memo9" << QRectF(118.4, 2.0, 26.5, 5.0) << 8.25 << true << true;
        QTest::newRow("Memo19") << "Memo19" << QRectF(145.0, 2.0, 25.5, 5.0) << 8.25 << true
                                << true;
        QTest::newRow("Memo15") << "Memo15" << QRectF(145.0, 0.1, 49.9, 4.8) << 8.25 << false
                                << true;
    }
    // Scans every band for the named object. If a name appeared twice, the last match would win.
    void shippedTemplatePlacesObjectsAsDesigned() {
        QFETCH(QString, object);
        QFETCH(QRectF, rect);
        const TReportObject* found = nullptr;
        for (const TReportBand& band : ShippedTemplate().Bands)
            for (const TReportObject& candidate : band.Objects)
                if (candidate.Name == object) found = &candidate;
        QVERIFY(found);
        QCOMPARE(QRectF(found->Left, found->Top, found->Width, found->Height), rect);
        QTEST(found->Font.PointSize, "size");
        QTEST(found->Font.Bold, "bold");
        QTEST(found->AlignRight, "right");
        QCOMPARE(found->Font.Family, QStringLiteral("Arial"));
        // Of the listed objects only Memo2 grows. TopLine is expected on exactly the four
        // totals-line objects placed at top 2.0.
        QCOMPARE(found->Grows, object == "Memo2");
        QCOMPARE(found->TopLine, found->Top == 2.0);  // the master footer's rule
    }

    void shippedTemplateBands() {
        const TReportTemplate& shipped = ShippedTemplate();
        // With 10 margins all round, the usable area is 195.9 wide. Memo21's right edge at 170 +
        // 25.5 = 195.5 fits inside it.
        QCOMPARE(shipped.PageWidth, 215.9);
        QCOMPARE(shipped.PageHeight, 279.4);
        QCOMPARE(QList<double>({shipped.MarginLeft, shipped.MarginTop, shipped.MarginRight,
                                shipped.MarginBottom}),
                 QList<double>({10, 10, 10, 10}));
        const QList<QPair<TReportBandKind, double>> heights{
            {TReportBandKind::ReportTitle, 6.2},   {TReportBandKind::PageHeader, 13.8},
            {TReportBandKind::MasterHeader, 11.2}, {TReportBandKind::MasterData, 5.0},
            {TReportBandKind::MasterFooter, 9.3},  {TReportBandKind::PageFooter, 5.6}};
        // Every listed band kind must exist once with its designed height. These heights feed the
        // offsets tested in threePagesInListOrderWithPageNumbers.
        for (const auto& [kind, height] : heights) {
            QVERIFY(shipped.Band(kind));
            QCOMPARE(shipped.Band(kind)->Height, height);
        }
        QCOMPARE(shipped.Band(TReportBandKind::MasterData)->DataSource, QStringLiteral("frDB"));
    }

    // Lookup ignores case but not spelling: a missing final letter or an empty name returns null.
    void resourceNameIgnoresLetterCase() {
        QVERIFY(OpenReportResource("rep_parsed_transactions"));
        QVERIFY(OpenReportResource("Rep_Parsed_Transactions"));
        QVERIFY(!OpenReportResource("REP_PARSED_TRANSACTION"));
        QVERIFY(!OpenReportResource(""));
    }

    // page and end wrap a single band, so each row breaks one rule. The expected fault is matched
    // as a substring of the error message.
    void badTemplatesAreRejectedWithTheirFault_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("fault");
        const QByteArray page = "<report version=\"1\"><page width=\"100\" height=\"100\">";
        const QByteArray end = "</page></report>";
        // A truncated document fails in the XML parser, whose message names the line.
        QTest::newRow("not xml") << QByteArray("<report") << "line 1";
        QTest::newRow("other root") << QByteArray("<page/>") << "root element";
        QTest::newRow("no page") << QByteArray("<report version=\"1\"/>") << "exactly one <page>";
        QTest::newRow("unknown band kind")
            << page + "<band name=\"b\" kind=\"group\" height=\"5\"/>" + end << "unknown band kind";
        QTest::newRow("misspelt attribute")
            << page + "<band name=\"b\" kind=\"page-header\" hieght=\"5\"/>" + end
            << "unknown attribute \"hieght\"";
        QTest::newRow("two page headers")
            << page +
                   "<band name=\"a\" kind=\"page-header\" height=\"5\"/><band name=\"b\" "
                   "kind=\"page-header\" height=\"5\"/>" +
                   end
            << "a second band";
        QTest::newRow("unclosed bracket")
            << page +
                   "<band name=\"b\" kind=\"page-header\" height=\"5\"><text name=\"t\" left=\"0\" "
                   "top=\"0\" width=\"9\" "
                   "height=\"5\" font=\"Arial\" size=\"8\">[PAGE#</text></band>" +
                   end
            << "object t: a \"[\" is not closed";
        QTest::newRow("unknown expression")
            << page +
                   "<band name=\"b\" kind=\"page-header\" height=\"5\"><text name=\"t\" left=\"0\" "
                   "top=\"0\" width=\"9\" "
                   "height=\"5\" font=\"Arial\" size=\"8\">[1 + 2]</text></band>" +
                   end
            << "unknown expression [1 + 2]";
        QTest::newRow("unknown number format")
            << page +
                   "<band name=\"b\" kind=\"page-header\" height=\"5\"><text name=\"t\" left=\"0\" "
                   "top=\"0\" width=\"9\" "
                   "height=\"5\" font=\"Arial\" size=\"8\" number-format=\"%d\">x</text></band>" +
                   end
            << "unsupported number format";
        QTest::newRow("data band without source")
            << page + "<band name=\"b\" kind=\"master-data\" height=\"5\"/>" + end
            << "names its dataset";
        // A negative height is refused as "not a size".
        QTest::newRow("negative size")
            << page + "<band name=\"b\" kind=\"page-header\" height=\"-5\"/>" + end << "not a size";
    }
    // Loading must throw TReportError. If it returns, QFAIL records the acceptance as the failure.
    void badTemplatesAreRejectedWithTheirFault() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, fault);
        try {
            LoadReportTemplate(xml);
            QFAIL("the template was accepted");
        } catch (const TReportError& error) {
            const QString message = QString::fromStdString(error.what());
            QVERIFY2(message.contains(fault), qPrintable(message));
        }
    }

    void missingSourceOrFieldIsReported_data() {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("fault");
        QTest::newRow("no frDB") << "other" << FieldNames << "data source \"frDB\"";
        QTest::newRow("no payee") << "frDB"
                                  << QStringList({"tdate", "inflow", "outflow", "balance", "memo",
                                                  "checknum", "filename"})
                                  << "no field \"payee\"";
    }
    // The layout constructor checks that the named dataset and every field the template reads are
    // present, before any page is built.
    void missingSourceOrFieldIsReported() {
        QFETCH(QString, sourceName);
        QFETCH(QStringList, fields);
        QFETCH(QString, fault);
        TReportMemoryDataSource source(fields);
        try {
            // An empty environment is enough here, since construction fails before any value is
            // asked for.
            TReportLayout layout(ShippedTemplate(), {{sourceName, &source}}, {});
            QFAIL("laid out without its data");
        } catch (const TReportError& error) {
            const QString message = QString::fromStdString(error.what());
            QVERIFY2(message.contains(fault), qPrintable(message));
        }
    }

    // A bracketed name the engine does not know is passed to GetValue, and the result replaces the
    // bracket: [Who]! becomes world!. A handler that leaves the value unset makes BuildPage throw.
    void unknownNamesGoToTheValueEvent() {
        const QByteArray xml =
            "<report version=\"1\"><page width=\"100\" height=\"100\"><band name=\"b\" "
            "kind=\"page-header\" height=\"5\">"
            "<text name=\"t\" left=\"0\" top=\"0\" width=\"90\" height=\"5\" font=\"Arial\" "
            "size=\"8\">[Who]!</text>"
            "</band></page></report>";
        const TReportTemplate reportTemplate = LoadReportTemplate(xml);
        TReportEnvironment answered;
        answered.GetValue = [](const QString& name, QVariant& value) {
            if (name == "Who") value = QStringLiteral("world");
        };
        TReportLayout layout(reportTemplate, {}, answered);
        QCOMPARE(layout.BuildPage(0).Find("t")->Text, QStringLiteral("world!"));

        TReportEnvironment silent;
        silent.GetValue = [](const QString&, QVariant&) {};
        TReportLayout unanswered(reportTemplate, {}, silent);
        QVERIFY_THROWS_EXCEPTION(TReportError, unanswered.BuildPage(0));
    }
};

// QTEST_MAIN creates the application object and runs every private slot, calling init and cleanup
// around each one.
QTEST_MAIN(TestReportLayout)
#include "tst_report_layout.moc"
