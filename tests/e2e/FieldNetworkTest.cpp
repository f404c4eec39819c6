// The field network end to end: the real field interface polls NuDam modules of the simulator on a
// pseudo-terminal (COM2) and reports their inputs to the real engine on the demo site, whose
// call-out goes through the gateway to the line-interface device simulator (COM1).
#include "DemoSite.h"
#include "EngineRig.h"
#include "KuvProgram.h"
#include "KuvTables.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "TypedTables.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TWriteTransaction.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <signal.h>

namespace {

constexpr int kLocalId = 2;

class FieldNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<EngineRig>(QStringList{QStringLiteral("--ready-ms"), QStringLiteral("50")});
        ASSERT_TRUE(rig->MakeDatabase());
        {
            TDatabase db(rig->DataDir());
            db.open();
            ASSERT_TRUE(DemoSite::Seed(db, QDate::currentDate().addDays(-1)));
            TTableAppenderOf<Tbl::Outputs> outputs(&db);
            outputs.open();
            outputs.append();
            outputs.fieldByName(Tbl::Outputs::LocalID).setValue(kLocalId);
            outputs.fieldByName(Tbl::Outputs::Address).setValue(QStringLiteral("02-A-1"));
            outputs.fieldByName(Tbl::Outputs::Type).setValue(2);
            outputs.fieldByName(Tbl::Outputs::PulseDelay).setValue(0);
            outputs.fieldByName(Tbl::Outputs::State).setValue(1);
            outputs.post();
            outputs.close();
            SeedModules(db);
            db.close();
        }
        ASSERT_TRUE(StartNetwork());
        for (const QString &line : NetworkControls())
            Control(line);
        ASSERT_TRUE(rig->Start()) << rig->EngineOutput().toStdString();
        ASSERT_TRUE(rig->WaitUntil([&] { return rig->EngineLog().contains(QStringLiteral("init ready")); }, 40000))
            << rig->EngineLog().toStdString();
        ASSERT_TRUE(IniWriteInteger(Ini(), QStringLiteral("LOCAL"), QStringLiteral("WDid"), kLocalId));
        local = std::make_unique<KuvProgram>(rig->Environment(), QStringLiteral("kuvlocal"));
        local->Start({});
    }
    void TearDown() override
    {
        if (local && local->Pid() > 0) {
            local->Signal(SIGTERM);
            local->WaitForExit(30000);
        }
        rig->Stop();
        if (network.state() != QProcess::NotRunning) {
            network.kill();
            network.waitForFinished(5000);
        }
    }

    // More module rows than the demo site's, modules of the simulator and what they do before the
    // field interface starts: for a test of its own.
    virtual void SeedModules(TDatabase &) { }
    virtual QStringList NetworkModules() const { return {QStringLiteral("02:6053")}; }
    virtual QStringList NetworkControls() const { return {}; }

    // The NuDam simulator with the demo site's module, its terminal named by COM2 (the field
    // interface's default port).
    bool StartNetwork()
    {
        network.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/nudamsim"));
        QStringList arguments;
        for (const QString &module : NetworkModules())
            arguments << QStringLiteral("--module") << module;
        network.setArguments(arguments);
        network.start();
        if (!network.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(10000);
        while (!network.canReadLine() && !deadline.hasExpired())
            network.waitForReadyRead(100);
        if (!network.canReadLine())
            return false;
        const QString pty = QString::fromLocal8Bit(network.readLine()).trimmed();
        return PlatformConfig(rig->Environment().ConfigFile())
            .WriteString(QLatin1String(PlatformConfig::kComPorts), QStringLiteral("COM2"), pty);
    }
    void Control(const QString &line)
    {
        network.write(line.toLocal8Bit() + '\n');
        network.waitForBytesWritten(1000);
    }
    // Every alarm line the engine received, in order.
    QStringList ReceivedAlarms() const
    {
        QStringList alarms;
        for (const QString &line : rig->EngineLog().split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(QStringLiteral("IP Received: [KUV RCVALARM"));
            if (at >= 0)
                alarms << line.mid(at + 13).section(QLatin1Char(';'), 0, 0);
        }
        return alarms;
    }
    // The simulator's trace so far ("< text" in, "> text" out, "ok ..." for control lines).
    QString NetworkTrace()
    {
        trace += QString::fromLocal8Bit(network.readAll());
        return trace;
    }

    QString Ini() const { return QDir(rig->DataDir()).filePath(QStringLiteral("KUVLOCAL.INI")); }
    QString LocalLog() const
    {
        return KuvProgram::ReadText(QDir(rig->DataDir()).filePath(QStringLiteral("KUVLOCAL.LOG")));
    }
    int Received(const QString &line) const
    {
        return int(rig->EngineLog().count(QStringLiteral("IP Received: ") + line + QLatin1Char(';')));
    }
    bool WaitReceived(const QString &line, int timeoutMs = 30000)
    {
        return rig->WaitUntil([&] { return Received(line) > 0; }, timeoutMs);
    }
    std::string Trace()
    {
        return (QStringLiteral("--- config\n") + KuvProgram::ReadText(rig->Environment().ConfigFile()) +
                QStringLiteral("--- KUVLOCAL.LOG\n") + LocalLog().right(3000) + QStringLiteral("\n--- KUVMELD.LOG\n") +
                rig->EngineLog().right(4000) + QStringLiteral("\n--- nudamsim\n") + NetworkTrace().right(2000) +
                QStringLiteral("\n--- kuvlocal (id %1)\n").arg(local ? local->Pid() : 0) +
                (local ? local->Output().right(2000) : QString()))
            .toStdString();
    }
    // Call rows (serviceman above 0) in the engine's status table.
    int CallRows() const
    {
        TDatabase db(rig->DataDir());
        db.open();
        TTableOf<Tbl::Statopr> t(&db);
        t.open();
        int calls = 0;
        for (t.first(); !t.eof(); t.next())
            calls += t.fieldByName(Tbl::Statopr::ServicemanNummer).asInteger() > 0 ? 1 : 0;
        return calls;
    }
    // Address, model of every module row.
    QList<QPair<int, int>> Modules() const
    {
        TDatabase db(rig->DataDir());
        db.open();
        TTableOf<Tbl::ND_Mod> t(&db);
        t.open();
        QList<QPair<int, int>> rows;
        for (t.first(); !t.eof(); t.next())
            rows.append(
                {t.fieldByName(Tbl::ND_Mod::Address).asInteger(), t.fieldByName(Tbl::ND_Mod::Model).asInteger()});
        return rows;
    }
    // What the module row at the address last reported (LastData: a bit an input), -1 without the row.
    int LastDataOf(int address) const
    {
        TDatabase db(rig->DataDir());
        db.open();
        TTableOf<Tbl::ND_Mod> t(&db);
        t.open();
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(Tbl::ND_Mod::Address).asInteger() == address)
                return t.fieldByName(Tbl::ND_Mod::LastData).asInteger();
        return -1;
    }
    // Polls of the module at 02 in the trace.
    int PollsOf02() { return int(NetworkTrace().count(QStringLiteral("< $026"))); }

    std::unique_ptr<EngineRig> rig;
    std::unique_ptr<KuvProgram> local;
    QProcess network;
    QString trace;
};

TEST_F(FieldNetwork, AnInputIntoAlarmIsCalledOutOnceAndItsReturnToRestFollows)
{
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("DB Outputs received")); })) << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return PollsOf02() > 0; })) << Trace();
    {
        TDatabase db(rig->DataDir());
        db.open();
        TTableOf<Tbl::Loc_Out> stored(&db);
        stored.open();
        ASSERT_EQ(stored.recordCount(), 1);
        stored.first();
        EXPECT_EQ(stored.value(Tbl::Loc_Out::Address).toString(), QStringLiteral("02-A-1"));
    }

    const QString alarm = QStringLiteral("[KUV RCVALARM 02,%1,1,A]").arg(DemoSite::Location);
    Control(QStringLiteral("input 02 1 on"));
    ASSERT_TRUE(WaitReceived(alarm)) << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return CallRows() > 0; })) << Trace();
    EXPECT_GE(rig->WaitForSimLine(QStringLiteral("< QX REP ")), 0) << Trace();
    // Several more rounds with the input held: still the one alarm.
    const int polls = PollsOf02();
    ASSERT_TRUE(rig->WaitUntil([&] { return PollsOf02() >= polls + 8; })) << Trace();
    EXPECT_EQ(Received(alarm), 1) << Trace();

    Control(QStringLiteral("input 02 1 off"));
    EXPECT_TRUE(WaitReceived(QStringLiteral("[KUV RCVALARM 02,%1,1,R]").arg(DemoSite::Location))) << Trace();
    EXPECT_EQ(Received(alarm), 1) << Trace();
}

TEST_F(FieldNetwork, ASilentModuleGivesOneFailureAlarm)
{
    ASSERT_TRUE(rig->WaitUntil([&] { return PollsOf02() > 0; })) << Trace();
    Control(QStringLiteral("silent 02 on"));
    const QString failure = QStringLiteral("[KUV RCVALARM 02,%1,99,A]").arg(DemoSite::Location);
    // 25 missed polls of 1.5 s each.
    ASSERT_TRUE(WaitReceived(failure, 90000)) << Trace();
    const int polls = PollsOf02();
    ASSERT_TRUE(rig->WaitUntil([&] { return PollsOf02() >= polls + 3; })) << Trace();
    EXPECT_EQ(Received(failure), 1) << Trace();
}

TEST_F(FieldNetwork, ANewModuleAtAddress00GetsAnAddressOf0AOrAbove)
{
    ASSERT_TRUE(rig->WaitUntil([&] { return PollsOf02() > 0; })) << Trace();
    Control(QStringLiteral("add 00 6052"));
    ASSERT_TRUE(rig->WaitUntil([&] {
        for (const auto &[address, model] : Modules())
            if (address >= 10 && model == 6052)
                return true;
        return false;
    })) << Trace();
    // The row is made before the command goes out, and the simulator's lines come through a pipe.
    EXPECT_TRUE(rig->WaitUntil([&] { return NetworkTrace().contains(QStringLiteral("< %000A")); })) << Trace();
    // The new module is polled at its new address.
    EXPECT_TRUE(rig->WaitUntil([&] { return NetworkTrace().contains(QStringLiteral("< $0A6")); })) << Trace();
}

// The engine stops reading (it hangs) while an input goes into alarm and back to rest, and is then
// killed and started again: the lines written to the hung engine were never answered, so both reach
// the new one, the alarm first.
TEST_F(FieldNetwork, AnEngineThatHangsAndIsRestartedGetsTheAlarmAndThenItsReturnToRest)
{
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("DB Outputs received")); })) << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return PollsOf02() > 0; })) << Trace();
    const QString alarm = QStringLiteral("[KUV RCVALARM 02,%1,1,A]").arg(DemoSite::Location);
    const QString rest = QStringLiteral("[KUV RCVALARM 02,%1,1,R]").arg(DemoSite::Location);

    ASSERT_GT(rig->EnginePid(), 0);
    {
        // Stopped inside a write of its own, the engine would keep the database's write lock while it
        // hangs, and the field interface could store nothing until the engine is gone: it is stopped
        // while the test holds that lock, so it holds none.
        TDatabase db(rig->DataDir());
        db.open();
        TWriteTransaction hold(db);
        ASSERT_EQ(::kill(pid_t(rig->EnginePid()), SIGSTOP), 0);
    }
    Control(QStringLiteral("input 02 1 on"));
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("SendIP Alarm") + alarm); })) << Trace();
    Control(QStringLiteral("input 02 1 off"));
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("SendIP rust ") + rest); })) << Trace();
    EXPECT_EQ(Received(alarm), 0) << Trace();
    ASSERT_TRUE(rig->CrashEngine());
    ASSERT_TRUE(rig->Restart()) << rig->EngineOutput().toStdString();

    ASSERT_TRUE(WaitReceived(rest, 60000)) << Trace();
    EXPECT_EQ(Received(alarm), 1) << Trace();
    EXPECT_EQ(Received(rest), 1) << Trace();
    const QString log = rig->EngineLog();
    EXPECT_LT(log.indexOf(QStringLiteral("IP Received: ") + alarm), log.indexOf(QStringLiteral("IP Received: ") + rest))
        << Trace();
    EXPECT_TRUE(rig->WaitUntil([&] { return CallRows() > 0; })) << Trace();
}

// The engine is down when an input goes into alarm, and the field interface is killed before the
// engine returns: its next run sends the alarm it never got answered, and the return to rest after it.
TEST_F(FieldNetwork, AnAlarmMadeWhileTheEngineIsDownSurvivesAKillOfTheFieldInterface)
{
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("DB Outputs received")); })) << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return PollsOf02() > 0; })) << Trace();
    const QString alarm = QStringLiteral("[KUV RCVALARM 02,%1,1,A]").arg(DemoSite::Location);
    const QString rest = QStringLiteral("[KUV RCVALARM 02,%1,1,R]").arg(DemoSite::Location);

    ASSERT_TRUE(rig->CrashEngine());
    Control(QStringLiteral("input 02 1 on"));
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("SendIP Alarm") + alarm); })) << Trace();
    // Killed once the module's row holds the input as reported, the pending line is all that is left of
    // the alarm: it must come, and once. (Killed between the line and the row, before the round ends,
    // the restarted interface reports the input again beside the pending line: twice, never none.)
    ASSERT_TRUE(rig->WaitUntil([&] { return LastDataOf(2) > 0 && (LastDataOf(2) & 1) != 0; })) << Trace();
    local->Signal(SIGKILL);
    ASSERT_TRUE(local->WaitForExit(10000));
    EXPECT_TRUE(
        KuvProgram::ReadText(QDir(rig->DataDir()).filePath(QStringLiteral("kuvlocal.pending"))).contains(alarm));

    // The interface comes back first, while the engine is down. It must hold the database before the
    // engine starts: the engine's start after a crash rebuilds the database, holding it alone, and an
    // interface that finds it held ends (the engine's autostart, off here, would start it again).
    const QString started = QStringLiteral("KUVLOCAL.INI: [Com] Port is not set");
    ASSERT_EQ(LocalLog().count(started), 1) << Trace();
    local->Start({});
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().count(started) == 2; })) << Trace();
    ASSERT_TRUE(rig->Restart()) << rig->EngineOutput().toStdString();
    ASSERT_TRUE(WaitReceived(alarm, 60000)) << Trace();
    EXPECT_TRUE(LocalLog().contains(QStringLiteral("not answered before the last stop, sent again"))) << Trace();
    Control(QStringLiteral("input 02 1 off"));
    ASSERT_TRUE(WaitReceived(rest)) << Trace();
    EXPECT_EQ(Received(alarm), 1) << Trace();
    const QString log = rig->EngineLog();
    EXPECT_LT(log.indexOf(QStringLiteral("IP Received: ") + alarm), log.indexOf(QStringLiteral("IP Received: ") + rest))
        << Trace();
}

// Modules that answer just after their poll's window, on the demo site whose row of the module at
// 02 says "never read" (Data 256): 02 late beside 03, a punctual module that is a little slow (so
// 02's late answer comes before 03's own), and 04 late as the last one polled before the scan for
// new modules. Neither late answer becomes a reading of another module or a new module: the only
// alarms are 03's own input and the failure of the two late ones, and no input 9.
class FieldNetworkLate : public FieldNetwork {
protected:
    void SeedModules(TDatabase &db) override
    {
        for (const int address : {3, 4}) {
            TTableAppenderOf<Tbl::ND_Mod> modules(&db);
            modules.open();
            modules.append();
            using M = Tbl::ND_Mod;
            for (const TTableField<M> &field : {M::Error, M::LastData, M::ND, M::LND, M::C, M::LDD, M::Data})
                modules.fieldByName(field).setValue(0);
            modules.fieldByName(Tbl::ND_Mod::Address).setValue(address);
            modules.fieldByName(Tbl::ND_Mod::Locationcode).setValue(address);
            modules.fieldByName(Tbl::ND_Mod::Model).setValue(6053);
            modules.post();
        }
    }
    QStringList NetworkModules() const override
    {
        return {QStringLiteral("02:6053"), QStringLiteral("03:6053"), QStringLiteral("04:6053")};
    }
    QStringList NetworkControls() const override
    {
        // 02's and 04's answers come 80 ms after the 1.5 s a poll waits: inside the 100 ms of the
        // scan that follows 04, and before 03's answer that takes 150 ms.
        return {QStringLiteral("late 02 1580"),  QStringLiteral("late 03 150"),   QStringLiteral("late 04 1580"),
                QStringLiteral("input 02 1 on"), QStringLiteral("input 04 1 on"), QStringLiteral("input 03 2 on")};
    }
};

TEST_F(FieldNetworkLate, LateAnswersAreNeverAnotherModulesReadingNorANewModule)
{
    const QString failure02 = QStringLiteral("[KUV RCVALARM 02,%1,99,A]").arg(DemoSite::Location);
    const QString failure04 = QStringLiteral("[KUV RCVALARM 02,4,99,A]");
    // 25 missed polls of each late module, a round taking some 4 s.
    ASSERT_TRUE(rig->WaitUntil([&] { return Received(failure02) > 0 && Received(failure04) > 0; }, 180000)) << Trace();
    // The field interface's own lines ("[KUV RCVALARM 02,"), not the system alarms it may add.
    QStringList alarms = ReceivedAlarms().filter(QRegularExpression(QStringLiteral("^\\[KUV RCVALARM 02,")));
    alarms.sort();
    EXPECT_EQ(alarms, (QStringList{failure02, QStringLiteral("[KUV RCVALARM 02,3,2,A]"), failure04})) << Trace();
    EXPECT_FALSE(NetworkTrace().contains(QStringLiteral("< %"))) << "no module was given a new address";
    QList<QPair<int, int>> modules = Modules();
    std::sort(modules.begin(), modules.end());
    EXPECT_EQ(modules, (QList<QPair<int, int>>{{2, 6053}, {3, 6053}, {4, 6053}})) << Trace();
}

} // namespace
