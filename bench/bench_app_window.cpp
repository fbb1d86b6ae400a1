// The window at scale: loading a generated 100 MB OFX statement through LoadFile against the
// reader alone (warm, in this process, and cold, as the first load of a fresh process), a 10 MB
// one-line statement and its Source tab, painting a 100 MB one-line statement at its start,
// middle and end, paging through a million-row grid, and emptying the list. Runs offscreen with
// a temporary home.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Application.h"
#include "app/DialogSeam.h"
#include "app/SourceView.h"
#include "app/fm_form_main.h"
#include "app/utils_fm.h"
#include "bench/AppBenchHome.h"
#include "formats/OFXParser.h"
#include "model/ParsedTransaction.h"

namespace {

// The same 100 MB files bench_open_process opens, so the window compares with the whole process.
constexpr int kBigTransactions = 563000;
QString Big() {
    return GeneratedStatementFile("open-ofx-sgml-100mb.ofx",
                                  "--format ofx-sgml -n 563000 --seed open");
}
QString OneLine100() {
    return GeneratedStatementFile("open-ofx-one-line-100mb.ofx",
                                  "--format ofx-sgml -n 592000 --seed open --newline none");
}
QString OneLine() {
    return GeneratedStatementFile("window-10mb-one-line.ofx",
                                  "--format ofx-sgml -n 60000 --newline none --seed line");
}

// Warm: an untimed pass first, so every timed pass reads into memory freed by the one before.
void BM_ParseStringsAlone(benchmark::State& state) {
    const QString fileName = Big();
    TTextLines lines;
    if (!LoadLinesDetectingBOM(fileName, lines)) state.SkipWithError("cannot read the statement");
    const std::string name = fileName.toStdString();
    const auto parse = [&] {
        std::vector<std::unique_ptr<TParsedTransaction>> delivered;
        const int32_t count = TOFXParser::ParseStrings(
            lines, name, [](int32_t, int32_t) { return true; },
            [&delivered](std::unique_ptr<TParsedTransaction> T) {
                delivered.push_back(std::move(T));
            });
        benchmark::DoNotOptimize(count);
        return delivered;
    };
    parse().clear();
    ParsedTransactionShutdown();
    for (auto _ : state) {
        auto delivered = parse();
        state.PauseTiming();
        delivered.clear();
        ParsedTransactionShutdown();
        state.ResumeTiming();
    }
    state.counters["transactions"] = kBigTransactions;
}
BENCHMARK(BM_ParseStringsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// Warm loads: an untimed first load, then each iteration times one LoadFile into the same
// window; emptying the window between loads is not timed. With rows above 0, every load must
// bring that many rows to the grid.
void TimeWarmLoads(benchmark::State& state, TfmMain& window, const QString& fileName,
                   int rows = 0) {
    window.LoadFile(fileName);
    window.ClearListView();
    ParsedTransactionShutdown();
    for (auto _ : state) {
        window.LoadFile(fileName);
        state.PauseTiming();
        if (rows > 0 && window.GridModel().rowCount() != rows)
            state.SkipWithError("not every transaction reached the grid");
        window.ClearListView();
        ParsedTransactionShutdown();
        state.ResumeTiming();
    }
}

// Warm: the same window loads the file again each iteration, after an untimed first load.
void BM_LoadFileIntoWindow(benchmark::State& state) {
    const QString fileName = Big();
    TfmMain window;
    window.FirstTime = false;
    TimeWarmLoads(state, window, fileName, kBigTransactions);
}
BENCHMARK(BM_LoadFileIntoWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

double CpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The child of BM_LoadFileFreshProcess: one window, one LoadFile, its CPU time printed.
int LoadOnce(const QString& fileName) {
    TfmMain window;
    window.FirstTime = false;
    const double before = CpuSeconds();
    window.LoadFile(fileName);
    const double used = CpuSeconds() - before;
    std::printf("load_cpu_s=%.6f rows=%d\n", used, window.GridModel().rowCount());
    return window.GridModel().rowCount() == kBigTransactions ? 0 : 1;
}

// Cold: the first LoadFile of a fresh process (this program started again with --load-once),
// as a person's first open after starting the program. The time is LoadFile's CPU time, to
// compare with bench_open_process's whole-process CPU time for the same file.
void BM_LoadFileFreshProcess(benchmark::State& state) {
    const QString fileName = Big();
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--load-once"), fileName});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the loading process failed");
            return;
        }
        double seconds = 0;
        if (std::sscanf(child.readAllStandardOutput().constData(), "load_cpu_s=%lf", &seconds) !=
            1) {
            state.SkipWithError("no time from the loading process");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(QFileInfo(fileName).size()) / 1e6 *
                               static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadFileFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A statement on one line: loading it, then showing it on the Source tab (wrapping the line and
// painting the rows on screen, from the top and from the middle of the line).
void BM_OneLineStatementLoad(benchmark::State& state) {
    const QString fileName = OneLine();
    TfmMain window;
    window.FirstTime = false;
    ShowAndExpose(window);
    // Warm, as the load of the 100 MB file above.
    TimeWarmLoads(state, window, fileName);
}
BENCHMARK(BM_OneLineStatementLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OneLineSourceTabShown(benchmark::State& state) {
    const QString fileName = OneLine();
    TfmMain window;
    window.FirstTime = false;
    ShowAndExpose(window);
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tcMain"));
    auto* source = window.findChild<TSourceView*>(QStringLiteral("meSource"));
    window.LoadFile(fileName);
    bool middle = false;
    for (auto _ : state) {
        state.PauseTiming();
        tabs->setCurrentIndex(0);
        source->SetLines(TTextLines(source->Lines()));
        state.ResumeTiming();
        tabs->setCurrentIndex(1);
        if (middle) source->ScrollToRow(source->RowCount() / 2);
        source->viewport()->repaint();
        middle = !middle;
    }
    state.counters["rows"] = static_cast<double>(source->RowCount());
    window.ClearListView();
    ParsedTransactionShutdown();
}
BENCHMARK(BM_OneLineSourceTabShown)->Unit(benchmark::kMillisecond)->Iterations(10);

// The Source tab showing a 100 MB statement on one line, scrolled to 0 %, 50 % and 100 % of it:
// one screen of rows painted. Warm: the rows are laid out before the timing, as after the
// first paint; each iteration paints the same screen again.
void BM_SourcePaintAt(benchmark::State& state) {
    static const TTextLines lines = [] {
        TTextLines read;
        if (!LoadStatementFile(OneLine100(), read)) std::exit(1);
        return read;
    }();
    TSourceView view;
    view.resize(1280, 800);
    ShowAndExpose(view);
    view.SetLines(lines);
    const int64_t rows = view.RowCount();
    const int64_t last =
        std::max<int64_t>(0, rows - view.viewport()->height() / view.fontMetrics().lineSpacing());
    view.ScrollToRow(last * state.range(0) / 100);
    view.viewport()->repaint();
    for (auto _ : state) view.viewport()->repaint();
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["first_row"] = static_cast<double>(view.verticalScrollBar()->value());
}
BENCHMARK(BM_SourcePaintAt)
    ->Arg(0)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// Pages through a million-row grid from the first row to the last, at 2001 evenly spread
// positions (a page each); the time is per page painted.
void BM_ScrollMillionRowsPerPage(benchmark::State& state) {
    TfmMain window;
    window.FirstTime = false;
    for (int i = 0; i < 1000000; ++i) {
        auto T = std::make_unique<TParsedTransaction>();
        T->SetRow(i + 1);
        T->SetAmount(i % 2 ? 12.5 : -7.25);
        T->SetPayee("Payee of a transaction");
        T->SetMemo("Memo text");
        window.AddTransactionCallback(std::move(T));
    }
    window.GridModel().SetRowCount(1000000);
    ShowAndExpose(window);
    auto* grid = window.findChild<QTableView*>(QStringLiteral("grTransactions"));
    QScrollBar* bar = grid->verticalScrollBar();
    int64_t step = 0;
    for (auto _ : state) {
        bar->setValue(
            static_cast<int>(static_cast<int64_t>(bar->maximum()) * (step % 2001) / 2000));
        grid->viewport()->repaint();
        ++step;
    }
    state.counters["page_rows"] = bar->pageStep();
    state.counters["pages_to_end"] =
        static_cast<double>(bar->maximum() / std::max(1, bar->pageStep()));
    window.ClearListView();
}
BENCHMARK(BM_ScrollMillionRowsPerPage)->Unit(benchmark::kMillisecond)->Iterations(2001);

void BM_ClearListView(benchmark::State& state) {
    TfmMain window;
    window.FirstTime = false;
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* first = new TParsedTransaction("Checking", "a.ofx");
        TParsedAccount* account = first->Account();
        window.AddTransactionCallback(first->HandOver());
        for (int i = 1; i < count; ++i)
            window.AddTransactionCallback((new TParsedTransaction(account))->HandOver());
        window.GridModel().SetRowCount(count);
        state.ResumeTiming();
        window.ClearListView();
        state.PauseTiming();
        ParsedTransactionShutdown();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_ClearListView)
    ->RangeMultiplier(2)
    ->Range(125000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    const TAppBenchHome home;
    TDialogAnswerGuard cancelAll([](TFileDialogKind, TFileDialog&) { return false; },
                                 [](const QString&) {}, [](const QString&) {});
    TApplication app(argc, argv);
    if (argc == 3 && std::string_view(argv[1]) == "--load-once")
        return LoadOnce(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
