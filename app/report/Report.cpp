/*
 * Drives a report from template to pages. Loading a template or adding a source discards the
 * prepared pages. PrepareReport builds a TReportLayout from the template, the sources and the
 * print settings. Print prepares only when nothing is prepared, while ShowReport always rebuilds
 * and then runs a preview. OpenReportResource finds a resource by name.
 */
#include "app/report/Report.h"

#include "app/report/ReportPainter.h"

#include "app/report/ReportPreview.h"

#include "app/WaitCursor.h"

#include <QDirIterator>
#include <QFile>
#include <QIODevice>

std::unique_ptr<QFile> OpenReportResource(const QString& name) {
    // Only plain names at the resource root are looked for; the iterator below does not descend
    // into folders.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return nullptr;
    QDirIterator entries(QStringLiteral(":/"), QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileName().compare(name, Qt::CaseInsensitive) != 0) continue;
        auto file = std::make_unique<QFile>(entries.filePath());
        // When a match fails to open, later matches are still tried.
        if (file->open(QIODevice::ReadOnly)) return file;
    }
    return nullptr;
}

TReport::TReport() = default;
TReport::~TReport() = default;

void TReport::LoadFromStream(QIODevice& device) {
    // Cleared first, so a load that throws leaves neither pages nor a template, and PrepareReport
    // then reports the missing template.
    FPrepared.reset();
    FTemplate.reset();
    FTemplate = LoadReportTemplate(device);
}

void TReport::AddDataSource(const QString& name, TReportDataSource* source) {
    FPrepared.reset();
    FSources.emplace_back(name, source);
}

void TReport::PrepareReport() {
    // Laying out a million rows takes seconds, with no event loop running.
    const TWaitCursor busy;
    FPrepared.reset();
    if (!FTemplate) throw TReportError(QStringLiteral("The report has no template"));
    TReportEnvironment environment;
    if (FPrintDate) environment.PrintDate = *FPrintDate;
    environment.GetValue = FGetValue;
    FPrepared = std::make_unique<TReportLayout>(*FTemplate, FSources, std::move(environment));
}

void TReport::Print(QPagedPaintDevice& device) {
    if (!FPrepared) PrepareReport();
    PrintReport(*FPrepared, device);
}

void TReport::ShowReport(QWidget* parent) {
    // Busy until the preview is ready; the person then works in it with the usual cursor.
    std::optional<TWaitCursor> busy(std::in_place);
    PrepareReport();
    TReportPreview preview(*FPrepared, parent);
    if (!FDescription.isEmpty()) preview.Printer().setDocName(FDescription);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    busy.reset();
    if (FPreviewHook)
        FPreviewHook(preview);
    else
        preview.exec();
    preview.RethrowFailure();
}
