#pragma once
// A roster entry (a row of DNSTKAL.DB) as typed values: which day schedule a serviceman has on a
// date. The roster, its print, the serviceman edits and the engine's duty check read it this way.

#include <QDate>

#include "TypedTables.h"

struct TDnstKalRow {
    QDate datum; // an empty date reads as not valid
    int servicemanNummer = 0;
    int dagindelingNummer = 0;

    bool operator==(const TDnstKalRow &) const = default;

    // The current row of a dataset over DNSTKAL.DB.
    static TDnstKalRow Read(TRowOf<Tbl::DNSTKAL> kal);
    // Writes every field into the row being edited or inserted.
    void Write(TRowOf<Tbl::DNSTKAL> kal) const;
};
