/*
 * Reads, stores, creates and deletes the day schedules of DNSTDAG, and checks the roster (DNSTKAL)
 * for schedules it still gives. ClampNightLines shapes the lines before Store writes them through
 * the row's key. NewSchedule and DeleteSchedule each count or check inside one write transaction,
 * so that another console cannot act between the check and the write. Schedule kNoDuty is never
 * stored or deleted.
 */
#include "DaySchedules.h"

#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

namespace {

using Dag = Tbl::DNSTDAG;

// An invalid (empty) time counts as 00:00, here and wherever schedules are read.
QTime TimeOf(const QTime &time) { return time.isValid() ? time : QTime(0, 0); }

// A line's stop is not after its start: it runs past midnight.
bool Night(const QTime &start, const QTime &stop) { return !(TimeOf(stop) > TimeOf(start)); }

} // namespace

TDutyLines TDaySchedules::ClampNightLines(TDutyLines lines)
{
    // Only active lines count: a night line is clamped only when it is active, and it then sets
    // this itself, so its comparison below always has a valid time.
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

std::vector<TScheduleRow> TDaySchedules::All(TDatabase &db) { return TScheduleRow::All(db); }

std::optional<TScheduleRow> TDaySchedules::Find(TDatabase &db, int number)
{
    // A number below 1 is not looked up at all.
    return number < 1 ? std::nullopt : TScheduleRow::Find(db, {number});
}

TDnstDagRow TDaySchedules::Values(const TScheduleRow &row)
{
    TDnstDagRow values;
    values.dagindelingNummer = row.Int(Dag::DagindelingNummer);
    values.naam = row.Text(Dag::Naam);
    for (size_t line = 0; line < values.lines.size(); ++line) {
        const TDnstDagRow::LineFields &f = TDnstDagRow::kLineFields.at(line);
        // An empty time comes back as 00:00, so the values always hold valid times.
        values.lines[line] = {row.Value(f.active).toBool(), TimeOf(row.Value(f.start).toTime()),
                              TimeOf(row.Value(f.stop).toTime())};
    }
    return values;
}

std::optional<TScheduleRow> TDaySchedules::Store(TDatabase &db, const TScheduleRow &row, const TDutyLines &lines,
                                                 const QString &name)
{
    // Schedule 1 and any number below it are never written.
    if (row.Int(Dag::DagindelingNummer) <= kNoDuty)
        return std::nullopt;
    const TDutyLines stored = ClampNightLines(lines);
    // The name and every line's three fields go in one write, so the row changes whole or not at
    // all.
    std::vector<TScheduleRow::Change> changes{{Dag::Naam, name}};
    for (size_t line = 0; line < stored.size(); ++line) {
        const TDnstDagRow::LineFields &f = TDnstDagRow::kLineFields.at(line);
        // A time that is not valid is left empty, as the row's own writer leaves it.
        const auto time = [](const QTime &t) { return t.isValid() ? QVariant(t) : QVariant(); };
        changes.push_back({f.active, stored[line].active});
        changes.push_back({f.start, time(stored[line].start)});
        changes.push_back({f.stop, time(stored[line].stop)});
    }
    return row.Write(db, changes);
}

bool TDaySchedules::NameTaken(TDatabase &db, const QString &name, int number)
{
    // Only the stored name is trimmed; `name` is compared as passed.
    for (const TScheduleRow &row : All(db))
        if (row.Int(Dag::DagindelingNummer) != number && row.Text(Dag::Naam).trimmed() == name)
            return true;
    return false;
}

int TDaySchedules::NextNumber(TDatabase &db)
{
    TTableOf<Dag> t(&db);
    t.open();
    t.last();
    // An empty table is both eof and bof after last(), and gives 1.
    return t.eof() && t.bof() ? 1 : t.fieldByName(Dag::DagindelingNummer).asInteger() + 1;
}

int TDaySchedules::NewSchedule(TDatabase &db, const QString &prefix)
{
    // Counted inside the write: another console's new schedule cannot take the number between.
    TWriteTransaction transaction(db);
    // Example: highest number 7 gives schedule 8 named "<prefix> 7"; an empty table gives 1 named
    // "<prefix> 0".
    const int highest = NextNumber(db) - 1;
    TDnstDagRow row; // no line gives duty yet
    row.dagindelingNummer = highest + 1;
    row.naam = prefix + QLatin1Char(' ') + QString::number(highest);
    TTableOf<Dag> dag(&db);
    dag.open();
    try {
        dag.insert();
        row.Write(dag);
        dag.post();
    } catch (...) {
        // The half-made row is cancelled before the error passes on, and commit is never reached.
        dag.cancel();
        throw;
    }
    transaction.commit();
    return row.dagindelingNummer;
}

bool TDaySchedules::InUse(TDatabase &db, int number)
{
    // Other programs' roster changes since the last look count.
    db.checkForChanges();
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    roster.setIndexName(Tbl::DNSTKAL::Indexes::DagindelingNummer);
    return roster.hasKey({number});
}

TDaySchedules::TDelete TDaySchedules::DeleteSchedule(TDatabase &db, const TScheduleRow &row)
{
    // The roster is looked at in the same write: no console can give the schedule between.
    TWriteTransaction transaction(db);
    if (!MayDelete(db, row.Int(Dag::DagindelingNummer)))
        return TDelete::Refused;
    row.Delete(db);
    transaction.commit();
    return TDelete::Deleted;
}
