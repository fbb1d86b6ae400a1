/*
 * Keeps records in memory as rows of values, one per field name; Seek picks the row that Value
 * reads.
 */
#include "app/report/ReportDataSource.h"

TReportMemoryDataSource::TReportMemoryDataSource(QStringList fieldNames)
    : FFieldNames(std::move(fieldNames)) {}

void TReportMemoryDataSource::Append(std::vector<TReportValue> values) {
    // Extra values are cut off and missing ones filled with Null.
    values.resize(FFieldNames.size());
    FRecords.push_back(std::move(values));
}

int TReportMemoryDataSource::FieldIndex(const QString& name) const {
    for (qsizetype i = 0; i < FFieldNames.size(); ++i)
        if (FFieldNames[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

TReportValue TReportMemoryDataSource::Value(int field) {
    // An out-of-range record or field gives Null.
    if (FCurrent < 0 || FCurrent >= RecordCount() || field < 0 || field >= FFieldNames.size())
        return {};
    return FRecords[static_cast<size_t>(FCurrent)][static_cast<size_t>(field)];
}
