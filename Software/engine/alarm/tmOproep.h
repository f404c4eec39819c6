#pragma once
// The call-out engine: takes every numbered alarm from its master row in Statopr.DB to its end.
// It decides from the alarm definition whether and how to call out, finds the servicemen of the
// alarm's group who are on duty, makes one call row per serviceman to call, watches acceptance
// time-outs and failed deliveries, calls the next serviceman, escalates urgent alarms to the second
// line, raises the local alarm station and the operator report, and at the end logs and deletes the
// alarm's rows. It calls nobody itself: the check-call machine turns call rows into jobs and the
// channel machines deliver them.
//
// One row of Statopr.DB per tick of its 50 ms timer machine; every row is visited, call rows too.

#include "AlarmStatus.h"
#include "ServicemanDuty.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TKuvData;
class TLogbookQueue;
class TTable;
class tKuvTimeMachine;

// Master states, with the names the machine shows.
namespace OproepState {
constexpr int New = 0;
constexpr int Initialize = 1;
constexpr int DelayStart = 2;
constexpr int DelayedActive = 3;
constexpr int Alarm = 10;
constexpr int Oproep = 11;
constexpr int WachtResponse = 12;
constexpr int Volgende = 13;
constexpr int Urgent = 20;
constexpr int TweedeLijn = 21;
constexpr int WachtRespUrgent = 22;
constexpr int VolgendeUrgent = 23;
constexpr int VolgendeTweedeLn = 24;
constexpr int OproepBeschikbaar = 30;
constexpr int WachtOperator = 254;
constexpr int EindeOproep = 255;
QString Text(int state);
} // namespace OproepState

// Call row states.
namespace CallState {
constexpr int ToCall = 10;
constexpr int Called = 11;
constexpr int Accepted = 12;
constexpr int NotAnswered = 13;
constexpr int Finished = 14;
} // namespace CallState

// RetryCounter of a call that was not answered in time.
constexpr int kNotAnsweredMark = 15;
// An alarm older than this is ended with its system alarm.
constexpr int kMaxCallOutDays = 7;

// What the engine needs of the parts around it; the engine object fills these in.
struct TOproepHooks {
    std::function<int(const QString &message)> processAlarm;
    std::function<void(int alarmSysNr)> deleteRestoreMessages;
    std::function<void(int alarmSysNr, int serviceman, int logNumber, const QString &text)> storeRestoreMessage;
    std::function<int()> nextLogNumber;
    std::function<void(int logNumber, int state, int mailId)> updateMailLog;
    std::function<void()> raiseLocalAlarm; // the local alarm station's alarm
    std::function<void(const QDateTime &utc)> heartbeat; // the hub's call-out heartbeat
    std::function<bool()> stopping; // the main form's stop flag
    std::function<void(int module)> unregisterModule;
};

class TOproep {
public:
    // logbook: where the call-out's entries are queued; it outlives the machine.
    TOproep(TKuvData &data, TLogbookQueue &logbook);

    TOproepHooks hooks;

    // Each time the hub starts the machines: the rounds factor from the command line ("/r:nn"),
    // and rows without an alarm number are removed.
    void OproepInit(const QStringList &arguments);
    // The DoState of the call-out machine: one row per call.
    void OproepTick(tKuvTimeMachine *machine);
    // One step of an alarm; returns the name of the master's state after the step (empty when the
    // alarm has no master row).
    QString OproepStep(int logNumber, int alarmNumber);

    int RoundsFactor() const { return m_rounds; }

    // Raise or lower the State counter of the outputs at an address of a local interface.
    void OutputActivate(int localId, const QString &address);
    void OutputRelease(int localId, const QString &address);

private:
    struct Master;
    struct Definition;
    class Step;
    friend class Step;

    void DeleteRowsWithoutNumber();
    void CancelEdits();
    void DetachJobs(int alarmNumber);
    bool EnforceAgeLimit();
    void RaiseSystemAlarm(const QString &message);

    TKuvData &m_data;
    TLogbookQueue &m_logbook;
    TTable &m_walk; // the machine's own view of Statopr.DB
    TTable &m_rows; // the alarm's rows within a step
    TDutyViews m_duty;
    TAlarmStatusViews m_status;
    int m_rounds = 4;
    bool m_haveLast = false;
    int m_lastNumber = 0;
    int m_lastRecNr = 0;
    QString m_lastStateName;
    // The database's data version at the last look that found the table empty; -1 when the
    // last look found rows.
    qint64 m_emptyAtVersion = -1;
};
