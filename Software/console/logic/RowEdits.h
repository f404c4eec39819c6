#pragma once
// A change to the current row of a table view, stored whole or not at all, for the console's units
// that write rows one at a time.

#include "tablestore/TableStore.h"

namespace RowEdits {

// Posts what `write` set on the row, or leaves the row as it was and throws, whatever failed: a row
// left in edit state would be posted by the next step.
template <class Write>
void PostOrCancel(TTable &t, Write &&write)
{
    try {
        write();
        t.post();
    } catch (...) {
        t.cancel();
        throw;
    }
}

} // namespace RowEdits
