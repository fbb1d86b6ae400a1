// Conversions per second of free-form dates and amounts, over texts as statements write them.
// A QIF file of a million transactions converts a million dates: the numeric case must stay
// at a million or more per second on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bench/CountingNew.h"
#include "model/AmountHelper.h"
#include "model/DateHelper.h"
#include "model/FormatSettings.h"

namespace {

void ReportAllocations(benchmark::State& state, uint64_t before) {
    const double iterations = double(state.iterations() ? state.iterations() : 1);
    state.counters["allocs"] =
        benchmark::Counter(double(bench::AllocationCount() - before) / iterations);
}

TFormatSettings EnglishLocale() {
    TFormatSettings settings;
    for (size_t i = 0; i < 12; ++i) {
        settings.LongMonthNames[i] = std::string(EnglishLongMonthNames[i]);
        settings.ShortMonthNames[i] = std::string(EnglishShortMonthNames[i]);
    }
    return settings;
}

void RunDates(benchmark::State& state, const std::vector<std::string>& texts, const char* order) {
    TFormatSettingsGuard locale(EnglishLocale());
    TDateHelperGuard dates(2025, 2025, "M/D/Y");
    size_t i = 0;
    int64_t converted = 0;
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) {
        TDate date = 0;
        converted += TDateHelper::ConvertDate(texts[i], date, order, 0) ? 1 : 0;
        benchmark::DoNotOptimize(date);
        if (++i == texts.size()) i = 0;
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations());
    state.counters["converted"] =
        benchmark::Counter(double(converted) / double(state.iterations() ? state.iterations() : 1));
}

// Month/day/year with slashes, as most US statements and QIF files write them.
void BM_ConvertDate_Numeric(benchmark::State& state) {
    RunDates(state,
             {"01/31/2024", "12/05/2023", "3/7/2024", "11/30/2023", "02/29/2024", "7/4/2023",
              "10/15/2024", "06/01/2022"},
             "m/d/y");
}
BENCHMARK(BM_ConvertDate_Numeric);

// Day first under a month-first order: each date tries month/day/year first and fails over.
void BM_ConvertDate_DayFirstFallback(benchmark::State& state) {
    RunDates(state, {"31/01/2024", "15.03.21", "28-02-2023", "13/12/2022"}, "m/d/y");
}
BENCHMARK(BM_ConvertDate_DayFirstFallback);

// Digit runs, with two-digit years and year first.
void BM_ConvertDate_Compact(benchmark::State& state) {
    RunDates(state, {"20240131", "01312024", "013124", "2024-01-31"}, "m/d/y");
}
BENCHMARK(BM_ConvertDate_Compact);

// Month names in English, with weekdays and ordinals, and in other languages.
void BM_ConvertDate_MonthNames(benchmark::State& state) {
    RunDates(state,
             {"Jan 5, 2020", "5 Jan 2020", "05JAN20", "Mon 07 Dec 2020", "January 5th, 2020",
              "5 janvier 2020", "3 M\xC3\x84RZ 2021", "5 de enero de 2020"},
             "m/d/y");
}
BENCHMARK(BM_ConvertDate_MonthNames);

// With a time of day or a zone after the date.
void BM_ConvertDate_WithTime(benchmark::State& state) {
    RunDates(state, {"01/31/2024 10:30", "01/02/2020 (UTC)", "12/31/2023 23:59:59"}, "m/d/y");
}
BENCHMARK(BM_ConvertDate_WithTime);

void RunAmounts(benchmark::State& state, const std::vector<std::string>& texts, char decimal,
                bool (*convert)(std::string_view, double&, bool) = TryConvertAmount) {
    TFormatSettings settings;
    settings.DecimalSeparator = decimal;
    settings.ThousandSeparator = decimal == ',' ? '.' : ',';
    TFormatSettingsGuard locale(settings);
    size_t i = 0;
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state) {
        double value = 0;
        benchmark::DoNotOptimize(convert(texts[i], value, false));
        benchmark::DoNotOptimize(value);
        if (++i == texts.size()) i = 0;
    }
    ReportAllocations(state, before);
    state.SetItemsProcessed(state.iterations());
}

// Plain signed decimals, as OFX writes TRNAMT and QIF writes T.
void BM_ConvertAmount_Plain(benchmark::State& state) {
    RunAmounts(state, {"-123.45", "2500.00", "-7.99", "0.50", "-1234567.89"}, '.');
}
BENCHMARK(BM_ConvertAmount_Plain);

// Thousands grouped by commas, as QIF files write about one amount in seven; and the same texts
// through every step of the conversion, the way they were read before the one-pass reading.
const std::vector<std::string> GroupedAmounts = {"2,891.22", "-1,250.00", "12,345.67",
                                                 "-1,234,567.89", "1,000"};
void BM_ConvertAmount_Grouped(benchmark::State& state) { RunAmounts(state, GroupedAmounts, '.'); }
BENCHMARK(BM_ConvertAmount_Grouped);
void BM_ConvertAmount_GroupedStepByStep(benchmark::State& state) {
    RunAmounts(state, GroupedAmounts, '.', TryConvertAmountStepByStep);
}
BENCHMARK(BM_ConvertAmount_GroupedStepByStep);

// Grouped thousands, currency signs and codes, parentheses and debit markers.
void BM_ConvertAmount_Decorated(benchmark::State& state) {
    RunAmounts(state,
               {"1,234.56", "$1,000.00", "(100.00)", "12.00 DR", "1.234,56", "10.00 EUR",
                "US$ 12.00", "1 234,56",
                "\xE2\x82\xAC"
                "5,00",
                "100.00-"},
               '.');
}
BENCHMARK(BM_ConvertAmount_Decorated);

// The same texts under a comma locale.
void BM_ConvertAmount_CommaLocale(benchmark::State& state) {
    RunAmounts(state, {"1.234,56", "-12,50", "1 234,56", "12,50 EUR", "(100,00)"}, ',');
}
BENCHMARK(BM_ConvertAmount_CommaLocale);

}  // namespace

BENCHMARK_MAIN();
