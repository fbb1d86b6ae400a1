#include "AmountHelper.h"

bool TryConvertAmount(std::string_view, double& value, bool) noexcept {
    value = 0;
    return false;
}

double ConvertAmount(std::string_view text) noexcept {
    double value = 0;
    TryConvertAmount(text, value, false);
    return value;
}
