/*
 * Writes and reads the servicemen, memberships, screen rows and duty roster for the service forms.
 * Each writer opens its own cursors and a TWriteTransaction, and reaches commit only after every
 * step succeeded. Writers that edit rows in a loop also hold a scope guard that cancels the
 * cursor's pending edit; it is dismissed only after commit. RequireServicemen runs inside a
 * writer's transaction, so a missing serviceman stops the write before any row is written. Readers
 * walk filtered or indexed cursors into plain value rows.
 */
#include "ServiceEdits.h"

#include "DnstKalRow.h"
#include "KeyedRow.h"
#include "KuvTables.h"
#include "ServkrsRow.h"
#include "ServmanRow.h"
#include "TypedTables.h"
#include "tablestore/TWriteTransaction.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>

// The loop never calls next. It keeps deleting the current row of the filtered cursor until the
// cursor reports eof.
template <class Table>
void TServiceEdits::DeleteWhere(TDatabase &db, TTableField<Table> field, int number)
{
    TTableOf<Table> t(&db);
    t.open();
    t.setFilter(Tbl::Eq(field, number));
    t.setFiltered(true);
    t.first();
    while (!t.eof())
        t.deleteRecord();
    t.close();
}

// The serviceman's screen rows, memberships and roster entries are deleted before his own row, all
// in one transaction.
void TServiceEdits::DeleteServiceman(TDatabase &db, int number)
{
    TWriteTransaction transaction(db); // or the caller's, with its logbook event
    DeleteWhere(db, Tbl::Servopr::ServicemanNummer, number);
    DeleteWhere(db, Tbl::Servkrs::ServicermanNummer, number);
    DeleteWhere(db, Tbl::DNSTKAL::ServicemanNummer, number);
    DeleteWhere(db, Tbl::Servman::ServicemanNummer, number);
    transaction.commit();
}

// Inverts the sick flag once for each distinct selected number; the set drops duplicates, so a
// number selected twice is not flipped back. Every number must exist, else ERowGone is thrown.
// Where shown has the number, the stored flag must still equal the shown one, else ERowChanged is
// thrown. Numbers absent from shown are flipped without that check. Returns the count flipped,
// which is the number of distinct numbers.
int TServiceEdits::ToggleSick(TDatabase &db, const QList<int> &selected, const QMap<int, bool> &shown)
{
    const QSet<int> numbers(selected.cbegin(), selected.cend());
    TTableOf<Tbl::Servman> servman(&db);
    servman.open();
    TWriteTransaction transaction(db);
    // Cancels an edit left open when setValue or post throws; the guard is dismissed after commit.
    auto undo = qScopeGuard([&] { servman.cancel(); });
    int changed = 0;
    for (int number : numbers) {
        if (!servman.findKey({number}))
            throw ERowGone(Tbl::Servman::Table.FileName());
        const bool sick = TServmanRow::Read(servman).ziek;
        // Another console marked him meanwhile: inverting again would undo what it did unseen.
        if (shown.contains(number) && shown.value(number) != sick)
            throw ERowChanged(Tbl::Servman::Table.FileName());
        servman.edit();
        servman.setValue(Tbl::Servman::Ziek, !sick);
        servman.post();
        ++changed;
    }
    transaction.commit();
    undo.dismiss();
    return changed;
}

// Checks existence only, throwing ERowGone at the first missing number.
void TServiceEdits::RequireServicemen(TDatabase &db, const QList<int> &servicemen)
{
    TTableOf<Tbl::Servman> servman(&db);
    servman.open();
    for (int number : servicemen)
        if (!servman.findKey({number}))
            throw ERowGone(Tbl::Servman::Table.FileName());
}

// Surrounding spaces are not counted: " 1234 " is valid, "123" is not.
bool TServiceEdits::AcceptanceCodeValid(const QString &code) { return code.trimmed().size() == 4; }

// The servman cursor must already stand on the member's row; the group fields come from the
// caller.
TGroupListLine TServiceEdits::MemberLine(TTableOf<Tbl::Servman> &servman, const QString &group, int order, int place,
                                         const QString &reporter)
{
    TGroupListLine line;
    line.servGroep = group;
    line.oproepVolgorde = order;
    line.plaatsInGroep = place;
    line.reporterNaam = reporter;
    const TServmanRow man = TServmanRow::Read(servman);
    line.servNr = man.servicemanNummer;
    line.servNaam = man.naam;
    line.adres = man.adres;
    line.plaats = man.plaats;
    line.telnummer = man.telnummer;
    line.oproepNummer = man.oproepNummer;
    line.ziek = man.ziek;
    line.terugBelTijd = man.terugBelTijd;
    line.terugbellen = man.terugbellen;
    return line;
}

// Walks groups by name and, within each, members by group and place, skipping memberships whose
// serviceman row is gone. A member's screen texts are paired: n texts give one line per unordered
// pair, n(n-1)/2 lines. Example: texts A, B and C give (A,B), (A,C) and (B,C). With 0 or 1 text,
// the member gets one line holding the first text, or an empty one.
std::vector<TGroupListLine> TServiceEdits::GroupList(TDatabase &db)
{
    TTableOf<Tbl::Servgrp> groups(&db);
    TTableOf<Tbl::Servkrs> members(&db);
    TTableOf<Tbl::Servman> servman(&db);
    TTableOf<Tbl::Servopr> screens(&db);
    TTableOf<Tbl::REPORTER> reporters(&db);
    for (TTable *t : std::initializer_list<TTable *>{&groups, &members, &servman, &screens, &reporters})
        t->open();
    groups.setIndexName(Tbl::Servgrp::Indexes::NaamIndx);
    members.setIndexName(Tbl::Servkrs::Indexes::GroepPlaats);
    std::vector<TGroupListLine> lines;
    for (groups.first(); !groups.eof(); groups.next()) {
        const int group = groups.fieldByName(Tbl::Servgrp::ServiceGroepNummer).asInteger();
        const QString name = groups.fieldByName(Tbl::Servgrp::Naam).asString();
        const int order = groups.fieldByName(Tbl::Servgrp::OproepVolgorde).asInteger();
        members.setFilter(Tbl::Eq(Tbl::Servkrs::ServicegroepNummer, group));
        members.setFiltered(true);
        for (members.first(); !members.eof(); members.next()) {
            const TServkrsRow member = TServkrsRow::Read(members);
            const int number = member.servicemanNummer;
            if (!servman.findKey({number}))
                continue;
            const int reporterId = TServmanRow::Read(servman).reporterId;
            // A reporter id that matches no row gives an empty reporter name.
            const QString reporter = reporters.locate(Tbl::REPORTER::ReporterID, {reporterId})
                ? reporters.fieldByName(Tbl::REPORTER::ReporterNaam).asString()
                : QString();
            const TGroupListLine line = MemberLine(servman, name, order, member.plaatsInGroep, reporter);
            QStringList data; // in screen number order (the primary index)
            screens.setFilter(Tbl::Eq(Tbl::Servopr::ServicemanNummer, number));
            screens.setFiltered(true);
            for (screens.first(); !screens.eof(); screens.next())
                data << screens.fieldByName(Tbl::Servopr::Schermdata).asString();
            bool paired = false;
            for (int i = 0; i < data.size(); ++i) {
                for (int j = i + 1; j < data.size(); ++j) {
                    TGroupListLine pair = line;
                    pair.schermdata = data.at(i);
                    pair.schermdata1 = data.at(j);
                    lines.push_back(pair);
                    paired = true;
                }
            }
            if (!paired) {
                TGroupListLine single = line;
                single.schermdata = data.value(0);
                lines.push_back(single);
            }
        }
    }
    return lines;
}

// Writes the schedule for every day from first to last inclusive, for each serviceman. An existing
// entry is edited and a missing one inserted, so each (day, serviceman) key ends with this
// schedule. Returns servicemen times days. Example: two servicemen over seven days give 14. A
// range with last before first writes nothing but still calls logged for each serviceman. logged
// runs after that serviceman's days are posted and before commit.
int TServiceEdits::AssignSchedule(TDatabase &db, const QList<int> &servicemen, QDate first, QDate last, int schedule,
                                  const std::function<void(int serviceman)> &logged)
{
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    TWriteTransaction transaction(db);
    // No roster entry for a serviceman another program deleted: nobody is called from it.
    RequireServicemen(db, servicemen);
    auto undo = qScopeGuard([&] { roster.cancel(); });
    int written = 0;
    for (int man : servicemen) {
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            if (roster.findKey({d, man}))
                roster.edit();
            else
                roster.insert();
            TDnstKalRow{d, man, schedule}.Write(roster);
            roster.post();
            ++written;
        }
        if (logged)
            logged(man);
    }
    transaction.commit();
    undo.dismiss();
    return written;
}

// For each day d and each j from 1 to count, copies d's schedule to d + j × interval. An existing
// target is edited and a missing one inserted. Returns rows written plus rows deleted. Example: a
// 7-day range with count 4 and interval 7 touches 28 targets per serviceman.
int TServiceEdits::CopyRoster(TDatabase &db, const QList<int> &servicemen, QDate first, QDate last, int count,
                              int interval)
{
    using Kal = Tbl::DNSTKAL;
    TTableOf<Kal> roster(&db);
    roster.open();
    // Thousands of days may be written: one write keeps the engine's wait for the database short,
    // and a copy that stops half way leaves the roster as it was.
    TWriteTransaction transaction(db);
    RequireServicemen(db, servicemen);
    auto undo = qScopeGuard([&] { roster.cancel(); });
    int written = 0;
    for (int man : servicemen) {
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            // Read as the copy has left it: a copy whose interval is shorter than the range copies
            // what it wrote before.
            const int schedule = roster.findKey({d, man}) ? TDnstKalRow::Read(roster).dagindelingNummer : kNoDuty;
            for (int j = 1; j <= count; ++j) {
                // The product is taken in 64 bits, so a large count times interval does not
                // overflow int before addDays.
                const QDate target = d.addDays(qint64(j) * interval);
                const bool present = roster.findKey({target, man});
                if (schedule == kNoDuty) {
                    // Deletes count as written; a missing target with no duty to copy counts
                    // nothing.
                    if (present) {
                        roster.deleteRecord();
                        ++written;
                    }
                    continue;
                }
                if (present)
                    roster.edit();
                else
                    roster.insert();
                TDnstKalRow{target, man, schedule}.Write(roster);
                roster.post();
                ++written;
            }
        }
    }
    transaction.commit();
    undo.dismiss();
    return written;
}

// Deletes entries in date order from the oldest. It stops at the first entry dated kept or later,
// or at one with an invalid date, which keeps every entry after it. The callback gets the running
// count after each delete: 1, 2, 3 for three entries.
int TServiceEdits::PurgeRosterBefore(TDatabase &db, QDate kept, const std::function<void(int deleted)> &deleted)
{
    using Kal = Tbl::DNSTKAL;
    TTableOf<Kal> roster(&db);
    roster.open();
    roster.setIndexName(Tbl::DNSTKAL::Indexes::Datumkey);
    TWriteTransaction transaction(db);
    int count = 0;
    roster.first();
    while (!roster.eof()) {
        const QDate day = TDnstKalRow::Read(roster).datum;
        if (!day.isValid() || day >= kept)
            break;
        roster.deleteRecord();
        ++count;
        if (deleted)
            deleted(count);
    }
    transaction.commit();
    return count;
}

// Verify runs before any roster entry is written, inside the outer transaction that also commits
// the assignment.
int TServiceEdits::AssignShownSchedule(TDatabase &db, const QList<int> &servicemen, QDate first, QDate last,
                                       const TScheduleRow &schedule, const std::function<void(int serviceman)> &logged)
{
    TWriteTransaction transaction(db);
    schedule.Verify(db);
    const int written =
        AssignSchedule(db, servicemen, first, last, schedule.Int(Tbl::DNSTDAG::DagindelingNummer), logged);
    transaction.commit();
    return written;
}

// Gives one row per membership, in group and place order, kept even when its group or serviceman
// is gone. A missing group leaves groupName empty. A missing serviceman sets present to false and
// leaves name and sick at their defaults.
std::vector<TRosterMember> TServiceEdits::RosterMembers(TDatabase &db)
{
    TTableOf<Tbl::Servgrp> groups(&db);
    TTableOf<Tbl::Servkrs> members(&db);
    TTableOf<Tbl::Servman> servman(&db);
    for (TTable *t : std::initializer_list<TTable *>{&groups, &members, &servman})
        t->open();
    members.setIndexName(Tbl::Servkrs::Indexes::GroepPlaats);
    std::vector<TRosterMember> rows;
    for (members.first(); !members.eof(); members.next()) {
        const TServkrsRow member = TServkrsRow::Read(members);
        TRosterMember row;
        row.group = member.servicegroepNummer;
        row.serviceman = member.servicemanNummer;
        row.groupName = groups.findKey({row.group}) ? groups.fieldByName(Tbl::Servgrp::Naam).asString() : QString();
        row.present = servman.findKey({row.serviceman});
        if (row.present) {
            const TServmanRow man = TServmanRow::Read(servman);
            row.name = man.naam;
            row.sick = man.ziek;
        }
        rows.push_back(row);
    }
    return rows;
}

// Serviceman numbers of the group in place order; a group with no members gives an empty list.
QList<int> TServiceEdits::GroupMembers(TDatabase &db, int group)
{
    QList<int> members;
    TTableOf<Tbl::Servkrs> krs(&db);
    krs.open();
    krs.setIndexName(Tbl::Servkrs::Indexes::GroepPlaats);
    krs.setFilter(Tbl::Eq(Tbl::Servkrs::ServicegroepNummer, group));
    krs.setFiltered(true);
    for (krs.first(); !krs.eof(); krs.next())
        members << TServkrsRow::Read(krs).servicemanNummer;
    return members;
}

// All entries of one serviceman, in the Servicemannummer index's order.
std::vector<TDnstKalRow> TServiceEdits::RosterOf(TDatabase &db, int serviceman)
{
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    roster.setIndexName(Tbl::DNSTKAL::Indexes::Servicemannummer);
    roster.setFilter(Tbl::Eq(Tbl::DNSTKAL::ServicemanNummer, serviceman));
    roster.setFiltered(true);
    std::vector<TDnstKalRow> entries;
    for (roster.first(); !roster.eof(); roster.next())
        entries.push_back(TDnstKalRow::Read(roster));
    return entries;
}

// A missing entry for that day reads as kNoDuty, the same as an entry storing it.
int TServiceEdits::ScheduleOn(TDatabase &db, int serviceman, QDate day)
{
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    return roster.findKey({day, serviceman}) ? TDnstKalRow::Read(roster).dagindelingNummer : kNoDuty;
}

// An invalid QDate when the roster has no entries.
QDate TServiceEdits::OldestRosterDay(TDatabase &db)
{
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    roster.setIndexName(Tbl::DNSTKAL::Indexes::Datumkey);
    roster.first();
    return roster.eof() ? QDate() : TDnstKalRow::Read(roster).datum;
}

// Counts entries in date order up to the first one dated day or later, and reads only.
int TServiceEdits::RosterEntriesBefore(TDatabase &db, QDate day)
{
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    roster.setIndexName(Tbl::DNSTKAL::Indexes::Datumkey);
    int count = 0;
    for (roster.first(); !roster.eof() && TDnstKalRow::Read(roster).datum < day; roster.next())
        ++count;
    return count;
}
