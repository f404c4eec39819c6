/*
 * Gives each program a folder under the environment's root holding a hard link to the built
 * executable, or a copy of it, and runs it from there with QProcess, stdout and stderr merged.
 * Start sets the offscreen platform and the time zone, runs it in the root folder and clears
 * m_output. WaitForExit and Output gather the output into m_output. The destructor kills a program
 * that is still running.
 */
#include "KuvProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <unistd.h>

KuvProgram::KuvProgram(TempKuvEnvironment &env, const QString &name) : m_env(env), m_name(name)
{
    m_folder = QDir(env.Root()).filePath(QStringLiteral("program"));
    QDir().mkpath(m_folder);
    const QString built = QStringLiteral(KUV_BUILD_DIR "/bin/") + name;
    const QString target = Executable();
    // When linking fails (across file systems, for one), the executable is copied instead.
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(target).constData()) != 0)
        QFile::copy(built, target);
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
}

KuvProgram::~KuvProgram()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(10000);
    }
}

QString KuvProgram::Executable() const { return QDir(m_folder).filePath(m_name); }

void KuvProgram::Start(const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Amsterdam"));
    m_proc.setProcessEnvironment(env);
    m_proc.setWorkingDirectory(m_env.Root());
    m_output.clear();
    m_proc.start(Executable(), args);
    m_proc.waitForStarted(30000);
}

bool KuvProgram::WaitForExit(int timeoutMs)
{
    const bool done = m_proc.waitForFinished(timeoutMs);
    m_output += m_proc.readAll();
    return done;
}

int KuvProgram::Run(const QStringList &args, int timeoutMs)
{
    Start(args);
    if (!WaitForExit(timeoutMs))
        return -1;
    // A program ended by a signal gives -1, the same as one that did not end in time.
    return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

void KuvProgram::Signal(int signo)
{
    // A program that has already ended has no id (0): kill() would then signal this test's whole
    // process group, the test runner with it.
    const pid_t pid = pid_t(m_proc.processId());
    if (pid > 0)
        ::kill(pid, signo);
}

QString KuvProgram::Output() const
{
    // What is read here is appended to the mutable m_output, so output already taken by
    // WaitForExit is kept.
    m_output += const_cast<QProcess &>(m_proc).readAll();
    return QString::fromLocal8Bit(m_output);
}

bool KuvProgram::WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Serves this process's events between checks, so the test's own signals and sockets are
        // handled while it waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

QString KuvProgram::ReadText(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

QStringList KuvProgram::ReadLines(const QString &file)
{
    // Lines end in CR LF; empty parts are dropped, so a file ending in CR LF gives no empty last
    // line.
    QStringList lines = ReadText(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines;
}
