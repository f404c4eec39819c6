#include "LargeSite.h"

#include "KuvSchema.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <QTime>

#include <functional>

namespace {

// Appends count rows through one prepared insert, committing in batches.
void fill(TDatabase &db, const char *table, int count, const std::function<void(TTableAppender &, int)> &row)
{
    TTableAppender a(&db, QString::fromLatin1(table));
    a.open();
    db.beginTransaction();
    for (int i = 0; i < count; ++i) {
        a.append();
        row(a, i);
        a.post();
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

    fill(db, "Lokatie", size.locations, [](TTableAppender &a, int i) {
        a.fieldByName("Lokatiecode").setValue(i + 1);
        a.fieldByName("Naam").setValue(QString("Gemaal %1").arg(i + 1));
        a.fieldByName("Adres").setValue(QString("Dijkweg %1").arg(i + 1));
        a.fieldByName("Plaats").setValue("Polderdam");
        a.fieldByName("InOnderhoud").setValue(0);
    });
    const int alarms = size.locations * size.alarmsPerLocation;
    fill(db, "Alarm", alarms, [&](TTableAppender &a, int i) {
        a.fieldByName("Lokatiecode").setValue(i / size.alarmsPerLocation + 1);
        a.fieldByName("Alarmcode").setValue(i % size.alarmsPerLocation + 1);
        a.fieldByName("Omschrijving").setValue(QString("Storing %1").arg(i % size.alarmsPerLocation + 1));
        a.fieldByName("AlarmType").setValue(i % 50 == 0 ? 3 : 1);
        a.fieldByName("Operatormelding").setValue(1);
        a.fieldByName("LokaalAlarm").setValue(1);
        a.fieldByName("Oproep").setValue(2);
        a.fieldByName("ServicegroepNummer").setValue(i % size.groups + 1);
        a.fieldByName("AantalMensen").setValue(1);
        a.fieldByName("status_tonen").setValue(1);
        // As the console stores a new alarm.
        a.fieldByName("AnnuleerBijRust").setValue(0);
        a.fieldByName("UseLocalAlarm").setValue(0);
        a.fieldByName("UseCallDelay").setValue(0);
        a.fieldByName("CallDelay").setValue(5);
        a.fieldByName("DisableDuration").setValue(5);
        a.fieldByName("DisableActive").setValue(0);
    });
    fill(db, "Servgrp", size.groups, [](TTableAppender &a, int i) {
        a.fieldByName("ServiceGroepNummer").setValue(i + 1);
        a.fieldByName("Naam").setValue(QString("Groep %1").arg(i + 1));
        a.fieldByName("OproepVolgorde").setValue(1);
    });
    fill(db, "Servman", size.servicemen, [](TTableAppender &a, int i) {
        a.fieldByName("ServicemanNummer").setValue(i + 1);
        a.fieldByName("Naam").setValue(QString("Monteur %1").arg(i + 1));
        a.fieldByName("OproepNummer").setValue(QString("06%1").arg(10000000 + i));
        a.fieldByName("ReporterID").setValue(1);
        a.fieldByName("TerugBelTijd").setValue(5);
        a.fieldByName("Terugbellen").setValue(1);
    });
    fill(db, "Servkrs", size.servicemen, [&](TTableAppender &a, int i) {
        a.fieldByName("ServicegroepNummer").setValue(i % size.groups + 1);
        a.fieldByName("ServicermanNummer").setValue(i + 1);
        a.fieldByName("PlaatsInGroep").setValue(i / size.groups + 1);
    });
    fill(db, "DNSTDAG", 3, [](TTableAppender &a, int i) {
        a.fieldByName("DagindelingNummer").setValue(i + 1);
        a.fieldByName("Naam").setValue(QString("Indeling %1").arg(i + 1));
        a.fieldByName("1eLijnActief").setValue(i > 0);
        a.fieldByName("1eLijnStart").setValue(QTime(8, 0));
        a.fieldByName("1eLijnStop").setValue(QTime(17, 0));
    });
    const QDate start(2026, 1, 1);
    fill(db, "DNSTKAL", size.rosterDays * size.servicemen, [&](TTableAppender &a, int i) {
        a.fieldByName("Datum").setValue(start.addDays(i / size.servicemen));
        a.fieldByName("ServicemanNummer").setValue(i % size.servicemen + 1);
        a.fieldByName("DagindelingNummer").setValue(i % 3 + 1);
    });
    fill(db, "Logboek", size.logbookRows, [&](TTableAppender &a, int i) {
        a.fieldByName("Datum").setValue(start.addDays(i / 3000));
        a.fieldByName("Tijd").setValue(QTime(0, 0).addSecs((i % 3000) * 28));
        a.fieldByName("AlarmVolgnummer").setValue(i % 9999 + 1);
        a.fieldByName("AlarmSysNr").setValue(i % alarms + 1);
        a.fieldByName("ServicemanNummer").setValue(i % size.servicemen + 1);
        a.fieldByName("SysActieNummer").setValue(9);
        a.fieldByName("Gebeurtenis").setValue("Monteur opgeroepen");
    });
    db.close();
}
