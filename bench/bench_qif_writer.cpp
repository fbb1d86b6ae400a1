// QIF writing speed: bank transactions (a category, a cleared flag, every fourth with two split
// parts) written one record at a time with TransactionToQIF, 100,000 and 1,000,000 of them.
// The transactions are built before timing. A counting operator new gives the heap
// allocations per record, shown beside the lines per record and the lines too long to live
// inside their string (the line's text is then the one allocation a line needs).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "formats/QIFParser.h"
#include "model/ParsedTransaction.h"

#include "bench/CountingNew.h"

namespace {

// Bytes a std::string holds without a heap block.
const size_t InlineCapacity = std::string().capacity();

struct TBankStatement {
    std::vector<std::unique_ptr<TParsedTransaction>> Transactions;
    std::vector<std::unique_ptr<TParsedTransaction>> Parts;
};

const TBankStatement& Statement(size_t count) {
    static std::vector<std::unique_ptr<TBankStatement>> built;
    for (const auto& statement : built) {
        if (statement->Transactions.size() == count) return *statement;
    }
    static const char* const Payees[] = {"GROCERY MARKET 1234 SPRINGFIELD", "Coffee House",
                                         "CITY POWER AND LIGHT CO", "Online Store Payment 88812"};
    static const char* const Categories[] = {"Food:Groceries", "Food:Dining Out",
                                             "Utilities:Electricity", "Shopping"};
    auto statement = std::make_unique<TBankStatement>();
    statement->Transactions.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto T = std::make_unique<TParsedTransaction>();
        T->SetDate(43831.0 + static_cast<double>(i % 1500));
        T->SetAmount(-(static_cast<double>(i % 100000) / 100.0 + 1.25));
        T->SetPayee(Payees[i % 4]);
        T->SetMemo(i % 3 == 0 ? "Card purchase " + std::to_string(i % 9973) : std::string());
        T->SetRawCategory(Categories[i % 4]);
        T->SetCleared(i % 2 == 0 ? "X" : "*");
        if (i % 5 == 0) T->SetCheckNum(std::to_string(1000 + i % 9000));
        if (i % 4 == 0) {
            for (int part = 0; part < 2; ++part) {
                auto P = std::make_unique<TParsedTransaction>();
                P->SetMemo(part == 0 ? "Household items" : "Food");
                P->SetRawCategory(part == 0 ? "Household:Supplies" : "Food:Groceries");
                P->SetSplitAmount(T->GetAmount() / 2);
                T->AddSplitTransaction(P.get());
                statement->Parts.push_back(std::move(P));
            }
        }
        statement->Transactions.push_back(std::move(T));
    }
    built.push_back(std::move(statement));
    return *built.back();
}

void BM_TransactionToQIF(benchmark::State& state) {
    AddQIFTargets();
    const TBankStatement& statement = Statement(static_cast<size_t>(state.range(0)));
    const uint8_t target = static_cast<uint8_t>(QIFTargetQuicken2017PC);
    TStrings lines;
    lines.reserve(32);
    size_t allocations = 0;
    size_t lineCount = 0;
    size_t longLines = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = bench::AllocationCount();
        for (const auto& T : statement.Transactions) {
            TQIFParser::TransactionToQIF(*T, lines, "0.00", "0.0000", false, target);
            lineCount += lines.size();
            for (const std::string& line : lines) {
                bytes += line.size() + 1;
                if (line.size() > InlineCapacity) ++longLines;
            }
        }
        allocations += bench::AllocationCount() - before;
        benchmark::DoNotOptimize(bytes);
    }
    const double records = static_cast<double>(state.iterations()) *
                           static_cast<double>(statement.Transactions.size());
    state.SetItemsProcessed(static_cast<int64_t>(records));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["lines/record"] = static_cast<double>(lineCount) / records;
    state.counters["long_lines/record"] = static_cast<double>(longLines) / records;
    state.counters["allocs/record"] = static_cast<double>(allocations) / records;
}

BENCHMARK(BM_TransactionToQIF)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
