#pragma once
// The rows the engine writes at every start, right after its data module has opened the tables:
// the speech and test reporters with their reporter fields, default options, and the system
// alarms of location 9999 through which the engine reports its own faults as ordinary alarms;
// then repairs of fields of existing alarm and location rows.
//
// A row is inserted only when its key is missing: a row an operator deleted comes back, and a
// value an operator changed stays, except where a repair sets it at every start. Every function
// works on the view it is given, whatever its index, and leaves it open or closed as it found it.
// Errors of the store propagate; the data module turns them into its "Unable to link table" end.

#include <QList>
#include <QString>

class TTable;

class BuiltinRows {
public:
    static constexpr int SystemLocation = 9999;
    static constexpr int SystemAlarmType = 2;

    // The views the start-up writes through, by table.
    struct Views {
        TTable &reporter; // REPORTER.DB
        TTable &optie; // Optie.DB
        TTable &repVeld; // REPVELD.DB
        TTable &alarm; // Alarm.DB
        TTable &lokatie; // Lokatie.DB
        TTable &servKrs; // Servkrs.DB
    };

    // Everything, in this order: reporters, default options, reporter fields, system alarms, repairs.
    static void Write(const Views &views);

    static void WriteReporters(TTable &reporter);
    static void WriteDefaultOptions(TTable &optie);
    static void WriteReporterFields(TTable &repVeld);
    static void WriteSystemAlarms(TTable &alarm);
    // Fields of every alarm that must not stay empty, and the call delay that only an alarm with a
    // local output keeps.
    static void RepairAlarms(TTable &alarm);
    static void RepairLocations(TTable &lokatie);
    // At least one serviceman for the engine's own faults, and a service group for the mains and
    // battery alarms of a channel, taken from the channel's serviceman.
    static void RepairSystemAlarms(TTable &alarm, TTable &optie, TTable &servKrs);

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
    static bool WriteAnonymousOperator(TTable &operators);
};
