#pragma once
// What the locations form changes in LOKATIE.DB, ALARM.DB and Stat24u.DB: a location's fields, a new
// location, the guarded delete of a location with all its alarms, an alarm's fields, a new alarm with
// its defaults, its delete, its 24-hour check row, and the repair step that fills in what the engine
// relies on. Each works on the form's views (the data module's tblLokatie and tblAlarm), whose
// current rows are the shown location and alarm.

#include "ConsoleViews.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QVariant>

class TdmKuv;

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
    // One field of the current location; nothing when there is none. A refused write (a code that
    // another location has) leaves the row as it was and throws.
    static void StoreLocation(TTableOf<Tbl::Lokatie> &lokatie, TTableField<Tbl::Lokatie> field, const QVariant &value);
    // A new location under the code, as the current row. A refused code leaves the table as it was
    // and throws.
    static void NewLocation(TTableOf<Tbl::Lokatie> &lokatie, int code);
    // Whether an alarm of the location has an entry in the logbook, as the database is now.
    static bool AlarmsInLogbook(TdmKuv &dm, int code);

    enum class TDeleteOutcome { Deleted, SystemLocation, InLogbook };
    // The location with all its alarms and the operator's event, all or nothing. Refused for the
    // system location and for a location one of whose alarms is in the logbook.
    static TDeleteOutcome DeleteLocation(TdmKuv &dm, TTableOf<Tbl::Lokatie> &lokatie, int code);

    // --- Alarm definitions ------------------------------------------------------------------------
    static bool HasAlarm(TAlarmView &alarm);
    // One field of the current alarm; nothing when there is none. A refused write (an alarm code the
    // location has already) leaves the row as it was and throws.
    static void StoreAlarm(TAlarmView &alarm, TTableField<Tbl::Alarm> field, const QVariant &value);
    // A new alarm of the location as the current row, without a code yet: kind 2, the operator's
    // message, the local alarm station, call-out, shown in the status list, one person, the first
    // service group. A refused row leaves the table as it was and throws.
    static void NewAlarm(TAlarmView &alarm, int location, TTableOf<Tbl::Servgrp> &groups);
    // The operator's message choice, counted from 0 (-1: none chosen), stored when chosen. With the
    // first choice (no message) or none, the local alarm station handles the alarm: true when that
    // switched its local alarm choice to the first.
    static bool StoreOperatorMessage(TAlarmView &alarm, int index);
    // The current alarm, an edit of it that was not stored dropped first. Refused (false) for the
    // system location's alarms; nothing when there is none.
    static bool DeleteAlarm(TAlarmView &alarm);
    // The alarm's 24-hour check row: present (and checked) for kind 3, gone for any other kind.
    static void Sync24Hour(TdmKuv &dm, int location, int alarmcode, int alarmType);
    // Drops the 24-hour check rows of alarms that are gone or are no longer of kind 3; an error is
    // logged and leaves the rest as they are.
    static void Check24u(TdmKuv &dm);

    // The repair step: the current alarm (when it belongs to the location) and the location brought up
    // to date with the defaults the engine relies on: a mail profile or none, the local output and
    // disabling fields, a service group and a number of people in range, the maintenance flag. Each
    // part goes on after an error in another, which is logged.
    static void Repair(TdmKuv &dm, TAlarmView &alarm, TTableOf<Tbl::Lokatie> &lokatie, int location);

private:
    static void RepairMail(TAlarmView &alarm);
    static void RepairLocalAndDisabling(TdmKuv &dm, TAlarmView &alarm, int location);
    static void RepairServiceGroupAndLocation(TdmKuv &dm, TAlarmView &alarm, TTableOf<Tbl::Lokatie> &lokatie,
                                              int location);
};
