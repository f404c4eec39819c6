#include "DisableEdits.h"

#include "BedienTaal.h"
#include "ConsoleViews.h"
#include "KUV_DM.h"
#include "KuvClock.h"
#include "Log.h"
#include "RowEdits.h"
#include "sysutils/SysUtils.h"

#include <initializer_list>
#include <utility>

namespace {

constexpr int kDisableTextEvent = 754;
constexpr int kDisableTextDisabledUntil = 757;
constexpr int kDisableTextRestored = 758;

template <class AlarmView>
QString AlarmMemo(AlarmView &alarm, const QString &what)
{
    return QStringLiteral("LOC[%1] ALRM [%2] - %3")
        .arg(alarm.fieldByName(Tbl::Alarm::Lokatiecode).asInteger())
        .arg(alarm.fieldByName(Tbl::Alarm::Alarmcode).asInteger())
        .arg(what);
}

// Writes one field of the row the walk stands on. The engine goes on while the console writes: a
// call that ended or a job that was done may have taken its row away since the walk read it, and
// then there is nothing left to stop or let go.
template <class Table>
void SetUnlessGone(TTableOf<Table> &t, TTableField<Table> field, const QVariant &value)
{
    try {
        t.edit();
        t.setValue(field, value);
        t.post();
    } catch (const EDBEngineError &e) {
        if (e.errorCode() != DbErr::recordDeleted)
            throw;
        t.cancel();
    }
}

// Writes the fields of the alarm row, or leaves the row as it was and throws (the engine may have
// taken the definition away, or the disk be full).
template <class AlarmView>
void WriteAlarm(AlarmView &alarm, std::initializer_list<std::pair<TTableField<Tbl::Alarm>, QVariant>> values)
{
    RowEdits::PostOrCancel(alarm, [&] {
        alarm.edit();
        for (const auto &[field, value] : values)
            alarm.setValue(field, value);
    });
}

// Lets the line jobs of one alarm event go: they belong to no alarm any more.
void ReleaseJobs(TTableOf<Tbl::Statcomm> &statcom, int volgnummer)
{
    for (statcom.first(); !statcom.eof(); statcom.next()) {
        if (statcom.fieldByName(Tbl::Statcomm::AlarmVolgnummer).asInteger() == volgnummer)
            SetUnlessGone(statcom, Tbl::Statcomm::AlarmVolgnummer, -1);
    }
}

} // namespace

void TDisableEdits::StopAlarmCallOut(TdmKuv &dm, int lokatiecode, int alarmcode)
{
    auto &statopr = *dm.tblStatOprDisable;
    auto &statcom = *dm.tblStatComDisable;
    statopr.open();
    statcom.open();
    for (statopr.first(); !statopr.eof(); statopr.next()) {
        if (statopr.fieldByName(Tbl::Statopr::Lokatiecode).asInteger() != lokatiecode ||
            statopr.fieldByName(Tbl::Statopr::Alarmcode).asInteger() != alarmcode)
            continue;
        // Its jobs are let go even when the call row itself has gone meanwhile.
        const int volgnummer = statopr.fieldByName(Tbl::Statopr::AlarmVolgNummer).asInteger();
        SetUnlessGone(statopr, Tbl::Statopr::OproepState, kStopCallOut);
        ReleaseJobs(statcom, volgnummer);
    }
    statcom.close();
    statopr.close();
}

template <class AlarmView>
QDateTime TDisableEdits::Disable(TdmKuv &dm, AlarmView &alarm)
{
    const QDateTime until = Now().addSecs(qint64(alarm.fieldByName(Tbl::Alarm::DisableDuration).asInteger()) * 60);
    WriteAlarm(alarm, {{Tbl::Alarm::DisableUntil, until}, {Tbl::Alarm::DisableActive, 1}});
    StopAlarmCallOut(dm, alarm.fieldByName(Tbl::Alarm::Lokatiecode).asInteger(),
                     alarm.fieldByName(Tbl::Alarm::Alarmcode).asInteger());
    TTaal &taal = dm.Taal();
    dm.Log().SchrijfLogboek(taal.TaalTekst(kDisableTextEvent),
                            AlarmMemo(alarm, taal.TaalTekst(kDisableTextDisabledUntil) + u' ' + DateTimeToStr(until)));
    return until;
}

template <class AlarmView>
void TDisableEdits::Restore(TdmKuv &dm, AlarmView &alarm)
{
    WriteAlarm(alarm, {{Tbl::Alarm::DisableUntil, Now()}, {Tbl::Alarm::DisableActive, 0}});
    TTaal &taal = dm.Taal();
    dm.Log().SchrijfLogboek(taal.TaalTekst(kDisableTextEvent), AlarmMemo(alarm, taal.TaalTekst(kDisableTextRestored)));
}

template <class AlarmView>
bool TDisableEdits::EndWhenExpired(AlarmView &alarm)
{
    alarm.refresh();
    if (alarm.fieldByName(Tbl::Alarm::DisableActive).asInteger() == 0)
        return true;
    if (Now() < alarm.fieldByName(Tbl::Alarm::DisableUntil).asDateTime())
        return false;
    WriteAlarm(alarm, {{Tbl::Alarm::DisableActive, 0}});
    return true;
}

template <class AlarmView>
void TDisableEdits::SetMinutes(AlarmView &alarm, int minutes)
{
    WriteAlarm(alarm, {{Tbl::Alarm::DisableDuration, minutes}});
}

template QDateTime TDisableEdits::Disable(TdmKuv &, TTableOf<Tbl::Alarm> &);
template QDateTime TDisableEdits::Disable(TdmKuv &, TAlarmView &);
template void TDisableEdits::Restore(TdmKuv &, TTableOf<Tbl::Alarm> &);
template void TDisableEdits::Restore(TdmKuv &, TAlarmView &);
template bool TDisableEdits::EndWhenExpired(TTableOf<Tbl::Alarm> &);
template bool TDisableEdits::EndWhenExpired(TAlarmView &);
template void TDisableEdits::SetMinutes(TTableOf<Tbl::Alarm> &, int);
