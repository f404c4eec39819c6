#pragma once
// The live alarm status in statalrm.DB as the status list and the floor plans show it, and the
// operator's resets of it. The engine keeps writing these rows: a line keeps its row by its key
// (Record), and a reset acts on the rows the operator saw, never on a row the engine wrote after. One
// finished row is reset (its record status set to 0, which the engine then clears), or the finished
// rows are cleared at once. The forms bind their lines, reset panels and buttons to this; the
// operator's right and question stay in the forms.

#include "KeyedRow.h"
#include "KuvTables.h"

#include <QString>

#include <vector>

// A line of the status as the operator sees it: its row, kept by its key, and the names it shows.
struct TStatusLine {
    TKeyedRow<Tbl::statalrm> row;
    QString alarmNaam; // the alarm's description
    QString bericht; // the row's own text, else "location.alarm"
};

class TStatusResets {
public:
    // The first state with a finished call-out: lower states cannot be reset.
    static constexpr int kFirstFinished = 2;

    // Whether the row's call-out is finished, so it may be reset.
    static bool MayReset(int statMeld) { return statMeld >= kFirstFinished; }

    // The shown rows (record status 1) by location, alarm and number, with their names.
    static std::vector<TStatusLine> ReadLines(TDatabase &db);
    // Whether the status list shows a reset panel on each line (the console's option; shown when the
    // option is missing).
    static bool ResetPanelsShown(TDatabase &db);

    // The shown row's record status set to 0, while the row still holds what was shown; else ERowGone
    // or ERowChanged (the engine moved it on since) and nothing is written. A refused write leaves the
    // row as it was; the store's error passes on.
    static void ResetRow(TDatabase &db, const TKeyedRow<Tbl::statalrm> &shown);
    // Of the shown rows, every one that is not still running with a record status, as it is now, is
    // deleted, in one write: all or nothing. A row gone meanwhile has gone already; a row the engine
    // added since is left for the operator's next look. How many went.
    static int ResetAll(TDatabase &db, const std::vector<TKeyedRow<Tbl::statalrm>> &shown);
    // Deletes the shown rows, each only while it holds what was shown, in one write; else ERowGone or
    // ERowChanged and none goes.
    static void DeleteRows(TDatabase &db, const std::vector<TKeyedRow<Tbl::statalrm>> &shown);
};
