/*
 * Tests TfmMain reading bank statements end to end. Each test writes OFX or QIF files, answers the
 * file dialog through TRecordedDialogs and Choose, and runs btBrowseClick or LoadFile. Column
 * reads the grid back through ColumnNames and grTransactionsGetValue, so the checks compare
 * payees, amounts and dates as the grid shows them. The combo box cbQIFDateFormat is both an input
 * and a result, and FormCloseQuery stores its index under "qifdateformat". The corpus tests skip
 * when the statement corpus is absent.
 */
#include "tests/app/AppTestSupport.h"

#include "app/SourceView.h"
#include "app/fm_form_main.h"
#include "model/DateHelper.h"
#include "model/ParsedTransaction.h"

#include <QtWidgets>

// Real statements through the real readers: Browse, LoadFile and the grid together.

namespace {

// Wraps STMTTRN blocks in one OFX SGML statement: header lines, then an account's transaction list
// and ledger balance.
QByteArray Ofx(const QByteArray& transactions) {
    return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
           "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
           "<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STMTRS>\n<CURDEF>USD\n"
           "<BANKACCTFROM>\n<BANKID>121000248\n<ACCTID>4417\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n"
           "<BANKTRANLIST>\n<DTSTART>20240101\n<DTEND>20240131\n" +
           transactions +
           "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>100.00\n<DTASOF>20240131\n</LEDGERBAL>\n"
           "</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
}

// One STMTTRN block; date fills DTPOSTED, amount TRNAMT, id FITID and name NAME.
QByteArray OfxTransaction(const char* date, const char* amount, const char* id, const char* name) {
    return QByteArray("<STMTTRN>\n<TRNTYPE>OTHER\n<DTPOSTED>") + date + "\n<TRNAMT>" + amount +
           "\n<FITID>" + id + "\n<NAME>" + name + "\n</STMTTRN>\n";
}

// Texts of the column captioned caption, one per grid row, in row order.
QStringList Column(TfmMain& window, const char* caption) {
    const int column = static_cast<int>(window.ColumnNames.indexOf(QLatin1String(caption)));
    QStringList texts;
    for (int row = 0; row < window.GridModel().rowCount(); ++row)
        texts.append(window.grTransactionsGetValue(column, row));
    return texts;
}

}  // namespace

class TestStatements : public QObject {
    Q_OBJECT

private slots:
    void init() { TTestHome::ResetDataFolder(); }
    void cleanup() { ParsedTransactionShutdown(); }

    void ofxQifAndQmtfInOneBrowse() {
        const QString a = WriteStatementFile(
            QStringLiteral("a.ofx"), Ofx(OfxTransaction("20240105", "-12.50", "1", "Grocer") +
                                         OfxTransaction("20240107", "40.00", "2", "Refund")));
        const QString b = WriteStatementFile(QStringLiteral("b.qif"),
                                             "!Type:Bank\nD01/09/2024\nT-3.25\nPCoffee\n^\n");
        // Offered only under "(All Files) *.*", yet read by the QIF reader.
        const QString c = WriteStatementFile(QStringLiteral("c.QMTF"),
                                             "!Type:Bank\nD01/10/2024\nT7.00\nPMarket\n^\n");
        TRecordedDialogs dialogs;
        TfmMain window;
        // The dialog returns all three files, read in one browse in the order given.
        dialogs.Answer = Choose({a, b, c});
        window.btBrowseClick();
        QVERIFY2(dialogs.Messages.isEmpty(), qPrintable(dialogs.Messages.join('|')));
        // Two OFX rows, then one row from each QIF-style file.
        QCOMPARE(window.GridModel().rowCount(), 4);
        QCOMPARE(Column(window, "Payee"), (QStringList{"Grocer", "Refund", "Coffee", "Market"}));
        QCOMPARE(Column(window, "Amount"), (QStringList{"-12.50", "40.00", "-3.25", "7.00"}));
        // Dates show as year-month-day, whatever form the file used.
        QCOMPARE(Column(window, "Date"),
                 (QStringList{"2024-01-05", "2024-01-07", "2024-01-09", "2024-01-10"}));
        // The source view holds the last file read, whose first line is its header.
        QCOMPARE(window.findChild<TSourceView*>(QStringLiteral("meSource"))->Lines().front(),
                 std::string("!Type:Bank"));
        // edFileName shows the last file chosen.
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("edFileName"))->text(), c);
    }

    void qifDateOrderReachesTheReader_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("date");
        // Index 0 reads 02/03/2024 month first, index 1 day first.
        QTest::newRow("M/D/Y") << 0 << "2024-02-03";
        QTest::newRow("D/M/Y") << 1 << "2024-03-02";
    }
    void qifDateOrderReachesTheReader() {
        QFETCH(int, position);
        QFETCH(QString, date);
        const QString file = WriteStatementFile(QStringLiteral("dates.qif"),
                                                "!Type:Bank\nD02/03/2024\nT-1.00\nPOne\n^\n");
        TRecordedDialogs dialogs;
        TfmMain window;
        // The order is set before loading, as a user would set it in the window.
        window.findChild<QComboBox*>(QStringLiteral("cbQIFDateFormat"))->setCurrentIndex(position);
        window.LoadFile(file);
        QCOMPARE(Column(window, "Date"), QStringList{date});
    }

    // A file whose first date proves month-first is read month-first without starting again;
    // the window keeps that order, so the next file, of dates that prove nothing, is read in it.
    // A file that proves nothing leaves the order as it was.
    void qifDateOrderProvenWithoutRestartIsKept_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("position");    // the order after the first file; it starts at D/M/Y
        QTest::addColumn<QString>("second");  // the second file's date, 6/1/94
        // 15 cannot be a month, so the first date proves month first, and the later 6/1/94 in the
        // same file reads 1 June.
        QTest::newRow("first date proves M/D/Y")
            << QByteArray("!Type:Bank\nD01/15/2024\nT-1.00\nPOne\n^\nD6/1/94\nT-2.00\nPTwo\n^\n")
            << 0 << "1994-06-01";
        // 02/03/2024 reads either way, so the order stays day first and 6/1/94 reads 6 January.
        QTest::newRow("nothing proved")
            << QByteArray("!Type:Bank\nD02/03/2024\nT-1.00\nPOne\n^\n") << 1 << "1994-01-06";
    }
    void qifDateOrderProvenWithoutRestartIsKept() {
        QFETCH(QByteArray, first);
        QFETCH(int, position);
        QFETCH(QString, second);
        const QString a = WriteStatementFile(QStringLiteral("a.qif"), first);
        const QString b =
            WriteStatementFile(QStringLiteral("b.qif"), "!Type:Bank\nD6/1/94\nT-3.00\nPThree\n^\n");
        TDateHelperGuard guard(2024, 2024);
        TRecordedDialogs dialogs;
        TfmMain window;
        auto* order = window.findChild<QComboBox*>(QStringLiteral("cbQIFDateFormat"));
        // Starts at D/M/Y, index 1.
        order->setCurrentIndex(1);
        dialogs.Answer = Choose({a});
        window.btBrowseClick();
        // After the first file, the combo box shows the order that file was read in.
        QCOMPARE(order->currentIndex(), position);
        dialogs.Answer = Choose({b});
        window.btBrowseClick();
        QCOMPARE(Column(window, "Date"), QStringList{second});
        bool canClose = true;
        // FormCloseQuery stores the order; canClose is passed by reference.
        window.FormCloseQuery(canClose);
        QCOMPARE(Storage().ReadString(QStringLiteral("qifdateformat"), {}),
                 QString::number(position));
    }

    void accentedWindows1252Statement() {
        // The payee holds single high bytes rather than UTF-8, as a Windows-1252 file would.
        const QString file = WriteStatementFile(
            QStringLiteral("latin.qif"), "!Type:Bank\nD01/09/2024\nT-3.25\nPCaf\xE9 cr\xE8me\n^\n");
        TRecordedDialogs dialogs;
        TfmMain window;
        window.LoadFile(file);
        // Those bytes come out as the expected accented characters.
        QCOMPARE(Column(window, "Payee"), QStringList{QStringLiteral("Caf\u00E9 cr\u00E8me")});
    }

    void fileWithoutReaderShowsSourceOnly() {
        const QString file = WriteStatementFile(QStringLiteral("notes.txt"), "just text");
        TRecordedDialogs dialogs;
        TfmMain window;
        // A .txt file has no reader: the grid stays empty, but the text still reaches the source
        // view.
        window.LoadFile(file);
        QCOMPARE(window.GridModel().rowCount(), 0);
        QCOMPARE(window.findChild<TSourceView*>(QStringLiteral("meSource"))->toPlainText(),
                 QStringLiteral("just text"));
    }

    void qifFileProvingAnotherOrderKeepsEarlierFiles() {
        const QDir corpus(QStringLiteral(TARNWICK_CORPUS_DIR));
        const QString ofx = corpus.filePath(QStringLiteral("ofx/ofxparse__bank_medium.ofx"));
        // Month first; its third date (12/29/10) proves it, its second (06/01/10) reads
        // differently day first, so a reader that starts day first reads it again.
        const QString qif = corpus.filePath(QStringLiteral("qif/jemmyw-qif__3_records_mmddyy.qif"));
        // Without the corpus files there is nothing to compare, so the test is skipped rather than
        // failed.
        if (!QFileInfo::exists(ofx) || !QFileInfo::exists(qif))
            QSKIP("no statement corpus beside the project");
        TDateHelperGuard guard(2024, 2024);
        TRecordedDialogs dialogs;
        QStringList ofxPayees;
        {
            // The OFX file is read alone in its own window first, giving the payees that the
            // combined browse must keep.
            TfmMain window;
            window.LoadFile(ofx);
            ofxPayees = Column(window, "Payee");
        }
        QVERIFY(!ofxPayees.isEmpty());
        TfmMain window;
        auto* order = window.findChild<QComboBox*>(QStringLiteral("cbQIFDateFormat"));
        order->setCurrentIndex(1);  // D/M/Y, as a fresh start under a day-first locale chooses
        dialogs.Answer = Choose({ofx, qif});
        // Browsing twice checks that the second run, starting at M/D/Y, gives the same result.
        for (int browse = 0; browse < 2; ++browse) {
            window.btBrowseClick();
            // The OFX rows come first, with their payees unchanged after the QIF file switched the
            // order.
            QCOMPARE(Column(window, "Payee").mid(0, ofxPayees.size()), ofxPayees);
            // The QIF rows' dates are read month first.
            QCOMPARE(Column(window, "Date").mid(ofxPayees.size()),
                     (QStringList{"2010-01-01", "2010-06-01", "2010-12-29"}));
            QCOMPARE(order->currentIndex(), 0);  // M/D/Y, the order the reader used
        }
        bool canClose = true;
        window.FormCloseQuery(canClose);
        QCOMPARE(Storage().ReadString(QStringLiteral("qifdateformat"), {}), QStringLiteral("0"));
    }

    void corpusStatementsLoad() {
        const QDir corpus(QStringLiteral(TARNWICK_CORPUS_DIR));
        if (!corpus.exists()) QSKIP("no statement corpus beside the project");
        TRecordedDialogs dialogs;
        TfmMain window;
        int loaded = 0;
        for (const QString& kind : {QStringLiteral("ofx"), QStringLiteral("qif")}) {
            const QDir folder(corpus.filePath(kind));
            for (const QFileInfo& info : folder.entryInfoList(QDir::Files, QDir::Name)) {
                // ClearListView empties the grid before each file, so its rows are that file's
                // alone.
                window.ClearListView();
                window.LoadFile(info.filePath());
                // The rows either match the parsed transactions or are none, for files no reader
                // takes.
                QVERIFY2(
                    window.GridModel().rowCount() == static_cast<int>(window.transactions.size()) ||
                        window.GridModel().rowCount() == 0,
                    qPrintable(info.fileName()));
                // Every cell of the first and last rows has a text (no exception, no crash).
                const int rows = window.GridModel().rowCount();
                // For an empty grid, rows - 1 is -1, and the rows > 0 test in the inner loop keeps
                // any cell from being read.
                for (int row : {0, rows - 1})
                    for (int column = 0; rows > 0 && column < window.GridModel().columnCount();
                         ++column)
                        (void)window.grTransactionsGetValue(column, row);
                ++loaded;
            }
        }
        // At least one corpus file must have been found.
        QVERIFY(loaded > 0);
    }
};

TARNWICK_APP_TEST_MAIN(TestStatements)
#include "tst_statements.moc"
