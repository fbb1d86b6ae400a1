// QIF reading speed on generated bank and investment statements of about 10 MB and 100 MB, and
// on records built to find costs that grow faster than the input (long addresses, one record of
// many split parts, many accounts). Every transaction goes to a callback that keeps it, as the
// window does. The files are made once by the statement generator and kept in the build folder.
//
// Every figure is warm (bench/WarmHeap.h): each benchmark reads once untimed, and the heap keeps
// the memory it was given. Sizes ten times apart are compared per unit (line, part, account).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <climits>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/GeneratedStatement.h"
#include "bench/WarmHeap.h"
#include "formats/QIFParser.h"
#include "model/ParsedTransaction.h"

namespace {

namespace fs = std::filesystem;

std::string Arguments(const std::string& format, const std::string& accounts, long transactions) {
    return "--format " + format + " -n " + std::to_string(transactions) +
           (accounts.empty() ? "" : " --accounts " + accounts);
}

// A generated file of about targetMB megabytes; the transaction count comes from a small pilot,
// kept beside it.
fs::path GeneratedFile(const std::string& format, const std::string& accounts, int targetMB) {
    const std::string stem =
        format + (accounts.empty() ? "" : "-" + accounts) + "-" + std::to_string(targetMB) + "MB";
    constexpr long PilotTransactions = 20000;
    const fs::path pilot =
        GeneratedStatement(stem + ".pilot.qif", Arguments(format, accounts, PilotTransactions));
    const double bytesPerTransaction =
        static_cast<double>(fs::file_size(pilot)) / PilotTransactions;
    const long transactions = static_cast<long>(targetMB * 1e6 / bytesPerTransaction);
    return GeneratedStatement(stem + ".qif", Arguments(format, accounts, transactions));
}

struct TLoadedFile {
    std::string Path;
    TTextLines Lines;
    size_t Bytes = 0;
};

const TLoadedFile& LoadedFile(const std::string& format, const std::string& accounts,
                              int targetMB) {
    static std::map<std::string, std::unique_ptr<TLoadedFile>> files;
    const std::string key = format + accounts + std::to_string(targetMB);
    auto& slot = files[key];
    if (!slot) {
        // Only one file is held at a time, so the 100 MB runs do not carry the others.
        files.clear();
        auto file = std::make_unique<TLoadedFile>();
        file->Path = GeneratedFile(format, accounts, targetMB).string();
        std::ifstream in(file->Path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        file->Bytes = text.size();
        file->Lines = TTextLines(std::move(text));
        return *(files[key] = std::move(file));
    }
    return *slot;
}

void BM_QIFParseStrings(benchmark::State& state, const std::string& format,
                        const std::string& accounts, int targetMB) {
    const TLoadedFile& file = LoadedFile(format, accounts, targetMB);
    std::vector<std::unique_ptr<TParsedTransaction>> kept;
    const TLoadCallback load = [](int32_t, int32_t) { return true; };
    const TImportItemCallback keep = [&kept](std::unique_ptr<TParsedTransaction> T) {
        kept.push_back(std::move(T));
    };
    int32_t count = 0;
    // Untimed first run: the figures below are warm.
    TQIFParser::ParseStrings(file.Lines, file.Path, load, keep, {}, {}, {}, "m/d/y", "");
    kept.clear();
    ParsedTransactionShutdown();
    ParsedTransactionStartup();
    for (auto _ : state) {
        count =
            TQIFParser::ParseStrings(file.Lines, file.Path, load, keep, {}, {}, {}, "m/d/y", "");
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        if (kept.size() != static_cast<size_t>(count))
            state.SkipWithError("not every transaction kept");
        kept.clear();
        kept.shrink_to_fit();
        ParsedTransactionShutdown();
        ParsedTransactionStartup();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.Bytes));
    state.counters["transactions"] = count;
    state.counters["MB"] = static_cast<double>(file.Bytes) / 1e6;
    state.SetLabel("warm");
}

BENCHMARK_CAPTURE(BM_QIFParseStrings, bank_10MB, std::string("qif-bank"), std::string(), 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_QIFParseStrings, bank_100MB, std::string("qif-bank"), std::string(), 100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_QIFParseStrings, investment_10MB, std::string("qif"), std::string("brk,ira"),
                  10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_QIFParseStrings, investment_100MB, std::string("qif"), std::string("brk,ira"),
                  100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Account blocks with no transactions, each freed when the next one opens: the cost per block
// must not grow with the number of blocks read before it.
void BM_QIFEmptyAccountBlocks(benchmark::State& state) {
    TStrings lines;
    for (int64_t i = 0; i < state.range(0); ++i) {
        lines.push_back("!Account");
        lines.push_back("NAccount " + std::to_string(i));
        lines.push_back("^");
    }
    const TTextLines list = lines;
    const TLoadCallback load = [](int32_t, int32_t) { return true; };
    const TImportItemCallback drop = [](std::unique_ptr<TParsedTransaction>) {};
    TQIFParser::ParseStrings(lines, "blocks.qif", load, drop, {}, {}, {}, "m/d/y", "");  // warm-up
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TQIFParser::ParseStrings(list, "blocks.qif", load, drop, {}, {}, {}, "m/d/y", ""));
    }
    state.counters["ns_per_block"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel("warm");
}

BENCHMARK(BM_QIFEmptyAccountBlocks)->Arg(20000)->Arg(320000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Records whose cost must stay linear

// Reads lines with a receiver that keeps what it is given, then releases everything in the
// program's order (the receiver's list first, then the accounts), timing both steps.
struct TReadAndRelease {
    double ReadSeconds = 0;
    double ReleaseSeconds = 0;
    int32_t Rows = 0;
};

// CPU time of this thread (user and system, page faults included): on a machine shared with
// other work, wall time would mostly measure the neighbours.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

TReadAndRelease ReadAndRelease(const TTextLines& lines) {
    std::vector<std::unique_ptr<TParsedTransaction>> kept;
    const TLoadCallback load = [](int32_t, int32_t) { return true; };
    const TImportItemCallback keep = [&kept](std::unique_ptr<TParsedTransaction> T) {
        kept.push_back(std::move(T));
    };
    TReadAndRelease result;
    const double start = ThreadSeconds();
    // No memorized receiver, as in the window: memorized records stay with their account.
    result.Rows =
        TQIFParser::ParseStrings(lines, "records.qif", load, keep, {}, {}, {}, "m/d/y", "");
    const double read = ThreadSeconds();
    kept.clear();
    ParsedTransactionShutdown();
    const double released = ThreadSeconds();
    ParsedTransactionStartup();
    result.ReadSeconds = read - start;
    result.ReleaseSeconds = released - read;
    return result;
}

// Runs ReadAndRelease once untimed and then per iteration; reports thread CPU nanoseconds per
// unit, for reading, for releasing and for both. The built lines become one buffer once, here,
// as a file's lines are, so the timed reads do not copy them.
void MeasureReadAndRelease(benchmark::State& state, const TTextLines& lines, int64_t units,
                           const char* unit) {
    ReadAndRelease(lines);  // warm-up
    TReadAndRelease total;
    for (auto _ : state) {
        const TReadAndRelease run = ReadAndRelease(lines);
        total.ReadSeconds += run.ReadSeconds;
        total.ReleaseSeconds += run.ReleaseSeconds;
        total.Rows = run.Rows;
        state.SetIterationTime(run.ReadSeconds + run.ReleaseSeconds);
    }
    const double perUnit =
        1e9 / (static_cast<double>(units) * static_cast<double>(state.iterations()));
    state.counters[std::string("ns_per_") + unit] =
        (total.ReadSeconds + total.ReleaseSeconds) * perUnit;
    state.counters["read_ns"] = total.ReadSeconds * perUnit;
    state.counters["release_ns"] = total.ReleaseSeconds * perUnit;
    state.counters["rows"] = total.Rows;
    state.SetLabel("warm");
}

// One record with many "A" (address) lines, each appended to the address.
void BM_QIFAddressLines(benchmark::State& state) {
    const int64_t count = state.range(0);
    TStrings lines = {"!Type:Bank", "D01/15/2024", "T-12.50", "PCorner Shop"};
    for (int64_t i = 0; i < count; ++i)
        lines.push_back("A" + std::to_string(100000 + i) + " Long Street, Springfield");
    lines.push_back("^");
    MeasureReadAndRelease(state, lines, count, "line");
}
BENCHMARK(BM_QIFAddressLines)
    ->Arg(20'000)
    ->Arg(200'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One record of many split parts, delivered (range(1) 0: its parent goes to the receiver, which
// releases it before the accounts release the parts) or memorized (1: with no memorized receiver
// the parent and its parts stay in their account, which releases them last first).
void BM_QIFSplitParts(benchmark::State& state) {
    const int64_t count = state.range(0);
    const bool memorized = state.range(1) != 0;
    TStrings lines = {memorized ? "!Type:Memorized" : "!Type:Bank", "D01/15/2024", "T-1000.00",
                      "PSupermarket"};
    for (int64_t i = 0; i < count; ++i) {
        lines.push_back(i % 2 == 0 ? "SGroceries" : "SHousehold");
        lines.push_back("Eweekly shop");
        lines.push_back("$-1.00");
    }
    lines.push_back("^");
    MeasureReadAndRelease(state, lines, count, "part");
    state.SetLabel(memorized ? "warm, memorized" : "warm, delivered");
}
BENCHMARK(BM_QIFSplitParts)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Many accounts, each opened by an account header and holding one transaction.
void BM_QIFAccounts(benchmark::State& state) {
    const int64_t count = state.range(0);
    TStrings lines;
    for (int64_t i = 0; i < count; ++i) {
        lines.push_back("!Account");
        lines.push_back("NChecking " + std::to_string(i));
        lines.push_back("TBank");
        lines.push_back("^");
        lines.push_back("!Type:Bank");
        lines.push_back("D01/15/2024");
        lines.push_back("T-1.00");
        lines.push_back("PCorner Shop");
        lines.push_back("^");
    }
    MeasureReadAndRelease(state, lines, count, "account");
}
BENCHMARK(BM_QIFAccounts)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KeepHeapWarm();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
