// A day of use: one window loads statement after statement through its own Browse, 500 times,
// clearing its list at the start of each. The mix: half the steps one small real statement,
// then several small ones in one Browse, a reload for an encoding change, 10 MB OFX and QIF
// statements, and every 50 steps a 100 MB one. After each load the window is looked at as a
// person does: the grid, then the Source tab, each painted on a shown window.
//
// Reported: the process's resident memory right after the clear at steps 1, 100 and 500; the
// median of it over the small-file steps (those whose previous load was small real statements
// only, so that what the Source tab still shows is small) of steps 100-199 and of steps 400-499,
// and their ratio; the median time of a step (clear, load, look) by what it loads: "small" (real
// statements), "10MB-ofx", "10MB-qif", "100MB-ofx", "100MB-qif" (the two formats read at very
// different speeds, so they have a median each); and whether every grid (row count, and for the
// real statements a checksum of every cell text) is the same in both modes. The first step of
// each kind is the process's first load of that file (cold: its pages and the reader's memory
// are new): it is left out of the median and reported on its own as step_KIND_first_ms.
//
// Each mode runs cold, in a fresh process (this program with --cycles MODE):
// - "release": the program as it is;
// - "keep": a statement read stays marked as running for the whole run, so the clear frees only
//   the window's own list, and what the readers kept stays (the program before it released it).
//
// Inputs: the statement corpus beside the project, and generated statements (made once, before
// the timed run).
// Runs offscreen with a temporary home.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Application.h"
#include "app/DialogSeam.h"
#include "app/fm_form_main.h"
#include "bench/AppBenchHome.h"
#include "model/ParsedTransaction.h"

namespace {

constexpr int kSteps = 500;

struct TMix {
    QStringList Corpus;  // every real statement, OFX first, by name
    QString Ofx10, Qif10, Ofx100, Qif100;
};

TMix MakeMix() {
    TMix mix;
    const QDir corpus(QStringLiteral(TARNWICK_CORPUS_DIR));
    for (const QString& kind : {QStringLiteral("ofx"), QStringLiteral("qif")}) {
        const QDir folder(corpus.filePath(kind));
        for (const QFileInfo& info : folder.entryInfoList(QDir::Files, QDir::Name))
            mix.Corpus.append(info.filePath());
    }
    if (mix.Corpus.isEmpty()) return mix;  // nothing to run: no need for the large files
    mix.Ofx10 =
        GeneratedStatementFile("cycles-10mb.ofx", "--format ofx-sgml -n 56000 --seed cycles");
    mix.Qif10 = GeneratedStatementFile("cycles-10mb.qif", "--format qif -n 108000 --seed cycles");
    mix.Ofx100 =
        GeneratedStatementFile("cycles-100mb.ofx", "--format ofx-sgml -n 563000 --seed cycles");
    mix.Qif100 =
        GeneratedStatementFile("cycles-100mb.qif", "--format qif -n 1080000 --seed cycles");
    return mix;
}

// What step s (from 1) chooses in the dialog; empty for the encoding change, which reloads the
// last file instead.
QStringList Choice(const TMix& mix, int s) {
    const auto corpus = [&](int i) {
        return mix.Corpus.at(static_cast<qsizetype>(i % mix.Corpus.size()));
    };
    switch (s % 10) {
    case 1:
    case 5: return {corpus(s), corpus(s + 7), corpus(s + 19)};
    case 3: return {(s / 10) % 2 ? mix.Qif10 : mix.Ofx10};
    case 7: return {};
    case 9:
        if (s % 50 == 9) return {(s / 50) % 2 ? mix.Qif100 : mix.Ofx100};
        return {(s / 10) % 2 ? mix.Ofx10 : mix.Qif10};
    default: return {corpus(s / 2)};
    }
}

bool IsCorpus(const TMix& mix, const QStringList& files) {
    for (const QString& file : files)
        if (!mix.Corpus.contains(file)) return false;
    return true;
}

// What a step loaded, as its times are grouped.
const char* StepKind(const TMix& mix, const QStringList& loaded) {
    if (IsCorpus(mix, loaded)) return "small";
    if (loaded.contains(mix.Ofx100)) return "100MB-ofx";
    if (loaded.contains(mix.Qif100)) return "100MB-qif";
    return loaded.contains(mix.Ofx10) ? "10MB-ofx" : "10MB-qif";
}

size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// FNV-1a over every cell text of the grid, row by row, with a separator after each cell.
uint64_t GridChecksum(TfmMain& window) {
    uint64_t hash = 1469598103934665603ull;
    const auto add = [&hash](const QByteArray& bytes) {
        for (const char c : bytes) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        hash ^= 0x1f;
        hash *= 1099511628211ull;
    };
    const int columns = window.GridModel().columnCount();
    for (int row = 0; row < window.GridModel().rowCount(); ++row)
        for (int column = 0; column < columns; ++column)
            add(window.grTransactionsGetValue(column, row).toUtf8());
    return hash;
}

// Looked at as a person does after a load: the grid, then the Source tab, which lays out the
// file's rows to paint them.
void LookAtGridAndSource(TfmMain& window) {
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tcMain"));
    tabs->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("tsTransactions")));
    window.repaint();
    tabs->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("tsSource")));
    window.repaint();
}

// The child: runs the 500 steps in one window, printing "rss STEP BYTES SMALL" after the clear
// of every step (SMALL is 1 when the load before it was small real statements only) and writing
// one grid line per step to gridFile.
int RunCycles(const QString& mode, const QString& gridFile) {
    const TMix mix = MakeMix();
    if (mix.Corpus.isEmpty()) {
        std::fprintf(stderr, "no statement corpus beside the project\n");
        return 1;
    }
    std::unique_ptr<TStatementReadScope> keep;
    if (mode == QStringLiteral("keep")) keep = std::make_unique<TStatementReadScope>();
    QStringList chosen;
    TDialogAnswerGuard answers(
        [&chosen](TFileDialogKind kind, TFileDialog& dialog) {
            if (kind != TFileDialogKind::Open) return false;
            dialog.Files = chosen;
            dialog.FileName = chosen.value(0);
            return true;
        },
        [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); },
        [](const QString& text) { std::fprintf(stderr, "exception: %s\n", qPrintable(text)); });
    std::ofstream grids(gridFile.toStdString());
    TfmMain window;
    window.FirstTime = false;
    ShowAndExpose(window);
    bool smallBefore = false;
    for (int s = 1; s <= kSteps; ++s) {
        chosen = Choice(mix, s);
        QElapsedTimer step;
        step.start();
        window.ClearListView();
        std::printf("rss %d %zu %d\n", s, ResidentBytes(), smallBefore ? 1 : 0);
        if (chosen.isEmpty()) {
            window.cbEncodingChange();
        } else {
            window.btBrowseClick();
        }
        const QStringList loaded =
            chosen.isEmpty()
                ? QStringList{window.findChild<QLineEdit*>(QStringLiteral("edFileName"))->text()}
                : chosen;
        LookAtGridAndSource(window);
        std::printf("time %d %lld %s\n", s, static_cast<long long>(step.nsecsElapsed() / 1000),
                    StepKind(mix, loaded));
        smallBefore = IsCorpus(mix, loaded);
        grids << s << ' ' << window.GridModel().rowCount();
        if (IsCorpus(mix, loaded)) grids << ' ' << GridChecksum(window);
        for (const QString& file : loaded) grids << ' ' << QFileInfo(file).fileName().toStdString();
        grids << '\n';
    }
    window.ClearListView();
    std::fflush(stdout);
    return 0;
}

QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The grids of the last "keep" run, to compare the "release" run with.
QByteArray& KeptGrids() {
    static QByteArray grids;
    return grids;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Cold: one fresh process runs all 500 steps; the time is the whole run's.
void BM_LoadCycles(benchmark::State& state, const char* mode) {
    const QTemporaryDir folder;
    const QString gridFile = folder.filePath(QStringLiteral("grids.txt"));
    // Generating the large statements takes longer than the run: done here, untimed, so that the
    // child only finds them.
    MakeMix();
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--cycles"), QLatin1String(mode), gridFile});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the load cycles failed");
            return;
        }
        std::vector<double> small100, small400;
        std::map<std::string, std::vector<double>> stepTimes;  // by kind, without the first
        std::map<std::string, double> firstTimes;              // the first step of each kind
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            int step = 0, small = 0;
            size_t bytes = 0;
            long long microseconds = 0;
            char kind[16] = {};
            if (std::sscanf(line.constData(), "time %d %lld %15s", &step, &microseconds, kind) ==
                3) {
                const double milliseconds = static_cast<double>(microseconds) / 1000;
                if (!firstTimes.try_emplace(kind, milliseconds).second)
                    stepTimes[kind].push_back(milliseconds);
            }
            if (std::sscanf(line.constData(), "rss %d %zu %d", &step, &bytes, &small) != 3)
                continue;
            const double megabytes = static_cast<double>(bytes) / 1e6;
            if (step == 1 || step == 100 || step == kSteps)
                state.counters["rss_" + std::to_string(step) + "_MB"] = megabytes;
            if (small && step >= 100 && step <= 199) small100.push_back(megabytes);
            if (small && step >= 400 && step <= 499) small400.push_back(megabytes);
        }
        state.counters["small_100_199_MB"] = Median(small100);
        state.counters["small_400_499_MB"] = Median(small400);
        for (const auto& [kind, times] : stepTimes)
            state.counters["step_" + kind + "_median_ms"] = Median(times);
        for (const auto& [kind, milliseconds] : firstTimes)
            state.counters["step_" + kind + "_first_ms"] = milliseconds;
    }
    state.counters["rss_500_over_100"] =
        state.counters["rss_500_MB"].value / state.counters["rss_100_MB"].value;
    state.counters["small_400_over_100"] =
        state.counters["small_400_499_MB"].value / state.counters["small_100_199_MB"].value;
    const QByteArray grids = ReadAll(gridFile);
    std::fprintf(stderr, "%s: %lld grid lines\n", mode, static_cast<long long>(grids.count('\n')));
    if (std::string_view(mode) == "keep") {
        KeptGrids() = grids;
    } else if (!KeptGrids().isEmpty()) {
        // 1 when every step's grid is the same as in the "keep" run.
        state.counters["grids_same_as_keep"] = grids == KeptGrids() ? 1 : 0;
    }
}
BENCHMARK_CAPTURE(BM_LoadCycles, keep, "keep")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LoadCycles, release, "release")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const TAppBenchHome home;
    TApplication app(argc, argv);
    if (argc == 4 && std::string_view(argv[1]) == "--cycles")
        return RunCycles(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
