#include "DemoSite.h"

#include "OptionCatalogue.h"
#include "tablestore/TableStore.h"

#include <QTime>
#include <QVariantMap>

#include <utility>

namespace {

using OC = OptionCatalogue;

void InsertRow(TDatabase &db, const QString &table, const QVariantMap &values)
{
    TTableAppender a(&db, table);
    a.open();
    a.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        a.fieldByName(it.key()).setValue(it.value());
    a.post();
    a.close();
}

void InsertAlarm(TDatabase &db, int code, const QString &description, int callOut)
{
    InsertRow(db, QStringLiteral("Alarm"),
              {{"Lokatiecode", DemoSite::Location},
               {"Alarmcode", code},
               {"Omschrijving", description},
               {"AlarmType", 1},
               {"Operatormelding", 1},
               {"LokaalAlarm", 1},
               {"Oproep", callOut},
               {"ServicegroepNummer", DemoSite::Group},
               {"AantalMensen", 1},
               {"status_tonen", 1},
               {"status_rust", 1},
               {"status_verwijder", 0},
               {"rustmelding", 0},
               // As the console stores a new alarm.
               {"AnnuleerBijRust", 0},
               {"UseLocalAlarm", 0},
               {"UseCallDelay", 0},
               {"CallDelay", 5},
               {"DisableDuration", 5},
               {"DisableActive", 0}});
}

void InsertServiceman(TDatabase &db, int number, const QString &name, const QString &pager, int acceptMinutes)
{
    InsertRow(db, QStringLiteral("Servman"),
              {{"ServicemanNummer", number},
               {"Naam", name},
               {"OproepNummer", pager},
               {"Ziek", false},
               {"ReporterID", DemoSite::Reporter},
               {"TerugBelTijd", acceptMinutes},
               {"Terugbellen", 1},
               {"InternNummer", 0}});
    InsertRow(db, QStringLiteral("Servkrs"),
              {{"ServicegroepNummer", DemoSite::Group}, {"ServicermanNummer", number}, {"PlaatsInGroep", number}});
    // The pager's number and the text it shows as sender.
    InsertRow(db, QStringLiteral("Servopr"),
              {{"ServicemanNummer", number}, {"Schermnummer", 2}, {"Schermdata", pager}});
    InsertRow(db, QStringLiteral("Servopr"),
              {{"ServicemanNummer", number}, {"Schermnummer", 9}, {"Schermdata", "KUV"}});
}

} // namespace

// A numeric pager: dial, message kind, number, acceptance, sender, wait on failure, the alarm text.
void DemoSite::WriteReporter(TDatabase &db)
{
    InsertRow(db, QStringLiteral("REPORTER"),
              {{"ReporterID", DemoSite::Reporter},
               {"ReporterNaam", "Semafoon"},
               {"ReporterType", 0},
               {"Prefered", OC::LinePstn},
               {"Backup", OC::LinePstn}});
    struct Field {
        int volgNummer;
        const char *name;
        int screen;
        int kind;
        const char *fixed;
    };
    static const Field fields[] = {
        {1, "Instellen nummer A:", 1, 4, "0"}, {2, "Melden naar:", 3, 4, "6"},
        {3, "Nummer", 2, 2, nullptr},          {4, "Acceptatie:", 6, 4, "0"},
        {5, "Afzender", 9, 2, nullptr},        {6, "Wachten indien mislukt", 10, 4, "\"02\""},
        {7, "Melding:", 99, 3, nullptr},
    };
    for (const Field &f : fields) {
        QVariantMap row = {{"ReporterID", DemoSite::Reporter},
                           {"VolgNummer", f.volgNummer},
                           {"VeldNaam", QString::fromLatin1(f.name)},
                           {"SchermNummer", f.screen},
                           {"VeldType", f.kind}};
        if (f.fixed)
            row.insert(QStringLiteral("Fixed"), QString::fromLatin1(f.fixed));
        InsertRow(db, QStringLiteral("REPVELD"), row);
    }
}

void DemoSite::WriteChannel(TDatabase &db)
{
    const std::pair<int, QVariant> fields[] = {
        {OC::ChannelMode, 1 | 2}, // calls out and takes calls
        {OC::ChannelRings, 1},
        {OC::ChannelDevice, 1 | 2 | 8}, // acceptances and alarms keyed in; pickup variant
        {OC::ChannelSlot0, DemoSite::FirstServiceman},
        {OC::ChannelLineType, OC::LinePstn},
    };
    for (const auto &[field, value] : fields)
        InsertRow(db, QStringLiteral("Optie"),
                  {{"OptieNummer", DemoSite::Channel}, {"VeldNummer", field}, {"DataVeldNummeriek", value}});
    InsertRow(db, QStringLiteral("Optie"),
              {{"OptieNummer", DemoSite::Channel}, {"VeldNummer", OC::ChannelText}, {"DataVeldAlpha", QString()}});
}

void DemoSite::WriteOpenInterface(TDatabase &db)
{
    // A database the engine made has the row already, with these values; only the first row counts.
    TTable settings(&db, QStringLiteral("dde"));
    settings.open();
    const bool present = !settings.isEmpty();
    settings.close();
    if (present)
        return;
    InsertRow(db, QStringLiteral("dde"),
              {{"Application", QString()},
               {"Topic", QString()},
               {"Item", QString()},
               {"SendToYours", false},
               {"ProcesAlarm", true},
               {"LB_Callback", false},
               {"LB_Fields", QString()},
               {"sendVNR", false}});
}

void DemoSite::WriteFieldModule(TDatabase &db)
{
    TTable modules(&db, QStringLiteral("ND_Mod"));
    modules.open();
    const bool present = modules.locate(QStringLiteral("Address"), {FieldModuleAddress});
    modules.close();
    if (present)
        return;
    // As the field interface makes a row for a module it finds, with the location code set to
    // the site's location instead of the address.
    InsertRow(db, QStringLiteral("ND_Mod"),
              {{"Address", FieldModuleAddress},
               {"Locationcode", Location},
               {"Model", FieldModuleModel},
               {"Data", 256},
               {"Error", 0},
               {"LastData", 0},
               {"ND", 0},
               {"LND", 0},
               {"C", 0},
               {"LDD", 0}});
}

void DemoSite::WriteRoster(TDatabase &db, const QDate &today)
{
    TTable roster(&db, QStringLiteral("DNSTKAL"));
    roster.open();
    for (int day = 0; day < RosterDays; ++day)
        for (int man : {FirstServiceman, SecondServiceman}) {
            const QVariantList key = {today.addDays(day), man, AllDaySchedule};
            if (roster.locate(QStringLiteral("Datum;ServicemanNummer;DagindelingNummer"), key))
                continue;
            roster.append();
            roster.fieldByName(QStringLiteral("Datum")).setValue(key[0]);
            roster.fieldByName(QStringLiteral("ServicemanNummer")).setValue(man);
            roster.fieldByName(QStringLiteral("DagindelingNummer")).setValue(AllDaySchedule);
            roster.post();
        }
    roster.close();
}

bool DemoSite::Seed(TDatabase &db, const QDate &today, int acceptMinutes)
{
    TTable locations(&db, QStringLiteral("Lokatie"));
    locations.open();
    const bool seeded = locations.locate(QStringLiteral("Lokatiecode"), {Location});
    locations.close();
    if (!seeded) {
        db.beginTransaction();
        InsertRow(db, QStringLiteral("Lokatie"),
                  {{"Lokatiecode", Location},
                   {"Naam", "Gemaal De Polder"},
                   {"Adres", "Dijkweg 1"},
                   {"Plaats", "Polderdam"},
                   {"InOnderhoud", 0}});
        InsertAlarm(db, UrgentAlarm, QStringLiteral("Pomp storing"), 2);
        InsertAlarm(db, NormalAlarm, QStringLiteral("Hoog water"), 7);
        InsertAlarm(db, NoCallAlarm, QStringLiteral("Deur open"), 1);
        InsertRow(db, QStringLiteral("Servgrp"),
                  {{"ServiceGroepNummer", Group}, {"Naam", "Storingsdienst"}, {"OproepVolgorde", 0}});
        InsertServiceman(db, FirstServiceman, QStringLiteral("Jan de Vries"), QStringLiteral("0612345671"),
                         acceptMinutes);
        InsertServiceman(db, SecondServiceman, QStringLiteral("Piet Bakker"), QStringLiteral("0612345672"),
                         acceptMinutes);
        InsertRow(db, QStringLiteral("DNSTDAG"),
                  {{"DagindelingNummer", AllDaySchedule},
                   {"Naam", "Hele dag"},
                   {"1eLijnActief", true},
                   {"1eLijnStart", QTime(0, 0)},
                   {"1eLijnStop", QTime(23, 59, 59)},
                   {"2eLijnActief", false}});
        WriteReporter(db);
        WriteChannel(db);
        WriteOpenInterface(db);
        db.commit();
    }
    WriteFieldModule(db);
    WriteRoster(db, today);
    return !seeded;
}
