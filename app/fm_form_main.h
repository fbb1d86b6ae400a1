#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "DialogSeam.h"
#include "ParsedTransaction.h"
#include "StrUtils.h"
#include "TransactionGridModel.h"

namespace Ui {
class TfmMain;
}

class QCloseEvent;
class TfmMain;

// The address Help > Online Help opens.
inline constexpr const char* OnlineHelpURL = "https://www.kestrelbay.com/tarnwick/help";
// The product's name: the caption, the settings file.
inline constexpr const char* ProductName = "Tarnwick";
// The version shown in the caption when no origin tag is installed.
inline constexpr const char* BaseVersion = "3.0.0.1";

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
    // The reset callback: the next QIF date order, and an empty list.
    void ChangeDateFormat();
    // Fills in the ticker of every transaction that names a security but has none.
    void PopulateMoreTransactionDetails();
    // The first limit transactions (all for 0 or less), in list order; owns none of them.
    std::vector<TParsedTransaction*> PrepareTransactionList(int limit) const;

    // The import routine LoadFile hands each file's lines to; tests may put another in its place.
    using TImportRoutine = std::function<int32_t(
        const TStrings& list, const std::string& filename, const TLoadCallback& LoadCallback,
        const TImportItemCallback& ViewCallback,
        const TImportCategoryItemCallback& ViewCategoryCallback,
        const TImportMemorizedItemCallback& ViewMemorizedCallback,
        const TImportResetCallback& ResetCallback, const std::string& aDateFormat,
        const std::string& aCurrency)>;
    static TImportRoutine& ImportRoutine();

    // The grid's column captions, in column order.
    QStringList ColumnNames;
    // Every delivered transaction, files in the order chosen, each file in delivery order.
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    // The accounts that have a mapping row; owns none of them.
    std::vector<TParsedAccount*> mappedAccounts;
    // The mapping rows. Their Qt parent owns them; ClearListView deletes them explicitly, and a
    // row already gone reads as null here.
    std::vector<QPointer<QWidget>> accountMappingLayouts;
    // True from the end of creation until the first idle event.
    bool FirstTime = false;
    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;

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

private:
    struct TRestoredGeometry;
    struct TSetting;
    // The fourteen settings keys, each with its restore and its write, in the order closing
    // writes them; start-up walks the same entries in its own order.
    static std::span<const TSetting> Settings();
    // Restores every setting in start-up order; the geometry values are only collected.
    TRestoredGeometry RestoreSettings();
    void RestoreGeometry(const TRestoredGeometry& geometry);
    // Hands the lines to the import routine with the window's callbacks; the number imported.
    int ImportLines(const TStrings& lines, const QString& aFileName);

    std::unique_ptr<Ui::TfmMain> ui;
    TTransactionGridModel* FGridModel = nullptr; // owned by the window (Qt parent)
};
