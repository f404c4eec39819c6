#pragma once
// A day schedule (a row of DNSTDAG.DB) as typed values: the one way the roster, its print, the day
// schedule form and the engine's duty check read a schedule, so they all see the same shifts.
// A schedule has two duty lines, each with its own fields; the lines are picked by index from a
// table of the schema's field constants, never by a field name put together at run time.

#include <QString>
#include <QTime>

#include <array>

#include "TypedTables.h"

// One duty line of a day schedule: whether it gives duty, and from when to when. A stop at or
// before its start runs on into the next day.
struct TDutyShift {
    bool active = false;
    QTime start;
    QTime stop;

    bool operator==(const TDutyShift &) const = default;
};

// The two lines of a day schedule, the first line at kFirstLine.
using TDutyLines = std::array<TDutyShift, 2>;
constexpr int kFirstLine = 0;
constexpr int kSecondLine = 1;

struct TDnstDagRow {
    // The fields of one duty line.
    struct LineFields {
        TTableField<Tbl::DNSTDAG> active;
        TTableField<Tbl::DNSTDAG> start;
        TTableField<Tbl::DNSTDAG> stop;
    };
    static constexpr std::array<LineFields, 2> kLineFields{{
        {Tbl::DNSTDAG::EersteLijnActief, Tbl::DNSTDAG::EersteLijnStart, Tbl::DNSTDAG::EersteLijnStop},
        {Tbl::DNSTDAG::TweedeLijnActief, Tbl::DNSTDAG::TweedeLijnStart, Tbl::DNSTDAG::TweedeLijnStop},
    }};

    int dagindelingNummer = 0;
    QString naam;
    TDutyLines lines; // an empty time reads as 00:00, as the store gives it

    bool operator==(const TDnstDagRow &) const = default;

    // The current row of a dataset over DNSTDAG.DB.
    static TDnstDagRow Read(TRowOf<Tbl::DNSTDAG> dag);
    // One line of the current row.
    static TDutyShift ReadLine(TRowOf<Tbl::DNSTDAG> dag, int line);
    // Writes the lines into the row being edited or inserted; a time that is not valid is left empty.
    static void WriteLines(TRowOf<Tbl::DNSTDAG> dag, const TDutyLines &lines);
    // Writes every field into the row being edited or inserted.
    void Write(TRowOf<Tbl::DNSTDAG> dag) const;
};
