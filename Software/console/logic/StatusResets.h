#pragma once
// The operator's resets of the live alarm status in statalrm.DB, which the engine keeps writing:
// one finished row is reset (its record status set to 0, which the engine then clears), or every
// row is cleared at once but the finished ones the engine still keeps. The status list form binds
// its reset panels and button to this; the operator's right and question stay in the form.

#include "ConsoleViews.h"

class TStatusResets {
public:
    // The first state with a finished call-out: lower states cannot be reset.
    static constexpr int kFirstFinished = 2;

    // Whether the row's call-out is finished, so it may be reset.
    static bool MayReset(int statMeld) { return statMeld >= kFirstFinished; }

    // The row of the record as it is at this moment (the engine may have moved it on since it was
    // read): its record status set to 0. False when the row is gone. A refused post leaves the row
    // as it was; the store's error passes on.
    static bool ResetRow(TStatAlrmView &status, int record);
    // Deletes every row but the finished ones that still have a record status, in one write: all or
    // nothing. How many went.
    static int ResetAll(TStatAlrmView &status);
};
