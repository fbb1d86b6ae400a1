/*
 * Drives the main window through Qt Test against an INI settings file in a test data folder. It
 * checks what a first start, a restored start and a close do to the window's components and to the
 * stored keys. Each test resets the data folder and may write a settings file. It then builds a
 * TfmMain under a TRecordedDialogs, which records file dialogs, messages and exceptions and
 * answers file dialogs through its Answer callback. Components are inspected by their form names.
 * Closing the window writes the section main back, and MainSection and StoredValue read it for
 * comparison.
 */
#include "tests/app/AppTestSupport.h"

#include "app/Application.h"
#include "app/SourceView.h"
#include "app/fm_form_main.h"
#include "app/u_browse_url.h"
#include "app/utils_fm.h"
#include "model/DateHelper.h"
#include "model/FormatSettings.h"

#include <QDesktopServices>
#include <QFile>
#include <QScreen>
#include <QTableView>
#include <QtWidgets>

namespace {

// Where a first start creates the store: a subfolder of the test data folder, which init resets
// before each test.
QString SettingsFile() {
    return TTestHome::DataFolder() + QStringLiteral("/Kestrelbay/Tarnwick.ini");
}

// Parent folders are created first, so a file can be placed in a subfolder that does not exist
// yet. If the open fails, QVERIFY records the failure and returns from this helper only, and the
// calling test goes on.
void WriteSettings(const QString& fileName, const QByteArray& text) {
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The keys of the section "main" with their values, in file order.
QList<QPair<QString, QString>> MainSection(const QString& fileName) {
    QFile file(fileName);
    // An unreadable or absent file yields an empty list, which compares unequal to any expected
    // key list.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QList<QPair<QString, QString>> result;
    bool inMain = false;
    // Trimming each line also drops a carriage return, so CR LF files parse the same as LF files.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Any section header switches the state, so keys of other sections before or after main
        // are skipped. Keys split at the first '=', so a value may itself contain '='. Repeated
        // keys are all kept, in file order.
        if (line.startsWith(QLatin1Char('[')))
            inMain = line == QLatin1String("[main]");
        else if (inMain && line.contains(QLatin1Char('=')))
            result.append({line.section(QLatin1Char('='), 0, 0).trimmed(),
                           line.section(QLatin1Char('='), 1).trimmed()});
    }
    return result;
}

// Returns the first matching key's value, or the marker <absent> when the key is missing, so a
// missing key fails any comparison with a real value.
QString StoredValue(const QString& fileName, const QString& key) {
    for (const auto& [k, v] : MainSection(fileName))
        if (k == key) return v;
    return QStringLiteral("<absent>");
}

// A component of the window by its form name.
template <class T>
T& Part(QObject& window, const char* name) {
    // findChild searches all descendants by object name and takes the first match of type T.
    T* part = window.findChild<T*>(QString::fromLatin1(name));
    // qFatal ends the whole test run, not just the current test, so a renamed component stops
    // every later test as well.
    if (!part) qFatal("no component %s", name);
    return *part;
}

// Captures what the Help menu hands to the desktop instead of starting a browser.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every address handed over, in arrival order; the test reads it only after unregistering the
    // handler.
    QList<QUrl> Urls;
public slots:
    // Must stay a slot named Open, because setUrlHandler is given that name as a string and calls
    // it by name.
    void Open(const QUrl& url) { Urls.append(url); }
};

}  // namespace

// Qt Test runs each private slot as a test function. A slot ending in _data supplies the rows that
// QFETCH reads in the function of the same name.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each starts from a data folder
    // without a settings file.
    void init() { TTestHome::ResetDataFolder(); }

    void firstStartCreatesSettingsAndCentresWindow() {
        // Guards the premise: a leftover file would turn every check below into a restore test.
        QVERIFY(!QFile::exists(SettingsFile()));
        TRecordedDialogs dialogs;
        TfmMain window;
        QVERIFY2(QFile::exists(SettingsFile()), "the store writes its file as soon as it opens");
        QCOMPARE(Storage().FileName(), SettingsFile());
        QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick (3.0.0.1)"));
        // 812 by 539 is the designed size, used whenever no usable stored geometry exists. The
        // centre check allows two pixels for rounding.
        QCOMPARE(window.size(), QSize(812, 539));
        QVERIFY(!window.isMaximized());
        const QPoint screenCentre = window.screen()->availableGeometry().center();
        QVERIFY2((window.geometry().center() - screenCentre).manhattanLength() <= 2,
                 "the window is centred on the screen");
        // With nothing stored, the open dialog starts in the user's Downloads folder with no name
        // preset.
        QCOMPARE(window.OpenDialog1.InitialDir, QDir::homePath() + QStringLiteral("/Downloads"));
        QCOMPARE(window.OpenDialog1.FileName, QString());
        QCOMPARE(window.OpenDialog1.Title, QStringLiteral("Please select a bank file to convert"));
        // Filter entries are separated by '|': a description followed by its patterns, with the
        // patterns joined by ';'.
        QCOMPARE(
            window.OpenDialog1.Filter,
            QStringLiteral("(Bank files)|*.qfx;*.qbo;*.ofx;*.qif;*.ofc;*.aso|(All Files) *.*|*.*"));
        QVERIFY(window.OpenDialog1.AllowMultiSelect);
        QCOMPARE(window.SaveDialog1.Title,
                 QStringLiteral("Please select folder and filename to save"));
        QVERIFY(window.SaveDialog1.OverwritePrompt);
        // Designed defaults: country USA, first row holds column names, and rows are not processed
        // as is.
        QVERIFY(Part<QRadioButton>(window, "rbUS").isChecked());
        QVERIFY(Part<QCheckBox>(window, "ckFirstRowColumnNames").isChecked());
        QVERIFY(!Part<QCheckBox>(window, "ckProcessAsIs").isChecked());
        // The default year starts at the current year and may go back twenty years.
        QCOMPARE(Part<QSpinBox>(window, "edDefaultYear").value(), QDate::currentDate().year());
        QCOMPARE(Part<QSpinBox>(window, "edDefaultYear").minimum(),
                 QDate::currentDate().year() - 20);
    }

    // Each row pairs a short date format with the combo index expected for it: 0 is M/D/Y and 1 is
    // D/M/Y. Only whether day or month comes first matters, so d/M/yy behaves like dd.MM.yyyy.
    void firstStartDateOrderFollowsLocale_data() {
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<int>("position");
        QTest::newRow("day first") << QStringLiteral("dd.MM.yyyy") << 1;
        QTest::newRow("month first") << QStringLiteral("M/d/yyyy") << 0;
        QTest::newRow("day first, one digit") << QStringLiteral("d/M/yy") << 1;
    }
    void firstStartDateOrderFollowsLocale() {
        QFETCH(QString, shortDate);
        QFETCH(int, position);
        TFormatSettings settings;
        settings.ShortDateFormat = shortDate.toStdString();
        TFormatSettingsGuard formatGuard(settings);
        TDateHelperGuard dateGuard(2024, 2024);
        // Must run before the window is constructed, because the window picks its combo index
        // during construction, as the check below shows.
        DateHelperInitialize();  // as the program does once the locale is known
        TRecordedDialogs dialogs;
        TfmMain window;
        QCOMPARE(Part<QComboBox>(window, "cbQIFDateFormat").currentIndex(), position);
    }

    void settingsFileDirectlyInDataFolderIsUsed() {
        const QString direct = TTestHome::DataFolder() + QStringLiteral("/Tarnwick.ini");
        // A file directly in the data folder is used instead of the subfolder location;
        // country=Canada proves its contents were read.
        WriteSettings(direct, "[main]\ncountry=Canada\n");
        TRecordedDialogs dialogs;
        TfmMain window;
        QCOMPARE(Storage().FileName(), direct);
        QVERIFY(Part<QRadioButton>(window, "rbCanada").isChecked());
        QVERIFY2(!QDir(TTestHome::DataFolder() + QStringLiteral("/Kestrelbay")).exists(),
                 "no subfolder is made when the file lies directly in the data folder");
    }

    // Stored values against the combo order M/D/Y, D/M/Y, Y/M/D. Values 0 to 2 select directly.
    // -1, empty, non-numeric or absent text falls back to the preferred order. Any other number
    // selects index 0. Example: -5 is out of range and is not -1, so it gives index 0 even though
    // D/M/Y is preferred.
    void restoreQifDateOrder_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<int>("position");
        QTest::newRow("2 is Y/M/D") << QByteArray("qifdateformat=2\n") << "D/M/Y" << 2;
        QTest::newRow("7 is M/D/Y") << QByteArray("qifdateformat=7\n") << "D/M/Y" << 0;
        QTest::newRow("-5 is M/D/Y") << QByteArray("qifdateformat=-5\n") << "D/M/Y" << 0;
        QTest::newRow("-1 uses the locale") << QByteArray("qifdateformat=-1\n") << "D/M/Y" << 1;
        QTest::newRow("empty uses the locale") << QByteArray("qifdateformat=\n") << "D/M/Y" << 1;
        QTest::newRow("text uses the locale") << QByteArray("qifdateformat=abc\n") << "Y/M/D" << 2;
        // Hexadecimal text is read as a number, so 0x1 selects D/M/Y even though M/D/Y is
        // preferred.
        QTest::newRow("hexadecimal 0x1") << QByteArray("qifdateformat=0x1\n") << "M/D/Y" << 1;
        QTest::newRow("absent uses the locale") << QByteArray() << "M/D/Y" << 0;
    }
    void restoreQifDateOrder() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, preferred);
        QFETCH(int, position);
        WriteSettings(SettingsFile(), "[main]\n" + stored);
        // The third argument sets the preferred order that the fallback rows expect.
        TDateHelperGuard dateGuard(2024, 2024, preferred.toStdString());
        TRecordedDialogs dialogs;
        TfmMain window;
        QCOMPARE(Part<QComboBox>(window, "cbQIFDateFormat").currentIndex(), position);
    }

    // Only the exact spellings Canada, Other and USA select their own button. Any other text,
    // including a different letter case, selects USA. Closing then writes USA back, so an unknown
    // value is replaced on the next close.
    void restoreCountryAndWriteItBack_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("Canada") << "Canada"
                                << "rbCanada"
                                << "Canada";
        QTest::newRow("Other") << "Other"
                               << "rbOtherCountry"
                               << "Other";
        QTest::newRow("USA") << "USA"
                             << "rbUS"
                             << "USA";
        QTest::newRow("lower-case canada is USA") << "canada"
                                                  << "rbUS"
                                                  << "USA";
        QTest::newRow("anything else is USA") << "France"
                                              << "rbUS"
                                              << "USA";
    }
    void restoreCountryAndWriteItBack() {
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        WriteSettings(SettingsFile(), "[main]\ncountry=" + stored.toUtf8() + "\n");
        TRecordedDialogs dialogs;
        TfmMain window;
        const auto* radio = window.findChild<QRadioButton*>(chosen);
        QVERIFY(radio);
        QVERIFY(radio->isChecked());
        // Closing writes the settings, so the stored value is read only after it.
        window.close();
        QCOMPARE(StoredValue(SettingsFile(), QStringLiteral("country")), written);
    }

    void restoreSwitchesFromIntegerText() {
        // Booleans are whole numbers: 2 is true, abc keeps the designed state.
        WriteSettings(SettingsFile(),
                      "[main]\nfirstrowheader=0\nOpenAfterSave=abc\nnobodydetection=2\n"
                      "generateuniquereferences=0x0\nswitchpayeedescription=1\n");
        TRecordedDialogs dialogs;
        TfmMain window;
        // firstrowheader=0 clears the designed check. abc for OpenAfterSave is not a number, so
        // that box keeps its designed checked state.
        QVERIFY(!Part<QCheckBox>(window, "ckFirstRowColumnNames").isChecked());
        QVERIFY(Part<QCheckBox>(window, "ckOpenAfterSave").isChecked());
        // nobodydetection drives ckProcessAsIs; 2 is non-zero and counts as true.
        QVERIFY(Part<QCheckBox>(window, "ckProcessAsIs").isChecked());
        // 0x0 is parsed as hexadecimal zero, so the box is cleared.
        QVERIFY(!Part<QCheckBox>(window, "ckGenerateUniqueReferences").isChecked());
        QVERIFY(Part<QCheckBox>(window, "ckSwitchPayeeMemo").isChecked());
    }

    // With formwidth 0 the other three keys are ignored and the window opens centred at 812 by
    // 539. Maximized=1 alone is enough to maximise.
    void restoreGeometry_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QRect>("expected");  // an empty rect: centred at the designed size
        QTest::addColumn<bool>("maximized");
        QTest::newRow("formwidth 0 ignores the rest")
            << QByteArray("formwidth=0\nformheight=300\nformleft=10\nformtop=20\n") << QRect()
            << false;
        QTest::newRow("stored geometry")
            << QByteArray("formwidth=700\nformheight=400\nformleft=10\nformtop=20\n")
            << QRect(10, 20, 700, 400) << false;
        // 0x2BC is read as hexadecimal and gives the same 700-pixel width as the previous row.
        QTest::newRow("width in hexadecimal")
            << QByteArray("formwidth=0x2BC\nformheight=400\nformleft=10\nformtop=20\n")
            << QRect(10, 20, 700, 400) << false;
        QTest::newRow("maximised") << QByteArray("Maximized=1\n") << QRect() << true;
    }
    void restoreGeometry() {
        QFETCH(QByteArray, stored);
        QFETCH(QRect, expected);
        QFETCH(bool, maximized);
        WriteSettings(SettingsFile(), "[main]\n" + stored);
        TRecordedDialogs dialogs;
        TfmMain window;
        QCOMPARE(window.windowState().testFlag(Qt::WindowMaximized), maximized);
        // A maximised window's geometry depends on the screen, so it is not compared.
        if (maximized) return;
        // QRect() is null and marks the rows that expect the designed size, centred on the screen.
        if (expected.isNull()) {
            QCOMPARE(window.size(), QSize(812, 539));
            const QPoint screenCentre = window.screen()->availableGeometry().center();
            QVERIFY((window.geometry().center() - screenCentre).manhattanLength() <= 2);
        } else {
            QCOMPARE(QRect(window.pos(), window.size()), expected);
        }
    }

    // A stored path splits into a folder, keeping its trailing '/', and a file name, and the same
    // value is stored for both dialogs. A bare name leaves the folder empty.
    void restoreLoadAndSavePaths_data() {
        QTest::addColumn<QString>("stored");  // both "loadpath" and "savepath"
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("full path") << "/data/bank/march.qfx"
                                   << "/data/bank/"
                                   << "march.qfx";
        QTest::newRow("bare name") << "march.qfx"
                                   << ""
                                   << "march.qfx";
#ifndef _WIN32
        // A backslash is an ordinary character of a name where only "/" separates folders.
        QTest::newRow("backslash in a name") << "/d/x\\y.qif"
                                             << "/d/"
                                             << "x\\y.qif";
#endif
    }
    void restoreLoadAndSavePaths() {
        QFETCH(QString, stored);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        WriteSettings(SettingsFile(), "[main]\nloadpath=" + stored.toUtf8() +
                                          "\nsavepath=" + stored.toUtf8() + "\n");
        TRecordedDialogs dialogs;  // the automatic dialog is cancelled
        {
            TfmMain window;
            QCOMPARE(window.OpenDialog1.InitialDir, folder);
            QCOMPARE(window.OpenDialog1.FileName, name);
            QCOMPARE(window.SaveDialog1.InitialDir, folder);
            QCOMPARE(window.SaveDialog1.FileName, name);
            // Showing the window starts the automatic open dialog on a later event pass;
            // QTRY_COMPARE spins the event loop until it has been recorded.
            window.show();
            QTRY_COMPARE(dialogs.Dialogs, QStringList{QStringLiteral("open")});
            // The window is closed and destroyed inside the block, so the file is complete before
            // the reads below.
            window.close();
        }
        // A start without a choice writes back the name the dialog was given.
        QCOMPARE(StoredValue(SettingsFile(), QStringLiteral("loadpath")), name);
        // The save path is written back the same way, although no save dialog ran.
        QCOMPARE(StoredValue(SettingsFile(), QStringLiteral("savepath")), name);
    }

    void closingWritesTheFourteenKeysInOrder() {
        TRecordedDialogs dialogs;
        {
            TfmMain window;
            // Non-default choices show that the written values come from the components rather
            // than from defaults.
            Part<QRadioButton>(window, "rbOtherCountry").setChecked(true);
            Part<QCheckBox>(window, "ckProcessAsIs").setChecked(true);
            Part<QCheckBox>(window, "ckOpenAfterSave").setChecked(false);
            Part<QComboBox>(window, "cbQIFDateFormat").setCurrentIndex(2);
            // Names set directly on the dialogs are written exactly as given, full path included.
            window.OpenDialog1.FileName = QStringLiteral("/data/bank/a.qif");
            window.SaveDialog1.FileName = QStringLiteral("a.PDF");
            window.resize(640, 480);
            window.move(30, 40);
            // close returns true only when the window accepted the close event.
            QVERIFY(window.close());
        }
        // The check covers the key order as well: the two paths, the date index, the geometry,
        // then the switches and the country. nobodydetection mirrors ckProcessAsIs, so it reads 1.
        const QList<QPair<QString, QString>> expected{
            {"loadpath", "/data/bank/a.qif"},
            {"savepath", "a.PDF"},
            {"qifdateformat", "2"},
            {"formleft", "30"},
            {"formtop", "40"},
            {"formwidth", "640"},
            {"formheight", "480"},
            {"Maximized", "0"},
            {"firstrowheader", "1"},
            {"OpenAfterSave", "0"},
            {"generateuniquereferences", "1"},
            {"switchpayeedescription", "0"},
            {"nobodydetection", "1"},
            {"country", "Other"},
        };
        QCOMPARE(MainSection(SettingsFile()), expected);
        QVERIFY2(dialogs.Messages.isEmpty(), "closing shows no message");

        // The next start restores what was written.
        TfmMain again;
        // The second window reads the file the first one wrote, so its position and size match.
        QCOMPARE(QRect(again.pos(), again.size()), QRect(30, 40, 640, 480));
        QVERIFY(Part<QRadioButton>(again, "rbOtherCountry").isChecked());
        QCOMPARE(Part<QComboBox>(again, "cbQIFDateFormat").currentIndex(), 2);
    }

    void unchosenLoadPathIsWrittenBackAsBareName() {
        WriteSettings(SettingsFile(), "[main]\nloadpath=/data/bank/march.qfx\n");
        TRecordedDialogs dialogs;  // the automatic dialog is cancelled
        {
            TfmMain window;
            window.show();
            QTRY_COMPARE(dialogs.Dialogs, QStringList{QStringLiteral("open")});
            window.close();
        }
        // Only the file name of the stored path survives a start without a choice, so the next
        // start has no initial folder.
        QCOMPARE(StoredValue(SettingsFile(), QStringLiteral("loadpath")),
                 QStringLiteral("march.qfx"));
        TfmMain next;
        QCOMPARE(next.OpenDialog1.InitialDir, QString());
        QCOMPARE(next.OpenDialog1.FileName, QStringLiteral("march.qfx"));
    }

    void firstIdleOpensTheDialogExactlyOnce() {
        TRecordedDialogs dialogs;
        TfmMain window;
        bool firstTimeDuringDialog = true;
        TFileDialog seen;
        // The answer runs inside the dialog call, so it sees the flag and the dialog settings as
        // they are when the dialog opens; returning false cancels it.
        dialogs.Answer = [&](TFileDialogKind, TFileDialog& dialog) {
            firstTimeDuringDialog = window.FirstTime;
            seen = dialog;
            // Pumping events here checks that event passes during the open dialog do not open a
            // second one.
            RunEventLoop(20);  // idle events while the dialog is open
            return false;
        };
        QVERIFY(window.FirstTime);
        QVERIFY2(dialogs.Dialogs.isEmpty(), "nothing opens while the window is created");
        window.show();
        // Two separate passes after showing; the recorded dialogs below must still hold only one.
        RunEventLoop(50);
        RunEventLoop(50);
        QCOMPARE(dialogs.Dialogs, QStringList{QStringLiteral("open")});
        QVERIFY2(!firstTimeDuringDialog, "the flag is cleared before the dialog opens");
        QVERIFY(!window.FirstTime);
        QCOMPARE(seen.Title, QStringLiteral("Please select a bank file to convert"));
        QVERIFY(seen.AllowMultiSelect);
        QCOMPARE(seen.InitialDir, QDir::homePath() + QStringLiteral("/Downloads"));
    }

    void browseMenuRunsTheBrowseButton() {
        TRecordedDialogs dialogs;
        TfmMain window;
        // Clearing FirstTime suppresses the automatic dialog, so the only recorded dialog comes
        // from the menu item.
        window.FirstTime = false;
        // MenuItem5 is File, Browse and runs the same handler as the Browse button.
        Part<QAction>(window, "MenuItem5").trigger();
        QCOMPARE(dialogs.Dialogs, QStringList{QStringLiteral("open")});
    }

    // The proposed name is the loaded file's base name with .PDF as its extension, and the folder
    // keeps its trailing '/'. Example: /data/bank/statement.qfx gives folder /data/bank/ and name
    // statement.PDF. An empty name gives an empty folder and just .PDF.
    void fileSaveRunsTheConvertHandler_data() {
        QTest::addColumn<QString>("lastFile");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("statement.qfx") << "/data/bank/statement.qfx"
                                       << "/data/bank/"
                                       << "statement.PDF";
        QTest::newRow("no extension") << "/data/bank/statement"
                                      << "/data/bank/"
                                      << "statement.PDF";
        QTest::newRow("nothing loaded") << ""
                                        << ""
                                        << ".PDF";
    }
    void fileSaveRunsTheConvertHandler() {
        QFETCH(QString, lastFile);
        QFETCH(QString, folder);
        QFETCH(QString, proposed);
        TRecordedDialogs dialogs;
        TfmMain window;
        window.FirstTime = false;
        // edFileName holds the last loaded file, from which the save name is derived.
        Part<QLineEdit>(window, "edFileName").setText(lastFile);
        TFileDialog seen;
        dialogs.Answer = [&](TFileDialogKind, TFileDialog& dialog) {
            seen = dialog;
            return false;
        };
        QVERIFY2(!Part<QPushButton>(window, "btSave").isVisible(),
                 "the Convert button itself is never shown");
        // MenuItem6 is File, Save and runs the handler of the hidden Convert button.
        Part<QAction>(window, "MenuItem6").trigger();
        QCOMPARE(dialogs.Dialogs, QStringList{QStringLiteral("save")});
        QCOMPARE(seen.Title, QStringLiteral("Please select folder and filename to save"));
        QVERIFY(seen.OverwritePrompt);
        QCOMPARE(seen.InitialDir, folder);
        QCOMPARE(seen.FileName, proposed);
        // The proposed name stays in SaveDialog1 even though the dialog was cancelled.
        QCOMPARE(window.SaveDialog1.FileName, proposed);
    }

    void confirmedSaveWritesNothingButRemembersTheName() {
        TRecordedDialogs dialogs;
        const QString target = TTestHome::DataFolder() + QStringLiteral("/chosen.PDF");
        // Accepts only a save dialog and returns the target as its chosen file; any open dialog is
        // cancelled.
        dialogs.Answer = [&](TFileDialogKind kind, TFileDialog& dialog) {
            if (kind == TFileDialogKind::Save) dialog.Files = QStringList{target};
            return kind == TFileDialogKind::Save;
        };
        {
            TfmMain window;
            window.FirstTime = false;
            Part<QAction>(window, "MenuItem6").trigger();
            // The chosen file replaces the proposed name in SaveDialog1.
            QCOMPARE(window.SaveDialog1.FileName, target);
            QVERIFY2(!QFile::exists(target), "Save writes nothing");
            window.close();
        }
        // Closing writes the remembered name as savepath.
        QCOMPARE(StoredValue(SettingsFile(), QStringLiteral("savepath")), target);
    }

    void layoutShowsOnlyTheDesignedComponents() {
        TRecordedDialogs dialogs;
        TfmMain window;
        window.FirstTime = false;
        window.show();
        // Visibility and geometry are only meaningful once the window is exposed on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const char* name : {"Panel1", "edFileName", "btBrowse", "tcMain", "grTransactions",
                                 "paBottomButtons", "btPrint"})
            QVERIFY2(Part<QWidget>(window, name).isVisible(), name);
        QCOMPARE(Part<QPushButton>(window, "btBrowse").text(), QStringLiteral("Browse"));
        QCOMPARE(Part<QPushButton>(window, "btBrowse").width(), 93);
        QCOMPARE(Part<QWidget>(window, "Panel1").height(), 25);
        QCOMPARE(Part<QWidget>(window, "Panel1").geometry().topLeft(), QPoint(8, 8));
        QCOMPARE(Part<QPushButton>(window, "btPrint").text(), QStringLiteral("Print"));
        QCOMPARE(Part<QPushButton>(window, "btPrint").width(), 80);
        QCOMPARE(Part<QWidget>(window, "paBottomButtons").height(), 23);
        QCOMPARE(Part<QTabWidget>(window, "tcMain").currentIndex(), 0);
        QCOMPARE(Part<QTabWidget>(window, "tcMain").tabText(0), QStringLiteral("Transactions"));
        QCOMPARE(Part<QTabWidget>(window, "tcMain").tabText(1), QStringLiteral("Source"));
        // The Issues page exists but its tab is hidden, so only Transactions and Source appear.
        QVERIFY(!Part<QTabWidget>(window, "tcMain")
                     .isTabVisible(Part<QTabWidget>(window, "tcMain")
                                       .indexOf(&Part<QWidget>(window, "tsIssues"))));
        QCOMPARE(Part<QMenu>(window, "MenuItem4").title(), QStringLiteral("File"));
        QCOMPARE(Part<QAction>(window, "MenuItem5").text(), QStringLiteral("Browse"));
        QCOMPARE(Part<QAction>(window, "MenuItem6").text(), QStringLiteral("Save"));
        QCOMPARE(Part<QMenu>(window, "MenuItem1").title(), QStringLiteral("Help"));
        QCOMPARE(Part<QAction>(window, "MenuItem2").text(), QStringLiteral("Online Help"));
        const QFont sourceFont = Part<TSourceView>(window, "meSource").font();
        // Either the named family or any fixed-pitch substitute passes, because installed fonts
        // differ between systems.
        QVERIFY2(sourceFont.family() == QLatin1String("Courier New") ||
                     QFontInfo(sourceFont).fixedPitch(),
                 "the source view uses Courier New or the system's fixed-width font");
        QVERIFY(Part<TSourceView>(window, "meSource").WordWrap());

        // Each of these must exist yet stay hidden. Several of them hold the settings that the
        // tests above read and write, even though the user never sees them.
        const QStringList neverShown{"Scrollbox1",
                                     "Splitter1",
                                     "paOUT",
                                     "tsIssues",
                                     "meIssues",
                                     "paQIFDateFormat",
                                     "cbQIFDateFormat",
                                     "ckFirstRowColumnNames",
                                     "ckOpenAfterSave",
                                     "ckProcessAsIs",
                                     "ckGenerateUniqueReferences",
                                     "ckSwitchPayeeMemo",
                                     "rbUS",
                                     "rbCanada",
                                     "rbOtherCountry",
                                     "grCountry",
                                     "edDefaultYear",
                                     "cbEncoding",
                                     "paEncoding",
                                     "cbOFXEncoding",
                                     "cbSourceCSVPDFDateFormat",
                                     "paSourceCSVPDFDates",
                                     "ckOFXDuplicatePayeeMemo",
                                     "btSave",
                                     "btChangeAmountSign",
                                     "btCopy",
                                     "paQIFTarget",
                                     "paOFXVersion",
                                     "paCurrency"};
        for (const QString& name : neverShown) {
            auto* widget = window.findChild<QWidget*>(name);
            QVERIFY2(widget, qPrintable(name + " exists"));
            QVERIFY2(!widget->isVisible(), qPrintable(name + " is never shown"));
        }
        QCOMPARE(Part<QPushButton>(window, "btSave").text(), QStringLiteral("Convert"));
        QCOMPARE(Part<QPushButton>(window, "btChangeAmountSign").text(),
                 QStringLiteral("Change amount sign"));
        // Hidden components keep their designed contents: three date orders with D/M/Y second, no
        // source date format selected, and the duplicate payee memo box checked.
        QCOMPARE(Part<QComboBox>(window, "cbQIFDateFormat").count(), 3);
        QCOMPARE(Part<QComboBox>(window, "cbQIFDateFormat").itemText(1), QStringLiteral("D/M/Y"));
        QCOMPARE(Part<QComboBox>(window, "cbSourceCSVPDFDateFormat").currentIndex(), -1);
        QVERIFY(Part<QCheckBox>(window, "ckOFXDuplicatePayeeMemo").isChecked());
    }

    void onlineHelpOpensTheHelpPageWithoutShell() {
        TUrlCatcher catcher;
        // Routes https addresses to the catcher instead of the desktop; the string Open names its
        // slot.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        TRecordedDialogs dialogs;
        {
            TfmMain window;
            window.FirstTime = false;
            // Only the address handed over by the menu action remains once the window is destroyed
            // at the end of the block.
            Part<QAction>(window, "MenuItem2").trigger();
        }
        // An address with blanks and shell characters arrives whole, as one address.
        BrowseURL(QStringLiteral("https://example.com/a b\";rm -rf ~;\"?q=$(x)"));
        // Unregistered before the checks, so a failing comparison cannot leave the handler in
        // place for later tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // One address comes from the menu action and one from the direct call.
        QCOMPARE(catcher.Urls.size(), 2);
        QCOMPARE(catcher.Urls[0].scheme(), QStringLiteral("https"));
        QCOMPARE(catcher.Urls[0].path(), QStringLiteral("/tarnwick/help"));
        // The blanks and quotes stay in the path, and the text after '?' becomes the query, so the
        // address arrived as a single URL.
        QCOMPARE(catcher.Urls[1].path(), QStringLiteral("/a b\";rm -rf ~;\""));
        QCOMPARE(catcher.Urls[1].query(QUrl::FullyDecoded), QStringLiteral("q=$(x)"));
    }

    void downloadsFolderHasNoTrailingSeparator() {
        // The expected value ends with the folder name itself, with no '/' after it.
        QCOMPARE(GetDownloadsFolder(), QDir::homePath() + QStringLiteral("/Downloads"));
    }

    void versionComesFromOriginFileBesideProgram() {
        // The origin file is looked up in a Resources folder one level above the program's own
        // folder.
        QCOMPARE(TfmMain::OriginFileName(), QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/../Resources/origin.txt"));
    }

    // Only the first line counts. Leading blanks are dropped, the line is cut to 50 characters and
    // trimmed again, and an empty result leaves the version bare. Example: 49 digits, a blank and
    // ten more characters are cut to 50 characters. The trailing blank is trimmed, and the 49
    // digits follow a '-'.
    void versionWithOriginTag_data() {
        QTest::addColumn<QByteArray>("content");  // "<missing>" for no file at all
        QTest::addColumn<QString>("version");
        QTest::newRow("missing") << QByteArray("<missing>") << "3.0.0.1";
        QTest::newRow("empty file") << QByteArray() << "3.0.0.1";
        // A first line of blanks gives no tag; the second line is never used.
        QTest::newRow("blank line") << QByteArray("   \nxyz\n") << "3.0.0.1";
        QTest::newRow("three blanks then abc") << QByteArray("   abc\nsecond\n") << "3.0.0.1-abc";
        QTest::newRow("no line end") << QByteArray("abc") << "3.0.0.1-abc";
        QTest::newRow("CR LF") << QByteArray("abc\r\n") << "3.0.0.1-abc";
        QTest::newRow("60 characters")
            << QByteArray("0123456789012345678901234567890123456789012345678 9ABCDEFGHIJ")
            << "3.0.0.1-0123456789012345678901234567890123456789012345678";
        QTest::newRow("blanks past 50 are trimmed")
            << QByteArray("tag" + QByteArray(47, ' ') + "tail") << "3.0.0.1-tag";
        QTest::newRow("accented, counted in characters")
            << QByteArray(QString(QString(55, QChar(0xE9))).toUtf8())
            << QString("3.0.0.1-" + QString(50, QChar(0xE9)));
    }
    void versionWithOriginTag() {
        QFETCH(QByteArray, content);
        QFETCH(QString, version);
        const QString fileName = TTestHome::DataFolder() + QStringLiteral("/origin.txt");
        // Removed first so the missing row really has no file at that path.
        QFile::remove(fileName);
        // <missing> is a row marker meaning no file is written; empty content still creates an
        // empty file.
        if (content != "<missing>") {
            QFile file(fileName);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(VersionWithOriginTag(QStringLiteral("3.0.0.1"), fileName), version);
    }

    void localeFillsFormatSettings() {
        TFormatSettingsGuard guard{TFormatSettings{}};
        // German gives ',' for decimals and '.' for thousands and dates, with the day first in the
        // short date. Index 2 of the month names is the third month.
        LoadFormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(FormatSettings().DecimalSeparator, ',');
        QCOMPARE(FormatSettings().ThousandSeparator, '.');
        QCOMPARE(FormatSettings().DateSeparator, '.');
        QCOMPARE(QString::fromStdString(FormatSettings().ShortDateFormat).at(0), QLatin1Char('d'));
        QCOMPARE(QString::fromStdString(FormatSettings().LongMonthNames[2]),
                 QStringLiteral("März"));
        // A second call overwrites the values from the previous locale.
        LoadFormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(FormatSettings().DecimalSeparator, '.');
        QCOMPARE(FormatSettings().DateSeparator, '/');
        QCOMPARE(QString::fromStdString(FormatSettings().ShortDateFormat).at(0), QLatin1Char('M'));
    }

    void unwritableSettingsAreReportedAndWindowStillWorks() {
        // A plain file where the data folder should be: no folder or file can be made below it.
        const QString blocker = QDir::homePath() + QStringLiteral("/blocker");
        WriteSettings(blocker, "not a folder");
        const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
        // Points XDG_DATA_HOME below the plain file, so the settings location cannot be created.
        qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/share")).toUtf8());
        TRecordedDialogs dialogs;
        {
            TfmMain window;
            // Opening the store reports exactly one exception, yet the window is still built with
            // its title and designed defaults.
            QCOMPARE(dialogs.Exceptions.size(), 1);
            QVERIFY2(
                dialogs.Exceptions[0].startsWith(QStringLiteral("Cannot write settings file ")),
                qPrintable(dialogs.Exceptions[0]));
            QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick (3.0.0.1)"));
            QVERIFY(Part<QRadioButton>(window, "rbUS").isChecked());
            QVERIFY2(window.close(), "closing is never refused");
            // Closing tries to write again and reports a second exception while still accepting
            // the close.
            QCOMPARE(dialogs.Exceptions.size(), 2);
        }
        // Restores the previous data home so later tests use the test data folder again.
        qputenv("XDG_DATA_HOME", savedDataHome);
        QFile::remove(blocker);
    }

    void exceptionInHandlerReachesErrorReport() {
        TRecordedDialogs dialogs;
        QPushButton button;
        connect(&button, &QPushButton::clicked,
                ReportingErrors([] { throw EStorageError("disk full"); }));
        button.show();
        // A real mouse click on a shown button, so the handler runs through the signal connection.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(dialogs.Exceptions, QStringList{QStringLiteral("disk full")});
    }
};

// Runs this test class. The moc include below is needed because both TestMainWindow and
// TUrlCatcher declare Q_OBJECT inside a .cpp file.
TARNWICK_APP_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
