#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A value an expression yields: nothing, a number, a text, or a date as a day number
// (day 0 is 30 December 1899).
struct TReportValue {
    enum class TKind { Null, Number, Text, Date };
    TKind Kind = TKind::Null;
    double Number = 0;
    QString Text;

    static TReportValue OfNumber(double value) { return {TKind::Number, value, {}}; }
    static TReportValue OfText(QString value) { return {TKind::Text, 0, std::move(value)}; }
    static TReportValue OfDate(double day) { return {TKind::Date, day, {}}; }
};

// The rows a report reads, one record at a time. The engine walks the records forwards almost
// always, so a source may make a forward step cheap and a jump dearer.
class TReportDataSource {
public:
    virtual ~TReportDataSource() = default;
    virtual int RecordCount() = 0;
    // Position of a field by its name (letter case ignored); -1 when there is none.
    virtual int FieldIndex(const QString& name) const = 0;
    // Makes record (0-based, below RecordCount) the current one.
    virtual void Seek(int record) = 0;
    // A field of the current record.
    virtual TReportValue Value(int field) = 0;
};

// Records held in memory; for tests, benchmarks and small reports.
class TReportMemoryDataSource final : public TReportDataSource {
public:
    explicit TReportMemoryDataSource(QStringList fieldNames);
    // Appends a record; missing trailing values are Null.
    void Append(std::vector<TReportValue> values);

    int RecordCount() override { return static_cast<int>(FRecords.size()); }
    int FieldIndex(const QString& name) const override;
    void Seek(int record) override { FCurrent = record; }
    TReportValue Value(int field) override;

private:
    QStringList FFieldNames;
    std::vector<std::vector<TReportValue>> FRecords;
    int FCurrent = 0;
};
