#include "Report.h"

#include "ReportPainter.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QIODevice>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <exception>

std::unique_ptr<QFile> OpenReportResource(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return nullptr;
    QDirIterator entries(QStringLiteral(":/"), QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileName().compare(name, Qt::CaseInsensitive) != 0) continue;
        auto file = std::make_unique<QFile>(entries.filePath());
        if (file->open(QIODevice::ReadOnly)) return file;
    }
    return nullptr;
}

TReport::TReport() = default;
TReport::~TReport() = default;

void TReport::LoadFromStream(QIODevice& device) {
    FPrepared.reset();
    FTemplate.reset();
    FTemplate = LoadReportTemplate(device);
}

void TReport::AddDataSource(const QString& name, TReportDataSource* source) {
    FPrepared.reset();
    FSources.emplace_back(name, source);
}

void TReport::PrepareReport() {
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
    PrepareReport();
    QPrinter printer(QPrinter::HighResolution);
    SetupReportDevice(*FPrepared, printer);
    if (!FDescription.isEmpty()) printer.setDocName(FDescription);

    QPrintPreviewDialog dialog(&printer, parent);
    // An exception must not cross Qt's signal delivery; it is kept and raised after the preview.
    std::exception_ptr failure;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [this, &failure](QPrinter* target) {
        try {
            PrintReport(*FPrepared, *target);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    });
    // 100 %: chosen in the dialog's own zoom box, so that its fit buttons show as released too.
    if (auto* zoom = dialog.findChild<QComboBox*>()) {
        const int hundred = zoom->findText(QStringLiteral("100%"));
        if (hundred >= 0) {
            zoom->setCurrentIndex(hundred == 0 ? 1 : 0);
            zoom->setCurrentIndex(hundred);
        }
    }
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) {
        preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        preview->setZoomFactor(1.0);
    }
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    if (FPreviewHook)
        FPreviewHook(dialog);
    else
        dialog.exec();
    if (failure) std::rethrow_exception(failure);
}

void TReport::SetPreviewHook(TPreviewHook hook) { FPreviewHook = std::move(hook); }
