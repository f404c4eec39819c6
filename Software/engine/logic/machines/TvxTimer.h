#pragma once
// An interval timer whose event runs on the main thread. The next interval starts only when the
// event has returned, so events never overlap and the real period is the interval plus the time
// the main thread took to get to the event and run it. A timer may be destroyed from inside its
// own event.
//
// The timer runs from its creation while enabled; with an interval of 0 (before one is set) it
// does not fire.

#include <QThread>

#include <functional>
#include <memory>

class QTimer;
class TTvxTimer;

using TTvxTimerEvent = std::function<void(TTvxTimer *sender)>;

class TTvxTimer {
public:
    TTvxTimer();
    ~TTvxTimer();
    TTvxTimer(const TTvxTimer &) = delete;
    TTvxTimer &operator=(const TTvxTimer &) = delete;

    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    // Kept for the callers that set it; every event runs on the main thread, so it orders nothing.
    QThread::Priority Priority() const { return m_priority; }
    void SetPriority(QThread::Priority priority) { m_priority = priority; }

    void Enable();
    void Disable();
    bool Enabled() const { return m_enabled; }
    // True while the next event is due (enabled, with an interval, not inside its event).
    bool Armed() const;
    // The next event comes ms after now (when armed) or after the running event, instead of the
    // interval; later events keep the interval. An owner that knows when it has work next lets the
    // timer sleep until then.
    void SetNextDelay(int ms);
    // The time from arming to the next event, and what is left of it; -1 while not armed.
    int ArmedDelay() const;
    int RemainingTime() const;

    // Replaced freely, also from inside the event: the running event finishes with the old one.
    // An exception from it is logged and the timer runs on.
    TTvxTimerEvent OnTimer;

    // Stands in for the id of the thread that drove the timer (the hub logs it).
    quint32 ThreadID() const { return m_threadId; }

    // The timer's expiry: runs the event now, as if the interval had passed (does nothing while
    // disabled). Public so that tests drive the timer without waiting.
    void Tick();

private:
    void Arm();

    QTimer *m_timer;
    std::shared_ptr<bool> m_alive; // cleared by the destructor; an event in progress checks it
    bool m_inEvent = false;
    bool m_enabled = true;
    int m_interval = 0;
    int m_nextDelay = -1; // once, instead of the interval
    QThread::Priority m_priority = QThread::NormalPriority;
    quint32 m_threadId;
};
