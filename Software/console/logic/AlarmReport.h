#pragma once
// Every alarm definition with its location, reporting device and service group, in the order of
// location code and alarm code: what the printed list of locations and alarms shows and what the
// export of locations and alarms writes.

#include "tablestore/TableStore.h"

#include <QString>

#include <vector>

struct TAlarmReportLine {
    int lokCode = 0; // the alarm's location code
    QString naam, adres, plaats, telNumLokatie, melderNaam, telNumMelder;
    int alarmcode = 0;
    QString omschrijving;
    int alarmType = 0, operatormelding = 0, lokaalAlarm = 0, oproep = 0;
    QString servicegroepNaam;
    int aantalMensen = 0, statusTonen = 0, statusRust = 0, statusVerwijder = 0, rustmelding = 0;
};

class TAlarmReport {
public:
    // Every alarm, with the empty texts of a location, device or group that is not there.
    static std::vector<TAlarmReportLine> Lines(TDatabase &db);
};
