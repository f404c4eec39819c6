#pragma once
// A membership (a row of Servkrs.DB) as typed values: a serviceman's place in a service group. The
// engine's walk of a group, the roster, the group list and the serviceman edits read it this way.

#include "TypedTables.h"

struct TServkrsRow {
    int servicegroepNummer = 0;
    int servicemanNummer = 0;
    int plaatsInGroep = 0;

    bool operator==(const TServkrsRow &) const = default;

    // The current row of a dataset over Servkrs.DB.
    static TServkrsRow Read(TRowOf<Tbl::Servkrs> krs);
    // Writes every field into the row being edited or inserted.
    void Write(TRowOf<Tbl::Servkrs> krs) const;
};
