/*
 * Qt Test cases for how the main window reads statement files: decoding several text encodings,
 * refusing missing or non-regular files, filling the Source tab, and handing lines to the import
 * routine. Most tests replace window.ImportRoutine() with a scripted lambda, usually from TScript,
 * that records its arguments and delivers transactions whose payee is the file name, so the order
 * of rows shows which file produced them. TRecordedDialogs answers file dialogs and records
 * messages and exception reports instead of showing them. init resets the data folder before each
 * test and cleanup calls ParsedTransactionShutdown after it. Later tests install event filters on
 * the grid or the application to check the order of dialog, repaint, reading, row painting and
 * cursor restore.
 */
#include "tests/app/AppTestSupport.h"

#include "app/SourceView.h"
#include "app/fm_form_main.h"
#include "app/utils_fm.h"
#include "model/DateHelper.h"
#include "model/ParsedTransaction.h"

#include <QtWidgets>

#include <sys/stat.h>

#include <map>
#include <stdexcept>
#include <utility>

namespace {

// Builds UTF-16 little-endian bytes after a byte-order mark, low byte first for each code unit:
// 'A' (0x0041) becomes 0x41 0x00. Characters beyond 16 bits are already surrogate pairs in
// QString, and each half is written in turn.
QByteArray Utf16LE(const QString& text) {
    QByteArray data("\xFF\xFE", 2);
    for (const QChar c : text) {
        data.append(static_cast<char>(c.unicode() & 0xFF));
        data.append(static_cast<char>(c.unicode() >> 8));
    }
    return data;
}

// The window must have a TSourceView child with this object name, because the result of findChild
// is dereferenced without a check.
TSourceView& Source(TfmMain& window) {
    return *window.findChild<TSourceView*>(QStringLiteral("meSource"));
}

// Reads the name box's current text. As with Source, the child must exist because the pointer is
// not checked.
QString FileNameBox(TfmMain& window) {
    return window.findChild<QLineEdit*>(QStringLiteral("edFileName"))->text();
}

// What a stand-in routine was given, and a script of what it does per file: deliver n
// transactions named after the file, then return a count or throw.
struct TScript {
    // One record per call to the routine. The callbacks are kept only as whether each
    // std::function was non-empty, so a test can check which ones the window passed.
    struct TCall {
        std::string FileName;
        std::string DateFormat;
        std::string Currency;
        size_t Lines = 0;
        bool HasCategoryCallback = false;
        bool HasMemorizedCallback = false;
        bool HasResetCallback = false;
    };
    // Appended in call order, one entry per file read, including files that have no Deliver entry.
    std::vector<TCall> Calls;
    std::map<QString, std::pair<int, int>> Deliver;  // file name part -> (transactions, result)
    QString ThrowAfterDelivering;                    // this file throws after its transactions

    // The lambda captures this, so the TScript must outlive every load the window performs with
    // the routine.
    TfmMain::TImportRoutine Routine() {
        return
            [this](const TTextLines& list, const std::string& filename, const TLoadCallback& load,
                   const TImportItemCallback& view, const TImportCategoryItemCallback& category,
                   const TImportMemorizedItemCallback& memorized, const TImportResetCallback& reset,
                   const std::string& dateFormat, const std::string& currency) -> int32_t {
                Calls.push_back({filename, dateFormat, currency, list.size(), bool(category),
                                 bool(memorized), bool(reset)});
                // Deliver and ThrowAfterDelivering are keyed by the bare file name, so the
                // statements folder does not matter.
                const QString name = QFileInfo(QString::fromStdString(filename)).fileName();
                // The count check comes first, so operator[] never inserts an entry. An unlisted
                // file gets (0, 0): it delivers nothing and returns 0.
                const auto [count, result] = Deliver.count(name) ? Deliver[name] : std::pair{0, 0};
                // The load callback is asked first. If it returns false, the script stops before
                // delivering anything and reports 0.
                if (!load(0, 0)) return 0;
                for (int i = 0; i < count; ++i) {
                    auto T = std::make_unique<TParsedTransaction>();
                    T->SetPayee(name.toStdString());
                    view(std::move(T));
                }
                // The throw comes after this file's transactions were handed to view, so those
                // transactions are already in the window's list when the exception leaves.
                if (name == ThrowAfterDelivering)
                    throw std::runtime_error("bad statement " + name.toStdString());
                return result;
            };
    }
};

// Shows the window at its form's size without the first start's dialog, as a person sees it
// before pressing Browse; its grid, or null when the window never came on screen.
QTableView* ShowForLoading(TfmMain& window) {
    window.FirstTime = false;
    window.resize(812, 539);
    window.show();
    // Returns null when the window was never exposed, so callers must check the grid before they
    // use it.
    if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
    return window.findChild<QTableView*>(QStringLiteral("grTransactions"));
}

// The shape of the application's override cursor, or -1 without one.
int ShownCursor() {
    // overrideCursor() is null when no override cursor is active, which maps to -1.
    const QCursor* shown = QApplication::overrideCursor();
    return shown ? int(shown->shape()) : -1;
}

QStringList Payees(const TfmMain& window) {
    QStringList payees;
    // Keeps the order of window.transactions, so comparisons also check the order in which files
    // and transactions arrived.
    for (const auto& T : window.transactions) payees.append(QString::fromStdString(T->Payee()));
    return payees;
}

}  // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name without the suffix, through QFETCH.
class TestLoading : public QObject {
    Q_OBJECT

private slots:
    void init() { TTestHome::ResetDataFolder(); }
    void cleanup() { ParsedTransactionShutdown(); }

    // Expected text shows the rules the loader keeps: CRLF and a lone CR each become one newline,
    // a byte-order mark is dropped, and a final newline adds no empty line.
    void decodesEachEncoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString accented = QStringLiteral("Caf\u00E9 cr\u00E8me \u20AC5");
        QTest::newRow("UTF-8") << accented.toUtf8() + "\nline 2\n" << accented + "\nline 2";
        QTest::newRow("UTF-8 with BOM")
            << "\xEF\xBB\xBF" + accented.toUtf8() + "\r\nx" << accented + "\nx";
        QTest::newRow("UTF-16 with BOM") << Utf16LE(accented + "\r\nzwei") << accented + "\nzwei";
        // The literal is split after \x80 because a hex escape absorbs every following hex digit.
        // Written together, the "5" would become part of the escape.
        QTest::newRow("Windows-1252 with accents") << QByteArray(
                                                          "Caf\xE9 cr\xE8me \x80"
                                                          "5\rline 2")
                                                   << accented + "\nline 2";
        // A few bad bytes in UTF-8 spoil only themselves; every accented name stays.
        QTest::newRow("UTF-8 with bad bytes")
            << QByteArray("PChlo\xC3\xAB\nMbad \xE9 byte\nPRen\xC3\xA9\n\xFF x")
            << QStringLiteral("PChlo\u00EB\nMbad \uFFFD byte\nPRen\u00E9\n\uFFFD x");
        // Every CR is its own line break, so "\r\r" gives an empty line, just as "\n\n" does.
        QTest::newRow("lone CR and blank lines") << QByteArray("a\r\rb\n\nc") << "a\n\nb\n\nc";
        QTest::newRow("empty file") << QByteArray() << "";
    }
    // Each row is loaded through LoadFile and must show exactly the expected text. QVERIFY2 prints
    // any recorded messages joined by '|' when it fails, so a decoding fallback that reports
    // something fails the row.
    void decodesEachEncoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString fileName = WriteStatementFile(QStringLiteral("statement.txt"), bytes);
        TRecordedDialogs dialogs;
        TfmMain window;
        window.LoadFile(fileName);
        QCOMPARE(Source(window).toPlainText(), text);
        QVERIFY2(dialogs.Messages.isEmpty(), qPrintable(dialogs.Messages.join('|')));
    }

    // The three loaders are tried as a chain. This test calls them in order on the same list to
    // show which one succeeds for bytes that are not valid UTF-8.
    void readingAttemptsInOrder() {
        // Invalid UTF-8 fails the first two attempts; the third decodes every byte.
        const QString fileName = WriteStatementFile(QStringLiteral("latin.txt"), "na\xEFve");
        // The list starts with a stale line, so the check right after it proves that a failed
        // attempt empties the list rather than leaving old content.
        TTextLines lines(TStrings{"stale"});
        QVERIFY(!LoadLinesDetectingBOM(fileName, lines));
        QVERIFY(lines.empty());
        QVERIFY(!LoadLinesSystemCodePage(fileName, lines));
        QVERIFY(LoadLinesAnsi(fileName, lines));
        QCOMPARE(lines.size(), size_t{1});
        // The single file byte comes back as its two-byte UTF-8 form, so the lines hold UTF-8
        // whichever loader read them.
        QCOMPARE(lines[0], std::string_view("na\xC3\xAFve"));
        // A missing file makes all three loaders return false, so the chain has no loader that
        // succeeds on a missing file.
        const QString missing = StatementsFolder() + QStringLiteral("/missing.qif");
        QVERIFY(!LoadLinesDetectingBOM(missing, lines));
        QVERIFY(!LoadLinesSystemCodePage(missing, lines));
        QVERIFY(!LoadLinesAnsi(missing, lines));
    }

    // For a missing file whose name has accented characters, the window shows a rename hint and
    // then the load failure. The Browse then continues with the next chosen file instead of
    // stopping.
    void missingFileShowsBothMessagesThenGoesOn() {
        const QString good = WriteStatementFile(QStringLiteral("good.txt"), "second file");
        const QString missing = StatementsFolder() + QStringLiteral("/r\u00E9sum\u00E9.qif");
        TRecordedDialogs dialogs;
        TfmMain window;
        dialogs.Answer = Choose({missing, good});
        window.btBrowseClick();
        QCOMPARE(
            dialogs.Messages,
            (QStringList{
                QStringLiteral("Please rename the file, so it does not have accented characters."),
                QStringLiteral("Could not load file ") + missing}));
        // Only the file that loaded sets the Source tab and the name box.
        QCOMPARE(Source(window).toPlainText(), QStringLiteral("second file"));
        QCOMPARE(FileNameBox(window), good);
    }

    void notARegularFileIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("character device") << QStringLiteral("device");
        QTest::newRow("fifo without a writer") << QStringLiteral("fifo");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void notARegularFileIsRefused() {
        // Read without end, or waited on for a writer, before; now refused at once.
        QFETCH(QString, kind);
        // /dev/zero is the character-device case. The folder and fifo rows overwrite this name
        // below.
        QString fileName = QStringLiteral("/dev/zero");
        // The folder must exist before mkfifo can create the pipe inside it, and before the folder
        // row can name it.
        QDir().mkpath(StatementsFolder());
        if (kind == QLatin1String("folder")) fileName = StatementsFolder();
        if (kind == QLatin1String("fifo")) {
            fileName = StatementsFolder() + QStringLiteral("/pipe.ofx");
            // A fifo with no writer is created with owner read/write rights. If creation fails,
            // the row fails here and not later in the load.
            QVERIFY(mkfifo(QFile::encodeName(fileName).constData(), 0600) == 0);
        }
        // A good file is loaded first, so the refusal is checked against a grid and Source tab
        // that already hold rows and text.
        const QString good = WriteStatementFile(QStringLiteral("good.txt"), "shown before");
        TScript script;
        script.Deliver = {{"good.txt", {2, 2}}};
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() = script.Routine();
        dialogs.Answer = Choose({good});
        window.btBrowseClick();
        QCOMPARE(window.GridModel().rowCount(), 2);
        // The second Browse picks only the refused path, so the single message comes from this
        // file alone.
        dialogs.Answer = Choose({fileName});
        window.btBrowseClick();
        QCOMPARE(dialogs.Messages, QStringList{QStringLiteral("Could not load file ") + fileName});
        // Name box, grid and Source tab agree: the refused name, nothing read.
        QCOMPARE(FileNameBox(window), fileName);
        QCOMPARE(window.GridModel().rowCount(), 0);
        QCOMPARE(Source(window).toPlainText(), QString());
        QCOMPARE(Source(window).Lines().size(), size_t{0});
    }

    // The routine stores the address of the second line's bytes. The Source tab must then report
    // the same address, which shows that both use one buffer rather than copies.
    void sourceTabAndReaderShareOneBuffer() {
        const QString a = WriteStatementFile(QStringLiteral("a.ofx"), "line 1\r\nline 2\n");
        const char* given = nullptr;
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() =
            [&](const TTextLines& list, const std::string&, const TLoadCallback&,
                const TImportItemCallback&, const TImportCategoryItemCallback&,
                const TImportMemorizedItemCallback&, const TImportResetCallback&,
                const std::string&, const std::string&) -> int32_t {
            given = list[1].data();
            return 0;
        };
        window.LoadFile(a);
        QCOMPARE(Source(window).Lines().size(), size_t{2});
        QVERIFY2(Source(window).Lines()[1].data() == given,
                 "the Source tab shows the reader's text");
    }

    // A load that fails must leave the text of the previous load in place. A successful load
    // records no message here, so both recorded messages come from the failed load.
    void failedReadLeavesSourceAsItWas() {
        const QString good = WriteStatementFile(QStringLiteral("good.txt"), "kept");
        TRecordedDialogs dialogs;
        TfmMain window;
        window.LoadFile(good);
        window.LoadFile(StatementsFolder() + QStringLiteral("/gone.ofx"));
        QCOMPARE(Source(window).toPlainText(), QStringLiteral("kept"));
        QCOMPARE(dialogs.Messages.size(), 2);
    }

    void cancelledDialogChangesNothing() {
        const QString first = WriteStatementFile(QStringLiteral("a.txt"), "shown");
        TRecordedDialogs dialogs;
        TfmMain window;
        dialogs.Answer = Choose({first});
        window.btBrowseClick();
        // A transaction and a grid row are added after the first Browse, so the cancelled Browse
        // is shown to keep them rather than clear them.
        window.AddTransactionCallback(std::make_unique<TParsedTransaction>());
        window.GridModel().SetRowCount(1);
        dialogs.Answer = nullptr;  // cancel
        window.btBrowseClick();
        QCOMPARE(Source(window).toPlainText(), QStringLiteral("shown"));
        QCOMPARE(FileNameBox(window), first);
        QCOMPARE(window.transactions.size(), size_t{1});
        QCOMPARE(window.GridModel().rowCount(), 1);
        // The dialog's remembered file name also stays that of the earlier choice.
        QCOMPARE(window.OpenDialog1.FileName, first);
    }

    // Changing the encoding reloads the last file of the previous choice (b, not a) and reads it
    // again from disk. The Dialogs list shows that only the first Browse opened a dialog.
    void encodingChangeReloadsTheLastFile() {
        const QString a = WriteStatementFile(QStringLiteral("a.txt"), "first");
        const QString b = WriteStatementFile(QStringLiteral("b.txt"), "second");
        TRecordedDialogs dialogs;
        TfmMain window;
        dialogs.Answer = Choose({a, b});
        window.btBrowseClick();
        // Rewriting the file after the Browse proves the reload reads the disk again and does not
        // reuse the old lines.
        WriteStatementFile(QStringLiteral("b.txt"), "second, changed");
        window.findChild<QComboBox*>(QStringLiteral("cbEncoding"))->setCurrentIndex(1);
        QCOMPARE(Source(window).toPlainText(), QStringLiteral("second, changed"));
        QCOMPARE(dialogs.Dialogs, QStringList{QStringLiteral("open")});
    }

    void encodingReloadReadsUnderTheWaitCursor() {
        // The reload reads as much as the Browse before it did.
        const QString a = WriteStatementFile(QStringLiteral("a.ofx"), "A");
        TScript script;
        script.Deliver = {{"a.ofx", {2, 2}}};
        std::vector<int> atReading;
        TRecordedDialogs dialogs;
        TfmMain window;
        const TfmMain::TImportRoutine reading = script.Routine();
        // The wrapper records the cursor shape at each call and then forwards every argument
        // unchanged to the scripted routine.
        window.ImportRoutine() = [&](auto&&... args) {
            atReading.push_back(ShownCursor());
            return reading(args...);
        };
        dialogs.Answer = Choose({a});
        window.btBrowseClick();
        // Clearing here keeps only the calls made by the encoding reload.
        atReading.clear();
        window.findChild<QComboBox*>(QStringLiteral("cbEncoding"))->setCurrentIndex(1);
        // Exactly one read happens, under the wait cursor, and it restores the same two rows that
        // the Browse produced.
        QCOMPARE(atReading, std::vector<int>{Qt::WaitCursor});
        QCOMPARE(window.GridModel().rowCount(), 2);
        QCOMPARE(ShownCursor(), -1);
    }

    void securityDeclaredByALaterFileFillsEarlierRows() {
        // Each file names the same security; only the second declares it, the third declares it
        // again with another ticker. A row keeps the ticker it got after its own file or a later
        // one, as if the whole list were looked at after each file.
        const QString a = WriteStatementFile(QStringLiteral("a.qif"), "A");
        const QString b = WriteStatementFile(QStringLiteral("b.qif"), "B");
        const QString c = WriteStatementFile(QStringLiteral("c.qif"), "C");
        TRecordedDialogs dialogs;
        TfmMain window;
        // The generic trailing parameter absorbs the remaining callbacks and strings that this
        // routine does not use.
        window.ImportRoutine() = [](const TTextLines&, const std::string& filename,
                                    const TLoadCallback&, const TImportItemCallback& view,
                                    auto&&...) -> int32_t {
            const QString name = QFileInfo(QString::fromStdString(filename)).fileName();
            if (name == QLatin1String("b.qif"))
                RegisterSecurityLookup("Acme Corp", "ACME", "Stock");
            if (name == QLatin1String("c.qif")) RegisterSecurityLookup("Acme Corp", "NEW", "Stock");
            auto T = std::make_unique<TParsedTransaction>();
            // The name is set in lower case while the lookup is registered in mixed case, so the
            // expected tickers also show that matching ignores case.
            T->SetSecurityName("acme corp");
            view(std::move(T));
            return 1;
        };
        dialogs.Answer = Choose({a, b, c});
        window.btBrowseClick();
        QStringList tickers;
        for (const auto& T : window.transactions)
            tickers.append(QString::fromStdString(T->Ticker()));
        // Trace: after a, a's row has no ticker. After b registers ACME, rows a and b get ACME.
        // After c registers NEW, only c's still-empty row gets NEW, and the rows that already had
        // ACME keep it.
        QCOMPARE(tickers, (QStringList{"ACME", "ACME", "NEW"}));
    }

    void sourceCsvDateChoiceSetsPreferredOrder() {
        TRecordedDialogs dialogs;
        TDateHelperGuard guard(2024, 2024, "M/D/Y");
        TfmMain window;
        // Index 2 of this box selects Y/M/D. This is the same position order that the QIF date
        // rows use: 0 for M/D/Y, 1 for D/M/Y, 2 for Y/M/D.
        window.findChild<QComboBox*>(QStringLiteral("cbSourceCSVPDFDateFormat"))
            ->setCurrentIndex(2);
        QCOMPARE(QString::fromStdString(TDateHelper::PreferredDateFormat()),
                 QStringLiteral("Y/M/D"));
    }

    // Rows from all chosen files collect in one list in file order. The Source tab and the name
    // box end on the last file.
    void threeFilesLoadInOrderIntoOneList() {
        const QString a = WriteStatementFile(QStringLiteral("a.ofx"), "A");
        const QString b = WriteStatementFile(QStringLiteral("b.qif"), "B");
        const QString c = WriteStatementFile(QStringLiteral("c.qfx"), "C");
        TScript script;
        script.Deliver = {{"a.ofx", {2, 2}}, {"b.qif", {1, 1}}, {"c.qfx", {3, 3}}};
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() = script.Routine();
        dialogs.Answer = Choose({a, b, c});
        window.btBrowseClick();
        // Trace: 2 + 1 + 3 delivered transactions make six payees, and the returned counts add up
        // to the same six grid rows.
        QCOMPARE(Payees(window),
                 (QStringList{"a.ofx", "a.ofx", "b.qif", "c.qfx", "c.qfx", "c.qfx"}));
        QCOMPARE(window.GridModel().rowCount(), 6);
        QCOMPARE(Source(window).toPlainText(), QStringLiteral("C"));
        QCOMPARE(FileNameBox(window), c);
        QCOMPARE(script.Calls.size(), size_t{3});
        QCOMPARE(QString::fromStdString(script.Calls[0].FileName), a);

        // The next Browse starts from an empty list.
        dialogs.Answer = Choose({b});
        window.btBrowseClick();
        QCOMPARE(Payees(window), QStringList{"b.qif"});
        QCOMPARE(window.GridModel().rowCount(), 1);
    }

    // This test uses the real readers. The QIF has a two-part split and a memorized list that no
    // callback receives, and the OFX has one transaction named Shop.
    void clearingFreesWhatTheReadersKeptForTheFiles() {
        // A split record and a memorized list that no one receives, and an OFX statement.
        const QString qif =
            WriteStatementFile(QStringLiteral("kept.qif"),
                               "!Type:Bank\nD01/02/2024\nPSplit\nT-10\nSFood\n$-4\nSHome\n$-6\n^\n"
                               "!Type:Memorized\nPRent\nT-100\n^\n");
        const QString ofx = WriteStatementFile(
            QStringLiteral("kept.ofx"),
            "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>1</BANKACCTFROM>"
            "<BANKTRANLIST><STMTTRN><DTPOSTED>20240105<TRNAMT>-1<NAME>Shop</STMTTRN>"
            "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>");
        TRecordedDialogs dialogs;
        TfmMain window;
        // An account made by someone else is theirs and stays.
        auto* made = new TParsedAccount("made.qif");
        dialogs.Answer = Choose({qif, ofx});
        // Each Browse must show three accounts: the one made above plus one per file. If the
        // second Browse added to the first, this check would fail.
        for (int browse = 0; browse < 2; ++browse) {
            window.btBrowseClick();
            QCOMPARE(Payees(window), (QStringList{"Split", "Shop"}));
            QCOMPARE(window.transactions.front()->GetSplit().size(), size_t{2});
            QCOMPARE(AllAccounts().size(), size_t{3});
        }
        // Clearing removes the accounts that the readers created for the files but leaves the
        // account created by the test, which is still the same object.
        window.ClearListView();
        QCOMPARE(AllAccounts().size(), size_t{1});
        QCOMPARE(AllAccounts().front(), made);
    }

    // Trace: a delivers 2 and returns 2. notes.txt has no Deliver entry, so it delivers 0 and
    // returns 0. odd delivers 1 but returns 0. That gives three transactions, while the grid grows
    // only by the returned 2 + 0 + 0.
    void importReturningZeroLeavesRowCount() {
        const QString a = WriteStatementFile(QStringLiteral("a.ofx"), "A");
        const QString none = WriteStatementFile(QStringLiteral("notes.txt"), "no reader");
        const QString odd =
            WriteStatementFile(QStringLiteral("odd.qif"), "delivers but counts none");
        TScript script;
        script.Deliver = {{"a.ofx", {2, 2}}, {"odd.qif", {1, 0}}};
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() = script.Routine();
        dialogs.Answer = Choose({a, none, odd});
        window.btBrowseClick();
        QCOMPARE(window.transactions.size(), size_t{3});
        QCOMPARE(window.GridModel().rowCount(), 2);
        QCOMPARE(Source(window).toPlainText(), QStringLiteral("delivers but counts none"));
    }

    void qifDateOrderAndCallbacksHandedOver_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("order");
        QTest::newRow("M/D/Y") << 0 << "m/d/y";
        QTest::newRow("D/M/Y") << 1 << "d/m/y";
        QTest::newRow("Y/M/D") << 2 << "y/m/d";
    }
    // One LoadFile with the box at each position must pass the matching lower-case order, the full
    // path, an empty currency and both lines. Only the reset callback is passed.
    void qifDateOrderAndCallbacksHandedOver() {
        QFETCH(int, position);
        QFETCH(QString, order);
        // "!Type:Bank\n^\n" has two lines, which the Lines check expects.
        const QString a = WriteStatementFile(QStringLiteral("a.qif"), "!Type:Bank\n^\n");
        TScript script;
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() = script.Routine();
        window.findChild<QComboBox*>(QStringLiteral("cbQIFDateFormat"))->setCurrentIndex(position);
        window.LoadFile(a);
        QCOMPARE(script.Calls.size(), size_t{1});
        const TScript::TCall& call = script.Calls[0];
        QCOMPARE(QString::fromStdString(call.DateFormat), order);
        QCOMPARE(QString::fromStdString(call.FileName), a);
        QCOMPARE(call.Currency, std::string());
        QCOMPARE(call.Lines, size_t{2});
        QVERIFY(!call.HasCategoryCallback);
        QVERIFY(!call.HasMemorizedCallback);
        QVERIFY(call.HasResetCallback);
    }

    void readerExceptionEndsTheBrowse() {
        const QString a = WriteStatementFile(QStringLiteral("a.ofx"), "A");
        const QString b = WriteStatementFile(QStringLiteral("b.ofx"), "B");
        const QString c = WriteStatementFile(QStringLiteral("c.ofx"), "C");
        TScript script;
        script.Deliver = {{"a.ofx", {2, 2}}, {"b.ofx", {1, 1}}, {"c.ofx", {1, 1}}};
        script.ThrowAfterDelivering = QStringLiteral("b.ofx");
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() = script.Routine();
        window.FirstTime = false;
        // The test clicks with the mouse rather than calling btBrowseClick, so the exception
        // travels through the event loop to the application's error report, which records it in
        // dialogs.Exceptions.
        dialogs.Answer = Choose({a, b, c});
        // Pressed as a person would: the exception reaches the application's error report.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btBrowse")),
                          Qt::LeftButton);
        QCOMPARE(dialogs.Exceptions, QStringList{QStringLiteral("bad statement b.ofx")});
        // Trace: a adds two rows, and b delivers one transaction before throwing. The list then
        // holds three transactions, but the grid keeps a's 2 rows because b's count was never
        // returned. c is never read.
        QCOMPARE(Payees(window), (QStringList{"a.ofx", "a.ofx", "b.ofx"}));
        QCOMPARE(script.Calls.size(), size_t{2});  // c was never read
        QCOMPARE(window.GridModel().rowCount(), 2);
        QCOMPARE(Source(window).toPlainText(), QStringLiteral("B"));
        QCOMPARE(FileNameBox(window), b);
    }

    void resetCallbackRestartsOnlyTheFileBeingRead_data() {
        QTest::addColumn<QString>("proven");  // the order the date that caused the restart proved
        QTest::addColumn<int>("position");    // the QIF date order afterwards; it starts at D/M/Y
        QTest::addColumn<QString>("next");    // the order the next file is read with
        QTest::newRow("proved M/D/Y") << "m/d/y" << 0 << "m/d/y";
        QTest::newRow("proved Y/M/D") << "y/m/d" << 2 << "y/m/d";
        QTest::newRow("nothing proved: the next order") << "" << 2 << "y/m/d";
    }
    // a delivers two transactions. b delivers one, confirms an order, calls reset and delivers
    // again. c delivers one. reset drops only b's first delivery, so a's rows survive. With row
    // counts 2 + 1 + 1, the grid shows four rows.
    void resetCallbackRestartsOnlyTheFileBeingRead() {
        QFETCH(QString, proven);
        QFETCH(int, position);
        QFETCH(QString, next);
        const QString a = WriteStatementFile(QStringLiteral("a.ofx"), "A");
        const QString b = WriteStatementFile(QStringLiteral("b.qif"), "B");
        const QString c = WriteStatementFile(QStringLiteral("c.qif"), "C");
        TDateHelperGuard guard(2024, 2024);
        std::vector<std::string> orders;
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() =
            [&](const TTextLines&, const std::string& filename, const TLoadCallback&,
                const TImportItemCallback& view, const TImportCategoryItemCallback&,
                const TImportMemorizedItemCallback&, const TImportResetCallback& reset,
                const std::string& dateFormat, const std::string&) -> int32_t {
            orders.push_back(dateFormat);
            const QString name = QFileInfo(QString::fromStdString(filename)).fileName();
            auto deliver = [&](const QString& payee) {
                auto T = std::make_unique<TParsedTransaction>();
                T->SetPayee(payee.toStdString());
                view(std::move(T));
            };
            deliver(name);
            if (name == QLatin1String("a.ofx")) deliver(name);
            if (name == QLatin1String("b.qif")) {
                deliver(name);
                // A date proved another order: the file is read again from its start.
                TDateHelper::SetConfirmedDateFormat(proven.toStdString());
                reset();
                deliver(QStringLiteral("b.qif again"));
            }
            return name == QLatin1String("a.ofx") ? 2 : 1;
        };
        auto* order = window.findChild<QComboBox*>(QStringLiteral("cbQIFDateFormat"));
        // Position 1 is D/M/Y, which is why a and b are read with "d/m/y" and only c is read with
        // the order that follows the restart.
        order->setCurrentIndex(1);
        dialogs.Answer = Choose({a, b, c});
        window.btBrowseClick();
        QCOMPARE(order->currentIndex(), position);
        QCOMPARE(Payees(window), (QStringList{"a.ofx", "a.ofx", "b.qif again", "c.qif"}));
        QCOMPARE(window.GridModel().rowCount(), 4);
        QCOMPARE(orders, (std::vector<std::string>{"d/m/y", "d/m/y", next.toStdString()}));

        // A restart in the first file of a Browse starts from an empty list.
        dialogs.Answer = Choose({b});
        window.btBrowseClick();
        QCOMPARE(Payees(window), QStringList{"b.qif again"});
        QCOMPARE(window.GridModel().rowCount(), 1);
    }

    void sourceViewRowDeepInALongLineIsTheRightText() {
        // One- to three-byte characters, so that byte and character positions part ways; a row
        // near the end of the line must show what counting from the line's start would.
        QString expected;
        // Every seventh character is a two-byte é and every eleventh (not also seventh) is a
        // three-byte €. The rest are one-byte letters, so byte offsets drift away from character
        // offsets as the line goes on.
        for (int i = 0; i < 300000; ++i)
            expected += i % 7 == 0    ? QChar(0x00E9)
                        : i % 11 == 0 ? QChar(0x20AC)
                                      : QChar('a' + i % 26);
        // The CRLF splits this into two lines: the long one and "short".
        const TTextLines lines(expected.toStdString() + "\r\nshort");
        TSourceView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetLines(lines);
        const int64_t rows = view.RowCount();
        // The first row's length gives the number of characters per wrapped row, which every full
        // row shares.
        const int64_t columns = view.RowText(0).size();
        QVERIFY2(columns > 10, "the line is wrapped into rows");
        // The long line takes its length divided by columns, rounded up, in rows, plus one row for
        // "short". With 50 columns that is 300000 / 50 = 6000 rows, plus 1, making 6001.
        QCOMPARE(rows, (expected.size() + columns - 1) / columns + 1);
        // rows - 2 is the last, possibly partial, row of the long line. mid returns the shorter
        // tail in that case.
        for (const int64_t row : {int64_t{1}, rows / 2, rows - 3, rows - 2})
            QCOMPARE(view.RowText(row), expected.mid(row * columns, columns));
        QCOMPARE(view.RowText(rows - 1), QStringLiteral("short"));
        // A row index past the end gives an empty string.
        QCOMPARE(view.RowText(rows), QString());
    }

    void everyLoadShowsFirstRowAndColumn() {
        const QString longFile = WriteStatementFile(QStringLiteral("long.qif"), "L");
        const QString next = WriteStatementFile(QStringLiteral("next.qif"), "N");
        TScript script;
        script.Deliver = {{"long.qif", {300, 300}}, {"next.qif", {200, 200}}};
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() = script.Routine();
        QTableView* grid = ShowForLoading(window);
        QVERIFY(grid);
        // Ctrl+End from the first cell moves to the last row and column, so both scroll bars must
        // leave zero before the next load is checked.
        const auto scrollToLastCell = [&] {
            QCoreApplication::processEvents();
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 0));
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCoreApplication::processEvents();
            QVERIFY(grid->verticalScrollBar()->value() > 0);
            QVERIFY(grid->horizontalScrollBar()->value() > 0);
        };
        const auto showsFirstCell = [&](const char* step) {
            QCoreApplication::processEvents();  // the view lays itself out
            QVERIFY2(grid->verticalScrollBar()->value() == 0, step);
            QVERIFY2(grid->horizontalScrollBar()->value() == 0, step);
            QVERIFY2(grid->rowAt(0) == 0 && grid->columnAt(0) == 0, step);
        };
        dialogs.Answer = Choose({longFile});
        window.btBrowseClick();
        scrollToLastCell();
        dialogs.Answer = Choose({next});
        window.btBrowseClick();
        showsFirstCell("Browse of another file");
        scrollToLastCell();
        // The encoding change is called directly to reload the same file. It must also scroll back
        // to the first cell.
        window.cbEncodingChange();
        showsFirstCell("reload of the same file");
    }

    void windowRepaintsBetweenDialogAndReading() {
        const QString a = WriteStatementFile(QStringLiteral("a.ofx"), "A");
        const QString b = WriteStatementFile(QStringLiteral("b.ofx"), "B");
        // Counts the paint events of every widget.
        struct TPaintCounter final : QObject {
            int Paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) ++Paints;
                return false;
            }
        } counter;
        int paintsAtDialog = -1;
        std::vector<int> paintsAtReading;
        TScript script;
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() =
            [&](const TTextLines& list, const std::string& filename, const TLoadCallback& load,
                const TImportItemCallback& view, const TImportCategoryItemCallback& category,
                const TImportMemorizedItemCallback& memorized, const TImportResetCallback& reset,
                const std::string& dateFormat, const std::string& currency) {
                paintsAtReading.push_back(counter.Paints);
                return script.Routine()(list, filename, load, view, category, memorized, reset,
                                        dateFormat, currency);
            };
        window.FirstTime = false;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Pending paints from showing the window are handled before counting starts, so they do
        // not inflate the counts.
        QCoreApplication::processEvents();
        // The filter is installed on the application, so every widget's paint events are counted.
        qApp->installEventFilter(&counter);
        dialogs.Answer = [&](TFileDialogKind, TFileDialog& dialog) {
            paintsAtDialog = counter.Paints;
            dialog.Files = {a, b};
            return true;
        };
        window.btBrowseClick();
        qApp->removeEventFilter(&counter);
        QCOMPARE(paintsAtReading.size(), size_t{2});
        // At least one paint must happen between the dialog's answer and the first read.
        QVERIFY2(paintsAtReading[0] > paintsAtDialog, "the window paints before reading starts");
        // Once: the files themselves are read without painting in between.
        QCOMPARE(paintsAtReading[1], paintsAtReading[0]);
    }

    void paintBeforeReadingShowsTheClearedGrid() {
        // The grid lays out its scroll bars and header after a reset, from the event loop; the
        // paint before reading comes after that, so it shows the emptied grid and no part of
        // the old one.
        const QString many = WriteStatementFile(QStringLiteral("many.qif"), "M");
        const QString next = WriteStatementFile(QStringLiteral("next.qif"), "N");
        TScript script;
        script.Deliver = {{"many.qif", {300, 300}}, {"next.qif", {1, 1}}};
        TRecordedDialogs dialogs;
        TfmMain window;
        window.ImportRoutine() = script.Routine();
        QTableView* grid = ShowForLoading(window);
        QVERIFY(grid);
        dialogs.Answer = Choose({many});
        window.btBrowseClick();
        // After 300 rows are laid out, the vertical range is above zero, so a paint that still
        // used the old layout would record a non-zero maximum.
        QCoreApplication::processEvents();
        QVERIFY(grid->verticalScrollBar()->maximum() > 0);

        // The scroll range the grid had whenever it painted, from the dialog to the reading.
        struct TPaints final : QObject {
            QTableView* Grid = nullptr;
            bool Recording = false;
            std::vector<int> Ranges;
            bool eventFilter(QObject*, QEvent* event) override {
                if (Recording && event->type() == QEvent::Paint)
                    Ranges.push_back(Grid->verticalScrollBar()->maximum());
                return false;
            }
        } paints;
        paints.Grid = grid;
        // The viewport and the scroll bar both paint the grid's state, so both are watched.
        grid->viewport()->installEventFilter(&paints);
        grid->verticalScrollBar()->installEventFilter(&paints);
        const TfmMain::TImportRoutine reading = script.Routine();
        // Recording stops when reading starts, so only the paints between the dialog's answer and
        // the read are kept.
        window.ImportRoutine() = [&](auto&&... args) {
            paints.Recording = false;
            return reading(args...);
        };
        dialogs.Answer = [&](TFileDialogKind, TFileDialog& dialog) {
            paints.Recording = true;
            dialog.Files = {next};
            return true;
        };
        window.btBrowseClick();
        QVERIFY2(!paints.Ranges.empty(), "the grid paints before reading");
        // Every recorded paint must see a scroll range of 0, which means it showed the emptied
        // grid.
        for (const int range : paints.Ranges) QCOMPARE(range, 0);
    }

    void waitCursorFromDialogToRows_data() {
        QTest::addColumn<QString>("second");  // what becomes of the second file of the choice
        QTest::newRow("read") << "read";
        QTest::newRow("reader throws") << "throws";
        QTest::newRow("cannot be loaded") << "missing";
    }
    void waitCursorFromDialogToRows() {
        QFETCH(QString, second);
        const QString a = WriteStatementFile(QStringLiteral("a.ofx"), "A");
        // In the missing case, b is named but never written, so its load fails.
        const QString b = second == QLatin1String("missing")
                              ? StatementsFolder() + QStringLiteral("/b.ofx")
                              : WriteStatementFile(QStringLiteral("b.ofx"), "B");
        TScript script;
        script.Deliver = {{"a.ofx", {2, 2}}, {"b.ofx", {1, 1}}};
        if (second == QLatin1String("throws"))
            script.ThrowAfterDelivering = QStringLiteral("b.ofx");
        std::vector<int> atDialog, atReading, atMessage, atException;
        TfmMain window;
        QTableView* grid = ShowForLoading(window);
        QVERIFY(grid);
        // The cursor whenever the grid paints rows.
        struct TRowPaints final : QObject {
            std::function<int()> Cursor;
            TfmMain* Window = nullptr;
            std::vector<int> Cursors;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && Window->GridModel().rowCount() > 0)
                    Cursors.push_back(Cursor());
                return false;
            }
        } rowPaints;
        // The cursor is read through a function so the filter can sample it at the moment of each
        // row paint.
        rowPaints.Cursor = ShownCursor;
        rowPaints.Window = &window;
        grid->viewport()->installEventFilter(&rowPaints);
        const TfmMain::TImportRoutine reading = script.Routine();
        window.ImportRoutine() = [&](const TTextLines& list, const std::string& filename,
                                     const TLoadCallback& load, const TImportItemCallback& view,
                                     auto&&... rest) {
            atReading.push_back(ShownCursor());
            // The load callback is wrapped as well, so the cursor is also checked each time the
            // reader reports through it.
            const TLoadCallback watchedLoad = [&](int32_t mode, int32_t progress) {
                atReading.push_back(ShownCursor());
                return load(mode, progress);
            };
            return reading(list, filename, watchedLoad, view, rest...);
        };
        // The three handlers record the cursor at the file dialog, at each message and at each
        // exception report.
        TDialogAnswerGuard answers(
            [&](TFileDialogKind, TFileDialog& dialog) {
                atDialog.push_back(ShownCursor());
                dialog.Files = {a, b};
                return true;
            },
            [&](const QString&) { atMessage.push_back(ShownCursor()); },
            [&](const QString&) { atException.push_back(ShownCursor()); });
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btBrowse")),
                          Qt::LeftButton);
        // The file dialog opens with no override cursor, so the wait cursor starts only after the
        // choice is made.
        QCOMPARE(atDialog, std::vector<int>{-1});
        QVERIFY(!atReading.empty());
        for (const int shown : atReading) QCOMPARE(shown, int(Qt::WaitCursor));
        if (second == QLatin1String("missing")) {
            // The boxes that wait for the person show the ordinary cursor.
            QCOMPARE(atMessage, (std::vector<int>{Qt::ArrowCursor, Qt::ArrowCursor}));
        } else {
            QVERIFY(atMessage.empty());
        }
        // Only the throwing row reports one exception.
        QCOMPARE(atException.size(), size_t(second == QLatin1String("throws") ? 1 : 0));
        QCOMPARE(ShownCursor(), -1);
        // The first row paint must still show the wait cursor, which proves rows reached the
        // screen before the cursor was restored. The throwing row is left out of this check.
        if (second != QLatin1String("throws")) {
            QVERIFY2(!rowPaints.Cursors.empty() && rowPaints.Cursors.front() == Qt::WaitCursor,
                     "the rows are on screen before the cursor is restored");
        }
        // Once queued events run, the cursor must still be unset, so no pending work sets it
        // again.
        QCoreApplication::processEvents();
        QCOMPARE(ShownCursor(), -1);
    }

    void sourceViewLaysOutOnlyWhatIsVisible() {
        // One line of ten megabytes wraps into rows; painting the middle of it works.
        const TTextLines lines(std::string(10 * 1024 * 1024, 'x'));
        TSourceView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetLines(lines);
        // The view scrolls to the middle row and paints it at once, which must work on a line far
        // longer than the rows on screen.
        view.ScrollToRow(view.RowCount() / 2);
        view.repaint();
        // Integer division can come out one below the true width. At 50 characters per row there
        // are 209716 rows, and 10485760 / 209716 gives 49. The bounds below still accept that.
        const int64_t columns = 10 * 1024 * 1024 / view.RowCount();
        QVERIFY2(columns > 10 && columns < 400, "the line is wrapped at the view's width");
        const qreal rowWidth =
            QFontMetricsF(view.font())
                .horizontalAdvance(QString(static_cast<int>(columns), QLatin1Char('x')));
        // A row of columns x's, measured in the view's font, must fit in the viewport width.
        QVERIFY2(rowWidth <= view.viewport()->width(), "a wrapped row fits the view");
        QCOMPARE(view.Lines().size(), size_t{1});
    }
};

TARNWICK_APP_TEST_MAIN(TestLoading)
#include "tst_loading.moc"
