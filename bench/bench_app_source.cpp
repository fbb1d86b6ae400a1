// The Source tab's view on a 100 MB statement written on one line: painting the last screen of
// the line (plain, and with everything selected), paging near its end, wrapping it again at a
// new width, laying it out when first shown, and copying all of it to the clipboard. A 10 MB line
// mixing tabs and wide characters shows the cost of their columns, and the statement written as
// most files are, in short tab-indented lines, is wrapped again and dragged over. Runs offscreen
// with a temporary home.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/SourceView.h"
#include "app/utils_fm.h"
#include "bench/AppBenchHome.h"
#include "bench/GeneratedStatement.h"

namespace {

QString Statement(const char* name, const char* arguments) {
    return QString::fromStdString(GeneratedStatement(name, arguments));
}

// The same file as bench_app_window's Source tab benchmarks.
const TTextLines& OneLine100() {
    static const TTextLines lines = [] {
        TTextLines read;
        if (!LoadStatementFile(Statement("open-ofx-one-line-100mb.ofx",
                                         "--format ofx-sgml -n 592000 --seed open --newline none"),
                               read))
            std::exit(1);
        return read;
    }();
    return lines;
}

// bench_app_window's 100 MB statement, one element a line, each line indented by a tab per level
// of nesting as many banks write it (some 120 MB with the tabs). Written once into the benchmark
// data folder.
const TTextLines& TabIndented100() {
    static const TTextLines lines = [] {
        namespace fs = std::filesystem;
        const fs::path plain = GeneratedStatement("open-ofx-sgml-100mb.ofx",
                                                  "--format ofx-sgml -n 563000 --seed open");
        const std::string indented = CachedBenchFile(
            "open-ofx-sgml-100mb-tab-indented.ofx", plain, [&](const fs::path& part) {
                std::ifstream in(plain, std::ios::binary);
                std::ofstream out(part, std::ios::binary);
                std::string line;
                int depth = 0;
                while (std::getline(in, line)) {
                    // An aggregate's start tag is alone on its line; a leaf holds its value
                    // after it.
                    const bool end = line.rfind("</", 0) == 0;
                    const bool start = !end && line.size() > 2 && line.front() == '<' &&
                                       line.back() == '>' && line.find('>') + 1 == line.size();
                    if (end) depth = std::max(0, depth - 1);
                    out << std::string(static_cast<size_t>(depth), '\t') << line << '\n';
                    if (start) ++depth;
                }
                out.close();
                return in.eof() && static_cast<bool>(out);
            });
        TTextLines read;
        if (!LoadStatementFile(QString::fromStdString(indented), read)) std::exit(1);
        return read;
    }();
    return lines;
}

// 10 MB on one line: runs of letters, tabs, ideographs and fullwidth letters.
const TTextLines& Mixed10() {
    static const TTextLines lines = [] {
        std::string text;
        text.reserve(10 * 1024 * 1024 + 64);
        for (int i = 0; text.size() < 10 * 1024 * 1024; ++i) {
            text += "<NAME>Payee ";
            text += std::to_string(i);
            text += i % 3 == 0 ? "\t\xE6\xBC\xA2\xE5\xAD\x97\t" : "\t";
            if (i % 5 == 0) text += "\xEF\xBC\xA1\xEF\xBC\xA2";
        }
        return TTextLines(std::move(text));
    }();
    return lines;
}

// A view of lines at the window's Source tab size, shown and laid out.
struct TShownView {
    TSourceView View;
    explicit TShownView(const TTextLines& lines) {
        View.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        View.resize(1280, 800);
        View.show();
        for (int i = 0; i < 1000 && !(View.windowHandle() && View.windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        View.SetLines(lines);
        View.RowCount();
    }
    int64_t LastScreen() {
        return std::max<int64_t>(
            0, View.RowCount() - View.viewport()->height() / View.fontMetrics().lineSpacing());
    }
};

// Warm: the rows are laid out and the screen painted once before the timing; each iteration
// paints the last screen again. Argument 1 selects everything first, so every row on screen is
// painted highlighted.
void BM_SourcePaintAtEnd(benchmark::State& state) {
    TShownView shown(OneLine100());
    shown.View.ScrollToRow(shown.LastScreen());
    if (state.range(0) == 1) shown.View.SelectAll();
    shown.View.viewport()->repaint();
    for (auto _ : state) shown.View.viewport()->repaint();
    state.counters["rows"] = static_cast<double>(shown.View.RowCount());
    state.counters["first_row"] = static_cast<double>(shown.View.verticalScrollBar()->value());
}
BENCHMARK(BM_SourcePaintAtEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);

// Pages up from the end of the line, a new screen each iteration (found from the nearest block,
// then painted). Warm: the last screen is painted once before the timing.
void BM_SourcePageNearEnd(benchmark::State& state) {
    TShownView shown(OneLine100());
    const int64_t last = shown.LastScreen();
    const int64_t page = shown.View.verticalScrollBar()->pageStep();
    shown.View.ScrollToRow(last);
    shown.View.viewport()->repaint();
    int64_t step = 0;
    for (auto _ : state) {
        shown.View.ScrollToRow(last - page * (step++ % 100));
        shown.View.viewport()->repaint();
    }
}
BENCHMARK(BM_SourcePageNearEnd)->Unit(benchmark::kMillisecond)->Iterations(100);

// The last screen of a line full of tabs and wide characters. Warm.
void BM_SourcePaintMixedAtEnd(benchmark::State& state) {
    TShownView shown(Mixed10());
    shown.View.ScrollToRow(shown.LastScreen());
    shown.View.viewport()->repaint();
    for (auto _ : state) shown.View.viewport()->repaint();
    state.counters["rows"] = static_cast<double>(shown.View.RowCount());
}
BENCHMARK(BM_SourcePaintMixedAtEnd)->Unit(benchmark::kMillisecond)->Iterations(50);

// The view made narrower or wider: the text is wrapped again (argument 0: the 100 MB statement
// on one line, 1: the mixed line, 2: the 100 MB statement of tab-indented lines). Warm: laid
// out once at the first width before the timing.
void BM_SourceRewrap(benchmark::State& state) {
    const int64_t shape = state.range(0);
    TShownView shown(shape == 0 ? OneLine100() : shape == 1 ? Mixed10() : TabIndented100());
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        shown.View.resize(narrow ? 1000 : 1280, 800);
        benchmark::DoNotOptimize(shown.View.RowCount());
    }
}
BENCHMARK(BM_SourceRewrap)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10);

// The lines handed to the view and laid out, as when a file is loaded onto a shown tab: the
// characters of every block counted once.
void BM_SourceFirstLayout(benchmark::State& state) {
    TShownView shown(OneLine100());
    for (auto _ : state) {
        shown.View.SetLines(TTextLines(OneLine100()));
        benchmark::DoNotOptimize(shown.View.RowCount());
    }
}
BENCHMARK(BM_SourceFirstLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

// Select All and Copy: the whole 100 MB put on the clipboard.
void BM_SourceSelectAllCopy(benchmark::State& state) {
    TShownView shown(OneLine100());
    for (auto _ : state) {
        shown.View.SelectAll();
        shown.View.Copy();
    }
}
BENCHMARK(BM_SourceSelectAllCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

// A drag over the first screen of the tab-indented statement: each iteration moves the mouse to
// another place with the button held (the position under it found, the caret moved there and
// kept in view) and paints the screen. Warm: pressed and painted once before the timing.
void BM_SourceDrag(benchmark::State& state) {
    TShownView shown(TabIndented100());
    QWidget* surface = shown.View.viewport();
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, surface->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &event);
    };
    send(QEvent::MouseButtonPress, QPointF(20, 5), Qt::LeftButton);
    surface->repaint();
    const int rowHeight = shown.View.fontMetrics().lineSpacing();
    const int rows = std::max(1, surface->height() / rowHeight);
    int step = 0;
    for (auto _ : state) {
        ++step;
        send(QEvent::MouseMove, QPointF(40 + 7 * (step % 60), (0.5 + step % rows) * rowHeight),
             Qt::LeftButton);
        surface->repaint();
    }
    send(QEvent::MouseButtonRelease, QPointF(20, 5), Qt::NoButton);
}
BENCHMARK(BM_SourceDrag)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    const TAppBenchHome home;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
