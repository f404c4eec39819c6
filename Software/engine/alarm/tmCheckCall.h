#pragma once
// The check-call machine: every two seconds it turns each call row that waits to be called into a
// job of the call-out queue (Statcomm.DB), makes a job again whose row still waits after a failed
// delivery or after the job went missing, and turns each restore message that is due into a
// restore job. The channel machines take the jobs.

#include <functional>

class TTable;
class tKuvTimeMachine;

struct TCheckCallViews {
    TTable *statOpr = nullptr; // Statopr.DB, the call rows (closed and reopened every pass)
    TTable *alarm = nullptr; // Alarm.DB by Lokatiecode;Alarmcode
    TTable *alarmBySys = nullptr; // Alarm.DB by AlarmSysNr
    TTable *servMan = nullptr; // Servman.DB by ServicemanNummer
    TTable *statComm = nullptr; // Statcomm.DB
    TTable *statRust = nullptr; // StatRust.DB by AlarmSysNr;ServiceManNr
};

// A restore job starts with this many delivery attempts.
constexpr int kRestoreAttempts = 3;

class TCheckCall {
public:
    explicit TCheckCall(const TCheckCallViews &views) : m_v(views) { }

    // The hub's speech-retry flag (option 21 field 1 at least 1), read when the machines start.
    std::function<bool()> speechRetry;
    // The main form's stop flag and module line.
    std::function<bool()> stopping;
    std::function<void(int module)> unregisterModule;

    // The machine's start-up routine: nothing to prepare.
    void CheckCallInit() { }
    // One pass; the DoState of the machine.
    void CheckCallMachine(tKuvTimeMachine *machine);
    // The pass itself (tests call it directly).
    void Pass();

private:
    bool JobExists(int priority, int alarmNumber, int serviceman);
    void CallJobs();
    void RestoreJobs();

    TCheckCallViews m_v;
};
