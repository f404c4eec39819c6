/*
 * Copies the current format settings, overrides the date and time fields, and installs the result
 * for the program.
 */
#include "DTconversie.h"

#include "KuvLogLine.h"
#include "sysutils/SysUtils.h"

void SetDateTimeFormats()
{
    TFormatSettings settings = FormatSettings();
    settings.ShortDateFormat = QStringLiteral("d-M-yy");
    settings.LongDateFormat = QStringLiteral("dddd d MMMM yyyy");
    settings.DateSeparator = QLatin1Char('-');
    settings.ShortTimeFormat = QStringLiteral("h:mm");
    settings.LongTimeFormat = QStringLiteral("h:mm:ss");
    settings.TimeSeparator = QLatin1Char(':');
    settings.TwoDigitYearCenturyWindow = 50;
    SetFormatSettings(settings);
    // Freezes the same copy for log lines, whatever the program sets later.
    SetFixedLogFormatSettings(settings);
}
