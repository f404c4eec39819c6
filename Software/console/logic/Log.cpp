/*
 * Writes the operator's events into the logbook table and looks up names by number for the
 * entries. SchrijfLogboek collects the time, the next sequence number from TInstel and the system
 * number of one fixed alarm, then inserts a single row through RowEdits::PostOrCancel. The name
 * lookups share NameOf, which opens, searches and closes its table on each call.
 */
#include "Log.h"

#include "Instel.h"
#include "KUV_DM.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "LogboekRow.h"
#include "RowEdits.h"

namespace {

constexpr int kActivityLocation = 9999;
constexpr int kActivityAlarm = 200;

// Gives "..." when no row has the number; the table is closed again, so it is not left open
// between calls.
template <class Table>
QString NameOf(TTableOf<Table> &t, TTableField<Table> keyField, TTableField<Table> nameField, int number)
{
    t.open();
    const bool found = t.locate(keyField, {number});
    const QString name = found ? t.fieldByName(nameField).asString() : QStringLiteral("...");
    t.close();
    return name;
}

} // namespace

int TLog::NextLogNumber() { return TInstel(m_dm.Database(), *m_dm.tblInstel).Next(); }

int TLog::OperatorActivityAlarm()
{
    // Only a found number is kept: a result of 0 is not remembered, so the search runs again on
    // the next event.
    if (m_activityAlarm != 0)
        return m_activityAlarm;
    auto &t = *m_dm.tblAlarmLog;
    t.open();
    int found = 0;
    if (t.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {kActivityLocation, kActivityAlarm}))
        found = t.fieldByName(Tbl::Alarm::AlarmSysNr).asInteger();
    t.close();
    m_activityAlarm = found;
    return found;
}

void TLog::SchrijfLogboek(const QString &event, const QString &memo)
{
    // Time, number and alarm are all fetched before the log table is touched, so a failure in any
    // of them leaves no row pending in the view.
    const QDateTime now = Now();
    const int number = NextLogNumber();
    const int alarm = OperatorActivityAlarm();
    auto &t = *m_dm.tblLog;
    // The table may stay open from an earlier event; it is opened only when it is not.
    if (!t.active())
        t.open();
    TLogboekRow entry;
    entry.datum = now.date();
    entry.tijd = now.time();
    entry.alarmVolgnummer = number;
    entry.alarmSysNr = alarm;
    // The operator acts here, not a serviceman, so the serviceman number is 0.
    entry.servicemanNummer = 0;
    entry.operatorNummer = m_dm.Operator().number;
    entry.sysActieNummer = kOperatorAction;
    entry.gebeurtenis = event;
    entry.memo = memo;
    // The caller's change fails with its event: the row must not stay pending in the view.
    RowEdits::PostOrCancel(t, [&] {
        t.insert();
        entry.Write(t);
    });
}

QString TLog::DagindelingNaam(int number)
{
    return NameOf(*m_dm.tblDagindelingNaam, Tbl::DNSTDAG::DagindelingNummer, Tbl::DNSTDAG::Naam, number);
}

QString TLog::ServicemanNaam(int number)
{
    return NameOf(*m_dm.tblServicemanNaam, Tbl::Servman::ServicemanNummer, Tbl::Servman::Naam, number);
}

QString TLog::ServiceGroepNaam(int number)
{
    return NameOf(*m_dm.tblServiceGroepNaam, Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam, number);
}
