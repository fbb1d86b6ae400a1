#pragma once

#include <array>
#include <string>

// The process-wide locale settings that number and date text depend on.
// Fixed defaults until the app fills them from the system locale at start-up.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '/';
    std::string ShortDateFormat = "M/d/yyyy";
    // The locale's own month names (UTF-8), January first; empty when the locale gives none.
    std::array<std::string, 12> LongMonthNames{};
    std::array<std::string, 12> ShortMonthNames{};
};

// The settings in force; read at call time by every conversion.
TFormatSettings& FormatSettings() noexcept;

// Sets the settings for the lifetime of the guard and restores the previous ones after it.
class TFormatSettingsGuard final {
public:
    explicit TFormatSettingsGuard(const TFormatSettings& settings);
    TFormatSettingsGuard(const TFormatSettingsGuard&) = delete;
    TFormatSettingsGuard& operator=(const TFormatSettingsGuard&) = delete;
    ~TFormatSettingsGuard();

private:
    TFormatSettings FSaved;
};
