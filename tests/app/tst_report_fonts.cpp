#include <QtTest>

#include "app/report/Report.h"
#include "app/report/ReportFonts.h"
#include "app/report/ReportLayout.h"
#include "model/FormatSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

// Set by main once it has pointed fontconfig at a configuration that hides the fonts.
bool GFontsHidden = false;

}  // namespace

// The report's fonts on a machine whose font system would pick a font of other metrics for the
// template's "Arial". This process hides the fonts of Arial's metrics from the font system (main
// points fontconfig at a configuration that rejects their files), so that it offers DejaVu Sans,
// or Nimbus Sans where Ghostscript's fonts are installed, as it does on a machine without them.
// The report must still lay out as everywhere else.
class TestReportFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!GFontsHidden)
            QSKIP("no fontconfig configuration to build on; nothing can be hidden from it");
        // The report then falls back on the font files themselves; without them the case
        // cannot be built here.
        if (!ReportFontTwinFilesExist(QStringLiteral("Arial")))
            QSKIP("no files of a font of Arial's metrics where the report looks for them");
        // The font system itself no longer knows the metric fonts.
        QVERIFY(!QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")));
        QVERIFY(!QFontDatabase::hasFamily(QStringLiteral("Arimo")));
    }

    // Runs first: a font the engine loads stays known to the process, and the font system's own
    // substitution for Arial might then find it as well.
    void linesAndPagesBreakAsWithArial() {
        TFormatSettingsGuard settings(TFormatSettings{});
        TReportTextMeasurer measurer;
        // Arial's line spacing at 8.25 pt; DejaVu Sans gives 3.40 mm, Nimbus Sans 4.02 mm.
        const double lineHeight =
            measurer.LineHeight(TReportFont{QStringLiteral("Arial"), 8.25, false});
        QVERIFY2(qAbs(lineHeight - 3.359) < 0.005,
                 qPrintable(QStringLiteral("line height %1 mm in %2; without a font of Arial's "
                                           "metrics, install fonts-liberation2 (scripts/setup)")
                                .arg(lineHeight)
                                .arg(QFontInfo(TReportTextMeasurer::MakeFont(TReportFont{
                                                   QStringLiteral("Arial"), 8.25, false}))
                                         .family())));

        // 80 rows of two lines each fill three pages of the shipped template (four in Nimbus
        // Sans); the same rows as in the window's print test.
        TReportMemoryDataSource source(
            {"tdate", "inflow", "outflow", "balance", "payee", "memo", "checknum", "filename"});
        for (int i = 0; i < 80; ++i)
            source.Append({TReportValue::OfDate(45352 + i),
                           TReportValue::OfNumber(i % 2 ? 12.5 : 0),
                           TReportValue::OfNumber(i % 2 ? 0 : 3), TReportValue::OfNumber(0),
                           TReportValue::OfText(QStringLiteral("Payee %1").arg(i + 1)),
                           TReportValue::OfText(QString()), TReportValue::OfText(QString()),
                           TReportValue::OfText(QStringLiteral("statement.qif"))});
        TReport report;
        const std::unique_ptr<QFile> resource =
            OpenReportResource(QStringLiteral("REP_PARSED_TRANSACTIONS"));
        QVERIFY(resource);
        report.LoadFromStream(*resource);
        report.AddDataSource(QStringLiteral("frDB"), &source);
        report.PrepareReport();
        QCOMPARE(report.Prepared()->PageCount(), 3);
    }

    void arialIsDrawnWithAFontOfItsMetrics() {
        for (const bool bold : {false, true}) {
            const QFont font =
                TReportTextMeasurer::MakeFont(TReportFont{QStringLiteral("Arial"), 8.25, bold});
            const QString used = QFontInfo(font).family();
            QVERIFY2(used == QLatin1String("Liberation Sans") || used == QLatin1String("Arimo") ||
                         used == QLatin1String("Arial"),
                     qPrintable(used));
            QCOMPARE(QFontInfo(font).bold(), bold);
        }
        QVERIFY(ReportFontHasItsMetrics(QStringLiteral("Arial")));
        // A family without a known twin is left to the font system.
        QCOMPARE(ReportFontFamily(QStringLiteral("Nosuch Sans")), QStringLiteral("Nosuch Sans"));
        QVERIFY(!ReportFontHasItsMetrics(QStringLiteral("Nosuch Sans")));
    }
};

int main(int argc, char** argv) {
    // Before the application starts its font system: the configuration in force (the one
    // FONTCONFIG_FILE names, else the system's), with the files of the fonts of Arial's metrics
    // rejected. A relative FONTCONFIG_FILE, which fontconfig looks up along its own path, is
    // not built on: nothing is hidden then.
    QTemporaryDir folder;
    const QString given = qEnvironmentVariable("FONTCONFIG_FILE");
    const QString base = given.isEmpty() ? QStringLiteral("/etc/fonts/fonts.conf") : given;
    if (folder.isValid() && QFileInfo(base).isAbsolute() && QFile::exists(base)) {
        const QString config = folder.filePath(QStringLiteral("fonts.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(config));
        file.write(
            QStringLiteral("<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                           "<fontconfig>\n"
                           "  <include>%1</include>\n"
                           "  <selectfont><rejectfont>\n"
                           "    <glob>*/LiberationSans*</glob><glob>*/Arimo*</glob>\n"
                           "    <pattern><patelt name=\"family\"><string>Arial</string></patelt>"
                           "</pattern>\n"
                           "  </rejectfont></selectfont>\n"
                           "</fontconfig>\n")
                .arg(base.toHtmlEscaped())
                .toUtf8());
        file.close();
        qputenv("FONTCONFIG_FILE", config.toUtf8());
        GFontsHidden = true;
    }
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        TestReportFonts test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_report_fonts.moc"
