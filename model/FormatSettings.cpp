/*
 * One process-wide settings object, made on first use; the guard swaps settings in and restores
 * the saved ones when destroyed.
 */
#include "model/FormatSettings.h"

#include <utility>

TFormatSettings& FormatSettings() noexcept {
    static TFormatSettings settings;
    return settings;
}

TFormatSettingsGuard::TFormatSettingsGuard(const TFormatSettings& settings)
    : FSaved(std::exchange(FormatSettings(), settings)) {}

TFormatSettingsGuard::~TFormatSettingsGuard() { FormatSettings() = std::move(FSaved); }
