/*
 * Tests the main window's transaction grid: its 39 columns with captions, alignments and widths,
 * the table's settings, and the text each column gives for hand-built transactions under default
 * and decimal-comma formats. It also runs the grid model on its own under
 * QAbstractItemModelTester. Further cases drive window operations that change the loaded list:
 * flipping amount signs, filling tickers from the security registry, importing an OFX statement
 * whose list lacks a security, cycling the date order, and taking the first transactions. A final
 * case checks the order in which the window's list and the registered accounts are freed. Each
 * case starts from an empty data folder and frees the transaction store afterwards.
 */
#include "tests/app/AppTestSupport.h"

#include "app/fm_form_main.h"
#include "formats/ParserHelper.h"
#include "model/DateHelper.h"
#include "model/DateUtils.h"
#include "model/FormatSettings.h"
#include "model/ParsedTransaction.h"

#include <QAbstractItemModelTester>
#include <QtWidgets>

namespace {

// A transaction with only the fields a case needs; parts of a split stay owned by the test.
struct TCase {
    // Each case gets a fresh default transaction; a name MakeCase does not know, such as
    // "nothing", leaves it as it is.
    std::unique_ptr<TParsedTransaction> T = std::make_unique<TParsedTransaction>();
    // Split parts are linked to T by raw pointer only, so they are held here and must live as long
    // as T is used.
    std::vector<std::unique_ptr<TParsedTransaction>> Parts;
};

// The window's column with that caption.
int ColumnIndex(const TfmMain& window, const QString& caption) {
    // indexOf gives -1 for a caption that no column has.
    return static_cast<int>(window.ColumnNames.indexOf(caption));
}

// Builds the transaction for a scenario name used by cellTexts_data and the other cases.
TCase MakeCase(const QString& name) {
    TCase c;
    TParsedTransaction& T = *c.T;
    if (name == "in 12.5") {
        T.SetAmountIn(12.5);
    } else if (name == "out 12.5") {
        T.SetAmountOut(12.5);
    } else if (name == "two splits") {
        // The parent's -12.5 is the sum of its parts, -10 and -2.5.
        T.SetAmount(-12.5);
        for (const auto& [amount, category] : {std::pair{-10.0, "Food"}, std::pair{-2.5, "Fuel"}}) {
            auto part = std::make_unique<TParsedTransaction>();
            part->SetSplitAmount(amount);
            part->SetRawCategory(category);
            // The pointer is linked before ownership moves into Parts; moving the unique_ptr
            // leaves the object where it is.
            T.AddSplitTransaction(part.get());
            c.Parts.push_back(std::move(part));
        }
    } else if (name == "dated") {
        T.SetRow(7);
        // 13.0 / 24 is 13:00 on that day; the Date column shows only the day.
        T.SetDate(EncodeDate(2021, 3, 7) + 13.0 / 24);
        T.SetSettleDate(EncodeDate(2021, 3, 9));
        T.SetTradeDate(EncodeDate(2020, 12, 31));
    } else if (name == "investment") {
        // The values are chosen to round: price 1.23455 gives 1.2346, commission -0.00004 gives
        // 0.0000 with no minus, amount 0.125 gives 0.13 away from zero, and balance -0.004 gives
        // 0.00.
        T.SetSecurityName("Acme Corp");
        T.SetTicker("ACME");
        T.SetQuantity(3);
        T.SetPrice(1.23455);
        T.SetCommission(-0.00004);
        T.SetAmountIn(0.125);
        T.SetBalance(-0.004);
    } else if (name == "texts") {
        T.SetPayee("Grocer");
        T.SetMemo("weekly");
        T.SetRawCategory("Food");
        T.SetRawClass("Home");
        T.SetCheckNum("1001");
        T.SetCleared("X");
        T.SetTransType("DEBIT");
        T.SetReference("ABC-1");
    }
    return c;
}

}  // namespace

class TestGrid : public QObject {
    Q_OBJECT

private slots:
    void init() { TTestHome::ResetDataFolder(); }
    void cleanup() { ParsedTransactionShutdown(); }

    // Each column's caption, side of alignment and width in units of 13 pixels, in the window's
    // order.
    void columnsInOrderWithAlignmentAndWidth() {
        struct TColumn {
            const char* Caption;
            bool Right;
            int Units;
        };
        const TColumn expected[] = {{"Row #", true, 5},
                                    {"Date", false, 7},
                                    {"Amount", true, 7},
                                    {"Deposit", true, 7},
                                    {"Withdrawal", true, 7},
                                    {"Payee", false, 11},
                                    {"Memo", false, 12},
                                    {"Category", false, 6},
                                    {"Class", false, 6},
                                    {"Check #", false, 4},
                                    {"Currency", false, 7},
                                    {"Address", false, 10},
                                    {"Cleared", false, 4},
                                    {"Reimburse", false, 4},
                                    {"Investment Action", false, 4},
                                    {"Security ID", false, 4},
                                    {"Security Name", false, 4},
                                    {"Ticker", false, 4},
                                    {"Price", true, 6},
                                    {"Quantity of Shares", true, 10},
                                    {"Commission", true, 10},
                                    {"DEBIT/CREDIT", false, 5},
                                    {"Account Name", false, 12},
                                    {"Unique Trans. ID", false, 8},
                                    {"Bank ID", false, 6},
                                    {"Account #", false, 12},
                                    {"Account Type", false, 12},
                                    {"Balance", true, 8},
                                    {"Initiated", false, 6},
                                    {"Settle Date", false, 6},
                                    {"Trade Date", false, 6},
                                    {"Split 1", true, 10},
                                    {"Split Category 1", true, 10},
                                    {"Split 2", true, 10},
                                    {"Split Category 2", true, 10},
                                    {"Split 3", true, 10},
                                    {"Split Category 3", true, 10},
                                    {"Split 4", true, 10},
                                    {"Split Category 4", true, 10}};
        TRecordedDialogs dialogs;
        TfmMain window;
        const auto& model = window.GridModel();
        auto* grid = window.findChild<QTableView*>(QStringLiteral("grTransactions"));
        // The model and the caption list both hold 39 columns, the length of expected.
        QCOMPARE(model.columnCount(), 39);
        QCOMPARE(window.ColumnNames.size(), 39);
        for (int i = 0; i < 39; ++i) {
            const TColumn& column = expected[i];
            const QString where = QStringLiteral("column %1 %2").arg(i).arg(column.Caption);
            QVERIFY2(model.headerData(i, Qt::Horizontal).toString() == column.Caption,
                     qPrintable(where));
            QVERIFY2(window.ColumnNames[i] == column.Caption, qPrintable(where));
            QVERIFY2(
                model.ColumnAlignment(i) == (column.Right ? Qt::AlignTrailing : Qt::AlignLeading),
                qPrintable(where));
            // Width is Units * 13, so Row # with 5 units is 65 pixels wide.
            QVERIFY2(grid->columnWidth(i) == column.Units * 13, qPrintable(where));
        }
        // Amount has 7 units, so the width is 7 * 13 = 91.
        QCOMPARE(grid->columnWidth(3), 91);  // Deposit takes Amount's width
    }

    void gridIsConfiguredAsDesigned() {
        TRecordedDialogs dialogs;
        TfmMain window;
        auto* grid = window.findChild<QTableView*>(QStringLiteral("grTransactions"));
        // Rows are 21 pixels high and are selected whole.
        QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 21);
        QVERIFY(grid->alternatingRowColors());
        QVERIFY(grid->showGrid());
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(grid->tabKeyNavigation());
        QVERIFY(grid->horizontalHeader()->sectionsClickable());
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        // A new window has no rows until statements are loaded.
        QCOMPARE(window.GridModel().rowCount(), 0);
    }

    // Each row names a MakeCase scenario, a column caption and the text expected in that column.
    void cellTexts_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("in: Amount") << "in 12.5"
                                    << "Amount"
                                    << "12.50";
        QTest::newRow("in: Deposit") << "in 12.5"
                                     << "Deposit"
                                     << "12.50";
        QTest::newRow("in: Withdrawal") << "in 12.5"
                                        << "Withdrawal"
                                        << "";
        QTest::newRow("in: Balance") << "in 12.5"
                                     << "Balance"
                                     << "0.00";
        QTest::newRow("out: Amount") << "out 12.5"
                                     << "Amount"
                                     << "-12.50";
        QTest::newRow("out: Deposit") << "out 12.5"
                                      << "Deposit"
                                      << "";
        QTest::newRow("out: Withdrawal") << "out 12.5"
                                         << "Withdrawal"
                                         << "12.50";
        // With neither a deposit nor a withdrawal, Amount and Balance read 0.00 and Deposit stays
        // empty.
        QTest::newRow("nothing: Amount") << "nothing"
                                         << "Amount"
                                         << "0.00";
        QTest::newRow("nothing: Balance") << "nothing"
                                          << "Balance"
                                          << "0.00";
        QTest::newRow("nothing: Deposit") << "nothing"
                                          << "Deposit"
                                          << "";
        // Date zero shows as 1899-12-30, the first day of the day count.
        QTest::newRow("zero date") << "nothing"
                                   << "Date"
                                   << "1899-12-30";
        QTest::newRow("zero settle date") << "nothing"
                                          << "Settle Date"
                                          << "1899-12-30";
        QTest::newRow("no account: Currency") << "nothing"
                                              << "Currency"
                                              << "";
        QTest::newRow("no account: Account #") << "nothing"
                                               << "Account #"
                                               << "";
        // A missing split amount shows 0.00, while its category stays empty.
        QTest::newRow("no splits: Split 1") << "nothing"
                                            << "Split 1"
                                            << "0.00";
        QTest::newRow("no splits: Split Category 4") << "nothing"
                                                     << "Split Category 4"
                                                     << "";
        QTest::newRow("split 1") << "two splits"
                                 << "Split 1"
                                 << "-10.00";
        QTest::newRow("split category 1") << "two splits"
                                          << "Split Category 1"
                                          << "Food";
        QTest::newRow("split 2") << "two splits"
                                 << "Split 2"
                                 << "-2.50";
        QTest::newRow("split category 2") << "two splits"
                                          << "Split Category 2"
                                          << "Fuel";
        QTest::newRow("missing split 3") << "two splits"
                                         << "Split 3"
                                         << "0.00";
        QTest::newRow("row number") << "dated"
                                    << "Row #"
                                    << "7";
        QTest::newRow("date keeps the day") << "dated"
                                            << "Date"
                                            << "2021-03-07";
        QTest::newRow("initiated follows date") << "dated"
                                                << "Initiated"
                                                << "2021-03-07";
        QTest::newRow("settle date") << "dated"
                                     << "Settle Date"
                                     << "2021-03-09";
        QTest::newRow("trade date") << "dated"
                                    << "Trade Date"
                                    << "2020-12-31";
        // Price and quantity show four decimals; money shows two.
        QTest::newRow("price, 4 decimals") << "investment"
                                           << "Price"
                                           << "1.2346";
        QTest::newRow("quantity") << "investment"
                                  << "Quantity of Shares"
                                  << "3.0000";
        QTest::newRow("tiny negative has no minus") << "investment"
                                                    << "Commission"
                                                    << "0.0000";
        QTest::newRow("half away from zero") << "investment"
                                             << "Amount"
                                             << "0.13";
        QTest::newRow("balance rounding to zero") << "investment"
                                                  << "Balance"
                                                  << "0.00";
        QTest::newRow("ticker") << "investment"
                                << "Ticker"
                                << "ACME";
        QTest::newRow("security name") << "investment"
                                       << "Security Name"
                                       << "Acme Corp";
        QTest::newRow("payee") << "texts"
                               << "Payee"
                               << "Grocer";
        QTest::newRow("memo") << "texts"
                              << "Memo"
                              << "weekly";
        QTest::newRow("category") << "texts"
                                  << "Category"
                                  << "Food";
        QTest::newRow("class") << "texts"
                               << "Class"
                               << "Home";
        QTest::newRow("check number") << "texts"
                                      << "Check #"
                                      << "1001";
        QTest::newRow("cleared") << "texts"
                                 << "Cleared"
                                 << "X";
        QTest::newRow("debit/credit") << "texts"
                                      << "DEBIT/CREDIT"
                                      << "DEBIT";
        QTest::newRow("unique id") << "texts"
                                   << "Unique Trans. ID"
                                   << "ABC-1";
    }
    void cellTexts() {
        QFETCH(QString, scenario);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        // Default format settings for the case, whatever the machine's locale.
        TFormatSettingsGuard guard{TFormatSettings{}};
        TRecordedDialogs dialogs;
        TfmMain window;
        TCase c = MakeCase(scenario);
        const int column = ColumnIndex(window, caption);
        QVERIFY(column >= 0);
        // The window's text comes straight from the transaction, before the window owns it.
        QCOMPARE(window.GetTransactionValue(column, *c.T), text);
        // The grid shows the same text through its model.
        window.AddTransactionCallback(std::move(c.T));
        // Adding a transaction leaves the model's row count alone; it is set here so that row 0
        // exists.
        window.GridModel().SetRowCount(1);
        QCOMPARE(window.GridModel().data(window.GridModel().index(0, column)).toString(), text);
    }

    void decimalCommaLocale() {
        TFormatSettings settings;
        settings.DecimalSeparator = ',';
        settings.ThousandSeparator = '.';
        TFormatSettingsGuard guard(settings);
        TRecordedDialogs dialogs;
        TfmMain window;
        TCase c = MakeCase("in 12.5");
        c.T->SetPrice(1234.5);
        // The decimal comma is used, but no thousand separator appears in 1234,5000.
        QCOMPARE(window.GetTransactionValue(ColumnIndex(window, "Amount"), *c.T), "12,50");
        QCOMPARE(window.GetTransactionValue(ColumnIndex(window, "Price"), *c.T), "1234,5000");
    }

    void positionWithoutColumnGivesEmptyText() {
        TRecordedDialogs dialogs;
        TfmMain window;
        TCase c = MakeCase("in 12.5");
        // 39 is one past the last column and -1 is no column; both give an empty string.
        QCOMPARE(window.GetTransactionValue(39, *c.T), QString());
        QCOMPARE(window.GetTransactionValue(-1, *c.T), QString());
        // grTransactionsGetValue takes the column, then the row; with no rows, row 0 throws
        // out_of_range.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, window.grTransactionsGetValue(0, 0));
    }

    void modelPassesTheItemModelTester() {
        TRecordedDialogs dialogs;
        std::vector<std::unique_ptr<TParsedTransaction>> parts;
        TfmMain window;
        // The tester checks the model's answers against Qt's rules while rows are added and
        // cleared.
        QAbstractItemModelTester tester(&window.GridModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (int i = 0; i < 5; ++i) {
            // Odd i gives a plain deposit and even i a split, so row 1 holds a deposit.
            TCase c = MakeCase(i % 2 ? "in 12.5" : "two splits");
            c.T->SetRow(i + 1);
            // The parts move out before c is destroyed at the end of the loop body, because the
            // window keeps their parents.
            for (auto& part : c.Parts) parts.push_back(std::move(part));
            window.AddTransactionCallback(std::move(c.T));
        }
        window.GridModel().SetRowCount(static_cast<int>(window.transactions.size()));
        QCOMPARE(window.GridModel().rowCount(), 5);
        // Row 4 was given the row number i + 1 = 5.
        QCOMPARE(window.GridModel().data(window.GridModel().index(4, 0)).toString(), "5");
        // Column 2, Amount, is aligned to the trailing side.
        QCOMPARE(window.GridModel()
                         .data(window.GridModel().index(1, 2), Qt::TextAlignmentRole)
                         .value<Qt::Alignment>() &
                     Qt::AlignHorizontal_Mask,
                 Qt::AlignTrailing);
        // Clearing empties both the window's list and the model's rows.
        window.ClearListView();
        QCOMPARE(window.GridModel().rowCount(), 0);
        QVERIFY(window.transactions.empty());
    }

    void modelShowsTheListItIsGiven() {
        // No window: the model reads the list it was handed and asks its function for the text.
        TTransactionGridModel::TTransactionList list;
        std::vector<std::pair<int, std::string>> asked;
        // The model asks this function for each cell's text; the function records what was asked.
        TTransactionGridModel model(list, [&](int Col, TParsedTransaction& T) {
            asked.emplace_back(Col, T.Payee());
            return QStringLiteral("%1:%2").arg(Col).arg(QString::fromStdString(T.Payee()));
        });
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.AddColumn(QStringLiteral("Row #"), Qt::AlignTrailing, 65);
        model.AddColumn(QStringLiteral("Payee"), Qt::AlignLeading, 143);
        for (const char* payee : {"Grocer", "Garage"}) {
            auto T = std::make_unique<TParsedTransaction>();
            T->SetPayee(payee);
            list.push_back(std::move(T));
        }
        model.SetRowCount(static_cast<int>(list.size()));
        // Drops the calls made while the tester checked the model, so only the next request is
        // counted.
        asked.clear();
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("1:Garage"));
        // One request reads one cell: column 1 of row 1's transaction.
        QCOMPARE(asked, (std::vector<std::pair<int, std::string>>{{1, "Garage"}}));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Payee"));
        // Later changes of the list show without copying anything into the model.
        list[0]->SetPayee("Baker");
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("0:Baker"));
        // Rows go to zero before the list empties, so the model never reports a row the list
        // lacks.
        model.SetRowCount(0);
        list.clear();
    }

    void changeAmountSignTwiceRestores() {
        TRecordedDialogs dialogs;
        TfmMain window;
        TCase split = MakeCase("two splits");
        TParsedTransaction* parent = split.T.get();
        window.AddTransactionCallback(std::move(split.T));
        TCase in = MakeCase("in 12.5");
        TParsedTransaction* plain = in.T.get();
        window.AddTransactionCallback(std::move(in.T));
        window.GridModel().SetRowCount(2);

        // The click flips every sign: the plain deposit becomes a withdrawal of 12.5, the split
        // parent's -12.5 becomes a deposit, and each part is negated.
        Part<QPushButton>(window, "btChangeAmountSign").click();
        QCOMPARE(plain->AmountIn(), 0.0);
        QCOMPARE(plain->AmountOut(), 12.5);
        QCOMPARE(parent->AmountIn(), 12.5);
        QCOMPARE(split.Parts[0]->GetSplitAmount(), 10.0);
        QCOMPARE(split.Parts[1]->GetSplitAmount(), 2.5);
        // Column 2, Amount, of row 1, the plain transaction, now reads -12.50.
        QCOMPARE(window.grTransactionsGetValue(2, 1), QStringLiteral("-12.50"));

        // A second click restores every value.
        Part<QPushButton>(window, "btChangeAmountSign").click();
        QCOMPARE(plain->AmountIn(), 12.5);
        QCOMPARE(plain->AmountOut(), 0.0);
        QCOMPARE(parent->AmountOut(), 12.5);
        QCOMPARE(split.Parts[0]->GetSplitAmount(), -10.0);
        QCOMPARE(split.Parts[1]->GetSplitAmount(), -2.5);
        // split is declared after window, so it is destroyed first and frees its parts; clearing
        // the list here removes the parent that points to them before that happens.
        window.ClearListView();
    }

    void tickersFilledFromTheRegistry() {
        // The lookup matches the registered name regardless of case, so "acme corp" gets ACME.
        RegisterSecurityLookup("Acme Corp", "ACME", "Stock");
        TRecordedDialogs dialogs;
        TfmMain window;
        auto named = std::make_unique<TParsedTransaction>();
        named->SetSecurityName("acme corp");
        TParsedTransaction* needsTicker = named.get();
        auto kept = std::make_unique<TParsedTransaction>();
        kept->SetSecurityName("Acme Corp");
        kept->SetTicker("OWN");
        TParsedTransaction* hasTicker = kept.get();
        window.AddTransactionCallback(std::move(named));
        window.AddTransactionCallback(std::move(kept));
        // A null transaction is not added to the list.
        window.AddTransactionCallback(nullptr);  // ignored
        QCOMPARE(window.transactions.size(), size_t{2});
        // Fills a ticker only where none is set, so OWN stays.
        window.PopulateMoreTransactionDetails();
        QCOMPARE(QString::fromStdString(needsTicker->Ticker()), QStringLiteral("ACME"));
        QCOMPARE(QString::fromStdString(hasTicker->Ticker()), QStringLiteral("OWN"));
    }

    void securityIdsKeptWhenTheListLacksTheSecurity() {
        // An investment statement whose second trade names a security its list lacks. OFX
        // transactions carry no security name; the listed one gets its name on delivery.
        const std::string text = R"(<OFX><INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS>
<INVACCTFROM><BROKERID>b<ACCTID>1</INVACCTFROM><INVTRANLIST>
<BUYSTOCK><INVBUY><INVTRAN><FITID>1</INVTRAN><SECID><UNIQUEID>111<UNIQUEIDTYPE>CUSIP</SECID>
<UNITS>2<TOTAL>-10</INVBUY></BUYSTOCK>
<BUYSTOCK><INVBUY><INVTRAN><FITID>2</INVTRAN><SECID><UNIQUEID>999<UNIQUEIDTYPE>CUSIP</SECID>
<UNITS>3<TOTAL>-30</INVBUY></BUYSTOCK>
</INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>
<SECLISTMSGSRSV1><SECLIST><STOCKINFO><SECINFO><SECID><UNIQUEID>111<UNIQUEIDTYPE>CUSIP</SECID>
<SECNAME>Acme Corp</SECINFO></STOCKINFO></SECLIST></SECLISTMSGSRSV1></OFX>)";
        TRecordedDialogs dialogs;
        TfmMain window;
        // Parses the statement and passes each transaction to the window, as loading would.
        const int count = TParserHelper::GetImportTransactions(
            TTextLines(text), "invest.ofx", nullptr,
            [&](std::unique_ptr<TParsedTransaction> T) {
                window.AddTransactionCallback(std::move(T));
            },
            nullptr, nullptr, nullptr, "m/d/y", std::string());
        QCOMPARE(count, 2);
        window.PopulateMoreTransactionDetails();
        const int id = ColumnIndex(window, QStringLiteral("Security ID"));
        const int name = ColumnIndex(window, QStringLiteral("Security Name"));
        QCOMPARE(window.grTransactionsGetValue(id, 0), QStringLiteral("111"));
        QCOMPARE(window.grTransactionsGetValue(name, 0), QStringLiteral("Acme Corp"));
        // The unlisted trade keeps its id 999 and its id type CUSIP, but gets no name.
        QCOMPARE(window.grTransactionsGetValue(id, 1), QStringLiteral("999"));
        QCOMPARE(QString::fromStdString(window.transactions[1]->SecurityType()),
                 QStringLiteral("CUSIP"));
        QCOMPARE(window.grTransactionsGetValue(name, 1), QString());
        window.ClearListView();
    }

    void changeDateFormatAdvancesAndClears() {
        TRecordedDialogs dialogs;
        TDateHelperGuard guard(2024, 2024);
        TDateHelper::SetConfirmedDateFormat("");  // no date proved an order
        TfmMain window;
        auto* order = window.findChild<QComboBox*>(QStringLiteral("cbQIFDateFormat"));
        // Index 1 is the second order; ChangeDateFormat moves to the next order and drops the
        // loaded transactions and rows.
        order->setCurrentIndex(1);
        window.AddTransactionCallback(std::make_unique<TParsedTransaction>());
        window.GridModel().SetRowCount(1);
        window.ChangeDateFormat();
        QCOMPARE(order->currentIndex(), 2);
        // Changing the order dropped the loaded transaction and the grid's row.
        QVERIFY(window.transactions.empty());
        QCOMPARE(window.GridModel().rowCount(), 0);
        window.ChangeDateFormat();
        QCOMPARE(order->currentIndex(), 0);  // after Y/M/D comes M/D/Y again
        // With no order chosen, the cycle starts at the first, index 0.
        order->setCurrentIndex(-1);
        window.ChangeDateFormat();
        QCOMPARE(order->currentIndex(), 0);
        // A date proved an order: that order is kept, whatever came before.
        TDateHelper::SetConfirmedDateFormat("y/m/d");
        window.ChangeDateFormat();
        QCOMPARE(order->currentIndex(), 2);
        window.ChangeDateFormat();
        // Another call keeps y/m/d.
        QCOMPARE(order->currentIndex(), 2);
    }

    void shutdownOrderFreesWindowListThenAccounts() {
        TRecordedDialogs dialogs;
        {
            TfmMain window;
            // Created together with a new account; HandOver gives the owning pointer that the
            // window's list takes.
            auto* first = new TParsedTransaction("Checking", "a.ofx");
            TParsedAccount* account = first->Account();
            account->AccountName() = "Main";
            account->Currency() = "EUR";
            window.AddTransactionCallback(first->HandOver());
            for (int i = 0; i < 2; ++i)
                window.AddTransactionCallback((new TParsedTransaction(account))->HandOver());
            QCOMPARE(AllAccounts().size(), size_t{1});
            TParsedTransaction& T = *window.transactions.front();
            QCOMPARE(window.GetTransactionValue(ColumnIndex(window, "Account Name"), T), "Main");
            QCOMPARE(window.GetTransactionValue(ColumnIndex(window, "Currency"), T), "EUR");
        }  // the program's order: the window and its list first ...
        // The window is gone, but its account stays registered until ParsedTransactionShutdown.
        QCOMPARE(AllAccounts().size(), size_t{1});
        ParsedTransactionShutdown();  // ... then the accounts still registered
        QVERIFY(AllAccounts().empty());
    }

    void prepareTransactionListTakesTheFirst() {
        TRecordedDialogs dialogs;
        TfmMain window;
        for (int i = 0; i < 5; ++i)
            window.AddTransactionCallback(std::make_unique<TParsedTransaction>());
        // A count n gives the first n transactions in order; 0 or a negative count gives all of
        // them, and the window's list is left unchanged.
        QCOMPARE(window.PrepareTransactionList(2).size(), size_t{2});
        QCOMPARE(window.PrepareTransactionList(2)[1], window.transactions[1].get());
        QCOMPARE(window.PrepareTransactionList(0).size(), size_t{5});
        QCOMPARE(window.PrepareTransactionList(-3).size(), size_t{5});
        QCOMPARE(window.transactions.size(), size_t{5});
    }

private:
    // Finds a child by object name; a missing one stops the program with qFatal instead of
    // returning null.
    template <class T>
    static T& Part(QObject& window, const char* name) {
        T* part = window.findChild<T*>(QString::fromLatin1(name));
        if (!part) qFatal("no component %s", name);
        return *part;
    }
};

// Provides main with a temporary home, cancelled dialogs and the application object; the settings
// store is finalized after the run.
TARNWICK_APP_TEST_MAIN(TestGrid)
#include "tst_grid.moc"
