#pragma once
// A local alarm waiting at the local alarm station (a row of Statlok.DB) as typed values: the
// station's list, its acknowledgement and the engine's text for the list read it this way.

#include <QDate>
#include <QString>
#include <QTime>

#include "TypedTables.h"

struct TStatlokRow {
    int alarmVolgnummer = 0; // the alarm's logbook sequence number
    QDate datum;
    QTime tijd;
    int alarmSysNummer = 0;
    QString memo;
    QString oiText;

    bool operator==(const TStatlokRow &) const = default;

    // The current row of a dataset over Statlok.DB.
    static TStatlokRow Read(TRowOf<Tbl::Statlok> lok);
};
