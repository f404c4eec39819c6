#pragma once
// The old database during a rebuild: the data directory's database, held exclusively from the
// first test to the end of the rebuild, and one table bound in turn to each old table, opened with
// whatever structure it has on disk.

#include "tablestore/TableStore.h"

class TExistingTables {
public:
    TExistingTables();
    ~TExistingTables();
    TExistingTables(const TExistingTables &) = delete;
    TExistingTables &operator=(const TExistingTables &) = delete;

    TDatabase dbOud;
    TTableReader tblOud; // read straight through: a rebuild copies whole tables
};
