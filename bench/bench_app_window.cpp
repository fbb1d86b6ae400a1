// The window at scale: loading a generated 100 MB OFX statement through LoadFile against the
// reader alone, a 10 MB one-line statement and its Source tab, paging through a million-row grid,
// and emptying the list. Runs offscreen with a temporary home.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DialogSeam.h"
#include "OFXParser.h"
#include "ParsedTransaction.h"
#include "SourceView.h"
#include "fm_form_main.h"
#include "utils_fm.h"

namespace {

// Shows the window and waits until it can be painted.
void ShowAndExpose(QWidget& window) {
    window.resize(1280, 800);
    window.show();
    for (int i = 0; i < 1000 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

// A statement of the generator, made once and kept in the benchmark data folder.
QString Statement(const char* name, const char* arguments) {
    const QString folder = QStringLiteral(TARNWICK_BENCH_DATA);
    QDir().mkpath(folder);
    const QString fileName = folder + QLatin1Char('/') + QLatin1String(name);
    if (!QFile::exists(fileName)) {
        const std::string command = std::string("python3 '") + TARNWICK_GENERATOR + "' " +
                                    arguments + " --out '" + fileName.toStdString() +
                                    "' > /dev/null";
        if (std::system(command.c_str()) != 0 || !QFile::exists(fileName)) {
            std::fprintf(stderr, "cannot generate %s\n", name);
            std::exit(1);
        }
    }
    return fileName;
}

QString Big() { return Statement("window-100mb.ofx", "--format ofx-sgml -n 600000 --seed big"); }
QString OneLine() {
    return Statement("window-10mb-one-line.ofx",
                     "--format ofx-sgml -n 60000 --newline none --seed line");
}

void BM_ParseStringsAlone(benchmark::State& state) {
    const QString fileName = Big();
    TStrings lines;
    if (!LoadLinesDetectingBOM(fileName, lines))
        state.SkipWithError("cannot read the statement");
    const std::string name = fileName.toStdString();
    for (auto _ : state) {
        std::vector<std::unique_ptr<TParsedTransaction>> delivered;
        const int32_t count = TOFXParser::ParseStrings(
            lines, name, [](int32_t, int32_t) { return true; },
            [&delivered](std::unique_ptr<TParsedTransaction> T) {
                delivered.push_back(std::move(T));
            });
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        delivered.clear();
        ParsedTransactionShutdown();
        state.ResumeTiming();
    }
    state.counters["transactions"] = 600000;
}
BENCHMARK(BM_ParseStringsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadFileIntoWindow(benchmark::State& state) {
    const QString fileName = Big();
    TfmMain window;
    window.FirstTime = false;
    for (auto _ : state) {
        window.LoadFile(fileName);
        state.PauseTiming();
        if (window.GridModel().rowCount() != 600000)
            state.SkipWithError("not every transaction reached the grid");
        window.ClearListView();
        ParsedTransactionShutdown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadFileIntoWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// A statement on one line: loading it, then showing it on the Source tab (wrapping the line and
// painting the rows on screen, from the top and from the middle of the line).
void BM_OneLineStatementLoad(benchmark::State& state) {
    const QString fileName = OneLine();
    TfmMain window;
    window.FirstTime = false;
    ShowAndExpose(window);
    for (auto _ : state) {
        window.LoadFile(fileName);
        state.PauseTiming();
        window.ClearListView();
        ParsedTransactionShutdown();
        state.ResumeTiming();
    }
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
        source->SetLines(std::make_shared<TStrings>(source->Lines()));
        state.ResumeTiming();
        tabs->setCurrentIndex(1);
        if (middle)
            source->ScrollToRow(source->RowCount() / 2);
        source->viewport()->repaint();
        middle = !middle;
    }
    state.counters["rows"] = static_cast<double>(source->RowCount());
    window.ClearListView();
    ParsedTransactionShutdown();
}
BENCHMARK(BM_OneLineSourceTabShown)->Unit(benchmark::kMillisecond)->Iterations(10);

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
        bar->setValue(static_cast<int>(static_cast<int64_t>(bar->maximum()) * (step % 2001) / 2000));
        grid->viewport()->repaint();
        ++step;
    }
    state.counters["page_rows"] = bar->pageStep();
    state.counters["pages_to_end"] = static_cast<double>(bar->maximum() / std::max(1, bar->pageStep()));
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

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TDialogAnswerGuard cancelAll([](TFileDialogKind, TFileDialog&) { return false; },
                                 [](const QString&) {}, [](const QString&) {});
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
