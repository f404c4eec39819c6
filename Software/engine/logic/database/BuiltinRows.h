#pragma once
// The rows the engine writes at every start, right after its data module has opened the tables:
// the speech and test reporters with their reporter fields, default options, and the system
// location 9999 with its system alarms, through which the engine reports its own faults as
// ordinary alarms; then repairs of fields of existing alarm and location rows.
//
// A row is inserted only when its key is missing: a row an operator deleted comes back, and a
// value an operator changed stays, except where a repair sets it at every start. Every function
// works on the view it is given, whatever its index, and leaves it open or closed as it found it.
// Errors of the store propagate; the data module turns them into its "Unable to link table" end.

#include <QList>
#include <QString>

#include "TypedTables.h"

class BuiltinRows {
public:
    static constexpr int SystemLocation = 9999;
    // Stored in Dutch like the other built-in rows; the console shows it as stored.
    static constexpr const char *SystemLocationName = "Systeem";
    static constexpr int SystemAlarmType = 2;

    // The views the start-up writes through, by table.
    struct Views {
        TTableOf<Tbl::REPORTER> &reporter;
        TTableOf<Tbl::Optie> &optie;
        TTableOf<Tbl::REPVELD> &repVeld;
        TTableOf<Tbl::Alarm> &alarm;
        TTableOf<Tbl::Lokatie> &lokatie;
        TTableOf<Tbl::Servkrs> &servKrs;
    };

    // Everything, in this order: reporters, default options, reporter fields, the system location,
    // system alarms, repairs.
    static void Write(const Views &views);

    static void WriteReporters(TTableOf<Tbl::REPORTER> &reporter);
    static void WriteDefaultOptions(TTableOf<Tbl::Optie> &optie);
    static void WriteReporterFields(TTableOf<Tbl::REPVELD> &repVeld);
    // The location the system alarms belong to. Without it the console's start-up repair takes
    // the system alarms for alarms of a deleted location, and its locations form has nothing to
    // show them under. Also written when a database is made.
    static void WriteSystemLocation(TTableOf<Tbl::Lokatie> &lokatie);
    static void WriteSystemAlarms(TTableOf<Tbl::Alarm> &alarm);
    // Fields of every alarm that must not stay empty, and the call delay that only an alarm with a
    // local output keeps.
    static void RepairAlarms(TTableOf<Tbl::Alarm> &alarm);
    static void RepairLocations(TTableOf<Tbl::Lokatie> &lokatie);
    // At least one serviceman for the engine's own faults, and a service group for the mains and
    // battery alarms of a channel, taken from the channel's serviceman.
    static void RepairSystemAlarms(TTableOf<Tbl::Alarm> &alarm, TTableOf<Tbl::Optie> &optie,
                                   TTableOf<Tbl::Servkrs> &servKrs);

    // A system alarm as it is inserted. Every one is of AlarmType 2 with LokaalAlarm 1,
    // AantalMensen 1 and no restore handling (status_rust, status_verwijder, rustmelding 0).
    struct SystemAlarm {
        int code; // Alarmcode
        QString description; // Omschrijving
        int operatorMessage; // Operatormelding
        int callOut; // Oproep
        int showStatus; // status_tonen
    };
    static const QList<SystemAlarm> &SystemAlarms();

    // The anonymous operator, whom a login falls back to when it is cancelled or not completed.
    static constexpr const char *AnonymousOperator = "--";
    // Written when a database is made, not at every start: into an Operator.DB without rows, the
    // anonymous operator as number 1, with no rights and an empty password stored as every
    // password is. A table that has rows is the site's own and is left as it is. True when the
    // row was written.
    static bool WriteAnonymousOperator(TTableOf<Tbl::Operator> &operators);
    // Written when a database is made, not at every start: into a dde.DB without rows, the open
    // interface settings of a new site. Without the row no alarm that comes in is processed here
    // (ProcesAlarm), so a new site would ignore every alarm it is sent. Nothing is forwarded to an
    // outside client and no logbook line is sent to clients; ProcesAlarm is on. A table that has
    // rows is the site's own and is left as it is. True when the row was written.
    static bool WriteOpenInterfaceSettings(TTableOf<Tbl::dde> &dde);

    // What the message item of a reporter tells: digits only, a text, or the spoken message.
    enum class ReporterKind { NumericPager, TextPager, Speech };
    // A reporter an installation ships with besides the speech reporter over GSM and the test
    // interface: the pagers and text services 1 to 7 and the speech reporter over PSTN, 9, named
    // as the options form names them.
    struct ShippedReporter {
        int id; // ReporterID
        QString name; // ReporterNaam
        ReporterKind kind;
        int deviceKind; // the device's kind of call: the value of the "Melden naar:" field (screen 3)
        int prefered; // Prefered: 1 PSTN, 2 GSM
        int backup; // Backup
    };
    static const QList<ShippedReporter> &ShippedReporters();
    // Written when a database is made, not at every start: into a REPORTER.DB without rows, the
    // shipped reporters, each with the reporter fields of its kind in REPVELD.DB (only for a
    // reporter that has none there). Without them a new site has nothing but speech and the test
    // interface to give a serviceman, and no form makes a reporter. A table that has rows is the
    // site's own and is left as it is. True when the rows were written.
    static bool WriteShippedReporters(TTableOf<Tbl::REPORTER> &reporter, TTableOf<Tbl::REPVELD> &repVeld);
};
