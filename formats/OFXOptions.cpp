// The OFX writer's process-wide options, its target lists and the unit's start-up step.
#include "formats/OFXParser.h"

#include <array>

namespace {

struct TTargetName {
    std::string_view Name;
    int32_t* Position;
};

// Clears the list, then appends each name in order and writes its index into that entry's position
// variable, so every variable matches the list order; for example, the third entry gets 2. An
// empty range leaves the list empty and sets no variable.
void FillTargets(TStrings& list, const TTargetName* first, const TTargetName* last) {
    list.clear();
    for (const TTargetName* target = first; target != last; ++target) {
        list.emplace_back(target->Name);
        *target->Position = static_cast<int32_t>(list.size()) - 1;
    }
}

// Blank input, such as "  ", gives the fallback; otherwise the trimmed text.
std::string TrimmedOr(const std::string& s, const char* fallback) {
    std::string trimmed = Trim(s);
    return trimmed.empty() ? std::string(fallback) : trimmed;
}

}  // namespace

// Turns memo limiting on while passing MemoLimit back unchanged, so only the flag changes.
void InitializeOFXParser() { TOFXParser::SetLimitMemo(true, MemoLimit); }

// Swapping with an empty temporary empties each string and also releases its buffer.
void FinalizeOFXParser() {
    for (std::string* text : {&TOFXParser::OFXEncoding, &TOFXParser::DefaultAccountID,
                              &TOFXParser::DefaultBankID, &TOFXParser::DefaultCurrency,
                              &TOFXParser::OFXBranchID, &TOFXParser::DefaultAccountType}) {
        std::string().swap(*text);
    }
}

void TOFXParser::SetLimitMemo(bool value, int32_t limit) noexcept {
    LimitMemoEnabled = value;
    MemoLimit = limit;
}

void TOFXParser::SetOFXVersion(int32_t OFXVersion) noexcept { SelectedOFXVersion = OFXVersion; }
void TOFXParser::SetQFXVersion(int32_t QFXVersion) noexcept { SelectedQFXVersion = QFXVersion; }
void TOFXParser::SetAddDescriptionToPayee(bool value) noexcept { AddDescriptionToPayee = value; }
void TOFXParser::SetEncoding(const std::string& encoding) { OFXEncoding = encoding; }
void TOFXParser::SetNonNumericChecks(bool value) noexcept { NonNumericChecks = value; }
void TOFXParser::SetCloseAllTags(bool value) noexcept { CloseAllTags = value; }
// The account id and the bank id are never left empty: blank input becomes "1".
void TOFXParser::SetDefaultAccountID(const std::string& s) { DefaultAccountID = TrimmedOr(s, "1"); }
void TOFXParser::SetDefaultBankID(const std::string& s) { DefaultBankID = TrimmedOr(s, "1"); }
// Stored as given, untrimmed, and an empty currency is kept.
void TOFXParser::SetDefaultCurrency(const std::string& s) { DefaultCurrency = s; }

// DefaultCurrency is overwritten even when Force is false, so this also changes the plain default.
void TOFXParser::SetForceCurrency(bool Force, const std::string& Currency) {
    ForceCurrency = Force;
    DefaultCurrency = Currency;
}

// The branch id is trimmed but may end up empty, unlike the account and bank ids.
void TOFXParser::SetBranchID(const std::string& value) { OFXBranchID = Trim(value); }
void TOFXParser::SetDefaultAccountType(const std::string& s) { DefaultAccountType = s; }
void TOFXParser::SetGenerateUniqueReference(bool value) noexcept {
    GenerateUniqueReference = value;
}
void TOFXParser::SetSwitchPayeeDescription(bool value) noexcept { SwitchPayeeDescription = value; }
void TOFXParser::SetKeepAsInSource(bool value) noexcept { KeepAsInSource = value; }
void TOFXParser::SetDeterministicReference(bool value) noexcept { DeterministicReference = value; }
void TOFXParser::SetPayeeMemoDuplicate(bool Value) noexcept { PayeeMemoDuplicate = Value; }
void TOFXParser::MakeSplitTransactionsSeparate(bool value) noexcept {
    SplitTransactionsSeparate = value;
}

std::string TOFXParser::GetDefaultAccountID() { return DefaultAccountID; }
std::string TOFXParser::GetDefaultBankID() { return DefaultBankID; }
std::string TOFXParser::GetDefaultCurrency() { return DefaultCurrency; }
std::string TOFXParser::GetDefaultAccountType() { return DefaultAccountType; }

// The order of these entries decides the value stored in each OFXVersion variable: "Regular OFX"
// gets 0 and "Simply Accounting" gets 10, so reordering changes those numbers.
void TOFXParser::FillOFXVersions(TStrings& list) {
    const std::array<TTargetName, 11> targets{{
        {"Regular OFX", &OFXVersionRegular},
        {"QB Online", &OFXVersionQBOnline},
        {"YNAB", &OFXVersionYNAB},
        {"iBank", &OFXVersionIBank},
        {"Ariett", &OFXVersionAriett},
        {"MS Money 99", &OFXVersionMSMoney99},
        {"GoDaddy Outright", &OFXVersionGoDaddyOutright},
        {"PeachTree", &OFXVersionPeachTree},
        {"Dom\xC3\xADnio Cont\xC3\xA1"
         "bil",
         &OFXVersionDominio},
        {"Xero", &OFXVersionXero},
        {"Simply Accounting", &OFXVersionSimplyAccounting},
    }};
    FillTargets(list, targets.data(), targets.data() + targets.size());
}

// As with the OFX targets, the position sets the number: "Quicken 2017" gets 0 and "As regular
// QFX" gets 5.
void TOFXParser::FillQFXVersions(TStrings& list) {
    const std::array<TTargetName, 6> targets{{
        {"Quicken 2017", &QFXVersionQuicken2017},
        {"Quicken 2016", &QFXVersionQuicken2016},
        {"Quicken 2015", &QFXVersionQuicken2015},
        {"Quicken 2014", &QFXVersionQuicken2014},
        {"YNAB", &QFXVersionYNAB},
        {"As regular QFX", &QFXVersionRegular},
    }};
    FillTargets(list, targets.data(), targets.data() + targets.size());
}

// Replaces the list outright, and no position variables are set for these names.
void TOFXParser::FillOFXEncoding(TStrings& list) {
    list.assign({"Western", "UTF8", "Polish", "Hebrew", "Japanese"});
}
