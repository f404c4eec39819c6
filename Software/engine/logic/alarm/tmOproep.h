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

class TAlarmProcessing;
class TCommHubLink;
class TKuvData;
class TLogbookQueue;
class TMailNotification;
class TModuleList;
class TRestoreMessages;
#include "TypedTables.h"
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

// What the call-out is joined to; each one must be given.
struct TOproepLinks {
    // System alarms and the numbers of the logbook entries it makes.
    TAlarmProcessing &alarm;
    TRestoreMessages &restore;
    // The e-mail report's record of the alarm's call-out start and end.
    TMailNotification &mail;
    // The call-out's heartbeat, which the channel machines watch.
    TCommHubLink &hub;
    // Its module line, and the engine's stop flag.
    TModuleList &modules;
};

class TOproep {
public:
    // logbook: where the call-out's entries are queued; it and the links outlive the machine.
    TOproep(TKuvData &data, TLogbookQueue &logbook, TOproepLinks links);

    // The local alarm station's alarm, raised once the alarm's local-alarm delay has passed. The
    // station is a window: an engine that runs without windows has none, and then nothing sounds.
    std::function<void()> raiseLocalAlarm;

    // Each time the hub starts the machines: the rounds factor from the command line ("/r:nn"),
    // and rows without an alarm number are removed.
    void OproepInit(const QStringList &arguments);
    // The DoState of the call-out machine: one row per call.
    void OproepTick(tKuvTimeMachine *machine);
    // One step of an alarm; returns the name of the master's state after the step (empty when the
    // alarm has no master row).
    QString OproepStep(int alarmNumber);

    int RoundsFactor() const { return m_rounds; }

private:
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
    TOproepLinks m_links;
    TTableOf<Tbl::Statopr> &m_walk; // the machine's own view of the call rows
    TTableOf<Tbl::Statopr> &m_rows; // the alarm's rows within a step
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
