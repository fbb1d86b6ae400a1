#pragma once

#include "app/report/ReportLayout.h"
#include "app/report/ReportTemplate.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;
class QPagedPaintDevice;
class TReportPreview;
class QWidget;

// Opens the program resource called name, letter case ignored, for reading; nullptr when the
// program has no resource of that name.
std::unique_ptr<QFile> OpenReportResource(const QString& name);

// A report: a template, the data sources it reads by name, and its prepared pages.
class TReport final {
public:
    using TGetValue = std::function<void(const QString& name, QVariant& value)>;
    using TPreviewHook = std::function<void(TReportPreview& preview)>;

    TReport();
    ~TReport();
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    const QString& Description() const noexcept { return FDescription; }
    void SetDescription(const QString& value) { FDescription = value; }
    // Called for a name in brackets that the engine does not know itself.
    void SetOnGetValue(TGetValue handler) { FGetValue = std::move(handler); }
    // The date the page header shows; today unless set.
    void SetPrintDate(const QDate& date) { FPrintDate = date; }

    // Reads the template from the device's current position; throws TReportError.
    void LoadFromStream(QIODevice& device);
    // Makes source readable under name; the report does not own it, which must outlive the report.
    void AddDataSource(const QString& name, TReportDataSource* source);

    // Lays the pages out, discarding any earlier build; throws TReportError.
    void PrepareReport();
    // The prepared pages, or nullptr before PrepareReport.
    TReportLayout* Prepared() noexcept { return FPrepared.get(); }
    // Paints the prepared pages onto device (preparing them first when needed).
    void Print(QPagedPaintDevice& device);
    // Prepares the pages, discarding any earlier build, and shows them in a modal preview opened
    // maximized at 100 % on the default printer; returns when the preview is closed. Printing goes
    // through the system's print dialog from there. Only the pages on screen are built. Raises,
    // after the preview closed, what building or printing a page raised.
    void ShowReport(QWidget* parent = nullptr);

    // Tests stand in for the person at this report's preview: the hook gets the set-up dialog
    // instead of its modal run. Pass nullptr to restore the modal run.
    void SetPreviewHook(TPreviewHook hook) { FPreviewHook = std::move(hook); }

private:
    QString FDescription;
    TGetValue FGetValue;
    std::optional<QDate> FPrintDate;
    std::optional<TReportTemplate> FTemplate;
    TReportDataSources FSources;
    std::unique_ptr<TReportLayout> FPrepared;
    TPreviewHook FPreviewHook;
};
