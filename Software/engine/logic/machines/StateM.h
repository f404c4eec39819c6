#pragma once
// The sleeping and waking step machine of the engine's workers (the channel machines and the
// printer). A machine does one piece of work per step and then sleeps until something wakes it
// with a reason: its deadline or count at the watchdog, its own queue, a received line, a stop.
//
// Every step runs on the main thread as a queued event, never inside the caller of WakeUp():
//   - a step that ends without SleepFor() or SleepOneTick() is followed at once by the next one;
//   - a WakeUp() that arrives during a step clears that step's sleep request, so the next step
//     follows at once: a wake-up is never lost between the request and the sleep.
//
// A subclass implements RunState() (one step of its own state machine) and, when it likes,
// Step(); it registers at the watchdog itself when it wants to be supervised:
//
//   class PrintThread : public TStatemachine {
//       Q_OBJECT
//   public:
//       PrintThread(TKuvComm *comm, TWatchdog *watchdog) : TStatemachine(comm, nullptr, watchdog, 3) {}
//   protected:
//       void RunState() override { /* one step */ SleepOneTick(); }
//   };

#include "Kuv_Thread.h"

#include <QList>
#include <QPointer>
#include <QString>

class TKuvComm;
class TWatchdog;

// Why a machine was woken, as WakeReason() tells its next step. 4 is not used.
namespace WakeReasons {
constexpr int Stop = 0;
constexpr int Deadline = 1;
constexpr int Message = 2; // a queued command, a text to print
constexpr int CountOut = 3; // the watchdog count ran out
constexpr int LineReceived = 5;
} // namespace WakeReasons

class TStatemachine : public KuvThread {
    Q_OBJECT
public:
    TStatemachine(TKuvComm *comm, TStatemachine *parent, TWatchdog *watchdog, int id);
    ~TStatemachine() override;

    TKuvComm *Comm() const { return m_comm; }
    TWatchdog *Watchdog() const;
    TStatemachine *ParentMachine() const { return m_parent; }
    // The key under which the watchdog knows the machine: channel machines 11 to 20, the printer 3.
    int Id() const { return m_id; }
    int WakeReason() const { return m_wakeReason; }
    bool SleepRequested() const { return m_sleep; }

    // One step. The default runs RunState(): steps already run on the main thread.
    virtual void Step();
    // One step of the machine's own work; ends with SleepFor() or SleepOneTick() to wait.
    virtual void RunState() = 0;
    // Empties the child list and starts the machine's steps; the machine frees itself once it
    // has ended. True when the machine could be made ready.
    virtual bool Start();
    // Terminates and stops (reason 0) every child and empties the list.
    virtual void StopChildren();
    // True when a child with this id was in the list; it is removed in every case, and also
    // stopped when it still runs and this machine is itself a child.
    virtual bool RemoveChild(int id);
    // A line for the machine; nothing happens here.
    virtual void Receive(const QString &line);

    // Stores the reason and clears the sleep request; the next step follows as a queued event.
    // Reason 0 is the stop: with the machine terminated, it ends without another step.
    void WakeUp(int reason);
    void WakeOnDeadline() { WakeUp(WakeReasons::Deadline); }
    void WakeOnCountOut() { WakeUp(WakeReasons::CountOut); }

    // Sleep after this step until woken, at the latest ms milliseconds from now (the watchdog's
    // deadline; only a registered machine gets one). SleepOneTick(): until the next deadline tick.
    void SleepFor(int ms);
    void SleepOneTick() { SleepFor(-1); }

protected:
    void Execute() override;
    void DoTerminate() override { MachineTerminated(); }
    // A step machine tries again at the next deadline tick; one that keeps failing stops
    // reporting to the watchdog, whose count then acts.
    void StepFailed() override { SleepOneTick(); }
    // The end of the run: off the watchdog, out of the parent's list, children stopped.
    void MachineTerminated();

    // No machine is made with children; a subclass that nests machines adds them here.
    QList<QPointer<TStatemachine>> m_children;

private:
    TKuvComm *m_comm;
    QPointer<TStatemachine> m_parent;
    QPointer<TWatchdog> m_watchdog; // a watchdog freed before the machine is simply gone
    int m_id;
    int m_wakeReason = WakeReasons::Deadline;
    bool m_sleep = false;
};
