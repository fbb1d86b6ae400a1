/*
 * Tests TSourceView as the Source tab uses it. ShownView builds a shown, focused view in a
 * fixed-width system font. The tests then drive it with QTest mouse presses, moves and key clicks,
 * and compare Anchor, Caret, SelectedText and the clipboard. Column placement is checked two ways:
 * against ReferenceRowStarts, a walk with tab stops every eight columns and two-column wide
 * characters, and against a line of plain letters whose caret places are its columns. Painting is
 * checked by rendering the viewport onto TTextRecordingDevice, which records where each piece of
 * text is drawn, and by sampling grabbed pixels.
 */
#include "tests/app/AppTestSupport.h"

#include "app/SourceView.h"

#include <QAction>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QPaintEngine>
#include <QScrollBar>
#include <QtWidgets>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Registers TPosition with the meta-type system so it can be a QTest data column and a QFETCH
// type.
Q_DECLARE_METATYPE(TSourceView::TPosition)

namespace QTest {
// Lets QCOMPARE print a mismatched TPosition as "Line:Char", for example 1:8; QTest takes the
// qstrdup buffer and frees it.
template <>
char* toString(const TSourceView::TPosition& position) {
    return qstrdup(QByteArray::number(static_cast<qulonglong>(position.Line)) + ':' +
                   QByteArray::number(static_cast<qulonglong>(position.Char)));
}
}  // namespace QTest

// The Source tab's own view: selecting with the mouse and the keys, copying, and the columns
// that tabs and wide characters take.

namespace {

using TPosition = TSourceView::TPosition;

// A shown view of text, with the focus, as a person finds it on the Source tab.
std::unique_ptr<TSourceView> ShownView(const std::string& text, int width = 400) {
    // Each call builds its own view, so no test sees another's text, selection or scroll position.
    auto view = std::make_unique<TSourceView>();
    // The fixed-width system font gives every one-column character the same advance, which the
    // pixel comparisons between lines depend on.
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The width sets how many columns a row holds; tests read it back through Columns() rather
    // than assuming a number.
    view->resize(width, 300);
    view->show();
    // qFatal ends the whole run, since every test needs a view that is on screen to take clicks
    // and keys.
    if (!QTest::qWaitForWindowExposed(view.get())) qFatal("the view is never shown");
    view->SetLines(TTextLines(text));
    view->activateWindow();
    view->setFocus();
    // Delivers the activation and focus events queued above before the caller starts clicking or
    // pressing keys.
    QCoreApplication::processEvents();
    return view;
}

// The point a person clicks to put the caret at position: the left edge of its column.
QPoint PointOf(TSourceView& view, TPosition position) {
    // The vertical centre keeps the click inside the row, and the left edge is where the caret for
    // position is drawn, so the tests expect Caret() after a click here to equal position.
    const QRect caret = view.CaretRect(position);
    return QPoint(caret.left(), caret.center().y());
}

// Drags with the left button; the press sets the anchor at from and the release leaves the caret
// at to, as mouseDragSelectsAndCopies checks.
void Drag(TSourceView& view, TPosition from, TPosition to) {
    QWidget* surface = view.viewport();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, PointOf(view, from));
    // Through the middle, as a hand moves.
    QTest::mouseMove(surface, (PointOf(view, from) + PointOf(view, to)) / 2);
    QTest::mouseMove(surface, PointOf(view, to));
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, PointOf(view, to));
}

// Text on the system clipboard, read after each copy.
QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// Presses keys written as "Right" or "Shift+Right", comma separated.
void Press(QWidget* widget, const QString& keys) {
    // SkipEmptyParts drops a trailing comma, and trimmed lets names be written with spaces after
    // the commas.
    for (const QString& name : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QKeySequence sequence(name.trimmed());
        // Only the first combination of the parsed sequence is clicked, so each comma-separated
        // name must be one key with its modifiers, such as "Shift+Ctrl+End".
        QTest::keyClick(widget, sequence[0].key(), sequence[0].keyboardModifiers());
    }
}

// The columns a code point takes in the reference layout below; the tests use wide characters
// from these blocks only.
bool ReferenceWide(char32_t c) {
    // Code points in these three ranges take two columns and every other one takes one; tabs are
    // handled by the caller.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF60) ||
           (c >= 0xAC00 && c <= 0xD7A3);
}

// Row starts (in characters) of a line wrapped at columns, walked from its start.
std::vector<qsizetype> ReferenceRowStarts(const QString& line, qsizetype columns) {
    // Every line has a row starting at 0, so an empty line yields the single start {0}.
    std::vector<qsizetype> starts{0};
    qsizetype col = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char32_t c = line[i].unicode();
        // A tab found at or past the row's end starts a new row first, so no tab begins beyond the
        // last column.
        if (c == '\t') {
            if (col >= columns) {
                starts.push_back(i);
                col = 0;
            }
            // A tab reaches the next multiple of eight, clipped to the row's end and never less
            // than one column. With 20 columns at col 17 it adds min(7, 3) = 3, reaching 20; at
            // col 7 it adds min(1, 13) = 1, reaching 8.
            col += std::min<qsizetype>(8 - col % 8, std::max<qsizetype>(1, columns - col));
            continue;
        }
        const qsizetype width = ReferenceWide(c) ? 2 : 1;
        // A character breaks the row only when the row already holds something, so a wide
        // character at a row's start stays there even when it is wider than the row.
        if (col > 0 && col + width > columns) {
            starts.push_back(i);
            col = 0;
        }
        col += width;
    }
    return starts;
}

// A paint device that keeps the text drawn on it and where: a view painted on it shows where
// each piece of text starts, whatever fonts the machine has.
class TTextRecorder final : public QPaintEngine {
public:
    // One drawn piece of text and the device point where it starts.
    struct TItem {
        QPointF Pos;
        QString Text;
    };
    // Filled in paint order while a view renders onto the device; tests search it for the piece
    // they expect.
    std::vector<TItem> Items;
    // Declaring every feature lets QPainter hand text straight to drawTextItem rather than
    // emulating features the engine lacks.
    TTextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    // Pixmaps, paths and polygons, such as backgrounds and selections, are dropped; only text is
    // kept.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& pos, const QTextItem& item) override {
        // The painter's transform maps pos into device coordinates, so a piece drawn through a
        // translated painter is recorded where it shows.
        Items.push_back({state->transform().map(pos), item.text()});
    }
    // User marks an engine type that Qt does not provide itself.
    Type type() const override { return QPaintEngine::User; }
};

// A paint device of a fixed size whose engine is the recorder, so rendering a widget onto it
// yields the text pieces and their positions.
class TTextRecordingDevice final : public QPaintDevice {
public:
    explicit TTextRecordingDevice(QSize size) : FSize(size) {}
    // mutable because paintEngine() is const yet must return a recorder that can still be written
    // to.
    mutable TTextRecorder Recorder;
    QPaintEngine* paintEngine() const override { return &Recorder; }

protected:
    // Reports a 96 DPI, 32-bit device of FSize pixels with pixel ratio 1, so one logical unit on
    // it is one pixel.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        // Millimetres from pixels at 96 per inch, pixels × 25.4 / 96, done in integers as × 254 /
        // 960; 960 pixels give 254 mm.
        case PdmWidthMM: return FSize.width() * 254 / 960;
        case PdmHeightMM: return FSize.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        // The scaled ratio is the ratio 1 multiplied by Qt's scale factor for this metric.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        // Any other metric reads as 0.
        default: return 0;
        }
    }

private:
    QSize FSize;
};

}  // namespace

// Each private slot is a test; a slot named x_data feeds rows to the slot x, which reads them with
// QFETCH.
class TestSourceView : public QObject {
    Q_OBJECT

private slots:
    // Clearing first means a copy that does nothing leaves an empty clipboard instead of the last
    // test's text.
    void init() { QGuiApplication::clipboard()->clear(); }

    void mouseDragSelectsAndCopies_data() {
        QTest::addColumn<TPosition>("from");
        QTest::addColumn<TPosition>("to");
        QTest::addColumn<QString>("copied");
        // Within "second line", Char 2 up to 8 is "cond l"; the end position is not included.
        QTest::newRow("within a line") << TPosition{1, 2} << TPosition{1, 8} << "cond l";
        QTest::newRow("across a CR LF break")
            << TPosition{0, 6} << TPosition{1, 6} << "line\nsecond";
        // The anchor stays where the drag began, after the caret, and the copy still reads in
        // document order.
        QTest::newRow("backwards over three lines")
            << TPosition{2, 3} << TPosition{0, 0} << "first line\nsecond line\nthi";
        // Char 11 is the length of "second line", one past its last character.
        QTest::newRow("to a line's end") << TPosition{1, 7} << TPosition{1, 11} << "line";
        // Char counts characters rather than UTF-8 bytes, so 1 to 4 spans three characters. The
        // literal is split so the last \x escape stops before "b", itself a hex digit.
        QTest::newRow("accented and euro characters") << TPosition{3, 1} << TPosition{3, 4}
                                                      << QString::fromUtf8(
                                                             "\xC3\xA9\xE2\x82\xAC"
                                                             "b");
    }
    void mouseDragSelectsAndCopies() {
        QFETCH(TPosition, from);
        QFETCH(TPosition, to);
        QFETCH(QString, copied);
        // Split as in the data rows, so "bc" stays letters rather than joining the last \x escape.
        auto view = ShownView(
            "first line\r\nsecond line\nthird\na\xC3\xA9\xE2\x82\xAC"
            "bc");
        Drag(*view, from, to);
        // Anchor and Caret keep the drag's direction, and SelectedText is the span between them.
        QCOMPARE(view->Anchor(), from);
        QCOMPARE(view->Caret(), to);
        QCOMPARE(view->SelectedText(), copied);
        // Ctrl+C sent to the view puts the same text on the clipboard.
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), copied);
    }

    void keysMoveAndExtendTheSelection_data() {
        QTest::addColumn<TPosition>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("copied");
        // Char 6 of "alpha beta" is the b.
        const TPosition beta{0, 6};
        QTest::newRow("shift right") << beta << "Shift+Right,Shift+Right,Shift+Right"
                                     << "bet";
        QTest::newRow("shift left") << beta << "Shift+Left,Shift+Left"
                                    << "a ";
        // Down from column 6 lands on column 6 of "gamma delta", just before the d.
        QTest::newRow("shift down keeps the column") << beta << "Shift+Down"
                                                     << "beta\ngamma ";
        QTest::newRow("shift up") << TPosition{1, 3} << "Shift+Up"
                                  << "ha beta\ngam";
        // Right past the last character takes the line break, copied as "\n".
        QTest::newRow("shift right over a line end") << TPosition{0, 9} << "Shift+Right,Shift+Right"
                                                     << "a\n";
        // Left from 1 reaches 0, then crosses the break before it, putting the caret at {0,10}.
        QTest::newRow("shift left over a line start") << TPosition{1, 1} << "Shift+Left,Shift+Left"
                                                      << "\ng";
        QTest::newRow("shift end") << beta << "Shift+End"
                                   << "beta";
        QTest::newRow("shift home") << beta << "Shift+Home"
                                    << "alpha ";
        QTest::newRow("shift ctrl end") << beta << "Shift+Ctrl+End"
                                        << "beta\ngamma delta\nepsilon";
        // The caret lands on the last line at column 6, so the copy ends one short of "epsilon".
        QTest::newRow("shift page down") << beta << "Shift+PgDown"
                                         << "beta\ngamma delta\nepsilo";
        // Right without Shift moves the caret from 7 to 8 and drops the selection, so 8 becomes
        // the anchor; Shift+Right and Shift+Down then take the caret to {1,9}.
        QTest::newRow("a plain key starts again")
            << beta << "Shift+Right,Right,Shift+Right,Shift+Down"
            << "ta\ngamma del";
    }
    void keysMoveAndExtendTheSelection() {
        QFETCH(TPosition, start);
        QFETCH(QString, keys);
        QFETCH(QString, copied);
        auto view = ShownView("alpha beta\ngamma delta\nepsilon");
        // A click puts the caret at start with no selection, so the keys alone build what gets
        // copied.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(*view, start));
        QCOMPARE(view->Caret(), start);
        QVERIFY(!view->HasSelection());
        Press(view.get(), keys);
        // The platform's Copy binding, which need not be Ctrl+C.
        QTest::keySequence(view.get(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(Clipboard(), copied);
    }

    void theEndOfAWrappedRowStaysOnThatRow() {
        // End puts the caret after a wrapped row's last character, the same place as the next
        // row's start; the keys after it still act on the row it was put on.
        auto view = ShownView("");
        // Columns() is read from the shown view, so the line fills exactly three rows whatever the
        // view's width.
        const auto columns = static_cast<uint64_t>(view->Columns());
        std::string line;
        // Letters with no tabs or wide characters take one column each, so rows split every
        // columns characters.
        for (uint64_t i = 0; i < 3 * columns; ++i) line += static_cast<char>('a' + i % 26);
        view->SetLines(TTextLines(line));
        // The click is in the first row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(*view, {0, 2}));
        Press(view.get(), QStringLiteral("End"));
        // The caret sits after the first row's last character; {0, columns} is also where the
        // second row begins.
        QCOMPARE(view->Caret(), (TPosition{0, columns}));
        Press(view.get(), QStringLiteral("Home"));
        // Home goes to the first row's start, showing the caret was on the first row, not the
        // second.
        QCOMPARE(view->Caret(), (TPosition{0, 0}));
        Press(view.get(), QStringLiteral("End,Down"));
        // End then Down keeps the caret at a row end, here the second row's end at 2 × columns.
        QCOMPARE(view->Caret(), (TPosition{0, 2 * columns}));
        Press(view.get(), QStringLiteral("Shift+Home"));
        // Shift+Home from that end selects the second row only.
        QCOMPARE(view->SelectedText(), QString::fromStdString(line.substr(columns, columns)));
        // A drag past a row's right edge selects the whole row.
        QWidget* surface = view->viewport();
        const QPoint start = PointOf(*view, {0, 0});
        // Two pixels inside the viewport's right edge, past the first row's last character.
        const QPoint right(surface->width() - 2, start.y());
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(surface, right);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, right);
        QCOMPARE(view->SelectedText(), QString::fromStdString(line.substr(0, columns)));
        Press(view.get(), QStringLiteral("Shift+Home"));
        // The drag left the caret at the first row's end, and Shift+Home takes it back to the
        // anchor {0,0}, leaving nothing selected.
        QVERIFY(!view->HasSelection());
    }

    void withoutWrapALineIsOneRow() {
        auto view = ShownView("");
        view->SetWordWrap(false);
        const auto columns = static_cast<uint64_t>(view->Columns());
        std::string line;
        for (uint64_t i = 0; i < 3 * columns; ++i) line += static_cast<char>('a' + i % 26);
        view->SetLines(TTextLines(line + "\n\tnext"));
        // Without wrap, the long line and the short one make two rows.
        QCOMPARE(view->RowCount(), 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, PointOf(*view, {1, 1}));
        Press(view.get(), QStringLiteral("Shift+Up"));
        // Up keeps column 8, which on the letters line is Char 8.
        QCOMPARE(view->Caret(), (TPosition{0, 8}));
        Press(view.get(), QStringLiteral("Shift+End"));
        QCOMPARE(view->Caret(), (TPosition{0, 3 * columns}));
        // The line is three rows' worth wide, so a caret at its end needs the view scrolled right.
        QVERIFY2(view->horizontalScrollBar()->value() > 0, "the caret is scrolled into view");
        // The selection runs from the line's end to the anchor {1,1}: the break and the tab.
        QCOMPARE(view->SelectedText(), QStringLiteral("\n\t"));
    }

    void selectAllAndCopyByKeysAndMenu() {
        auto view = ShownView("one\r\n\r\ntwo\tthree\nlast");
        // CR LF becomes "\n" and the tab stays in the copy.
        const QString all = QStringLiteral("one\n\ntwo\tthree\nlast");
        // A window-wide Copy shortcut does not take the keys from the view.
        QWidget* window = view->window();
        // A window action on the same shortcut would take Ctrl+C if the view let it through; the
        // spy counts any such trigger.
        QAction windowCopy(QStringLiteral("window copy"));
        windowCopy.setShortcut(QKeySequence::Copy);
        windowCopy.setShortcutContext(Qt::WindowShortcut);
        window->addAction(&windowCopy);
        QSignalSpy windowCopies(&windowCopy, &QAction::triggered);

        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // With nothing selected, Ctrl+C leaves the clipboard as it was.
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), QStringLiteral("kept"));  // nothing selected, nothing copied
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), all);
        // The view handled both keys itself, so the window action never fired.
        QCOMPARE(windowCopies.count(), 0);

        // The context menu: Copy only with a selection; Select All then Copy.
        view->SetSelection({1, 0}, {1, 0});
        // Cleared so the text read at the end comes from the menu's Copy.
        QGuiApplication::clipboard()->clear();
        // The test owns the menu and deletes it through unique_ptr.
        std::unique_ptr<QMenu> menu(view->CreateContextMenu());
        // Actions are found by object name.
        auto* copy = menu->findChild<QAction*>(QStringLiteral("actCopy"));
        auto* selectAll = menu->findChild<QAction*>(QStringLiteral("actSelectAll"));
        QVERIFY(copy && selectAll);
        QVERIFY(!copy->isEnabled());
        QVERIFY(selectAll->isEnabled());
        selectAll->trigger();
        // A new menu is built after Select All to see Copy enabled.
        menu.reset(view->CreateContextMenu());
        copy = menu->findChild<QAction*>(QStringLiteral("actCopy"));
        QVERIFY(copy->isEnabled());
        copy->trigger();
        QCOMPARE(Clipboard(), all);
    }

    void tabsAndWideCharactersTakeTheirColumns_data() {
        // A tab reaches the next multiple of eight, a wide character takes two columns.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("column");
        // "a" takes column 0 and the tab runs from 1 to 8, so Char 2 stands at column 8.
        QTest::newRow("tab after one letter") << "a\tb" << 2 << 8;
        // Seven letters reach column 7, the tab takes one column, and Char 8 stands at column 8.
        QTest::newRow("tab with one column left") << "abcdefg\tb" << 8 << 8;
        // Eight letters end on a stop, so the tab takes a full eight and Char 9 stands at 16.
        QTest::newRow("tab on a stop") << "abcdefgh\tb" << 9 << 16;
        QTest::newRow("two tabs") << "\t\tb" << 2 << 16;
        // A wide character takes columns 0 and 1, and the tab then runs to 8.
        QTest::newRow("tab after wide") << QString::fromUtf8("\xE6\xBC\xA2\tb") << 2 << 8;
        // Two wide characters take four columns.
        QTest::newRow("ideographs") << QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97x") << 2 << 4;
        // One narrow and one wide character take 1 + 2 = 3 columns.
        QTest::newRow("fullwidth letter") << QString::fromUtf8("a\xEF\xBC\xA1x") << 2 << 3;
        QTest::newRow("hangul") << QString::fromUtf8("\xED\x95\x9Cx") << 1 << 2;
        QTest::newRow("beyond the basic plane") << QString::fromUtf8("\xF0\xA0\x80\x80x") << 1 << 2;
        // Each of the two takes one column.
        QTest::newRow("accented and euro stay one")
            << QString::fromUtf8("\xC3\xA9\xE2\x82\xACx") << 2 << 2;
    }
    void tabsAndWideCharactersTakeTheirColumns() {
        QFETCH(QString, line);
        QFETCH(int, position);
        QFETCH(int, column);
        // Line 1 has one character per column: its caret places are the columns.
        auto view = ShownView(line.toStdString() + "\n" + std::string(40, 'x'));
        // Pixel x of the caret before Char c on line l.
        const auto x = [&](size_t l, int c) {
            return view->CaretRect({l, static_cast<uint64_t>(c)}).x();
        };
        // The place after the tabs or wide characters lines up with the plain line's column.
        QCOMPARE(x(0, position), x(1, column));
        // A click a quarter of a column before that place, on the right half of the tab or
        // character before it, lands after it. The quarter is the view's own, whatever the font.
        const QRect caret = view->CaretRect({0, 0});
        // At least one pixel, so a caret rectangle under four pixels wide still moves the click
        // left.
        const int quarter = std::max(1, caret.width() / 4);
        QCOMPARE(view->PositionAt(QPoint(x(1, column) - quarter, caret.center().y())),
                 (TPosition{0, static_cast<uint64_t>(position)}));
    }

    void tabsAndWideCharactersArePaintedInTheirColumns_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("position");
        QTest::newRow("tab after a letter") << "a\tx" << 2;
        QTest::newRow("tab with one column left") << "abcdefg\tx" << 8;
        QTest::newRow("two tabs") << "\t\tx" << 2;
        QTest::newRow("ideographs") << QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97x") << 2;
        QTest::newRow("fullwidth letters") << QString::fromUtf8("\xEF\xBC\xA1\xEF\xBC\xA2x") << 2;
        QTest::newRow("wide then tab") << QString::fromUtf8("a\xE6\xBC\xA2\tx") << 3;
    }
    void tabsAndWideCharactersArePaintedInTheirColumns() {
        // The x after them is drawn where the caret before it stands.
        QFETCH(QString, line);
        QFETCH(int, position);
        auto view = ShownView(line.toStdString());
        view->clearFocus();
        // The device has the viewport's size, so the text is laid out at the same width.
        TTextRecordingDevice device(view->viewport()->size());
        // render paints the viewport onto the device, filling Recorder.Items.
        view->viewport()->render(&device);
        const auto& items = device.Recorder.Items;
        // The first recorded piece that begins with x, which requires the text before it to be
        // drawn as separate pieces.
        const auto x = std::find_if(items.begin(), items.end(), [](const auto& item) {
            return item.Text.startsWith(QLatin1Char('x'));
        });
        QVERIFY2(x != items.end(), "the x starts a piece of its own");
        // Within one pixel, allowing for rounding between floating-point draw positions and the
        // integer caret rectangle.
        QVERIFY2(
            std::abs(x->Pos.x() - view->CaretRect({0, static_cast<uint64_t>(position)}).x()) <= 1,
            qPrintable(QStringLiteral("x drawn at %1").arg(x->Pos.x())));
    }

    void tabsWrapRowsByTheirColumns() {
        auto view = ShownView("");
        // (columns + 7) / 8 tabs fill one row: with 50 columns, six tabs reach 48 and a seventh
        // takes the last two, so 21 tabs make three rows; with 48 columns, six tabs reach 48
        // exactly.
        view->SetLines(TTextLines(std::string(3 * ((view->Columns() + 7) / 8), '\t')));
        QCOMPARE(view->RowCount(), 3);
    }

    void indentedLinesWrapByTheirColumns() {
        // Short lines whose bytes fit in a row while their tabs may not: indented to just the
        // row's end, and one column past it. Each row is the reference walk's.
        auto view = ShownView("");
        const int columns = view->Columns();
        // columns / 8 tabs reach the last multiple of eight and columns % 8 letters fill the rest;
        // with 50 columns, 6 tabs and 2 letters, 8 characters, fill 50 columns.
        const std::string indent(static_cast<size_t>(columns / 8), '\t');
        const std::string rest(static_cast<size_t>(columns % 8), 'x');
        // The first line fills a row exactly and the second overflows by one letter. In the next
        // two, a leading letter is absorbed by the first tab. The fifth overflows by eight, and
        // the last fills the row from one tab.
        const std::vector<std::string> lines{
            indent + rest,
            indent + rest + "x",
            "a" + indent + rest,
            "a" + indent + rest + "x",
            indent + rest + std::string(8, 'x'),
            "\t" + std::string(static_cast<size_t>(std::max(0, columns - 8)), 'x'),
        };
        std::string text;
        std::vector<QString> expected;
        for (const std::string& line : lines) {
            // Lines are joined by "\n", with none after the last.
            if (!text.empty()) text += '\n';
            text += line;
            const QString shown = QString::fromStdString(line);
            // Each row runs from its reference start to the next start or the line's end.
            const std::vector<qsizetype> starts = ReferenceRowStarts(shown, columns);
            for (size_t i = 0; i < starts.size(); ++i) {
                const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : shown.size();
                expected.push_back(shown.mid(starts[i], end - starts[i]));
            }
        }
        view->SetLines(TTextLines(text));
        // Row count and each row's text must match the reference walk.
        QCOMPARE(view->RowCount(), static_cast<int64_t>(expected.size()));
        for (size_t row = 0; row < expected.size(); ++row)
            QCOMPARE(view->RowText(static_cast<int64_t>(row)), expected[row]);
    }

    void wideCharactersWrapByTheirColumns() {
        // A row of wide characters holds half as many as columns; none overflows the row.
        auto view = ShownView("");
        const int columns = view->Columns();
        std::string wide;
        // columns copies of one wide character, more than fit in a row.
        for (int i = 0; i < columns; ++i) wide += "\xE6\xBC\xA2";
        view->SetLines(TTextLines(wide));
        // columns / 2 of them fill the first row; with 51 columns, 25 fit and the odd column stays
        // empty.
        QCOMPARE(view->RowText(0).size(), columns / 2);
        // Rows round up: 51 characters at 25 a row need (51 + 24) / 25 = 3 rows.
        QCOMPARE(view->RowCount(), (columns + columns / 2 - 1) / (columns / 2));
    }

    void selectionIsPaintedHighlighted() {
        auto view = ShownView("a        b\nab\ncd");
        QPalette colors = view->palette();
        // setColor without a group sets every group, so the colors hold whether or not the view
        // has focus.
        colors.setColor(QPalette::Base, Qt::white);
        colors.setColor(QPalette::Highlight, QColor(0, 0, 255));
        view->setPalette(colors);
        // Also set on the viewport, the widget that grab() reads below.
        view->viewport()->setPalette(colors);
        view->clearFocus();
        // Columns 2 to 5 are selected; 6 is the exclusive end.
        view->SetSelection({0, 2}, {0, 6});
        QImage image = view->viewport()->grab().toImage();
        // Color at the middle of a column cell, half a column right of the caret's left edge and
        // on the row's vertical centre.
        const auto cell = [&](size_t line, int col) {
            const QRect r = view->CaretRect({line, static_cast<uint64_t>(col)});
            const qreal width = view->CaretRect({0, 1}).x() - view->CaretRect({0, 0}).x();
            return image.pixelColor(r.x() + static_cast<int>(width / 2), r.center().y());
        };
        for (int col = 2; col < 6; ++col) QCOMPARE(cell(0, col), QColor(0, 0, 255));
        QCOMPARE(cell(0, 1), QColor(Qt::white));
        // Cells just outside the selection keep the base color.
        QCOMPARE(cell(0, 6), QColor(Qt::white));
        // A selected line break shows as one column after its line.
        view->SetSelection({1, 2}, {2, 0});
        // The new selection runs from the end of "ab" to the start of "cd".
        image = view->viewport()->grab().toImage();
        QCOMPARE(cell(1, 2), QColor(0, 0, 255));
        // Setting a new selection removed the first one.
        QCOMPARE(cell(0, 3), QColor(Qt::white));
    }

    void longLineIsFoundFromItsNearestBlock() {
        // A line of blocks without tabs or wide characters and blocks with them, long enough
        // that rows and places deep in it are found from a block start, not from its start.
        QString line;
        // Builds 400000 characters in runs of 3000 iterations that cycle through three kinds. The
        // first is letters with a few one-column code points outside ReferenceWide. The second is
        // letters with every thirteenth a code point from its second range. The third is letters
        // with tabs and code points from its first range.
        for (int i = 0; line.size() < 400000; ++i) {
            const int segment = i / 3000;
            if (segment % 3 == 2 && i % 7 == 0)
                line += QLatin1Char('\t');
            else if (segment % 3 == 2 && i % 5 == 0)
                line += QChar(0x4E00 + i % 500);
            else if (segment % 3 == 1 && i % 13 == 0)
                line += QChar(0xFF21 + i % 26);
            else
                line += i % 11 == 0   ? QChar(0x00E9)
                        : i % 17 == 0 ? QChar(0x20AC)
                                      : QChar('a' + i % 26);
        }
        auto view = ShownView(line.toStdString() + "\nshort\n" + std::string(300, 'x'));
        const qsizetype columns = view->Columns();
        // The reference walk gives the expected row starts.
        const std::vector<qsizetype> starts = ReferenceRowStarts(line, columns);
        const auto rows = static_cast<int64_t>(starts.size());
        // Rows are the long line's rows, one for "short", and 300 letters rounded up to whole
        // rows.
        QCOMPARE(view->RowCount(), rows + 1 + (300 + columns - 1) / columns);
        // First, second, middle and last rows, so rows far from the line's start are checked too.
        for (const int64_t row : {int64_t{0}, int64_t{1}, rows / 3, rows / 2, rows - 2, rows - 1}) {
            const qsizetype end = row + 1 < rows ? starts[row + 1] : line.size();
            QCOMPARE(view->RowText(row), line.mid(starts[row], end - starts[row]));
        }
        QCOMPARE(view->RowText(rows), QStringLiteral("short"));

        // A place deep in the line: its row, and its column against a line of letters.
        for (const qsizetype at : {starts[rows / 2] + 3, starts[rows - 1] + 1, line.size() - 1}) {
            // Checks a place in the middle row, one in the last row and the last character.
            // upper_bound finds the first start past at, and the row before it holds at: with
            // starts {0, 80, 160} and at 83 it returns index 2, so row 1.
            const auto row = static_cast<int64_t>(
                std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1);
            const QString before = line.mid(starts[row], at - starts[row]);
            // Columns before at within its row, from the reference walk.
            qsizetype col = 0;
            // Tabs clip at the row's end as in ReferenceRowStarts; other characters take one or
            // two columns.
            for (const QChar c : before)
                col = c == QLatin1Char('\t') ? col + std::min<qsizetype>(8 - col % 8, columns - col)
                                             : col + (ReferenceWide(c.unicode()) ? 2 : 1);
            // Scrolls so the row is on screen before its caret is measured.
            view->ScrollToRow(row);
            const QRect caret = view->CaretRect({0, static_cast<uint64_t>(at)});
            // The caret's top is the row's distance from the first shown row times the row height,
            // so the scroll bar's value counts rows.
            QCOMPARE(caret.top(), (row - view->verticalScrollBar()->value()) * caret.height());
            QCOMPARE(caret.x(), view->CaretRect({2, static_cast<uint64_t>(col)}).x());
        }

        // Selecting deep in the line and copying gives those characters.
        const qsizetype from = starts[rows / 2] - 50;
        // From 50 characters before the middle row's start, through the line's end and the break,
        // to "sh".
        view->SetSelection({0, static_cast<uint64_t>(from)}, {1, 2});
        view->Copy();
        QCOMPARE(Clipboard(), line.mid(from) + QStringLiteral("\nsh"));
    }
};

TARNWICK_APP_TEST_MAIN(TestSourceView)
#include "tst_sourceview.moc"
