#pragma once
// A row of the call-out's status (Statopr.DB) as typed values: the master row of an alarm
// (serviceman 0) and the row of each serviceman called for it. The numbering, the call-out, the
// check call, the line interface and the engine's reset of an alarm read it this way, and the
// numbering and the call-out make new rows this way.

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
    int lokATimer = -1; // when the local-alarm delay started; -1 (an empty field too): none runs
    int groepsGrootte = 0;
    bool cyclic = false;
    int logboekVolgnummer = 0;
    QString oiText;

    bool operator==(const TStatoprRow &) const = default;

    // The current row of a dataset over Statopr.DB.
    static TStatoprRow Read(TRowOf<Tbl::Statopr> opr);
    // Writes the fields a new row starts with into the row being inserted: the alarm, its time,
    // state, serviceman, location, code, type, log number and text, and the calls made. A call row
    // starts with its time-out and retry count; a master row (serviceman 0) leaves them empty, and
    // every row leaves the call-out's working fields (see WriteProgress) empty until it writes them.
    void WriteNew(TRowOf<Tbl::Statopr> opr) const;
    // Writes the call-out's working fields of a master row (the calls made and reported, the
    // positions in the group, the local-alarm timer, the group's size, the order) into the row being
    // edited.
    void WriteProgress(TRowOf<Tbl::Statopr> opr) const;
    // Whether the current row holds these working fields already, none of them empty.
    bool ProgressStored(TRowOf<Tbl::Statopr> opr) const;
};
