#include "LocationEdits.h"

#include "BedienTaal.h"
#include "FieldAccess.h"
#include "KUV_DM.h"
#include "Log.h"
#include "OutputsRow.h"
#include "RowEdits.h"
#include "tablestore/TWriteTransaction.h"

#include <algorithm>
#include <functional>
#include <utility>

using namespace FieldAccess;
using A = Tbl::Alarm;
using RowEdits::PostOrCancel;

namespace {

constexpr int kLocationTextDeleteEvent = 738;
constexpr int kLocationTextDeleteMemo = 739;

void EditRow(TTable &t)
{
    if (t.state() == DataSetState::Browse)
        t.edit();
}

bool Empty(TTable &t) { return t.eof() && t.bof(); }

} // namespace

// --- Locations ------------------------------------------------------------------------------------

void TLocationEdits::StoreLocation(TTableOf<Tbl::Lokatie> &lokatie, TTableField<Tbl::Lokatie> field,
                                   const QVariant &value)
{
    if (Empty(lokatie))
        return;
    PostOrCancel(lokatie, [&] {
        lokatie.edit();
        lokatie.setValue(field, value);
    });
}

void TLocationEdits::NewLocation(TTableOf<Tbl::Lokatie> &lokatie, int code)
{
    PostOrCancel(lokatie, [&] {
        lokatie.insert();
        lokatie.setValue(Tbl::Lokatie::Lokatiecode, code);
    });
}

bool TLocationEdits::AlarmsInLogbook(TdmKuv &dm, int code)
{
    auto &alarms = *dm.tblKopieAlarm;
    // The log view without the viewer's filters: every entry counts.
    auto &logboek = *dm.tblLog;
    // The engine may have logged one of them a moment ago: look at the database as it is now.
    dm.Database().checkForChanges();
    alarms.open();
    if (logboek.active())
        logboek.refresh();
    else
        logboek.open();
    bool found = false;
    if (alarms.findKey({code}))
        for (; !found && !alarms.eof() && alarms.fieldByName(A::Lokatiecode).asInteger() == code; alarms.next())
            found = logboek.locate(Tbl::Logboek::AlarmSysNr, {alarms.value(A::AlarmSysNr)});
    alarms.close();
    return found;
}

TLocationEdits::TDeleteOutcome TLocationEdits::DeleteLocation(TdmKuv &dm, TTableOf<Tbl::Lokatie> &lokatie, int code)
{
    if (code == kSystemLocation)
        return TDeleteOutcome::SystemLocation;
    if (AlarmsInLogbook(dm, code))
        return TDeleteOutcome::InLogbook;
    auto &alarms = *dm.tblKopieAlarm;
    alarms.open();
    // The location goes with all its alarms and its logbook event, or nothing goes: a location
    // without some of its alarms, or alarms without their location, would be left otherwise.
    TWriteTransaction transaction(dm.Database());
    while (alarms.findKey({code}))
        alarms.deleteRecord();
    alarms.close();
    dm.Log().SchrijfLogboek(dm.Taal().TaalTekst(kLocationTextDeleteEvent),
                            dm.Taal().TaalTekst(kLocationTextDeleteMemo) + QString::number(code));
    if (lokatie.locate(Tbl::Lokatie::Lokatiecode, {code}))
        lokatie.deleteRecord();
    transaction.commit();
    return TDeleteOutcome::Deleted;
}

// --- Alarm definitions ----------------------------------------------------------------------------

bool TLocationEdits::HasAlarm(TAlarmView &alarm) { return alarm.active() && !Empty(alarm); }

void TLocationEdits::StoreAlarm(TAlarmView &alarm, TTableField<Tbl::Alarm> field, const QVariant &value)
{
    if (!HasAlarm(alarm))
        return;
    PostOrCancel(alarm, [&] {
        EditRow(alarm);
        alarm.setValue(field, value);
    });
}

void TLocationEdits::NewAlarm(TAlarmView &alarm, int location, TTableOf<Tbl::Servgrp> &groups)
{
    groups.first();
    PostOrCancel(alarm, [&] {
        alarm.insert();
        Set(alarm, A::Lokatiecode, location);
        Set(alarm, A::AlarmType, 2);
        Set(alarm, A::Operatormelding, 2);
        Set(alarm, A::LokaalAlarm, 1);
        Set(alarm, A::Oproep, 1);
        Set(alarm, A::AnnuleerBijRust, 0);
        Set(alarm, A::status_tonen, 1);
        Set(alarm, A::status_rust, 0);
        Set(alarm, A::status_verwijder, 0);
        Set(alarm, A::rustmelding, 0);
        Set(alarm, A::AantalMensen, 1);
        if (!groups.eof())
            Set(alarm, A::ServicegroepNummer, Int(groups, Tbl::Servgrp::ServiceGroepNummer));
    });
}

bool TLocationEdits::StoreOperatorMessage(TAlarmView &alarm, int index)
{
    if (!HasAlarm(alarm))
        return false;
    if (index >= 0 && index + 1 != Int(alarm, A::Operatormelding))
        StoreAlarm(alarm, A::Operatormelding, index + 1);
    if (index > 0 || Int(alarm, A::Operatormelding) == 0 || Int(alarm, A::LokaalAlarm) == 1)
        return false;
    // The operator handles nothing on the console: the local alarm station does.
    StoreAlarm(alarm, A::LokaalAlarm, 1);
    return true;
}

bool TLocationEdits::DeleteAlarm(TAlarmView &alarm)
{
    if (!HasAlarm(alarm))
        return true;
    if (Int(alarm, A::Lokatiecode) == kSystemLocation)
        return false;
    alarm.cancel();
    alarm.deleteRecord();
    return true;
}

void TLocationEdits::Sync24Hour(TdmKuv &dm, int location, int alarmcode, int alarmType)
{
    using S = Tbl::Stat24u;
    auto &stat = *dm.tblStat24U;
    dm.tblOptie->open();
    stat.open();
    const QVariantList key{location, alarmcode};
    const bool present = stat.locate({S::Lokatiecode, S::AlarmCode}, key);
    if (alarmType == kKind24Hour) {
        if (present) {
            stat.edit();
        } else {
            stat.insert();
            Set(stat, S::Lokatiecode, key.at(0));
            Set(stat, S::AlarmCode, key.at(1));
        }
        Set(stat, S::Ok24uur, true);
        stat.post();
    } else if (present) {
        stat.deleteRecord();
    }
    stat.close();
}

void TLocationEdits::Check24u(TdmKuv &dm)
{
    auto &alarms = *dm.tblAlarmZoek;
    auto &stat = *dm.tblStat24U;
    try {
        alarms.open();
        stat.open();
        for (stat.first(); !stat.eof();) {
            const bool keep =
                alarms.findKey({Int(stat, Tbl::Stat24u::Lokatiecode), Int(stat, Tbl::Stat24u::AlarmCode)}) &&
                Int(alarms, A::AlarmType) == kKind24Hour;
            if (keep)
                stat.next();
            else
                stat.deleteRecord();
        }
    } catch (const EDBEngineError &e) {
        dm.WriteConsoleLog(QStringLiteral("Check24u: ") + e.message());
    }
    stat.close();
    alarms.close();
}

// --- The repair step ------------------------------------------------------------------------------

void TLocationEdits::Repair(TdmKuv &dm, TAlarmView &alarm, TTableOf<Tbl::Lokatie> &lokatie, int location)
{
    const std::pair<const char *, std::function<void()>> blocks[] = {
        {"mail", [&] { RepairMail(alarm); }},
        {"local output and disabling", [&] { RepairLocalAndDisabling(dm, alarm, location); }},
        {"service group and location", [&] { RepairServiceGroupAndLocation(dm, alarm, lokatie, location); }},
    };
    for (const auto &[what, repair] : blocks) {
        try {
            repair();
        } catch (const EDBEngineError &e) {
            alarm.cancel();
            lokatie.cancel();
            dm.WriteConsoleLog(QStringLiteral("updateTabel (%1): %2").arg(QLatin1String(what), e.message()));
        }
    }
}

void TLocationEdits::RepairMail(TAlarmView &alarm)
{
    if (!HasAlarm(alarm))
        return;
    const TField mail = alarm.fieldByName(A::mail_id);
    if (!mail.isNull() && mail.asInteger() >= 1)
        return;
    StoreAlarm(alarm, A::mail_id, kNoMail);
}

void TLocationEdits::RepairLocalAndDisabling(TdmKuv &dm, TAlarmView &alarm, int location)
{
    if (!HasAlarm(alarm) || Int(alarm, A::Lokatiecode) != location)
        return;
    const TField local = alarm.fieldByName(A::LocalID);
    if (local.isNull() || local.asInteger() < 0) {
        auto &outputs = *dm.tblOutputs;
        outputs.first();
        const TOutputsRow first = outputs.eof() ? TOutputsRow() : TOutputsRow::Read(outputs);
        StoreAlarm(alarm, A::LocalID, first.localId);
        StoreAlarm(alarm, A::OutputAddress, first.address);
    }
    EditRow(alarm);
    if (alarm.fieldByName(A::UseLocalAlarm).isNull())
        Set(alarm, A::UseLocalAlarm, 0);
    if (alarm.fieldByName(A::UseCallDelay).isNull()) {
        Set(alarm, A::UseCallDelay, 0);
        Set(alarm, A::CallDelay, kDefaultMinutes);
    }
    if (alarm.fieldByName(A::DisableDuration).isNull() || Int(alarm, A::DisableDuration) <= 0)
        Set(alarm, A::DisableDuration, kDefaultMinutes);
    if (alarm.fieldByName(A::DisableActive).isNull())
        Set(alarm, A::DisableActive, 0);
    if (alarm.modified())
        alarm.post();
    else
        alarm.cancel();
}

void TLocationEdits::RepairServiceGroupAndLocation(TdmKuv &dm, TAlarmView &alarm, TTableOf<Tbl::Lokatie> &lokatie,
                                                   int location)
{
    if (HasAlarm(alarm) && Int(alarm, A::Lokatiecode) == location) {
        EditRow(alarm);
        if (alarm.fieldByName(A::ServicegroepNummer).isNull() || Int(alarm, A::ServicegroepNummer) <= 0) {
            auto &groups = *dm.tblServgrp;
            groups.first();
            if (!groups.eof())
                Set(alarm, A::ServicegroepNummer, Int(groups, Tbl::Servgrp::ServiceGroepNummer));
        }
        const int people = Int(alarm, A::AantalMensen);
        if (people < kMinPeople || people > kMaxPeople)
            Set(alarm, A::AantalMensen, std::clamp(people, kMinPeople, kMaxPeople));
        if (alarm.modified())
            alarm.post();
        else
            alarm.cancel();
    }
    if (!Empty(lokatie) && lokatie.fieldByName(Tbl::Lokatie::InOnderhoud).isNull()) {
        lokatie.edit();
        Set(lokatie, Tbl::Lokatie::InOnderhoud, 0);
        lokatie.post();
    }
}
