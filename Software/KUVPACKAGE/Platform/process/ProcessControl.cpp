#include "ProcessControl.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <sys/types.h>

namespace {

QMutex g_lock;
QMap<qint64, quint64> g_started; // pid -> start time in clock ticks after boot

// Field 22 of /proc/<pid>/stat; 0 when the process does not exist or has ended (a zombie that
// nobody has reaped yet runs no more).
quint64 StartTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype afterName = text.lastIndexOf(')'); // the name may hold blanks and parentheses
    if (afterName < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(afterName + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    if (fields.size() <= 19 || fields[0] == "Z" || fields[0] == "X")
        return 0;
    return fields[19].toULongLong();
}

} // namespace

qint64 ProcessControl::StartHidden(const QString &program, const QStringList &arguments,
                                   const QString &workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return 0;
    const quint64 started = StartTimeOf(pid);
    QMutexLocker locker(&g_lock);
    g_started.insert(pid, started);
    return pid;
}

bool ProcessControl::StartedHere(qint64 pid)
{
    QMutexLocker locker(&g_lock);
    const auto it = g_started.constFind(pid);
    return it != g_started.constEnd() && it.value() != 0 && StartTimeOf(pid) == it.value();
}

bool ProcessControl::Terminate(qint64 pid)
{
    if (!StartedHere(pid)) {
        QMutexLocker locker(&g_lock);
        g_started.remove(pid);
        return false;
    }
    const bool killed = ::kill(pid_t(pid), SIGKILL) == 0;
    QMutexLocker locker(&g_lock);
    g_started.remove(pid);
    return killed;
}

void ProcessControl::TerminateOwnProcess(int exitCode) { std::_Exit(exitCode); }
