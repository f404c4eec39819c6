// The field interface on a Dupline network end to end: the real field interface in Dupline mode
// drives the network simulator (its master on COM2, the default port) through the simulator's
// driver over loopback, and reports to the real engine on the demo site: a channel's alarm, an
// output forced and switched, a master that disappears, the output sync that gets no answer, a
// driver that goes away and comes back, and settings without a Dupline driver.
#include "DemoSite.h"
#include "EngineRig.h"
#include "KuvProgram.h"
#include "KuvTables.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <signal.h>

namespace {

constexpr int kDuplineLocalId = 3;
const QString kOutput = QStringLiteral("01-B-2");

class FieldDupline : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig = std::make_unique<EngineRig>(QStringList{QStringLiteral("--ready-ms"), QStringLiteral("50")});
        ASSERT_TRUE(rig->MakeDatabase());
        // The engine and the field interface on one clock that a test may make run faster.
        ASSERT_TRUE(rig->UseEngineClock()) << "libfaketime is missing";
        {
            TDatabase db(rig->DataDir());
            db.open();
            ASSERT_TRUE(DemoSite::Seed(db, QDate::currentDate().addDays(-1)));
            TTableAppenderOf<Tbl::Outputs> outputs(&db);
            outputs.open();
            outputs.append();
            outputs.fieldByName(Tbl::Outputs::LocalID).setValue(kDuplineLocalId);
            outputs.fieldByName(Tbl::Outputs::Address).setValue(kOutput);
            outputs.fieldByName(Tbl::Outputs::Type).setValue(2);
            outputs.fieldByName(Tbl::Outputs::PulseDelay).setValue(0);
            outputs.fieldByName(Tbl::Outputs::State).setValue(1);
            outputs.post();
            outputs.close();
            // The group rows of master 1 in place of the demo site's NuDam module: group A
            // reports for the demo site's location.
            {
                TTableOf<Tbl::ND_Mod> nudam(&db);
                nudam.open();
                nudam.emptyTable();
            }
            TTableAppenderOf<Tbl::ND_Mod> modules(&db);
            modules.open();
            for (int g = 1; g <= 2; ++g) {
                using M = Tbl::ND_Mod;
                modules.append();
                modules.fieldByName(M::Address).setValue(100 + g);
                modules.fieldByName(M::Locationcode).setValue(g == 1 ? DemoSite::Location : 100 + g);
                modules.fieldByName(M::Matrix).setValue(QString(QChar(u'A' + g - 1)));
                modules.fieldByName(M::Model).setValue(3420);
                for (const TTableField<M> &f : {M::Error, M::Data, M::LastData, M::ND, M::LND, M::C, M::LDD, M::Repeat})
                    modules.fieldByName(f).setValue(0);
                modules.post();
            }
            db.close();
        }
        ASSERT_TRUE(StartNetwork());
        ASSERT_TRUE(rig->Start()) << rig->EngineOutput().toStdString();
        ASSERT_TRUE(rig->WaitUntil([&] { return rig->EngineLog().contains(QStringLiteral("init ready")); }, 40000))
            << rig->EngineLog().toStdString();
        ASSERT_TRUE(IniWriteInteger(Ini(), QStringLiteral("LOCAL"), QStringLiteral("WDid"), kDuplineLocalId));
        ASSERT_TRUE(IniWriteInteger(Ini(), QStringLiteral("Local"), QStringLiteral("NetType"), 1));
        if (withDriver) {
            ASSERT_TRUE(
                IniWriteString(Ini(), QStringLiteral("Dupline"), QStringLiteral("Driver"), QStringLiteral("sim")));
            ASSERT_TRUE(IniWriteInteger(Ini(), QStringLiteral("Dupline"), QStringLiteral("Port"), networkPort));
        }
        local = std::make_unique<KuvProgram>(rig->Environment(), QStringLiteral("kuvlocal"));
        local->Start({});
        ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("DB Outputs received")); }))
            << Trace();
        outputListReceived.start();
        if (withDriver) {
            ASSERT_TRUE(rig->WaitUntil([&] { return NetworkTrace().contains(QStringLiteral("< ADD 1 B8")); }))
                << Trace();
        }
    }
    void TearDown() override
    {
        if (rig->EnginePid() > 0)
            if (rig->EnginePid() > 0)
                ::kill(pid_t(rig->EnginePid()), SIGCONT);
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

    // The simulator with its master on COM2, on the wall clock.
    bool StartNetwork()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : environment.keys())
            if (name == QLatin1String("LD_PRELOAD") || name.startsWith(QLatin1String("FAKETIME")))
                environment.remove(name);
        network.setProcessEnvironment(environment);
        network.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/duplinesim"));
        network.setArguments(
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--master-port"), QStringLiteral("2")});
        network.start();
        if (!network.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(10000);
        while (!network.canReadLine() && !deadline.hasExpired())
            network.waitForReadyRead(100);
        const QString first = QString::fromLatin1(network.readLine()).trimmed();
        networkPort = first.startsWith(QLatin1String("port ")) ? first.mid(5).toInt() : 0;
        return networkPort > 0;
    }
    void Control(const QString &line)
    {
        network.write(line.toLatin1() + '\n');
        network.waitForBytesWritten(1000);
        ASSERT_TRUE(rig->WaitUntil([&] { return NetworkTrace().contains(QStringLiteral("ok ") + line); })) << Trace();
    }
    QString NetworkTrace()
    {
        trace += QString::fromLatin1(network.readAll());
        return trace;
    }
    int Forcings() { return int(NetworkTrace().count(QStringLiteral("< FORCE 1 B2 "))); }
    // Waits for two forcings of the output row at most gapMs apart (real time).
    bool WaitForForcingsApart(qint64 gapMs)
    {
        QElapsedTimer since; // from the last forcing seen; the wait's start is no forcing
        int seen = Forcings();
        return rig->WaitUntil(
            [&] {
                const int now = Forcings();
                if (now == seen)
                    return false;
                const bool close = since.isValid() && since.elapsed() <= gapMs;
                seen = now;
                since.start();
                return close;
            },
            30000);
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
        return (QStringLiteral("--- KUVLOCAL.LOG\n") + LocalLog().right(3000) + QStringLiteral("\n--- KUVMELD.LOG\n") +
                rig->EngineLog().right(3000) + QStringLiteral("\n--- duplinesim\n") + NetworkTrace().right(3000))
            .toStdString();
    }
    // The console's manual switch: the output's new state, to be handed to the field interface.
    void SwitchOutput(int state)
    {
        TDatabase db(rig->DataDir());
        db.open();
        TTableOf<Tbl::Outputs> t(&db);
        t.open();
        ASSERT_TRUE(t.locate(Tbl::Outputs::Address, {kOutput}));
        t.edit();
        t.setValue(Tbl::Outputs::State, state);
        t.setValue(Tbl::Outputs::Synchonized, 0);
        t.post();
    }

    bool withDriver = true; // KUVLOCAL.INI names the simulator's driver in [Dupline]
    QElapsedTimer outputListReceived;
    std::unique_ptr<EngineRig> rig;
    std::unique_ptr<KuvProgram> local;
    QProcess network;
    int networkPort = 0;
    QString trace;
};

TEST_F(FieldDupline, AChannelOnGivesItsAlarmAtTheEngineAndOffItsReturnToRest)
{
    const QString alarm = QStringLiteral("[KUV RCVALARM 02,%1,3,A]").arg(DemoSite::Location);
    Control(QStringLiteral("set 1 A3 on"));
    ASSERT_TRUE(WaitReceived(alarm)) << Trace();
    Control(QStringLiteral("set 1 A3 off"));
    ASSERT_TRUE(WaitReceived(QStringLiteral("[KUV RCVALARM 02,%1,3,R]").arg(DemoSite::Location))) << Trace();
    EXPECT_EQ(Received(alarm), 1) << Trace();
    EXPECT_TRUE(LocalLog().contains(QStringLiteral("SendIP Alarm") + alarm)) << Trace();
}

// The output list's row is forced on; switched off at the console, the sync (asked every second)
// brings the change and the next forcing (every 5 s) switches the channel.
TEST_F(FieldDupline, AnOutputRowIsForcedAndASwitchReachesItsChannelWithinSixSeconds)
{
    ASSERT_TRUE(rig->WaitUntil([&] { return NetworkTrace().contains(QStringLiteral("< FORCE 1 B2 1")); }, 8000))
        << Trace();
    SwitchOutput(0);
    QElapsedTimer switched;
    switched.start();
    ASSERT_TRUE(rig->WaitUntil([&] { return NetworkTrace().contains(QStringLiteral("< FORCE 1 B2 0")); }, 15000))
        << Trace();
    // What the field interface's machine allows (a second to the sync, five to the forcing), with
    // the test's own reading of the trace on top.
    EXPECT_LE(switched.elapsed(), 6000 + 1000) << Trace();
}

// The master disappears: its channels report it absent, and 45 s later (on the field interface's
// clock, run 5 times faster here) the one failure alarm of its group A row reaches the engine.
TEST_F(FieldDupline, AMasterThatDisappearsGivesOneFailureAlarm45To50SecondsLater)
{
    constexpr double kSpeed = 5;
    ASSERT_TRUE(rig->SetEngineClockSpeed(kSpeed));
    // The field interface forces its output row every 5 s of its own clock: two forcings well
    // under that apart in real time show the new pace taken up.
    ASSERT_TRUE(WaitForForcingsApart(5000 / int(kSpeed) + 500)) << Trace();
    const QString failure = QStringLiteral("[KUV RCVALARM 02,%1,99,A]").arg(DemoSite::Location);
    QElapsedTimer lost;
    lost.start();
    Control(QStringLiteral("node 1 off"));
    ASSERT_TRUE(WaitReceived(failure, 60000)) << Trace();
    const double seconds = double(lost.elapsed()) * kSpeed / 1000.0;
    EXPECT_GE(seconds, 45.0 - 0.5) << Trace();
    EXPECT_LE(seconds, 50.0) << Trace();
    // Half a minute more on the field interface's clock: still the one alarm.
    QThread::msleep(30000 / int(kSpeed));
    EXPECT_EQ(Received(failure), 1) << Trace();
}

// The engine stops answering: the sync's "OK" never comes, and after 10 s the time-out is logged.
TEST_F(FieldDupline, ASyncWithoutItsAnswerIsLoggedAsTimedOut)
{
    ASSERT_GT(rig->EnginePid(), 0);
    ASSERT_EQ(::kill(pid_t(rig->EnginePid()), SIGSTOP), 0);
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("KUV SYNCDB TIMEOUT")); }, 30000))
        << Trace();
    ASSERT_EQ(::kill(pid_t(rig->EnginePid()), SIGCONT), 0);
}

// The driver goes away (its process ends, say) and comes back: the field interface says so, opens
// the link again, registers every channel again, and an input that came on meanwhile reaches the
// engine.
TEST_F(FieldDupline, ADriverThatGoesAwayAndComesBackIsArmedAgainAndAChangeMeanwhileIsReported)
{
    const QString alarm = QStringLiteral("[KUV RCVALARM 02,%1,3,A]").arg(DemoSite::Location);
    Control(QStringLiteral("link off"));
    ASSERT_TRUE(rig->WaitUntil([&] { return LocalLog().contains(QStringLiteral("Dupline driver link lost")); }))
        << Trace();
    Control(QStringLiteral("set 1 A3 on"));
    const qsizetype addsBefore = NetworkTrace().count(QStringLiteral("< ADD 1 A3"));
    Control(QStringLiteral("link on"));
    ASSERT_TRUE(WaitReceived(alarm)) << Trace();
    EXPECT_TRUE(
        LocalLog().contains(QStringLiteral("Dupline driver answers again: port com2 opened, channels registered")))
        << Trace();
    EXPECT_GT(NetworkTrace().count(QStringLiteral("< ADD 1 A3")), addsBefore) << Trace();
    ASSERT_TRUE(rig->WaitUntil([&] { return NetworkTrace().count(QStringLiteral("< FORCE 1 B2 1")) > 0; })) << Trace();
    EXPECT_EQ(Received(alarm), 1) << Trace();
}

class FieldDuplineWithoutSection : public FieldDupline {
protected:
    void SetUp() override
    {
        withDriver = false;
        FieldDupline::SetUp();
    }
};

// KUVLOCAL.INI has no [Dupline] section: the field interface says why on standard error and in its
// log, tells the engine (its set-up fault alarm), forces nothing and keeps running past the moments
// its outputs would have been forced.
TEST_F(FieldDuplineWithoutSection, KuvLocalKeepsRunningSaysWhyForcesNothingAndTellsTheEngine)
{
    const QString why = QStringLiteral("Dupline network cannot start: KUVLOCAL.INI has no section [Dupline]");
    ASSERT_TRUE(rig->WaitUntil([&] { return local->Output().contains(QStringLiteral("kuvlocal: ") + why); }))
        << local->Output().toStdString();
    EXPECT_TRUE(LocalLog().contains(why)) << Trace();
    ASSERT_TRUE(WaitReceived(QStringLiteral("[KUV RCVALARM 00,9999091]"))) << Trace();
    // Past the first two moments of the output sync (every 5 s): only time shows that nothing
    // happens then, so the wait ends early only when the program is gone.
    rig->WaitUntil([&] { return local->Pid() <= 0 || outputListReceived.elapsed() > 12000; }, 20000);
    ASSERT_GT(local->Pid(), 0) << "kuvlocal ended\n" << local->Output().toStdString() << Trace();
    EXPECT_FALSE(NetworkTrace().contains(QStringLiteral("FORCE"))) << Trace();
    EXPECT_EQ(Received(QStringLiteral("[KUV RCVALARM 00,9999091]")), 1) << Trace();
}

} // namespace
