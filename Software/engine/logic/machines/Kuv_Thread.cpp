/*
 * Runs a machine as a series of queued passes on the main thread. Resume marks it started and
 * queues the first pass. Each pass runs Execute under a guard that turns any exception into
 * StepFailed. A pass that finds the terminated flag ends the run through DoTerminate and, when
 * asked, deleteLater. m_passQueued keeps at most one pass waiting, and m_ended blocks every pass
 * after the end.
 */
#include "Kuv_Thread.h"

#include "logging.h"

#include <QMetaObject>

#include <atomic>

quint32 NextKuvThreadId()
{
    // Atomic, so ids stay distinct even when machines are made from several threads; the first id
    // is 1.
    static std::atomic<quint32> counter{0};
    return ++counter;
}

namespace {
// Example: 255 gives "0000FF".
QString Hex6(quint32 value) { return QString::number(value, 16).toUpper().rightJustified(6, QLatin1Char('0')); }
} // namespace

KuvThread::KuvThread(QObject *owner) : QObject(owner), m_threadId(NextKuvThreadId()) { }

KuvThread::~KuvThread()
{
    m_finished = true;
    // Only a machine that announced its start announces its end, so the lines stay in pairs.
    if (m_started)
        LogDebug(QStringLiteral("Stopped KuvThread: %1 (%2)").arg(m_className).arg(m_threadId), m_tag, m_className);
}

QString KuvThread::ClassName() const { return QString::fromLatin1(metaObject()->className()); }

void KuvThread::Resume()
{
    if (m_started)
        return;
    m_started = true;
    m_className = ClassName();
    LogThreadLine(QStringLiteral("%1 - Started KuvThread: %2 (%3)").arg(Hex6(m_threadId), m_className).arg(m_threadId));
    QueuePass();
}

void KuvThread::LogThreadLine(const QString &message) const { LogDebug(message, m_tag, ClassName()); }

void KuvThread::QueuePass()
{
    if (!m_started || m_ended || m_passQueued)
        return;
    m_passQueued = true;
    // Queued with this machine as context: a machine freed before its pass simply loses it.
    QMetaObject::invokeMethod(this, &KuvThread::RunPass, Qt::QueuedConnection);
}

void KuvThread::RunPass()
{
    m_passQueued = false;
    // A pass queued before the end may still arrive; it must not run Execute or end the run a
    // second time.
    if (m_ended)
        return;
    if (!m_terminated)
        runGuarded();
    // Checked again after the step, so a Terminate called inside Execute or by StepFailed ends the
    // run in this same pass.
    if (m_terminated)
        EndRun();
}

void KuvThread::runGuarded()
{
    try {
        Execute();
    } catch (const std::exception &e) {
        LogThreadLine(QStringLiteral("Step failed: ") + QString::fromUtf8(e.what()));
        StepFailed();
    } catch (...) {
        LogThreadLine(QStringLiteral("Step failed"));
        StepFailed();
    }
}

void KuvThread::StepFailed() { Terminate(); }

void KuvThread::EndRun()
{
    m_ended = true;
    DoTerminate();
    m_finished = true;
    if (m_freeOnTerminate)
        deleteLater();
}
