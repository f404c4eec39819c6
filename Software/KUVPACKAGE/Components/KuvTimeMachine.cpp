/*
 * Runs a step handler on a single-shot QTimer. Tick switches the machine off, runs the steps, and
 * switches it on again. When a step asked for Rest, Tick then stops the timer or rearms it for the
 * rest's deadline. Wake ends such a rest early by restarting the timer.
 */
#include "KuvTimeMachine.h"

#include <algorithm>
#include <stdexcept>

tKuvTimeMachine::tKuvTimeMachine(QObject *owner, TCreateEvent onCreate) : QObject(owner)
{
    m_timer.setSingleShot(true);
    if (onCreate)
        onCreate(owner);
    connect(&m_timer, &QTimer::timeout, this, &tKuvTimeMachine::Tick);
    m_stop = false;
}

void tKuvTimeMachine::SetInterval(int ms)
{
    m_interval = ms;
    if (m_enabled)
        m_timer.start(m_interval);
}

void tKuvTimeMachine::SetEnabled(bool on)
{
    m_enabled = on;
    m_resting = false;
    if (on)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void tKuvTimeMachine::Wake(int delayMs)
{
    m_restAsked = false;
    if (!m_resting)
        return;
    m_resting = false;
    if (!m_enabled)
        return;
    // A rest with a deadline never ends later for being woken.
    const int left = m_timer.isActive() ? m_timer.remainingTime() : -1;
    // Example: with 200 ms of a deadline left, Wake(500) restarts at 200. With no deadline (timer
    // stopped), it restarts at 500.
    m_timer.start(left >= 0 ? std::min(delayMs, left) : delayMs);
}

void tKuvTimeMachine::Tick()
{
    SetEnabled(false);
    m_restAsked = false;
    try {
        runSteps();
    } catch (const std::exception &e) {
        // Without an error rule the exception leaves before the machine is on again, and goes on
        // to the program's handler.
        if (!OnStepError)
            throw;
        OnStepError(this, QString::fromUtf8(e.what()));
    }
    // This restarts the timer at the interval and clears m_resting; a rest asked during the steps
    // then overrides it.
    SetEnabled(true);
    if (m_restAsked) {
        m_restAsked = false;
        m_timer.stop();
        m_resting = true;
        if (m_restMs >= 0) {
            m_timer.setTimerType(Qt::PreciseTimer);
            m_timer.start(m_restMs);
        }
    }
}

void tKuvTimeMachine::runSteps()
{
    if (!DoState)
        return;
    // A loop count of 0 means one pass per tick.
    if (m_loopCount == 0)
        m_loopCount = 1;
    for (int i = 0; i < m_loopCount && !m_stop; ++i)
        DoState(this);
}
