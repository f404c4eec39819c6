#pragma once
// A location (a row of Lokatie.DB) as typed values: the alarm processing (maintenance, the name for
// the logbook), the logbook's text, the line interface's spoken text, the station's list and the
// e-mail report read it this way.

#include <QString>

#include "TypedTables.h"

struct TLokatieRow {
    int lokatiecode = 0;
    QString naam;
    QString adres;
    QString plaats;
    QString telNumLokatie;
    QString telNumMelder;
    int typeMelder = 0;
    QString memo;
    QString mailCc;
    int inOnderhoud = 0; // 1: in maintenance, its alarms are logged and not called out

    bool operator==(const TLokatieRow &) const = default;

    // The current row of a dataset over Lokatie.DB.
    static TLokatieRow Read(TRowOf<Tbl::Lokatie> lok);
};
