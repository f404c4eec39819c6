#pragma once
// A logbook entry (a row of Logboek.DB) as typed values: the one way the engine's mail report and
// alarm processing and the console's logbook views read an entry, and the one way the engine and
// the console write one.

#include <QDate>
#include <QString>
#include <QTime>

#include "TypedTables.h"

struct TLogboekRow {
    int recordNo = 0;
    QDate datum;
    QTime tijd;
    int alarmVolgnummer = 0;
    int alarmSysNr = 0;
    int servicemanNummer = 0;
    int operatorNummer = 0;
    int sysActieNummer = 0; // the kind of entry (LogbookKinds)
    QString gebeurtenis;
    QString memo;
    QString oiText; // the open interface's text of the alarm

    bool operator==(const TLogboekRow &) const = default;

    // The current row of a dataset over Logboek.DB.
    static TLogboekRow Read(TRowOf<Tbl::Logboek> entry);
    // Writes every field but the record number, which the table gives, into the row being
    // inserted; an empty text is stored as no text.
    void Write(TRowOf<Tbl::Logboek> entry) const;
};
