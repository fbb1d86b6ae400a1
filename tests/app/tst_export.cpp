/*
 * Loads a bank statement and an investment statement from the corpus through the window's Browse.
 * It then writes every transaction with money into one OFX document, saves it with CRLF line ends,
 * parses it back, and compares dates, amounts and account types item by item. A second case checks
 * that, after loading, the mapping areas and any combo box or line edit other than edFileName stay
 * hidden. Each case starts from an empty data folder and frees the transaction store afterwards.
 */
#include "tests/app/AppTestSupport.h"

#include "app/fm_form_main.h"
#include "formats/OFXParser.h"
#include "formats/ParserHelper.h"
#include "model/ParsedTransaction.h"

#include <QtWidgets>

// Real statements loaded into the window, exported as one OFX document, saved and read back.

namespace {

QString Corpus(const char* name) {
    return QStringLiteral(TARNWICK_CORPUS_DIR "/ofx/") + QString::fromLatin1(name);
}

// What the export writes of a loaded transaction: anything with money.
bool Exported(const TParsedTransaction& T) { return T.AmountIn() != 0 || T.AmountOut() != 0; }

// A dividend, interest, a fee or a transfer of cash in an investment account.
bool CashMovement(const TParsedTransaction& T) {
    // Effective type code 4 is the one the test counts as investment; trades are left out, so only
    // the other entries of such an account remain.
    return TOFXParser::EffectiveAccountType(*T.Account()) == 4 && !TOFXParser::IsInvestmentTrade(T);
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT

private slots:
    // Runs before each case, so no settings or files from an earlier case are seen.
    void init() { TTestHome::ResetDataFolder(); }
    // Runs after each case, once the case's window has been destroyed.
    void cleanup() { ParsedTransactionShutdown(); }

    void loadedStatementsExportAndReadBack() {
        const QString bank = Corpus("fixofx__checking.ofx");
        const QString investment = Corpus("ofxparse__fidelity.ofx");
        if (!QFile::exists(bank) || !QFile::exists(investment))
            QSKIP("the statement corpus is not beside the checkout");

        TRecordedDialogs dialogs;
        // Both files come back from the open dialog; returning false for any other kind cancels
        // it, so a save dialog is recorded but does nothing.
        dialogs.Answer = [&](TFileDialogKind kind, TFileDialog& dialog) {
            dialog.Files = {bank, investment};
            return kind == TFileDialogKind::Open;
        };
        TfmMain window;
        window.FirstTime = false;
        // Loads the chosen files; a failing statement would show up as an entry in Messages or
        // Exceptions.
        window.btBrowseClick();
        QVERIFY(dialogs.Messages.isEmpty());
        QVERIFY(dialogs.Exceptions.isEmpty());

        std::vector<const TParsedTransaction*> expected;
        bool sawBank = false, sawInvestment = false;
        for (const auto& T : window.transactions) {
            sawBank |= T->Account()->AccountType() == 1;
            sawInvestment |= T->Account()->AccountType() == 4;
            // expected keeps the window's order, and the read-back must match it item by item.
            if (Exported(*T)) expected.push_back(T.get());
        }
        QVERIFY2(sawBank && sawInvestment, "one bank and one investment statement loaded");
        const auto investments = std::count_if(expected.begin(), expected.end(), [](auto* T) {
            return T->Account()->AccountType() == 4;
        });
        QVERIFY2(investments > 0 && investments < static_cast<long>(expected.size()),
                 "buys or sells and bank transactions are written");
        // The one investment statement lists its cash movements after its buys and sells, and
        // comes last in the document.
        const auto firstCash = std::stable_partition(expected.begin(), expected.end(),
                                                     [](auto* T) { return !CashMovement(*T); });
        // stable_partition keeps each group's order, so expected now lists the trades and bank
        // entries as loaded, followed by the cash movements; firstCash at the end would mean none
        // were found.
        QVERIFY2(firstCash != expected.end(),
                 "cash movements of the investment account are written");

        // The mapping row of the bank account gives the exported statement another id.
        window.UpdateAccountMapping();
        // There is one row per loaded account; the front row is taken to be the bank's because the
        // bank statement was chosen first.
        QCOMPARE(window.accountMappingLayouts.size(), size_t{2});
        QLineEdit* bankEdit = window.accountMappingLayouts.front()->findChild<QLineEdit*>();
        // The spaces must not reach the output, because the read-back compares the id with plain
        // 777.
        bankEdit->setText(QStringLiteral(" 777 "));

        TStrings lines;
        TOFXParser::AddOFXHeader(lines, "");
        int counter = 0;
        // Account types are written in the order 1, 2, 4, which puts the investment statement
        // last; counter runs on across the three calls.
        for (const int type : {1, 2, 4})
            window.PrepareOFXAccountType(lines, {static_cast<TAccountTypeCode>(type)}, 0, counter);
        TOFXParser::AddOFXFooter(lines);
        // counter is only required to reach the number of exported transactions.
        QVERIFY(counter >= static_cast<int>(expected.size()));

        const QString saved = TTestHome::DataFolder() + QStringLiteral("/export.ofx");
        {
            QFile file(saved);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (const std::string& line : lines)
                file.write(QByteArray::fromStdString(line + "\r\n"));
        }
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        TStrings readLines;
        // The lines were written with CRLF; splitting on LF and trimming removes each CR.
        for (const QByteArray& line : file.readAll().split('\n'))
            readLines.push_back(line.trimmed().toStdString());

        std::vector<std::unique_ptr<TParsedTransaction>> back;
        // Parses the saved lines as an import would, collecting each transaction in order, with
        // the date order m/d/y.
        const int32_t count = TParserHelper::GetImportTransactions(
            readLines, saved.toStdString(), nullptr,
            [&back](std::unique_ptr<TParsedTransaction> T) { back.push_back(std::move(T)); },
            nullptr, nullptr, nullptr, "m/d/y", "");

        QCOMPARE(count, static_cast<int32_t>(expected.size()));
        QCOMPARE(back.size(), expected.size());
        for (size_t i = 0; i < back.size(); ++i) {
            // Dates count days, so 1.0 / 86400 is one second; amounts may differ by less than half
            // a cent, 0.005.
            const QString where = QStringLiteral("transaction %1").arg(i);
            // Written to the second, as the statement gave it.
            QVERIFY2(std::abs(back[i]->Date() - expected[i]->Date()) < 1.0 / 86400,
                     qPrintable(where));
            QVERIFY2(std::abs(back[i]->Amount() - expected[i]->Amount()) < 0.005,
                     qPrintable(where));
            QCOMPARE(back[i]->Account()->AccountType(), expected[i]->Account()->AccountType());
        }
        // The first transaction read back belongs to the bank statement, the one whose mapping row
        // was given 777.
        QCOMPARE(QString::fromStdString(back.front()->Account()->AccountID()),
                 QStringLiteral("777"));
    }

    void mappingAreasStayHiddenAfterLoading() {
        const QString bank = Corpus("fixofx__checking.ofx");
        if (!QFile::exists(bank)) QSKIP("the statement corpus is not beside the checkout");
        TRecordedDialogs dialogs;
        dialogs.Answer = [&](TFileDialogKind kind, TFileDialog& dialog) {
            dialog.Files = {bank};
            return kind == TFileDialogKind::Open;
        };
        TfmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        RunEventLoop(100);  // the first idle event runs Browse
        QVERIFY(!window.transactions.empty());
        window.UpdateAccountMapping();
        // Builds the mapping rows as a load would; the checks below require them to stay hidden
        // anyway.
        window.CreateMappingControls();
        RunEventLoop(100);

        // Each named area must exist and be hidden; a missing or visible one fails with its name.
        for (const char* name : {"paOUT", "Scrollbox1", "ScrollboxMap", "AccountMappingLabel"}) {
            const QWidget* part = window.findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(part && !part->isVisible(), name);
        }
        // Every visible child is checked: only edFileName may be a visible combo box or line edit.
        for (const QWidget* part : window.findChildren<QWidget*>())
            if (part->isVisible())
                QVERIFY2((!qobject_cast<const QComboBox*>(part) &&
                          !qobject_cast<const QLineEdit*>(part)) ||
                             part->objectName() == QLatin1String("edFileName"),
                         qPrintable(part->objectName()));

        // Under a real display (Xvfb) the screen can be kept for a person to look at.
        const QString screenshot = qEnvironmentVariable("TARNWICK_SCREENSHOT");
        // grabWindow(0) takes the whole screen; nothing is saved unless TARNWICK_SCREENSHOT names
        // a file.
        if (!screenshot.isEmpty()) QVERIFY(window.screen()->grabWindow(0).save(screenshot));
    }
};

// Supplies main with a temporary home, cancelled dialogs and the application object around the
// test run.
TARNWICK_APP_TEST_MAIN(TestExport)
#include "tst_export.moc"
