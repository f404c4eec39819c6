#pragma once
// The whole road of an alarm with the real programs: the line-interface device simulator on a
// pseudo-terminal, mapped to COM1 through a link in the private world (so the device can be
// unplugged and plugged in again under the same name), the engine in a private world on free ports, and the gateway it
// starts from its program folder. The caller fills the database between MakeDatabase() and
// Start(). Every wait polls with a deadline.
#include "KuvProgram.h"
#include "TempKuvEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class EngineRig {
public:
    // simArguments: qx2sim's options.
    explicit EngineRig(const QStringList &simArguments = {});
    ~EngineRig();

    // Starts the simulator and makes the private world and the engine's empty database; with a
    // builder, the builder makes the database in the (empty) data directory instead.
    bool MakeDatabase(const std::function<void(const QString &dataDir)> &builder = {});
    QString DataDir() const { return m_env->DataDir(); }
    // The engine and the gateway it starts get a clock of their own (libfaketime, preloaded),
    // which runs as the wall clock until SetEngineClockSpeed() makes it run faster: then every
    // time-out, sleep and timer of theirs passes that much sooner, so a test can watch minutes
    // of the engine's time in seconds. Their start-up, whose link waits for the gateway's real
    // start, keeps the wall clock's pace. The simulator keeps the wall clock throughout.
    // Between MakeDatabase() and Start(); false when the library is missing.
    bool UseEngineClock();
    // factor times the wall clock's pace (below 1 slower), taken up by both programs within a second.
    bool SetEngineClockSpeed(double factor);
    // Starts the engine on free ports.
    bool Start(const QStringList &engineArguments = {});
    // Starts the engine again on the ports it had (after Crash()), so its clients find it where
    // they left it.
    bool Restart(const QStringList &engineArguments = {});
    qint64 EnginePid() const { return m_engine ? m_engine->Pid() : 0; }
    // Stops the engine in order (SIGTERM) and waits for it; the simulator goes with the rig.
    bool Stop();
    // Kills the engine and the programs it started at once (SIGKILL), as a power cut would, and
    // waits for them; Start() runs the engine again.
    bool Crash();
    // The same for the engine and its gateway alone: the other programs of the folder (the field
    // interface) run on.
    bool CrashEngine();

    // The device unplugged: the simulator ends, its terminal and the link to it go (as the system
    // takes an adapter's names away; a terminal's number is soon another program's).
    bool UnplugSim();
    // Plugged in again: a new simulator (same options) on a new terminal, the link re-pointed at it.
    bool PlugSim();
    // The link that COM1 names.
    QString SimLink() const;

    // One line over the open interface; the reply without its CR (empty when none came in time).
    QString SendOi(const QString &line, int timeoutMs = 10000);
    // A control line to the simulator.
    void ControlSim(const QString &line);

    // The simulator's trace lines so far ("< text" from the line, "> text" to it).
    QStringList SimLines();
    // Waits until a trace line from index `from` on contains the text; its index, or -1.
    int WaitForSimLine(const QString &text, int from = 0, int timeoutMs = 30000);
    // Milliseconds on the rig's monotonic clock when trace line `index` was read.
    qint64 SimLineMs(int index) const { return m_simStamps.value(index); }
    qint64 NowMs() const { return m_clock.elapsed(); }

    QString EngineLog() const;
    QString EngineOutput() const { return m_engine ? m_engine->Output() : QString(); }
    bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 30000);

    quint16 OiPort() const { return m_oiPort; }
    // The port of the engine's link to its gateway.
    quint16 LinkPort() const { return m_linkPort; }
    QString GatewayLog() const;
    TempKuvEnvironment &Environment() { return *m_env; }

private:
    // SIGKILL to the engine and the programs of its folder of those names (every one when none).
    bool Kill(const QStringList &names);
    void ReadSim();
    // Starts the simulator and points the link at its terminal.
    bool StartSim();
    QString EngineClockFile() const;

    QStringList m_simArguments;
    QProcess m_sim;
    QByteArray m_simBuffer;
    QStringList m_simLines;
    QList<qint64> m_simStamps;
    QElapsedTimer m_clock;
    std::unique_ptr<TempKuvEnvironment> m_env;
    std::unique_ptr<KuvProgram> m_engine;
    std::unique_ptr<KuvProgram> m_gateway; // only its link in the program folder
    quint16 m_oiPort = 0;
    quint16 m_linkPort = 0;
};
