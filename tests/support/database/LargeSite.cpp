/*
 * Builds a large test database in a directory. It creates every table of the schema, then fills
 * locations, alarms, service groups, servicemen, their group places, three day schedules, a roster
 * and a logbook with generated rows whose numbers refer to each other. Each table is filled by
 * fill, which appends through one appender inside transactions. Several sizes are used as divisors
 * in the derived keys, so locations, alarmsPerLocation, groups and servicemen must be above zero.
 */
#include "LargeSite.h"

#include "KuvSchema.h"
#include "KuvTables.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <QTime>

#include <functional>

namespace {

// Appends count rows through one prepared insert, committing in batches.
template <class Table>
void fill(TDatabase &db, int count, const std::function<void(TTableAppenderOf<Table> &, int)> &row)
{
    TTableAppenderOf<Table> a(&db);
    a.open();
    db.beginTransaction();
    for (int i = 0; i < count; ++i) {
        a.append();
        row(a, i);
        a.post();
        // Commits after every 20000th row (i = 19999, 39999, ...) and opens the next transaction,
        // so one transaction never holds a whole large table. The final commit covers the rest,
        // including when count is 0.
        if (i % 20000 == 19999) {
            db.commit();
            db.beginTransaction();
        }
    }
    db.commit();
    a.close();
}

} // namespace

void BuildLargeSite(const QString &dataDirectory, const LargeSiteSize &size)
{
    TDatabase db(dataDirectory);
    db.open(true);
    db.setCacheSize(32768);
    for (const TTableDef &def : TKuvSchema::Definitions())
        db.createTable(def);

    fill<Tbl::Lokatie>(db, size.locations, [](TTableAppenderOf<Tbl::Lokatie> &a, int i) {
        a.setValue(Tbl::Lokatie::Lokatiecode, i + 1);
        a.setValue(Tbl::Lokatie::Naam, QString("Gemaal %1").arg(i + 1));
        a.setValue(Tbl::Lokatie::Adres, QString("Dijkweg %1").arg(i + 1));
        a.setValue(Tbl::Lokatie::Plaats, "Polderdam");
        a.setValue(Tbl::Lokatie::InOnderhoud, 0);
    });
    const int alarms = size.locations * size.alarmsPerLocation;
    fill<Tbl::Alarm>(db, alarms, [&](TTableAppenderOf<Tbl::Alarm> &a, int i) {
        // Alarms run location by location. With 4 alarms per location, rows 0 to 3 belong to
        // location 1 with alarm codes 1 to 4, and row 4 starts location 2 at code 1.
        a.setValue(Tbl::Alarm::Lokatiecode, i / size.alarmsPerLocation + 1);
        a.setValue(Tbl::Alarm::Alarmcode, i % size.alarmsPerLocation + 1);
        a.setValue(Tbl::Alarm::Omschrijving, QString("Storing %1").arg(i % size.alarmsPerLocation + 1));
        // Every 50th alarm (i = 0, 50, 100, ...) gets type 3; all others get type 1.
        a.setValue(Tbl::Alarm::AlarmType, i % 50 == 0 ? 3 : 1);
        a.setValue(Tbl::Alarm::Operatormelding, 1);
        a.setValue(Tbl::Alarm::LokaalAlarm, 1);
        a.setValue(Tbl::Alarm::Oproep, 2);
        // Groups are dealt out in turn, so alarm i belongs to group i % groups + 1.
        a.setValue(Tbl::Alarm::ServicegroepNummer, i % size.groups + 1);
        a.setValue(Tbl::Alarm::AantalMensen, 1);
        a.setValue(Tbl::Alarm::status_tonen, 1);
        // As the console stores a new alarm.
        a.setValue(Tbl::Alarm::AnnuleerBijRust, 0);
        a.setValue(Tbl::Alarm::UseLocalAlarm, 0);
        a.setValue(Tbl::Alarm::UseCallDelay, 0);
        a.setValue(Tbl::Alarm::CallDelay, 5);
        a.setValue(Tbl::Alarm::DisableDuration, 5);
        a.setValue(Tbl::Alarm::DisableActive, 0);
    });
    fill<Tbl::Servgrp>(db, size.groups, [](TTableAppenderOf<Tbl::Servgrp> &a, int i) {
        a.setValue(Tbl::Servgrp::ServiceGroepNummer, i + 1);
        a.setValue(Tbl::Servgrp::Naam, QString("Groep %1").arg(i + 1));
        a.setValue(Tbl::Servgrp::OproepVolgorde, 1);
    });
    fill<Tbl::Servman>(db, size.servicemen, [](TTableAppenderOf<Tbl::Servman> &a, int i) {
        a.setValue(Tbl::Servman::ServicemanNummer, i + 1);
        a.setValue(Tbl::Servman::Naam, QString("Monteur %1").arg(i + 1));
        // Call numbers are 06 followed by 10000000 + i, for example 0610000000 for the first
        // serviceman and 0610000001 for the second.
        a.setValue(Tbl::Servman::OproepNummer, QString("06%1").arg(10000000 + i));
        a.setValue(Tbl::Servman::ReporterID, 1);
        a.setValue(Tbl::Servman::TerugBelTijd, 5);
        a.setValue(Tbl::Servman::Terugbellen, 1);
    });
    fill<Tbl::Servkrs>(db, size.servicemen, [&](TTableAppenderOf<Tbl::Servkrs> &a, int i) {
        // Serviceman i + 1 joins group i % groups + 1 at place i / groups + 1. With 3 groups,
        // servicemen 1 to 3 take place 1 in groups 1 to 3, and serviceman 4 takes place 2 in group
        // 1.
        a.setValue(Tbl::Servkrs::ServicegroepNummer, i % size.groups + 1);
        a.setValue(Tbl::Servkrs::ServicermanNummer, i + 1);
        a.setValue(Tbl::Servkrs::PlaatsInGroep, i / size.groups + 1);
    });
    fill<Tbl::DNSTDAG>(db, 3, [](TTableAppenderOf<Tbl::DNSTDAG> &a, int i) {
        a.setValue(Tbl::DNSTDAG::DagindelingNummer, i + 1);
        a.setValue(Tbl::DNSTDAG::Naam, QString("Indeling %1").arg(i + 1));
        // Only the first schedule has its first line off. All three get the same 08:00 to 17:00
        // times.
        a.setValue(Tbl::DNSTDAG::EersteLijnActief, i > 0);
        a.setValue(Tbl::DNSTDAG::EersteLijnStart, QTime(8, 0));
        a.setValue(Tbl::DNSTDAG::EersteLijnStop, QTime(17, 0));
    });
    const QDate start(2026, 1, 1);
    fill<Tbl::DNSTKAL>(db, size.rosterDays * size.servicemen, [&](TTableAppenderOf<Tbl::DNSTKAL> &a, int i) {
        // One roster row per serviceman per day: the day is i / servicemen after the start, the
        // serviceman is i % servicemen + 1, and the schedule cycles 1, 2, 3 from row to row.
        a.setValue(Tbl::DNSTKAL::Datum, start.addDays(i / size.servicemen));
        a.setValue(Tbl::DNSTKAL::ServicemanNummer, i % size.servicemen + 1);
        a.setValue(Tbl::DNSTKAL::DagindelingNummer, i % 3 + 1);
    });
    fill<Tbl::Logboek>(db, size.logbookRows, [&](TTableAppenderOf<Tbl::Logboek> &a, int i) {
        // The logbook has 3000 rows per day, 28 seconds apart. The last row of a day is at 2999 ×
        // 28 = 83972 s, which is 23:19:32, so the time never wraps past midnight.
        a.setValue(Tbl::Logboek::Datum, start.addDays(i / 3000));
        a.setValue(Tbl::Logboek::Tijd, QTime(0, 0).addSecs((i % 3000) * 28));
        // Sequence numbers cycle from 1 to 9999, and AlarmSysNr cycles through 1 to alarms, the
        // number of alarm rows made above.
        a.setValue(Tbl::Logboek::AlarmVolgnummer, i % 9999 + 1);
        a.setValue(Tbl::Logboek::AlarmSysNr, i % alarms + 1);
        a.setValue(Tbl::Logboek::ServicemanNummer, i % size.servicemen + 1);
        a.setValue(Tbl::Logboek::SysActieNummer, 9);
        a.setValue(Tbl::Logboek::Gebeurtenis, "Monteur opgeroepen");
    });
    db.close();
}
