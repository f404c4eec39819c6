// Compiled on its own by the test of typed rows (tests/CMakeLists.txt): a function that takes a
// location's row is handed an alarm dataset joined with its location and builds; with
// KUV_ROW_OF_ANOTHER_TABLE it is handed the duty calendar, which must stop the build.
#include "FieldAccess.h"

namespace {
QString LocationName(TRowOf<Tbl::Lokatie> row)
{
    return FieldAccess::Str(row, Tbl::Lokatie::Naam);
}
} // namespace

QString NameOf(TQueryOf<Tbl::Alarm, Tbl::Lokatie> &alarms, TTableOf<Tbl::DNSTKAL> &calendar)
{
#if defined(KUV_ROW_OF_ANOTHER_TABLE)
    (void)alarms;
    return LocationName(calendar);
#else
    (void)calendar;
    return LocationName(alarms);
#endif
}
