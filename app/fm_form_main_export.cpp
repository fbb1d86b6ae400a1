// The main window's conversion side: the Save command, the account and column mapping, the
// lists and texts built from the grid's columns, and the OFX export.
#include "app/fm_form_main.h"

#include "ui_fm_form_main.h"

#include "app/Application.h"
#include "app/QtBridge.h"
#include "app/utils_fm.h"
#include "formats/OFXExport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// The property that links a mapping control back to its row: the position of the row's account
// in mappedAccounts, or of the column's caption in ColumnNames.
constexpr const char* kTagProperty = "Tag";
constexpr int kFirstGeneratedAccountID = 10000001;

int TagOf(const QObject* control) {
    bool ok = false;
    const int tag = control ? control->property(kTagProperty).toInt(&ok) : -1;
    return ok ? tag : -1;
}

// The column of the account-mapping box: heading, rows, closing stretch.
QVBoxLayout& BoxLayout(QScrollArea& box) {
    return *static_cast<QVBoxLayout*>(box.widget()->layout());
}

}  // namespace

void TfmMain::btSaveClick() {
    // Built for the conversion this command once started; nothing reads it any more.
    (void)PrepareTransactionList(0);
    const QString lastFile = ui->edFileName->text();
    SaveDialog1.InitialDir = ExtractFilePath(lastFile);
    SaveDialog1.FileName = ChangeFileExt(ExtractFileName(lastFile), QStringLiteral(".PDF"));
    // Whatever the answer, nothing is written: the dialog only remembers the name.
    (void)TDialogs::Execute(TFileDialogKind::Save, SaveDialog1, this);
}

std::vector<TParsedTransaction*> TfmMain::PrepareTransactionList(int limit) const {
    std::vector<TParsedTransaction*> list;
    for (const auto& T : transactions) {
        if (limit > 0 && static_cast<int>(list.size()) >= limit) break;
        list.push_back(T.get());
    }
    return list;
}

// ---- account mapping ----

void TfmMain::UpdateAccountMapping() {
    // Accounts in order of first appearance of their label. Each account's label is folded
    // once, and both look-ups are hashed, so the walk stays linear in the transactions.
    std::vector<TParsedAccount*> distinct;
    std::unordered_map<std::u16string, TParsedAccount*> byLabel;
    std::unordered_map<TParsedAccount*, TParsedAccount*> mergedInto;
    for (const auto& T : transactions) {
        TParsedAccount* account = T->Account();
        if (!account) continue;  // the readers deliver none without account; nothing to map it to
        auto [merged, met] = mergedInto.try_emplace(account, account);
        if (met) {
            const QString folded = ToQString(account->AccountLabel()).toCaseFolded();
            auto [found, added] = byLabel.try_emplace(folded.toStdU16String(), account);
            if (added) distinct.push_back(account);
            merged->second = found->second;
        }
        if (merged->second != account) T->SwitchAccount(merged->second);
    }
    for (TParsedAccount* account : distinct) AddAccountMapping(account);
}

void TfmMain::AddAccountMapping(TParsedAccount* A) {
    if (!A || std::find(mappedAccounts.begin(), mappedAccounts.end(), A) != mappedAccounts.end())
        return;
    mappedAccounts.push_back(A);
    const int index = static_cast<int>(mappedAccounts.size()) - 1;

    if (!ScrollboxMap) {
        ScrollboxMap = new QScrollArea(ui->paOUT);
        ScrollboxMap->setObjectName(QStringLiteral("ScrollboxMap"));
        ScrollboxMap->setWidgetResizable(true);
        ScrollboxMap->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        ScrollboxMap->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* content = new QWidget(ScrollboxMap);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addStretch();
        ScrollboxMap->setWidget(content);
        // Fills paOUT: it takes every spare pixel of the panel's column.
        ui->paOUT->layout()->addWidget(ScrollboxMap);
        static_cast<QVBoxLayout*>(ui->paOUT->layout())->setStretchFactor(ScrollboxMap, 1);
    }
    QVBoxLayout& boxLayout = BoxLayout(*ScrollboxMap);

    auto* row = new QWidget(ScrollboxMap->widget());
    row->setObjectName(QStringLiteral("AccountMapping%1").arg(index));
    accountMappingLayouts.emplace_back(row);

    if (!AccountMappingLabel) {
        AccountMappingLabel = new QLabel(ScrollboxMap->widget());
        AccountMappingLabel->setObjectName(QStringLiteral("AccountMappingLabel"));
        AccountMappingLabel->setAlignment(Qt::AlignCenter);
        AccountMappingLabel->setContentsMargins(4, 4, 4, 0);
        // Above every row, whenever it is made.
        boxLayout.insertWidget(0, AccountMappingLabel);
    }
    // A row at the top edge goes above the rows already there, below the heading.
    boxLayout.insertWidget(1, row);

    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(6, 2, 2, 2);
    rowLayout->setSpacing(0);
    auto* label = new QLabel(ToQString(A->AccountLabel()), row);
    label->setContentsMargins(0, 0, 4, 0);
    auto* edit = new QLineEdit(row);
    auto* combo = new QComboBox(row);
    edit->setProperty(kTagProperty, index);
    combo->setProperty(kTagProperty, index);
    rowLayout->addWidget(label);
    rowLayout->addWidget(edit);
    rowLayout->addWidget(combo);
    row->setFixedHeight(label->sizeHint().height() + edit->sizeHint().height() +
                        combo->sizeHint().height() + 2);

    if (A->AccountID().empty()) A->AccountID() = std::to_string(kFirstGeneratedAccountID + index);
    edit->setText(ToQString(A->AccountID()));

    // Attached only now, so filling the row writes no target field.
    connect(edit, &QLineEdit::textChanged, this,
            ReportingErrors([this, edit] { edQIFAccountMappingChange(edit); }));
    connect(combo, &QComboBox::currentIndexChanged, this,
            ReportingErrors([this, combo] { AccountTypeMappingChange(combo); }));
}

void TfmMain::edQIFAccountMappingChange(QObject* Sender) {
    const auto* edit = qobject_cast<const QLineEdit*>(Sender);
    const int tag = TagOf(edit);
    if (tag < 0 || static_cast<size_t>(tag) >= mappedAccounts.size()) return;
    mappedAccounts[static_cast<size_t>(tag)]->TargetAccountID() = Trim(ToStdString(edit->text()));
}

void TfmMain::AccountTypeMappingChange(QObject* Sender) {
    const auto* combo = qobject_cast<const QComboBox*>(Sender);
    const int tag = TagOf(combo);
    if (tag < 0 || static_cast<size_t>(tag) >= mappedAccounts.size()) return;
    mappedAccounts[static_cast<size_t>(tag)]->TargetAccountRawType() =
        Trim(ToStdString(combo->currentText()));
}

// ---- column mapping ----

void TfmMain::CreateMappingControls() {
    const QFontMetricsF metrics(ui->Scrollbox1->font());
    int widest = 0;
    for (qsizetype i = 1; i < ColumnNames.size(); ++i)
        widest = std::max(widest,
                          static_cast<int>(std::floor(metrics.horizontalAdvance(ColumnNames[i]))));
    const int labelWidth = widest + 10;

    auto* columnLayout = static_cast<QVBoxLayout*>(ui->Scrollbox1Content->layout());
    for (qsizetype i = 1; i < ColumnNames.size(); ++i) {
        auto* row = new QWidget(ui->Scrollbox1Content);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(2, 2, 2, 2);
        rowLayout->setSpacing(0);

        auto* label = new QLabel(ColumnNames[i], row);
        label->setFixedWidth(labelWidth);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setContentsMargins(0, 0, 4, 0);

        auto* combo = new QComboBox(row);
        combo->addItem(QStringLiteral("Do not use"));
        combo->setCurrentIndex(0);
        combo->setMaxVisibleItems(20);
        combo->setProperty(kTagProperty, static_cast<int>(i));

        rowLayout->addWidget(label);
        rowLayout->addWidget(combo, 1);
        row->setFixedHeight(combo->sizeHint().height() + 2);
        // Below the rows already there, above the closing spacer.
        columnLayout->insertWidget(columnLayout->count() - 1, row);
    }
}

// ---- lists and texts from the grid's columns ----

void TfmMain::PrepareTransactionView(TParsedTransaction& T, TStrings& list,
                                     bool IncludeRowNumber) const {
    list.clear();
    for (qsizetype N = 0; N < ColumnNames.size(); ++N)
        if (N > 0 || IncludeRowNumber)
            list.push_back(ToStdString(GetTransactionValue(static_cast<int>(N), T)));
}

std::string TfmMain::PopulateTransactionLine(std::string_view c, TParsedTransaction& T,
                                             TPrepareFunction PrepareFunction) const {
    TStrings list;
    PrepareTransactionView(T, list, true);
    return join(c, list, PrepareFunction);
}

void TfmMain::TransactionColumns(TStrings& list) const {
    list.clear();
    for (int column = 0; column < FGridModel->columnCount(); ++column)
        list.push_back(ToStdString(
            FGridModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
}

void TfmMain::TransactionColumnValues(int ARow, TStrings& list) const {
    list.clear();
    for (int column = 0; column < FGridModel->columnCount(); ++column)
        list.push_back(ToStdString(grTransactionsGetValue(column, ARow)));
}

void TfmMain::ParseCallback(int stage, const std::string& stext) {
    (void)stage;
    (void)stext;
    QCoreApplication::processEvents();
}

// ---- OFX export ----

void TfmMain::PrepareOFXAccountType(TStrings& OFXLines, std::vector<TAccountTypeCode> ATypes,
                                    int TransactionLimit, int& TransactionCounter) {
    ::PrepareOFXAccountType(OFXLines, transactions, std::move(ATypes), TransactionLimit,
                            TransactionCounter);
}
