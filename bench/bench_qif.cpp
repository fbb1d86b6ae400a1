// QIF reading speed on generated bank and investment statements of about 10 MB and 100 MB.
// Every transaction goes to a callback that keeps it, as the window does. The files are made
// once by the statement generator and kept in the build folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ParsedTransaction.h"
#include "QIFParser.h"

namespace {

namespace fs = std::filesystem;

void RunGenerator(const std::string& format, const std::string& accounts, long transactions,
                  const fs::path& out) {
    std::string command = "python3 '" TARNWICK_GENERATOR "' --format " + format + " -n " +
                          std::to_string(transactions) + " -o '" + out.string() + "'";
    if (!accounts.empty()) command += " --accounts " + accounts;
    command += " > /dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("generator failed: " + command);
}

// A generated file of about targetMB megabytes; the transaction count comes from a small pilot.
fs::path GeneratedFile(const std::string& format, const std::string& accounts, int targetMB) {
    const fs::path folder = TARNWICK_BENCH_DATA;
    fs::create_directories(folder);
    const std::string stem = format + (accounts.empty() ? "" : "-" + accounts) + "-" +
                             std::to_string(targetMB) + "MB";
    const fs::path path = folder / (stem + ".qif");
    if (fs::exists(path)) return path;
    constexpr long PilotTransactions = 20000;
    const fs::path pilot = folder / (stem + ".pilot.qif");
    RunGenerator(format, accounts, PilotTransactions, pilot);
    const double bytesPerTransaction = static_cast<double>(fs::file_size(pilot)) / PilotTransactions;
    fs::remove(pilot);
    const long transactions = static_cast<long>(targetMB * 1e6 / bytesPerTransaction);
    RunGenerator(format, accounts, transactions, path);
    return path;
}

struct TLoadedFile {
    std::string Path;
    TStrings Lines;
    size_t Bytes = 0;
};

const TLoadedFile& LoadedFile(const std::string& format, const std::string& accounts, int targetMB) {
    static std::map<std::string, std::unique_ptr<TLoadedFile>> files;
    const std::string key = format + accounts + std::to_string(targetMB);
    auto& slot = files[key];
    if (!slot) {
        // Only one file is held at a time, so the 100 MB runs do not carry the others.
        files.clear();
        auto file = std::make_unique<TLoadedFile>();
        file->Path = GeneratedFile(format, accounts, targetMB).string();
        std::ifstream in(file->Path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        file->Bytes = text.size();
        file->Lines = SplitLines(text);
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
    for (auto _ : state) {
        count = TQIFParser::ParseStrings(file.Lines, file.Path, load, keep, {}, {}, {}, "m/d/y", "");
        benchmark::DoNotOptimize(count);
        state.PauseTiming();
        if (kept.size() != static_cast<size_t>(count)) state.SkipWithError("not every transaction kept");
        kept.clear();
        kept.shrink_to_fit();
        ParsedTransactionShutdown();
        ParsedTransactionStartup();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.Bytes));
    state.counters["transactions"] = count;
    state.counters["MB"] = static_cast<double>(file.Bytes) / 1e6;
}

BENCHMARK_CAPTURE(BM_QIFParseStrings, bank_10MB, std::string("qif-bank"), std::string(), 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_QIFParseStrings, bank_100MB, std::string("qif-bank"), std::string(), 100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_QIFParseStrings, investment_10MB, std::string("qif"), std::string("brk,ira"), 10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_QIFParseStrings, investment_100MB, std::string("qif"), std::string("brk,ira"), 100)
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
    const TLoadCallback load = [](int32_t, int32_t) { return true; };
    const TImportItemCallback drop = [](std::unique_ptr<TParsedTransaction>) {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TQIFParser::ParseStrings(lines, "blocks.qif", load, drop, {}, {}, {}, "m/d/y", ""));
    }
    state.counters["ns_per_block"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

BENCHMARK(BM_QIFEmptyAccountBlocks)->Arg(20000)->Arg(320000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
