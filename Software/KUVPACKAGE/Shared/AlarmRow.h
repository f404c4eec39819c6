#pragma once
// An alarm definition (a row of Alarm.DB) as typed values: the one way every program reads the
// definition it stands on, so the engine's message handling and its call-out see the same fields.

#include <QDateTime>
#include <QString>

#include "TypedTables.h"

struct TAlarmRow {
    int alarmSysNr = 0;
    int lokatiecode = 0;
    int alarmcode = 0;
    QString omschrijving;
    int alarmType = 0;
    int operatormelding = 0;
    int lokaalAlarm = 0;
    int oproep = 0;
    int servicegroepNummer = 0;
    int aantalMensen = 0;
    int statusTonen = 0;
    int statusRust = 0;
    int statusVerwijder = 0;
    int rustmelding = 0;
    int mapSherm = 0;
    int mapX = 0;
    int mapY = 0;
    int mailId = 0;
    int annuleerBijRust = 0;
    int useLocalAlarm = 0;
    int localId = 0;
    QString outputAddress;
    int useCallDelay = 0;
    int callDelay = 0;
    int disableDuration = 0;
    int disableActive = 0;
    QDateTime disableUntil; // empty reads as 30-12-1899 00:00, as the store gives it

    bool operator==(const TAlarmRow &) const = default;

    // The current row of a dataset over Alarm.DB.
    static TAlarmRow Read(TRowOf<Tbl::Alarm> alarm);
};
