/*
 * Qt tests for TTransactionPrinter, which copies parsed transactions into an SQL table on a
 * connection of its own and hands that data set to the report engine for preview or PDF.
 * TStatement owns an account together with a list shaped like the window's, TFill gives each
 * transaction's fields, and TableRows reads the table back in insertion order. The tests cover the
 * table's columns, the connection's lifetime, how values are converted on the way in, the preview
 * hook, failure paths and the wait cursor during layout, which TCursorWatchingSource watches.
 * cleanupTestCase runs ParsedTransactionShutdown once after all tests.
 */
#include <QtTest>

#include "app/TransactionPrinter.h"
#include "app/report/Report.h"
#include "model/FormatSettings.h"
#include "model/ParsedTransaction.h"

#include "app/report/ReportPreview.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace {

// What one test puts into a transaction.
struct TFill {
    // The default falls inside a day; the table keeps only the whole day, and the report test
    // shows day 45352 printed as 2024-03-01.
    TDate Date = 45352.5;
    double In = 0;
    double Out = 0;
    double Balance = 0;
    std::string Payee = "Payee";
    std::string Memo;
    std::string Category;
    std::string CheckNum;
};

// A statement's account with the window's kind of list: it owns every delivered transaction.
class TStatement {
public:
    explicit TStatement(std::string_view fileName)
        : FAccount(std::make_unique<TParsedAccount>(fileName)) {}
    // Every transaction made with the account holds FAccount's raw pointer, so the list must be
    // emptied before the account is freed.
    ~TStatement() {
        List.clear();  // the window's list goes first, then the account
        FAccount.reset();
    }

    // A transaction made without an account is stored with an empty file name, as the "No account"
    // row shows.
    TParsedTransaction& Add(const TFill& fill, bool withAccount = true) {
        std::unique_ptr<TParsedTransaction> T;
        if (withAccount)
            T = (new TParsedTransaction(FAccount.get()))->HandOver();
        else
            T = std::make_unique<TParsedTransaction>();
        T->SetDate(fill.Date);
        T->SetAmountIn(fill.In);
        T->SetAmountOut(fill.Out);
        T->SetBalance(fill.Balance);
        T->SetPayee(fill.Payee);
        T->SetMemo(fill.Memo);
        T->SetRawCategory(fill.Category);
        T->SetCheckNum(fill.CheckNum);
        List.push_back(std::move(T));
        return *List.back();
    }

    std::vector<std::unique_ptr<TParsedTransaction>> List;

private:
    std::unique_ptr<TParsedAccount> FAccount;
};

// Looks up the printer's existing connection by name without opening it. A failed query returns an
// empty list, so a later size check fails instead of reading garbage; ORDER BY rowid gives the
// order of insertion.
QList<QVariantList> TableRows(TTransactionDataset& dataset) {
    QSqlQuery query(QSqlDatabase::database(dataset.ConnectionName(), false));
    if (!query.exec(QStringLiteral("SELECT * FROM transactions ORDER BY rowid"))) return {};
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i) row += query.value(i);
        rows += row;
    }
    return rows;
}

// The cursor that the application shows over its windows, Qt::ArrowCursor when none is set.
Qt::CursorShape ShownCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

// Rows of the report's fields that note the cursor shown whenever the report reads them, and fail
// from the row FailAt on.
class TCursorWatchingSource final : public TReportDataSource {
public:
    // Reports 40 records and notes the cursor on each call, so Seen catches a read made outside
    // the wait cursor.
    int RecordCount() override {
        Seen.insert(ShownCursor());
        return 40;
    }
    // Field names resolve to their position in TransactionFields; unknown names give -1.
    int FieldIndex(const QString& name) const override {
        for (size_t i = 0; i < TransactionFields.size(); ++i)
            if (name == QLatin1String(TransactionFields[i].Name)) return static_cast<int>(i);
        return -1;
    }
    void Seek(int record) override { FCurrent = record; }
    // Field 0 reads as a date and every other field as "x". With FailAt 25, records 0 to 24 read
    // normally and record 25 throws.
    TReportValue Value(int field) override {
        Seen.insert(ShownCursor());
        if (FailAt >= 0 && FCurrent >= FailAt) throw TReportError(QStringLiteral("row lost"));
        return field == 0 ? TReportValue::OfDate(45352) : TReportValue::OfText(QStringLiteral("x"));
    }

    QSet<Qt::CursorShape> Seen;
    // -1 means no record fails.
    int FailAt = -1;

private:
    int FCurrent = 0;
};

}  // namespace

class TestPrinter : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { ParsedTransactionShutdown(); }

    // GetDataset returns the same data set on every call, already active and empty; table_info
    // column 1 holds the column's name and column 2 its declared type.
    void datasetHasTheTenFieldsInOrder() {
        TTransactionPrinter printer;
        TTransactionDataset* dataset = printer.GetDataset();
        QVERIFY(dataset);
        QCOMPARE(printer.GetDataset(), dataset);
        QVERIFY(dataset->Active());
        QCOMPARE(dataset->RecordCount(), 0);

        QSqlQuery info(QSqlDatabase::database(dataset->ConnectionName(), false));
        QVERIFY(info.exec(QStringLiteral("PRAGMA table_info(transactions)")));
        QStringList columns;
        while (info.next()) columns += info.value(1).toString() + ' ' + info.value(2).toString();
        QCOMPARE(columns, QStringList({"tdate DATE", "amount DOUBLE", "inflow DOUBLE",
                                       "outflow DOUBLE", "balance DOUBLE", "payee VARCHAR(255)",
                                       "memo VARCHAR(255)", "category VARCHAR(255)",
                                       "checknum VARCHAR(255)", "filename VARCHAR(255)"}));
        QStringList labels;
        for (const TTransactionField& field : TransactionFields)
            labels += QString::fromUtf8(field.DisplayLabel);
        QCOMPARE(labels, QStringList({"Date", "Amount", "In", "Out", "Balance", "Payee", "Memo",
                                      "Category", "Check #", "File Name"}));
    }

    // Each printer gets a distinct connection name, and both names leave QSqlDatabase once the
    // printers go out of scope.
    void eachPrinterHasItsOwnConnectionAndReleasesIt() {
        QString first, second;
        {
            TTransactionPrinter a, b;
            first = a.GetDataset()->ConnectionName();
            second = b.GetDataset()->ConnectionName();
            QVERIFY(first != second);
            QVERIFY(QSqlDatabase::contains(first));
        }
        QVERIFY(!QSqlDatabase::contains(first));
        QVERIFY(!QSqlDatabase::contains(second));
        TTransactionPrinter unused;  // never asked for a data set: nothing to free
    }

    // Amount is inflow minus outflow, so 0 in and 20 out is stored as -20, and a date of 45352.75
    // becomes day 45352. The last transaction has no account, which the table stores as an empty
    // file name.
    void recordsCopyTheTransactionsInListOrder() {
        TStatement statement("checking.ofx");
        statement.Add({
            45352.75,
            1234.5,
            0,
            1234.5,
            "Deposit",
            "Salary",
            "Income",
            "",
        });
        statement.Add({45353.1, 0, 20, 1214.5, "Shop", "", "Food", "1001"});
        statement.Add({0, 0, 0, 0, "Day zero", "", "", ""});
        statement.Add({-1.5, 1, 0, 0, "Before day zero", "", "", ""});
        statement.Add({1e300, 0, 0, 0, "Far future", "", "", ""});
        statement.Add({45354, 5, 0, 0, "No account", "", "", ""}, false);
        TTransactionPrinter printer;
        printer.AddTransactions(printer.GetDataset(), statement.List, 0);
        QVERIFY(!printer.GetDataset()->ControlsDisabled());

        const QList<QVariantList> rows = TableRows(*printer.GetDataset());
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0], QVariantList({45352, 1234.5, 1234.5, 0.0, 1234.5, "Deposit", "Salary",
                                        "Income", "", "checking.ofx"}));
        QCOMPARE(rows[1], QVariantList({45353, -20.0, 0.0, 20.0, 1214.5, "Shop", "", "Food", "1001",
                                        "checking.ofx"}));
        QCOMPARE(rows[2][0], QVariant(0));
        QCOMPARE(rows[3][0], QVariant(-1));  // the day of a date before day 0 counts toward zero
        QVERIFY(rows[4][0].isNull());  // no calendar day: no date rather than a wrapped number
        QCOMPARE(rows[5][5], QVariant("No account"));
        QCOMPARE(rows[5][9], QVariant(""));
    }

    // A limit of zero or below adds every transaction; a positive one caps the count, and one
    // above the list's size still adds all 5.
    void limitAddsAtMostThatMany_data() {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expected");
        QTest::newRow("0 adds all") << 0 << 5;
        QTest::newRow("negative adds all") << -3 << 5;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("exactly all") << 5 << 5;
        QTest::newRow("above the list") << 9 << 5;
    }
    void limitAddsAtMostThatMany() {
        QFETCH(int, limit);
        TStatement statement("a.qif");
        for (int i = 0; i < 5; ++i)
            statement.Add({45352, 1, 0, 0, "P" + std::to_string(i), "", "", ""});
        TTransactionPrinter printer;
        printer.AddTransactions(printer.GetDataset(), statement.List, limit);
        QTEST(printer.GetDataset()->RecordCount(), "expected");
        const QList<QVariantList> rows = TableRows(*printer.GetDataset());
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i][5].toString(), QStringLiteral("P%1").arg(i));
    }

    // The cut keeps at most 255 bytes and never splits a UTF-8 character: 254 'a' followed by a
    // two-byte character would end at byte 256, so only the 254 are kept, while 253 'a' plus the
    // same character ends exactly at 255 and keeps it. Bytes that are only continuation bytes are
    // cut at a plain 255.
    void textIsCutToWholeCharacters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("keptBytes");
        QTest::newRow("300 ASCII") << QByteArray(300, 'a') << 255;
        QTest::newRow("exactly 255") << QByteArray(255, 'a') << 255;
        QTest::newRow("two-byte character across the limit")
            << QByteArray(254, 'a') + "\xC3\xA9" + "b" << 254;
        QTest::newRow("two-byte character ending at the limit")
            << QByteArray(253, 'a') + "\xC3\xA9" + "b" << 255;
        QTest::newRow("three-byte character across")
            << QByteArray(253, 'a') + "\xE2\x82\xAC" << 253;
        QTest::newRow("four-byte character across")
            << QByteArray(252, 'a') + "\xF0\x9F\x98\x80" + "zz" << 252;
        QTest::newRow("not UTF-8: continuation bytes only") << QByteArray(300, '\x80') << 255;
    }
    void textIsCutToWholeCharacters() {
        QFETCH(QByteArray, text);
        QFETCH(int, keptBytes);
        const std::string cut = CutToFieldSize(text.toStdString(), 255);
        QCOMPARE(int(cut.size()), keptBytes);
        QCOMPARE(QByteArray::fromStdString(cut), text.left(keptBytes));
    }

    // The 300-byte payee is cut to 255; the memo of 254 'm' plus a two-byte character would need
    // 256 bytes, so it loses the whole character.
    void longPayeeAndMemoReachTheTableCut() {
        TStatement statement("long.ofx");
        statement.Add(
            {45352, 1, 0, 0, std::string(300, 'p'), std::string(254, 'm') + "\xC3\xA9", "", ""});
        TTransactionPrinter printer;
        printer.AddTransactions(printer.GetDataset(), statement.List, 0);
        const QList<QVariantList> rows = TableRows(*printer.GetDataset());
        QCOMPARE(rows[0][5].toString(), QString(255, 'p'));
        QCOMPARE(rows[0][6].toString(), QString(254, 'm'));
    }

    // Quotes, semicolons and SQL text in the payee and the file name come back unchanged, and the
    // single row left shows the table was not altered.
    void valuesAreBoundNotPastedIntoSql() {
        TStatement statement("x'); DROP TABLE transactions; --.ofx");
        statement.Add({45352, 1, 0, 0, "O'Brien\"; DELETE FROM transactions; --", "?", "", ""});
        TTransactionPrinter printer;
        printer.AddTransactions(printer.GetDataset(), statement.List, 0);
        const QList<QVariantList> rows = TableRows(*printer.GetDataset());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][5].toString(), QStringLiteral("O'Brien\"; DELETE FROM transactions; --"));
        QCOMPARE(rows[0][9].toString(), QStringLiteral("x'); DROP TABLE transactions; --.ofx"));
    }

    // Adding to a closed data set throws TPrinterError; after reopening, the same transaction adds
    // one record, so the failed attempt left nothing behind.
    void closedDatasetRefusesRecordsAndRollsBack() {
        TStatement statement("a.ofx");
        statement.Add({});
        TTransactionPrinter printer;
        TTransactionDataset* dataset = printer.GetDataset();
        dataset->Close();
        QVERIFY_THROWS_EXCEPTION(TPrinterError,
                                 printer.AddTransaction(dataset, *statement.List[0]));
        dataset->Open();
        printer.AddTransaction(dataset, *statement.List[0]);
        QCOMPARE(dataset->RecordCount(), 1);
    }

    void previewShowsTheReportOverTheDataset() {
        TFormatSettingsGuard settings(TFormatSettings{});
        TStatement statement("checking.ofx");
        statement.Add({45352, 1234.5, 0, 1234.5, std::string(300, 'p'), "memo", "", "17"});
        statement.Add({0, 0, 0, 0, "Second", "", "", ""});
        TTransactionPrinter printer;
        printer.AddTransactions(printer.GetDataset(), statement.List, 0);

        int shown = 0;
        // The hook runs while the preview is up: maximized, custom zoom at 1.0, every action
        // enabled, no fit action checked, the data set's controls disabled and one page. After
        // Print returns the controls are enabled again.
        printer.SetPreviewHook([&](TReportPreview& preview) {
            ++shown;
            QVERIFY(preview.windowState() & Qt::WindowMaximized);
            QCOMPARE(preview.View().ZoomMode(), TReportPageView::TZoomMode::Custom);
            QCOMPARE(preview.View().ZoomFactor(), 1.0);
            const QList<QAction*> actions = preview.findChildren<QAction*>();
            QVERIFY(actions.size() >= 9);
            for (const QAction* action : actions) {
                QVERIFY2(action->isEnabled(), qPrintable(action->text()));
                if (action->objectName().startsWith("fit"))
                    QVERIFY2(!action->isChecked(), qPrintable(action->objectName() + " is on"));
            }
            QVERIFY(printer.GetDataset()->ControlsDisabled());
            QCOMPARE(preview.View().PageCount(), 1);
        });
        // The template name is upper-case here and lower-case elsewhere in these tests; both load.
        printer.Print(QStringLiteral("REP_PARSED_TRANSACTIONS"), QString(), printer.GetDataset());
        QCOMPARE(shown, 1);
        QVERIFY(!printer.GetDataset()->ControlsDisabled());
    }

    // Builds the report directly over the printer's data set, bypassing Print. Dates print as days
    // only: 45352.9 gives 2024-03-01 and 0 gives 1899-12-30. The payee cut to 255 characters is
    // joined to the memo on new lines, and Memo6, Memo9 and Memo19 match the count, the inflow
    // total and the outflow total of the two transactions.
    void reportReadsTheDatasetRecords() {
        TFormatSettingsGuard settings(TFormatSettings{});
        TStatement statement("checking.ofx");
        statement.Add({45352.9, 1234.5, 0, 0, std::string(300, 'p'), "memo", "", "17"});
        statement.Add({0, 0, 20, 1214.5, "Second", "", "", ""});
        TTransactionPrinter printer;
        printer.AddTransactions(printer.GetDataset(), statement.List, 0);

        TTransactionReportSource source;
        source.SetUserName("frDB");
        source.SetDataSet(printer.GetDataset());
        TReport report;
        const std::unique_ptr<QFile> resource = OpenReportResource("rep_parsed_transactions");
        QVERIFY(resource);
        report.LoadFromStream(*resource);
        report.AddDataSource(source.UserName(), &source);
        report.PrepareReport();
        const TReportPage page = report.Prepared()->BuildPage(0);
        QCOMPARE(page.Find("Memo16")->Text, QStringLiteral("checking.ofx"));
        const auto dates = page.FindAll("Memo1");
        QCOMPARE(dates.size(), size_t(2));
        QCOMPARE(dates[0]->Text, QStringLiteral("2024-03-01"));
        QCOMPARE(dates[1]->Text, QStringLiteral("1899-12-30"));
        QCOMPARE(page.FindAll("Memo2")[0]->Text, QString(255, 'p') + "\nmemo\n");
        QCOMPARE(page.FindAll("Memo4")[0]->Text, QStringLiteral("17"));
        QCOMPARE(page.FindAll("Memo11")[0]->Text, QStringLiteral("1,234.50"));
        QCOMPARE(page.FindAll("Memo5")[0]->Text, QString());
        QCOMPARE(page.FindAll("Memo21")[0]->Text, QStringLiteral("0.00"));
        QCOMPARE(page.FindAll("Memo5")[1]->Text, QStringLiteral("20.00"));
        QCOMPARE(page.Find("Memo6")->Text, QStringLiteral("2 transaction(s)"));
        QCOMPARE(page.Find("Memo9")->Text, QStringLiteral("1,234.50"));
        QCOMPARE(page.Find("Memo19")->Text, QStringLiteral("20.00"));
    }

    // An unknown name fails, and so does a resource path, which is refused as a name.
    void failuresReleaseEverythingAndShowNothing_data() {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("fault");
        QTest::newRow("no such resource") << "REP_MISSING"
                                          << "no resource named REP_MISSING";
        QTest::newRow("a path is no resource name") << ":/rep_parsed_transactions"
                                                    << "no resource named";
    }
    // After a failed Print no preview has been shown and the data set's controls are enabled
    // again.
    void failuresReleaseEverythingAndShowNothing() {
        QFETCH(QString, resource);
        QFETCH(QString, fault);
        int shown = 0;
        TTransactionPrinter printer;
        printer.SetPreviewHook([&](TReportPreview&) { ++shown; });
        try {
            printer.Print(resource, QString(), printer.GetDataset());
            QFAIL("printed without a template");
        } catch (const TReportError& error) {
            QVERIFY2(QString::fromStdString(error.what()).contains(fault), error.what());
        }
        QCOMPARE(shown, 0);
        QVERIFY(!printer.GetDataset()->ControlsDisabled());
    }

    // Without a data set neither Print nor PDF shows a preview; since nothing catches here, a
    // throw from either also fails the test.
    void withoutDatasetNothingHappens() {
        int shown = 0;
        TTransactionPrinter printer;
        printer.SetPreviewHook([&](TReportPreview&) { ++shown; });
        printer.Print(QStringLiteral("REP_PARSED_TRANSACTIONS"), QString(), nullptr);
        printer.PDF(QStringLiteral("unused.pdf"), QStringLiteral("REP_PARSED_TRANSACTIONS"),
                    QString(), nullptr);
        QCOMPARE(shown, 0);
    }

    // With a hook set, PDF shows no preview and leaves no file at the path; an unknown template
    // throws TReportError, and the controls are enabled again afterwards.
    void pdfPreparesThePagesAndWritesNoFile() {
        int shown = 0;
        TStatement statement("a.ofx");
        statement.Add({});
        TTransactionPrinter printer;
        printer.SetPreviewHook([&](TReportPreview&) { ++shown; });
        printer.AddTransactions(printer.GetDataset(), statement.List, 0);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("out.pdf"));
        printer.PDF(path, QStringLiteral("rep_parsed_transactions"), QStringLiteral("Title"),
                    printer.GetDataset());
        QCOMPARE(shown, 0);
        QVERIFY(!QFile::exists(path));
        QVERIFY_THROWS_EXCEPTION(TReportError,
                                 printer.PDF(path, "nothing", QString(), printer.GetDataset()));
        QVERIFY(!printer.GetDataset()->ControlsDisabled());
    }

    // Laying the report out shows the wait cursor; the preview then appears with the cursor that
    // was there before, and a failure restores it too.
    void waitCursorWhileTheReportIsLaidOut_data() {
        QTest::addColumn<int>("failAt");
        QTest::newRow("laid out") << -1;
        QTest::newRow("a row fails") << 25;
    }
    // Seen holding only WaitCursor means every read during layout happened under the wait cursor.
    // When a record fails, no preview appears, and in both cases no override cursor is left on the
    // stack.
    void waitCursorWhileTheReportIsLaidOut() {
        QFETCH(int, failAt);
        TCursorWatchingSource source;
        source.FailAt = failAt;
        TReport report;
        const std::unique_ptr<QFile> resource = OpenReportResource("REP_PARSED_TRANSACTIONS");
        QVERIFY(resource);
        report.LoadFromStream(*resource);
        report.AddDataSource(QStringLiteral("frDB"), &source);
        std::optional<Qt::CursorShape> atPreview;
        report.SetPreviewHook([&](TReportPreview&) { atPreview = ShownCursor(); });
        try {
            report.ShowReport();
            QCOMPARE(failAt, -1);
        } catch (const TReportError& error) {
            QVERIFY2(failAt >= 0, error.what());
        }
        QCOMPARE(source.Seen, QSet<Qt::CursorShape>{Qt::WaitCursor});
        QCOMPARE(atPreview, failAt < 0 ? std::optional(Qt::ArrowCursor) : std::nullopt);
        QCOMPARE(ShownCursor(), Qt::ArrowCursor);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Filling the data set restores the cursor when it ends, also when a record cannot be written.
    void waitCursorEndsWithFillingTheDataset() {
        TStatement statement("a.ofx");
        statement.Add({});
        statement.Add({});
        TTransactionPrinter printer;
        TTransactionDataset* dataset = printer.GetDataset();
        printer.AddTransactions(dataset, statement.List, 0);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QSqlQuery drop(QSqlDatabase::database(dataset->ConnectionName(), false));
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE transactions")));
        QVERIFY_THROWS_EXCEPTION(TPrinterError,
                                 printer.AddTransactions(dataset, statement.List, 0));
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // The value handler leaves the value unchanged even for a name it does not know.
    void valueEventLeavesTheValueAlone() {
        TTransactionPrinter printer;
        QVariant value(42);
        printer.frReport1GetValue(QStringLiteral("anything"), value);
        QCOMPARE(value, QVariant(42));
    }
};

QTEST_MAIN(TestPrinter)
#include "tst_printer.moc"
