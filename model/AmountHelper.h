#pragma once

#include <string_view>

// Free-form amount text (currency signs and codes, signs before or after, parentheses, debit
// and credit markers, either decimal separator, grouped thousands) to a number, read under the
// process-wide decimal separator. Neither function throws.

// True with the number in value when text converts; false with value 0 otherwise, also for a
// number above 999999999999.99 and for any exponent form. NoTrim keeps the characters that are
// not part of a number at both ends, so a text with any of them fails.
bool TryConvertAmount(std::string_view text, double& value, bool NoTrim = false) noexcept;
// TryConvertAmount's number, 0 when the text does not convert.
double ConvertAmount(std::string_view text) noexcept;
// TryConvertAmount without its one-pass readings of plain and comma-grouped numbers: every step,
// for tests and fuzzing that check those readings give the same result.
bool TryConvertAmountStepByStep(std::string_view text, double& value, bool NoTrim = false) noexcept;
