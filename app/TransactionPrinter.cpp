/*
 * Copies parsed transactions into an in-memory SQLite table and feeds that table to a report.
 * TTransactionDataset owns one named Qt SQL connection holding a single table whose columns follow
 * TransactionFields. Append binds one record through a statement prepared on first use, inside a
 * transaction opened by BeginAppend and closed by EndAppend. TTransactionReportSource reads the
 * same connection by name, walking records in rowid order with a forward-only cursor that Seek
 * moves. TTransactionPrinter creates the data set lazily, bulk-loads it in AddTransactions, and in
 * BuildReport loads a report layout from a resource and prepares or shows it over the wrapper.
 */
#include "app/TransactionPrinter.h"

#include "app/WaitCursor.h"
#include "app/report/Report.h"
#include "model/ParsedTransaction.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cmath>
#include <optional>

namespace {

constexpr const char* SqlDriver = "QSQLITE";

// Day numbers of 1 January 0001 and 31 December 9999; a date outside them is stored as no date.
constexpr double FirstDay = -693593;
constexpr double LastDay = 2958465;

// Each data set needs its own name in Qt's process-wide connection registry; the atomic counter
// gives a new one on every call, also across threads.
QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("tarnwick-printer-%1").arg(++counter);
}

QString FieldList() {
    QStringList names;
    for (const TTransactionField& field : TransactionFields) names += QLatin1String(field.Name);
    return names.join(QStringLiteral(", "));
}

// Dates become DATE and money DOUBLE columns; every other kind is a VARCHAR sized by the field, so
// a field of size 40 gives its name followed by VARCHAR(40).
QString CreateTableSql() {
    QStringList columns;
    for (const TTransactionField& field : TransactionFields) {
        const char* type = field.Kind == TTransactionFieldKind::Date    ? "DATE"
                           : field.Kind == TTransactionFieldKind::Money ? "DOUBLE"
                                                                        : nullptr;
        columns +=
            type ? QStringLiteral("%1 %2").arg(QLatin1String(field.Name), QLatin1String(type))
                 : QStringLiteral("%1 VARCHAR(%2)").arg(QLatin1String(field.Name)).arg(field.Size);
    }
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(QLatin1String(TTransactionDataset::TableName), columns.join(QStringLiteral(", ")));
}

QVariant DayOnly(TDate date) {
    // The time of day is dropped; day numbers before day 0 count toward zero, as the date scale
    // does.
    if (!std::isfinite(date) || date < FirstDay || date >= LastDay + 1) return QVariant();
    // For example 45000.75 stores 45000 and -1.5 stores -1; 2958465.9 is still accepted and stores
    // the last day, while NaN or infinity stores NULL.
    return static_cast<int>(std::trunc(date));
}

// Text fields keep at most 255 bytes, cut on a character boundary, before conversion from UTF-8.
QString FieldText(const std::string& text) { return QString::fromUtf8(CutToFieldSize(text, 255)); }

}  // namespace

// Returns text unchanged when it fits; otherwise the longest prefix of at most maxBytes that does
// not split a UTF-8 character. With maxBytes 5 and a two-byte character in bytes 4 and 5, text[5]
// is a continuation byte, so cut drops to 4; text[4] is the lead byte, and the first 4 bytes are
// returned. A maxBytes of 0 gives an empty string.
std::string CutToFieldSize(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t cut = maxBytes;
    // Step back over at most three continuation bytes to the start of the character that is cut;
    // further back the bytes are no UTF-8 anyway, and cutting at the limit changes nothing.
    for (size_t back = 0; back < 4 && cut > 0; ++back) {
        const auto byte = static_cast<unsigned char>(text[cut]);
        if ((byte & 0xC0) != 0x80) return std::string(text.substr(0, cut));
        --cut;
    }
    return std::string(text.substr(0, maxBytes));
}

// ---- the data set ----

struct TTransactionDataset::TQueries {
    std::optional<QSqlQuery> Insert;  // prepared once, bound per record
};

TTransactionDataset::TTransactionDataset()
    : FConnectionName(NextConnectionName()), FQueries(std::make_unique<TQueries>()) {
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(SqlDriver)))
        throw TPrinterError(QStringLiteral("The SQLite driver of Qt (%1) is not installed")
                                .arg(QLatin1String(SqlDriver)));
    {
        // A throw from the constructor means the destructor never runs, so each failure path below
        // releases the connection itself before throwing.
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QLatin1String(SqlDriver), FConnectionName);
        database.setDatabaseName(QStringLiteral(":memory:"));
        if (!database.open()) {
            const QString detail = database.lastError().text();
            // The handle is emptied before removeDatabase, which otherwise finds the connection
            // still in use.
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(FConnectionName);
            throw TPrinterError(
                QStringLiteral("The in-memory database cannot be opened: %1").arg(detail));
        }
        QSqlQuery create(database);
        if (!create.exec(CreateTableSql())) {
            const QString detail = create.lastError().text();
            create = QSqlQuery();
            database.close();
            database = QSqlDatabase();
            QSqlDatabase::removeDatabase(FConnectionName);
            throw TPrinterError(
                QStringLiteral("The transactions table cannot be created: %1").arg(detail));
        }
    }
    FActive = true;
}

TTransactionDataset::~TTransactionDataset() {
    // The prepared insert refers to the connection and is released first; the local handle lives
    // in the inner block so it is gone too when the connection is removed. An append still open at
    // this point is rolled back, not committed.
    FQueries->Insert.reset();
    {
        QSqlDatabase database = QSqlDatabase::database(FConnectionName, false);
        if (FInTransaction) database.rollback();
        database.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
}

void TTransactionDataset::Fail(const QString& what, const QString& detail) const {
    // Always throws; the database's error text, when there is any, follows the message after a
    // colon.
    throw TPrinterError(detail.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, detail));
}

// Drops only the prepared statement and the active flag; the table and its records stay, and the
// next Append prepares the statement again.
void TTransactionDataset::Close() {
    FQueries->Insert.reset();
    FActive = false;
}

void TTransactionDataset::Open() { FActive = true; }

void TTransactionDataset::BeginAppend() {
    QSqlDatabase database = QSqlDatabase::database(FConnectionName, false);
    if (!database.transaction())
        Fail(QStringLiteral("The data set cannot start a transaction"),
             database.lastError().text());
    FInTransaction = true;
}

void TTransactionDataset::EndAppend(bool commit) {
    if (!FInTransaction) return;
    // Cleared before anything can throw, so after a failed commit the destructor does not roll
    // back again; a call with no open transaction returns early.
    FInTransaction = false;
    QSqlDatabase database = QSqlDatabase::database(FConnectionName, false);
    if (commit) {
        if (!database.commit()) {
            const QString detail = database.lastError().text();
            // A failed commit is rolled back so the connection leaves the transaction before the
            // error is thrown.
            database.rollback();
            Fail(QStringLiteral("The data set cannot save its records"), detail);
        }
    } else {
        database.rollback();
    }
}

void TTransactionDataset::Append(const TParsedTransaction& T) {
    if (!FActive) Fail(QStringLiteral("The data set is closed"), {});
    std::optional<QSqlQuery>& prepared = FQueries->Insert;
    // The statement is prepared on the first append after construction or Close, then reused for
    // later records with fresh bindings.
    if (!prepared) {
        QSqlQuery insert(QSqlDatabase::database(FConnectionName, false));
        QStringList marks;
        // One placeholder per field, matching the column list that FieldList builds: ten fields
        // give ten question marks.
        for (size_t i = 0; i < TransactionFields.size(); ++i) marks += QStringLiteral("?");
        const QString sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QLatin1String(TableName), FieldList(), marks.join(QStringLiteral(", ")));
        if (!insert.prepare(sql))
            Fail(QStringLiteral("The data set cannot prepare its records"),
                 insert.lastError().text());
        prepared = std::move(insert);
    }
    QSqlQuery& insert = *prepared;
    // In the order of TransactionFields.
    insert.bindValue(0, DayOnly(T.Date()));
    insert.bindValue(1, T.Amount());
    insert.bindValue(2, T.AmountIn());
    insert.bindValue(3, T.AmountOut());
    insert.bindValue(4, T.Balance());
    insert.bindValue(5, FieldText(T.Payee()));
    insert.bindValue(6, FieldText(T.Memo()));
    insert.bindValue(7, FieldText(T.RawCategory()));
    insert.bindValue(8, FieldText(T.CheckNum()));
    insert.bindValue(9, FieldText(T.FileName()));
    if (!insert.exec())
        Fail(QStringLiteral("The data set cannot take a record"), insert.lastError().text());
}

int TTransactionDataset::RecordCount() const {
    // Records are only ever appended, so rowids run from 1 without gaps.
    QSqlQuery count(QSqlDatabase::database(FConnectionName, false));
    // COALESCE turns the NULL that MAX gives on an empty table into 0.
    if (!count.exec(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM %1")
                        .arg(QLatin1String(TableName))) ||
        !count.next())
        Fail(QStringLiteral("The data set cannot count its records"), count.lastError().text());
    return count.value(0).toInt();
}

// ---- the report's view ----

struct TTransactionReportSource::TQueries {
    std::optional<QSqlQuery> Cursor;
};

TTransactionReportSource::TTransactionReportSource() : FQueries(std::make_unique<TQueries>()) {}

TTransactionReportSource::~TTransactionReportSource() = default;

void TTransactionReportSource::SetDataSet(TTransactionDataset* dataset) {
    FQueries->Cursor.reset();
    FCurrent = -1;
    FDataSet = dataset;
}

int TTransactionReportSource::RecordCount() { return FDataSet ? FDataSet->RecordCount() : 0; }

int TTransactionReportSource::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < TransactionFields.size(); ++i)
        if (name.compare(QLatin1String(TransactionFields[i].Name), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Records are numbered from 0, and record r is the row with rowid r + 1: Seek(0) selects rowid > 0
// and stands on rowid 1.
void TTransactionReportSource::Seek(int record) {
    if (!FDataSet) return;
    std::optional<QSqlQuery>& current = FQueries->Cursor;
    if (current && record == FCurrent) return;
    // Stepping to the next record reuses the forward-only cursor; FCurrent becomes -1 past the
    // last record.
    if (current && record == FCurrent + 1) {
        FCurrent = current->next() ? record : -1;
        return;
    }
    // A jump: a fresh cursor from the record on; rowid is the record's position from 1.
    current.reset();
    QSqlQuery cursor(QSqlDatabase::database(FDataSet->ConnectionName(), false));
    cursor.setForwardOnly(true);
    cursor.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid > ? ORDER BY rowid")
                       .arg(FieldList(), QLatin1String(TTransactionDataset::TableName)));
    cursor.bindValue(0, record);
    if (!cursor.exec())
        throw TPrinterError(QStringLiteral("The report cannot read the data set: %1")
                                .arg(cursor.lastError().text()));
    FCurrent = cursor.next() ? record : -1;
    current = std::move(cursor);
}

TReportValue TTransactionReportSource::Value(int field) {
    const std::optional<QSqlQuery>& current = FQueries->Cursor;
    // Nothing is returned with no current record, for an index outside TransactionFields, or for
    // NULL, such as a date stored as no date.
    if (!current || FCurrent < 0 || field < 0 ||
        field >= static_cast<int>(TransactionFields.size()))
        return {};
    // Field indices follow the SELECT list, which FieldList builds in TransactionFields order.
    const QVariant value = current->value(field);
    if (value.isNull()) return {};
    switch (TransactionFields[static_cast<size_t>(field)].Kind) {
    case TTransactionFieldKind::Date: return TReportValue::OfDate(value.toDouble());
    case TTransactionFieldKind::Money: return TReportValue::OfNumber(value.toDouble());
    case TTransactionFieldKind::Text: return TReportValue::OfText(value.toString());
    }
    return {};
}

// ---- the printer ----

TTransactionPrinter::TTransactionPrinter() = default;

TTransactionPrinter::~TTransactionPrinter() = default;

TTransactionDataset* TTransactionPrinter::GetDataset() {
    // Created on the first call; construction throws TPrinterError when the driver is missing or
    // the database cannot be set up, and a later call tries again.
    if (!FDataset) FDataset = std::make_unique<TTransactionDataset>();
    return FDataset.get();
}

void TTransactionPrinter::AddTransactions(
    TTransactionDataset* aDataSet,
    std::span<const std::unique_ptr<TParsedTransaction>> transactions, int Limit) {
    if (!aDataSet) return;
    // A million records take seconds, with no event loop running.
    const TWaitCursor busy;
    aDataSet->DisableControls();
    try {
        aDataSet->Close();
        aDataSet->Open();
        // One SQL transaction for the whole list: a million records commit once, not a million
        // times.
        aDataSet->BeginAppend();
        // The inner handler rolls back on any throw and the outer one re-enables controls, so the
        // disable and enable calls stay paired whether or not appending fails.
        try {
            int counter = 0;
            for (const std::unique_ptr<TParsedTransaction>& T : transactions) {
                ++counter;
                // Limit counts entries of the list, null ones included, and 0 or less means no
                // limit: Limit 3 over five entries appends at most the first three.
                if (Limit > 0 && counter > Limit) break;
                if (T) AddTransaction(aDataSet, *T);
            }
            aDataSet->EndAppend(true);
        } catch (...) {
            aDataSet->EndAppend(false);
            throw;
        }
    } catch (...) {
        aDataSet->EnableControls();
        throw;
    }
    aDataSet->EnableControls();
}

void TTransactionPrinter::AddTransaction(TTransactionDataset* aDataSet,
                                         const TParsedTransaction& T) {
    if (aDataSet) aDataSet->Append(T);
}

void TTransactionPrinter::BuildReport(const QString& aResourceName, const QString& aTitle,
                                      TTransactionDataset* aDataset, bool show) {
    if (!aDataset) return;
    // Declared so that they are released, on every path, in the order wrapper, controls, resource,
    // report; releasing the report's pages reads nothing through the wrapper.
    auto report = std::make_unique<TReport>();
    std::unique_ptr<QFile> resource;
    struct TControlsGuard {
        TTransactionDataset* DataSet = nullptr;
        ~TControlsGuard() {
            if (DataSet) DataSet->EnableControls();
        }
    } controls;
    auto wrapper = std::make_unique<TTransactionReportSource>();

    wrapper->SetUserName(QStringLiteral("frDB"));
    resource = OpenReportResource(aResourceName);
    if (!resource)
        throw TReportError(
            QStringLiteral("The program has no resource named %1").arg(aResourceName));
    wrapper->SetDataSet(aDataset);
    report->SetDescription(aTitle);
    report->SetOnGetValue(
        [this](const QString& name, QVariant& value) { frReport1GetValue(name, value); });
    report->SetPreviewHook(FPreviewHook);
    report->LoadFromStream(*resource);
    report->AddDataSource(wrapper->UserName(), wrapper.get());
    aDataset->DisableControls();
    // The guard is armed only after DisableControls, so a throw before this point does not enable
    // controls that were never disabled.
    controls.DataSet = aDataset;
    if (show)
        report->ShowReport();
    else
        report->PrepareReport();
}

void TTransactionPrinter::Print(const QString& aResourceName, const QString& aTitle,
                                TTransactionDataset* aDataset) {
    BuildReport(aResourceName, aTitle, aDataset, true);
}

void TTransactionPrinter::PDF(const QString& aFileName, const QString& aResourceName,
                              const QString& aTitle, TTransactionDataset* aDataset) {
    Q_UNUSED(aFileName);
    BuildReport(aResourceName, aTitle, aDataset, false);
}

void TTransactionPrinter::frReport1GetValue(const QString& ParName, QVariant& ParValue) {
    Q_UNUSED(ParName);
    Q_UNUSED(ParValue);
}
