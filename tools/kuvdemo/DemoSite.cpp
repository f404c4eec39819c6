/*
 * Writes the demo site into a database through typed table appenders, one row per InsertDemoRow
 * call, each row given as field and value pairs that must belong to its table. Seed first looks
 * for the site's location. When it is missing, Seed writes the location, alarms, service group,
 * servicemen with their group places and pager screens, the all-day schedule, reporters, channel
 * options and the open interface row in one transaction. The field module row and the roster
 * follow on every run, each written only where its row is not found, so a later run adds just the
 * roster days still missing.
 */
#include "DemoSite.h"

#include "BuiltinRows.h"
#include "KuvTables.h"
#include "OptionCatalogue.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QTime>
#include <QVariant>

#include <utility>
#include <vector>

namespace {

using OC = OptionCatalogue;

// A value for a field of Table: a field of another table does not compile.
template <class Table>
struct TDemoValue {
    // Typed on Table, so every entry in a value list passed to InsertDemoRow<Table> must name a
    // field of that same table.
    TTableField<Table> field;
    QVariant value;
};

// Opens the appender, appends one new row, sets the listed fields in list order, then posts and
// closes it; fields not listed keep what the appender gives a new row.
template <class Table>
void InsertDemoRow(TDatabase &db, const std::vector<TDemoValue<Table>> &values)
{
    TTableAppenderOf<Table> a(&db);
    a.open();
    a.append();
    for (const TDemoValue<Table> &v : values)
        a.setValue(v.field, v.value);
    a.post();
    a.close();
}

// callOut is the alarm's call-out type; Seed passes 2, 7 and 1. Every alarm is placed at the
// site's location and in its one service group.
void InsertAlarm(TDatabase &db, int code, const QString &description, int callOut)
{
    InsertDemoRow<Tbl::Alarm>(db,
                              {{Tbl::Alarm::Lokatiecode, DemoSite::Location},
                               {Tbl::Alarm::Alarmcode, code},
                               {Tbl::Alarm::Omschrijving, description},
                               {Tbl::Alarm::AlarmType, 1},
                               {Tbl::Alarm::Operatormelding, 1},
                               {Tbl::Alarm::LokaalAlarm, 1},
                               {Tbl::Alarm::Oproep, callOut},
                               {Tbl::Alarm::ServicegroepNummer, DemoSite::Group},
                               {Tbl::Alarm::AantalMensen, 1},
                               {Tbl::Alarm::status_tonen, 1},
                               {Tbl::Alarm::status_rust, 1},
                               {Tbl::Alarm::status_verwijder, 0},
                               {Tbl::Alarm::rustmelding, 0},
                               // As the console stores a new alarm.
                               {Tbl::Alarm::AnnuleerBijRust, 0},
                               {Tbl::Alarm::UseLocalAlarm, 0},
                               {Tbl::Alarm::UseCallDelay, 0},
                               {Tbl::Alarm::CallDelay, 5},
                               {Tbl::Alarm::DisableDuration, 5},
                               {Tbl::Alarm::DisableActive, 0}});
}

// Each serviceman gets four rows: the man himself, his place in the group, and two pager screen
// rows.
void InsertServiceman(TDatabase &db, int number, const QString &name, const QString &pager, int acceptMinutes)
{
    InsertDemoRow<Tbl::Servman>(db,
                                {{Tbl::Servman::ServicemanNummer, number},
                                 {Tbl::Servman::Naam, name},
                                 {Tbl::Servman::OproepNummer, pager},
                                 {Tbl::Servman::Ziek, false},
                                 {Tbl::Servman::ReporterID, DemoSite::Reporter},
                                 {Tbl::Servman::TerugBelTijd, acceptMinutes},
                                 {Tbl::Servman::Terugbellen, 1},
                                 {Tbl::Servman::InternNummer, 0}});
    // The place in the group equals the serviceman's number, so serviceman 1 stands before
    // serviceman 2.
    InsertDemoRow<Tbl::Servkrs>(db,
                                {{Tbl::Servkrs::ServicegroepNummer, DemoSite::Group},
                                 {Tbl::Servkrs::ServicermanNummer, number},
                                 {Tbl::Servkrs::PlaatsInGroep, number}});
    // The pager's number and the sender it shows: a number pager shows digits only.
    InsertDemoRow<Tbl::Servopr>(
        db,
        {{Tbl::Servopr::ServicemanNummer, number}, {Tbl::Servopr::Schermnummer, 2}, {Tbl::Servopr::Schermdata, pager}});
    // Screen 9 holds the sender the pager shows, digits only as a number pager needs.
    InsertDemoRow<Tbl::Servopr>(db,
                                {{Tbl::Servopr::ServicemanNummer, number},
                                 {Tbl::Servopr::Schermnummer, 9},
                                 {Tbl::Servopr::Schermdata, "4000"}});
}

} // namespace

void DemoSite::WriteReporter(TDatabase &db)
{
    // A database the engine made has the shipped reporters already; a site made elsewhere gets
    // them here.
    TTableOf<Tbl::REPORTER> reporters(&db);
    TTableOf<Tbl::REPVELD> fields(&db);
    BuiltinRows::WriteShippedReporters(reporters, fields);
}

void DemoSite::WriteChannel(TDatabase &db)
{
    // Each numeric option of the channel is its own Optie row keyed by the channel number and a
    // field number; for example, ChannelMode 1 | 2 stores 3 and ChannelDevice 1 | 2 | 8 stores 11.
    const std::pair<int, QVariant> fields[] = {
        {OC::ChannelMode, 1 | 2}, // calls out and takes calls
        {OC::ChannelRings, 1},
        {OC::ChannelDevice, 1 | 2 | 8}, // acceptances and alarms keyed in; pickup variant
        {OC::ChannelSlot0, DemoSite::FirstServiceman},
        {OC::ChannelLineType, OC::LinePstn},
    };
    for (const auto &[field, value] : fields)
        InsertDemoRow<Tbl::Optie>(db,
                                  {{Tbl::Optie::OptieNummer, DemoSite::Channel},
                                   {Tbl::Optie::VeldNummer, field},
                                   {Tbl::Optie::DataVeldNummeriek, value}});
    // The channel text is the only channel field written to the alpha column instead of the
    // numeric one.
    InsertDemoRow<Tbl::Optie>(db,
                              {{Tbl::Optie::OptieNummer, DemoSite::Channel},
                               {Tbl::Optie::VeldNummer, OC::ChannelText},
                               {Tbl::Optie::DataVeldAlpha, QString()}});
}

void DemoSite::WriteOpenInterface(TDatabase &db)
{
    // The engine's own first row; a database the engine made has it already and keeps it.
    TTableOf<Tbl::dde> settings(&db);
    BuiltinRows::WriteOpenInterfaceSettings(settings);
}

void DemoSite::WriteFieldModule(TDatabase &db)
{
    TTableOf<Tbl::ND_Mod> modules(&db);
    // Opened only for the lookup and closed again before InsertDemoRow opens its own appender on
    // the same table.
    modules.open();
    // A location belongs to one module only: where another row already reports for the site's
    // location (the Dupline walk gives it a master's group), that row stays and the demo starts as it is.
    const bool present = modules.locate(Tbl::ND_Mod::Address, {FieldModuleAddress}) ||
        modules.locate(Tbl::ND_Mod::Locationcode, {Location});
    modules.close();
    if (present)
        return;
    // As the field interface makes a row for a module it finds, with the location code set to
    // the site's location instead of the address.
    InsertDemoRow<Tbl::ND_Mod>(db,
                               {{Tbl::ND_Mod::Address, FieldModuleAddress},
                                {Tbl::ND_Mod::Locationcode, Location},
                                {Tbl::ND_Mod::Model, FieldModuleModel},
                                {Tbl::ND_Mod::Data, 256},
                                {Tbl::ND_Mod::Error, 0},
                                {Tbl::ND_Mod::LastData, 0},
                                {Tbl::ND_Mod::ND, 0},
                                {Tbl::ND_Mod::LND, 0},
                                {Tbl::ND_Mod::C, 0},
                                {Tbl::ND_Mod::LDD, 0}});
}

// Safe to run on every start: each date, serviceman and schedule key that already exists is
// skipped, so nothing is duplicated.
void DemoSite::WriteRoster(TDatabase &db, const QDate &today)
{
    TTableOf<Tbl::DNSTKAL> roster(&db);
    roster.open();
    // RosterDays of 7 and two servicemen give 14 keys, from today up to today plus six days.
    for (int day = 0; day < RosterDays; ++day)
        for (int man : {FirstServiceman, SecondServiceman}) {
            const QVariantList key = {today.addDays(day), man, AllDaySchedule};
            if (roster.locate({Tbl::DNSTKAL::Datum, Tbl::DNSTKAL::ServicemanNummer, Tbl::DNSTKAL::DagindelingNummer},
                              key))
                continue;
            roster.append();
            // The date is taken from the lookup key, so the written row matches what the next run
            // will locate.
            roster.fieldByName(Tbl::DNSTKAL::Datum).setValue(key[0]);
            roster.fieldByName(Tbl::DNSTKAL::ServicemanNummer).setValue(man);
            roster.fieldByName(Tbl::DNSTKAL::DagindelingNummer).setValue(AllDaySchedule);
            roster.post();
        }
    roster.close();
}

// Only the location row decides whether the site is present; if it exists, no other first-time
// table is rewritten, even when its rows are gone. Returns true only when this call wrote the
// site.
bool DemoSite::Seed(TDatabase &db, const QDate &today, int acceptMinutes)
{
    TTableOf<Tbl::Lokatie> locations(&db);
    locations.open();
    const bool seeded = locations.locate(Tbl::Lokatie::Lokatiecode, {Location});
    locations.close();
    if (!seeded) {
        // The transaction covers only the first-time rows; WriteFieldModule and WriteRoster run
        // after the commit, outside it.
        db.beginTransaction();
        InsertDemoRow<Tbl::Lokatie>(db,
                                    {{Tbl::Lokatie::Lokatiecode, Location},
                                     {Tbl::Lokatie::Naam, "Gemaal De Polder"},
                                     {Tbl::Lokatie::Adres, "Dijkweg 1"},
                                     {Tbl::Lokatie::Plaats, "Polderdam"},
                                     {Tbl::Lokatie::InOnderhoud, 0}});
        // The numbers after the descriptions are the call-out types: urgent, one serviceman after
        // the other, and the operator only.
        InsertAlarm(db, UrgentAlarm, QStringLiteral("Pomp storing"), 2);
        InsertAlarm(db, NormalAlarm, QStringLiteral("Hoog water"), 7);
        InsertAlarm(db, NoCallAlarm, QStringLiteral("Deur open"), 1);
        InsertDemoRow<Tbl::Servgrp>(db,
                                    {{Tbl::Servgrp::ServiceGroepNummer, Group},
                                     {Tbl::Servgrp::Naam, "Storingsdienst"},
                                     {Tbl::Servgrp::OproepVolgorde, 0}});
        InsertServiceman(db, FirstServiceman, QStringLiteral("Jan de Vries"), QStringLiteral("0612345671"),
                         acceptMinutes);
        InsertServiceman(db, SecondServiceman, QStringLiteral("Piet Bakker"), QStringLiteral("0612345672"),
                         acceptMinutes);
        // The all-day schedule keeps first-line duty from 00:00 to 23:59:59 with no second line,
        // so the roster rows written later give duty around the clock.
        InsertDemoRow<Tbl::DNSTDAG>(db,
                                    {{Tbl::DNSTDAG::DagindelingNummer, AllDaySchedule},
                                     {Tbl::DNSTDAG::Naam, "Hele dag"},
                                     {Tbl::DNSTDAG::EersteLijnActief, true},
                                     {Tbl::DNSTDAG::EersteLijnStart, QTime(0, 0)},
                                     {Tbl::DNSTDAG::EersteLijnStop, QTime(23, 59, 59)},
                                     {Tbl::DNSTDAG::TweedeLijnActief, false}});
        WriteReporter(db);
        WriteChannel(db);
        WriteOpenInterface(db);
        db.commit();
    }
    WriteFieldModule(db);
    WriteRoster(db, today);
    return !seeded;
}
