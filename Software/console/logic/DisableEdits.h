#pragma once
// Switching one alarm definition off for some minutes and on again, and the stop of the engine's
// running call-out of that alarm: what the disabling dialog and the locations form's panel change
// in Alarm.DB, statopr.DB and statcomm.DB. The disabling lives in the alarm row (DisableDuration,
// DisableActive, DisableUntil); the engine ignores the alarm's reports until DisableUntil has passed.

#include "KuvTables.h"
#include "TypedTables.h"

#include <QDateTime>

class TdmKuv;

class TDisableEdits {
public:
    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 999;
    // The call state the engine reads as "stop this call-out".
    static constexpr int kStopCallOut = 255;

    // Stops the engine's call-out of the alarm (location, alarm) in its tables: the alarm's call rows
    // go to the stop state and their line jobs belong to no alarm any more.
    static void StopAlarmCallOut(TdmKuv &dm, int lokatiecode, int alarmcode);

    // The steps on the current row of an alarm view (the console's views, with or without their
    // calculated fields). Disable and Restore log the operator's event.
    // Stores the end of the disabling (now plus the row's minutes), stops the call-out; the end time.
    template <class AlarmView>
    static QDateTime Disable(TdmKuv &dm, AlarmView &alarm);
    template <class AlarmView>
    static void Restore(TdmKuv &dm, AlarmView &alarm);
    // Ends a disabling whose end time has passed; true when the row is (now) enabled.
    template <class AlarmView>
    static bool EndWhenExpired(AlarmView &alarm);
    // The minutes a disabling of the alarm lasts.
    template <class AlarmView>
    static void SetMinutes(AlarmView &alarm, int minutes);
};
