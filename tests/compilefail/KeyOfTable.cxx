// Compiled on its own by the test of typed datasets (tests/CMakeLists.txt): a dataset of the duty
// calendar is searched, ordered, filtered and given an index by its own fields and index and
// builds; each KUV_..._OF_ANOTHER_TABLE case hands one of these calls a field (or index) of the
// alarm table instead, which must stop the build.
#include "TypedTables.h"

bool Position(TTableOf<Tbl::DNSTKAL> &calendar)
{
    using K = Tbl::DNSTKAL;
#if defined(KUV_LOCATE_OF_ANOTHER_TABLE)
    return calendar.locate(Tbl::Alarm::Alarmcode, {1});
#elif defined(KUV_KEYS_OF_ANOTHER_TABLE)
    return calendar.locate({K::ServicemanNummer, Tbl::Alarm::Alarmcode}, {1, 2});
#elif defined(KUV_ORDER_OF_ANOTHER_TABLE)
    calendar.setIndexFieldNames(Tbl::Alarm::Alarmcode);
    return true;
#elif defined(KUV_FILTER_OF_ANOTHER_TABLE)
    calendar.setFilter(Tbl::Eq(K::ServicemanNummer, 1) && Tbl::Eq(Tbl::Alarm::Alarmcode, 2));
    return true;
#elif defined(KUV_INDEX_OF_ANOTHER_TABLE)
    calendar.setIndexName(Tbl::Alarm::Indexes::Alarm);
    return true;
#else
    calendar.setIndexName(K::Indexes::Datumkey);
    calendar.setIndexFieldNames({K::ServicemanNummer, K::Datum});
    calendar.setFilter(Tbl::Eq(K::ServicemanNummer, 1) && Tbl::Ge(K::DagindelingNummer, 2));
    return calendar.locate(K::DagindelingNummer, {3}) || calendar.locate({K::ServicemanNummer, K::Datum}, {1, 2});
#endif
}
