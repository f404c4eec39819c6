#include "KuvTimeMachine.h"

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
    if (on)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

void tKuvTimeMachine::Tick()
{
    SetEnabled(false);
    if (DoState) {
        if (m_loopCount == 0)
            m_loopCount = 1;
        for (int i = 0; i < m_loopCount && !m_stop; ++i)
            DoState(this);
    }
    // An exception from a step leaves before this line: the machine stays off until its owner
    // enables it, and the exception goes on to the program's handler.
    SetEnabled(true);
}
