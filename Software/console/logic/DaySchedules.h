#pragma once
// The day schedules of DNSTDAG.DB without widgets: named patterns of at most two duty lines for one
// day, which the duty roster gives to a serviceman for a date. Schedule 1 means no duty: it is never
// changed or deleted, nor is a schedule the roster still gives. The day schedule form binds its
// chart and edits to this: it reads each schedule into values with its key, and every change names
// the schedule as the form showed it, so one that another program deleted or changed since is
// refused (ERowGone, ERowChanged) and nothing is written.

#include "DnstDagRow.h"
#include "KeyedRow.h"
#include "KuvTables.h"

#include <QString>

#include <optional>
#include <vector>

using TScheduleRow = TKeyedRow<Tbl::DNSTDAG>;

class TDaySchedules {
public:
    static constexpr int kNoDuty = 1;

    // A night line (stop not after start) ends at the latest when the schedule's earliest active
    // line starts, so that it never runs into the same schedule's duty of the next day.
    static TDutyLines ClampNightLines(TDutyLines lines);

    // Every schedule in number order; one by its number.
    static std::vector<TScheduleRow> All(TDatabase &db);
    static std::optional<TScheduleRow> Find(TDatabase &db, int number);
    // The schedule's values as read (an empty time reads as 00:00).
    static TDnstDagRow Values(const TScheduleRow &row);

    // The schedule's lines (night lines clamped) and name stored in its row, by its key. The row as
    // written; none for schedule 1. A schedule another program deleted or changed is refused, and a
    // refused write leaves the row as it was; the error passes on.
    static std::optional<TScheduleRow> Store(TDatabase &db, const TScheduleRow &row, const TDutyLines &lines,
                                             const QString &name);
    // Whether another schedule than `number` has the name (trimmed).
    static bool NameTaken(TDatabase &db, const QString &name, int number);
    // The number a new schedule gets: one past the highest (1 in an empty table).
    static int NextNumber(TDatabase &db);
    // A new schedule without duty, one past the highest, named `prefix`, " " and the highest number
    // there was. Its number.
    static int NewSchedule(TDatabase &db, const QString &prefix);
    // Whether the roster gives the schedule to anybody (as another console may have changed it a
    // moment ago).
    static bool InUse(TDatabase &db, int number);
    // Schedule 1 and a schedule in use stay.
    static bool MayDelete(TDatabase &db, int number) { return number > kNoDuty && !InUse(db, number); }
    enum class TDelete { Deleted, Refused };
    // Deletes the schedule as the form showed it, unless it may not go; in one write with the check.
    static TDelete DeleteSchedule(TDatabase &db, const TScheduleRow &row);
};
