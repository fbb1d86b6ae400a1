#pragma once

#include "app/report/ReportLayout.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPrinter>

#include <deque>
#include <exception>
#include <functional>
#include <utility>

class QAction;
class QComboBox;
class QLabel;
class QPrintDialog;
class QSpinBox;

// The pages of a laid-out report one below the other. Only the pages in view are built and painted,
// and only the last few built are kept, so opening costs one page and memory does not grow with the
// number of pages.
class TReportPageView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class TZoomMode { Custom, FitWidth, FitPage };

    // Shows layout from its first page at 100 %; the layout must outlive the view.
    explicit TReportPageView(TReportLayout& layout, QWidget* parent = nullptr);
    ~TReportPageView() override;

    int PageCount() const;
    // The page (from 1) the view stands on: the one last navigated to, or the one at the top after
    // scrolling.
    int CurrentPage() const noexcept { return FCurrentPage; }
    // Scrolls the page's top to the top of the view; a page outside 1..PageCount is taken as the
    // nearest one.
    void SetCurrentPage(int page);

    // 1.0 shows the paper at its real size on the screen.
    double ZoomFactor() const noexcept { return FZoom; }
    TZoomMode ZoomMode() const noexcept { return FZoomMode; }
    // Sets a fixed factor (clamped to MinZoom..MaxZoom); the current page stays in view.
    void SetZoomFactor(double factor);
    // Fit modes follow the view's size.
    void SetZoomMode(TZoomMode mode);
    static constexpr double MinZoom = 0.1;
    static constexpr double MaxZoom = 5.0;

    // Pages built since the view was made; a page that is painted again from the cache counts once.
    int PagesBuilt() const noexcept { return FPagesBuilt; }

    // Called with an exception raised while a page was built for painting; painting stops.
    void SetFailureHandler(std::function<void(std::exception_ptr)> handler) {
        FOnFailure = std::move(handler);
    }

signals:
    void CurrentPageChanged(int page);
    void ZoomChanged(double factor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Page size in pixels at the current zoom, and the distance from one page's top to the next.
    double PageWidthPx() const;
    double PageHeightPx() const;
    double StridePx() const;
    double ScrollTopPx() const;
    void UpdateScrollBars();
    void ApplyFitZoom();
    void ChangeZoom(double factor);
    void ScrollToPage(int index, double offsetInPagePx);
    void UpdateCurrentFromScroll();
    const TReportPage& Page(int index);

    TReportLayout& FLayout;
    double FZoom = 1.0;
    TZoomMode FZoomMode = TZoomMode::Custom;
    int FCurrentPage = 1;
    int FPagesBuilt = 0;
    int FScrollUnit =
        1;  // pixels per step of the vertical scroll bar, so huge reports fit in an int
    bool FScrollingToPage =
        false;  // the scroll comes from SetCurrentPage, which already set the page
    bool FFailed = false;
    std::deque<std::pair<int, TReportPage>> FCache;  // most recently used first
    std::function<void(std::exception_ptr)> FOnFailure;
};

// The modal preview of a laid-out report: page navigation, zoom, and printing through the system's
// print dialog (with its page range, and printing to a PDF file where the system offers it).
class TReportPreview final : public QDialog {
    Q_OBJECT

public:
    // Stands in for the person at the print dialog: gets the set-up dialog instead of its modal run
    // and returns whether to print; it may change the dialog's printer as the dialog would.
    using TPrintDialogAnswer = std::function<bool(QPrintDialog& dialog)>;

    // Shows layout (which must outlive the preview) from its first page at 100 %, for the default
    // printer.
    explicit TReportPreview(TReportLayout& layout, QWidget* parent = nullptr);
    ~TReportPreview() override;

    TReportPageView& View() noexcept { return *FView; }
    QPrinter& Printer() noexcept { return FPrinter; }

    // Asks the print dialog, then prints the chosen pages; returns whether anything was printed.
    bool PrintWithDialog();
    // Raises the first exception a page build or print raised while the preview was open; the
    // preview closed itself when it happened.
    void RethrowFailure();

    static void SetPrintDialogAnswer(TPrintDialogAnswer answer);

private:
    void Fail(std::exception_ptr failure);
    void ShowPage(int page);
    void ShowZoom(double factor);
    void ZoomBoxEdited();
    void StepZoom(bool in);

    TReportLayout& FLayout;
    QPrinter FPrinter{QPrinter::HighResolution};
    TReportPageView* FView = nullptr;
    QSpinBox* FPageBox = nullptr;
    QComboBox* FZoomBox = nullptr;
    QAction* FFitWidth = nullptr;
    QAction* FFitPage = nullptr;
    std::exception_ptr FFailure;
    static inline TPrintDialogAnswer FPrintDialogAnswer;
};
