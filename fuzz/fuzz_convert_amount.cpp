// Free-form amount text: never throws; a failure gives false and 0; a success gives a finite
// number no greater than 999999999999.99; the one-pass readings of plain and grouped numbers give
// what every step gives.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/AmountHelper.h"
#include "model/FormatSettings.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the locale's decimal separator and NoTrim; the rest is the amount.
    const uint8_t selector = data[0];
    TFormatSettings settings;
    settings.DecimalSeparator = (selector & 1) != 0 ? ',' : '.';
    settings.ThousandSeparator = (selector & 1) != 0 ? '.' : ',';
    TFormatSettingsGuard locale(settings);
    const bool noTrim = (selector & 2) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    double value = -1;
    const bool converted = TryConvertAmount(text, value, noTrim);
    if (!converted) {
        Check(value == 0);
    } else {
        Check(std::isfinite(value));
        Check(value <= 999999999999.99);
    }
    if (!noTrim) Check(ConvertAmount(text) == value);
    double steps = -1;
    Check(TryConvertAmountStepByStep(text, steps, noTrim) == converted);
    Check(steps == value && std::signbit(steps) == std::signbit(value));
    return 0;
}
