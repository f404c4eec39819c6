#pragma once
// Switching one alarm definition off for some minutes and on again, and the stop of the engine's
// running call-out of that alarm: what the disabling dialog and the locations form's panel change
// in Alarm.DB, statopr.DB and statcomm.DB. The disabling lives in the alarm row (DisableDuration,
// DisableActive, DisableUntil); the engine ignores the alarm's reports until DisableUntil has passed.
//
// A form keeps the alarm it shows by its key (AlarmSysNr) and hands that row here: every step writes
// that row alone, and only while it still holds what the form showed. Other programs delete and
// change alarms while a form is open; a step on a row that is no longer as shown writes nothing.

#include "KeyedRow.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QDateTime>

#include <concepts>
#include <optional>

class TdmKuv;

// An alarm with its location, as the disabling dialog shows them.
struct TDisableTarget {
    TKeyedRow<Tbl::Alarm> alarm;
    TKeyedRow<Tbl::Lokatie> location;
};

class TDisableEdits {
public:
    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 999;
    // The call state the engine reads as "stop this call-out".
    static constexpr int kStopCallOut = 255;

    // The alarm the operator sees, kept by its key (AlarmSysNr). Disable stores the end of the
    // disabling (now plus the row's minutes), stops the engine's running call-out of that alarm and
    // logs the operator's event, in one transaction; Restore ends it likewise. Both throw ERowGone /
    // ERowChanged (nothing written) when the alarm row is not as shown, ERowGone too when the alarm's
    // location is gone. They return the alarm row as written.
    static TKeyedRow<Tbl::Alarm> Disable(TdmKuv &dm, const TKeyedRow<Tbl::Alarm> &shown);
    static TKeyedRow<Tbl::Alarm> Restore(TdmKuv &dm, const TKeyedRow<Tbl::Alarm> &shown);
    // Ends a disabling whose end time has passed; the row as it is now, std::nullopt when it is gone.
    static std::optional<TKeyedRow<Tbl::Alarm>> EndWhenExpired(TDatabase &db, const TKeyedRow<Tbl::Alarm> &shown);
    // The minutes a disabling of the alarm lasts (kMinMinutes..kMaxMinutes); refused as Disable is.
    static TKeyedRow<Tbl::Alarm> SetMinutes(TDatabase &db, const TKeyedRow<Tbl::Alarm> &shown, int minutes);

    // The alarm of the key and its location as they are now; nothing when either is gone.
    static std::optional<TDisableTarget> Find(TDatabase &db, int alarmSysNr);
    // The alarm that the location's alarm code names, and the location, likewise.
    static std::optional<TDisableTarget> Find(TDatabase &db, int lokatiecode, int alarmcode);
    // As Find, but ERowGone when the alarm or its location is gone.
    static TDisableTarget Target(TDatabase &db, int alarmSysNr);
    static TDisableTarget Target(TDatabase &db, int lokatiecode, int alarmcode);

    // Stops the engine's call-out of the alarm (location, alarm) in its tables: the alarm's call rows
    // go to the stop state and their line jobs belong to no alarm any more. In the caller's
    // transaction when one is open.
    static void StopAlarmCallOut(TDatabase &db, int lokatiecode, int alarmcode);

    // The steps on the current row of an alarm view (the console's views, with or without their
    // calculated fields). Disable and Restore log the operator's event.
    // Stores the end of the disabling (now plus the row's minutes), stops the call-out; the end time.
    template <class AlarmView>
    requires std::derived_from<AlarmView, TTable>
    static QDateTime Disable(TdmKuv &dm, AlarmView &alarm);
    template <class AlarmView>
    requires std::derived_from<AlarmView, TTable>
    static void Restore(TdmKuv &dm, AlarmView &alarm);
    // Ends a disabling whose end time has passed; true when the row is (now) enabled.
    template <class AlarmView>
    static bool EndWhenExpired(AlarmView &alarm);
    // The minutes a disabling of the alarm lasts.
    template <class AlarmView>
    static void SetMinutes(AlarmView &alarm, int minutes);
};
