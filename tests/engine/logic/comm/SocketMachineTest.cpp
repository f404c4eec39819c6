// The line sender machine driven tick by tick against a stand-in gateway on the loopback address:
// when it starts the gateway, how it connects and sends, what it reads, and what a link error,
// a refused connect and the gateway's normal end do.
#include "SocketMachine.h"
#include "FakeClock.h"
#include "FakeLineSenderLinks.h"
#include "FreePort.h"
#include "KuvProgram.h"
#include "KuvTimeMachine.h"
#include "TimerDriver.h"
#include "kernelobjects/TNamedMutex.h"
#include "process/ProcessControl.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

class LineSender : public ::testing::Test {
protected:
    explicit LineSender(TSocketMachine::TVariant variant = TSocketMachine::TVariant::KuvMeld)
        : owned(variant == TSocketMachine::TVariant::KuvMeld ? std::make_unique<TSocketMachine>(client, host)
                                                             : std::make_unique<TSocketMachine>(variant, client)),
          machine(*owned)
    {
        timer.SetInterval(3600 * 1000); // the test ticks by hand
        timer.SetState(TSocketMachine::smStart);
        timer.Module = 4;
        timer.DoState = [this](tKuvTimeMachine *m) { machine.SocketMachineStep(m); };
        linkPort = FreePort();
        machine.LinkPort = linkPort;
        machine.ProgramFolder = QStringLiteral("/opt/kuv");
        machine.StartProgram = [this](const QString &program, const QStringList &args) {
            starts.append(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
            return startedPid;
        };
    }

    ~LineSender() override { timer.SetEnabled(false); }

    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            timer.Tick();
            DrainEvents();
        }
    }
    unsigned State() const { return timer.State(); }

    // Ticks until the machine is in the state (at most n ticks), serving events in between.
    bool TickUntilState(unsigned state, int n = 50)
    {
        for (int i = 0; i < n && State() != state; ++i) {
            Tick();
            KuvProgram::WaitUntil([&] { return machine.Connected || State() != TSocketMachine::smWaitForOpenSocket; },
                                  200);
        }
        return State() == state;
    }

    void Listen() { ASSERT_TRUE(server.listen(QHostAddress::LocalHost, linkPort)); }
    QTcpSocket *Accepted()
    {
        KuvProgram::WaitUntil([&] { return server.hasPendingConnections(); }, 5000);
        QTcpSocket *s = server.nextPendingConnection();
        if (s)
            peers.append(s);
        return s;
    }
    static QByteArray ReadUntil(QTcpSocket *s, const QByteArray &end)
    {
        QByteArray got;
        KuvProgram::WaitUntil(
            [&] {
                got += s->readAll();
                return got.endsWith(end);
            },
            5000);
        return got;
    }
    // The stop of the channel machines: the gateway is told to end, and a line for the next one waits.
    void ConnectAndQueueExitWithALineBehind()
    {
        Connect();
        machine.QueuePortCommand(QStringLiteral("Command-Exit"));
        machine.QueuePortCommand(QStringLiteral("Command-OpenPort1"));
    }
    void Connect()
    {
        Listen();
        machine.QueuePortCommand(QStringLiteral("Command-GetHandles"));
        ASSERT_TRUE(TickUntilState(TSocketMachine::smSendString));
        Tick();
        QTcpSocket *peer = Accepted();
        ASSERT_NE(peer, nullptr);
        ASSERT_EQ(ReadUntil(peer, "\r"), QByteArray("Command-GetHandles\r"));
    }

    FakeClock clock;
    TFakeLineSenderClient client;
    TFakeGatewayHost host;
    std::unique_ptr<TSocketMachine> owned;
    TSocketMachine &machine;
    tKuvTimeMachine timer;
    quint16 linkPort = 0;
    qint64 startedPid = 0;
    QTcpServer server;
    QList<QTcpSocket *> peers;
    QStringList starts;
    QStringList &stripped = client.received;
    QStringList &debugLog = client.log;
    QStringList &commLog = host.commLog;
    QStringList &status = host.statuses;
    QList<int> &unregistered = host.unregistered;
    int &restarts = host.restarts;
};

TEST_F(LineSender, AnEmptyQueueWaitsInStateTwoAndStartsNothing)
{
    Tick(20);
    EXPECT_EQ(State(), TSocketMachine::smWaitForString);
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_EQ(status, (QStringList{"4 Sockets 2 Waitforstring"})); // shown once, when it changed
}

TEST_F(LineSender, WithNothingQueuedTheMachineRestsAndALineOrALinkErrorWakesItAtOnce)
{
    struct Case {
        const char *what;
        void (*wake)(TSocketMachine &m);
        unsigned stateAfter;
    };
    const Case cases[] = {
        {"a queued line", [](TSocketMachine &m) { m.QueuePortCommand(QStringLiteral("Command-GetHandles")); },
         TSocketMachine::smCheckSocket},
        {"a link error", [](TSocketMachine &m) { m.csPortSocketError(QAbstractSocket::NetworkError); },
         TSocketMachine::smWaitForString},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        timer.SetState(TSocketMachine::smStart);
        restarts = 0;
        Tick(2);
        ASSERT_EQ(State(), TSocketMachine::smWaitForString);
        EXPECT_TRUE(timer.Resting());
        EXPECT_FALSE(timer.Armed()) << "no tick at all until something is handed over";
        c.wake(machine);
        EXPECT_FALSE(timer.Resting());
        EXPECT_TRUE(timer.Armed());
        if (c.stateAfter == TSocketMachine::smCheckSocket)
            QCoreApplication::processEvents(); // at once: due now, not after the interval of an hour
        else
            Tick(); // at the machine's own pace
        EXPECT_EQ(State(), c.stateAfter);
        EXPECT_EQ(restarts, c.stateAfter == TSocketMachine::smWaitForString ? 1 : 0);
    }
}

TEST_F(LineSender, AWaitingLineStartsTheGatewayConnectsAndSendsInOrder)
{
    machine.Host = QStringLiteral("192.0.2.1"); // the engine's link is local whatever is set
    Listen();
    machine.QueuePortCommand(QStringLiteral("Command-ClosePorts"));
    machine.QueuePortCommand(QStringLiteral("1,QX STATUS"));
    Tick(3);
    EXPECT_EQ(State(), TSocketMachine::smStartKuvPoort);
    Tick();
    EXPECT_EQ(starts, (QStringList{"/opt/kuv/kuvpoort IP" + QString::number(linkPort)}));
    ASSERT_TRUE(TickUntilState(TSocketMachine::smSendString));
    QTcpSocket *peer = Accepted();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->localAddress(), QHostAddress(QHostAddress::LocalHost));
    Tick(4); // 7 sends, then 2, 3 and 7 for the next line
    EXPECT_EQ(ReadUntil(peer, "STATUS\r"), QByteArray("Command-ClosePorts\r1,QX STATUS\r"));
    EXPECT_EQ(starts.size(), 1); // the link is up: no second start
    EXPECT_EQ(status.mid(0, 7),
              (QStringList{"4 Sockets 2 Waitforstring", "4 Sockets 3 Check socket", "4 Sockets 4.1 Start KuvPoort",
                           "4 Sockets 4.2 Open socket", "4 Sockets 4.3 Wait for opensocket", "4 Sockets 5 Send string",
                           "4 Sockets 2 Waitforstring"}));
}

TEST_F(LineSender, RepliesAreReadLineByLineAcrossReads)
{
    Connect();
    QTcpSocket *peer = peers.last();
    peer->write("Command-ProcHandle - 4711\r3,O");
    peer->flush();
    KuvProgram::WaitUntil([&] { return machine.ProcessId != 0; }, 5000);
    peer->write("K\r\rCommand-ThreadHandle - 12\r");
    peer->flush();
    KuvProgram::WaitUntil([&] { return machine.ThreadId != 0; }, 5000);
    EXPECT_EQ(machine.ProcessId, 4711);
    EXPECT_EQ(machine.ThreadId, 12);
    EXPECT_EQ(stripped, QStringList{"3,OK"});
    EXPECT_TRUE(commLog.contains("Handle ontvangen van KuvPoort: 00001267"));
    EXPECT_TRUE(commLog.contains("Thread ontvangen van KuvPoort: 0000000C"));
}

TEST_F(LineSender, ARefusedConnectIsTriedAgainForAWhileThenIsALinkError)
{
    // A gateway that starts and ends at once (it found another copy on its way out).
    machine.StartProgram = [this](const QString &program, const QStringList &args) {
        starts.append(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        const qint64 pid = ProcessControl::StartHidden(QStringLiteral("/bin/true"), {});
        KuvProgram::WaitUntil([pid] { return !ProcessControl::StartedHere(pid); }, 5000);
        return pid;
    };
    machine.QueuePortCommand(QStringLiteral("Command-GetHandles"));
    Tick(5);
    ASSERT_EQ(State(), TSocketMachine::smWaitForOpenSocket);
    ASSERT_TRUE(KuvProgram::WaitUntil(
        [&] { return !machine.Connected && machine.csPortSocket->state() == QAbstractSocket::UnconnectedState; },
        5000));
    EXPECT_FALSE(machine.LinkError); // refused at once: the gateway may not listen yet
    clock.advance(TSocketMachine::ConnectRetryPauseMs);
    Tick();
    EXPECT_EQ(starts.size(), 1);
    EXPECT_EQ(State(), TSocketMachine::smStartKuvPoort); // the started copy is gone: start it again
    Tick();
    EXPECT_EQ(starts.size(), 2);
    clock.advance(TSocketMachine::ConnectRetryMs);
    Tick(); // connects, and is refused once more, now too late
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return machine.LinkError; }, 5000));
    EXPECT_TRUE(commLog.contains("KuvPoort socket error: 0"));
    Tick();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(State(), TSocketMachine::smWaitForString);
}

// A gateway program that cannot be started (missing, not executable): its port is tried once, and a
// refused connect is a link error at once, so the machines restart and the start is tried again at
// their pace, not every few ticks. The host hears of it at the first failure, then only every
// reminder period; once a gateway starts, the next failure is said at once again.
TEST_F(LineSender, AGatewayThatCannotBeStartedIsTriedAtTheRestartsPaceAndSaidOnceAPeriod)
{
    auto failAgain = [&] {
        machine.QueuePortCommand(QStringLiteral("Command-GetHandles"));
        const int before = int(starts.size());
        ASSERT_TRUE(TickUntilState(TSocketMachine::smWaitForOpenSocket));
        ASSERT_TRUE(KuvProgram::WaitUntil([&] { return machine.LinkError; }, 5000));
        Tick(); // the link error: every machine restarts
        EXPECT_EQ(starts.size(), before + 1);
        EXPECT_EQ(State(), TSocketMachine::smWaitForString);
    };
    const int restartsBefore = restarts;
    ASSERT_NO_FATAL_FAILURE(failAgain());
    EXPECT_EQ(restarts, restartsBefore + 1);
    EXPECT_EQ(debugLog.filter("KuvPoort not started: /opt/kuv/kuvpoort").size(), 1);
    EXPECT_EQ(host.notStarted, QStringList{"/opt/kuv/kuvpoort"});
    struct Step {
        int advanceMs;
        int said; // times the host has been told after the step
    } const steps[] = {{1000, 1}, {TSocketMachine::NotStartedReminderMs - 2000, 1}, {1000, 2}, {1000, 2}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.advanceMs);
        clock.advance(step.advanceMs);
        ASSERT_NO_FATAL_FAILURE(failAgain());
        EXPECT_EQ(host.notStarted.size(), step.said);
    }
    // A gateway starts (and its link drops): a later failure to start is said at once.
    startedPid = 4711;
    machine.QueuePortCommand(QStringLiteral("Command-GetHandles"));
    ASSERT_TRUE(TickUntilState(TSocketMachine::smWaitForOpenSocket));
    startedPid = 0;
    machine.LinkError = true;
    Tick();
    ASSERT_NO_FATAL_FAILURE(failAgain());
    EXPECT_EQ(host.notStarted.size(), 3);
}

TEST_F(LineSender, ALinkErrorEndsOnlyTheGatewayStartedHereAndRestartsTheMachines)
{
    // Stand-ins: a gateway this engine started, and a process that a peer names.
    startedPid = ProcessControl::StartHidden(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_NE(startedPid, 0);
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    Connect();
    QTcpSocket *peer = peers.last();
    peer->write("Command-ProcHandle - " + QByteArray::number(other.processId()) + "\r");
    peer->flush();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return machine.ProcessId == other.processId(); }, 5000));
    peer->close(); // the gateway drops the link without having been told to end
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return machine.LinkError; }, 5000));
    Tick();
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(KuvProgram::WaitUntil([&] { return !ProcessControl::StartedHere(startedPid); }, 5000));
    EXPECT_EQ(other.state(), QProcess::Running); // the process the peer named lives on
    EXPECT_EQ(machine.ProcessId, other.processId()); // the ids are kept until new ones come
    other.kill();
    other.waitForFinished();
}

TEST_F(LineSender, ALinkErrorWhileNoGatewayWasStartedKillsNothingAndStillRestarts)
{
    Connect();
    peers.last()->close();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return machine.LinkError; }, 5000));
    Tick();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(State(), TSocketMachine::smWaitForString);
    EXPECT_EQ(machine.csPortSocket->state(), QAbstractSocket::UnconnectedState);
}

TEST_F(LineSender, TheGatewaysEndAfterExitIsNoLinkErrorAndLaterLinesWaitForTheNextGateway)
{
    Connect();
    QTcpSocket *peer = peers.last();
    machine.QueuePortCommand(QStringLiteral("Command-Exit"));
    machine.QueuePortCommand(QStringLiteral("Command-OpenPort1"));
    Tick(3);
    EXPECT_EQ(ReadUntil(peer, "\r"), QByteArray("Command-Exit\r"));
    EXPECT_TRUE(machine.ExitSent());
    Tick(5); // the next line waits: the gateway on this link is ending
    EXPECT_EQ(State(), TSocketMachine::smCheckSocket);
    EXPECT_TRUE(peer->readAll().isEmpty());
    peer->close(); // the gateway ends
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return !machine.ExitSent(); }, 5000));
    EXPECT_FALSE(machine.LinkError);
    ASSERT_TRUE(TickUntilState(TSocketMachine::smSendString));
    Tick();
    QTcpSocket *next = Accepted();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ReadUntil(next, "\r"), QByteArray("Command-OpenPort1\r"));
    EXPECT_EQ(restarts, 0);
    EXPECT_EQ(starts.size(), 2);
    EXPECT_FALSE(commLog.join(' ').contains("socket error"));
}

TEST_F(LineSender, ALinkClosedHereAfterExitIsNoLinkErrorEither)
{
    ConnectAndQueueExitWithALineBehind();
    Tick(4);
    ASSERT_TRUE(machine.ExitSent());
    machine.csPortSocket->abort(); // the hub's stop closes the link itself
    ASSERT_TRUE(TickUntilState(TSocketMachine::smSendString));
    Tick();
    QTcpSocket *next = Accepted();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ReadUntil(next, "\r"), QByteArray("Command-OpenPort1\r"));
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(machine.LinkError);
}

TEST_F(LineSender, AGatewayThatDoesNotEndAfterExitIsALinkError)
{
    ConnectAndQueueExitWithALineBehind();
    Tick(6);
    EXPECT_EQ(restarts, 0);
    clock.advance(TSocketMachine::ExitWaitMs);
    Tick(2);
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(debugLog.contains("KuvPoort did not end after Command-Exit"));
}

TEST_F(LineSender, ShuttingDownRemovesTheModuleLine)
{
    Tick(2);
    const int shown = int(status.size());
    host.stopping = true;
    machine.QueuePortCommand(QStringLiteral("Command-Exit"));
    Tick(2);
    EXPECT_EQ(unregistered, QList<int>{4});
    EXPECT_EQ(timer.Module, -1);
    EXPECT_EQ(status.size(), shown); // no more status while stopping
}

TEST_F(LineSender, TheHandOverWaitsForTheSynchronisationMutex)
{
    std::atomic<bool> taken = false;
    std::atomic<bool> released = false;
    std::thread holder([&] {
        TNamedMutex mine(QString::fromLatin1(TSocketMachine::SynchronisationMutex));
        mine.Wait(1000);
        taken = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        released = true;
        mine.Release();
    });
    while (!taken)
        std::this_thread::yield();
    EXPECT_TRUE(machine.QueuePortCommandSynchronised(QStringLiteral("3,QX REP x")));
    EXPECT_TRUE(released); // it went in only after the other channel let go
    holder.join();
    EXPECT_EQ(machine.QueuedLines(), QStringList{"3,QX REP x"});
}

class OpenInterfaceSender : public LineSender {
protected:
    OpenInterfaceSender() : LineSender(TSocketMachine::TVariant::KuvLocal) { }
};

TEST_F(OpenInterfaceSender, StartsNoProgramAndAnErrorOnlyStartsOver)
{
    machine.Host = QStringLiteral("127.0.0.1");
    Connect();
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_EQ(client.sent, QStringList{"Command-GetHandles"});
    peers.last()->close();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return machine.LinkError; }, 5000));
    EXPECT_EQ(client.errors, QList<int>{QAbstractSocket::RemoteHostClosedError});
    Tick();
    EXPECT_EQ(client.losses, 1);
    EXPECT_EQ(State(), TSocketMachine::smWaitForString);
    // The engine's host is not this program's: nothing reached it.
    EXPECT_TRUE(status.isEmpty());
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(commLog.isEmpty());
}

TEST(LineSenderMade, OnlyWithItsHostForTheEngine)
{
    TFakeLineSenderClient client;
    EXPECT_THROW((void)TSocketMachine(TSocketMachine::TVariant::KuvMeld, client), std::invalid_argument);
    TFakeGatewayHost host;
    EXPECT_EQ(TSocketMachine(client, host).Variant(), TSocketMachine::TVariant::KuvMeld);
}

} // namespace
