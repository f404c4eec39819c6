#include "dmExistingTables.h"

TExistingTables::TExistingTables() : tblOud(&dbOud) { }

TExistingTables::~TExistingTables()
{
    try {
        tblOud.close();
        dbOud.close();
    } catch (...) {
        // Closing a table that was only read cannot lose anything.
    }
}
