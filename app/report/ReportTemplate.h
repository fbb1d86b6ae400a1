#pragma once

#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

class QIODevice;
class QByteArray;

// Raised by the report engine for a template it cannot read or a report it cannot build.
class TReportError : public std::runtime_error {
public:
    explicit TReportError(const QString& message);
};

struct TReportFont {
    QString Family = QStringLiteral("Arial");
    double PointSize = 10.0;
    bool Bold = false;
};

// One piece of an object's text: either literal text or a bracketed expression.
enum class TReportSegmentKind {
    Literal,
    Field,
    Count,
    Sum,
    PageNumber,
    TotalPages,
    PrintDate,
    Variable
};

struct TReportSegment {
    TReportSegmentKind Kind = TReportSegmentKind::Literal;
    QString Text;        // the literal, or the variable's name
    QString DataSource;  // Field and Sum: the data source's name
    QString Field;       // Field and Sum: the field's name
};

// How an object turns the values of its expressions into text.
enum class TReportFormatKind { None, Number, Date };

struct TReportFormat {
    TReportFormatKind Kind = TReportFormatKind::None;
    QString Picture;   // "YYYY-MM-DD" for dates
    int Decimals = 2;  // "%2.2n" for numbers: decimals, always with thousands separators
};

struct TReportObject {
    QString Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;  // millimetres from the band's top-left corner
    TReportFont Font;
    bool AlignRight = false;
    bool WordWrap = true;
    bool Clip = true;
    bool Grows = false;      // height follows the text and the band grows with it
    bool TopLine = false;    // a thin rule along the top edge
    bool HideZeros = false;  // a numeric value of zero prints as nothing
    TReportFormat Format;
    std::vector<TReportSegment> Segments;
};

// The band kinds, in the order in which they print.
enum class TReportBandKind {
    ReportTitle,
    PageHeader,
    MasterHeader,
    MasterData,
    MasterFooter,
    PageFooter
};
inline constexpr int ReportBandKindCount = 6;

struct TReportBand {
    QString Name;
    TReportBandKind Kind = TReportBandKind::ReportTitle;
    double Height = 0;   // millimetres
    QString DataSource;  // MasterData: the data source that gives one row per record
    std::vector<TReportObject> Objects;
};

struct TReportTemplate {
    QString PageName;
    double PageWidth = 215.9, PageHeight = 279.4;  // millimetres, portrait
    double MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
    std::vector<TReportBand> Bands;  // at most one of each kind

    // The band of that kind, or nullptr when the template has none.
    const TReportBand* Band(TReportBandKind kind) const noexcept;
};

// Reads a template; throws TReportError naming the line and the fault for anything it does not
// know.
TReportTemplate LoadReportTemplate(const QByteArray& xml);
TReportTemplate LoadReportTemplate(QIODevice& device);
// Splits an object's text into literals and bracketed expressions; throws TReportError when an
// expression is unknown or a bracket is not closed.
std::vector<TReportSegment> ParseReportText(const QString& text);
