// OFX writer throughput: one bank message set (header, one statement, footer) of 100,000 and of
// 1,000,000 transactions written into a list of lines, on one core.
//
// Cases: "defaults" (every option at its start value; the transactions carry the statement's
// own references, as transactions read from OFX do), "deterministic" (DeterministicReference on,
// transactions without references, so every identifier is hashed and checked for repeats) and
// "time-ids" (defaults, transactions without references: identifiers from the clock and the
// unit counter). Building the transactions and releasing the lines are outside the timing.
//
// Time and items_per_second are warm: the list of lines is cleared between passes but keeps
// its capacity (a list of 8 million lines costs more to fault in than to fill on some
// machines). first_ms is the first pass, into a new list; it is a cold figure when the
// benchmark runs alone in a fresh process, e.g.
//   bench_ofx_writer --benchmark_filter='defaults/1000000'
// Counters: transactions (per statement), lines, first_ms, allocs_per_line (heap allocations per
// line written beyond the line's own text: all allocations during the write, less one for every
// line longer than the string's inline capacity; the list's own growth is included).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "formats/OFXParser.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"

#include "bench/CountingNew.h"
#include "bench/WarmHeap.h"

namespace {

enum class TCase { Defaults, Deterministic, TimeIds };

constexpr const char* kPayees[] = {
    "Fresh Fields Market",       "Caf\xC3\xA9 Lumi\xC3\xA8re",
    "Trader's Corner Grocery",   "City Power & Light",
    "Shell Oil 57442",           "Amazon Marketplace",
    "Rent - Maple Street Flats", "Dr. Nguyen Dental Practice",
    "Payroll ACME Corp",         "Transfer to Savings",
};
constexpr const char* kMemos[] = {
    "", "POS 4411 CARD 1234", "Online payment, thank you", "", "Monthly standing order",
};

// One bank account of n transactions spread over a year, as a reader would deliver them.
TParsedAccount* BuildAccount(int64_t n, bool withReferences) {
    auto* account = new TParsedAccount("bench.ofx");
    account->AccountType() = 1;
    account->AccountID() = "1234-5678";
    account->Currency() = "USD";
    const TDate first = EncodeDate(2024, 1, 1);
    for (int64_t i = 0; i < n; ++i) {
        auto* t = new TParsedTransaction(account);
        t->SetDate(first + static_cast<double>(i % 366) + 0.5);
        t->SetAmount(i % 7 == 0 ? 1234.56 + static_cast<double>(i % 100)
                                : -(static_cast<double>(i % 5000) / 100.0 + 1));
        t->SetPayee(kPayees[i % std::size(kPayees)]);
        const char* memo = kMemos[i % std::size(kMemos)];
        if (*memo != '\0') t->SetMemo(memo);
        if (i % 11 == 0) t->SetCheckNum(std::to_string(1000 + i % 9000));
        if (withReferences) t->SetReference("2024" + std::to_string(100000000 + i));
    }
    return account;
}

size_t HeapLines(const TStrings& lines) {
    const size_t inlineCapacity = std::string().capacity();
    size_t n = 0;
    for (const std::string& line : lines) n += line.size() > inlineCapacity ? 1 : 0;
    return n;
}

void WriteStatement(benchmark::State& state, TCase which, int64_t n) {
    ParsedTransactionShutdown();
    TOFXParser::SetDeterministicReference(which == TCase::Deterministic);
    TParsedAccount* account = BuildAccount(n, which == TCase::Defaults);
    const std::vector<TParsedTransaction*> transactions = account->Transactions().ToVector();
    const auto write = [&](TStrings& lines) {
        TOFXParser::AddOFXHeader(lines, "");
        TOFXParser::AddAccountTypeHeader(lines, *account);
        TOFXParser::AddAccountHeader(lines, *account);
        for (TParsedTransaction* t : transactions) TOFXParser::AddTransaction(lines, *t);
        TOFXParser::AddAccountFooter(lines, *account);
        TOFXParser::AddAccountTypeFooter(lines, *account);
        TOFXParser::AddOFXFooter(lines);
    };
    // The first pass, untimed by the harness: into a new list, on memory the process has not
    // touched yet (cold when the benchmark runs alone), with its allocations counted.
    TStrings lines;
    const uint64_t before = bench::AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    write(lines);
    const auto stop = std::chrono::steady_clock::now();
    const double allocations = static_cast<double>(bench::AllocationCount() - before);
    const double firstMs = std::chrono::duration<double, std::milli>(stop - start).count();
    const double allocsPerLine =
        (allocations - static_cast<double>(HeapLines(lines))) / static_cast<double>(lines.size());
    state.counters["lines"] = static_cast<double>(lines.size());
    for (auto _ : state) {
        state.PauseTiming();
        // The list keeps its capacity, as a caller that writes again would.
        lines.clear();
        state.ResumeTiming();
        write(lines);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["transactions"] = static_cast<double>(n);
    state.counters["first_ms"] = firstMs;
    state.counters["allocs_per_line"] = allocsPerLine;
    TOFXParser::SetDeterministicReference(false);
    ParsedTransactionShutdown();
}

void Register() {
    const struct {
        const char* name;
        TCase which;
    } cases[] = {{"defaults", TCase::Defaults},
                 {"deterministic", TCase::Deterministic},
                 {"time-ids", TCase::TimeIds}};
    for (const auto& c : cases) {
        for (const int64_t n : {100'000, 1'000'000}) {
            const std::string name =
                std::string("WriteBankStatement/") + c.name + "/" + std::to_string(n);
            benchmark::RegisterBenchmark(name.c_str(), WriteStatement, c.which, n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(n == 100'000 ? 20 : 5);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepHeapWarm();
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
