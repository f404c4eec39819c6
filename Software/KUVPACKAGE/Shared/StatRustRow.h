#pragma once
// A restore message waiting for a serviceman (a row of StatRust.DB) as typed values: the alarm
// processing that writes and forwards it and the check-call machine that turns it into a call job
// read it this way.

#include <QString>

#include "TypedTables.h"

struct TStatRustRow {
    int alarmSysNr = 0;
    int serviceManNr = 0;
    int status = 0; // 1: to be forwarded to the serviceman
    QString bericht;
    int volgNummer = 0; // the logbook number of the restore

    bool operator==(const TStatRustRow &) const = default;

    // The current row of a dataset over StatRust.DB.
    static TStatRustRow Read(TRowOf<Tbl::StatRust> rust);
    // Writes every field into the row being edited or inserted.
    void Write(TRowOf<Tbl::StatRust> rust) const;
};
