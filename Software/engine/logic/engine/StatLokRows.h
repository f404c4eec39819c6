#pragma once
// The local alarm station's work on its tables, apart from its window.

#include "OperatorSession.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

class TKuvData;
class TLogbookQueue;

// One waiting local alarm as the station lists it.
struct TStatLokRow {
    int alarmVolgnummer = 0; // the alarm's logbook sequence number
    QDate datum;
    QTime tijd;
    int alarmSysNummer = 0;
    QString tekst;
    QString memo;

    bool operator==(const TStatLokRow &) const = default;
};

// Re-reads Statlok.DB (both views) and returns its rows in key order.
QList<TStatLokRow> ReadStatLokRows(TKuvData &data);
int StatLokRowCount(TKuvData &data);

// Stores the memo of the station row of alarm n; false when the row is gone.
bool StoreStatLokMemo(TKuvData &data, int alarmVolgnummer, const QString &memo);

// Acknowledges the first waiting local alarm for the operator: its call-out master row (found
// by the logbook sequence number that the station row holds) gets LokATimer -1 so that the
// call-out can end, the logbook gets the operator's acknowledgement (kind 1), and the row goes.
// Nothing happens without the right or without rows. Returns true when a row was acknowledged.
bool AcknowledgeFirstLocalAlarm(TKuvData &data, TLogbookQueue &logbook, const TOperatorSession &session);
