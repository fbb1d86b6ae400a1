// The main window: its creation, the settings it restores at start-up and writes at close, its
// destruction and the menu commands.
#include "app/fm_form_main.h"

#include "ui_fm_form_main.h"

#include "app/Application.h"
#include "app/QtBridge.h"
#include "app/TransactionPrinter.h"
#include "app/settings_helper.h"
#include "app/u_browse_url.h"
#include "app/utils_fm.h"
#include "formats/ParserHelper.h"
#include "model/DateHelper.h"

#include <QCloseEvent>
#include <QDate>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QScreen>

namespace {

constexpr int kDesignedWidth = 812;
constexpr int kDesignedHeight = 539;

const QString kOpenDialogTitle = QStringLiteral("Please select a bank file to convert");
const QString kSaveDialogTitle = QStringLiteral("Please select folder and filename to save");
const QString kOpenDialogFilter =
    QStringLiteral("(Bank files)|*.qfx;*.qbo;*.ofx;*.qif;*.ofc;*.aso|(All Files) *.*|*.*");

void RestoreCheck(const TStorage& storage, const QString& key, QCheckBox* box) {
    box->setChecked(storage.ReadBoolean(key, box->isChecked()));
}

}  // namespace

// The values start-up reads for the window's placement; applied only once all are read.
struct TfmMain::TRestoredGeometry {
    int Width = 0;
    int Height = 0;
    int Left = 0;
    int Top = 0;
    bool Maximized = false;
};

struct TfmMain::TSetting {
    const char* Key;
    // Position in the start-up order, which differs from the closing order.
    int RestoreStep;
    void (*Restore)(TfmMain& window, const TStorage& storage, const QString& key,
                    TRestoredGeometry& geometry);
    void (*Write)(TfmMain& window, TStorage& storage, const QString& key);
};

TfmMain::TfmMain(QWidget* parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::TfmMain>()),
      FImportRoutine(&TParserHelper::GetImportTransactions) {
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

    FGridModel = new TTransactionGridModel(
        transactions, [this](int N, TParsedTransaction& T) { return GetTransactionValue(N, T); },
        this);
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
    for (QWidget* widget :
         {ui->paQIFTarget, ui->paSourceCSVPDFDates, ui->paOFXVersion,
          static_cast<QWidget*>(ui->grCountry), ui->paCurrency, static_cast<QWidget*>(ui->btCopy),
          static_cast<QWidget*>(ui->Scrollbox1), static_cast<QWidget*>(ui->Splitter1)})
        widget->hide();

    // 13-15
    const TRestoredGeometry geometry = RestoreSettings();
    ui->paEncoding->hide();
    RestoreGeometry(geometry);

    // 16
    FirstTime = true;
    connect(ui->edDefaultYear, &QSpinBox::valueChanged, this,
            ReportingErrors([this] { edDefaultYearChange(); }));
    // AppIdle runs once the window is on screen: see paintEvent.
}

namespace {

template <size_t N, class TEntry>
constexpr bool IsOrderOfAll(const TEntry (&table)[N]) {
    for (size_t step = 0; step < N; ++step) {
        size_t found = 0;
        for (const TEntry& entry : table)
            if (entry.RestoreStep == static_cast<int>(step)) ++found;
        if (found != 1) return false;
    }
    return true;
}

}  // namespace

std::span<const TfmMain::TSetting> TfmMain::Settings() {
    using G = TRestoredGeometry;
    static constexpr TSetting table[] = {
        {"loadpath", 0,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             const QString loadPath = s.ReadString(key, QString());
             if (loadPath.isEmpty()) {
                 w.OpenDialog1.InitialDir = GetDownloadsFolder();
             } else {
                 w.OpenDialog1.InitialDir = ExtractFilePath(loadPath);
                 w.OpenDialog1.FileName = ExtractFileName(loadPath);
             }
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteString(key, w.OpenDialog1.FileName);
         }},
        {"savepath", 1,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             const QString savePath = s.ReadString(key, QString());
             w.SaveDialog1.InitialDir = ExtractFilePath(savePath);
             w.SaveDialog1.FileName = ExtractFileName(savePath);
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteString(key, w.SaveDialog1.FileName);
         }},
        {"qifdateformat", 2,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             // Read as a whole number like every stored number; empty or not a number counts
             // as -1.
             int position = s.ReadInteger(key, -1);
             if (position == -1) position = TDateHelper::GetDateFormatIndex("");
             if (position < 0 || position > 2) position = 0;
             w.ui->cbQIFDateFormat->setCurrentIndex(position);
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteString(key, QString::number(w.ui->cbQIFDateFormat->currentIndex()));
         }},
        {"formleft", 11,
         [](TfmMain& w, const TStorage& s, const QString& key, G& g) {
             g.Left = s.ReadInteger(key, w.x());
         },
         [](TfmMain& w, TStorage& s, const QString& key) { s.WriteInteger(key, w.x()); }},
        {"formtop", 12,
         [](TfmMain& w, const TStorage& s, const QString& key, G& g) {
             g.Top = s.ReadInteger(key, w.y());
         },
         [](TfmMain& w, TStorage& s, const QString& key) { s.WriteInteger(key, w.y()); }},
        {"formwidth", 9,
         [](TfmMain&, const TStorage& s, const QString& key, G& g) {
             g.Width = s.ReadInteger(key, 0);
         },
         [](TfmMain& w, TStorage& s, const QString& key) { s.WriteInteger(key, w.width()); }},
        {"formheight", 10,
         [](TfmMain& w, const TStorage& s, const QString& key, G& g) {
             g.Height = s.ReadInteger(key, w.height());
         },
         [](TfmMain& w, TStorage& s, const QString& key) { s.WriteInteger(key, w.height()); }},
        {"Maximized", 13,
         [](TfmMain& w, const TStorage& s, const QString& key, G& g) {
             g.Maximized = s.ReadBoolean(key, w.isMaximized());
         },
         [](TfmMain& w, TStorage& s, const QString& key) { s.WriteBoolean(key, w.isMaximized()); }},
        {"firstrowheader", 3,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             RestoreCheck(s, key, w.ui->ckFirstRowColumnNames);
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteBoolean(key, w.ui->ckFirstRowColumnNames->isChecked());
         }},
        {"OpenAfterSave", 4,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             RestoreCheck(s, key, w.ui->ckOpenAfterSave);
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteBoolean(key, w.ui->ckOpenAfterSave->isChecked());
         }},
        {"generateuniquereferences", 6,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             RestoreCheck(s, key, w.ui->ckGenerateUniqueReferences);
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteBoolean(key, w.ui->ckGenerateUniqueReferences->isChecked());
         }},
        {"switchpayeedescription", 7,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             RestoreCheck(s, key, w.ui->ckSwitchPayeeMemo);
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteBoolean(key, w.ui->ckSwitchPayeeMemo->isChecked());
         }},
        {"nobodydetection", 5,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             RestoreCheck(s, key, w.ui->ckProcessAsIs);
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteBoolean(key, w.ui->ckProcessAsIs->isChecked());
         }},
        {"country", 8,
         [](TfmMain& w, const TStorage& s, const QString& key, G&) {
             // The letter case counts; anything but the two other names is the United States.
             const QString country = s.ReadString(key, QStringLiteral("USA"));
             if (country == QLatin1String("Canada"))
                 w.ui->rbCanada->setChecked(true);
             else if (country == QLatin1String("Other"))
                 w.ui->rbOtherCountry->setChecked(true);
             else
                 w.ui->rbUS->setChecked(true);
         },
         [](TfmMain& w, TStorage& s, const QString& key) {
             s.WriteString(key, w.ui->rbCanada->isChecked()         ? QStringLiteral("Canada")
                                : w.ui->rbOtherCountry->isChecked() ? QStringLiteral("Other")
                                                                    : QStringLiteral("USA"));
         }},
    };
    static_assert(std::size(table) == 14);
    static_assert(IsOrderOfAll(table), "every key needs one place in the start-up order");
    return table;
}

TfmMain::TRestoredGeometry TfmMain::RestoreSettings() {
    const std::span<const TSetting> settings = Settings();
    std::vector<const TSetting*> inStartUpOrder(settings.size());
    for (const TSetting& setting : settings)
        inStartUpOrder[static_cast<size_t>(setting.RestoreStep)] = &setting;
    const TStorage& storage = Storage();
    TRestoredGeometry geometry;
    for (const TSetting* setting : inStartUpOrder)
        setting->Restore(*this, storage, QString::fromLatin1(setting->Key), geometry);
    return geometry;
}

void TfmMain::RestoreGeometry(const TRestoredGeometry& geometry) {
    // A stored width of 0 (or none) means no placement was saved: the other values are ignored.
    if (geometry.Width == 0) {
        resize(kDesignedWidth, kDesignedHeight);
        const QScreen* current = screen();
        if (current)
            move(current->availableGeometry().center() -
                 QPoint(kDesignedWidth / 2, kDesignedHeight / 2));
    } else {
        resize(geometry.Width, geometry.Height);
        move(geometry.Left, geometry.Top);
    }
    if (geometry.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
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
    for (const TSetting& setting : Settings())
        setting.Write(*this, storage, QString::fromLatin1(setting.Key));
    storage.Flush();
}

void TfmMain::FormDestroy() {
    FGridModel->SetRowCount(0);
    transactions.clear();
    ColumnNames.clear();
}

void TfmMain::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // The first idle moment comes right after the first paint, as a queued call: the dialog then
    // opens over a window that is on screen, and from an ordinary event rather than from inside
    // the event dispatcher (on macOS a run-loop observer, where a modal dialog is not safe).
    // Paints before that call runs queue more calls, which find FirstTime cleared.
    if (FirstTime) QMetaObject::invokeMethod(this, &TfmMain::AppIdle, Qt::QueuedConnection);
}

void TfmMain::AppIdle() {
    if (!FirstTime) return;
    // Cleared first: paints and events keep coming while the dialog below is open.
    FirstTime = false;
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

void TfmMain::MenuItem5Click() { ui->btBrowse->click(); }

void TfmMain::MenuItem6Click() {
    // The Convert button is never shown; File > Save is its only way in.
    btSaveClick();
}

void TfmMain::MenuItem2Click() { BrowseURL(QString::fromLatin1(OnlineHelpURL)); }

void TfmMain::btPrintClick() {
    // The printer and its data set are released on every path, also when printing throws.
    TTransactionPrinter printer;
    printer.SetPreviewHook(FPreviewHook);
    printer.AddTransactions(printer.GetDataset(), transactions, 0);
    printer.Print(QStringLiteral("REP_PARSED_TRANSACTIONS"), QString(), printer.GetDataset());
}
