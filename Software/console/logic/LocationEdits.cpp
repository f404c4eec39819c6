/*
 * Adds, deletes and repairs locations and their alarm definitions, and fills the form's lists from
 * the lookup tables. Reads come back as TKeyedRow values. Every change to a row the form showed
 * goes through Write, Delete or Verify, so a row that another program deleted or changed is
 * refused. Changes that touch several rows, such as a location with its alarms or an alarm's kind
 * with its 24-hour status row, run in one TWriteTransaction that commits at its end. The logbook
 * entry goes through the data module inside that same transaction. The repair steps gather
 * defaults for empty or out-of-range fields and store them in one write.
 */
#include "LocationEdits.h"

#include "BedienTaal.h"
#include "KUV_DM.h"
#include "Log.h"
#include "OptionCatalogue.h"
#include "RowEdits.h"
#include "tablestore/TWriteTransaction.h"

#include <algorithm>

using A = Tbl::Alarm;
using L = Tbl::Lokatie;
using RowEdits::PostOrCancel;

namespace {

// These are the numbers of the language texts that the logbook entries below take their event and
// memo from.
constexpr int kLocationTextDeleteEvent = 738;
constexpr int kLocationTextDeleteMemo = 739;
constexpr int kLocationTextNewEvent = 736;
constexpr int kLocationTextNewMemo = 737;
constexpr int kAlarmTextNewEvent = 740;
constexpr int kAlarmTextNewMemo = 741;
constexpr int kAlarmTextDeletedMemo = 742;
constexpr int kAlarmTextDeletedEvent = 743;

// The first service group by number; 0 when there is none.
int FirstServiceGroup(TDatabase &db)
{
    TTableOf<Tbl::Servgrp> groups(&db);
    groups.open();
    groups.first();
    // The first row in the table's own order; an empty table gives 0, which callers take as no
    // group to set.
    return groups.eof() ? 0 : groups.value(Tbl::Servgrp::ServiceGroepNummer).toInt();
}

// A null value means the field was never filled; a stored 0 is not missing.
bool Missing(const TAlarmRow &alarm, TTableField<A> field) { return alarm.Value(field).isNull(); }

template <class Table>
std::vector<TLookupChoice> Choices(TDatabase &db, TTableField<Table> text, TTableField<Table> value)
{
    std::vector<TLookupChoice> choices;
    // The rows come in the table's primary order, and each gives one choice of display text and
    // stored value.
    for (const auto &row : TKeyedRow<Table>::All(db))
        choices.push_back({row.Text(text), row.Value(value)});
    return choices;
}

} // namespace

// --- Locations ------------------------------------------------------------------------------------

std::vector<TLocationRow> TLocationEdits::LocationsByName(TDatabase &db)
{
    std::vector<TLocationRow> rows = TLocationRow::All(db);
    // The sort is stable: All returns rows in primary order, so locations with equal names stay
    // ordered by code.
    std::stable_sort(rows.begin(), rows.end(), [](const TLocationRow &a, const TLocationRow &b) {
        return a.Text(L::Naam).compare(b.Text(L::Naam), Qt::CaseInsensitive) < 0;
    });
    return rows;
}

bool TLocationEdits::LocationExists(TDatabase &db, int code) { return TLocationRow::Find(db, {code}).has_value(); }

TLocationRow TLocationEdits::AddLocation(TdmKuv &dm, const TNewLocation &values)
{
    TDatabase &db = dm.Database();
    TWriteTransaction transaction(db);
    TTableOf<L> t(&db);
    t.open();
    PostOrCancel(t, [&] {
        t.insert();
        t.setValue(L::Lokatiecode, values.code);
        t.setValue(L::Naam, values.name);
        t.setValue(L::Adres, values.adres);
        t.setValue(L::Plaats, values.plaats);
        t.setValue(L::TelNumLokatie, values.telNumLokatie);
        t.setValue(L::TelNumMelder, values.telNumMelder);
        t.setValue(L::Memo, values.memo);
        t.setValue(L::TypeMelder, values.typeMelder);
        t.setValue(L::InOnderhoud, 0);
    });
    // The entry is written before the commit, so the location and its logbook event are stored
    // together.
    dm.Log().SchrijfLogboek(dm.Taal().TaalTekst(kLocationTextNewEvent),
                            dm.Taal().TaalTekst(kLocationTextNewMemo) + u' ' + QString::number(values.code));
    transaction.commit();
    // The location is read back after the commit so the caller holds the stored values as a keyed
    // row. If another program removed it in between, ERowGone is thrown.
    const auto stored = TLocationRow::Find(db, {values.code});
    if (!stored)
        throw ERowGone(L::Table.FileName());
    return *stored;
}

bool TLocationEdits::AlarmsInLogbook(TDatabase &db, int code)
{
    TTableOf<Tbl::Logboek> logboek(&db);
    logboek.open();
    for (const TAlarmRow &alarm : AlarmsOf(db, code))
        if (logboek.locate(Tbl::Logboek::AlarmSysNr, {alarm.Value(A::AlarmSysNr)}))
            return true;
    return false;
}

TLocationEdits::TDeleteOutcome TLocationEdits::DeleteLocation(TdmKuv &dm, const TLocationRow &shown)
{
    const int code = shown.Int(L::Lokatiecode);
    // The system location is never deleted; that case, like the logbook case, returns an outcome
    // without writing.
    if (code == kSystemLocation)
        return TDeleteOutcome::SystemLocation;
    TDatabase &db = dm.Database();
    // The engine may have logged one of them a moment ago: look at the database as it is now.
    db.checkForChanges();
    if (AlarmsInLogbook(db, code))
        return TDeleteOutcome::InLogbook;
    // The location goes with all its alarms and its logbook event, or nothing goes: a location
    // without some of its alarms, or alarms without their location, would be left otherwise.
    TWriteTransaction transaction(db);
    // Verify runs inside the transaction, so a location changed since it was shown is refused
    // before any alarm goes.
    shown.Verify(db);
    TTableOf<A> alarms(&db);
    alarms.setIndexFieldNames({A::Lokatiecode, A::Alarmcode});
    alarms.open();
    // A partial key of just the location code finds the location's first remaining alarm each
    // time. The loop ends when none is left.
    while (alarms.findKey({code}))
        alarms.deleteRecord();
    alarms.close();
    dm.Log().SchrijfLogboek(dm.Taal().TaalTekst(kLocationTextDeleteEvent),
                            dm.Taal().TaalTekst(kLocationTextDeleteMemo) + QString::number(code));
    shown.Delete(db);
    transaction.commit();
    return TDeleteOutcome::Deleted;
}

TLocationRow TLocationEdits::RepairLocation(TDatabase &db, const TLocationRow &location)
{
    // Only a null maintenance flag is repaired; the row comes back unchanged, with no write,
    // otherwise.
    if (!location.Value(L::InOnderhoud).isNull())
        return location;
    return location.Write(db, {{L::InOnderhoud, 0}});
}

// --- Alarm definitions ----------------------------------------------------------------------------

std::vector<TAlarmRow> TLocationEdits::AlarmsOf(TDatabase &db, int location)
{
    std::vector<TAlarmRow> rows = TAlarmRow::All(db, Tbl::Eq(A::Lokatiecode, location));
    // Sorted by alarm code; the stable sort keeps rows with equal codes in primary order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TAlarmRow &a, const TAlarmRow &b) { return a.Int(A::Alarmcode) < b.Int(A::Alarmcode); });
    return rows;
}

bool TLocationEdits::AlarmCodeTaken(TDatabase &db, int location, int code)
{
    // The filter requires both the location and the alarm code, so a code used under another
    // location does not count as taken.
    return !TAlarmRow::All(db, Tbl::Eq(A::Lokatiecode, location) && Tbl::Eq(A::Alarmcode, code)).empty();
}

TAlarmRow TLocationEdits::AddAlarm(TdmKuv &dm, int location, int code, const QString &description)
{
    TDatabase &db = dm.Database();
    // The group is read before the transaction opens. Without any group the new alarm's group
    // field stays empty, for RepairAlarm to fill later.
    const int group = FirstServiceGroup(db);
    TWriteTransaction transaction(db);
    TTableOf<A> t(&db);
    t.open();
    PostOrCancel(t, [&] {
        t.insert();
        t.setValue(A::Lokatiecode, location);
        t.setValue(A::Alarmcode, code);
        t.setValue(A::Omschrijving, description);
        t.setValue(A::AlarmType, 2);
        t.setValue(A::Operatormelding, 2);
        t.setValue(A::LokaalAlarm, 1);
        t.setValue(A::Oproep, 1);
        t.setValue(A::AnnuleerBijRust, 0);
        t.setValue(A::status_tonen, 1);
        t.setValue(A::status_rust, 0);
        t.setValue(A::status_verwijder, 0);
        t.setValue(A::rustmelding, 0);
        t.setValue(A::AantalMensen, 1);
        if (group != 0)
            t.setValue(A::ServicegroepNummer, group);
    });
    // The system number is read after posting and then serves as the key that finds the stored row
    // again once committed.
    const QVariant number = t.value(A::AlarmSysNr);
    dm.Log().SchrijfLogboek(dm.Taal().TaalTekst(kAlarmTextNewEvent), dm.Taal().TaalTekst(kAlarmTextNewMemo));
    transaction.commit();
    const auto stored = TAlarmRow::Find(db, {number});
    if (!stored)
        throw ERowGone(A::Table.FileName());
    return *stored;
}

TAlarmRow TLocationEdits::StoreOperatorMessage(TDatabase &db, const TAlarmRow &alarm, int index, bool &forced)
{
    forced = false;
    TAlarmRow row = alarm;
    // The list index is stored one higher: index 0 stores 1. A negative index, which is no choice,
    // leaves the stored value as it is.
    if (index >= 0 && index + 1 != row.Int(A::Operatormelding))
        row = row.Write(db, {{A::Operatormelding, index + 1}});
    // The local alarm is forced only for the first choice (stored 1) with LokaalAlarm not 1. For
    // example, index 0 with LokaalAlarm 0 sets forced and writes LokaalAlarm 1.
    if (index > 0 || row.Int(A::Operatormelding) == 0 || row.Int(A::LokaalAlarm) == 1)
        return row;
    // The operator handles nothing on the console: the local alarm station does.
    forced = true;
    return row.Write(db, {{A::LokaalAlarm, 1}});
}

TAlarmRow TLocationEdits::StoreKind(TDatabase &db, const TAlarmRow &alarm, int kind)
{
    // The alarm's Write joins this transaction, so the new kind and its 24-hour status row are
    // stored together or not at all.
    TWriteTransaction transaction(db);
    const TAlarmRow row = alarm.Write(db, {{A::AlarmType, kind}});
    Sync24Hour(db, row.Int(A::Lokatiecode), row.Int(A::Alarmcode), kind);
    transaction.commit();
    return row;
}

bool TLocationEdits::DeleteAlarm(TdmKuv &dm, const TAlarmRow &alarm)
{
    if (alarm.Int(A::Lokatiecode) == kSystemLocation)
        return false;
    TDatabase &db = dm.Database();
    TTaal &taal = dm.Taal();
    TWriteTransaction transaction(db);
    // Delete refuses an alarm changed since it was shown. The log memo below uses the values as
    // shown, since the row is gone by then.
    alarm.Delete(db);
    // Sync24Hour is given type 0 for the gone alarm; with any type other than the 24-hour kind it
    // deletes a status row that is present.
    Sync24Hour(db, alarm.Int(A::Lokatiecode), alarm.Int(A::Alarmcode), 0);
    dm.Log().SchrijfLogboek(taal.TaalTekst(kAlarmTextDeletedEvent),
                            taal.TaalTekst(kAlarmTextDeletedMemo) + u' ' + QString::number(alarm.Int(A::Alarmcode)) +
                                u' ' + alarm.Text(A::Omschrijving));
    transaction.commit();
    return true;
}

void TLocationEdits::Sync24Hour(TDatabase &db, int location, int alarmcode, int alarmType)
{
    using S = Tbl::Stat24u;
    TTableOf<S> stat(&db);
    stat.open();
    // The status table is keyed by location and alarm code. A present row is edited, so the
    // 24-hour kind never makes a second row for the same alarm.
    const bool present = stat.findKey({location, alarmcode});
    if (alarmType == kKind24Hour) {
        PostOrCancel(stat, [&] {
            if (present) {
                stat.edit();
            } else {
                stat.insert();
                stat.setValue(S::Lokatiecode, location);
                stat.setValue(S::AlarmCode, alarmcode);
            }
            stat.setValue(S::Ok24uur, true);
        });
    } else if (present) {
        stat.deleteRecord();
    }
}

void TLocationEdits::Check24u(TdmKuv &dm)
{
    TDatabase &db = dm.Database();
    try {
        TTableOf<A> alarms(&db);
        alarms.setIndexFieldNames({A::Lokatiecode, A::Alarmcode});
        alarms.open();
        TTableOf<Tbl::Stat24u> stat(&db);
        stat.open();
        // The cursor moves on only when a row is kept; a deleted row is not followed by next(). A
        // row is kept only while its alarm exists and is still of the 24-hour kind.
        for (stat.first(); !stat.eof();) {
            const bool keep = alarms.findKey({stat.value(Tbl::Stat24u::Lokatiecode).toInt(),
                                              stat.value(Tbl::Stat24u::AlarmCode).toInt()}) &&
                alarms.value(A::AlarmType).toInt() == kKind24Hour;
            if (keep)
                stat.next();
            else
                stat.deleteRecord();
        }
    } catch (const EDBEngineError &e) {
        // A store error ends the check and is only logged; rows already deleted stay deleted.
        dm.WriteConsoleLog(QStringLiteral("Check24u: ") + e.message());
    }
}

// --- The repair step ------------------------------------------------------------------------------

TAlarmRow TLocationEdits::RepairAlarm(TdmKuv &dm, const TAlarmRow &alarm)
{
    TDatabase &db = dm.Database();
    std::vector<TAlarmRow::Change> changes;
    const auto set = [&](TTableField<A> field, const QVariant &value) { changes.emplace_back(field, value); };
    // A mail id below 1 is replaced unless it already is kNoMail, so kNoMail itself is never
    // rewritten.
    if (Missing(alarm, A::mail_id) || (alarm.Int(A::mail_id) < 1 && alarm.Int(A::mail_id) != kNoMail))
        set(A::mail_id, kNoMail);
    if (Missing(alarm, A::LocalID) || alarm.Int(A::LocalID) < 0) {
        try {
            TTableOf<Tbl::Outputs> outputs(&db);
            outputs.open();
            outputs.first();
            // With no outputs, a default-built TOutputsRow supplies the local id and address.
            const TOutputsRow first = outputs.eof() ? TOutputsRow() : TOutputsRow::Read(outputs);
            set(A::LocalID, first.localId);
            set(A::OutputAddress, first.address);
        } catch (const EDBEngineError &e) {
            // The rest of the repair goes on; the output is chosen again at the next step.
            dm.WriteConsoleLog(QStringLiteral("updateTabel (local output and disabling): ") + e.message());
        }
    }
    if (Missing(alarm, A::UseLocalAlarm))
        set(A::UseLocalAlarm, 0);
    // The delay's minutes are set only together with a missing UseCallDelay; a present
    // UseCallDelay leaves CallDelay as it is.
    if (Missing(alarm, A::UseCallDelay)) {
        set(A::UseCallDelay, 0);
        set(A::CallDelay, kDefaultMinutes);
    }
    if (Missing(alarm, A::DisableDuration) || alarm.Int(A::DisableDuration) <= 0)
        set(A::DisableDuration, kDefaultMinutes);
    if (Missing(alarm, A::DisableActive))
        set(A::DisableActive, 0);
    if (Missing(alarm, A::ServicegroepNummer) || alarm.Int(A::ServicegroepNummer) <= 0) {
        const int group = FirstServiceGroup(db);
        if (group != 0)
            set(A::ServicegroepNummer, group);
    }
    const int people = alarm.Int(A::AantalMensen);
    // An out-of-range count is clamped to the nearer end: a count below kMinPeople becomes
    // kMinPeople.
    if (people < kMinPeople || people > kMaxPeople)
        set(A::AantalMensen, std::clamp(people, kMinPeople, kMaxPeople));
    // Without changes nothing is written. Otherwise a single Write stores them all, and it is
    // refused if the alarm changed since it was read.
    if (changes.empty())
        return alarm;
    return alarm.Write(db, changes);
}

// --- What the form's lists offer ------------------------------------------------------------------

std::vector<TLookupChoice> TLocationEdits::Devices(TDatabase &db)
{
    return Choices(db, Tbl::MELDERS::MelderNaam, Tbl::MELDERS::TypeMelder);
}

std::vector<TLookupChoice> TLocationEdits::ServiceGroups(TDatabase &db)
{
    std::vector<TLookupChoice> groups = Choices(db, Tbl::Servgrp::Naam, Tbl::Servgrp::ServiceGroepNummer);
    // Groups are ordered by name, ignoring case. Equal names keep the group number order that All
    // returned.
    std::stable_sort(groups.begin(), groups.end(), [](const TLookupChoice &a, const TLookupChoice &b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    return groups;
}

std::vector<TLookupChoice> TLocationEdits::MailProfiles(TDatabase &db)
{
    return Choices(db, Tbl::mail::Naam, Tbl::mail::ID);
}

std::vector<TLookupChoice> TLocationEdits::LocalInterfaces(TDatabase &db)
{
    std::vector<TLookupChoice> locals;
    for (const auto &row : TKeyedRow<Tbl::Local>::All(db))
        locals.push_back({QStringLiteral("%1 %2").arg(row.Int(Tbl::Local::LocalID)).arg(row.Text(Tbl::Local::Name)),
                          row.Int(Tbl::Local::LocalID)});
    return locals;
}

std::vector<TOutputsRow> TLocationEdits::OutputsOf(TDatabase &db, int localId)
{
    TTableOf<Tbl::Outputs> outputs(&db);
    // The filter is set before open, so only the chosen interface's outputs are read, in the
    // table's order.
    outputs.setFilter(Tbl::Eq(Tbl::Outputs::LocalID, localId));
    outputs.setFiltered(true);
    outputs.open();
    std::vector<TOutputsRow> rows;
    for (outputs.first(); !outputs.eof(); outputs.next())
        rows.push_back(TOutputsRow::Read(outputs));
    return rows;
}

std::optional<int> TLocationEdits::SpeechEngine(TDatabase &db)
{
    TTableOf<Tbl::Optie> optie(&db);
    optie.open();
    return OptionCatalogue::FindNumeric(optie, OptionCatalogue::Speech, OptionCatalogue::SpeechEngine,
                                        OptionCatalogue::Console);
}
