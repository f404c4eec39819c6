#pragma once
// A new location made from another: a new code and name, the source's address, telephone numbers,
// reporting device and memo, and a copy of each of its alarm definitions under the new code; the
// location with all its alarms or nothing. The copy form binds its edits to this.

#include "KeyedRow.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QString>

class TLocationCopy {
public:
    static constexpr int kMaxCode = 9998;

    // The first free code after `start`, going on at 1 after 9998; `start` itself when the search
    // gives up after its second wrap (every code taken).
    static int ProposeCode(TDatabase &db, int start);
    // Whether a copy may take the code: 1..9998 and no location has it.
    static bool CodeFree(TDatabase &db, int code);

    // Copies the source location, as it is stored now, to `code` and `name`, with its alarm rows.
    // All or nothing, in one write; a source that another program deleted meanwhile is refused
    // (ERowGone), and the store's error passes on.
    static void Copy(TDatabase &db, const TKeyedRow<Tbl::Lokatie> &source, int code, const QString &name);
};
