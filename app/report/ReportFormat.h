#pragma once

#include <QString>

// Text forms of the values a report prints. Separators are passed in, so that the caller decides
// which locale applies (the report takes them from the process-wide format settings).

// A number with exactly `decimals` decimals and thousands separators ("%2.2n": 1234.5 gives
// "1,234.50"); rounds half away from zero on the exact binary value; -0.001 gives "0.00".
QString FormatReportNumber(double value, int decimals, QChar decimalSeparator,
                           QChar thousandSeparator);
// A number as plain decimal text: at most 15 significant digits, the shortest form that shows them,
// no thousands separator, never an exponent (1234.5 gives "1234.5", 0.1 + 0.2 gives "0.3").
QString FormatReportPlainNumber(double value, QChar decimalSeparator);
// A day number (day 0 is 30 December 1899; the time of day is ignored) through a date picture:
// YYYY or YYY four-digit year, YY or Y two-digit year, M and MM month, MMM and MMMM month names,
// D and DD day, letters in any case; "/" is the date separator; text in quotes and anything else is
// copied. Empty for a day outside the years 1 to 9999.
QString FormatReportDate(double day, const QString& picture, QChar dateSeparator);
