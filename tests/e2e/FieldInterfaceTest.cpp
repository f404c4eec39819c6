// The field interface program beside the real engine on a throw-away site: it fetches its output
// list over the open interface, stores it, runs as one instance only and writes its settings when
// the session ends.
#include "EnginePorts.h"
#include "FreePort.h"
#include "KuvProgram.h"
#include "KuvTables.h"
#include "OiLines.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "TypedTables.h"
#include "settings/PlatformConfig.h"
#include "tablestore/TableStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>

namespace {

class FieldInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CHECKDB builds the engine's database in the data folder before anything below opens it;
        // on failure the engine's output is shown.
        ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString();
        ports = WriteFreeEnginePorts(env.DataDir());
        // The open interface port must be set (non-zero) for the field interface to reach the
        // engine.
        ASSERT_NE(ports.oi, 0);
        // Id 2 is the id the field interface runs as; it matches two of the three rows seeded
        // below, which is what the first test expects to find stored.
        ASSERT_TRUE(IniWriteInteger(ini(), "LOCAL", "WDid", 2));
        TDatabase db(env.DataDir());
        db.open();
        TTableOf<Tbl::Outputs> outputs(&db);
        outputs.open();
        // Two rows for id 2 and one for id 5, so a stored list holding "07-C-2" would show the id
        // was ignored.
        for (const auto &[id, address] : {std::pair{2, "01-A-1"}, std::pair{2, "01-B-3"}, std::pair{5, "07-C-2"}}) {
            outputs.insert();
            outputs.setValue(Tbl::Outputs::LocalID, id);
            outputs.setValue(Tbl::Outputs::Address, QString::fromLatin1(address));
            outputs.setValue(Tbl::Outputs::Type, 2);
            outputs.setValue(Tbl::Outputs::PulseDelay, 0);
            outputs.setValue(Tbl::Outputs::State, 1);
            outputs.post();
        }
    }
    void TearDown() override
    {
        // Only the first test starts the engine; a Pid above 0 keeps TearDown from signalling a
        // program that never ran.
        if (engine.Pid() > 0) {
            engine.Signal(SIGTERM);
            engine.WaitForExit();
        }
    }

    QString ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }
    QString localLog() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVLOCAL.LOG")); }
    QString engineLog() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVMELD.LOG")); }
    // Reads every stored output row back as "address,state" in table order, e.g. "01-A-1,1" for
    // address 01-A-1 with state 1.
    QStringList storedOutputs() const
    {
        TDatabase db(env.DataDir());
        db.open();
        TTableOf<Tbl::Loc_Out> t(&db);
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << t.value(Tbl::Loc_Out::Address).toString() + "," +
                    QString::number(t.value(Tbl::Loc_Out::State).toInt());
        return rows;
    }

    TempKuvEnvironment env;
    EnginePorts ports;
    KuvProgram engine{env, "kuvmeld"};
    KuvProgram local{env, "kuvlocal"};
};

TEST_F(FieldInterface, FetchesItsOutputListFromTheEngineAndStoresIt)
{
    engine.Start({});
    // The field interface starts only once this line is in the engine's log, so its request for
    // outputs meets a running engine.
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return engineLog().contains("Reg module(5) e-mail"); }))
        << engine.Output().toStdString();
    local.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return localLog().contains("DB Outputs received"); }))
        << local.Output().toStdString() << localLog().toStdString();
    // Only this program's outputs (id 2): the id went with the request.
    EXPECT_EQ(storedOutputs(), QStringList({"01-A-1,1", "01-B-3,1"}));

    // A second copy ends at once and leaves the running one alone.
    KuvProgram second(env, "kuvlocal");
    // The second copy is run to completion; exit code 0 plus the later clean stop of the first
    // copy show it left the running one alone.
    EXPECT_EQ(second.Run({}), 0);

    local.Signal(SIGTERM);
    ASSERT_TRUE(local.WaitForExit());
    EXPECT_EQ(local.ExitCode(), 0);
    const QString settings = KuvProgram::ReadText(ini());
    // The settings file uses CR LF line ends, so the section header and its key are matched as
    // written together.
    EXPECT_TRUE(settings.contains("[Com]\r\nPort=1\r\n")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("NetType=0")) << settings.toStdString();
}

TEST_F(FieldInterface, EndsWithItsReasonWhenThereIsNoDatabase)
{
    // Emptying the data folder leaves no database at all; the field interface must then end with
    // code 1 and name the reason.
    QDir(env.DataDir()).removeRecursively();
    QDir().mkpath(env.DataDir());
    EXPECT_EQ(local.Run({}), 1);
    EXPECT_TRUE(local.Output().contains("Error while connecting to database")) << local.Output().toStdString();
}

// The engine's alarm buffer is full: a double of its open interface answers the field alarm
// "ERROR" twice before it takes it. The field interface sends it again until it is taken, and the
// return to rest after it (both left in the pending file by a run before) comes only then.
TEST_F(FieldInterface, AnAlarmAnsweredErrorIsSentAgainUntilTakenAndTheNextWaitsBehindIt)
{
    const QString alarm = "[KUV RCVALARM 02,7,1,A]";
    const QString rest = "[KUV RCVALARM 02,7,1,R]";
    const QString pendingFile = QDir(env.DataDir()).filePath("kuvlocal.pending");
    {
        QFile pending(pendingFile);
        ASSERT_TRUE(pending.open(QIODevice::WriteOnly));
        pending.write((alarm + "\n" + rest + "\n").toLatin1());
    }
    QTcpServer server;
    // Pointing OIPort at this server makes the field interface talk to the double instead of an
    // engine.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, FreePort()));
    ASSERT_TRUE(IniWriteInteger(ini(), "IP", "OIPort", server.serverPort()));
    local.Start({});

    QTcpSocket *peer = nullptr;
    QByteArray carry;
    QStringList alarms; // the alarm lines as they came
    int refusals = 0;
    // Answers every line as the engine would, the alarm's first two times "ERROR".
    const auto serve = [&] {
        if (!peer) {
            if (server.waitForNewConnection(100))
                peer = server.nextPendingConnection();
            return;
        }
        peer->waitForReadyRead(100);
        carry += peer->readAll();
        for (qsizetype cr = carry.indexOf('\r'); cr >= 0; cr = carry.indexOf('\r')) {
            const QString line = QString::fromLatin1(carry.left(cr)).trimmed();
            carry.remove(0, cr + 1);
            QByteArray reply = "OK";
            if (OiLines::IsAlarmLine(line)) {
                alarms << line;
                // With refusals at 0 and then 1, the alarm gets "ERROR" twice; its third sending
                // gets "OK 0001", so the expected list is alarm, alarm, alarm, rest.
                reply = line == alarm && refusals < 2 ? "ERROR" : "OK 0001";
                refusals += reply == "ERROR" ? 1 : 0;
            }
            peer->write(reply + "\r");
            peer->flush();
        }
    };
    QDeadlineTimer deadline(60000);
    // The loop ends once the return to rest has come and the pending file is empty, or after 60 s.
    while (!deadline.hasExpired() && !(alarms.contains(rest) && KuvProgram::ReadText(pendingFile).isEmpty()))
        serve();
    EXPECT_EQ(alarms, QStringList({alarm, alarm, alarm, rest})) << localLog().toStdString();
    EXPECT_EQ(KuvProgram::ReadText(pendingFile), "");
    // Two refusals, yet the log line is expected once.
    EXPECT_EQ(localLog().count("Alarm line refused by KuvMeld (ERROR), kept and sent again: " + alarm), 1)
        << localLog().toStdString();
    EXPECT_TRUE(localLog().contains("Alarm line taken by KuvMeld after it was refused")) << localLog().toStdString();
    struct stat st = {};
    // lstat reports the pending path itself, not a file a link might point to; only the permission
    // bits are compared.
    ASSERT_EQ(::lstat(QFile::encodeName(pendingFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600)) << "the pending file is the owner's only";

    local.Signal(SIGTERM);
    EXPECT_TRUE(local.WaitForExit());
}

// The data folder runs full (a small file system of its own, filled up) while an input goes into
// alarm, back to rest, and another into alarm: each change reaches the engine (a double of its open
// interface) as it comes, and what could not be written is written once space returns.
const QString kStoreFailedAlarm = "[KUV RCVALARM 00,9999081]";
// The two system alarm lines the tests below expect around a failing store and a working one
// again.
const QString kStoreWorksAgain = "[KUV RCVALARM 00,9999080]";

// Runs the field interface with its data folder on a 64 MB tmpfs of its own, one module row
// (address 2, location code 7, model 6053), the NuDam simulator on COM2 and a double of the
// engine's open interface.
class FieldFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        data = env.DataDir();
        QDir().mkpath(data);
        // Mounting needs rights the test host may lack; then the test is skipped, and mounted
        // keeps TearDown from unmounting.
        mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64m", "tmpfs", data}) == 0;
        if (!mounted)
            GTEST_SKIP() << "no file system of its own can be mounted here";
        // The database is made after the mount, so it lives on the small file system that gets
        // filled.
        ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString();
        {
            TDatabase db(data);
            db.open();
            TTableOf<Tbl::ND_Mod> t(&db);
            t.open();
            t.insert();
            using M = Tbl::ND_Mod;
            t.setValue(M::Address, 2);
            t.setValue(M::Locationcode, 7);
            t.setValue(M::Model, 6053);
            for (const TTableField<M> &f : {M::Error, M::Data, M::LastData, M::ND, M::LND, M::C, M::LDD})
                t.setValue(f, 0);
            t.post();
        }
        network.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/nudamsim"));
        network.setArguments({"--module", "02:6053"});
        network.start();
        ASSERT_TRUE(network.waitForStarted(10000));
        QDeadlineTimer started(10000);
        while (!network.canReadLine() && !started.hasExpired())
            network.waitForReadyRead(100);
        // The simulator's first output line names its pseudo-terminal, which becomes COM2 in the
        // platform configuration.
        const QString pty = QString::fromLocal8Bit(network.readLine()).trimmed();
        ASSERT_TRUE(PlatformConfig(env.ConfigFile())
                        .WriteString(QLatin1String(PlatformConfig::kComPorts), QStringLiteral("COM2"), pty));
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, FreePort()));
        ASSERT_TRUE(IniWriteInteger(QDir(data).filePath("KUVLOCAL.INI"), "IP", "OIPort", server.serverPort()));
    }
    void TearDown() override
    {
        // The field interface is stopped before the simulator goes and before the lazy unmount,
        // which detaches the file system even while files on it are still open.
        if (local.Pid() > 0) {
            local.Signal(SIGTERM);
            local.WaitForExit(30000);
        }
        if (network.state() != QProcess::NotRunning) {
            network.kill();
            network.waitForFinished(5000);
        }
        if (mounted)
            QProcess::execute("umount", {"-l", data});
    }
    // Answers the field interface's lines as the engine would, until done or the time is up.
    bool ServeUntil(const std::function<bool()> &done, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        // Each pass also drains the simulator's output into trace, so a pending done check on the
        // trace sees new lines; done is asked once more on return.
        while (!done() && !deadline.hasExpired()) {
            network.waitForReadyRead(10);
            trace += QString::fromLocal8Bit(network.readAll());
            if (!peer) {
                if (server.waitForNewConnection(50))
                    peer = server.nextPendingConnection();
                continue;
            }
            peer->waitForReadyRead(50);
            carry += peer->readAll();
            for (qsizetype cr = carry.indexOf('\r'); cr >= 0; cr = carry.indexOf('\r')) {
                const QString line = QString::fromLatin1(carry.left(cr)).trimmed();
                carry.remove(0, cr + 1);
                if (OiLines::IsAlarmLine(line))
                    alarms << line;
                // Alarm lines are taken with "OK 0001", every other line gets "OK"; no line is
                // refused here.
                peer->write(OiLines::IsAlarmLine(line) ? "OK 0001\r" : "OK\r");
                peer->flush();
            }
        }
        return done();
    }
    void Control(const QString &line)
    {
        // Control lines go to the simulator's standard input, one per line.
        network.write(line.toLocal8Bit() + '\n');
        network.waitForBytesWritten(1000);
    }
    // Fills the file system to the last byte.
    bool Fill()
    {
        QFile filler(QDir(data).filePath("filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(64 * 1024, '\0');
        // Writes 64 KiB blocks until a write or flush fails, then 512-byte ones to take what is
        // left; flushing after each write makes the failure show at that write. Only a file that
        // cannot be opened gives false.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        for (const QByteArray small(512, '\0'); filler.write(small) == small.size() && filler.flush();) {
        }
        return true;
    }
    int LastData()
    {
        TDatabase db(data);
        db.open();
        TTableOf<Tbl::ND_Mod> t(&db);
        t.open();
        // -1 when no row has key 7.
        return t.findKey({7}) ? t.value(Tbl::ND_Mod::LastData).toInt() : -1;
    }
    std::string Trace() const
    {
        // Only the tails are shown: 1500 characters of the simulator's trace and 2000 of the
        // output and the log.
        return ("--- alarms\n" + alarms.join('\n') + "\n--- nudamsim\n" + trace.right(1500) + "\n--- kuvlocal\n" +
                local.Output().right(2000) + "\n--- KUVLOCAL.LOG\n" +
                KuvProgram::ReadText(QDir(data).filePath("KUVLOCAL.LOG")).right(2000))
            .toStdString();
    }

    TempKuvEnvironment env;
    QString data;
    bool mounted = false;
    KuvProgram engine{env, "kuvmeld"};
    KuvProgram local{env, "kuvlocal"};
    QProcess network;
    QTcpServer server;
    QTcpSocket *peer = nullptr;
    QByteArray carry;
    QStringList alarms;
    QString trace;
};

TEST_F(FieldFullDisk, EveryInputChangeReachesTheEngineWhileTheDiskIsFullAndIsStoredAfterwards)
{
    local.Start({});
    // Two polls of module 02 show the field interface running normally before the disk is filled.
    ASSERT_TRUE(ServeUntil([&] { return trace.count("< $026") >= 2; })) << Trace();
    ASSERT_TRUE(Fill());
    const QString on1 = "[KUV RCVALARM 02,7,1,A]", off1 = "[KUV RCVALARM 02,7,1,R]", on2 = "[KUV RCVALARM 02,7,2,A]";
    Control("input 02 1 on");
    ASSERT_TRUE(ServeUntil([&] { return alarms.contains(on1); })) << Trace();
    Control("input 02 1 off");
    ASSERT_TRUE(ServeUntil([&] { return alarms.contains(off1); })) << Trace();
    Control("input 02 2 on");
    ASSERT_TRUE(ServeUntil([&] { return alarms.contains(on2); })) << Trace();
    // The module's three changes, each once and in the order made.
    EXPECT_EQ(alarms.filter("[KUV RCVALARM 02,7,"), QStringList({on1, off1, on2})) << Trace();
    EXPECT_TRUE(alarms.contains(kStoreFailedAlarm)) << Trace();
    // After input 1 into alarm, back to rest and input 2 into alarm, the row would hold 0b10
    // (input 2 set, input 1 clear); any other value means the last state was not stored.
    EXPECT_NE(LastData(), 0b10) << "nothing of it stored while the disk is full";

    // Removing the filler gives space back; the stored state and the "works again" alarm must then
    // follow.
    ASSERT_TRUE(QFile::remove(QDir(data).filePath("filler")));
    EXPECT_TRUE(ServeUntil([&] { return LastData() == 0b10; })) << Trace();
    EXPECT_TRUE(ServeUntil([&] { return alarms.contains(kStoreWorksAgain); })) << Trace();
    // Serving three more seconds gives a late repeat the chance to show before the final check.
    ServeUntil([] { return false; }, 3000);
    EXPECT_EQ(alarms.filter("[KUV RCVALARM 02,7,"), QStringList({on1, off1, on2})) << "nothing twice\n" << Trace();
}

} // namespace
