// Dates typed or stored with two-digit years are brought to four digits in one place, so every
// program reads an old "1-1-50" as the same year.
#pragma once
#include <QString>

// A date text with a possibly two-digit year, read with the short date format, rewritten as
// "dd-mm-yyyy". Years below 1980 are moved a hundred years on (so "1-1-1950" gives
// "01-01-2050"). A text that is no date gives "0", except one beginning with "29-2-00" or
// "29-02-00", which gives "29-02-2000" (a year 00 read as 1900 has no 29th of February).
QString NormalizeDate(const QString &text);
