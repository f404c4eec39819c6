#pragma once
// The watchdog of the worker machines. For each registered machine it keeps a wake-up deadline
// and a supervision count:
//   - DeadlineTick (every period, 10 ms at the hub) wakes each machine whose deadline has passed
//     (reason 1), or lies more than 10 minutes ahead because the clock was set back; the
//     deadline then becomes "next tick", so a machine is woken at every tick until it sets a new
//     one. That also makes good a wake-up that a machine might have missed.
//     While no machine is registered the deadline timer rests; a registration starts it again.
//     Between deadlines it sleeps: its next tick comes at the earliest deadline (at least one
//     period, at most a second ahead, so that a change of the clock is still noticed in time),
//     and a deadline set sooner than that brings the tick forward.
//   - CountTick (every second) counts each machine's count down. Above 0 it is quiet; from 0 to
//     -10 the machine is woken once a second (reason 3); at -11 the watchdog fails: it logs
//     "Watchdog Failed: " and the machine, raises the fail event, and at the next second runs the
//     restart event instead of counting. -25 is disarmed and never changes.
//     A count of 5 thus gives five quiet seconds, eleven wakes, and the failure at the 17th tick.

#include "StateM.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TKuvComm;
class TTvxTimer;

using TWatchdogEvent = std::function<void()>;

class TWatchdog : public QObject {
    Q_OBJECT
public:
    static constexpr int kDisarmed = -25;
    static constexpr int kFailCount = -11;
    static constexpr int kLastCountOut = -10;
    static constexpr int kCountPeriodMs = 1000;
    static constexpr qint64 kClockSetBackMs = 10 * 60 * 1000;
    static constexpr int kLongestDeadlineSleepMs = 1000;

    // Both timers run from here on: the count timer every second, the deadline timer every
    // deadlinePeriodMs.
    TWatchdog(TKuvComm *comm, int deadlinePeriodMs, QObject *parent = nullptr);
    ~TWatchdog() override;

    // The machine starts with this count, a deadline of "next tick" and a last sleep of 0.
    void RegisterMachine(TStatemachine *machine, int startCount);
    void UnregisterMachine(int id);
    int MachineCount() const { return int(m_machines.size()); }
    void SetWatchCount(int id, int count);
    // The machine's deadline becomes now plus ms; -1 wakes it at the next tick.
    void SetWakeTime(int id, int ms);
    // The count of a registered machine; kDisarmed for an id that is not registered.
    int WatchCount(int id) const;

    // The timers' handlers; public so that tests can call them without the timers.
    void DeadlineTick();
    void CountTick();
    void RestartTick();
    // Logs the failure of this machine ("unknown" for none), raises the fail event and makes
    // the next count tick the restart.
    void KillThemAll(TStatemachine *failed);
    QString FailedMachine() const { return m_failedMachine; }

    TWatchdogEvent OnFail;
    TWatchdogEvent OnRestart;

    TTvxTimer *CountTimer() const { return m_countTimer.get(); }
    TTvxTimer *DeadlineTimer() const { return m_deadlineTimer.get(); }
    TKuvComm *Comm() const { return m_comm; }

private:
    struct Entry {
        QPointer<TStatemachine> machine;
        int id = 0;
        QDateTime deadline; // invalid: the next tick
        int count = kDisarmed;
        int lastSleepMs = 0;
    };
    Entry *Find(int id);
    const Entry *Find(int id) const;
    void DropFreedMachines();
    // The deadline timer's next tick no later than ms from now (at least one period ahead).
    void deadlineTickWithin(qint64 ms);
    qint64 msToEarliestDeadline(const QDateTime &now) const;
    void aimDeadlineTimer(const QDateTime &now);
    void aimDeadlineTimerAfterSteps();
    static QString MachineName(const TStatemachine *machine);
    // Runs a fail or restart event; its failure is logged and the watchdog goes on.
    void runEvent(const TWatchdogEvent &event, const QString &name);

    TKuvComm *m_comm;
    std::unique_ptr<TTvxTimer> m_countTimer;
    std::unique_ptr<TTvxTimer> m_deadlineTimer;
    std::vector<Entry> m_machines;
    QString m_failedMachine;
    bool m_deadlineResting = false; // the deadline timer stopped itself for want of machines
    bool m_aimQueued = false;
};
