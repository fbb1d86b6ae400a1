// Shared by the OFX writer's tests: a guard for the writer's process-wide options and a guard
// for the local time zone; reading back goes through OFXRoundTripSupport.h.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/OFXParser.h"
#include "model/FormatSettings.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"
#include "tests/formats/OFXRoundTripSupport.h"

namespace ofxwriter_test {

// Every writer option, target position, the memo limit and the unit counter, put back on
// destruction, so that no test leaks a setting into its neighbours; a document the test left
// open is ended, so that the next one starts with none.
class TWriterOptionsGuard final {
public:
    TWriterOptionsGuard() : FSaved(Take()) {}
    TWriterOptionsGuard(const TWriterOptionsGuard&) = delete;
    TWriterOptionsGuard& operator=(const TWriterOptionsGuard&) = delete;
    ~TWriterOptionsGuard() {
        TStrings footer;
        TOFXParser::AddOFXFooter(footer);
        Put(FSaved);
    }

    // The writer's target positions: the eleven OFX ones, then the six QFX ones.
    static std::array<int32_t*, 17> Targets() {
        return {&OFXVersionRegular,
                &OFXVersionQBOnline,
                &OFXVersionYNAB,
                &OFXVersionIBank,
                &OFXVersionAriett,
                &OFXVersionMSMoney99,
                &OFXVersionGoDaddyOutright,
                &OFXVersionPeachTree,
                &OFXVersionDominio,
                &OFXVersionXero,
                &OFXVersionSimplyAccounting,
                &QFXVersionQuicken2017,
                &QFXVersionQuicken2016,
                &QFXVersionQuicken2015,
                &QFXVersionQuicken2014,
                &QFXVersionYNAB,
                &QFXVersionRegular};
    }

private:
    struct TState {
        int32_t memoLimit, rowCounter, selectedOFX, selectedQFX;
        std::array<int32_t, 17> targets;
        bool limitMemo, addDescription, nonNumeric, closeAll, unique, switchPayee, keep, force,
            deterministic, payeeMemo, split;
        std::string encoding, accountID, bankID, currency, branch, accountType;
    };
    static TState Take() {
        using P = TOFXParser;
        TState s{MemoLimit,
                 OFXRowCounter,
                 P::SelectedOFXVersion,
                 P::SelectedQFXVersion,
                 {},
                 P::LimitMemoEnabled,
                 P::AddDescriptionToPayee,
                 P::NonNumericChecks,
                 P::CloseAllTags,
                 P::GenerateUniqueReference,
                 P::SwitchPayeeDescription,
                 P::KeepAsInSource,
                 P::ForceCurrency,
                 P::DeterministicReference,
                 P::PayeeMemoDuplicate,
                 P::SplitTransactionsSeparate,
                 P::OFXEncoding,
                 P::DefaultAccountID,
                 P::DefaultBankID,
                 P::DefaultCurrency,
                 P::OFXBranchID,
                 P::DefaultAccountType};
        const auto targets = Targets();
        for (size_t i = 0; i < targets.size(); ++i) s.targets[i] = *targets[i];
        return s;
    }
    static void Put(const TState& s) {
        using P = TOFXParser;
        MemoLimit = s.memoLimit;
        OFXRowCounter = s.rowCounter;
        P::SelectedOFXVersion = s.selectedOFX;
        P::SelectedQFXVersion = s.selectedQFX;
        const auto targets = Targets();
        for (size_t i = 0; i < targets.size(); ++i) *targets[i] = s.targets[i];
        P::LimitMemoEnabled = s.limitMemo;
        P::AddDescriptionToPayee = s.addDescription;
        P::NonNumericChecks = s.nonNumeric;
        P::CloseAllTags = s.closeAll;
        P::GenerateUniqueReference = s.unique;
        P::SwitchPayeeDescription = s.switchPayee;
        P::KeepAsInSource = s.keep;
        P::ForceCurrency = s.force;
        P::DeterministicReference = s.deterministic;
        P::PayeeMemoDuplicate = s.payeeMemo;
        P::SplitTransactionsSeparate = s.split;
        P::OFXEncoding = s.encoding;
        P::DefaultAccountID = s.accountID;
        P::DefaultBankID = s.bankID;
        P::DefaultCurrency = s.currency;
        P::OFXBranchID = s.branch;
        P::DefaultAccountType = s.accountType;
    }
    TState FSaved;
};

// Sets the process's local time zone (a POSIX TZ text such as "EST5" for UTC-5, which needs
// no zone database) and puts the previous one back.
class TTimeZoneGuard final {
public:
    explicit TTimeZoneGuard(const char* tz) {
        if (const char* old = std::getenv("TZ")) FOld = old;
        Set(tz);
    }
    TTimeZoneGuard(const TTimeZoneGuard&) = delete;
    TTimeZoneGuard& operator=(const TTimeZoneGuard&) = delete;
    ~TTimeZoneGuard() {
        if (FOld) {
            Set(FOld->c_str());
        } else {
            unsetenv("TZ");
            tzset();
        }
    }
    static void Set(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::optional<std::string> FOld;
};

using ofxwriter_roundtrip::ReadBack;
using ofxwriter_roundtrip::TDelivered;

// The lines joined by "\n", for comparing whole blocks.
inline std::string Joined(const TStrings& lines, size_t from = 0) {
    std::string out;
    for (size_t i = from; i < lines.size(); ++i) {
        out += lines[i];
        out += '\n';
    }
    return out;
}

}  // namespace ofxwriter_test
