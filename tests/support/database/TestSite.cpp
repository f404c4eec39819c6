/*
 * Each site call builds one row's field values, with the console's fields first and extra after,
 * and posts the row through InsertRow. Alarm then reads its row back to learn the number the table
 * gave it.
 */
#include "TestSite.h"

#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

namespace {

// The values of a row, the later ones set over the earlier.
template <class Table>
TFieldValues<Table> With(TFieldValues<Table> values, const TFieldValues<Table> &later)
{
    // Appending works as overriding because InsertRow sets the fields in order, so a later value
    // for the same field is written last: With({{Naam,"A"}}, {{Naam,"B"}}) leaves Naam as "B".
    values.insert(values.end(), later.begin(), later.end());
    return values;
}

} // namespace

void TTestSite::Location(int code, const QString &name, const TFieldValues<Tbl::Lokatie> &extra)
{
    using L = Tbl::Lokatie;
    InsertRow<L>(m_db, With<L>({{L::Lokatiecode, code}, {L::Naam, name}}, extra));
}

int TTestSite::Alarm(int location, int code, const TFieldValues<Tbl::Alarm> &extra)
{
    using A = Tbl::Alarm;
    // Here extra goes first and the key fields last, so extra cannot change the location or alarm
    // code that the lookup below searches for.
    InsertRow<A>(m_db, With<A>(extra, {{A::Lokatiecode, location}, {A::Alarmcode, code}}));
    TTableOf<A> t(&m_db);
    t.open();
    t.setIndexFieldNames({A::Lokatiecode, A::Alarmcode});
    // The row is found again by its (location, code) key; 0 is returned when no such row is found.
    return t.findKey({location, code}) ? t.fieldByName(A::AlarmSysNr).asInteger() : 0;
}

void TTestSite::Group(int number, int order, const TFieldValues<Tbl::Servgrp> &extra)
{
    using G = Tbl::Servgrp;
    InsertRow<G>(
        m_db,
        With<G>({{G::ServiceGroepNummer, number}, {G::Naam, QString("G%1").arg(number)}, {G::OproepVolgorde, order}},
                extra));
}

void TTestSite::Serviceman(int number, const TFieldValues<Tbl::Servman> &extra)
{
    using M = Tbl::Servman;
    InsertRow<M>(m_db, With<M>({{M::ServicemanNummer, number}, {M::Naam, QString("Man%1").arg(number)}}, extra));
}

void TTestSite::Member(int group, int serviceman, int place)
{
    using K = Tbl::Servkrs;
    InsertRow<K>(m_db, {{K::ServicegroepNummer, group}, {K::ServicermanNummer, serviceman}, {K::PlaatsInGroep, place}});
}

void TTestSite::Schedule(int number, QTime start1, QTime stop1, bool active1, QTime start2, QTime stop2, bool active2)
{
    using D = Tbl::DNSTDAG;
    TFieldValues<D> v{{D::DagindelingNummer, number}, {D::Naam, QString("Schedule %1").arg(number)},
                      {D::EersteLijnActief, active1}, {D::EersteLijnStart, start1},
                      {D::EersteLijnStop, stop1},     {D::TweedeLijnActief, active2}};
    // Without a valid start2 the second-line start and stop are left unset rather than written as
    // invalid times.
    if (start2.isValid()) {
        v.push_back({D::TweedeLijnStart, start2});
        v.push_back({D::TweedeLijnStop, stop2});
    }
    InsertRow<D>(m_db, v);
}

void TTestSite::Roster(QDate date, int serviceman, int schedule)
{
    using K = Tbl::DNSTKAL;
    InsertRow<K>(m_db, {{K::Datum, date}, {K::ServicemanNummer, serviceman}, {K::DagindelingNummer, schedule}});
}
