#include "TestSite.h"

#include "SchemaTables.h"
#include "tablestore/TableStore.h"

namespace {

QVariantMap With(QVariantMap values, const QVariantMap &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

} // namespace

void TTestSite::Location(int code, const QString &name, const QVariantMap &extra)
{
    InsertRow(m_db, "Lokatie", With({{"Lokatiecode", code}, {"Naam", name}}, extra));
}

int TTestSite::Alarm(int location, int code, const QVariantMap &extra)
{
    InsertRow(m_db, "Alarm", With(extra, {{"Lokatiecode", location}, {"Alarmcode", code}}));
    TTable t(&m_db, Tbl::Alarm::Table);
    t.open();
    t.setIndexFieldNames("Lokatiecode;Alarmcode");
    return t.findKey({location, code}) ? t.fieldByName("AlarmSysNr").asInteger() : 0;
}

void TTestSite::Group(int number, int order, const QVariantMap &extra)
{
    InsertRow(
        m_db, "Servgrp",
        With({{"ServiceGroepNummer", number}, {"Naam", QString("G%1").arg(number)}, {"OproepVolgorde", order}}, extra));
}

void TTestSite::Serviceman(int number, const QVariantMap &extra)
{
    InsertRow(m_db, "Servman", With({{"ServicemanNummer", number}, {"Naam", QString("Man%1").arg(number)}}, extra));
}

void TTestSite::Member(int group, int serviceman, int place)
{
    InsertRow(m_db, "Servkrs",
              {{"ServicegroepNummer", group}, {"ServicermanNummer", serviceman}, {"PlaatsInGroep", place}});
}

void TTestSite::Schedule(int number, QTime start1, QTime stop1, bool active1, QTime start2, QTime stop2, bool active2)
{
    QVariantMap v{{"DagindelingNummer", number}, {"Naam", QString("Schedule %1").arg(number)},
                  {"1eLijnActief", active1},     {"1eLijnStart", start1},
                  {"1eLijnStop", stop1},         {"2eLijnActief", active2}};
    if (start2.isValid()) {
        v["2eLijnStart"] = start2;
        v["2eLijnStop"] = stop2;
    }
    InsertRow(m_db, "DNSTDAG", v);
}

void TTestSite::Roster(QDate date, int serviceman, int schedule)
{
    InsertRow(m_db, "DNSTKAL", {{"Datum", date}, {"ServicemanNummer", serviceman}, {"DagindelingNummer", schedule}});
}
