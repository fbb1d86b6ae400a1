// Cost of holding statements in memory: one account filled with N transactions as a reader fills
// them, then freed from first to last, each leaving its account's list; one QIF record of N
// split parts; and the window clearing a statement whose split parts stay behind with the reader.
// Reports time and heap bytes per transaction or part; heap bytes are counted by the global
// allocation functions below, plus the slab bytes of the transactions' blocks, which the model
// takes from the system directly.
//
// Every figure is warm (bench/WarmHeap.h): each benchmark runs once untimed and the heap keeps
// what it was given, so sizes ten times apart are compared alike. With TARNWICK_BENCH_COLD=1 the
// heap returns memory to the kernel, and every run pays for fresh pages; the label says which.
// Times are CPU time of the one thread, not wall time.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/WarmHeap.h"
#include "model/ParsedTransaction.h"
#include "model/TransactionStorage.h"

namespace {

// Heap accounting. Usable sizes include the allocator's rounding, which is what memory costs.
size_t GLiveBytes = 0;
size_t GRequestedBytes = 0;

void* Allocate(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    GLiveBytes += malloc_usable_size(p);
    GRequestedBytes += size;
    return p;
}

void* AllocateAligned(size_t size, std::align_val_t alignment) {
    void* p = nullptr;
    if (posix_memalign(&p, static_cast<size_t>(alignment), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    GLiveBytes += malloc_usable_size(p);
    GRequestedBytes += size;
    return p;
}

void Release(void* p) noexcept {
    if (p == nullptr) return;
    GLiveBytes -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void* operator new(size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }

namespace {

// Texts of realistic length (most payees and memos do not fit a short-string buffer).
const std::array<const char*, 8> Payees = {
    "POS PURCHASE GROCERY OUTLET #1234",
    "AMAZON MKTPLACE PMTS",
    "SHELL OIL 57442611",
    "PAYROLL DEPOSIT ACME CORPORATION",
    "CITY OF SPRINGFIELD UTIL",
    "STARBUCKS STORE 00412",
    "ONLINE TRANSFER TO SAVINGS",
    "CHECK 1042",
};
const std::array<const char*, 8> Memos = {
    "DEBIT CARD PURCHASE 03/14 SPRINGFIELD IL",
    "Recurring payment",
    "CARD 4821 FUEL",
    "DIRECT DEP REF 998877",
    "WATER/SEWER BILL MARCH",
    "CARD 4821 COFFEE",
    "CONFIRMATION 55512390",
    "",
};

// This thread's CPU time, user and system (page faults included): a machine shared with other
// work disturbs it far less than wall time.
struct Clock {
    static std::chrono::duration<double> now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::duration<double>(static_cast<double>(t.tv_sec) +
                                             static_cast<double>(t.tv_nsec) * 1e-9);
    }
};

bool GFreshPages = false;  // TARNWICK_BENCH_COLD: memory goes back to the kernel between runs

const char* HeapLabel() { return GFreshPages ? "warm run, fresh pages" : "warm"; }

struct TRunFigures {
    double buildSeconds = 0;
    double freeSeconds = 0;
    size_t liveBytes = 0;
    size_t requestedBytes = 0;
};

// How a reader fills a transaction: the OFX reader dates it from the file and adds it to its
// account when the record ends; the QIF reader creates it in its account first and then fills it,
// with a category, a cleared mark and often a check number.
enum class TReaderStyle { Ofx, Qif };

const std::array<const char*, 4> Categories = {"Groceries", "Auto:Fuel", "Utilities:Water",
                                               "Dining"};

TRunFigures BuildAndFree(int64_t count, TReaderStyle style = TReaderStyle::Ofx) {
    TRunFigures figures;
    ParsedTransactionStartup();
    const size_t liveBefore = GLiveBytes + TransactionBlockBytes();
    const size_t requestedBefore = GRequestedBytes + TransactionBlockBytes();
    auto start = Clock::now();

    auto* account = new TParsedAccount("statement.ofx");
    account->AccountID() = "123456789";
    account->AccountRawType() = "CHECKING";
    char reference[32];
    for (int64_t i = 0; i < count; ++i) {
        const TDate date = 45292.0 + static_cast<double>(i % 400) + 13.0 / 24.0;
        if (style == TReaderStyle::Qif) {
            auto* T = new TParsedTransaction(account);
            T->SetDate(date);
            T->SetAmount(i % 3 == 0 ? 1250.75 : -static_cast<double>(i % 997) / 7.0);
            T->SetPayee(Payees[static_cast<size_t>(i) % Payees.size()]);
            T->SetMemo(Memos[static_cast<size_t>(i) % Memos.size()]);
            T->SetRawCategory(Categories[static_cast<size_t>(i) % Categories.size()]);
            T->SetCleared("X");
            if (i % 4 == 0) T->SetCheckNum(std::to_string(1000 + i % 9000));
            T->SetRow(static_cast<int32_t>(i + 1));
            T->SetBalance(static_cast<double>(i));
            continue;
        }
        auto* T = new TParsedTransaction();
        T->SetDate(date);
        T->SetInitiatedDate(date);
        T->SetSettleDate(date);
        T->SetTradeDate(date);
        T->SetAmount(i % 3 == 0 ? 1250.75 : -static_cast<double>(i % 997) / 7.0);
        T->SetTransType(i % 3 == 0 ? "CREDIT" : "DEBIT");
        T->SetPayee(Payees[static_cast<size_t>(i) % Payees.size()]);
        T->SetMemo(Memos[static_cast<size_t>(i) % Memos.size()]);
        auto [end, ec] = std::to_chars(reference, reference + sizeof reference, 202400000000 + i);
        (void)ec;
        T->SetReference(std::string_view(reference, static_cast<size_t>(end - reference)));
        T->SetRow(static_cast<int32_t>(i + 1));
        account->AddTransaction(T);
    }
    benchmark::DoNotOptimize(account->MinDate());
    figures.liveBytes = GLiveBytes + TransactionBlockBytes() - liveBefore;
    figures.requestedBytes = GRequestedBytes + TransactionBlockBytes() - requestedBefore;

    auto built = Clock::now();

    // Freed first to last, as the window frees the list it was handed; each transaction leaves
    // its account's list as it goes.
    for (TParsedTransaction* T : account->Transactions()) delete T;
    benchmark::DoNotOptimize(account->MaxDate());
    ParsedTransactionShutdown();
    auto freed = Clock::now();

    figures.buildSeconds = std::chrono::duration<double>(built - start).count();
    figures.freeSeconds = std::chrono::duration<double>(freed - built).count();
    return figures;
}

// Runs one build-and-free once untimed (bringing the heap to its working size), then timed, and
// reports the figures per unit ("tx" or "part") of the count.
template <typename TRun>
void MeasureBuildAndFree(benchmark::State& state, int64_t count, const std::string& unit,
                         TRun run) {
    TRunFigures total;
    int64_t runs = 0;
    run();
    for (auto _ : state) {
        const TRunFigures figures = run();
        total.buildSeconds += figures.buildSeconds;
        total.freeSeconds += figures.freeSeconds;
        total.liveBytes = figures.liveBytes;
        total.requestedBytes = figures.requestedBytes;
        ++runs;
    }
    const double perRun = static_cast<double>(count) * static_cast<double>(runs);
    state.counters["ns_per_" + unit] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["build_ns_per_" + unit] = total.buildSeconds * 1e9 / perRun;
    state.counters["free_ns_per_" + unit] = total.freeSeconds * 1e9 / perRun;
    state.counters["heap_bytes_per_" + unit] =
        static_cast<double>(total.liveBytes) / static_cast<double>(count);
    state.counters["requested_bytes_per_" + unit] =
        static_cast<double>(total.requestedBytes) / static_cast<double>(count);
    state.counters["sizeof_tx"] = sizeof(TParsedTransaction);
}

void BM_TransactionsBuildAndFree(benchmark::State& state) {
    const int64_t count = state.range(0);
    const auto style = state.range(1) == 0 ? TReaderStyle::Ofx : TReaderStyle::Qif;
    MeasureBuildAndFree(state, count, "tx", [&] { return BuildAndFree(count, style); });
    state.SetLabel(std::string(style == TReaderStyle::Ofx ? "ofx, " : "qif, ") + HeapLabel());
}
BENCHMARK(BM_TransactionsBuildAndFree)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

// One QIF record of N split parts, each made as the QIF reader makes it: created in the parent's
// account with the parent's date and payee, added to the parent's split list, then given a
// category, a memo and an amount. The parent goes to a receiver, which releases it before the
// account releases the parts (the program's order). range(1) picks the parent's payee: 0 a short
// one, held inside the string itself; 1 a long one, which every part copies onto the heap.
TRunFigures BuildAndFreeSplitRecord(int64_t count, bool longPayee) {
    TRunFigures figures;
    ParsedTransactionStartup();

    auto* account = new TParsedAccount("statement.qif");
    auto* parent = new TParsedTransaction(account);
    parent->SetDate(45292.0 + 13.0 / 24.0);
    parent->SetAmount(-1000);
    parent->SetPayee(longPayee ? Payees[0] : "Supermarket");
    parent->SetRawCategory("Groceries");
    // Measured from here: the parent's own cost is not the parts'.
    const size_t liveParent = GLiveBytes + TransactionBlockBytes();
    const size_t requestedParent = GRequestedBytes + TransactionBlockBytes();
    auto start = Clock::now();
    for (int64_t i = 0; i < count; ++i) {
        auto* part = new TParsedTransaction(account);
        part->SetDate(parent->Date());
        part->SetPayee(parent->Payee());
        parent->AddSplitTransaction(part);
        part->SetRawCategory(Categories[static_cast<size_t>(i) % Categories.size()]);
        part->SetMemo(i % 2 == 0 ? "weekly shop" : "");
        part->SetSplitAmount(-static_cast<double>(i % 997) / 7.0);
    }
    auto built = Clock::now();
    figures.liveBytes = GLiveBytes + TransactionBlockBytes() - liveParent;
    figures.requestedBytes = GRequestedBytes + TransactionBlockBytes() - requestedParent;

    std::unique_ptr<TParsedTransaction> received = parent->HandOver();
    received.reset();
    ParsedTransactionShutdown();
    auto freed = Clock::now();
    figures.buildSeconds = std::chrono::duration<double>(built - start).count();
    figures.freeSeconds = std::chrono::duration<double>(freed - built).count();
    return figures;
}

void BM_SplitPartsBuildAndFree(benchmark::State& state) {
    const int64_t count = state.range(0);
    const bool longPayee = state.range(1) != 0;
    MeasureBuildAndFree(state, count, "part",
                        [&] { return BuildAndFreeSplitRecord(count, longPayee); });
    state.SetLabel(std::string(longPayee ? "long payee, " : "short payee, ") + HeapLabel());
}
BENCHMARK(BM_SplitPartsBuildAndFree)
    ->Args({100'000, 0})
    ->Args({1'000'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

// The window clearing a QIF statement it was handed, as a person meets it: every record went to
// the window, and one record in N carried a split part, which stays with the reader's account.
// Freeing the window's list leaves that part alone in its stretch of the slab, so every slab is
// partly used and trimmed; ReleaseUndeliveredTransactions then frees the parts and the slabs.
// range(1) is N. Reports the two steps' times per run (warm, as above).
struct TClearFigures {
    double clearSeconds = 0;
    double releaseSeconds = 0;
};

TClearFigures ClearWithUndeliveredParts(int64_t count, int64_t every) {
    ParsedTransactionStartup();
    std::vector<std::unique_ptr<TParsedTransaction>> received;
    received.reserve(static_cast<size_t>(count));
    {
        TStatementReadScope reading;  // the account is the reader's
        auto* account = new TParsedAccount("statement.qif");
        for (int64_t i = 0; i < count; ++i) {
            auto* T = new TParsedTransaction(account);
            T->SetDate(45292.0 + static_cast<double>(i % 400));
            T->SetAmount(-static_cast<double>(i % 997) / 7.0);
            T->SetPayee(Payees[static_cast<size_t>(i) % Payees.size()]);
            T->SetRawCategory(Categories[static_cast<size_t>(i) % Categories.size()]);
            if (i % every == 0) {
                auto* part = new TParsedTransaction(account);
                part->SetDate(T->Date());
                part->SetPayee(T->Payee());
                T->AddSplitTransaction(part);
                part->SetRawCategory(Categories[0]);
                part->SetSplitAmount(T->Amount());
            }
            received.push_back(T->HandOver());
        }
    }
    auto start = Clock::now();
    received.clear();
    auto cleared = Clock::now();
    benchmark::DoNotOptimize(ReleaseUndeliveredTransactions());
    auto released = Clock::now();
    ParsedTransactionShutdown();
    return {std::chrono::duration<double>(cleared - start).count(),
            std::chrono::duration<double>(released - cleared).count()};
}

void BM_ClearWithUndeliveredParts(benchmark::State& state) {
    const int64_t count = state.range(0);
    const int64_t every = state.range(1);
    ClearWithUndeliveredParts(count, every);  // untimed, as above
    TClearFigures total;
    int64_t runs = 0;
    for (auto _ : state) {
        const TClearFigures figures = ClearWithUndeliveredParts(count, every);
        total.clearSeconds += figures.clearSeconds;
        total.releaseSeconds += figures.releaseSeconds;
        ++runs;
    }
    const double perRun = static_cast<double>(runs);
    state.counters["clear_ms"] = total.clearSeconds * 1e3 / perRun;
    state.counters["release_ms"] = total.releaseSeconds * 1e3 / perRun;
    state.counters["free_ms"] = (total.clearSeconds + total.releaseSeconds) * 1e3 / perRun;
    state.SetLabel(std::string("one part per ") + std::to_string(every) + " records, " +
                   HeapLabel());
}
BENCHMARK(BM_ClearWithUndeliveredParts)
    ->Args({500'000, 40})
    ->Args({500'000, 200})
    ->Unit(benchmark::kMillisecond);

// Baseline for the figures above: plain records of the same size holding the same texts, kept in
// a vector and freed in order, with no account, list or dates. Its growth from 100,000 to
// 1,000,000 is what the memory hierarchy alone costs once the records no longer fit in cache.
struct TPlainRecord {
    double numbers[8] = {};
    std::string texts[8];
    void* links[3] = {};
};

void BuildAndFreePlain(int64_t count) {
    char reference[32];
    std::vector<TPlainRecord*> records;
    for (int64_t i = 0; i < count; ++i) {
        auto* R = new TPlainRecord();
        R->numbers[0] = 45292.0 + static_cast<double>(i % 400);
        R->texts[0] = i % 3 == 0 ? "CREDIT" : "DEBIT";
        R->texts[1] = Payees[static_cast<size_t>(i) % Payees.size()];
        R->texts[2] = Memos[static_cast<size_t>(i) % Memos.size()];
        auto [end, ec] = std::to_chars(reference, reference + sizeof reference, 202400000000 + i);
        (void)ec;
        R->texts[3].assign(reference, static_cast<size_t>(end - reference));
        records.push_back(R);
    }
    for (TPlainRecord* R : records) delete R;
    benchmark::DoNotOptimize(records.data());
}

void BM_PlainRecordsBaseline(benchmark::State& state) {
    const int64_t count = state.range(0);
    BuildAndFreePlain(count);  // untimed, as above
    for (auto _ : state) BuildAndFreePlain(count);
    state.counters["ns_per_record"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["sizeof_record"] = sizeof(TPlainRecord);
    state.SetLabel(HeapLabel());
}
BENCHMARK(BM_PlainRecordsBaseline)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Removals that each take away the earliest date, interleaved with new dates: the pattern that
// would recompute the whole list on every removal if the dates were refreshed eagerly.
void RemoveEarliestWhileDating(int64_t count) {
    ParsedTransactionStartup();
    auto* account = new TParsedAccount("f");  // freed by the shutdown below
    std::vector<TParsedTransaction*> items;
    items.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        auto* T = new TParsedTransaction(account);
        T->SetDate(40000.0 + static_cast<double>(i));
        items.push_back(T);
    }
    for (int64_t i = 0; i + 1 < count; ++i) {
        delete items[static_cast<size_t>(i)];
        items[static_cast<size_t>(i + 1)]->SetDate(30000.0 + static_cast<double>(i));
    }
    benchmark::DoNotOptimize(account->MinDate());
    ParsedTransactionShutdown();
}

void BM_RemoveEarliestWhileDating(benchmark::State& state) {
    const int64_t count = state.range(0);
    // Untimed first run: without it one run of the large size is all cold and the small size,
    // run many times, almost all warm.
    RemoveEarliestWhileDating(count);
    for (auto _ : state) RemoveEarliestWhileDating(count);
    state.SetLabel(HeapLabel());
    state.counters["ns_per_tx"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RemoveEarliestWhileDating)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

// Registering and looking up N securities by id and by name.
void RegisterAndLookUp(int64_t count) {
    ParsedTransactionStartup();
    for (int64_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(100000000 + i);
        RegisterSecurityLookup(id, "CUSIP", "Fund " + id, "F" + id);
    }
    TParsedTransaction T;
    for (int64_t i = 0; i < count; ++i) {
        T.SetSecurityID(std::to_string(100000000 + (i * 7919) % count));
        T.SetSecurityType("cusip");
        T.PopulateSecurityById();
    }
    benchmark::DoNotOptimize(T.SecurityName());
    ParsedTransactionShutdown();
}

void BM_SecurityRegistry(benchmark::State& state) {
    const int64_t count = state.range(0);
    RegisterAndLookUp(count);  // untimed, as above
    for (auto _ : state) RegisterAndLookUp(count);
    state.SetLabel(HeapLabel());
    state.counters["ns_per_security"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SecurityRegistry)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The window's pass after a load (PopulateMoreTransactionDetails): every transaction without a
// ticker is looked up by its security name, or without one by its id. As an OFX investment
// statement gives them: ids only, the listed ones named on delivery (their tickers left empty, so
// every pass looks them up again), one in five unlisted.
void BM_PopulateSecurityDetails(benchmark::State& state) {
    ParsedTransactionStartup();
    for (int i = 0; i < 40; ++i)
        RegisterSecurityLookup(std::to_string(100000000 + i), "CUSIP", "Fund " + std::to_string(i),
                               "");
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto T = std::make_unique<TParsedTransaction>();
        T->SetSecurityID(std::to_string(100000000 + i % 50));
        T->SetSecurityType("CUSIP");
        T->PopulateSecurityById();
        transactions.push_back(std::move(T));
    }
    for (auto _ : state) {
        for (const auto& T : transactions) T->PopulateMissingSecurityDetails();
    }
    state.counters["ns_per_tx"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    transactions.clear();
    ParsedTransactionShutdown();
}
BENCHMARK(BM_PopulateSecurityDetails)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

// Run with TARNWICK_BENCH_COLD=1 to keep the default heap, which hands pages back to the kernel.
int main(int argc, char** argv) {
    const char* cold = std::getenv("TARNWICK_BENCH_COLD");
    GFreshPages = cold != nullptr && *cold != '0';
    if (!GFreshPages) KeepHeapWarm();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
