#pragma once
// Base of the engine's worker machines. A worker machine keeps the shape of a thread (handle, id,
// terminated flag, priority, free-on-terminate) but has no operating-system thread behind it:
// each pass of its loop is a queued event on the main thread, so its steps never run beside the
// main thread's table and window work, and there is nothing to suspend or resume.
//
// Life of a machine: created idle; Resume() queues its first pass; Execute() runs one pass each
// time one is queued; once Terminate() has been called, the next pass ends the machine instead of
// running (DoTerminate, then deleteLater() when FreeOnTerminate is set).

#include <QObject>
#include <QString>
#include <QThread>

// There is no thread id or handle to show in the log lines, so each machine (and each interval
// timer) takes the next number of this process-wide counter, from 1, as both.
quint32 NextKuvThreadId();

class KuvThread : public QObject {
    Q_OBJECT
public:
    explicit KuvThread(QObject *owner = nullptr);
    ~KuvThread() override;

    // The number of the machine's log lines; a channel machine keeps its channel number here.
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // Set once the machine has ended its run and when it is destroyed. A freed machine cannot be
    // asked: whoever waits for the end keeps a QPointer and counts a null pointer as finished.
    bool Finished() const { return m_finished; }

    quint32 ThreadID() const { return m_threadId; }
    quint32 Handle() const { return m_threadId; }

    // The class name of the most derived machine (its Q_OBJECT name).
    QString ClassName() const;

    // Starts the machine's passes: the first call queues the first pass and writes the "Started"
    // line; later calls have no effect. Nothing runs inside the caller.
    void Resume();
    bool Suspended() const { return !m_started; }

    // Asks the machine to end. It ends at its next pass, which only a wake-up queues.
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }

    bool FreeOnTerminate() const { return m_freeOnTerminate; }
    void SetFreeOnTerminate(bool on) { m_freeOnTerminate = on; }

    // Kept for the machines that set it. Every pass runs on the main thread, one at a time, so
    // the value orders nothing.
    QThread::Priority Priority() const { return m_priority; }
    void SetPriority(QThread::Priority priority) { m_priority = priority; }

    // LogDebug of the message with the tag as number and the class name as source.
    void LogThreadLine(const QString &message) const;

protected:
    // One pass of the machine's loop. A pass that wants the next pass at once calls QueuePass().
    virtual void Execute() = 0;
    // The end of the run, after the last pass, on the main thread.
    virtual void DoTerminate() { }
    // The machine's rule after a pass that failed (the failure is logged already, with the
    // machine's name; a table error names its table): by default the machine ends in order.
    virtual void StepFailed();

    // Queues one pass; a pass already waiting takes this request too. Does nothing before
    // Resume() and after the end of the run.
    void QueuePass();

private:
    void RunPass();
    void runGuarded();
    void EndRun();

    int m_tag = 0;
    quint32 m_threadId = 0;
    QString m_className; // taken at Resume(): the destructor no longer knows the derived class
    bool m_started = false;
    bool m_ended = false;
    bool m_passQueued = false;
    bool m_terminated = false;
    bool m_finished = false;
    bool m_freeOnTerminate = false;
    QThread::Priority m_priority = QThread::NormalPriority;
};
