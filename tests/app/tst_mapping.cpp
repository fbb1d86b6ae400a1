/*
 * Qt tests for the main form's account-mapping rows, its column-mapping controls and the text it
 * builds from a transaction. TMappingWindow makes a TfmMain, creates accounts and hands
 * transactions to the window through AddTransactionCallback, then reaches each mapping row's
 * controls through accountMappingLayouts. Most tests add transactions, call UpdateAccountMapping
 * and then check mappedAccounts, the row widgets and each account's own and target ids. init
 * resets the data folder before every test, and cleanup runs ParsedTransactionShutdown after it,
 * which frees the accounts the window never owned.
 */
#include "tests/app/AppTestSupport.h"

#include "app/fm_form_main.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"

#include <QtWidgets>

namespace {

// A window whose transactions belong to accounts made here; the accounts outlive the window
// and are freed by the program's end step in cleanup().
class TMappingWindow final {
public:
    TMappingWindow() { Window.FirstTime = false; }

    // Every account shares the file name "statement.ofx"; the name is the label the mapping
    // compares, and an empty id leaves the row to generate one.
    TParsedAccount* NewAccount(const std::string& name, const std::string& id = {}) {
        auto* account = new TParsedAccount("statement.ofx");
        account->AccountName() = name;
        account->AccountID() = id;
        return account;
    }
    // The row number is one more than the transactions already in the window, so the first one
    // added is row 1. The reference comes from the window's last element because HandOver has
    // passed ownership to the window.
    TParsedTransaction& Add(TParsedAccount* account, double amount = 1) {
        auto* T = new TParsedTransaction(account);
        T->SetAmount(amount);
        T->SetRow(static_cast<int32_t>(Window.transactions.size()) + 1);
        Window.AddTransactionCallback(T->HandOver());
        return *Window.transactions.back();
    }
    // Edit, Combo and Label each take the first child of that type in the row, so each row is
    // expected to hold one of each.
    QLineEdit& Edit(size_t row) { return *Row(row).findChild<QLineEdit*>(); }
    QComboBox& Combo(size_t row) { return *Row(row).findChild<QComboBox*>(); }
    QString Label(size_t row) { return Row(row).findChild<QLabel*>()->text(); }

    // Declared before Window, so it is built before the window and destroyed after it.
    TRecordedDialogs Dialogs;
    TfmMain Window;

private:
    // at() throws std::out_of_range past the last row; a row whose QPointer has gone null stops
    // the whole run through qFatal.
    QWidget& Row(size_t row) {
        QWidget* widget = Window.accountMappingLayouts.at(row).data();
        if (!widget) qFatal("mapping row %zu is gone", row);
        return *widget;
    }
};

}  // namespace

class TestMapping : public QObject {
    Q_OBJECT

private slots:
    void init() { TTestHome::ResetDataFolder(); }
    void cleanup() { ParsedTransactionShutdown(); }

    // "Checking" and "CHECKING" count as one label, so only the first account met gets a row and
    // the other's transactions b and d move to it, leaving first with three. mappedAccounts keeps
    // the order of first appearance: first, then other.
    void labelsDifferingInCaseGiveOneRowAndMoveTransactions() {
        TMappingWindow w;
        TParsedAccount* first = w.NewAccount("Checking");
        TParsedAccount* second = w.NewAccount("CHECKING");
        TParsedAccount* other = w.NewAccount("Savings");
        TParsedTransaction& a = w.Add(first);
        TParsedTransaction& b = w.Add(second);
        TParsedTransaction& c = w.Add(other);
        TParsedTransaction& d = w.Add(second);

        w.Window.UpdateAccountMapping();

        QCOMPARE(w.Window.mappedAccounts, (std::vector<TParsedAccount*>{first, other}));
        QCOMPARE(w.Window.accountMappingLayouts.size(), size_t{2});
        QCOMPARE(a.Account(), first);
        QCOMPARE(b.Account(), first);
        QCOMPARE(d.Account(), first);
        QCOMPARE(c.Account(), other);
        QVERIFY2(!second->HasTransactions(), "the account met second is emptied, not freed");
        QCOMPARE(first->Transactions().size(), size_t{3});
        // The row shows the label the account had before it got its generated id.
        QCOMPARE(w.Label(0), QStringLiteral("Checking"));
    }

    // The generated id follows the row position, not a count of generated ids: row 1 gets
    // 10000001, row 2 keeps its own "555-1", and row 3 gets 10000003.
    void accountsWithoutIdGetTheGeneratedIdOfTheirRow() {
        TMappingWindow w;
        TParsedAccount* first = w.NewAccount("A");
        TParsedAccount* second = w.NewAccount("B", "555-1");
        TParsedAccount* third = w.NewAccount("C");
        for (TParsedAccount* account : {first, second, third}) w.Add(account);

        w.Window.UpdateAccountMapping();

        const std::pair<TParsedAccount*, const char*> expected[] = {
            {first, "10000001"}, {second, "555-1"}, {third, "10000003"}};
        for (size_t row = 0; row < std::size(expected); ++row) {
            const auto& [account, id] = expected[row];
            QCOMPARE(QString::fromStdString(account->AccountID()), QString::fromLatin1(id));
            QCOMPARE(w.Edit(row).text(), QString::fromLatin1(id));
            // Filling the row ran before its events were attached: no target was written.
            QVERIFY(account->TargetAccountID().empty());
            QVERIFY(account->TargetAccountRawType().empty());
        }
    }

    // Adding the same account twice before the update still yields one mapped account, one row and
    // one AccountMappingLabel.
    void mappingAnAccountTwiceAddsOneRow() {
        TMappingWindow w;
        TParsedAccount* account = w.NewAccount("A", "1");
        w.Add(account);
        w.Window.AddAccountMapping(account);
        w.Window.AddAccountMapping(account);
        w.Window.UpdateAccountMapping();
        QCOMPARE(w.Window.mappedAccounts.size(), size_t{1});
        QCOMPARE(w.Window.accountMappingLayouts.size(), size_t{1});
        QVERIFY(w.Window.findChildren<QLabel*>(QStringLiteral("AccountMappingLabel")).size() == 1);
    }

    // keyClicks types one character at a time, so each change is written; the stored target is
    // trimmed to "123" while the account's own generated id stays 10000001.
    void rowEditsWriteTrimmedTargets() {
        TMappingWindow w;
        TParsedAccount* account = w.NewAccount("A");
        w.Add(account);
        w.Window.UpdateAccountMapping();

        QLineEdit& edit = w.Edit(0);
        edit.clear();
        QTest::keyClicks(&edit, QStringLiteral(" 123 "));
        QCOMPARE(QString::fromStdString(account->TargetAccountID()), QStringLiteral("123"));
        QCOMPARE(QString::fromStdString(account->AccountID()), QStringLiteral("10000001"));

        // The window offers no types; whatever the box holds is stored trimmed.
        QComboBox& combo = w.Combo(0);
        QCOMPARE(combo.count(), 0);
        combo.addItems({QStringLiteral("  VISA "), QStringLiteral("SAVINGS")});
        combo.setCurrentIndex(0);
        QCOMPARE(QString::fromStdString(account->TargetAccountRawType()), QStringLiteral("VISA"));
    }

    // Controls outside every row are ignored even when their Tag matches row 1, and a null sender
    // changes nothing either.
    void eventsOfUnknownRowsChangeNothing() {
        TMappingWindow w;
        TParsedAccount* account = w.NewAccount("A", "1");
        w.Add(account);
        w.Window.UpdateAccountMapping();
        QLineEdit stray;
        stray.setText(QStringLiteral("999"));
        stray.setProperty("Tag", 1);
        QComboBox strayCombo;
        strayCombo.addItem(QStringLiteral("VISA"));
        strayCombo.setProperty("Tag", 1);
        w.Window.edQIFAccountMappingChange(&stray);
        w.Window.AccountTypeMappingChange(&strayCombo);
        w.Window.edQIFAccountMappingChange(nullptr);
        QVERIFY(account->TargetAccountID().empty());
        QVERIFY(account->TargetAccountRawType().empty());
    }

    // QPointer turns null when its widget is deleted, which lets the test see that ClearListView
    // deleted the row and its edit. Mapping the same account afterwards builds a fresh row showing
    // its id "1".
    void clearListViewDeletesTheRowsAndAllowsMappingAgain() {
        TMappingWindow w;
        TParsedAccount* account = w.NewAccount("A", "1");
        w.Add(account);
        w.Window.UpdateAccountMapping();
        const QPointer<QWidget> row = w.Window.accountMappingLayouts.at(0);
        QPointer<QLineEdit> edit = &w.Edit(0);

        w.Window.ClearListView();
        QVERIFY2(row.isNull() && edit.isNull(), "the rows and their controls are deleted");
        QVERIFY(w.Window.mappedAccounts.empty());
        QVERIFY(w.Window.accountMappingLayouts.empty());

        w.Add(account);
        w.Window.UpdateAccountMapping();
        QCOMPARE(w.Window.accountMappingLayouts.size(), size_t{1});
        QCOMPARE(w.Edit(0).text(), QStringLiteral("1"));
    }

    // Deleting the widget directly leaves a null QPointer in accountMappingLayouts; ClearListView
    // must skip it and still empty the list.
    void rowOwnedByItsParentIsNotDeletedTwice() {
        // A row deleted by someone else reads as null; clearing afterwards must not touch it.
        TMappingWindow w;
        TParsedAccount* account = w.NewAccount("A", "1");
        w.Add(account);
        w.Window.UpdateAccountMapping();
        delete w.Window.accountMappingLayouts.at(0).data();
        w.Window.ClearListView();
        QVERIFY(w.Window.accountMappingLayouts.empty());
    }

    // Calling CreateMappingControls twice is expected to add two full sets of tagged boxes, one
    // per column except the first name, which is the row number.
    void columnMappingRowsOnePerColumnButTheRowNumber() {
        TMappingWindow w;
        w.Window.CreateMappingControls();
        w.Window.CreateMappingControls();
        const QWidget& box = *w.Window.findChild<QWidget*>(QStringLiteral("Scrollbox1"));
        QList<QComboBox*> combos;
        for (QComboBox* combo : box.findChildren<QComboBox*>())
            if (combo->property("Tag").isValid()) combos.append(combo);
        // For example, with 39 names there would be 38 columns and 76 tagged boxes.
        const int columns = static_cast<int>(w.Window.ColumnNames.size()) - 1;
        QCOMPARE(combos.size(), 2 * columns);
        int widest = -1;
        for (int i = 0; i < combos.size(); ++i) {
            const QComboBox& combo = *combos[i];
            // Tags restart for the second set: box number columns gets tag 1 again.
            const int position = i % columns + 1;
            QCOMPARE(combo.property("Tag").toInt(), position);
            QCOMPARE(combo.count(), 1);
            QCOMPARE(combo.currentText(), QStringLiteral("Do not use"));
            QCOMPARE(combo.maxVisibleItems(), 20);
            const QLabel* label = combo.parentWidget()->findChild<QLabel*>();
            QCOMPARE(label->text(), w.Window.ColumnNames[position]);
            // Every label takes the width of the first, and that width must fit each column name
            // plus 9 pixels.
            if (widest < 0) widest = label->width();
            QCOMPARE(label->width(), widest);
        }
        const QFontMetrics metrics(box.font());
        for (qsizetype i = 1; i < w.Window.ColumnNames.size(); ++i)
            QVERIFY(widest >= metrics.horizontalAdvance(w.Window.ColumnNames[i]) + 9);
    }

    // Even after the window is shown and exposed, the output panel, both scroll boxes, the row's
    // edit and every combo box stay hidden.
    void mappingControlsStayHiddenInTheShownWindow() {
        TMappingWindow w;
        TParsedAccount* account = w.NewAccount("A", "1");
        w.Add(account);
        w.Window.UpdateAccountMapping();
        w.Window.CreateMappingControls();
        w.Window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.Window));
        for (const char* name : {"paOUT", "Scrollbox1"})
            QVERIFY2(!w.Window.findChild<QWidget*>(QString::fromLatin1(name))->isVisible(), name);
        QVERIFY(!w.Window.ScrollboxMap->isVisible());
        QVERIFY(!w.Edit(0).isVisible());
        for (const QComboBox* combo : w.Window.findChildren<QComboBox*>())
            QVERIFY(!combo->isVisible());
    }

    // cells holds GetTransactionValue for every column index, the reference both checks below
    // compare against.
    void transactionViewAndLineFollowTheGrid() {
        TMappingWindow w;
        TParsedAccount* account = w.NewAccount("Main", "42");
        TParsedTransaction& T = w.Add(account, -12.5);
        T.SetPayee("Grocer, Inc");
        T.SetMemo("weekly");

        QStringList cells;
        for (int N = 0; N < w.Window.ColumnNames.size(); ++N)
            cells.append(w.Window.GetTransactionValue(N, T));

        TStrings list{"stale"};
        // With the row number the view has 39 entries starting at "1"; without it, 38 starting at
        // the second column. "stale" is replaced, not kept.
        w.Window.PrepareTransactionView(T, list, true);
        QCOMPARE(list.size(), size_t{39});
        QCOMPARE(QString::fromStdString(list.front()), QStringLiteral("1"));
        w.Window.PrepareTransactionView(T, list, false);
        QCOMPARE(list.size(), size_t{38});
        QCOMPARE(QString::fromStdString(list.front()), cells[1]);

        // The line is every cell joined by the separator; with AsciiUpper the whole line is
        // upper-cased, which matches toUpper because this text is ASCII.
        QCOMPARE(QString::fromStdString(w.Window.PopulateTransactionLine(",", T, nullptr)),
                 cells.join(QLatin1Char(',')));
        QCOMPARE(QString::fromStdString(w.Window.PopulateTransactionLine(" | ", T, &AsciiUpper)),
                 cells.join(QStringLiteral(" | ")).toUpper());
    }

    // Column names and values both come back as 39 entries in ColumnNames order.
    void columnsAndValuesOfARow() {
        TMappingWindow w;
        TParsedAccount* account = w.NewAccount("Main", "42");
        w.Add(account, 5);
        TParsedTransaction& second = w.Add(account, -7);
        TStrings list{"stale"};
        w.Window.TransactionColumns(list);
        QCOMPARE(list.size(), size_t{39});
        for (size_t i = 0; i < list.size(); ++i)
            QCOMPARE(QString::fromStdString(list[i]),
                     w.Window.ColumnNames[static_cast<qsizetype>(i)]);
        // The index counts from zero, so 1 is the second transaction, and 2 is past the two added
        // and throws std::out_of_range.
        w.Window.TransactionColumnValues(1, list);
        QCOMPARE(list.size(), size_t{39});
        for (size_t i = 0; i < list.size(); ++i)
            QCOMPARE(QString::fromStdString(list[i]),
                     w.Window.GetTransactionValue(static_cast<int>(i), second));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, w.Window.TransactionColumnValues(2, list));
    }

    // The queued lambda can only run if ParseCallback processes pending events; its arguments play
    // no part in this check.
    void parseCallbackHandlesPendingEvents() {
        TMappingWindow w;
        bool ran = false;
        QMetaObject::invokeMethod(
            &w.Window, [&ran] { ran = true; }, Qt::QueuedConnection);
        w.Window.ParseCallback(1, "ignored");
        QVERIFY(ran);
    }
};

TARNWICK_APP_TEST_MAIN(TestMapping)
#include "tst_mapping.moc"
