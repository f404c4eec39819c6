#include "Log.h"

#include "KUV_DM.h"
#include "KuvClock.h"
#include "tablestore/TWriteTransaction.h"

namespace {

constexpr int kMaxPart = 99;
constexpr int kActivityLocation = 9999;
constexpr int kActivityAlarm = 200;

const QString kCounter = QStringLiteral("AlarmVolgnummer");

QString NameOf(TTable &t, const QString &keyField, int number)
{
    t.open();
    const bool found = t.locate(keyField, {number});
    const QString name = found ? t.fieldByName(QStringLiteral("Naam")).asString() : QStringLiteral("...");
    t.close();
    return name;
}

} // namespace

int TLog::Advance()
{
    TTable &t = *m_dm.tblInstel;
    if (!t.active())
        t.open();
    // The counter needs its two rows; a database that lacks them gets them here.
    for (int rows = t.recordCount(); rows < 2; ++rows) {
        t.append();
        t.fieldByName(kCounter).setValue(0);
        t.post();
    }
    t.first();
    const int units = t.fieldByName(kCounter).asInteger();
    t.edit();
    t.fieldByName(kCounter).setValue(units > kMaxPart - 1 ? 1 : units + 1);
    t.post();
    if (units > kMaxPart - 1) {
        t.next();
        const int hundreds = t.fieldByName(kCounter).asInteger();
        t.edit();
        t.fieldByName(kCounter).setValue(hundreds > kMaxPart - 1 ? 0 : hundreds + 1);
        t.post();
    }
    t.first();
    const int newUnits = t.fieldByName(kCounter).asInteger();
    t.next();
    return newUnits + 100 * t.fieldByName(kCounter).asInteger();
}

int TLog::NextLogNumber()
{
    TWriteTransaction transaction(m_dm.Database());
    const int number = Advance();
    transaction.commit();
    return number;
}

int TLog::OperatorActivityAlarm()
{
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
