/*
 * Builds the printed roster's lines. The day schedules, group names, serviceman names and group
 * memberships are first loaded into memory. The roster table is then walked once, giving one line
 * per membership of each entry's serviceman. Entries are skipped when their schedule number is 1
 * or less, or when the schedule or serviceman is not found. A single membership is skipped when
 * its group is not found. The lines are stable-sorted last, so lines equal on every sort key keep
 * the roster table's order.
 */
#include "RosterPrintList.h"

#include "DnstDagRow.h"
#include "DnstKalRow.h"
#include "KuvTables.h"
#include "ServkrsRow.h"
#include "ServmanRow.h"
#include "TypedTables.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <map>

namespace {

// Schedule numbers at or below this value produce no line, so both 0 and 1 are skipped.
constexpr int kRosterPrintNoDuty = 1;

// One Servkrs row, reduced to the group number and the serviceman's place in that group.
struct TMembership {
    int group = 0;
    int place = 0;
};

// Keyed by schedule number; a later row with the same number replaces the earlier one in the map.
std::map<int, TDnstDagRow> Schedules(TDatabase &db)
{
    std::map<int, TDnstDagRow> schedules;
    TTableOf<Tbl::DNSTDAG> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        TDnstDagRow s = TDnstDagRow::Read(t);
        const int number = s.dagindelingNummer;
        schedules[number] = std::move(s);
    }
    return schedules;
}

// QHash::insert replaces an existing key, so duplicate group numbers keep the name of the last row
// read.
QHash<int, QString> GroupNames(TDatabase &db)
{
    QHash<int, QString> names;
    TTableOf<Tbl::Servgrp> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next())
        names.insert(t.fieldByName(Tbl::Servgrp::ServiceGroepNummer).asInteger(),
                     t.fieldByName(Tbl::Servgrp::Naam).asString());
    return names;
}

QHash<int, QString> ServicemanNames(TDatabase &db)
{
    QHash<int, QString> names;
    TTableOf<Tbl::Servman> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        const TServmanRow man = TServmanRow::Read(t);
        names.insert(man.servicemanNummer, man.naam);
    }
    return names;
}

// A serviceman in several groups gets several entries, in the table's order; a serviceman in no
// group has no key at all.
QHash<int, QList<TMembership>> Memberships(TDatabase &db)
{
    QHash<int, QList<TMembership>> memberships;
    TTableOf<Tbl::Servkrs> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        const TServkrsRow m = TServkrsRow::Read(t);
        memberships[m.servicemanNummer].append({m.servicegroepNummer, m.plaatsInGroep});
    }
    return memberships;
}

// Orders lines by date, then by group name ignoring case, then by group number, then by place,
// then by serviceman number. The group number keeps two groups of the same name apart. Example: on
// the same date, groups named "north" and "North" compare equal on name, so the lower group number
// comes first.
bool RosterOrder(const TRosterPrintLine &a, const TRosterPrintLine &b)
{
    if (a.datum != b.datum)
        return a.datum < b.datum;
    if (const int c = a.servicegroepNaam.compare(b.servicegroepNaam, Qt::CaseInsensitive); c != 0)
        return c < 0;
    if (a.groepNummer != b.groepNummer)
        return a.groepNummer < b.groepNummer;
    if (a.plaatsInGroep != b.plaatsInGroep)
        return a.plaatsInGroep < b.plaatsInGroep;
    return a.servicemanNummer < b.servicemanNummer;
}

} // namespace

std::vector<TRosterPrintLine> TRosterPrintList::Lines(TDatabase &db)
{
    const std::map<int, TDnstDagRow> schedules = Schedules(db);
    const QHash<int, QString> groups = GroupNames(db);
    const QHash<int, QString> servicemen = ServicemanNames(db);
    const QHash<int, QList<TMembership>> memberships = Memberships(db);
    std::vector<TRosterPrintLine> lines;
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    for (roster.first(); !roster.eof(); roster.next()) {
        const TDnstKalRow entry = TDnstKalRow::Read(roster);
        const int schedule = entry.dagindelingNummer;
        const int man = entry.servicemanNummer;
        const auto found = schedules.find(schedule);
        if (schedule <= kRosterPrintNoDuty || found == schedules.end() || !servicemen.contains(man))
            continue;
        const TDnstDagRow &s = found->second;
        const TDutyShift &first = s.lines[kFirstLine];
        const TDutyShift &second = s.lines[kSecondLine];
        // For a serviceman with no key, value() yields an empty list, so his entry produces no
        // line.
        for (const TMembership &m : memberships.value(man)) {
            if (!groups.contains(m.group))
                continue;
            TRosterPrintLine line;
            line.datum = entry.datum;
            line.groepNummer = m.group;
            line.servicegroepNaam = groups.value(m.group);
            line.plaatsInGroep = m.place;
            line.servicemanNummer = man;
            line.servicemanNaam = servicemen.value(man);
            line.dagindelingNummer = schedule;
            line.dagindelingNaam = s.naam;
            line.eersteLijnActief = first.active;
            line.eersteLijnStart = first.start;
            line.eersteLijnStop = first.stop;
            line.tweedeLijnActief = second.active;
            line.tweedeLijnStart = second.start;
            line.tweedeLijnStop = second.stop;
            lines.push_back(line);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), RosterOrder);
    return lines;
}
