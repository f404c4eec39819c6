#pragma once
// A new location made from another: a new code and name, the source's address, telephone numbers,
// reporting device and memo, and a copy of each of its alarm definitions under the new code; the
// location with all its alarms or nothing. The copy form binds its edits to this.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

class TLocationCopy {
public:
    static constexpr int kMaxCode = 9998;

    // The first free code after `start`, going on at 1 after 9998; `start` itself when the search
    // gives up after its second wrap (every code taken).
    static int ProposeCode(TTableOf<Tbl::Lokatie> &locations, int start);
    // Whether a copy may take the code: 1..9998 and no location has it.
    static bool CodeFree(TTableOf<Tbl::Lokatie> &locations, int code);

    // Copies the current row of `source` (a view that may be filtered) to `code` and `name`, with
    // its alarm rows, which `alarms` finds by the source's code (never through a view's filter).
    // `locations` and `alarms` are cursors of their own on Lokatie.DB and Alarm.DB, put in the order
    // of their keys and closed afterwards. All or nothing, in one write; the store's error passes on.
    static void Copy(TTableOf<Tbl::Lokatie> &source, TTableOf<Tbl::Lokatie> &locations, TTableOf<Tbl::Alarm> &alarms,
                     int code, const QString &name);
};
