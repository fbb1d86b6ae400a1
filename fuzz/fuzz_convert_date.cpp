// Free-form date text: never throws; a failure gives false and 0; a success gives a day in
// years 1 to 9999 at 13:00 (after day 0) or with no time of day (on or before it).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/DateHelper.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the order text and the year argument; the rest is the date text.
    static constexpr std::string_view Orders[] = {"m/d/y", "d/m/y",      "y/m/d", "Y/M/D",
                                                  "",      "dd/MM/yyyy", "D/M/Y", "x"};
    const uint8_t selector = data[0];
    const std::string_view order = Orders[selector & 7];
    const int32_t year = (selector & 8) != 0 ? 0 : 1990 + (selector >> 4);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    TDate date = -1;
    const bool converted = TDateHelper::ConvertDate(text, date, order, year);
    if (!converted) {
        Check(date == 0);
    } else {
        Check(std::isfinite(date));
        int32_t y = 0, m = 0, d = 0;
        DecodeDate(date, y, m, d);
        Check(y >= 1 && y <= 9999);
        const double whole = std::trunc(date);
        Check(EncodeDate(y, m, d) == whole);
        int32_t hour = 0, minute = 0, second = 0, msec = 0;
        DecodeTime(date, hour, minute, second, msec);
        Check(date > 0 ? hour == 13 && minute == 0 && second == 0 && msec == 0 : date == whole);
    }

    TDate again = -1;
    const bool current = TDateHelper::ConvertDate(text, again, 0);
    Check(current == TDateHelper::IsDate(text));
    Check(current || again == 0);

    const int32_t month = TDateHelper::LocateMonth(text);
    Check(month >= 0 && month <= 12);
    TDateHelper::MonthToEnglish(text);
    return 0;
}
