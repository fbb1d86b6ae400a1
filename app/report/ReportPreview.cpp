/*
 * A print preview: a scroll-area view that stacks the layout's pages vertically, builds only the
 * pages a paint reaches and keeps the most recently used few, and a dialog that wraps it with a
 * toolbar for paging, zooming and printing. The view owns the zoom, the zoom mode and the current
 * page, and reports changes through CurrentPageChanged and ZoomChanged. The dialog mirrors those
 * into its spin box, zoom box and fit actions with their signals blocked, so the controls do not
 * feed the change back. A failure from building or printing a page is kept by the dialog, which
 * then closes itself through the event loop; RethrowFailure hands that failure to the caller.
 */
#include "app/report/ReportPreview.h"

#include "app/report/ReportPainter.h"

#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Grey space around and between the pages, in screen pixels whatever the zoom.
constexpr double GapPx = 12;
// Pages kept after painting: enough for a screen of small pages and a step back and forth.
constexpr size_t CachedPages = 8;
// The vertical scroll bar counts in steps of at most this many; a longer report scrolls in coarser
// steps.
constexpr double MaxScrollSteps = 1e9;
// Stops for the zoom buttons and the entries of the zoom box; StepZoom moves to the nearest stop
// beyond the current factor.
constexpr std::array<double, 10> ZoomSteps{0.125, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

// Four significant digits, so 0.125 shows as "12.5%", 1.0 as "100%" and 1.234567 as "123.5%".
QString PercentText(double factor) {
    return QString::number(factor * 100, 'g', 4) + QLatin1Char('%');
}

}  // namespace

// ---- the page view ----

TReportPageView::TReportPageView(TReportLayout& layout, QWidget* parent)
    : QAbstractScrollArea(parent), FLayout(layout) {
    setObjectName(QStringLiteral("pageView"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // Sets the ranges before the first paint, which reads the scroll bars' values.
    UpdateScrollBars();
}

TReportPageView::~TReportPageView() = default;

int TReportPageView::PageCount() const { return FLayout.PageCount(); }

double TReportPageView::PageWidthPx() const {
    // Millimetres to inches, then to logical pixels at the zoom: a 210 mm page at 96 dpi and zoom
    // 1 is about 793.7 px wide.
    return FLayout.PageWidth() / 25.4 * viewport()->logicalDpiX() * FZoom;
}

double TReportPageView::PageHeightPx() const {
    return FLayout.PageHeight() / 25.4 * viewport()->logicalDpiY() * FZoom;
}

// Page i's paper starts at i * stride + GapPx in content coordinates, so the gap is above each
// page and once more below the last.
double TReportPageView::StridePx() const { return PageHeightPx() + GapPx; }

double TReportPageView::ScrollTopPx() const {
    // The scroll bar counts in units of FScrollUnit pixels, so its value is scaled back to pixels
    // here.
    return static_cast<double>(verticalScrollBar()->value()) * FScrollUnit;
}

void TReportPageView::UpdateScrollBars() {
    const double contentHeight = PageCount() * StridePx() + GapPx;
    // The unit keeps the range within MaxScrollSteps: up to 1e9 px of content it is 1 px, and 3e9
    // px gives a 3 px unit.
    FScrollUnit = std::max(1, static_cast<int>(std::ceil(contentHeight / MaxScrollSteps)));
    const double viewHeight = viewport()->height();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(
        0, static_cast<int>(std::ceil(std::max(0.0, contentHeight - viewHeight) / FScrollUnit)));
    vertical->setPageStep(std::max(1, static_cast<int>(viewHeight / FScrollUnit)));
    vertical->setSingleStep(std::max(1, 40 / FScrollUnit));
    const double contentWidth = PageWidthPx() + 2 * GapPx;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(
        0, static_cast<int>(std::ceil(std::max(0.0, contentWidth - viewport()->width()))));
    horizontal->setPageStep(std::max(1, viewport()->width()));
    horizontal->setSingleStep(40);
}

void TReportPageView::ScrollToPage(int index, double offsetInPagePx) {
    const double target = index * StridePx() + offsetInPagePx;
    // The flag stops scrollContentsBy from working out the current page from the new position, so
    // the page asked for stays current even when the scroll bar clamps at its end.
    FScrollingToPage = true;
    verticalScrollBar()->setValue(static_cast<int>(std::lround(target / FScrollUnit)));
    FScrollingToPage = false;
    viewport()->update();
}

void TReportPageView::UpdateCurrentFromScroll() {
    if (PageCount() == 0) return;
    // The page that holds most of the top half-page of the view.
    const int index =
        std::clamp(static_cast<int>(std::floor((ScrollTopPx() + StridePx() / 2) / StridePx())), 0,
                   PageCount() - 1);
    // FCurrentPage counts from 1, and the signal goes out only on a change.
    if (index + 1 == FCurrentPage) return;
    FCurrentPage = index + 1;
    emit CurrentPageChanged(FCurrentPage);
}

void TReportPageView::SetCurrentPage(int page) {
    if (PageCount() == 0) return;
    // Out-of-range requests clamp, so page 0 gives the first page and a number past the end gives
    // the last.
    page = std::clamp(page, 1, PageCount());
    // Scrolls even when the page is already current, bringing that page's top back into view.
    ScrollToPage(page - 1, 0);
    if (page == FCurrentPage) return;
    FCurrentPage = page;
    emit CurrentPageChanged(FCurrentPage);
}

void TReportPageView::ChangeZoom(double factor) {
    factor = std::clamp(factor, MinZoom, MaxZoom);
    // Clamped factors equal to the current one change nothing and emit no ZoomChanged.
    if (factor == FZoom) return;
    // Keep the same spot of the same page at the top of the view.
    const double stride = StridePx();
    const double top = ScrollTopPx();
    const int index = static_cast<int>(std::floor(top / stride));
    // With a 1000 px stride and a top of 2500, the view stands halfway down page index 2; at a
    // 2000 px stride it scrolls to 4000 + 1000.
    const double fraction = (top - index * stride) / stride;
    FZoom = factor;
    // The page the view stands on stays the current one, also while the scroll bar's range shrinks.
    FScrollingToPage = true;
    UpdateScrollBars();
    FScrollingToPage = false;
    ScrollToPage(index, fraction * StridePx());
    emit ZoomChanged(FZoom);
}

void TReportPageView::SetZoomFactor(double factor) {
    // Any explicit factor leaves the fit modes, so later resizes no longer change the zoom.
    FZoomMode = TZoomMode::Custom;
    ChangeZoom(factor);
}

void TReportPageView::SetZoomMode(TZoomMode mode) {
    FZoomMode = mode;
    ApplyFitZoom();
}

void TReportPageView::ApplyFitZoom() {
    if (FZoomMode == TZoomMode::Custom) return;
    const double atFull = FZoom;
    const double width = PageWidthPx() / atFull;
    const double height = PageHeightPx() / atFull;
    // Dividing out the zoom gives the page at 100%; with an 794 x 1123 px page and a 1000 x 800
    // view, width fits at (1000 - 24) / 794, about 1.23, and a whole page at (800 - 24) / 1123,
    // about 0.69, the smaller of the two.
    double factor = (viewport()->width() - 2 * GapPx) / width;
    if (FZoomMode == TZoomMode::FitPage)
        factor = std::min(factor, (viewport()->height() - 2 * GapPx) / height);
    ChangeZoom(factor);
}

void TReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The ranges must match the new view size even when the zoom does not change, because
    // ChangeZoom then returns early.
    UpdateScrollBars();
    ApplyFitZoom();
}

// paintEvent draws everything from the scroll bars' values, so the offsets are not needed; a
// repaint is enough.
void TReportPageView::scrollContentsBy(int, int) {
    viewport()->update();
    if (!FScrollingToPage) UpdateCurrentFromScroll();
}

void TReportPageView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // One notch of 120 multiplies the zoom by 1.25, two by 1.5625, and a notch back divides by
    // 1.25; a touchpad's smaller deltas give fractional powers.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) SetZoomFactor(FZoom * std::pow(1.25, steps));
    event->accept();
}

// The cache is ordered from the most recently used page; a hit moves its page to the front, and a
// miss builds the page and drops the oldest once more than CachedPages are held. The reference is
// used by paintEvent before the next call can drop it.
const TReportPage& TReportPageView::Page(int index) {
    const auto found = std::find_if(FCache.begin(), FCache.end(),
                                    [index](const auto& entry) { return entry.first == index; });
    if (found != FCache.end()) {
        if (found != FCache.begin()) {
            auto entry = std::move(*found);
            FCache.erase(found);
            FCache.push_front(std::move(entry));
        }
        return FCache.front().second;
    }
    TReportPage page = FLayout.BuildPage(index);
    ++FPagesBuilt;
    FCache.emplace_front(index, std::move(page));
    if (FCache.size() > CachedPages) FCache.pop_back();
    return FCache.front().second;
}

void TReportPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Once a page has failed, the view paints only its background.
    if (FFailed || PageCount() == 0) return;
    const double width = PageWidthPx();
    const double height = PageHeightPx();
    const double stride = StridePx();
    const double top = ScrollTopPx();
    const double viewWidth = viewport()->width();
    // Centred when the page fits the width, otherwise placed by the horizontal scroll bar.
    const double left = width + 2 * GapPx <= viewWidth ? (viewWidth - width) / 2
                                                       : GapPx - horizontalScrollBar()->value();
    const double dpiX = viewport()->logicalDpiX();
    const double dpiY = viewport()->logicalDpiY();
    const QRectF dirty = event->rect();
    // Starts at the page whose slot holds the view's top and stops at the first paper below the
    // repainted area.
    for (int index = std::max(0, static_cast<int>(std::floor(top / stride))); index < PageCount();
         ++index) {
        const QRectF paper(left, index * stride + GapPx - top, width, height);
        if (paper.top() > dirty.bottom()) break;
        // The 3 px margin covers the shadow drawn below and to the right of the paper.
        if (!paper.adjusted(0, 0, 3, 3).intersects(dirty)) continue;
        const TReportPage* page = nullptr;
        try {
            page = &Page(index);
        } catch (...) {
            // An exception must not cross Qt's event delivery: it goes to the handler, painting
            // stops.
            FFailed = true;
            if (FOnFailure) FOnFailure(std::current_exception());
            return;
        }
        painter.fillRect(paper.translated(3, 3), palette().shadow());
        painter.fillRect(paper, Qt::white);
        painter.save();
        painter.translate(paper.topLeft());
        // PaintReportPage gets the unzoomed resolution and the painter's scale applies the zoom,
        // so the clip rectangle below is in unzoomed pixels too.
        painter.scale(FZoom, FZoom);
        painter.setClipRect(QRectF(0, 0, width / FZoom, height / FZoom));
        PaintReportPage(painter, *page, dpiX, dpiY);
        painter.restore();
    }
}

// ---- the preview dialog ----

TReportPreview::TReportPreview(TReportLayout& layout, QWidget* parent)
    : QDialog(parent), FLayout(layout) {
    setWindowTitle(tr("Print Preview"));
    setObjectName(QStringLiteral("reportPreview"));
    // The printer gets the report's paper before the print dialog shows it.
    SetupReportDevice(FLayout, FPrinter);

    FView = new TReportPageView(FLayout, this);
    FView->SetFailureHandler([this](std::exception_ptr failure) { Fail(std::move(failure)); });

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("previewToolBar"));
    auto addAction = [&](const QString& name, const QString& text, QStyle::StandardPixmap icon,
                         const QKeySequence& shortcut, auto slot) {
        QAction* action = toolBar->addAction(text);
        action->setObjectName(name);
        if (icon != QStyle::SP_CustomBase) action->setIcon(style()->standardIcon(icon));
        if (!shortcut.isEmpty()) action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };

    addAction(QStringLiteral("firstPageAction"), tr("First page"), QStyle::SP_MediaSkipBackward,
              QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { FView->SetCurrentPage(1); });
    addAction(QStringLiteral("previousPageAction"), tr("Previous page"), QStyle::SP_ArrowLeft,
              QKeySequence(Qt::CTRL | Qt::Key_PageUp),
              [this] { FView->SetCurrentPage(FView->CurrentPage() - 1); });
    FPageBox = new QSpinBox(toolBar);
    FPageBox->setObjectName(QStringLiteral("pageBox"));
    // With no pages the range is 0 to 0, so the minimum never exceeds the maximum.
    FPageBox->setRange(std::min(1, FView->PageCount()), FView->PageCount());
    FPageBox->setValue(FView->CurrentPage());
    // The page changes when typing ends, not at each digit, so typing 12 does not go through page
    // 1 first.
    FPageBox->setKeyboardTracking(false);
    toolBar->addWidget(FPageBox);
    auto* pageCount = new QLabel(tr(" of %1 ").arg(FView->PageCount()), toolBar);
    pageCount->setObjectName(QStringLiteral("pageCountLabel"));
    toolBar->addWidget(pageCount);
    addAction(QStringLiteral("nextPageAction"), tr("Next page"), QStyle::SP_ArrowRight,
              QKeySequence(Qt::CTRL | Qt::Key_PageDown),
              [this] { FView->SetCurrentPage(FView->CurrentPage() + 1); });
    addAction(QStringLiteral("lastPageAction"), tr("Last page"), QStyle::SP_MediaSkipForward,
              QKeySequence(Qt::CTRL | Qt::Key_End),
              [this] { FView->SetCurrentPage(FView->PageCount()); });
    toolBar->addSeparator();

    addAction(QStringLiteral("zoomOutAction"), tr("Zoom out"), QStyle::SP_CustomBase,
              QKeySequence::ZoomOut, [this] { StepZoom(false); });
    FZoomBox = new QComboBox(toolBar);
    FZoomBox->setObjectName(QStringLiteral("zoomBox"));
    FZoomBox->setEditable(true);
    FZoomBox->setInsertPolicy(QComboBox::NoInsert);
    for (double step : ZoomSteps) FZoomBox->addItem(PercentText(step));
    toolBar->addWidget(FZoomBox);
    addAction(QStringLiteral("zoomInAction"), tr("Zoom in"), QStyle::SP_CustomBase,
              QKeySequence::ZoomIn, [this] { StepZoom(true); });
    auto* fitGroup = new QActionGroup(this);
    // At most one fit action is checked, and the checked one may be unchecked, which leaves the
    // custom zoom.
    fitGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    FFitWidth = addAction(QStringLiteral("fitWidthAction"), tr("Fit width"), QStyle::SP_CustomBase,
                          QKeySequence(), [this](bool on) {
                              on ? FView->SetZoomMode(TReportPageView::TZoomMode::FitWidth)
                                 : FView->SetZoomFactor(FView->ZoomFactor());
                          });
    FFitPage = addAction(QStringLiteral("fitPageAction"), tr("Fit page"), QStyle::SP_CustomBase,
                         QKeySequence(), [this](bool on) {
                             on ? FView->SetZoomMode(TReportPageView::TZoomMode::FitPage)
                                : FView->SetZoomFactor(FView->ZoomFactor());
                         });
    for (QAction* fit : {FFitWidth, FFitPage}) {
        fit->setCheckable(true);
        fitGroup->addAction(fit);
    }
    toolBar->addSeparator();
    addAction(QStringLiteral("printAction"), tr("Print"), QStyle::SP_CustomBase,
              QKeySequence::Print, [this] { PrintWithDialog(); });

    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    layoutBox->setSpacing(0);
    layoutBox->addWidget(toolBar);
    layoutBox->addWidget(FView, 1);

    connect(FPageBox, &QSpinBox::valueChanged, this,
            [this](int page) { FView->SetCurrentPage(page); });
    connect(FView, &TReportPageView::CurrentPageChanged, this, &TReportPreview::ShowPage);
    connect(FView, &TReportPageView::ZoomChanged, this, &TReportPreview::ShowZoom);
    // Choosing an entry and finishing an edit both apply the text; applying the same factor twice
    // changes nothing.
    connect(FZoomBox, &QComboBox::textActivated, this, &TReportPreview::ZoomBoxEdited);
    connect(FZoomBox->lineEdit(), &QLineEdit::editingFinished, this,
            &TReportPreview::ZoomBoxEdited);
    ShowZoom(FView->ZoomFactor());
    FView->setFocus();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::SetPrintDialogAnswer(TPrintDialogAnswer answer) {
    FPrintDialogAnswer = std::move(answer);
}

void TReportPreview::ShowPage(int page) {
    // Blocked so that setting the box does not call SetCurrentPage again.
    const QSignalBlocker blocker(FPageBox);
    FPageBox->setValue(page);
}

void TReportPreview::ShowZoom(double factor) {
    const QSignalBlocker blocker(FZoomBox);
    FZoomBox->setEditText(PercentText(factor));
    const TReportPageView::TZoomMode mode = FView->ZoomMode();
    const QSignalBlocker width(FFitWidth);
    const QSignalBlocker page(FFitPage);
    FFitWidth->setChecked(mode == TReportPageView::TZoomMode::FitWidth);
    FFitPage->setChecked(mode == TReportPageView::TZoomMode::FitPage);
}

void TReportPreview::ZoomBoxEdited() {
    QString text = FZoomBox->currentText().trimmed();
    if (text.endsWith(QLatin1Char('%'))) text.chop(1);
    bool ok = false;
    // The locale's number format is tried first and the C format after it; "150 %" becomes 1.5.
    const double percent = QLocale().toDouble(text.trimmed(), &ok);
    const double value = ok ? percent : text.trimmed().toDouble(&ok);
    // Text that does not parse or is not positive leaves the zoom as it was, and ShowZoom then
    // writes the real factor back into the box.
    if (ok && value > 0) FView->SetZoomFactor(value / 100);
    ShowZoom(FView->ZoomFactor());
}

void TReportPreview::StepZoom(bool in) {
    const double current = FView->ZoomFactor();
    double next = in ? TReportPageView::MaxZoom : TReportPageView::MinZoom;
    for (double step : ZoomSteps) {
        // The 0.1% margins keep a factor that rounding left next to a stop from stopping there
        // again: from 1.0, in gives 1.25 and out 0.75; from 1.1, in gives 1.25 and out 1.0. Past
        // the last stop the bounds are used.
        if (in && step > current * 1.001) {
            next = step;
            break;
        }
        if (!in && step < current * 0.999) next = step;
    }
    FView->SetZoomFactor(next);
    ShowZoom(FView->ZoomFactor());
}

bool TReportPreview::PrintWithDialog() {
    const int pages = FLayout.PageCount();
    if (pages == 0) return false;
    // Each print starts from all pages; the printer and file chosen last time stay.
    FPrinter.setPrintRange(QPrinter::AllPages);
    FPrinter.setPageRanges(QPageRanges());
    QPrintDialog dialog(&FPrinter, this);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCurrentPage |
                      QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, pages);
    const bool accepted =
        FPrintDialogAnswer ? FPrintDialogAnswer(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted) return false;
    // PrintReport reads only the device's page ranges, so the current-page choice becomes a
    // one-page range and all pages become no range; a range chosen in the dialog stays as the
    // dialog left it.
    switch (FPrinter.printRange()) {
    case QPrinter::CurrentPage: {
        QPageRanges current;
        current.addPage(FView->CurrentPage());
        FPrinter.setPageRanges(current);
        break;
    }
    case QPrinter::AllPages: FPrinter.setPageRanges(QPageRanges()); break;
    default: break;
    }
    try {
        PrintReport(FLayout, FPrinter);
    } catch (...) {
        Fail(std::current_exception());
        return false;
    }
    return true;
}

void TReportPreview::Fail(std::exception_ptr failure) {
    // Only the first failure is kept; later ones are dropped.
    if (!FFailure) FFailure = std::move(failure);
    // Closed from the event loop: this may run inside a paint event.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void TReportPreview::RethrowFailure() {
    // The stored failure is cleared, so a second call throws nothing.
    if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
}
