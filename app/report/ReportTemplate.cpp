/*
 * Reads an XML report template into a TReportTemplate and splits each object's text into segments.
 * LoadReportTemplate wraps bytes or a device in one QXmlStreamReader, then ReadTemplate checks the
 * <report version="1"> root and its single <page>. ReadPage reads the page size and margins and
 * then each <band> through ReadBand, and ReadBand reads each <text> through ReadObject. ReadObject
 * hands the element text to ParseReportText, which calls ParseExpression for each bracketed part.
 * All these functions advance the same stream reader in document order, and every fault goes
 * through TTemplateReader::Fail, which throws TReportError tagged with the reader's current line.
 */
#include "app/report/ReportTemplate.h"

#include <QByteArray>
#include <QIODevice>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <array>

TReportError::TReportError(const QString& message) : std::runtime_error(message.toStdString()) {}

// A linear scan that returns the first match; ReadPage rejects a second band of a kind, so the
// match is the only one.
const TReportBand* TReportTemplate::Band(TReportBandKind kind) const noexcept {
    for (const TReportBand& band : Bands)
        if (band.Kind == kind) return &band;
    return nullptr;
}

namespace {

struct TBandKindName {
    const char* Name;
    TReportBandKind Kind;
};

// Maps each value accepted in a band's kind attribute to its kind; ReadBand compares against every
// entry.
constexpr std::array<TBandKindName, ReportBandKindCount> BandKindNames{{
    {"report-title", TReportBandKind::ReportTitle},
    {"page-header", TReportBandKind::PageHeader},
    {"master-header", TReportBandKind::MasterHeader},
    {"master-data", TReportBandKind::MasterData},
    {"master-footer", TReportBandKind::MasterFooter},
    {"page-footer", TReportBandKind::PageFooter},
}};

// Wraps the stream reader so that every fault names its line.
class TTemplateReader {
public:
    explicit TTemplateReader(QXmlStreamReader& xml) : FXml(xml) {}

    // The line is taken when Fail is called, so it is wherever the stream stands then, which may
    // be past the start of the element. Being noreturn lets Flag and the parse helpers end without
    // a return after a failure.
    [[noreturn]] void Fail(const QString& what) const {
        throw TReportError(
            QStringLiteral("Report template, line %1: %2").arg(FXml.lineNumber()).arg(what));
    }

    // Rejects attributes this element does not know, so a misspelt one is not silently ignored.
    void CheckAttributes(std::initializer_list<const char*> known) const {
        // For example, known {"name"} with an attribute "nme" fails with unknown attribute "nme".
        for (const QXmlStreamAttribute& attribute : FXml.attributes()) {
            bool found = false;
            for (const char* name : known) found = found || attribute.name() == QLatin1String(name);
            if (!found) Fail(QStringLiteral("unknown attribute \"%1\"").arg(attribute.name()));
        }
    }

    // An absent attribute comes back as a null QString; Number and Flag test isNull to use their
    // fallback.
    QString Text(const char* name, bool required = false) const {
        if (!FXml.attributes().hasAttribute(QLatin1String(name))) {
            if (required)
                Fail(QStringLiteral("attribute \"%1\" is missing").arg(QLatin1String(name)));
            return {};
        }
        return FXml.attributes().value(QLatin1String(name)).toString();
    }

    double Number(const char* name, double fallback, bool required = false) const {
        const QString text = Text(name, required);
        if (text.isNull()) return fallback;
        bool ok = false;
        const double value = text.toDouble(&ok);  // always "." whatever the locale
        // Every number shares the 0..10000 range, so "-1" fails here, while a font size of 250
        // passes here and is rejected later in ReadObject.
        if (!ok || value < 0 || value > 10000)
            Fail(QStringLiteral("\"%1\" is not a size in millimetres: %2")
                     .arg(QLatin1String(name), text));
        return value;
    }

    // Only the exact lowercase words are accepted: "True" or "1" fail.
    bool Flag(const char* name, bool fallback) const {
        const QString text = Text(name);
        if (text.isNull()) return fallback;
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
        Fail(QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(name)));
    }

    QXmlStreamReader& FXml;
};

// "%10.2n" gives Decimals 2 and keeps the whole text as Picture; "%.3n" matches because the width
// may be empty, and "%2.10n" fails because only one decimal digit is allowed.
TReportFormat ParseNumberFormat(const QString& text, const TTemplateReader& reader) {
    // "%W.Pn": a number with P decimals and thousands separators; the width W changes nothing.
    static const QRegularExpression pattern(QStringLiteral("^%(\\d*)\\.(\\d)n$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        reader.Fail(QStringLiteral("unsupported number format \"%1\"").arg(text));
    TReportFormat format;
    format.Kind = TReportFormatKind::Number;
    format.Decimals = match.captured(2).toInt();
    format.Picture = text;
    return format;
}

// All attributes are read before readElementText, because reading the text moves the stream to the
// end element and attributes() then no longer belong to this element.
TReportObject ReadObject(TTemplateReader& reader) {
    reader.CheckAttributes({"name", "left", "top", "width", "height", "font", "size", "bold",
                            "align", "wrap", "clip", "grows", "top-line", "hide-zeros",
                            "number-format", "date-format"});
    TReportObject object;
    object.Name = reader.Text("name", true);
    object.Left = reader.Number("left", 0, true);
    object.Top = reader.Number("top", 0, true);
    object.Width = reader.Number("width", 0, true);
    object.Height = reader.Number("height", 0, true);
    object.Font.Family = reader.Text("font", true);
    object.Font.PointSize = reader.Number("size", 0, true);
    // Tighter than Number's range: a size of 0 passes Number but fails here.
    if (object.Font.PointSize <= 0 || object.Font.PointSize > 200)
        reader.Fail(QStringLiteral("font size out of range"));
    object.Font.Bold = reader.Flag("bold", false);
    const QString align = reader.Text("align");
    if (!align.isNull() && align != QLatin1String("left") && align != QLatin1String("right"))
        reader.Fail(QStringLiteral("align must be left or right"));
    // No align attribute means left alignment.
    object.AlignRight = align == QLatin1String("right");
    object.WordWrap = reader.Flag("wrap", true);
    object.Clip = reader.Flag("clip", true);
    object.Grows = reader.Flag("grows", false);
    object.TopLine = reader.Flag("top-line", false);
    object.HideZeros = reader.Flag("hide-zeros", false);
    const QString numberFormat = reader.Text("number-format");
    const QString dateFormat = reader.Text("date-format");
    // With neither format, Format keeps its default kind None.
    if (!numberFormat.isNull() && !dateFormat.isNull())
        reader.Fail(QStringLiteral("an object has one format"));
    if (!numberFormat.isNull()) object.Format = ParseNumberFormat(numberFormat, reader);
    if (!dateFormat.isNull()) object.Format = {TReportFormatKind::Date, dateFormat, 0};

    // A child element inside <text> is a stream error, turned into a failure with its line by the
    // hasError check below.
    const QString text = reader.FXml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (reader.FXml.hasError()) reader.Fail(reader.FXml.errorString());
    try {
        object.Segments = ParseReportText(text);
    } catch (const TReportError& error) {
        reader.Fail(
            QStringLiteral("object %1: %2").arg(object.Name, QString::fromStdString(error.what())));
    }
    return object;
}

TReportBand ReadBand(TTemplateReader& reader) {
    reader.CheckAttributes({"name", "kind", "height", "dataset"});
    TReportBand band;
    band.Name = reader.Text("name", true);
    const QString kind = reader.Text("kind", true);
    bool known = false;
    // The loop does not stop at a match; the names are distinct, so at most one entry sets the
    // kind.
    for (const TBandKindName& entry : BandKindNames) {
        if (kind == QLatin1String(entry.Name)) {
            band.Kind = entry.Kind;
            known = true;
        }
    }
    if (!known) reader.Fail(QStringLiteral("unknown band kind \"%1\"").arg(kind));
    band.Height = reader.Number("height", 0, true);
    band.DataSource = reader.Text("dataset");
    // Only master-data requires a dataset; other kinds may name one and it is stored unchecked.
    if (band.Kind == TReportBandKind::MasterData && band.DataSource.isEmpty())
        reader.Fail(QStringLiteral("a master-data band names its dataset"));
    // readNextStartElement returns false at </band>, leaving the stream there so the page's loop
    // moves on to the next sibling.
    while (reader.FXml.readNextStartElement()) {
        if (reader.FXml.name() != QLatin1String("text"))
            reader.Fail(QStringLiteral("unknown element <%1> in a band").arg(reader.FXml.name()));
        band.Objects.push_back(ReadObject(reader));
    }
    return band;
}

void ReadPage(TTemplateReader& reader, TReportTemplate& result) {
    reader.CheckAttributes(
        {"name", "width", "height", "margin-left", "margin-top", "margin-right", "margin-bottom"});
    result.PageName = reader.Text("name");
    result.PageWidth = reader.Number("width", 0, true);
    result.PageHeight = reader.Number("height", 0, true);
    result.MarginLeft = reader.Number("margin-left", 0);
    result.MarginTop = reader.Number("margin-top", 0);
    result.MarginRight = reader.Number("margin-right", 0);
    result.MarginBottom = reader.Number("margin-bottom", 0);
    // Margins must leave a positive printable area: a width of 210 with left and right margins of
    // 105 each fails.
    if (result.MarginLeft + result.MarginRight >= result.PageWidth ||
        result.MarginTop + result.MarginBottom >= result.PageHeight)
        reader.Fail(QStringLiteral("the margins leave no room on the page"));
    while (reader.FXml.readNextStartElement()) {
        if (reader.FXml.name() != QLatin1String("band"))
            reader.Fail(QStringLiteral("unknown element <%1> in a page").arg(reader.FXml.name()));
        TReportBand band = ReadBand(reader);
        // The message gives the second band's name, not its kind.
        if (result.Band(band.Kind))
            reader.Fail(QStringLiteral("a second band of kind %1").arg(band.Name));
        result.Bands.push_back(std::move(band));
    }
}

TReportTemplate ReadTemplate(QXmlStreamReader& xml) {
    TTemplateReader reader(xml);
    TReportTemplate result;
    // The first start element must be the root; malformed input reports the stream's error, and
    // input with no element at all reports "empty".
    if (!xml.readNextStartElement())
        reader.Fail(xml.hasError() ? xml.errorString() : QStringLiteral("empty"));
    if (xml.name() != QLatin1String("report"))
        reader.Fail(QStringLiteral("the root element is not <report>"));
    reader.CheckAttributes({"version"});
    if (reader.Text("version", true) != QLatin1String("1"))
        reader.Fail(QStringLiteral("unknown version"));
    bool havePage = false;
    // A second <page> or any other child fails with the same message as a missing page.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("page") || havePage)
            reader.Fail(QStringLiteral("a report holds exactly one <page>"));
        ReadPage(reader, result);
        havePage = true;
    }
    // readNextStartElement also returns false on a parse error, so this check separates truncated
    // or broken XML from a normal end of the root.
    if (xml.hasError()) reader.Fail(xml.errorString());
    if (!havePage) reader.Fail(QStringLiteral("a report holds exactly one <page>"));
    return result;
}

// The text inside one pair of brackets.
TReportSegment ParseExpression(const QString& source) {
    // Trimming lets "[ PAGE# ]" match. The keywords are tested before the variable pattern because
    // "DATE" would also match it: "date" becomes PrintDate, while "page" (without #) and "Date2"
    // become variables.
    const QString text = source.trimmed();
    TReportSegment segment;
    if (text.compare(QLatin1String("PAGE#"), Qt::CaseInsensitive) == 0) {
        segment.Kind = TReportSegmentKind::PageNumber;
        return segment;
    }
    if (text.compare(QLatin1String("TOTALPAGES#"), Qt::CaseInsensitive) == 0) {
        segment.Kind = TReportSegmentKind::TotalPages;
        return segment;
    }
    if (text.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0) {
        segment.Kind = TReportSegmentKind::PrintDate;
        return segment;
    }
    static const QRegularExpression count(QStringLiteral("^COUNT\\(\\s*\\)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // For example, SUM( Orders."Amount" ) gives DataSource Orders and Field Amount; the field name
    // may hold any character but a quote.
    static const QRegularExpression sum(QStringLiteral("^SUM\\(\\s*(\\w+)\\.\"([^\"]+)\"\\s*\\)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression field(QStringLiteral("^(\\w+)\\.\"([^\"]+)\"$"));
    static const QRegularExpression variable(QStringLiteral("^[A-Za-z_]\\w*$"));
    if (count.match(text).hasMatch()) {
        segment.Kind = TReportSegmentKind::Count;
        return segment;
    }
    if (const QRegularExpressionMatch match = sum.match(text); match.hasMatch()) {
        segment.Kind = TReportSegmentKind::Sum;
        segment.DataSource = match.captured(1);
        segment.Field = match.captured(2);
        return segment;
    }
    if (const QRegularExpressionMatch match = field.match(text); match.hasMatch()) {
        segment.Kind = TReportSegmentKind::Field;
        segment.DataSource = match.captured(1);
        segment.Field = match.captured(2);
        return segment;
    }
    if (variable.match(text).hasMatch()) {
        segment.Kind = TReportSegmentKind::Variable;
        segment.Text = text;
        return segment;
    }
    // The message shows the untrimmed source.
    throw TReportError(QStringLiteral("unknown expression [%1]").arg(source));
}

}  // namespace

// Scans character by character; there is no escape for "[", and a "]" outside brackets stays
// literal. The text is split at the first "]" after each "[". "Page [PAGE#] of [TOTALPAGES#]"
// gives Literal "Page ", PageNumber, Literal " of ", TotalPages. "[a[b]" parses "a[b" and fails,
// "[]" fails as an empty expression, and empty text gives no segments.
std::vector<TReportSegment> ParseReportText(const QString& text) {
    std::vector<TReportSegment> segments;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'[') {
            literal += text[i++];
            continue;
        }
        const qsizetype close = text.indexOf(u']', i + 1);
        if (close < 0) throw TReportError(QStringLiteral("a \"[\" is not closed"));
        // Pending literal text is flushed before the expression so the segments keep their order;
        // std::exchange also empties the buffer.
        if (!literal.isEmpty())
            segments.push_back({TReportSegmentKind::Literal, std::exchange(literal, {}), {}, {}});
        segments.push_back(ParseExpression(text.mid(i + 1, close - i - 1)));
        i = close + 1;
    }
    // Text after the last bracket, or text with no brackets, ends as one final literal.
    if (!literal.isEmpty()) segments.push_back({TReportSegmentKind::Literal, literal, {}, {}});
    return segments;
}

TReportTemplate LoadReportTemplate(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    return ReadTemplate(reader);
}

// Both overloads share ReadTemplate, so bytes and devices are checked by the same rules.
TReportTemplate LoadReportTemplate(QIODevice& device) {
    QXmlStreamReader reader(&device);
    return ReadTemplate(reader);
}
