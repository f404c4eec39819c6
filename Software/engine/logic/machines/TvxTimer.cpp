#include "TvxTimer.h"

#include "Kuv_Thread.h"
#include "logging.h"

#include <QTimer>

#include <algorithm>

TTvxTimer::TTvxTimer() : m_timer(new QTimer), m_alive(std::make_shared<bool>(true)), m_threadId(NextKuvThreadId())
{
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { Tick(); });
}

TTvxTimer::~TTvxTimer()
{
    *m_alive = false;
    OnTimer = nullptr;
    m_timer->stop();
    QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
    // Inside its own event the QTimer is still on the call stack: it goes once the event is over.
    if (m_inEvent)
        m_timer->deleteLater();
    else
        delete m_timer;
}

void TTvxTimer::SetInterval(int ms)
{
    m_interval = ms;
    m_nextDelay = -1;
    if (m_timer->isActive())
        m_timer->stop();
    Arm();
}

void TTvxTimer::Enable()
{
    m_enabled = true;
    if (!m_timer->isActive())
        Arm();
}

void TTvxTimer::Disable()
{
    m_enabled = false;
    m_nextDelay = -1;
    m_timer->stop();
}

bool TTvxTimer::Armed() const { return m_timer->isActive(); }

void TTvxTimer::SetNextDelay(int ms)
{
    if (!m_enabled)
        return; // enabled again, it starts with its interval
    m_nextDelay = std::max(ms, 0);
    if (m_timer->isActive()) {
        m_timer->stop();
        Arm();
    }
}

int TTvxTimer::ArmedDelay() const { return m_timer->isActive() ? m_timer->interval() : -1; }

int TTvxTimer::RemainingTime() const { return m_timer->isActive() ? m_timer->remainingTime() : -1; }

void TTvxTimer::Arm()
{
    if (m_enabled && m_interval > 0 && !m_inEvent) {
        m_timer->start(m_nextDelay >= 0 ? m_nextDelay : m_interval);
        m_nextDelay = -1;
    }
}

void TTvxTimer::Tick()
{
    if (!m_enabled || m_inEvent)
        return;
    m_timer->stop();
    const std::shared_ptr<bool> alive = m_alive;
    m_inEvent = true;
    if (OnTimer) {
        const TTvxTimerEvent handler = OnTimer; // the event may replace OnTimer or free the timer
        try {
            handler(this);
        } catch (const std::exception &e) {
            // The timer's rule: the event failed this time; the timer runs on.
            LogDebug(QStringLiteral("Timer event failed: ") + QString::fromUtf8(e.what()), int(m_threadId),
                     QStringLiteral("TTvxTimer"));
        } catch (...) {
            LogDebug(QStringLiteral("Timer event failed"), int(m_threadId), QStringLiteral("TTvxTimer"));
        }
    }
    if (!*alive)
        return;
    m_inEvent = false;
    Arm();
}
