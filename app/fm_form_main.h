#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app/DialogSeam.h"
#include "app/TarnwickVersion.h"
#include "app/TransactionGridModel.h"
#include "model/CSVParser.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"
#include "model/TextLines.h"
#include "model/utils_cmd.h"

namespace Ui {
class TfmMain;
}

class QCloseEvent;
class QPaintEvent;
class QLabel;
class QScrollArea;
class TReportPreview;
class TfmMain;

// The address Help > Online Help opens.
inline constexpr const char* OnlineHelpURL = "https://www.kestrelbay.com/tarnwick/help";
// The product's name: the caption, the settings file.
inline constexpr const char* ProductName = "Tarnwick";
// The version shown in the caption when no origin tag is installed (the project's version).
inline constexpr const char* BaseVersion = TarnwickVersion;

// The program's main window: the Browse row, the Transactions and Source tabs, and the option
// components that the settings file round-trips but the window never shows.
class TfmMain final : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window from its form and runs FormCreate.
    explicit TfmMain(QWidget* parent = nullptr);
    // Runs FormDestroy.
    ~TfmMain() override;
    TfmMain(const TfmMain&) = delete;
    TfmMain& operator=(const TfmMain&) = delete;

    TTransactionGridModel& GridModel() noexcept { return *FGridModel; }

    // The version shown in the caption: the base version with the origin tag when one is
    // installed; computed once per run.
    static QString GetVersion();
    // Where GetVersion looks for the origin tag: beside the program, in ../Resources.
    static QString OriginFileName();

    // The text of column Col for the transaction at list position Row; a row outside the list
    // throws std::out_of_range.
    QString grTransactionsGetValue(int Col, int Row) const;
    // The text of column N for T; empty for a position no column holds.
    QString GetTransactionValue(int N, TParsedTransaction& T) const;

    // The item callback: the window's list takes T over (nullptr is ignored).
    void AddTransactionCallback(std::unique_ptr<TParsedTransaction> T);
    // The load callback: reading always goes on.
    bool LoadingProgress(int mode, int progress);
    // The reset callback: the QIF date order becomes the one the last date proved (else the next
    // one), and the transactions of the file being read are dropped (outside a load, all).
    void ChangeDateFormat();
    // Fills in the ticker of every transaction that names a security but has none. Visits only
    // the rows added since the last call and those it left without a ticker.
    void PopulateMoreTransactionDetails();
    // The first limit transactions (all for 0 or less), in list order; owns none of them.
    std::vector<TParsedTransaction*> PrepareTransactionList(int limit) const;

    // ---- account mapping and conversion preparation ----
    // Merges the accounts of equal label (letter case ignored) into the one met first, moving
    // their transactions there, and adds a mapping row for each distinct account.
    void UpdateAccountMapping();
    // Adds the mapping row of A unless A already has one; an account without id gets the
    // generated id 10000001 + its row index.
    void AddAccountMapping(TParsedAccount* A);
    // A mapping row's type choice changed: the row's account gets the trimmed choice as target
    // account type.
    void AccountTypeMappingChange(QObject* Sender);
    // A mapping row's id edit changed: the row's account gets the trimmed text as target id.
    void edQIFAccountMappingChange(QObject* Sender);
    // Adds one column-mapping row per grid column but the row number; each call adds a set.
    void CreateMappingControls();
    // Replaces list with the grid texts of T, the row number first only when IncludeRowNumber.
    void PrepareTransactionView(TParsedTransaction& T, TStrings& list, bool IncludeRowNumber) const;
    // The row number and every grid text of T, joined by c, each passed through PrepareFunction
    // when one is given.
    std::string PopulateTransactionLine(std::string_view c, TParsedTransaction& T,
                                        TPrepareFunction PrepareFunction) const;
    // Replaces list with the grid's column headers, in column order.
    void TransactionColumns(TStrings& list) const;
    // Replaces list with the grid's cell texts of row ARow, in column order.
    void TransactionColumnValues(int ARow, TStrings& list) const;
    // A progress callback that lets the window handle pending events; both arguments are unused.
    void ParseCallback(int stage, const std::string& stext);

    // ---- OFX export ----
    // Appends one message set with the loaded transactions of the accounts whose type is in
    // ATypes (see PrepareOFXAccountType in OFXExport.h); TransactionCounter counts across the
    // calls of one document.
    void PrepareOFXAccountType(TStrings& OFXLines, std::vector<TAccountTypeCode> ATypes,
                               int TransactionLimit, int& TransactionCounter);

    // The import routine this window's LoadFile hands each file's lines to; tests may put another
    // in its place.
    using TImportRoutine = std::function<int32_t(
        const TTextLines& list, const std::string& filename, const TLoadCallback& LoadCallback,
        const TImportItemCallback& ViewCallback,
        const TImportCategoryItemCallback& ViewCategoryCallback,
        const TImportMemorizedItemCallback& ViewMemorizedCallback,
        const TImportResetCallback& ResetCallback, const std::string& aDateFormat,
        const std::string& aCurrency)>;
    TImportRoutine& ImportRoutine() noexcept { return FImportRoutine; }
    // What this window's Print hands the report preview to instead of running it modally; tests
    // stand in for the person there. Empty: the modal run.
    using TPreviewHook = std::function<void(TReportPreview& preview)>;
    TPreviewHook& PreviewHook() noexcept { return FPreviewHook; }

    // The grid's column captions, in column order.
    QStringList ColumnNames;
    // Every delivered transaction, files in the order chosen, each file in delivery order.
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    // The accounts that have a mapping row; owns none of them.
    std::vector<TParsedAccount*> mappedAccounts;
    // The mapping rows. Their Qt parent owns them; ClearListView deletes them explicitly, and a
    // row already gone reads as null here.
    std::vector<QPointer<QWidget>> accountMappingLayouts;
    // The account-mapping box in paOUT and its heading; both null until the first mapping row,
    // then owned by their Qt parents for the life of the window.
    QScrollArea* ScrollboxMap = nullptr;
    QLabel* AccountMappingLabel = nullptr;
    // True from the end of creation until the first idle moment after the window's first paint.
    bool FirstTime = false;
    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;
    // How the columns of a delimited file map to fields; no command reads or writes it yet.
    TCSVConfig conf;

public slots:
    void FormCreate();
    // Writes the settings; closing is never refused.
    void FormCloseQuery(bool& CanClose);
    void FormDestroy();
    void AppIdle();

    void btBrowseClick();
    void btPrintClick();
    void btSaveClick();
    void MenuItem5Click();
    void MenuItem6Click();
    void MenuItem2Click();

    void PopulateColumnsAndMappings();
    void PopulateGridColumns();
    // Empties the list, the grid and the mapping rows; after a list of 200,000 transactions or
    // more, gives the free heap back to the system.
    void ClearListView();
    void LoadFile(const QString& aFileName);
    void LoadSelectedFile(const QString& aFileName);

    void cbEncodingChange();
    void cbSourceCSVPDFDateFormatChange();
    void ckSwitchPayeeMemoChange();
    void ckOFXDuplicatePayeeMemoChange();
    void ckProcessAsIsClick();
    void edDefaultYearChange();
    void btCopyClick();
    void btChangeAmountSignClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Paints; the first paint while FirstTime is set queues AppIdle.
    void paintEvent(QPaintEvent* event) override;

private:
    struct TRestoredGeometry;
    struct TSetting;
    // The fourteen settings keys, each with its restore and its write, in the order closing
    // writes them; start-up walks the same entries in its own order.
    static std::span<const TSetting> Settings();
    // Restores every setting in start-up order; the geometry values are only collected.
    TRestoredGeometry RestoreSettings();
    void RestoreGeometry(const TRestoredGeometry& geometry);
    // Lets pending layouts run, then paints the window at once: a load paints nothing else.
    void PaintNow();
    // Scrolls the grid to its first row and first column.
    void ShowFirstRowAndColumn();
    // Hands the lines to the import routine with the window's callbacks; the number imported.
    int ImportLines(const TTextLines& lines, const QString& aFileName);
    // A fresh load: with the wait cursor, empties the list (giving a large one's heap back),
    // paints, loads each file in order into the one list, and paints the rows.
    void LoadFiles(const QStringList& fileNames);
    // ClearListView without giving the heap back; the number of transactions freed.
    size_t EmptyListView();
    // Shows in the QIF date order box the order a date has proved, if any; whether one had.
    bool ShowProvenDateOrder();

    std::unique_ptr<Ui::TfmMain> ui;
    TTransactionGridModel* FGridModel = nullptr;  // owned by the window (Qt parent)
    TImportRoutine FImportRoutine;
    TPreviewHook FPreviewHook;
    // Where the transactions of the file being imported begin in the list; 0 outside a load.
    size_t FFileStart = 0;
    // The first row PopulateMoreTransactionDetails has not visited, and the rows before it that
    // name a security but are still without a ticker.
    size_t FDetailsVisited = 0;
    std::vector<size_t> FDetailsWaiting;
};
