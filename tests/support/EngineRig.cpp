/*
 * MakeDatabase starts qx2sim and reads its first output line, the path of its terminal, then
 * points a link at that terminal which COM1 names. Start writes fresh ports, and Restart launches
 * the engine and polls its open-interface port. ReadSim splits the simulator's output into lines
 * and stamps each with the rig's elapsed timer. Every wait loop drains that output as it waits, so
 * the stamps stay close to when the lines arrived. Kill finds detached programs through their
 * /proc executable links.
 */
#include "EngineRig.h"

#include "EnginePorts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/types.h>

EngineRig::EngineRig(const QStringList &simArguments) : m_simArguments(simArguments) { m_clock.start(); }

EngineRig::~EngineRig()
{
    // Stop resets m_engine, so a rig that is already stopped skips it here. The simulator is
    // killed outright.
    if (m_engine)
        Stop();
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.kill();
        m_sim.waitForFinished(5000);
    }
}

bool EngineRig::MakeDatabase(const std::function<void(const QString &dataDir)> &builder)
{
    m_env = std::make_unique<TempKuvEnvironment>();
    QFile config(m_env->ConfigFile());
    // COM1 names the link, not the terminal, so the engine's configuration stays valid after
    // PlugSim re-points the link.
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write(QStringLiteral("[ComPorts]\nCOM1=%1\n").arg(SimLink()).toUtf8()) <= 0)
        return false;
    config.close();
    if (!StartSim())
        return false;
    m_engine = std::make_unique<KuvProgram>(*m_env, QStringLiteral("kuvmeld"));
    m_gateway = std::make_unique<KuvProgram>(*m_env, QStringLiteral("kuvpoort"));
    // With a builder, CHECKDB is skipped, the builder's work is not checked, and the result is
    // true.
    if (builder) {
        builder(m_env->DataDir());
        return true;
    }
    return m_engine->Run({QStringLiteral("CHECKDB")}) == 0;
}

QString EngineRig::SimLink() const { return QDir(m_env->Root()).filePath(QStringLiteral("qx2-line")); }

bool EngineRig::StartSim()
{
    m_sim.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/qx2sim"));
    m_sim.setArguments(m_simArguments);
    // A simulator plugged in again after the engine's clock was set keeps the wall clock.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys())
        if (name == QLatin1String("LD_PRELOAD") || name.startsWith(QLatin1String("FAKETIME")))
            environment.remove(name);
    m_sim.setProcessEnvironment(environment);
    m_sim.start();
    if (!m_sim.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(10000);
    // If no full line arrives within ten seconds, the start fails.
    while (!m_sim.canReadLine() && !deadline.hasExpired())
        m_sim.waitForReadyRead(100);
    if (!m_sim.canReadLine())
        return false;
    const QString pty = QString::fromLocal8Bit(m_sim.readLine()).trimmed();
    // The old link is removed first, because QFile::link fails when the name already exists.
    QFile::remove(SimLink());
    return QFile::link(pty, SimLink());
}

bool EngineRig::UnplugSim()
{
    // Output is read before the kill and again after the exit, so trace lines written up to the
    // end are kept.
    ReadSim();
    m_sim.kill();
    const bool ended = m_sim.waitForFinished(10000);
    QFile::remove(SimLink());
    ReadSim();
    // A trailing partial line is dropped so it cannot join the next simulator's first line.
    m_simBuffer.clear();
    return ended;
}

bool EngineRig::PlugSim() { return m_sim.state() == QProcess::NotRunning && StartSim(); }

QString EngineRig::EngineClockFile() const { return QDir(m_env->Root()).filePath(QStringLiteral("faketime.rc")); }

bool EngineRig::SetEngineClockSpeed(double factor)
{
    QFile rc(EngineClockFile());
    // For factor 2 the file reads "+0 x2", meaning no offset and double pace. Rewriting the file
    // is how the pace changes later.
    return rc.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        rc.write(QStringLiteral("+0 x%1\n").arg(factor).toLatin1()) > 0;
}

bool EngineRig::UseEngineClock()
{
    // The thread-safe variant: the engine reads the clock from several threads.
    const QStringList found = QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs);
    QString library;
    for (const QString &arch : found) {
        const QString candidate = QStringLiteral("/usr/lib/%1/faketime/libfaketimeMT.so.1").arg(arch);
        if (QFile::exists(candidate))
            library = candidate;
    }
    // The last architecture folder that holds the library is used. m_env is needed, so this works
    // only after MakeDatabase.
    if (library.isEmpty() || !m_env || !SetEngineClockSpeed(1))
        return false;
    m_env->Set("LD_PRELOAD", library);
    // The setting is read again every second; a change of pace goes on from the time reached,
    // without a jump.
    m_env->Set("FAKETIME_TIMESTAMP_FILE", EngineClockFile());
    m_env->Set("FAKETIME_CACHE_DURATION", QStringLiteral("1"));
    m_env->Set("FAKETIME_XRESET", QStringLiteral("1"));
    return true;
}

bool EngineRig::Start(const QStringList &engineArguments)
{
    // A failed write leaves both ports at zero, so checking the open-interface port alone is
    // enough.
    const EnginePorts ports = WriteFreeEnginePorts(DataDir());
    m_oiPort = ports.oi;
    m_linkPort = ports.link;
    if (m_oiPort == 0)
        return false;
    return Restart(engineArguments);
}

bool EngineRig::Restart(const QStringList &engineArguments)
{
    // Start's own result is ignored. The engine counts as ready only when a connect to m_oiPort
    // succeeds within 30 seconds.
    m_engine->Start(engineArguments);
    // Ready when the open interface answers.
    return WaitUntil(
        [this] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), m_oiPort);
            return s.waitForConnected(200);
        },
        30000);
}

bool EngineRig::Stop()
{
    if (!m_engine)
        return true;
    m_engine->Signal(SIGTERM);
    const bool ended = m_engine->WaitForExit(30000);
    // The handle is dropped even on a timeout, so a later Stop or the destructor does nothing
    // more.
    m_engine.reset();
    return ended;
}

namespace {

// The running programs started from a folder (of those names; every one when none are given): the
// engine starts its gateway detached (its parent is not the engine), so it is found by where its
// executable lies.
QList<pid_t> ProgramsIn(const QString &folder, const QStringList &names)
{
    QList<pid_t> found;
    // The canonical path lets the prefix match executable link targets, which come fully resolved.
    const QString prefix = QDir(folder).canonicalPath() + QLatin1Char('/');
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget();
        // Names are matched against the path below the folder, for example "kuvmeld" for
        // <folder>/kuvmeld.
        if (number && exe.startsWith(prefix) && (names.isEmpty() || names.contains(exe.mid(prefix.size()))))
            found << pid;
    }
    return found;
}

} // namespace

bool EngineRig::Crash() { return Kill({}); }

bool EngineRig::CrashEngine() { return Kill({QStringLiteral("kuvmeld"), QStringLiteral("kuvpoort")}); }

bool EngineRig::Kill(const QStringList &names)
{
    if (!m_engine || m_engine->Pid() <= 0)
        return false;
    // The list is gathered before any kill, while every target's executable link still resolves.
    const QList<pid_t> programs = ProgramsIn(m_engine->ProgramFolder(), names);
    m_engine->Signal(SIGKILL);
    for (const pid_t pid : programs)
        ::kill(pid, SIGKILL);
    const bool ended = m_engine->WaitForExit(10000);
    // The detached programs are reaped by whoever inherits them; gone is enough (a zombie's
    // executable link no longer resolves).
    const bool othersGone = WaitUntil([&] { return ProgramsIn(m_engine->ProgramFolder(), names).isEmpty(); }, 10000);
    return ended && othersGone;
}

QString EngineRig::SendOi(const QString &line, int timeoutMs)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), m_oiPort);
    if (!s.waitForConnected(timeoutMs))
        return QString();
    s.write(line.toLatin1() + '\r');
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    // The simulator is drained during this wait, which keeps its trace stamps current.
    while (!got.contains('\r') && !deadline.hasExpired()) {
        if (s.waitForReadyRead(50))
            got += s.readAll();
        ReadSim();
    }
    const int cr = int(got.indexOf('\r'));
    // Only the text before the first CR is returned, so "OK 3\r\n" gives "OK 3". On a timeout the
    // result is empty.
    return cr < 0 ? QString() : QString::fromLatin1(got.left(cr)).trimmed();
}

void EngineRig::ControlSim(const QString &line)
{
    m_sim.write(line.toLocal8Bit() + '\n');
    m_sim.waitForBytesWritten(1000);
}

void EngineRig::ReadSim()
{
    m_simBuffer += m_sim.readAllStandardOutput();
    int nl;
    // Each complete line is stamped when it is read. An unfinished line stays in m_simBuffer until
    // its newline arrives.
    while ((nl = int(m_simBuffer.indexOf('\n'))) >= 0) {
        m_simLines << QString::fromLocal8Bit(m_simBuffer.left(nl));
        m_simStamps << m_clock.elapsed();
        m_simBuffer.remove(0, nl + 1);
    }
}

QStringList EngineRig::SimLines()
{
    ReadSim();
    return m_simLines;
}

// Passing as from the SimLines().size() taken before an action finds only the lines written after
// that action.
int EngineRig::WaitForSimLine(const QString &text, int from, int timeoutMs)
{
    int found = -1;
    WaitUntil(
        [&] {
            ReadSim();
            for (int i = from; i < m_simLines.size(); ++i)
                if (m_simLines[i].contains(text)) {
                    found = i;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

QString EngineRig::EngineLog() const
{
    return KuvProgram::ReadText(QDir(m_env->DataDir()).filePath(QStringLiteral("KUVMELD.LOG")));
}

QString EngineRig::GatewayLog() const
{
    return KuvProgram::ReadText(QDir(m_env->DataDir()).filePath(QStringLiteral("KUVPOORT.LOG")));
}

bool EngineRig::WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // The condition is checked before the deadline, so a condition that is true at expiry
        // still counts. The short read acts as a sleep that ends early when the simulator writes.
        m_sim.waitForReadyRead(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
