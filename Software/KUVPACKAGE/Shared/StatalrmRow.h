#pragma once
// A line of the alarm status list (statalrm.DB) as typed values: the engine, where it clears old
// lines, and the console's status list read it this way.

#include <QDate>
#include <QString>
#include <QTime>

#include "TypedTables.h"

struct TStatalrmRow {
    int record = 0;
    int alarmVolgNr = 0;
    int statMeld = 0;
    QString statTekst;
    int locatie = 0;
    int alarm = 0;
    int statRec = 0;
    int statAlarm = 0;
    QDate datum;
    QTime tijd;
    QString oiText;
    int alarmSysNr = 0;

    bool operator==(const TStatalrmRow &) const = default;

    // The current row of a dataset over statalrm.DB.
    static TStatalrmRow Read(TRowOf<Tbl::statalrm> alrm);
};
