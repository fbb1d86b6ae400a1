#include "tests/app/AppTestSupport.h"

#include "app/fm_form_main.h"
#include "app/report/Report.h"
#include "app/report/ReportFonts.h"
#include "model/ParsedTransaction.h"

#include "app/report/ReportPreview.h"

#include <QPushButton>

// The Print button of the main window, from the click to the preview and the error report.
class TestPrinterWindow : public QObject {
    Q_OBJECT

private:
    // Fills the window's list with count transactions of one statement file.
    static void Fill(TfmMain& window, TParsedAccount& account, int count) {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<TParsedTransaction> T = (new TParsedTransaction(&account))->HandOver();
            T->SetDate(45352 + i);
            T->SetAmount(i % 2 ? 12.5 : -3);
            T->SetPayee("Payee " + std::to_string(i + 1));
            window.transactions.push_back(std::move(T));
        }
    }

private slots:
    // The page counts below hold for Arial's metrics; say so plainly where no such font is found.
    void initTestCase() {
        QVERIFY2(ReportFontHasItsMetrics(QStringLiteral("Arial")),
                 "No font with Arial's metrics: install fonts-liberation2 (scripts/setup)");
    }

    void printButtonPreviewsEveryTransaction() {
        TRecordedDialogs dialogs;
        auto account = std::make_unique<TParsedAccount>("statement.qif");
        {
            TfmMain window;
            Fill(window, *account, 80);
            int pages = 0;
            window.PreviewHook() = [&](TReportPreview& preview) {
                pages = preview.View().PageCount();
            };
            auto* button = window.findChild<QPushButton*>(QStringLiteral("btPrint"));
            QVERIFY(button);
            QCOMPARE(button->text(), QStringLiteral("Print"));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(pages, 3);  // 80 rows of two lines each fill three pages
            QCOMPARE(window.transactions.size(), size_t(80));
            QVERIFY(dialogs.Exceptions.isEmpty());
        }
    }

    void failureReachesTheErrorReportAndPrintsNothing() {
        TRecordedDialogs dialogs;
        auto account = std::make_unique<TParsedAccount>("statement.qif");
        TfmMain window;
        Fill(window, *account, 3);
        window.PreviewHook() = [](TReportPreview&) {
            throw TReportError(QStringLiteral("printer on fire"));
        };
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btPrint")),
                          Qt::LeftButton);
        QCOMPARE(dialogs.Exceptions.size(), 1);
        QVERIFY2(dialogs.Exceptions.first().contains("printer on fire"),
                 qPrintable(dialogs.Exceptions.first()));
        // The window goes on: a second click prints.
        bool shown = false;
        window.PreviewHook() = [&](TReportPreview&) { shown = true; };
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btPrint")),
                          Qt::LeftButton);
        QVERIFY(shown);
        window.transactions.clear();
    }
};

TARNWICK_APP_TEST_MAIN(TestPrinterWindow)
#include "tst_printer_window.moc"
