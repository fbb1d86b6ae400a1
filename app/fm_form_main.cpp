#include "fm_form_main.h"

#include "ui_fm_form_main.h"

#include "DateHelper.h"
#include "DateUtils.h"
#include "OFXParser.h"
#include "ParsedTransactionColumnNames.h"
#include "ParserHelper.h"
#include "QtBridge.h"
#include "TransactionPrinter.h"
#include "settings_helper.h"
#include "u_browse_url.h"
#include "utils_fm.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>

namespace {

constexpr int kDesignedWidth = 812;
constexpr int kDesignedHeight = 539;
constexpr int kPixelsPerWidthUnit = 13;

const QString kOpenDialogTitle = QStringLiteral("Please select a bank file to convert");
const QString kSaveDialogTitle = QStringLiteral("Please select folder and filename to save");
const QString kOpenDialogFilter =
    QStringLiteral("(Bank files)|*.qfx;*.qbo;*.ofx;*.qif;*.ofc;*.aso|(All Files) *.*|*.*");

} // namespace

// ---- grid model ----

TTransactionGridModel::TTransactionGridModel(TfmMain& window)
    : QAbstractTableModel(&window), FWindow(window) {}

int TTransactionGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FRowCount;
}

int TTransactionGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TTransactionGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FRowCount ||
        index.column() >= static_cast<int>(FColumns.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (static_cast<size_t>(index.row()) >= FWindow.transactions.size())
            return {};
        return FWindow.grTransactionsGetValue(index.column(), index.row());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns[index.column()].Alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TTransactionGridModel::headerData(int section, Qt::Orientation orientation,
                                           int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(FColumns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return FColumns[section].Header;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(FColumns[section].Alignment | Qt::AlignVCenter);
    case Qt::SizeHintRole:
        return QSize(FColumns[section].Width, 21);
    default:
        return {};
    }
}

void TTransactionGridModel::SetRowCount(int value) {
    if (value == FRowCount)
        return;
    // A reset costs the same for ten rows as for a million: the view asks only for what it paints.
    beginResetModel();
    FRowCount = value;
    endResetModel();
}

void TTransactionGridModel::AddColumn(const QString& header, Qt::Alignment alignment, int width) {
    const int column = static_cast<int>(FColumns.size());
    beginInsertColumns(QModelIndex(), column, column);
    FColumns.push_back(TColumn{header, alignment, width});
    endInsertColumns();
}

void TTransactionGridModel::Repaint() {
    if (FRowCount > 0 && !FColumns.empty())
        emit dataChanged(index(0, 0), index(FRowCount - 1, static_cast<int>(FColumns.size()) - 1),
                         {Qt::DisplayRole});
}

// ---- window ----

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TfmMain>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmMain"));

    // The source view asks for "Courier New"; where that family is missing the system's
    // fixed-width font stands in, not a proportional default.
    if (!QFontInfo(ui->meSource->font()).fixedPitch()) {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPointSizeF(ui->meSource->font().pointSizeF());
        ui->meSource->setFont(fixed);
    }
    ui->meSource->SetWordWrap(true);

    FGridModel = new TTransactionGridModel(*this);
    ui->grTransactions->setModel(FGridModel);
    ui->grTransactions->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ui->grTransactions->verticalHeader()->setDefaultSectionSize(21);
    ui->grTransactions->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui->grTransactions->horizontalHeader()->setSectionsClickable(true);
    ui->grTransactions->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // Nothing chosen in the never-shown choice lists until a setting or a handler picks one.
    ui->cbSourceCSVPDFDateFormat->setCurrentIndex(-1);

    OpenDialog1.Title = kOpenDialogTitle;
    OpenDialog1.AllowMultiSelect = true;
    SaveDialog1.Title = kSaveDialogTitle;
    SaveDialog1.OverwritePrompt = true;

    // Every handler the toolkit calls reports its own errors (see ReportingErrors).
    const auto bind = [this](auto* sender, auto signal, void (TfmMain::*handler)()) {
        connect(sender, signal, this, ReportingErrors([this, handler] { (this->*handler)(); }));
    };
    bind(ui->btBrowse, &QPushButton::clicked, &TfmMain::btBrowseClick);
    bind(ui->btPrint, &QPushButton::clicked, &TfmMain::btPrintClick);
    bind(ui->btSave, &QPushButton::clicked, &TfmMain::btSaveClick);
    bind(ui->btCopy, &QPushButton::clicked, &TfmMain::btCopyClick);
    bind(ui->btChangeAmountSign, &QPushButton::clicked, &TfmMain::btChangeAmountSignClick);
    bind(ui->MenuItem5, &QAction::triggered, &TfmMain::MenuItem5Click);
    bind(ui->MenuItem6, &QAction::triggered, &TfmMain::MenuItem6Click);
    bind(ui->MenuItem2, &QAction::triggered, &TfmMain::MenuItem2Click);
    bind(ui->cbEncoding, &QComboBox::currentIndexChanged, &TfmMain::cbEncodingChange);
    bind(ui->cbOFXEncoding, &QComboBox::currentIndexChanged, &TfmMain::cbEncodingChange);
    bind(ui->cbSourceCSVPDFDateFormat, &QComboBox::currentIndexChanged,
         &TfmMain::cbSourceCSVPDFDateFormatChange);
    bind(ui->ckSwitchPayeeMemo, &QCheckBox::toggled, &TfmMain::ckSwitchPayeeMemoChange);
    bind(ui->ckOFXDuplicatePayeeMemo, &QCheckBox::toggled, &TfmMain::ckOFXDuplicatePayeeMemoChange);
    bind(ui->ckProcessAsIs, &QCheckBox::clicked, &TfmMain::ckProcessAsIsClick);

    FormCreate();
}

TfmMain::~TfmMain() { FormDestroy(); }

void TfmMain::FormCreate() {
    // 1-3: the year box spans the last twenty years; the change handler stays off until step 16.
    FirstTime = false;
    disconnect(ui->edDefaultYear, nullptr, this, nullptr);
    const int currentYear = QDate::currentDate().year();
    ui->edDefaultYear->setMaximum(currentYear);
    ui->edDefaultYear->setMinimum(currentYear - 20);
    DefaultYear() = currentYear;
    ui->edDefaultYear->setValue(DefaultYear());

    // 4-5
    ColumnNames.clear();
    PopulateColumnsAndMappings();
    PopulateGridColumns();

    // 6
    ui->btPrint->show();
    ui->paOUT->hide();
    ui->Scrollbox1->hide();
    ui->btSave->hide();
    ui->btChangeAmountSign->hide();
    ui->tcMain->setTabVisible(ui->tcMain->indexOf(ui->tsIssues), false);
    for (QWidget* panel : {ui->paOutputFormat, ui->paOutputDateFormats, ui->paQIFTarget,
                           ui->paCurrency, ui->paBalance, ui->paOFXVersion})
        panel->hide();
    ui->paQIFDateFormat->setVisible(true);

    // 7-8. A settings file that cannot be written is reported, and the window starts with the
    // defaults instead of failing to open.
    ReportingErrors([] { InitStorage(QString::fromLatin1(ProductName)); })();
    setWindowTitle(QString::fromLatin1(ProductName) + QStringLiteral(" (") + GetVersion() +
                   QLatin1Char(')'));

    // 9-10
    ClearListView();
    FGridModel->SetRowCount(0);

    // 11
    OpenDialog1.Filter = kOpenDialogFilter;
    OpenDialog1.FilterIndex = 0;

    // 12
    for (QWidget* widget : {ui->paQIFTarget, ui->paSourceCSVPDFDates, ui->paOFXVersion,
                            static_cast<QWidget*>(ui->grCountry), ui->paCurrency,
                            static_cast<QWidget*>(ui->btCopy), static_cast<QWidget*>(ui->Scrollbox1),
                            static_cast<QWidget*>(ui->Splitter1)})
        widget->hide();

    // 13-15
    RestoreSettings();
    ui->paEncoding->hide();
    RestoreGeometry();

    // 16
    FirstTime = true;
    connect(ui->edDefaultYear, &QSpinBox::valueChanged, this,
            ReportingErrors([this] { edDefaultYearChange(); }));
    // The event loop is idle when it is about to wait for events.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TfmMain::AppIdle,
                Qt::UniqueConnection);
}

void TfmMain::RestoreSettings() {
    TStorage& storage = Storage();

    // a
    const QString loadPath = storage.ReadString(QStringLiteral("loadpath"), QString());
    if (loadPath.isEmpty()) {
        OpenDialog1.InitialDir = GetDownloadsFolder();
    } else {
        OpenDialog1.InitialDir = ExtractFilePath(loadPath);
        OpenDialog1.FileName = ExtractFileName(loadPath);
    }

    // b
    const QString savePath = storage.ReadString(QStringLiteral("savepath"), QString());
    SaveDialog1.InitialDir = ExtractFilePath(savePath);
    SaveDialog1.FileName = ExtractFileName(savePath);

    // c
    // Read as a whole number like every stored number; empty or not a number counts as -1.
    int position = storage.ReadInteger(QStringLiteral("qifdateformat"), -1);
    if (position == -1)
        position = TDateHelper::GetDateFormatIndex("");
    if (position < 0 || position > 2)
        position = 0;
    ui->cbQIFDateFormat->setCurrentIndex(position);

    // d-h
    const auto restoreCheck = [&storage](const char* key, QCheckBox* box) {
        box->setChecked(storage.ReadBoolean(QString::fromLatin1(key), box->isChecked()));
    };
    restoreCheck("firstrowheader", ui->ckFirstRowColumnNames);
    restoreCheck("OpenAfterSave", ui->ckOpenAfterSave);
    restoreCheck("nobodydetection", ui->ckProcessAsIs);
    restoreCheck("generateuniquereferences", ui->ckGenerateUniqueReferences);
    restoreCheck("switchpayeedescription", ui->ckSwitchPayeeMemo);

    // i: the letter case counts; anything but the two other names is the United States.
    const QString country = storage.ReadString(QStringLiteral("country"), QStringLiteral("USA"));
    if (country == QLatin1String("Canada"))
        ui->rbCanada->setChecked(true);
    else if (country == QLatin1String("Other"))
        ui->rbOtherCountry->setChecked(true);
    else
        ui->rbUS->setChecked(true);
}

void TfmMain::RestoreGeometry() {
    TStorage& storage = Storage();
    const int width = storage.ReadInteger(QStringLiteral("formwidth"), 0);
    if (width == 0) {
        resize(kDesignedWidth, kDesignedHeight);
        const QScreen* current = screen();
        if (current)
            move(current->availableGeometry().center() -
                 QPoint(kDesignedWidth / 2, kDesignedHeight / 2));
    } else {
        resize(width, storage.ReadInteger(QStringLiteral("formheight"), height()));
        const int left = storage.ReadInteger(QStringLiteral("formleft"), x());
        move(left, storage.ReadInteger(QStringLiteral("formtop"), y()));
    }
    if (storage.ReadBoolean(QStringLiteral("Maximized"), isMaximized()))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfmMain::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    // A settings file that cannot be written is reported; closing goes on all the same.
    ReportingErrors([this, &canClose] { FormCloseQuery(canClose); })();
    event->setAccepted(canClose);
}

void TfmMain::FormCloseQuery(bool& CanClose) {
    (void)CanClose;
    TStorage& storage = Storage();
    storage.WriteString(QStringLiteral("loadpath"), OpenDialog1.FileName);
    storage.WriteString(QStringLiteral("savepath"), SaveDialog1.FileName);
    storage.WriteString(QStringLiteral("qifdateformat"),
                        QString::number(ui->cbQIFDateFormat->currentIndex()));
    storage.WriteInteger(QStringLiteral("formleft"), x());
    storage.WriteInteger(QStringLiteral("formtop"), y());
    storage.WriteInteger(QStringLiteral("formwidth"), width());
    storage.WriteInteger(QStringLiteral("formheight"), height());
    storage.WriteBoolean(QStringLiteral("Maximized"), isMaximized());
    storage.WriteBoolean(QStringLiteral("firstrowheader"), ui->ckFirstRowColumnNames->isChecked());
    storage.WriteBoolean(QStringLiteral("OpenAfterSave"), ui->ckOpenAfterSave->isChecked());
    storage.WriteBoolean(QStringLiteral("generateuniquereferences"),
                         ui->ckGenerateUniqueReferences->isChecked());
    storage.WriteBoolean(QStringLiteral("switchpayeedescription"),
                         ui->ckSwitchPayeeMemo->isChecked());
    storage.WriteBoolean(QStringLiteral("nobodydetection"), ui->ckProcessAsIs->isChecked());
    storage.WriteString(QStringLiteral("country"),
                        ui->rbCanada->isChecked()         ? QStringLiteral("Canada")
                        : ui->rbOtherCountry->isChecked() ? QStringLiteral("Other")
                                                          : QStringLiteral("USA"));
    storage.Flush();
}

void TfmMain::FormDestroy() {
    FGridModel->SetRowCount(0);
    transactions.clear();
    ColumnNames.clear();
}

void TfmMain::AppIdle() {
    if (!FirstTime)
        return;
    // Cleared first: idle events keep coming while the dialog below is open.
    FirstTime = false;
    // Called from the event loop itself, outside any event: report here what would else end it.
    ReportingErrors([this] { btBrowseClick(); })();
}

QString TfmMain::OriginFileName() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/origin.txt");
}

QString TfmMain::GetVersion() {
    static const QString version =
        VersionWithOriginTag(QString::fromLatin1(BaseVersion), OriginFileName());
    return version;
}

// ---- commands ----

void TfmMain::MenuItem5Click() { ui->btBrowse->click(); }

void TfmMain::MenuItem6Click() {
    // The Convert button is never shown; File > Save is its only way in.
    btSaveClick();
}

void TfmMain::MenuItem2Click() { BrowseURL(QString::fromLatin1(OnlineHelpURL)); }

void TfmMain::btBrowseClick() {
    if (!TDialogs::Execute(TFileDialogKind::Open, OpenDialog1, this))
        return;
    ClearListView();
    for (const QString& fileName : QStringList(OpenDialog1.Files)) {
        ui->edFileName->setText(fileName);
        LoadFile(fileName);
    }
}

void TfmMain::btPrintClick() {
    // The printer and its data set are released on every path, also when printing throws.
    TTransactionPrinter printer;
    printer.AddTransactions(printer.GetDataset(), transactions, 0);
    printer.Print(QStringLiteral("REP_PARSED_TRANSACTIONS"), QString(), printer.GetDataset());
}

void TfmMain::btSaveClick() {
    const QString lastFile = ui->edFileName->text();
    SaveDialog1.InitialDir = ExtractFilePath(lastFile);
    SaveDialog1.FileName = ChangeFileExt(ExtractFileName(lastFile), QStringLiteral(".PDF"));
    // Whatever the answer, nothing is written: the dialog only remembers the name.
    (void)TDialogs::Execute(TFileDialogKind::Save, SaveDialog1, this);
}

// ---- grid columns ----

void TfmMain::PopulateColumnsAndMappings() {
    const auto add = [this](std::string_view caption, uint8_t& position) {
        ColumnNames.append(ToQString(caption));
        position = static_cast<uint8_t>(ColumnNames.size() - 1);
    };
    add(ColRowNumber, IdxRowNumber);
    add(ColDate, IdxDate);
    add(ColAmount, IdxAmount);
    add(ColDeposit, IdxDeposit);
    add(ColWithdrawal, IdxWithdrawal);
    add(ColPayee, IdxPayee);
    add(ColMemo, IdxMemo);
    add(ColCategory, IdxCategory);
    add(ColClass, IdxClass);
    add(ColCheckNumber, IdxCheckNumber);
    add(ColCurrency, IdxCurrency);
    add(ColAddress, IdxAddress);
    add(ColCleared, IdxCleared);
    add(ColReimburse, IdxReimburse);
    add(ColInvestmentAction, IdxInvestmentAction);
    add(ColSecurityID, IdxSecurityID);
    add(ColSecurityName, IdxSecurityName);
    add(ColTicker, IdxTicker);
    add(ColPrice, IdxPrice);
    add(ColQuantityOfShares, IdxQuantityOfShares);
    add(ColCommission, IdxCommission);
    add(ColDebitCredit, IdxDebitCredit);
    add(ColAccountName, IdxAccountName);
    add(ColUniqueTransID, IdxUniqueTransID);
    add(ColBankID, IdxBankID);
    add(ColAccountNumber, IdxAccountNumber);
    add(ColAccountType, IdxAccountType);
    add(ColBalance, IdxBalance);
    add(ColInitiated, IdxInitiated);
    add(ColSettleDate, IdxSettleDate);
    add(ColTradeDate, IdxTradeDate);
    add(ColSplit1, IdxSplit1);
    add(ColSplitCategory1, IdxSplitCategory1);
    add(ColSplit2, IdxSplit2);
    add(ColSplitCategory2, IdxSplitCategory2);
    add(ColSplit3, IdxSplit3);
    add(ColSplitCategory3, IdxSplitCategory3);
    add(ColSplit4, IdxSplit4);
    add(ColSplitCategory4, IdxSplitCategory4);
}

void TfmMain::PopulateGridColumns() {
    // One record for the whole loop: a caption the table does not know keeps the attributes
    // of the column before it ("Deposit" those of "Amount").
    TParsedColumnAttributes attributes;
    QHeaderView* header = ui->grTransactions->horizontalHeader();
    for (const QString& caption : ColumnNames) {
        GetParsedColumnAttributes(ToStdString(caption), attributes);
        const int width = attributes.WidthUnits * kPixelsPerWidthUnit;
        FGridModel->AddColumn(caption,
                              attributes.AlignRight ? Qt::AlignTrailing : Qt::AlignLeading, width);
        header->resizeSection(FGridModel->columnCount() - 1, width);
    }
}

QString TfmMain::grTransactionsGetValue(int Col, int Row) const {
    return GetTransactionValue(Col, *transactions.at(static_cast<size_t>(Row)));
}

namespace {

QString DateText(TDate value) { return ToQString(FormatDateTime(R"(YYYY"-"MM"-"DD)", value)); }
QString Money(double value) { return ToQString(FormatFloat("0.00;-0.00", value)); }
QString MoneyOrEmpty(double value) { return value == 0 ? QString() : Money(value); }
QString Units(double value) { return ToQString(FormatFloat("0.0000;-0.0000", value)); }

} // namespace

QString TfmMain::GetTransactionValue(int N, TParsedTransaction& T) const {
    if (N < 0 || N >= NoColumnPosition)
        return {};
    const auto is = [N](uint8_t position) { return position == N; };
    if (is(IdxRowNumber)) return QString::number(T.Row());
    if (is(IdxDate)) return DateText(T.Date());
    if (is(IdxAmount)) return Money(T.Amount());
    if (is(IdxDeposit)) return MoneyOrEmpty(T.AmountIn());
    if (is(IdxWithdrawal)) return MoneyOrEmpty(T.AmountOut());
    if (is(IdxPayee)) return ToQString(T.Payee());
    if (is(IdxMemo)) return ToQString(T.Memo());
    if (is(IdxCategory)) return ToQString(T.RawJustCategory());
    if (is(IdxClass)) return ToQString(T.RawClass());
    if (is(IdxCheckNumber)) return ToQString(T.CheckNum());
    if (is(IdxCurrency)) return ToQString(T.Currency());
    if (is(IdxAddress)) return ToQString(T.Address());
    if (is(IdxCleared)) return ToQString(T.Cleared());
    if (is(IdxReimburse)) return ToQString(T.Reimbursed());
    if (is(IdxInvestmentAction)) return ToQString(T.InvestmentAction());
    if (is(IdxSecurityID)) return ToQString(T.SecurityID());
    if (is(IdxSecurityName)) return ToQString(T.SecurityName());
    if (is(IdxTicker)) return ToQString(T.Ticker());
    if (is(IdxPrice)) return Units(T.Price());
    if (is(IdxQuantityOfShares)) return Units(T.Quantity());
    if (is(IdxCommission)) return Units(T.Commission());
    if (is(IdxDebitCredit)) return ToQString(T.TransType());
    if (is(IdxAccountName)) return ToQString(T.AccountName());
    if (is(IdxUniqueTransID)) return ToQString(T.Reference());
    if (is(IdxBankID)) return ToQString(T.BankID());
    if (is(IdxAccountNumber)) return ToQString(T.AccountID());
    if (is(IdxAccountType)) return ToQString(T.AccountRawType());
    if (is(IdxBalance)) return Money(T.Balance());
    if (is(IdxInitiated)) return DateText(T.InitiatedDate());
    if (is(IdxSettleDate)) return DateText(T.SettleDate());
    if (is(IdxTradeDate)) return DateText(T.TradeDate());
    const uint8_t splitAmounts[] = {IdxSplit1, IdxSplit2, IdxSplit3, IdxSplit4};
    const uint8_t splitCategories[] = {IdxSplitCategory1, IdxSplitCategory2, IdxSplitCategory3,
                                       IdxSplitCategory4};
    for (int32_t part = 0; part < 4; ++part) {
        if (is(splitAmounts[part])) return Money(T.GetSplitAmounts(part));
        if (is(splitCategories[part])) return ToQString(T.GetSplitCategory(part));
    }
    return {};
}

// ---- loading ----

void TfmMain::AddTransactionCallback(std::unique_ptr<TParsedTransaction> T) {
    if (T)
        transactions.push_back(std::move(T));
}

bool TfmMain::LoadingProgress(int mode, int progress) {
    (void)mode;
    (void)progress;
    return true;
}

void TfmMain::ChangeDateFormat() {
    const int next = ui->cbQIFDateFormat->currentIndex() + 1;
    ui->cbQIFDateFormat->setCurrentIndex(next > 2 ? 0 : next);
    ClearListView();
}

void TfmMain::PopulateMoreTransactionDetails() {
    for (const auto& T : transactions)
        if ((!T->SecurityName().empty() || !T->SecurityID().empty()) && T->Ticker().empty())
            T->PopulateSecurityByName();
}

std::vector<TParsedTransaction*> TfmMain::PrepareTransactionList(int limit) const {
    std::vector<TParsedTransaction*> list;
    for (const auto& T : transactions) {
        if (limit > 0 && static_cast<int>(list.size()) >= limit)
            break;
        list.push_back(T.get());
    }
    return list;
}

void TfmMain::ClearListView() {
    // The grid lets go of its rows before the transactions they show are freed.
    FGridModel->SetRowCount(0);
    transactions.clear();
    FGridModel->SetRowCount(static_cast<int>(transactions.size()));
    mappedAccounts.clear();
    accountMappingLayouts.clear();
}

void TfmMain::LoadFile(const QString& aFileName) {
    // Shared with the Source tab, which keeps showing the lines after this load lets go of them.
    auto lines = std::make_shared<TStrings>();
    if (!QFileInfo::exists(aFileName))
        TDialogs::ShowMessage(
            QStringLiteral("Please rename the file, so it does not have accented characters."), this);
    const bool failed = !LoadLinesDetectingBOM(aFileName, *lines);
    if (failed && !LoadLinesSystemCodePage(aFileName, *lines))
        lines->clear();
    if (lines->empty() && !LoadLinesAnsi(aFileName, *lines)) {
        TDialogs::ShowMessage(QStringLiteral("Could not load file ") + aFileName, this);
        return;
    }
    TOFXParser::MakeSplitTransactionsSeparate(true);
    ui->meSource->SetLines(lines);
    const int count = ImportLines(*lines, aFileName);
    PopulateMoreTransactionDetails();
    if (count > 0)
        FGridModel->SetRowCount(static_cast<int>(transactions.size()));
}

TfmMain::TImportRoutine& TfmMain::ImportRoutine() {
    static TImportRoutine routine = &TParserHelper::GetImportTransactions;
    return routine;
}

int TfmMain::ImportLines(const TStrings& lines, const QString& aFileName) {
    return ImportRoutine()(
        lines, ToStdString(aFileName),
        [this](int32_t mode, int32_t progress) { return LoadingProgress(mode, progress); },
        [this](std::unique_ptr<TParsedTransaction> T) { AddTransactionCallback(std::move(T)); },
        nullptr, nullptr, [this] { ChangeDateFormat(); },
        TDateHelper::GetDateFormatByIndex(ui->cbQIFDateFormat->currentIndex()), std::string());
}

void TfmMain::btChangeAmountSignClick() {
    // One repaint for the whole change, also when it stops part-way.
    struct TRepaintAtEnd {
        TTransactionGridModel& Model;
        ~TRepaintAtEnd() { Model.Repaint(); }
    } repaint{*FGridModel};
    for (const auto& T : transactions) {
        const double in = T->AmountIn();
        T->SetAmountIn(T->AmountOut());
        T->SetAmountOut(in);
        TSplitList& parts = T->GetSplit();
        for (size_t i = 0; i < parts.size(); ++i)
            parts[i]->SetSplitAmount(-parts[i]->GetSplitAmount());
    }
}

void TfmMain::LoadSelectedFile(const QString& aFileName) { LoadFile(aFileName); }
void TfmMain::cbEncodingChange() {
    // The choice itself is read by nothing: the file is read again exactly as Browse reads it.
    const QString fileName = ui->edFileName->text();
    if (fileName.isEmpty())
        return;
    ClearListView();
    LoadSelectedFile(fileName);
}

void TfmMain::cbSourceCSVPDFDateFormatChange() {
    if (ui->cbSourceCSVPDFDateFormat->currentIndex() >= 0)
        TDateHelper::SetPreferredDateFormat(
            ToStdString(ui->cbSourceCSVPDFDateFormat->currentText()));
}

void TfmMain::ckSwitchPayeeMemoChange() { FGridModel->Repaint(); }

void TfmMain::ckOFXDuplicatePayeeMemoChange() { FGridModel->Repaint(); }

void TfmMain::ckProcessAsIsClick() {}

void TfmMain::edDefaultYearChange() {}

void TfmMain::btCopyClick() {}
