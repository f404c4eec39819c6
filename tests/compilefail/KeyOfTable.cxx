// Compiled on its own by the test of typed datasets (tests/CMakeLists.txt): a dataset of the duty
// calendar is searched, ordered, filtered and given an index by its own fields and index and
// builds; each KUV_..._OF_ANOTHER_TABLE case hands one of these calls a field (or index) of the
// alarm table instead, which must stop the build; each KUV_..._BY_TEXT case names a field (or
// index) as text, even one of its own table, which must stop the build too.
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
#elif defined(KUV_LOCATE_BY_TEXT)
    return calendar.locate(K::ServicemanNummer.Name(), {1});
#elif defined(KUV_ORDER_BY_TEXT)
    calendar.setIndexFieldNames(QStringLiteral("ServicemanNummer;Datum"));
    return true;
#elif defined(KUV_FILTER_BY_TEXT)
    calendar.setFilter(QStringLiteral("ServicemanNummer = 1"));
    return true;
#elif defined(KUV_INDEX_BY_TEXT)
    calendar.setIndexName(QStringLiteral("Datumkey"));
    return true;
#else
    const TTable::KeptView kept = calendar.keptView();
    calendar.setIndexName(K::Indexes::Datumkey);
    calendar.setIndexFieldNames({K::ServicemanNummer, K::Datum});
    calendar.setFilter(Tbl::Eq(K::ServicemanNummer, 1) && Tbl::Ge(K::DagindelingNummer, 2));
    const bool found =
        calendar.locate(K::DagindelingNummer, {3}) || calendar.locate({K::ServicemanNummer, K::Datum}, {1, 2});
    calendar.restoreView(kept);
    return found;
#endif
}
