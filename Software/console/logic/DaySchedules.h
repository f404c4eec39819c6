#pragma once
// The day schedules of DNSTDAG.DB without widgets: named patterns of at most two duty lines for one
// day, which the duty roster gives to a serviceman for a date. Schedule 1 means no duty: it is never
// changed or deleted, nor is a schedule the roster still gives. The day schedule form binds its
// chart and edits to this.

#include "DnstDagRow.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

#include <optional>

using TDaySchedulesTable = TTableOf<Tbl::DNSTDAG>;

class TDaySchedules {
public:
    static constexpr int kNoDuty = 1;

    // A night line (stop not after start) ends at the latest when the schedule's earliest active
    // line starts, so that it never runs into the same schedule's duty of the next day.
    static TDutyLines ClampNightLines(TDutyLines lines);

    // The schedule's lines (night lines clamped) and name stored in its row. The lines as stored;
    // none when the schedule is 1 or gone. A refused post leaves the row as it was; the store's error
    // passes on.
    static std::optional<TDutyLines> Store(TDaySchedulesTable &dag, int number, const TDutyLines &lines,
                                           const QString &name);
    // Whether another schedule than `number` has the name (trimmed).
    static bool NameTaken(TDatabase &db, const QString &name, int number);
    // The number a new schedule gets: one past the highest (1 in an empty table).
    static int NextNumber(TDatabase &db);
    // A new schedule without duty, one past the highest, named `prefix`, " " and the highest number
    // there was. The new row is current. Its number.
    static int NewSchedule(TDaySchedulesTable &dag, const QString &prefix);
    // Whether the roster gives the schedule to anybody (as another console may have changed it a
    // moment ago).
    static bool InUse(TDatabase &db, int number);
    // Schedule 1 and a schedule in use stay.
    static bool MayDelete(TDatabase &db, int number) { return number > kNoDuty && !InUse(db, number); }
    enum class TDelete { Deleted, Refused };
    static TDelete DeleteSchedule(TDaySchedulesTable &dag, int number);
};
