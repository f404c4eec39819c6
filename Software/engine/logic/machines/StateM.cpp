/*
 * Drives a worker machine through its steps: Start() clears the child list, sets the machine to
 * free itself once it ends and resumes it. Each pass runs one step and queues the next unless that
 * step asked to sleep. WakeUp() records the reason, drops the sleep request and queues a pass. On
 * termination the machine leaves the watchdog, then its parent's list, then stops its own
 * children, in that order.
 */
#include "StateM.h"

#include "Watchdog.h"

#include <utility>

TStatemachine::TStatemachine(TKuvComm *comm, TStatemachine *parent, TWatchdog *watchdog, int id)
    : m_comm(comm), m_parent(parent), m_watchdog(watchdog), m_id(id)
{ }

TStatemachine::~TStatemachine() = default;

TWatchdog *TStatemachine::Watchdog() const { return m_watchdog.data(); }

void TStatemachine::Step() { RunState(); }

bool TStatemachine::Start()
{
    m_children.clear();
    SetFreeOnTerminate(true);
    Resume();
    return true;
}

void TStatemachine::Execute()
{
    Step();
    // Set after the step, so a time-critical priority raised by a stop wake-up lasts only the step
    // that handles it.
    SetPriority(QThread::HighestPriority);
    // A step that slept queues nothing: only a WakeUp(), from the watchdog's deadline or
    // elsewhere, brings the next pass.
    if (!m_sleep)
        QueuePass();
}

void TStatemachine::WakeUp(int reason)
{
    m_wakeReason = reason;
    if (reason == WakeReasons::Stop)
        SetPriority(QThread::TimeCriticalPriority);
    m_sleep = false;
    QueuePass();
}

void TStatemachine::SleepFor(int ms)
{
    m_sleep = true;
    // SleepOneTick() passes -1, a deadline already passed, so the next deadline tick wakes it. For
    // an unregistered machine the watchdog finds no entry and sets nothing, so only an explicit
    // WakeUp() ends the sleep.
    if (m_watchdog)
        m_watchdog->SetWakeTime(m_id, ms);
}

bool TStatemachine::RemoveChild(int id)
{
    for (qsizetype i = 0; i < m_children.size(); ++i) {
        TStatemachine *child = m_children.at(i);
        // Freed children show up as null and are skipped; they stay in the list.
        if (!child || child->Id() != id)
            continue;
        // A top-level machine only forgets the child; a nested machine stops it as well.
        if (!child->Terminated() && m_parent) {
            child->Terminate();
            child->WakeUp(WakeReasons::Stop);
        }
        // Only the first entry with this id is removed.
        m_children.removeAt(i);
        return true;
    }
    return false;
}

void TStatemachine::StopChildren()
{
    // The list is emptied first; the children end later, in their own passes, and then find
    // nothing of theirs left here.
    const QList<QPointer<TStatemachine>> children = std::exchange(m_children, {});
    for (TStatemachine *child : children) {
        if (!child)
            continue;
        child->Terminate();
        child->WakeUp(WakeReasons::Stop);
    }
}

void TStatemachine::Receive(const QString &) { }

void TStatemachine::MachineTerminated()
{
    // The watchdog entry goes first, so no deadline or count wakes a machine that is ending.
    if (m_watchdog)
        m_watchdog->UnregisterMachine(m_id);
    if (m_parent)
        m_parent->RemoveChild(m_id);
    StopChildren();
}
