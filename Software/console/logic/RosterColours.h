#pragma once
// The colours of the roster charts: the bars of the first and second duty line for odd rows, even
// rows and sick servicemen, and the chart's background and row stripes. The duty roster loads them
// once and hands them to the day schedule form, so both charts draw alike.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QColor>

struct TRosterColours {
    enum TKind { kOdd = 0, kEven = 1, kSick = 2 };
    QColor first[3], second[3];
    QColor back, pyjamas;

    // From Optie.DB (the option's number field); a colour whose row is missing keeps its default.
    static TRosterColours Load(TTableOf<Tbl::Optie> &options);
    // The same, on a cursor of its own.
    static TRosterColours Load(TDatabase &db);
};
