#include "DateHelper.h"

#include <memory>
#include <utility>

namespace {

struct TDateHelperState {
    int32_t StartupYear = 0;
    int32_t DefaultYear = 0;
    std::string PreferredDateFormat = "M/D/Y";
    std::string ConfirmedDateFormat = "M/D/Y";
    std::unique_ptr<TStrings> DateFormats;
    std::unique_ptr<TStrings> DateSeparators;
};

TDateHelperState& State() {
    static TDateHelperState state;
    return state;
}

}  // namespace

int32_t& DefaultYear() noexcept { return State().DefaultYear; }
int32_t StartupYear() noexcept { return State().StartupYear; }
std::string myShortDateFormat() { return State().PreferredDateFormat; }

void DateHelperInitialize() {}
void DateHelperFinalize() noexcept {}

void TDateHelper::SetPreferredDateFormat(std::string_view format) {
    State().PreferredDateFormat = std::string(format);
}
void TDateHelper::SetConfirmedDateFormat(std::string_view format) {
    State().ConfirmedDateFormat = std::string(format);
}
const std::string& TDateHelper::PreferredDateFormat() noexcept {
    return State().PreferredDateFormat;
}
const std::string& TDateHelper::ConfirmedDateFormat() noexcept {
    return State().ConfirmedDateFormat;
}
const TStrings& TDateHelper::GetDefaultDateFormats() {
    auto& state = State();
    if (!state.DateFormats) state.DateFormats = std::make_unique<TStrings>(TStrings{"m/d/y", "d/m/y", "y/m/d"});
    return *state.DateFormats;
}
int32_t TDateHelper::GetDateFormatIndex(std::string_view) { return -1; }
std::string TDateHelper::GetDateFormatByIndex(int32_t, const TStrings*) { return {}; }
std::string TDateHelper::GetCurrentDateFormat() { return "m/d/y"; }
const TStrings& TDateHelper::GetDateSeparators() {
    auto& state = State();
    if (!state.DateSeparators) state.DateSeparators = std::make_unique<TStrings>(TStrings{"/", "-", ".", "'"});
    return *state.DateSeparators;
}
bool TDateHelper::ConvertDate(std::string_view, TDate& date, std::string_view, int32_t) {
    date = 0;
    return false;
}
bool TDateHelper::ConvertDate(std::string_view, TDate& date, int32_t) {
    date = 0;
    return false;
}
bool TDateHelper::IsDate(std::string_view) { return false; }
int32_t TDateHelper::LocateMonth(std::string_view) { return 0; }
std::string TDateHelper::MonthToEnglish(std::string_view text) { return std::string(text); }

TDateHelperGuard::TDateHelperGuard(int32_t startupYear, int32_t defaultYear,
                                   std::string_view preferredDateFormat)
    : FStartupYear(State().StartupYear),
      FDefaultYear(State().DefaultYear),
      FPreferredDateFormat(State().PreferredDateFormat),
      FConfirmedDateFormat(State().ConfirmedDateFormat) {
    State().StartupYear = startupYear;
    State().DefaultYear = defaultYear;
    State().PreferredDateFormat = std::string(preferredDateFormat);
}

TDateHelperGuard::~TDateHelperGuard() {
    auto& state = State();
    state.StartupYear = FStartupYear;
    state.DefaultYear = FDefaultYear;
    state.PreferredDateFormat = std::move(FPreferredDateFormat);
    state.ConfirmedDateFormat = std::move(FConfirmedDateFormat);
}
