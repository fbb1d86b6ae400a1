#include <benchmark/benchmark.h>

#include "app/TransactionPrinter.h"
#include "app/report/Report.h"
#include "app/report/ReportPainter.h"
#include "app/report/ReportPreview.h"
#include "bench/AppBenchHome.h"
#include "model/ParsedTransaction.h"

#include <QApplication>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Filling the printer's data set, laying the report out, and opening the print preview, over
// growing lists. Filling and layout must grow linearly with the number of transactions; the preview
// must show its first page in about the time of the layout pass, holding memory that does not grow
// with the number of pages. All figures are warm: the process has run the same step before (fonts
// loaded, data set filled); the first iteration of each size is the coldest the process gets.

namespace {

// One statement of n transactions, kept between runs of the same size.
struct TStatement {
    std::unique_ptr<TParsedAccount> Account;  // declared first: the list goes before its account
    std::vector<std::unique_ptr<TParsedTransaction>> List;
};

TStatement& Statement(int n) {
    static std::map<int, TStatement> cache;
    auto [it, added] = cache.try_emplace(n);
    TStatement& statement = it->second;
    if (!added) return statement;
    statement.Account = std::make_unique<TParsedAccount>("checking.ofx");
    statement.List.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TParsedTransaction> T =
            (new TParsedTransaction(statement.Account.get()))->HandOver();
        T->SetDate(45000 + i / 40);
        T->SetAmount(i % 3 == 0 ? 1234.5 : -(i % 97) - 0.25);
        T->SetBalance(i * 0.75);
        // Payees repeat as in real statements; memos mostly do not.
        T->SetPayee("POS PURCHASE STORE NUMBER " + std::to_string(i % 700));
        T->SetMemo("Reference " + std::to_string(i) +
                   (i % 10 == 0 ? " with a longer memo text that wraps onto a second line" : ""));
        T->SetCheckNum(i % 5 == 0 ? std::to_string(1000 + i) : std::string());
        statement.List.push_back(std::move(T));
    }
    return statement;
}

void BM_FillDataset(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TStatement& statement = Statement(n);
    for (auto _ : state) {
        TTransactionPrinter printer;
        printer.AddTransactions(printer.GetDataset(), statement.List, 0);
        benchmark::DoNotOptimize(printer.GetDataset()->RecordCount());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

// The report over a filled data set, as the Print button binds it.
struct TBoundReport {
    explicit TBoundReport(int n) {
        printer.AddTransactions(printer.GetDataset(), Statement(n).List, 0);
        source.SetUserName(QStringLiteral("frDB"));
        source.SetDataSet(printer.GetDataset());
        const std::unique_ptr<QFile> resource =
            OpenReportResource(QStringLiteral("REP_PARSED_TRANSACTIONS"));
        report.LoadFromStream(*resource);
        report.AddDataSource(source.UserName(), &source);
    }
    TTransactionPrinter printer;
    TTransactionReportSource source;
    TReport report;
};

// Heap in use (every arena and the mapped blocks), in bytes.
double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// Resets the process's peak resident size to its current size (Linux 4.0 and later).
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The process's peak resident size since the last reset, in bytes; 0 where /proc has none.
double PeakRss() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        double kb = 0;
        if (key == "VmHWM:" && status >> kb) return kb * 1024;
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The layout pass alone: every record once, for the page breaks, the count and the sums.
void BM_LayoutPass(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TBoundReport bound(n);
    for (auto _ : state) {
        bound.report.PrepareReport();
        benchmark::DoNotOptimize(bound.report.Prepared()->PageCount());
    }
    state.counters["pages"] = bound.report.Prepared()->PageCount();
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

// From the Print button's report to the preview's first page painted: the layout pass, the preview
// window, and the pages in view built and painted. Beside the time: the layout pass's share of it,
// measured in the same iteration (preview/layout), the pages built, the heap the open preview holds
// and the growth of the peak resident size while it opened.
void BM_PreviewFirstPage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TBoundReport bound(n);
    bound.report.PrepareReport();  // the data set's pages are touched once before the first measure
    double layoutSeconds = 0, totalSeconds = 0, heap = 0, rss = 0;
    int built = 0;
    for (auto _ : state) {
        const double heapBefore = HeapInUse();
        ResetPeakRss();
        const double rssBefore = PeakRss();
        const auto start = std::chrono::steady_clock::now();
        bound.report.PrepareReport();
        const auto laidOut = std::chrono::steady_clock::now();
        {
            TReportPreview preview(*bound.report.Prepared());
            preview.resize(1200, 1000);
            preview.show();
            preview.View().viewport()->grab();  // paints what the screen would show
            const auto painted = std::chrono::steady_clock::now();
            layoutSeconds += Seconds(laidOut - start);
            totalSeconds += Seconds(painted - start);
            heap = HeapInUse() - heapBefore;
            rss = PeakRss() - rssBefore;
            built = preview.View().PagesBuilt();
        }
    }
    state.counters["pages"] = bound.report.Prepared()->PageCount();
    state.counters["built"] = built;
    state.counters["preview/layout"] = totalSeconds / layoutSeconds;
    state.counters["heap_held_KB"] = heap / 1024;
    state.counters["peak_rss_growth_KB"] = rss / 1024;
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

// For comparison: the toolkit's preview widget, which records every page before it shows one.
void BM_RecordingPreviewFirstPage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TBoundReport bound(n);
    bound.report.PrepareReport();
    double rss = 0;
    for (auto _ : state) {
        ResetPeakRss();
        const double rssBefore = PeakRss();
        bound.report.PrepareReport();
        QPrinter printer(QPrinter::HighResolution);
        SetupReportDevice(*bound.report.Prepared(), printer);
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                         [&](QPrinter* target) { PrintReport(*bound.report.Prepared(), *target); });
        preview.resize(1200, 1000);
        preview.show();
        preview.updatePreview();
        preview.grab();
        rss = PeakRss() - rssBefore;
    }
    state.counters["pages"] = bound.report.Prepared()->PageCount();
    state.counters["peak_rss_growth_KB"] = rss / 1024;
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_FillDataset)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_LayoutPass)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_PreviewFirstPage)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RecordingPreviewFirstPage)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

int main(int argc, char** argv) {
    // Text is measured with real fonts and the preview is a window: offscreen unless told
    // otherwise, with a home of its own.
    const TAppBenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
