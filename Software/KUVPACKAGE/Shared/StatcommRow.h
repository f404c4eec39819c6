#pragma once
// A job of the call-out queue (Statcomm.DB) as typed values: the line interface reads the jobs it
// looks over, takes, delivers and tries again this way.

#include <QDateTime>
#include <QString>

#include "TypedTables.h"

struct TStatcommRow {
    int index = 0;
    int priority = 0;
    int alarmVolgnummer = 0;
    int servicemanNummer = 0;
    int lokatiecode = 0;
    int alarmcode = 0;
    int state = 0; // 0: waiting; otherwise the channel that took it
    QString oiText;
    int rustMelding = 0;
    int timeOutTimer = 0;
    QDateTime timeOutStamp;
    int markedForCancelation = 0;

    bool operator==(const TStatcommRow &) const = default;

    // The current row of a dataset over Statcomm.DB.
    static TStatcommRow Read(TRowOf<Tbl::Statcomm> comm);
};
