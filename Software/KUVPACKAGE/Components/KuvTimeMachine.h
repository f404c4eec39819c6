#pragma once
// The timer on which every main-thread state machine runs: each tick switches the timer off, runs
// the step handler LoopCount times and switches it on again. Because the timer is off while the
// steps run, a step never runs twice at once and a slow step only delays the next tick.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class tKuvTimeMachine;

using TKuvStateEvent = std::function<void(tKuvTimeMachine *sender)>;
using TCreateEvent = std::function<void(QObject *owner)>;
// What a machine does when a step fails: the owner logs the error (with the machine's name, its
// state and the table in the message) and decides; the machine runs on at its next tick.
using TStepErrorEvent = std::function<void(tKuvTimeMachine *sender, const QString &error)>;

class tKuvTimeMachine : public QObject {
    Q_OBJECT
public:
    // onCreate, when given, is raised inside the constructor, as a handler assigned before
    // construction would be; handlers set afterwards never see it.
    explicit tKuvTimeMachine(QObject *owner = nullptr, TCreateEvent onCreate = {});

    int Interval() const { return m_interval; }
    void SetInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);

    int Module = -1; // the machine's line in the engine's module list; -1 when it has none
    TKuvStateEvent DoState;
    // Without it, an exception from a step leaves the machine off and goes on to the program's
    // handler.
    TStepErrorEvent OnStepError;

    int LoopCount() const { return m_loopCount; }
    void SetLoopCount(int n) { m_loopCount = n; }
    unsigned State() const { return m_state; }
    void SetState(unsigned n) { m_state = n; }
    QString StateText() const { return m_stateText; }
    void SetStateText(const QString &text) { m_stateText = text; }

    // Asked from inside a step: after this tick the machine rests (no ticks, still enabled) until
    // Wake(). A machine that has nothing to do until something is handed to it rests instead of
    // ticking for nothing.
    void Rest() { Rest(-1); }
    // The same with a deadline: the rest ends at the latest after maxMs (when the machine's own wait
    // runs out), earlier when it is woken (when what it waits for comes first). Such a deadline is a
    // protocol's time-out, so it is kept to the millisecond rather than with a coarse timer's slack.
    void Rest(int maxMs)
    {
        m_restAsked = true;
        m_restMs = maxMs;
    }
    // The next tick comes after delayMs (at once by default) when the machine rests; inside a step
    // it undoes that step's Rest(), so a hand-over between the decision to rest and the rest itself
    // is never lost.
    void Wake(int delayMs = 0);
    bool Resting() const { return m_resting; }
    // True while a tick is due.
    bool Armed() const { return m_timer.isActive(); }
    // Milliseconds until the next tick; -1 when none is due.
    int RemainingMs() const { return m_timer.isActive() ? m_timer.remainingTime() : -1; }

    // The timer's own event; public so that tests can drive a machine without waiting.
    void Tick();

private:
    void runSteps();

    QTimer m_timer;
    int m_interval = 1000;
    bool m_enabled = false;
    int m_loopCount = 0;
    unsigned m_state = 0;
    QString m_stateText;
    bool m_stop = false; // ends the steps of a tick early; nothing in the system sets it
    bool m_restAsked = false;
    int m_restMs = -1; // the asked rest's deadline; -1: until woken
    bool m_resting = false;
};
