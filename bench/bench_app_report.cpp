#include <benchmark/benchmark.h>

#include "ParsedTransaction.h"
#include "TransactionPrinter.h"
#include "report/Report.h"

#include <QFile>
#include <QGuiApplication>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Filling the printer's data set and laying out the report's first page, over growing lists; both
// must grow linearly with the number of transactions.

namespace {

// One statement of n transactions, kept between runs of the same size.
struct TStatement {
    std::unique_ptr<TParsedAccount> Account;  // declared first: the list goes before its account
    std::vector<std::unique_ptr<TParsedTransaction>> List;
};

TStatement& Statement(int n) {
    static std::map<int, TStatement> cache;
    auto [it, added] = cache.try_emplace(n);
    TStatement& statement = it->second;
    if (!added) return statement;
    statement.Account = std::make_unique<TParsedAccount>("checking.ofx");
    statement.List.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TParsedTransaction> T = (new TParsedTransaction(statement.Account.get()))->HandOver();
        T->SetDate(45000 + i / 40);
        T->SetAmount(i % 3 == 0 ? 1234.5 : -(i % 97) - 0.25);
        T->SetBalance(i * 0.75);
        // Payees repeat as in real statements; memos mostly do not.
        T->SetPayee("POS PURCHASE STORE NUMBER " + std::to_string(i % 700));
        T->SetMemo("Reference " + std::to_string(i) + (i % 10 == 0 ? " with a longer memo text that wraps onto a second line" : ""));
        T->SetCheckNum(i % 5 == 0 ? std::to_string(1000 + i) : std::string());
        statement.List.push_back(std::move(T));
    }
    return statement;
}

void BM_FillDataset(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TStatement& statement = Statement(n);
    for (auto _ : state) {
        TTransactionPrinter printer;
        printer.AddTransactions(printer.GetDataset(), statement.List, 0);
        benchmark::DoNotOptimize(printer.GetDataset()->RecordCount());
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_LayoutFirstPage(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    TTransactionPrinter printer;
    printer.AddTransactions(printer.GetDataset(), Statement(n).List, 0);
    TTransactionReportSource source;
    source.SetUserName(QStringLiteral("frDB"));
    source.SetDataSet(printer.GetDataset());
    const std::unique_ptr<QFile> resource = OpenReportResource(QStringLiteral("REP_PARSED_TRANSACTIONS"));
    TReport report;
    report.LoadFromStream(*resource);
    report.AddDataSource(source.UserName(), &source);
    int pages = 0;
    for (auto _ : state) {
        report.PrepareReport();
        const TReportPage page = report.Prepared()->BuildPage(0);
        benchmark::DoNotOptimize(page.Items.data());
        pages = report.Prepared()->PageCount();
    }
    state.counters["pages"] = pages;
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_FillDataset)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LayoutFirstPage)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv) {
    // Text is measured with real fonts, which need a GUI application, though no window opens.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
