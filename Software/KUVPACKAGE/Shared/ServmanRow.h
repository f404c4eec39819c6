#pragma once
// A serviceman (a row of Servman.DB) as typed values: the one way the engine's call-out, check
// call, reporters and mail and the console's roster, lists and edits read a serviceman.

#include <QString>

#include "TypedTables.h"

struct TServmanRow {
    int servicemanNummer = 0;
    QString naam;
    QString adres;
    QString plaats;
    QString telnummer;
    QString oproepNummer;
    QString memo;
    bool ziek = false;
    int reporterId = 0;
    int terugBelTijd = 0;
    int terugbellen = 0;
    int internNummer = 0;

    bool operator==(const TServmanRow &) const = default;

    // The current row of a dataset over Servman.DB.
    static TServmanRow Read(TRowOf<Tbl::Servman> man);
};
