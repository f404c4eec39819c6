#pragma once
// A large site for benchmarks: 2,000 locations, 20,000 alarm definitions, 200 servicemen in 20
// service groups, a year of duty roster and 1,000,000 logbook rows, with every other table empty
// (the built-in rows are the engine's to write).

#include <QString>

struct LargeSiteSize {
    int locations = 2000;
    int alarmsPerLocation = 10;
    int servicemen = 200;
    int groups = 20;
    int rosterDays = 365;
    int logbookRows = 1000000;
};

// Creates every table in the directory (which must hold no database yet) and fills them.
void BuildLargeSite(const QString &dataDirectory, const LargeSiteSize &size = LargeSiteSize());
