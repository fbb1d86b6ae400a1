// The main window's loading of statements: Browse, reading each file and handing its lines to
// the import routine, the callbacks the readers deliver through, and the option handlers.
#include "app/fm_form_main.h"

#include "ui_fm_form_main.h"

#include "app/QtBridge.h"
#include "app/WaitCursor.h"
#include "app/utils_fm.h"
#include "formats/OFXParser.h"
#include "model/DateHelper.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace {

// A list this long (a statement of some 30 MB or more) leaves a hundred megabytes and more of
// free heap behind when it is cleared, which the allocator would keep for good. Given back, the
// next large load pays the page faults a fresh process pays. Smaller lists free too little to be
// worth that: loads of 10 MB statements one after another took half as long again.
constexpr size_t kLargeList = 200000;

}  // namespace

void TfmMain::btBrowseClick() {
    if (!TDialogs::Execute(TFileDialogKind::Open, OpenDialog1, this)) return;
    LoadFiles(OpenDialog1.Files);
}

void TfmMain::LoadFiles(const QStringList& fileNames) {
    // Busy from the moment the dialog closes (or the choice changes) until the grid shows the
    // rows. A copy of the names: a message box shown during the load runs an event loop.
    const TWaitCursor busy;
    const QStringList files = fileNames;
    ClearListView();
    PaintNow();
    for (const QString& fileName : files) {
        ui->edFileName->setText(fileName);
        LoadFile(fileName);
    }
    PaintNow();
}

void TfmMain::PaintNow() {
    // Loading is synchronous and paints nothing until it ends, so the window paints itself now,
    // or the closed dialog stays on screen over it while the files are read. A new row count
    // leaves the grid's layout pending (its header, rows and scroll bars are laid out from a zero
    // timer); it runs first, else a paint shows the old layout. Then whatever else is pending,
    // with the window system's requests to repaint; input waits until the load is over.
    ui->grTransactions->doItemsLayout();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

void TfmMain::AddTransactionCallback(std::unique_ptr<TParsedTransaction> T) {
    if (T) transactions.push_back(std::move(T));
}

bool TfmMain::LoadingProgress(int mode, int progress) {
    (void)mode;
    (void)progress;
    return true;
}

void TfmMain::ChangeDateFormat() {
    // A reader starts again because a date proved the file's order; keeping that order, rather
    // than the next one, lets closing store it, so the next load starts right.
    if (!ShowProvenDateOrder()) {
        int position = ui->cbQIFDateFormat->currentIndex() + 1;
        if (position > 2) position = 0;
        ui->cbQIFDateFormat->setCurrentIndex(position);
    }
    // Only the file being read starts again: earlier files of the same Browse keep their rows.
    // The heap is not given back here: the reader delivers the same rows again at once.
    const size_t start = std::min(FFileStart, transactions.size());
    if (start == 0) {
        EmptyListView();
        return;
    }
    if (FGridModel->RowCount() > static_cast<int>(start))
        FGridModel->SetRowCount(static_cast<int>(start));
    transactions.erase(transactions.begin() + static_cast<std::ptrdiff_t>(start),
                       transactions.end());
    FDetailsVisited = std::min(FDetailsVisited, start);
}

bool TfmMain::ShowProvenDateOrder() {
    const std::string& proven = TDateHelper::ConfirmedDateFormat();
    const int position = proven.empty() ? -1 : TDateHelper::GetDateFormatIndex(proven);
    if (position < 0) return false;
    ui->cbQIFDateFormat->setCurrentIndex(position);
    return true;
}

void TfmMain::PopulateMoreTransactionDetails() {
    // A transaction without a security name (OFX gives only the id) keeps the id it was given.
    // A row with a ticker, or naming no security, is left alone by every later pass, so each
    // pass visits only the rows added since the last one and those still waiting for a ticker:
    // a later file's security list may yet supply it, as a registered entry can be updated.
    const size_t count = transactions.size();
    FDetailsVisited = std::min(FDetailsVisited, count);
    std::vector<size_t> waiting;
    const auto visit = [&](size_t row) {
        TParsedTransaction& T = *transactions[row];
        T.PopulateMissingSecurityDetails();
        if (T.Ticker().empty() && (!T.SecurityName().empty() || !T.SecurityID().empty()))
            waiting.push_back(row);
    };
    for (const size_t row : FDetailsWaiting)
        if (row < FDetailsVisited) visit(row);
    for (size_t row = FDetailsVisited; row < count; ++row) visit(row);
    FDetailsWaiting = std::move(waiting);
    FDetailsVisited = count;
}

void TfmMain::ClearListView() {
    if (EmptyListView() >= kLargeList) ReturnFreeHeapToSystem();
}

size_t TfmMain::EmptyListView() {
    // The grid lets go of its rows before the transactions they show are freed.
    FGridModel->SetRowCount(0);
    size_t freed = transactions.size();
    // Given back, not only emptied: sized by the largest load, it would stay that size.
    transactions = decltype(transactions)();
    FDetailsVisited = 0;
    FDetailsWaiting = decltype(FDetailsWaiting)();
    mappedAccounts.clear();
    // The rows belong to their Qt parent; deleting one unhooks it there. A row already gone
    // reads as null, and deleting null does nothing.
    for (const QPointer<QWidget>& row : accountMappingLayouts) delete row.data();
    accountMappingLayouts.clear();
    // What the readers kept for those files and never handed over (split parts, memorized
    // records), and their accounts now empty; nothing while a read runs (a date-order reset).
    return freed + ReleaseUndeliveredTransactions();
}

void TfmMain::LoadFile(const QString& aFileName) {
    const bool exists = QFileInfo::exists(aFileName);
    if (!exists)
        TDialogs::ShowMessage(
            QStringLiteral("Please rename the file, so it does not have accented characters."),
            this);
    // One buffer for the file, shared with the Source tab, which keeps showing the lines after
    // this load lets go of them. Read once, in the three decoding attempts.
    TTextLines lines;
    if (!LoadStatementFile(aFileName, lines)) {
        // Something that is there but is no file (a folder, a FIFO, a device) is refused: the
        // Source tab no longer shows the text of another file beside the refused name. A name
        // with nothing behind it leaves the tab as it was.
        if (exists) ui->meSource->Clear();
        TDialogs::ShowMessage(QStringLiteral("Could not load file ") + aFileName, this);
        return;
    }
    TOFXParser::MakeSplitTransactionsSeparate(true);
    ui->meSource->SetLines(lines);
    const int count = ImportLines(lines, aFileName);
    PopulateMoreTransactionDetails();
    if (count > 0) FGridModel->SetRowCount(static_cast<int>(transactions.size()));
    ShowFirstRowAndColumn();
}

int TfmMain::ImportLines(const TTextLines& lines, const QString& aFileName) {
    // Which order a date of this file proves, if any: a reader that switches order without
    // reading again (no date so far reads differently) asks for no reset. At the end of the
    // file, also when the reader throws, the order it proved is kept for the files after it,
    // as after a reset; without one, the order confirmed before stays.
    struct TEndOfFile {
        TfmMain& Window;
        std::string ConfirmedBefore = TDateHelper::ConfirmedDateFormat();
        ~TEndOfFile() {
            Window.FFileStart = 0;
            if (TDateHelper::ConfirmedDateFormat().empty())
                TDateHelper::SetConfirmedDateFormat(ConfirmedBefore);
            else
                Window.ShowProvenDateOrder();
        }
    } endOfFile{*this};
    FFileStart = transactions.size();
    TDateHelper::SetConfirmedDateFormat("");
    return FImportRoutine(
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
    if (fileName.isEmpty()) return;
    LoadFiles({fileName});
}

void TfmMain::cbSourceCSVPDFDateFormatChange() {
    if (ui->cbSourceCSVPDFDateFormat->currentIndex() >= 0)
        TDateHelper::SetPreferredDateFormat(
            ToStdString(ui->cbSourceCSVPDFDateFormat->currentText()));
}

void TfmMain::ckProcessAsIsClick() {}

void TfmMain::edDefaultYearChange() {}

void TfmMain::btCopyClick() {}
