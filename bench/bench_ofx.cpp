// OFX reader throughput: ParseStrings over generated bank, credit-card and investment statements
// in SGML and XML, 10 MB and 100 MB, each as many lines and with the body on one line.
// Line splitting is outside the timing; delivery to a callback that keeps every transaction is
// inside it. Statement files are generated once into the bench-data folder.
// The time is warm: each timed pass follows an untimed first one, whose memory it reuses.
// bench_open_process gives the cold figure, a fresh process per file.
//
// Counters: file_MB, transactions, cold_first_ms (the first pass alone, which meets fresh
// memory), lines_MB (resident memory with the lines loaded, before reading), peak_MB (peak
// resident memory while reading, the lines included) and kept_MB (resident growth that the kept
// transactions account for), all from the first pass.
// Run one size per process for a clean peak, e.g.
//   bench_ofx --benchmark_filter='bank-sgml-100MB'
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/GeneratedStatement.h"
#include "formats/OFXParser.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"
#include "model/TextLines.h"

namespace {

namespace fs = std::filesystem;

struct TStatementKind {
    const char* name;      // bank, card, invest
    const char* syntax;    // sgml, xml
    const char* format;    // generator format
    const char* accounts;  // generator account subset
};

constexpr TStatementKind kKinds[] = {
    {"bank", "sgml", "ofx-sgml", "chk,sav,mmk"},
    {"bank", "xml", "ofx-xml", "chk,sav,mmk"},
    {"card", "sgml", "ofx-sgml", "visa,mc"},
    {"card", "xml", "ofx-xml", "visa,mc"},
    {"invest", "sgml", "ofx-invest-sgml", "brk,ira"},
    {"invest", "xml", "ofx-invest-xml", "brk,ira"},
};

std::string Arguments(const TStatementKind& kind, long transactions, const char* newline) {
    return std::string("--format ") + kind.format + " --accounts " + kind.accounts + " -n " +
           std::to_string(transactions) + " --newline " + newline;
}

// The statement of about megabytes MB (same content for both shapes), generated when missing.
// A sample, kept beside it, gives how many transactions make the wanted size.
fs::path StatementFile(const TStatementKind& kind, int megabytes, bool oneLine) {
    const std::string stem =
        std::string(kind.name) + "-" + kind.syntax + "-" + std::to_string(megabytes) + "MB";
    const long sampleCount = 4000;
    const fs::path sample =
        GeneratedStatement(stem + "-sample.ofx", Arguments(kind, sampleCount, "lf"));
    const double perTransaction = static_cast<double>(fs::file_size(sample)) / sampleCount;
    const long count = static_cast<long>(megabytes * 1048576.0 / perTransaction);
    return GeneratedStatement(stem + (oneLine ? "-oneline.ofx" : ".ofx"),
                              Arguments(kind, count, oneLine ? "none" : "lf"));
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Resident memory now and at its peak, in bytes, from /proc (Linux).
long StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atol(line.c_str() + key.size()) * 1024;
        }
    }
    return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void ParseStatement(benchmark::State& state, TStatementKind kind, int megabytes, bool oneLine) {
    const fs::path path = StatementFile(kind, megabytes, oneLine);
    const size_t bytes = fs::file_size(path);
    const TTextLines lines(ReadAll(path));
    std::vector<std::unique_ptr<TParsedTransaction>> kept;
    const auto load = [](int32_t, int32_t) { return true; };
    const auto view = [&kept](std::unique_ptr<TParsedTransaction> t) {
        kept.push_back(std::move(t));
    };
    int32_t count = 0;
    const double linesBytes = static_cast<double>(StatusBytes("VmRSS"));
    // The first pass, untimed by the harness: it meets fresh memory (cold), so it is reported
    // on its own, with the memory figures, before the allocator holds freed blocks.
    const long before = StatusBytes("VmRSS");
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    count = TOFXParser::ParseStrings(lines, path.string(), load, view);
    const double coldSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto peak = static_cast<double>(StatusBytes("VmHWM"));
    const auto keptBytes = static_cast<double>(StatusBytes("VmRSS") - before);
    // Timed passes are warm: each reads the same lines again into memory freed by the last.
    for (auto _ : state) {
        state.PauseTiming();
        kept.clear();
        ParsedTransactionShutdown();
        state.ResumeTiming();
        count = TOFXParser::ParseStrings(lines, path.string(), load, view);
    }
    state.counters["cold_first_ms"] = coldSeconds * 1e3;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1048576.0;
    state.counters["transactions"] = count;
    state.counters["peak_MB"] = peak / 1048576.0;
    state.counters["kept_MB"] = keptBytes / 1048576.0;
    state.counters["lines_MB"] = linesBytes / 1048576.0;
    kept.clear();
    ParsedTransactionShutdown();
}

// The scale reference: 50,000 bank transactions in one statement.
void ParseFiftyThousand(benchmark::State& state) {
    const fs::path path =
        GeneratedStatement("bank-sgml-50000.ofx", Arguments(kKinds[0], 50000, "lf"));
    const TTextLines lines(ReadAll(path));
    std::vector<std::unique_ptr<TParsedTransaction>> kept;
    // Warm: one untimed pass first, so every timed pass reads into memory freed by the last.
    TOFXParser::ParseStrings(
        lines, "bank.ofx", nullptr,
        [&kept](std::unique_ptr<TParsedTransaction> t) { kept.push_back(std::move(t)); });
    for (auto _ : state) {
        state.PauseTiming();
        kept.clear();
        ParsedTransactionShutdown();
        state.ResumeTiming();
        TOFXParser::ParseStrings(
            lines, "bank.ofx", nullptr,
            [&kept](std::unique_ptr<TParsedTransaction> t) { kept.push_back(std::move(t)); });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1048576.0;
    kept.clear();
    ParsedTransactionShutdown();
}

void Register() {
    for (const TStatementKind& kind : kKinds) {
        for (const int megabytes : {10, 100}) {
            for (const bool oneLine : {false, true}) {
                const std::string name = std::string("ParseStrings/") + kind.name + "-" +
                                         kind.syntax + "-" + std::to_string(megabytes) + "MB" +
                                         (oneLine ? "-oneline" : "");
                benchmark::RegisterBenchmark(name.c_str(), ParseStatement, kind, megabytes, oneLine)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(megabytes == 10 ? 10 : 3);
            }
        }
    }
    benchmark::RegisterBenchmark("ParseStrings/bank-sgml-50000-transactions", ParseFiftyThousand)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
