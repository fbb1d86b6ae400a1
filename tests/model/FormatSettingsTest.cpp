/*
 * Checks that TFormatSettingsGuard installs the given settings for its scope and, when destroyed,
 * restores the defaults: a '.' decimal separator and M/d/yyyy short dates.
 */
#include "model/FormatSettings.h"

#include <gtest/gtest.h>

TEST(FormatSettings, GuardRestoresThePreviousSettings) {
    ASSERT_EQ(FormatSettings().DecimalSeparator, '.');
    {
        TFormatSettings comma;
        comma.DecimalSeparator = ',';
        comma.ThousandSeparator = '.';
        comma.ShortDateFormat = "dd.MM.yyyy";
        TFormatSettingsGuard guard(comma);
        EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
        EXPECT_EQ(FormatSettings().ShortDateFormat, "dd.MM.yyyy");
    }
    EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
    EXPECT_EQ(FormatSettings().ShortDateFormat, "M/d/yyyy");
}
