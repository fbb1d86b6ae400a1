#pragma once

#include "app/report/ReportDataSource.h"

#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

class TParsedTransaction;
class TReportPreview;

// Raised when the transactions data set cannot be created, opened or written.
class TPrinterError : public std::runtime_error {
public:
    explicit TPrinterError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

enum class TTransactionFieldKind { Date, Money, Text };

struct TTransactionField {
    const char* Name;
    const char* DisplayLabel;
    TTransactionFieldKind Kind;
    int Size;  // the most bytes a text field holds; 0 for the others
};

// The data set's fields, in order; the report addresses them by these names.
inline constexpr std::array<TTransactionField, 10> TransactionFields{{
    {"tdate", "Date", TTransactionFieldKind::Date, 0},
    {"amount", "Amount", TTransactionFieldKind::Money, 0},
    {"inflow", "In", TTransactionFieldKind::Money, 0},
    {"outflow", "Out", TTransactionFieldKind::Money, 0},
    {"balance", "Balance", TTransactionFieldKind::Money, 0},
    {"payee", "Payee", TTransactionFieldKind::Text, 255},
    {"memo", "Memo", TTransactionFieldKind::Text, 255},
    {"category", "Category", TTransactionFieldKind::Text, 255},
    {"checknum", "Check #", TTransactionFieldKind::Text, 255},
    {"filename", "File Name", TTransactionFieldKind::Text, 255},
}};

// The first bytes of UTF-8 text, at most maxBytes of them, ending before a character that would
// not fit whole; text that fits is returned unchanged.
std::string CutToFieldSize(std::string_view text, size_t maxBytes);

// The transactions the report prints: a table in an in-memory SQLite database, on a connection of
// its own, with the ten fields of TransactionFields. Records keep the order in which they are
// appended. Values always travel as bound parameters.
class TTransactionDataset final {
public:
    // Opens the connection and creates the empty table, which leaves the data set open; throws
    // TPrinterError when Qt's SQLite driver is missing or the database cannot be made.
    TTransactionDataset();
    // Drops the table with the database and closes the connection.
    ~TTransactionDataset();
    TTransactionDataset(const TTransactionDataset&) = delete;
    TTransactionDataset& operator=(const TTransactionDataset&) = delete;

    static constexpr const char* TableName = "transactions";
    // The name of the private connection (for QSqlDatabase::database).
    const QString& ConnectionName() const noexcept { return FConnectionName; }

    // Close forbids appending until Open; the records stay.
    void Close();
    void Open();
    bool Active() const noexcept { return FActive; }
    // No view is attached to the data set; the count only keeps calls paired, as callers expect.
    void DisableControls() noexcept { ++FDisableCount; }
    void EnableControls() noexcept {
        if (FDisableCount > 0) --FDisableCount;
    }
    bool ControlsDisabled() const noexcept { return FDisableCount > 0; }

    // Appends and posts one record for T; throws TPrinterError when closed or on an SQL failure.
    void Append(const TParsedTransaction& T);
    // Opens one SQL transaction for a run of appends; EndAppend commits (or rolls back) it.
    void BeginAppend();
    void EndAppend(bool commit);
    int RecordCount() const;

private:
    [[noreturn]] void Fail(const QString& what, const QString& detail) const;

    struct TQueries;  // the SQL side, kept out of this header

    QString FConnectionName;
    std::unique_ptr<TQueries> FQueries;
    bool FActive = false;
    bool FInTransaction = false;
    int FDisableCount = 0;
};

// The report's view of a data set, under the name the template uses ("frDB"). Reads the records
// with one forward cursor, so walking them costs one step each.
class TTransactionReportSource final : public TReportDataSource {
public:
    TTransactionReportSource();
    ~TTransactionReportSource() override;
    TTransactionReportSource(const TTransactionReportSource&) = delete;
    TTransactionReportSource& operator=(const TTransactionReportSource&) = delete;

    const QString& UserName() const noexcept { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    // Binds the data set (not owned; it must outlive the binding).
    void SetDataSet(TTransactionDataset* dataset);

    int RecordCount() override;
    int FieldIndex(const QString& name) const override;
    void Seek(int record) override;
    TReportValue Value(int field) override;

private:
    struct TQueries;  // the SQL side, kept out of this header

    TTransactionDataset* FDataSet = nullptr;
    QString FUserName;
    std::unique_ptr<TQueries> FQueries;
    int FCurrent = -1;  // the record the cursor stands on, -1 for none
};

// Prints a list of transactions through the report template: fills a data set with one record per
// transaction and shows the report over it in a preview. Lives for one print.
class TTransactionPrinter final {
public:
    using TPreviewHook = std::function<void(TReportPreview& preview)>;

    // A printer without data set.
    TTransactionPrinter();
    // Frees the data set when there is one.
    ~TTransactionPrinter();
    TTransactionPrinter(const TTransactionPrinter&) = delete;
    TTransactionPrinter& operator=(const TTransactionPrinter&) = delete;

    // The printer's data set, created empty and open on the first call; throws TPrinterError.
    TTransactionDataset* GetDataset();
    // Closes and reopens aDataSet and appends the transactions in list order, all in one SQL
    // transaction; a Limit above 0 adds at most that many, 0 or less adds all.
    void AddTransactions(TTransactionDataset* aDataSet,
                         std::span<const std::unique_ptr<TParsedTransaction>> transactions,
                         int Limit);
    // Appends and posts one record for T.
    void AddTransaction(TTransactionDataset* aDataSet, const TParsedTransaction& T);
    // Builds the report from the named template resource over aDataset and shows it in the modal
    // preview; returns when the preview closes. Nothing happens without a data set. Throws
    // TReportError (no such resource, a bad template, a failed build) after releasing everything.
    void Print(const QString& aResourceName, const QString& aTitle, TTransactionDataset* aDataset);
    // As Print, but only prepares the pages, then releases everything; writes no file.
    void PDF(const QString& aFileName, const QString& aResourceName, const QString& aTitle,
             TTransactionDataset* aDataset);
    // The report's value event; the template asks for no values of the program's own, so it leaves
    // ParValue as it is.
    void frReport1GetValue(const QString& ParName, QVariant& ParValue);
    // Tests stand in for the person at the preview Print shows: the hook gets the set-up dialog
    // instead of its modal run. nullptr (the default) runs it modally.
    void SetPreviewHook(TPreviewHook hook) { FPreviewHook = std::move(hook); }

private:
    void BuildReport(const QString& aResourceName, const QString& aTitle,
                     TTransactionDataset* aDataset, bool show);

    std::unique_ptr<TTransactionDataset> FDataset;
    TPreviewHook FPreviewHook;
};
