#pragma once
// An alarm waiting in the alarm buffer for a free alarm number (a row of Meld_Buf.DB) as typed
// values: the alarm processing buffers an alarm and takes it out again this way.

#include <QDateTime>
#include <QString>

#include "TypedTables.h"

struct TMeldBufRow {
    int volgNummer = 0; // the alarm's logbook number, the buffer's key
    QString lokatiecode; // as the message gave it
    QString alarmcode;
    QString alarmtype;
    QString waarde;
    QString tekst;
    int alarmVolg = 0;
    int prioriteit = 0; // the definition's call-out type
    QDateTime timestamp; // when it was buffered, in UTC

    bool operator==(const TMeldBufRow &) const = default;

    // The current row of a dataset over Meld_Buf.DB.
    static TMeldBufRow Read(TRowOf<Tbl::Meld_Buf> buf);
    // Writes every field into the row being edited or inserted.
    void Write(TRowOf<Tbl::Meld_Buf> buf) const;
};
