#pragma once

// What the QIF tests share: a receiver that keeps everything a reader hands over and logs
// every callback in order, and a fixture that gives each test a clean model.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/QIFParser.h"
#include "model/DateHelper.h"
#include "model/FormatSettings.h"
#include "model/ParsedTransaction.h"

// The failing allocation of this test program (its operator new is in QIFWriterTest.cpp):
// the allocations still allowed before one throws std::bad_alloc (-1: never), and whether every
// one after it throws too, as when memory has run out. Reset both before asserting anything.
extern long FailAllocationAfter;
extern bool FailAllocationsStay;

// A date as the reader stores a converted one: the day at 13:00.
inline TDate ConvertedDay(int32_t year, int32_t month, int32_t day) {
    return EncodeDate(year, month, day) + 780.0 / 1440.0;
}

struct TQIFReceiver {
    std::vector<std::unique_ptr<TParsedTransaction>> Items;
    std::vector<std::unique_ptr<TParsedTransaction>> Memorized;
    std::vector<std::unique_ptr<TParsedCategory>> Categories;
    // "load:<mode>:<progress>", "item:<payee>", "memorized:<payee>", "category:<name>", "reset".
    std::vector<std::string> Events;
    int32_t Resets = 0;
    // Answer to mode-1 progress calls; the call count (from 1) is passed in.
    std::function<bool(int32_t call)> Answer;
    // Run at each delivered item (before it is kept); may throw.
    std::function<void(const TParsedTransaction&)> OnItem;
    int32_t ProgressCalls = 0;

    TLoadCallback Load() {
        return [this](int32_t mode, int32_t progress) {
            Events.push_back("load:" + std::to_string(mode) + ":" + std::to_string(progress));
            if (mode != 1) return true;
            ++ProgressCalls;
            return Answer ? Answer(ProgressCalls) : true;
        };
    }
    TImportItemCallback Item() {
        return [this](std::unique_ptr<TParsedTransaction> T) {
            Events.push_back("item:" + T->Payee());
            if (OnItem) OnItem(*T);
            Items.push_back(std::move(T));
        };
    }
    TImportMemorizedItemCallback MemorizedItem() {
        return [this](std::unique_ptr<TParsedTransaction> T) {
            Events.push_back("memorized:" + T->Payee());
            Memorized.push_back(std::move(T));
        };
    }
    TImportCategoryItemCallback Category() {
        return [this](std::unique_ptr<TParsedCategory> C) {
            Events.push_back("category:" + C->Name());
            Categories.push_back(std::move(C));
        };
    }
    // As the window does: forget everything received so far.
    TImportResetCallback Reset() {
        return [this]() {
            Events.push_back("reset");
            ++Resets;
            Items.clear();
            Memorized.clear();
            Categories.clear();
        };
    }
    // Only the events whose text starts with prefix.
    std::vector<std::string> EventsStartingWith(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const std::string& e : Events) {
            if (e.rfind(prefix, 0) == 0) found.push_back(e);
        }
        return found;
    }
};

// Each test starts and ends with no accounts, no securities registry, remapping off, the
// default number settings and month-first dates with 2025 as the current year.
class QIFTestBase : public ::testing::Test {
protected:
    QIFTestBase() {
        ParsedTransactionShutdown();
        ParsedTransactionStartup();
        TQIFParser::SetRemap(0, 0, 0, 0);
    }
    ~QIFTestBase() override {
        R.Items.clear();
        R.Memorized.clear();
        R.Categories.clear();
        ParsedTransactionShutdown();
        ParsedTransactionStartup();
        TQIFParser::SetRemap(0, 0, 0, 0);
    }

    struct TReadOptions {
        std::string DateFormat = "m/d/y";
        std::string Currency;
        std::string FileName = "/home/user/statements/bank.qif";
        bool WithCategory = true;
        bool WithMemorized = true;
        bool WithReset = true;
    };

    int32_t Read(std::string_view text) { return Read(text, TReadOptions{}); }
    int32_t Read(std::string_view text, const TReadOptions& options) {
        const TStrings lines = SplitLines(text);
        return TQIFParser::ParseStrings(
            lines, options.FileName, R.Load(), R.Item(),
            options.WithCategory ? R.Category() : TImportCategoryItemCallback{},
            options.WithMemorized ? R.MemorizedItem() : TImportMemorizedItemCallback{},
            options.WithReset ? R.Reset() : TImportResetCallback{}, options.DateFormat,
            options.Currency);
    }

    TFormatSettingsGuard FFormat{TFormatSettings{}};
    TDateHelperGuard FDates{2025, 2025, "M/D/Y"};
    TQIFReceiver R;
};
