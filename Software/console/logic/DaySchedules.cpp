#include "DaySchedules.h"
#include "RowEdits.h"

#include "tablestore/TableStore.h"

namespace {

using Dag = Tbl::DNSTDAG;

QTime TimeOf(const QTime &time) { return time.isValid() ? time : QTime(0, 0); }

// A line's stop is not after its start: it runs past midnight.
bool Night(const QTime &start, const QTime &stop) { return !(TimeOf(stop) > TimeOf(start)); }

} // namespace

TDutyLines TDaySchedules::ClampNightLines(TDutyLines lines)
{
    QTime earliest; // none active: the end of the day, later than every stop
    const auto consider = [&](bool active, const QTime &start) {
        if (active && (!earliest.isValid() || TimeOf(start) < earliest))
            earliest = TimeOf(start);
    };
    for (const TDutyShift &l : lines)
        consider(l.active, l.start);
    for (TDutyShift &l : lines)
        if (l.active && Night(l.start, l.stop) && earliest < TimeOf(l.stop))
            l.stop = earliest;
    return lines;
}

std::optional<TDutyLines> TDaySchedules::Store(TDaySchedulesTable &dag, int number, const TDutyLines &lines,
                                               const QString &name)
{
    if (number <= kNoDuty || !dag.findKey({number}))
        return std::nullopt;
    const TDutyLines stored = ClampNightLines(lines);
    RowEdits::PostOrCancel(dag, [&] {
        dag.edit();
        TDnstDagRow::WriteLines(dag, stored);
        dag.setValue(Dag::Naam, name);
    });
    return stored;
}

bool TDaySchedules::NameTaken(TDatabase &db, const QString &name, int number)
{
    TDaySchedulesTable t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next())
        if (t.fieldByName(Dag::DagindelingNummer).asInteger() != number &&
            t.fieldByName(Dag::Naam).asString().trimmed() == name)
            return true;
    return false;
}

int TDaySchedules::NextNumber(TDatabase &db)
{
    TDaySchedulesTable t(&db);
    t.open();
    t.last();
    return t.eof() && t.bof() ? 1 : t.fieldByName(Dag::DagindelingNummer).asInteger() + 1;
}

int TDaySchedules::NewSchedule(TDaySchedulesTable &dag, const QString &prefix)
{
    const int highest = NextNumber(*dag.database()) - 1;
    TDnstDagRow row; // no line gives duty yet
    row.dagindelingNummer = highest + 1;
    row.naam = prefix + QLatin1Char(' ') + QString::number(highest);
    RowEdits::PostOrCancel(dag, [&] {
        dag.insert();
        row.Write(dag);
    });
    return row.dagindelingNummer;
}

bool TDaySchedules::InUse(TDatabase &db, int number)
{
    db.checkForChanges();
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    roster.setIndexName(Tbl::DNSTKAL::Indexes::DagindelingNummer);
    return roster.hasKey({number});
}

TDaySchedules::TDelete TDaySchedules::DeleteSchedule(TDaySchedulesTable &dag, int number)
{
    if (!MayDelete(*dag.database(), number))
        return TDelete::Refused;
    if (dag.findKey({number}))
        dag.deleteRecord();
    return TDelete::Deleted;
}
