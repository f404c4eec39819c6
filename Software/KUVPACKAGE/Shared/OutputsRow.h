#pragma once
// An output of a local interface (a row of Outputs.DB) as typed values: the engine's output hold
// counters, its open interface's output list and the console's alarm form read it this way. A
// week-hours output has an hour mask per weekday; the day's field is picked by index from a table
// of the schema's field constants, never by a field name put together at run time.

#include <QDate>
#include <QString>

#include <array>

#include "TypedTables.h"

struct TOutputsRow {
    // The hour mask fields, Monday first (QDate::dayOfWeek() - 1).
    static constexpr std::array<TTableField<Tbl::Outputs>, 7> kWeekHoursFields{
        Tbl::Outputs::WeekHoursD1, Tbl::Outputs::WeekHoursD2, Tbl::Outputs::WeekHoursD3, Tbl::Outputs::WeekHoursD4,
        Tbl::Outputs::WeekHoursD5, Tbl::Outputs::WeekHoursD6, Tbl::Outputs::WeekHoursD7,
    };

    QString address;
    int localId = 0;
    int type = 0;
    int pulseDelay = 0;
    int state = 0;
    int synchonized = 0;
    std::array<quint32, 7> weekHours{}; // bit h: on during hour h; Monday first
    QString description;
    QString memo;

    bool operator==(const TOutputsRow &) const = default;

    // Whether the hour mask of the date's weekday has the hour (0..23) set.
    bool WeekHoursOn(QDate date, int hour) const;

    // The current row of a dataset over Outputs.DB.
    static TOutputsRow Read(TRowOf<Tbl::Outputs> outputs);
};
