// The NuDam machine on its real serial unit, against the simulator program on a pseudo-terminal,
// with the port found through the platform configuration's [ComPorts] as "Port" + 1. The machine
// is stepped by a 1 ms timer, as the network task does, until what the test waits for happens.
#include "FakeNetworkHost.h"
#include "NdStateMachine.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class NuDamOverPty : public ::testing::Test {
protected:
    void Start(const QStringList &modules)
    {
        QStringList args{QStringLiteral("--quiet")};
        for (const QString &m : modules)
            args << QStringLiteral("--module") << m;
        sim.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/nudamsim"));
        sim.setArguments(args);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(10000));
        ASSERT_TRUE(sim.waitForReadyRead(10000));
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(path.startsWith(QLatin1String("/dev/"))) << qPrintable(path);
        // "Port" 1 is COM2.
        env = std::make_unique<TempKuvEnvironment>(QStringLiteral("[ComPorts]\nCOM2=%1\n").arg(path));
        host.comPortIndex = 1;
        host.defaultDelay = QStringLiteral("0");
        ASSERT_TRUE(machine.OpenPort());
        EXPECT_EQ(host.panels.value(0), QStringLiteral("Opened port: com2"));
        machine.Restart(TNdStateMachine::kInit);
    }
    void TearDown() override
    {
        machine.ClosePort();
        sim.kill();
        sim.waitForFinished(5000);
    }
    void Control(const QByteArray &line)
    {
        sim.write(line + '\n');
        ASSERT_TRUE(sim.waitForBytesWritten(5000));
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        EXPECT_TRUE(sim.readLine().startsWith("ok ")) << line.constData();
    }
    bool RunUntil(const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer tick;
        QDeadlineTimer deadline(20000);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            machine.Step();
            if (done() || deadline.hasExpired())
                loop.quit();
        });
        tick.start(1);
        loop.exec();
        return done();
    }
    QVariant Field(int address, const TTableField<Tbl::ND_Mod> &field)
    {
        TTableOf<Tbl::ND_Mod> t(&db.Db());
        t.setIndexName(Tbl::ND_Mod::Indexes::Dupline);
        t.open();
        return t.findKey({address}) ? t.value(field) : QVariant(QStringLiteral("no row"));
    }

    QProcess sim;
    std::unique_ptr<TempKuvEnvironment> env;
    TempDatabase db{{Tbl::ND_Mod::Table, Tbl::ND_Input::Table}};
    TFakeNetworkHost host{&db.Db()};
    TNdStateMachine machine{host};
};

TEST_F(NuDamOverPty, InputIntoAlarmAndBack)
{
    Start({QStringLiteral("02:6053")});
    host.maxSearch = QStringLiteral("3");
    host.searchRequested = true;
    ASSERT_TRUE(RunUntil([this] { return !host.searchRequested; }));
    ASSERT_EQ(Field(2, Tbl::ND_Mod::Model).toInt(), 6053);
    Control("input 02 5 on");
    ASSERT_TRUE(RunUntil([this] { return !host.Sent(QStringLiteral("[KUV RCVALARM")).isEmpty(); }));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), QStringList{"[KUV RCVALARM 02,2,5,A]"});
    Control("input 02 5 off");
    ASSERT_TRUE(RunUntil([this] { return host.Sent(QStringLiteral("[KUV RCVALARM")).size() == 2; }));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")).last(), QStringLiteral("[KUV RCVALARM 02,2,5,R]"));
}

// The network task sleeps while the machine waits for an answer: the answer's bytes on the line
// wake the program, and the machine is then due at once rather than at the poll's time-out.
TEST_F(NuDamOverPty, AnAnswerOnTheLineWakesTheProgram)
{
    Start({QStringLiteral("02:6053")});
    host.maxSearch = QStringLiteral("2");
    host.searchRequested = true;
    ASSERT_TRUE(RunUntil([this] { return !host.searchRequested; }));
    ASSERT_TRUE(RunUntil([this] { return machine.State() == TNdStateMachine::kPollRead; }));
    EXPECT_GT(machine.NextDueMs(), 0) << "nothing has come yet";
    const int wakes = host.wakes;
    QEventLoop loop;
    QDeadlineTimer deadline(10000);
    while (host.wakes == wakes && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_GT(host.wakes, wakes);
    EXPECT_EQ(machine.NextDueMs(), 0);
    ASSERT_TRUE(RunUntil([this] { return machine.State() != TNdStateMachine::kPollRead; }));
    EXPECT_EQ(machine.State(), TNdStateMachine::kEvaluate);
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Error).toInt(), 0);
}

TEST_F(NuDamOverPty, ModuleAtZeroGetsAnAddressOfItsOwn)
{
    Start({QStringLiteral("0A:6052")});
    ASSERT_TRUE(RunUntil([this] { return machine.State() == TNdStateMachine::kPauseWait; }));
    Control("add 00 6017");
    ASSERT_TRUE(RunUntil([this] { return Field(0x0B, Tbl::ND_Mod::Model).toInt() == 6017; }));
    EXPECT_EQ(Field(0x0B, Tbl::ND_Mod::Locationcode).toInt(), 0x0B);
    EXPECT_EQ(Field(0x0B, Tbl::ND_Mod::Data).toInt(), 0);
    // Polled at its new address from then on: the analog answer lands in the row.
    Control("analog 0B 1 12.5");
    ASSERT_TRUE(
        RunUntil([this] { return Field(0x0B, Tbl::ND_Mod::Values).toString().startsWith(QLatin1String(">+12.500")); }));
}

} // namespace
