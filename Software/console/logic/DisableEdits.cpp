/*
 * Turns one alarm definition's disabling on and off and stops the engine's running call-out of it.
 * The keyed-row steps (Disable, Restore, SetMinutes) run in one write transaction each: they write
 * the alarm row as shown, check that its location still exists, and for Disable stop the call-out
 * in statopr and statcomm, then log the operator's event and commit. Because commit comes last, a
 * refusal or error at any step ends the step before commit. The template steps do the same on a
 * view's current row, without a transaction of their own. Find and Target look the alarm and its
 * location up afresh.
 */
#include "DisableEdits.h"
#include "ConsoleTexts.h"

#include "BedienTaal.h"
#include "ConsoleViews.h"
#include "KUV_DM.h"
#include "KuvClock.h"
#include "Log.h"
#include "RowEdits.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TWriteTransaction.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <utility>

namespace {

using A = Tbl::Alarm;

// Numbers in the language table, passed to TaalTekst for the logbook memo.
constexpr int kDisableTextDisabledUntil = 757;
constexpr int kDisableTextRestored = 758;

QString AlarmMemo(int lokatiecode, int alarmcode, const QString &what)
{
    // Example: location 12, alarm 3 and what "X" give "LOC[12] ALRM [3] - X".
    return QStringLiteral("LOC[%1] ALRM [%2] - %3").arg(lokatiecode).arg(alarmcode).arg(what);
}

template <class AlarmView>
QString AlarmMemo(AlarmView &alarm, const QString &what)
{
    return AlarmMemo(alarm.fieldByName(A::Lokatiecode).asInteger(), alarm.fieldByName(A::Alarmcode).asInteger(), what);
}

QString AlarmMemo(const TKeyedRow<A> &alarm, const QString &what)
{
    return AlarmMemo(alarm.Int(A::Lokatiecode), alarm.Int(A::Alarmcode), what);
}

// Writes the fields of the alarm row, or leaves the row as it was and throws (the engine may have
// taken the definition away, or the disk be full).
template <class AlarmView>
void WriteAlarm(AlarmView &alarm, std::initializer_list<std::pair<TTableField<A>, QVariant>> values)
{
    RowEdits::PostOrCancel(alarm, [&] {
        alarm.edit();
        for (const auto &[field, value] : values)
            alarm.setValue(field, value);
    });
}

template <class Table>
void SetField(TTableOf<Table> &t, TTableField<Table> field, const QVariant &value)
{
    RowEdits::PostOrCancel(t, [&] {
        t.edit();
        t.setValue(field, value);
    });
}

// The alarm's location as it is now. An alarm whose location another program deleted is no longer
// the alarm the operator was shown (a location and its alarm): nothing is done to it.
TKeyedRow<Tbl::Lokatie> LocationOf(TDatabase &db, const TKeyedRow<A> &alarm)
{
    auto location = TKeyedRow<Tbl::Lokatie>::Find(db, {alarm.Value(A::Lokatiecode)});
    if (!location)
        throw ERowGone(Tbl::Lokatie::Table);
    return *location;
}

// The minutes a disabling lasts as the dialogs show them: a stored value outside the range shows
// (and so counts) as its nearest bound.
int Minutes(const TKeyedRow<A> &alarm)
{
    // Example: a stored 0 counts as 1 minute and 1500 as 999.
    return std::clamp(alarm.Int(A::DisableDuration), TDisableEdits::kMinMinutes, TDisableEdits::kMaxMinutes);
}

} // namespace

std::optional<TDisableTarget> TDisableEdits::Find(TDatabase &db, int alarmSysNr)
{
    // As it is now: what other programs wrote since this program's last look counts.
    db.checkForChanges();
    const auto alarm = TKeyedRow<A>::Find(db, {alarmSysNr});
    if (!alarm)
        return std::nullopt;
    const auto location = TKeyedRow<Tbl::Lokatie>::Find(db, {alarm->Value(A::Lokatiecode)});
    if (!location)
        return std::nullopt;
    return TDisableTarget{*alarm, *location};
}

std::optional<TDisableTarget> TDisableEdits::Find(TDatabase &db, int lokatiecode, int alarmcode)
{
    // More than one match takes the first; the key found is then looked up again with its
    // location.
    const auto alarms = TKeyedRow<A>::All(db, Tbl::Eq(A::Lokatiecode, lokatiecode) && Tbl::Eq(A::Alarmcode, alarmcode));
    if (alarms.empty())
        return std::nullopt;
    return Find(db, alarms.front().Int(A::AlarmSysNr));
}

TDisableTarget TDisableEdits::Target(TDatabase &db, int alarmSysNr)
{
    auto found = Find(db, alarmSysNr);
    if (!found)
        throw ERowGone(A::Table);
    return *found;
}

TDisableTarget TDisableEdits::Target(TDatabase &db, int lokatiecode, int alarmcode)
{
    auto found = Find(db, lokatiecode, alarmcode);
    if (!found)
        throw ERowGone(A::Table);
    return *found;
}

void TDisableEdits::StopAlarmCallOut(TDatabase &db, int lokatiecode, int alarmcode)
{
    TWriteTransaction transaction(db);
    TTableOf<Tbl::Statopr> calls(&db);
    // Only this alarm's call rows are visited; the filter must be set before open.
    calls.setFilter(Tbl::Eq(Tbl::Statopr::Lokatiecode, lokatiecode) && Tbl::Eq(Tbl::Statopr::Alarmcode, alarmcode));
    calls.setFiltered(true);
    calls.open();
    std::set<int> events;
    for (calls.first(); !calls.eof(); calls.next()) {
        // Each call's alarm sequence number is kept, so that the line jobs of exactly these calls
        // can be found after.
        events.insert(calls.value(Tbl::Statopr::AlarmVolgNummer).toInt());
        SetField(calls, Tbl::Statopr::OproepState, QVariant(kStopCallOut));
    }
    if (!events.empty()) {
        TTableOf<Tbl::Statcomm> jobs(&db);
        jobs.open();
        // Every line job is scanned; a job of one of the stopped calls gets -1 in its alarm
        // sequence number.
        for (jobs.first(); !jobs.eof(); jobs.next())
            if (events.contains(jobs.value(Tbl::Statcomm::AlarmVolgnummer).toInt()))
                SetField(jobs, Tbl::Statcomm::AlarmVolgnummer, QVariant(-1));
    }
    transaction.commit();
}

TKeyedRow<A> TDisableEdits::Disable(TdmKuv &dm, const TKeyedRow<A> &shown)
{
    TDatabase &db = dm.Database();
    TWriteTransaction transaction(db);
    // Example: 15 minutes make the end 900 seconds from now.
    const QDateTime until = Now().addSecs(qint64(Minutes(shown)) * 60);
    const TKeyedRow<A> written = shown.Write(db, {{A::DisableUntil, until}, {A::DisableActive, 1}});
    // Checked after the write: a missing location throws, and commit is never reached.
    LocationOf(db, shown);
    StopAlarmCallOut(db, shown.Int(A::Lokatiecode), shown.Int(A::Alarmcode));
    TTaal &taal = dm.Taal();
    dm.Log().SchrijfLogboek(taal.TaalTekst(TextNr::kAlarmHandlingChanged),
                            AlarmMemo(shown, taal.TaalTekst(kDisableTextDisabledUntil) + u' ' + DateTimeToStr(until)));
    transaction.commit();
    return written;
}

TKeyedRow<A> TDisableEdits::Restore(TdmKuv &dm, const TKeyedRow<A> &shown)
{
    TDatabase &db = dm.Database();
    TWriteTransaction transaction(db);
    // An end time of now means the disabling has already passed when the engine looks.
    const TKeyedRow<A> written = shown.Write(db, {{A::DisableUntil, Now()}, {A::DisableActive, 0}});
    LocationOf(db, shown);
    TTaal &taal = dm.Taal();
    dm.Log().SchrijfLogboek(taal.TaalTekst(TextNr::kAlarmHandlingChanged),
                            AlarmMemo(shown, taal.TaalTekst(kDisableTextRestored)));
    transaction.commit();
    return written;
}

std::optional<TKeyedRow<A>> TDisableEdits::EndWhenExpired(TDatabase &db, const TKeyedRow<A> &shown)
{
    // What another program stored since (a second console's restore or longer disabling) counts:
    // the row is read again by its key and only its own end time ends it.
    db.checkForChanges();
    std::optional<TKeyedRow<A>> now = shown.Reread(db);
    // A gone row comes back as nullopt and an enabled one as read, both without a write.
    if (!now || now->Int(A::DisableActive) == 0)
        return now;
    const QVariant until = now->Value(A::DisableUntil);
    // A row with no end time counts as expired and is enabled.
    if (!until.isNull() && Now() < until.toDateTime())
        return now;
    return now->Write(db, {{A::DisableActive, 0}});
}

TKeyedRow<A> TDisableEdits::SetMinutes(TDatabase &db, const TKeyedRow<A> &shown, int minutes)
{
    TWriteTransaction transaction(db);
    // Example: 0 is stored as 1 and 5000 as 999.
    const TKeyedRow<A> written = shown.Write(db, {{A::DisableDuration, std::clamp(minutes, kMinMinutes, kMaxMinutes)}});
    LocationOf(db, shown);
    transaction.commit();
    return written;
}

template <class AlarmView>
requires std::derived_from<AlarmView, TTable> QDateTime TDisableEdits::Disable(TdmKuv &dm, AlarmView &alarm)
{
    // The row's stored minutes are taken as they are.
    const QDateTime until = Now().addSecs(qint64(alarm.fieldByName(Tbl::Alarm::DisableDuration).asInteger()) * 60);
    WriteAlarm(alarm, {{Tbl::Alarm::DisableUntil, until}, {Tbl::Alarm::DisableActive, 1}});
    StopAlarmCallOut(dm.Database(), alarm.fieldByName(Tbl::Alarm::Lokatiecode).asInteger(),
                     alarm.fieldByName(Tbl::Alarm::Alarmcode).asInteger());
    TTaal &taal = dm.Taal();
    dm.Log().SchrijfLogboek(taal.TaalTekst(TextNr::kAlarmHandlingChanged),
                            AlarmMemo(alarm, taal.TaalTekst(kDisableTextDisabledUntil) + u' ' + DateTimeToStr(until)));
    return until;
}

template <class AlarmView>
requires std::derived_from<AlarmView, TTable>
void TDisableEdits::Restore(TdmKuv &dm, AlarmView &alarm)
{
    WriteAlarm(alarm, {{Tbl::Alarm::DisableUntil, Now()}, {Tbl::Alarm::DisableActive, 0}});
    TTaal &taal = dm.Taal();
    dm.Log().SchrijfLogboek(taal.TaalTekst(TextNr::kAlarmHandlingChanged),
                            AlarmMemo(alarm, taal.TaalTekst(kDisableTextRestored)));
}

template <class AlarmView>
bool TDisableEdits::EndWhenExpired(AlarmView &alarm)
{
    // Refreshed first, so that another program's restore or new end time counts.
    alarm.refresh();
    if (alarm.fieldByName(Tbl::Alarm::DisableActive).asInteger() == 0)
        return true;
    // Only a passed end time ends the disabling; true then follows the write.
    if (Now() < alarm.fieldByName(Tbl::Alarm::DisableUntil).asDateTime())
        return false;
    WriteAlarm(alarm, {{Tbl::Alarm::DisableActive, 0}});
    return true;
}

template <class AlarmView>
void TDisableEdits::SetMinutes(AlarmView &alarm, int minutes)
{
    // The minutes are written as given.
    WriteAlarm(alarm, {{Tbl::Alarm::DisableDuration, minutes}});
}

// These are the only kinds of view the template steps are built for; SetMinutes only for the plain
// alarm table.
template QDateTime TDisableEdits::Disable(TdmKuv &, TTableOf<Tbl::Alarm> &);
template QDateTime TDisableEdits::Disable(TdmKuv &, TAlarmView &);
template void TDisableEdits::Restore(TdmKuv &, TTableOf<Tbl::Alarm> &);
template void TDisableEdits::Restore(TdmKuv &, TAlarmView &);
template bool TDisableEdits::EndWhenExpired(TTableOf<Tbl::Alarm> &);
template bool TDisableEdits::EndWhenExpired(TAlarmView &);
template void TDisableEdits::SetMinutes(TTableOf<Tbl::Alarm> &, int);
