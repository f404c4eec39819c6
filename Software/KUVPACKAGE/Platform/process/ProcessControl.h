#pragma once
// Starting helper programs in the background and ending them again. A program is started from an
// argument list, never through a shell, with no terminal and its output discarded. A program may end
// only processes it started itself: it keeps their ids together with each process's start time, so
// an id the system has meanwhile given to another process is never hit.

#include <QString>
#include <QStringList>

class ProcessControl {
public:
    // The new process's id; 0 when it could not be started.
    static qint64 StartHidden(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory = QString());
    // Whether the process of that id was started here and is still that process.
    static bool StartedHere(qint64 pid);
    // Kills (SIGKILL) a process started here. False for any other id, or when it is gone already.
    static bool Terminate(qint64 pid);
    // Ends this process at once with the exit code: no clean-up, no destructors, no handlers.
    [[noreturn]] static void TerminateOwnProcess(int exitCode);
};
