#pragma once
// A row of the call-out's status (Statopr.DB) as typed values: the master row of an alarm
// (serviceman 0) and the row of each serviceman called for it. The check call, the line interface
// and the engine's reset of an alarm read it this way.

#include <QDate>
#include <QString>
#include <QTime>

#include "TypedTables.h"

struct TStatoprRow {
    int recNr = 0;
    int alarmVolgNummer = 0;
    QDate datum;
    QTime tijd;
    int lokatiecode = 0;
    int alarmcode = 0;
    int alarmType = 0;
    int oproepState = 0; // the call-out state of the row
    int servicemanNummer = 0;
    int retryCounter = 0;
    int timeOutTimer = 0;
    int gebeld = 0;
    int gemeld = 0;
    int gestapt1 = 0;
    int stepped1 = 0;
    int gestapt2 = 0;
    int stepped2 = 0;
    int lokATimer = 0;
    int groepsGrootte = 0;
    bool cyclic = false;
    int logboekVolgnummer = 0;
    QString oiText;

    bool operator==(const TStatoprRow &) const = default;

    // The current row of a dataset over Statopr.DB.
    static TStatoprRow Read(TRowOf<Tbl::Statopr> opr);
};
