#pragma once
// The date and time formats every program sets right after it initialises the application.

// Short date "d-M-yy", long date "dddd d MMMM yyyy", date separator "-", short time "h:mm",
// long time "h:mm:ss", time separator ":"; two-digit years read back land in the hundred years
// that begin 50 years before the current year. The logs keep these formats for the whole run
// (LogFormatSettings), whatever the program sets later.
void SetDateTimeFormats();
