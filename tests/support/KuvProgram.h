#pragma once
// A real program of the system, run as its own process in a private world: its own program folder
// (a link to the built executable, so "startup.log" and the folder's other files are the test's
// own), database alias, runtime folder and configuration.

#include "TempKuvEnvironment.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

class KuvProgram {
public:
    // name: the executable in the build's program folder ("kuvmeld").
    KuvProgram(TempKuvEnvironment &env, const QString &name);
    ~KuvProgram();

    QString ProgramFolder() const { return m_folder; }
    QString Executable() const;

    // Runs the program to its end; returns its exit code (-1 when it did not end in time).
    int Run(const QStringList &args, int timeoutMs = 60000);
    // Starts it and returns at once.
    void Start(const QStringList &args);
    bool WaitForExit(int timeoutMs = 60000);
    // The exit code of a program that ended by itself; -1 for one that a signal ended (whose exit
    // code would read as the signal's number: 1 for a hang-up, the code a sanitizer ends with).
    int ExitCode() const { return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1; }
    qint64 Pid() const { return m_proc.processId(); }
    void Signal(int signo);
    QString Output() const;

    // Polls until the condition holds, while the process runs; false when it never did.
    static bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 60000);

    static QString ReadText(const QString &file);
    static QStringList ReadLines(const QString &file);

private:
    TempKuvEnvironment &m_env;
    QString m_name;
    QString m_folder;
    QProcess m_proc;
    mutable QByteArray m_output;
};
