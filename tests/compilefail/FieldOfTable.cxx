// Compiled on its own by the test of typed datasets (tests/CMakeLists.txt): a dataset of the duty
// calendar reads its own day-schedule number and builds; with KUV_FIELD_OF_ANOTHER_TABLE it reads
// an alarm's disabling end from the same dataset, which must stop the build.
#include "FieldAccess.h"

int ReadOne(TTableOf<Tbl::DNSTKAL> &calendar)
{
#if defined(KUV_FIELD_OF_ANOTHER_TABLE)
    return calendar.fieldByName(Tbl::Alarm::DisableUntil).asInteger();
#else
    return calendar.fieldByName(Tbl::DNSTKAL::DagindelingNummer).asInteger();
#endif
}
