#pragma once
// The check-call machine: every two seconds it turns each call row that waits to be called into a
// job of the call-out queue (Statcomm.DB), makes a job again whose row still waits after a failed
// delivery or after the job went missing, and turns each restore message that is due into a
// restore job. The channel machines take the jobs.

class TCommHubLink;
class TModuleList;
#include "TypedTables.h"
class tKuvTimeMachine;

struct TCheckCallViews {
    TTableOf<Tbl::Statopr> *statOpr = nullptr; // the call rows (closed and reopened every pass)
    TTableOf<Tbl::Alarm> *alarm = nullptr; // by Lokatiecode;Alarmcode
    TTableOf<Tbl::Alarm> *alarmBySys = nullptr; // by AlarmSysNr
    TTableOf<Tbl::Servman> *servMan = nullptr; // by ServicemanNummer
    TTableOf<Tbl::Statcomm> *statComm = nullptr;
    TTableOf<Tbl::StatRust> *statRust = nullptr; // by AlarmSysNr;ServiceManNr
};

// A restore job starts with this many delivery attempts.
constexpr int kRestoreAttempts = 3;

class TCheckCall {
public:
    // hub: the speech-retry option, read by the hub when it starts the machines; modules: the
    // machine's module line and the engine's stop flag. Both outlive the machine.
    TCheckCall(const TCheckCallViews &views, TCommHubLink &hub, TModuleList &modules)
        : m_v(views), m_hub(hub), m_modules(modules)
    { }

    // One pass; the DoState of the machine.
    void CheckCallMachine(tKuvTimeMachine *machine);
    // The pass itself (tests call it directly).
    void Pass();

private:
    bool JobExists(int priority, int alarmNumber, int serviceman);
    void CallJobs();
    void RestoreJobs();

    TCheckCallViews m_v;
    TCommHubLink &m_hub;
    TModuleList &m_modules;
};
