/*
 * Writes operator actions to the log table and turns service numbers into names. SchrijfLogboek
 * builds one row from the current time, the next number from TInstel and the system number of the
 * alarm at location 9999 with code 200. OperatorActivityAlarm looks that alarm up and keeps it in
 * m_activityAlarm. The name lookups share NameOf, which opens its table, locates one key, reads
 * the name and closes the table again.
 */
#include "Log.h"

#include "Instel.h"
#include "KUV_DM.h"
#include "KuvClock.h"

namespace {

constexpr int kActivityLocation = 9999;
constexpr int kActivityAlarm = 200;

QString NameOf(TTable &t, const QString &keyField, int number)
{
    t.open();
    const bool found = t.locate(keyField, {number});
    // A number without a row reads as "..." rather than as an empty name.
    const QString name = found ? t.fieldByName(QStringLiteral("Naam")).asString() : QStringLiteral("...");
    t.close();
    return name;
}

} // namespace

int TLog::NextLogNumber() { return TInstel(m_dm.Database(), *m_dm.tblInstel).Next(); }

int TLog::OperatorActivityAlarm()
{
    // A cached 0 counts as not yet found, so a missing alarm row is searched for again on each
    // call.
    if (m_activityAlarm != 0)
        return m_activityAlarm;
    TTable &t = *m_dm.tblAlarmLog;
    t.open();
    int found = 0;
    if (t.locate(QStringLiteral("Lokatiecode;Alarmcode"), {kActivityLocation, kActivityAlarm}))
        found = t.fieldByName(QStringLiteral("AlarmSysNr")).asInteger();
    t.close();
    m_activityAlarm = found;
    return found;
}

void TLog::SchrijfLogboek(const QString &event, const QString &memo)
{
    // Date and time come from one reading of the clock, so the two fields cannot fall on either
    // side of midnight.
    const QDateTime now = Now();
    const int number = NextLogNumber();
    const int alarm = OperatorActivityAlarm();
    TTable &t = *m_dm.tblLog;
    if (!t.active())
        t.open();
    t.insert();
    t.fieldByName(QStringLiteral("Datum")).setValue(now.date());
    t.fieldByName(QStringLiteral("Tijd")).setValue(now.time());
    t.fieldByName(QStringLiteral("AlarmVolgnummer")).setValue(number);
    t.fieldByName(QStringLiteral("AlarmSysNr")).setValue(alarm);
    t.fieldByName(QStringLiteral("ServicemanNummer")).setValue(0);
    t.fieldByName(QStringLiteral("OperatorNummer")).setValue(m_dm.Operator().number);
    t.fieldByName(QStringLiteral("SysActieNummer")).setValue(kOperatorAction);
    t.fieldByName(QStringLiteral("Gebeurtenis")).setValue(event);
    t.fieldByName(QStringLiteral("Memo")).setValue(memo);
    t.post();
}

QString TLog::DagindelingNaam(int number)
{
    return NameOf(*m_dm.tblDagindelingNaam, QStringLiteral("DagindelingNummer"), number);
}

QString TLog::ServicemanNaam(int number)
{
    return NameOf(*m_dm.tblServicemanNaam, QStringLiteral("ServicemanNummer"), number);
}

QString TLog::ServiceGroepNaam(int number)
{
    return NameOf(*m_dm.tblServiceGroepNaam, QStringLiteral("ServiceGroepNummer"), number);
}
