/*
 * Measures engine work with two SQLite hooks: a progress handler that ticks every 10 virtual
 * machine instructions, and the connection's page cache hit and miss counters, which are reset
 * before the action and read after it.
 */
#include "StoreWork.h"

#include "tablestore/TableStore.h"

#include <sqlite3.h>

namespace {

int ProgressTick(void *counter)
{
    ++*static_cast<int *>(counter);
    return 0;
}

} // namespace

int EngineSteps(TDatabase &db, const std::function<void()> &action)
{
    int ticks = 0;
    int cur = 0, high = 0;
    // The last argument 1 resets the counter, so the later reads count only this action's page
    // lookups.
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_HIT, &cur, &high, 1);
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_MISS, &cur, &high, 1);
    sqlite3_progress_handler(db.handle(), 10, &ProgressTick, &ticks);
    action();
    sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
    int hits = 0, misses = 0;
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_HIT, &hits, &high, 0);
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &high, 0);
    // Each tick stands for 10 steps and each page lookup is weighted as 10; for example, 7 ticks
    // and 3 lookups give 70 + 30 = 100.
    return ticks * 10 + 10 * (hits + misses);
}
