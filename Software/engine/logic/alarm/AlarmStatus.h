#pragma once
// The alarm status list (statalrm.DB) that the console shows: one row per alarm occurrence, saying
// whether its call-out runs or has ended and whether its input has returned to rest. Written when
// a call-out starts and ends and when a restore arrives; each write also tidies the rows of the
// same alarm.

#include <QString>

#include "TypedTables.h"

namespace StatMeld {
constexpr int None = 0;
constexpr int Running = 1; // call-out running
constexpr int AwaitingRest = 2; // call-out ended, waiting for the return to rest
constexpr int Ended = 3; // call-out ended
constexpr int AtRest = 4; // returned to rest
} // namespace StatMeld

// What an update means: a call-out started (1..254), ended (255), or the alarm's restore.
namespace AlarmStatusEvent {
constexpr int Restore = -1;
constexpr int Ended = 255;
} // namespace AlarmStatusEvent

struct TOpties {
    int alarmCode = 0;
    int location = 0;
    QString Omschrijving;
    bool show = false; // status_tonen
    bool showRestores = false; // status_rust
    bool remove = false; // status_verwijder
};

struct TAlarmStatusViews {
    TTableOf<Tbl::statalrm> *statAlarm = nullptr;
    TTableOf<Tbl::Alarm> *alarm = nullptr; // by Lokatiecode;Alarmcode
};

// False, with the options cleared, when the definition does not exist.
bool ReadAlarmStatusOptions(TTableOf<Tbl::Alarm> &alarm, int alarmCode, int location, TOpties &options);

// True when rows were written.
bool UpdateAlarmStatus(const TAlarmStatusViews &v, int alarmCode, int alarmNumber, int state, int location,
                       const QString &oiText, int alarmSysNr);
