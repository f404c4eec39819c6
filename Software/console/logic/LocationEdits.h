#pragma once
// What the locations form changes in LOKATIE.DB, ALARM.DB and Stat24u.DB, by the keys of the rows
// the form shows: a location's fields, a new location once it has its code and name, the guarded
// delete of a location with all its alarms, an alarm's fields, a new alarm with its defaults once it
// has its code and description, its delete, its 24-hour check row, and the repair step that fills in
// what the engine relies on. Each step opens cursors of its own and takes the rows the form read:
// a row that another program deleted or changed since is refused (ERowGone, ERowChanged) and
// nothing of the step is written.

#include "KeyedRow.h"
#include "KuvTables.h"
#include "OutputsRow.h"
#include "TypedTables.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

class TdmKuv;

using TLocationRow = TKeyedRow<Tbl::Lokatie>;
using TAlarmRow = TKeyedRow<Tbl::Alarm>;

// A location the operator is making: kept in the form until it has its code and its name.
struct TNewLocation {
    int code = 0;
    QString name, adres, plaats, telNumLokatie, telNumMelder, memo;
    QVariant typeMelder;
};

// A choice of a lookup list: what it shows and the value it stores.
struct TLookupChoice {
    QString text;
    QVariant value;
};

class TLocationEdits {
public:
    // The location of the system's own alarms: never deleted, and it gets no alarms from the form.
    static constexpr int kSystemLocation = 9999;
    // The alarm kind with a 24-hour check row.
    static constexpr int kKind24Hour = 3;
    static constexpr int kNoMail = -1;
    static constexpr int kMinPeople = 1;
    static constexpr int kMaxPeople = 99;
    // The minutes of a call delay and a disabling that a definition without them gets.
    static constexpr int kDefaultMinutes = 5;

    // --- Locations --------------------------------------------------------------------------------
    // Every location, by name.
    static std::vector<TLocationRow> LocationsByName(TDatabase &db);
    static bool LocationExists(TDatabase &db, int code);
    // Stores the whole new location with the operator's event, both or neither. A code that another
    // location took meanwhile throws (EDBEngineError) and leaves the table as it was.
    static TLocationRow AddLocation(TdmKuv &dm, const TNewLocation &values);
    // Whether an alarm of the location has an entry in the logbook, as the database is now.
    static bool AlarmsInLogbook(TDatabase &db, int code);

    enum class TDeleteOutcome { Deleted, SystemLocation, InLogbook };
    // The shown location with all its alarms and the operator's event, all or nothing. Refused for
    // the system location and for a location one of whose alarms is in the logbook.
    static TDeleteOutcome DeleteLocation(TdmKuv &dm, const TLocationRow &shown);

    // --- Alarm definitions ------------------------------------------------------------------------
    // The location's alarms, by alarm code.
    static std::vector<TAlarmRow> AlarmsOf(TDatabase &db, int location);
    static bool AlarmCodeTaken(TDatabase &db, int location, int code);
    // Stores a whole new alarm of the location with its defaults (kind 2, the operator's message,
    // the local alarm station, no call-out, shown in the status list, one person, the first service
    // group) and the operator's event, both or neither. A code the location has already throws.
    static TAlarmRow AddAlarm(TdmKuv &dm, int location, int code, const QString &description);
    // The operator's message choice, counted from 0 (-1: none chosen), stored when chosen. With the
    // first choice (no message) or none, the local alarm station handles the alarm; `forced` tells
    // whether that switched its local alarm choice to the first. The row as stored.
    static TAlarmRow StoreOperatorMessage(TDatabase &db, const TAlarmRow &alarm, int index, bool &forced);
    // The alarm's kind with its 24-hour check row, in one write.
    static TAlarmRow StoreKind(TDatabase &db, const TAlarmRow &alarm, int kind);
    // The shown alarm with its 24-hour check row and the operator's event, all or nothing. Refused
    // (false) for the system location's alarms.
    static bool DeleteAlarm(TdmKuv &dm, const TAlarmRow &alarm);
    // The alarm's 24-hour check row: present (and checked) for kind 3, gone for any other kind.
    static void Sync24Hour(TDatabase &db, int location, int alarmcode, int alarmType);
    // Drops the 24-hour check rows of alarms that are gone or are no longer of kind 3; an error is
    // logged and leaves the rest as they are.
    static void Check24u(TdmKuv &dm);

    // The repair step: the alarm brought up to date with the defaults the engine relies on: a mail
    // profile or none, the local output and disabling fields, a service group and a number of people
    // in range; one write by key. An unreadable list of outputs is logged and leaves the local output
    // as it was. The row as stored.
    static TAlarmRow RepairAlarm(TdmKuv &dm, const TAlarmRow &alarm);
    // The location's maintenance flag, when it has none. The row as stored.
    static TLocationRow RepairLocation(TDatabase &db, const TLocationRow &location);

    // --- What the form's lists offer --------------------------------------------------------------
    static std::vector<TLookupChoice> Devices(TDatabase &db);
    // By name.
    static std::vector<TLookupChoice> ServiceGroups(TDatabase &db);
    static std::vector<TLookupChoice> MailProfiles(TDatabase &db);
    static std::vector<TLookupChoice> LocalInterfaces(TDatabase &db);
    static std::vector<TOutputsRow> OutputsOf(TDatabase &db, int localId);
    // The console's speech engine setting, when there is one.
    static std::optional<int> SpeechEngine(TDatabase &db);
};
