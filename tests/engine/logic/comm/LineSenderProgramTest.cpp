// The engine's line sender with the real gateway: it starts kuvpoort, exchanges lines with a
// device on a pseudo-terminal, starts a new gateway after the old one died, and stops and starts
// it through "Command-Exit" without a link error.
#include "FakeLineSenderLinks.h"
#include "FreePort.h"
#include "KuvProgram.h"
#include "KuvTimeMachine.h"
#include "PtyPair.h"
#include "SchemaTables.h"
#include "SocketMachine.h"
#include "TempKuvEnvironment.h"
#include "process/ProcessControl.h"

#include <QDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

class LineSenderWithGateway : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ComPorts section maps COM1 to the pseudo-terminal's slave path, so the gateway's
        // port 1 is the pty and the test answers as the device on the other side.
        env = std::make_unique<TempKuvEnvironment>(QStringLiteral("[ComPorts]\nCOM1=%1\n").arg(pty.SlavePath()));
        TDatabase db(env->DataDir());
        db.open();
        CreateSchemaTables(db, {Tbl::Version::Table});
        program = std::make_unique<KuvProgram>(*env, QStringLiteral("kuvpoort")); // the program folder
        machine.ProgramFolder = program->ProgramFolder();
        machine.LinkPort = FreePort();
        timer.SetInterval(10);
        timer.SetState(TSocketMachine::smStart);
        // DoState is set before the timer is enabled, so the first tick already runs the socket
        // machine's step, starting from smStart.
        timer.DoState = [this](tKuvTimeMachine *m) { machine.SocketMachineStep(m); };
        timer.SetEnabled(true);
    }

    void TearDown() override
    {
        timer.SetEnabled(false);
        // A started process id of 0 means no gateway was started, so there is nothing to
        // terminate.
        if (machine.StartedProcessId() != 0)
            ProcessControl::Terminate(machine.StartedProcessId());
    }

    void QueueStart()
    {
        // The ports are closed and the gateway told to exit before handles are fetched and port 1
        // opened again; TRestartingHost queues this same sequence after a restart.
        for (const char *line : {"Command-ClosePorts", "Command-Exit", "Command-GetHandles", "Command-OpenPort1"})
            machine.QueuePortCommand(QString::fromLatin1(line));
    }

    // One device command there and its answer back.
    void Exchange(const QString &command)
    {
        // The "1," prefix sends the command to port 1; the pty must then see the command followed
        // by '[' and ending in '\r'.
        machine.QueuePortCommand(QStringLiteral("1,") + command);
        const QByteArray framed = pty.ReadUntil([](const QByteArray &b) { return b.endsWith('\r'); }, 20000);
        ASSERT_TRUE(framed.startsWith(command.toLatin1() + '[')) << framed.toStdString();
        // The list is cleared before the answer is written, so the wait below sees only this
        // exchange's reply.
        stripped.clear();
        pty.Write("OK[09A]\r\n");
        ASSERT_TRUE(KuvProgram::WaitUntil([&] { return !stripped.isEmpty(); }, 20000));
        // The answer "OK[09A]\r\n" must reach the client as "1,OK", with the port number in front
        // and the bracketed part and line end gone.
        EXPECT_EQ(stripped, QStringList{"1,OK"});
    }

    bool GatewayUp(qint64 notPid = 0)
    {
        return KuvProgram::WaitUntil(
            [&] {
                // Up means the machine's process id is the one it started itself, is not notPid
                // (the killed or stopped gateway), and the link is connected.
                return machine.ProcessId != 0 && machine.ProcessId == machine.StartedProcessId() &&
                    machine.ProcessId != notPid && machine.Connected;
            },
            30000);
    }

    // As the hub does: every restart closes the ports, ends the gateway and opens them again.
    class TRestartingHost : public TFakeGatewayHost {
    public:
        explicit TRestartingHost(LineSenderWithGateway &test) : m_test(test) { }
        void RestartMachines() override
        {
            TFakeGatewayHost::RestartMachines();
            m_test.QueueStart();
        }

    private:
        LineSenderWithGateway &m_test;
    };

    PtyPair pty;
    std::unique_ptr<TempKuvEnvironment> env;
    std::unique_ptr<KuvProgram> program;
    TFakeLineSenderClient client;
    TRestartingHost host{*this};
    // The machine is declared after client and host, because it takes both by reference when it is
    // constructed.
    TSocketMachine machine{client, host};
    tKuvTimeMachine timer;
    // These references bind to members of client and host, which are declared above them and so
    // already exist.
    QStringList &stripped = client.received;
    int &restarts = host.restarts;
};

TEST_F(LineSenderWithGateway, StartsTheGatewayExchangesLinesAndRestartsItAfterItDied)
{
    machine.QueuePortCommand(QStringLiteral("Command-ClosePorts"));
    machine.QueuePortCommand(QStringLiteral("Command-GetHandles"));
    machine.QueuePortCommand(QStringLiteral("Command-OpenPort1"));
    ASSERT_TRUE(GatewayUp());
    Exchange(QStringLiteral("QX STATUS"));
    EXPECT_EQ(restarts, 0);

    const qint64 first = machine.StartedProcessId();
    ::kill(pid_t(first), SIGKILL);
    // Killing the gateway must make the host's RestartMachines run once, and that run queues the
    // start sequence again.
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return restarts == 1; }, 20000));
    ASSERT_TRUE(GatewayUp(first));
    Exchange(QStringLiteral("QX STATUS"));
    EXPECT_EQ(restarts, 1);
}

TEST_F(LineSenderWithGateway, AStopThroughExitStartsTheNextGatewayWithoutALinkError)
{
    machine.QueuePortCommand(QStringLiteral("Command-GetHandles"));
    machine.QueuePortCommand(QStringLiteral("Command-OpenPort1"));
    ASSERT_TRUE(GatewayUp());
    const qint64 first = machine.StartedProcessId();
    QueueStart(); // a stop of the channel machines and their start
    ASSERT_TRUE(GatewayUp(first));
    Exchange(QStringLiteral("QX REPSTAT"));
    EXPECT_EQ(restarts, 0); // no kill, no restart loop
    // Once the gateway has stopped through Command-Exit, ProcessControl must no longer report the
    // first pid as started here.
    EXPECT_FALSE(ProcessControl::StartedHere(first));
}

} // namespace
