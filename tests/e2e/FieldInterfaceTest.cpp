// The field interface program beside the real engine on a throw-away site: it fetches its output
// list over the open interface, stores it, runs as one instance only and writes its settings when
// the session ends.
#include "EnginePorts.h"
#include "FreePort.h"
#include "KuvProgram.h"
#include "KuvTables.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

class FieldInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(engine.Run({"CHECKDB"}), 0) << engine.Output().toStdString();
        ports = WriteFreeEnginePorts(env.DataDir());
        ASSERT_NE(ports.oi, 0);
        ASSERT_TRUE(IniWriteInteger(ini(), "LOCAL", "WDid", 2));
        TDatabase db(env.DataDir());
        db.open();
        TTableOf<Tbl::Outputs> outputs(&db);
        outputs.open();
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
        if (engine.Pid() > 0) {
            engine.Signal(SIGTERM);
            engine.WaitForExit();
        }
    }

    QString ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }
    QString localLog() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVLOCAL.LOG")); }
    QString engineLog() const { return KuvProgram::ReadText(QDir(env.DataDir()).filePath("KUVMELD.LOG")); }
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
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return engineLog().contains("Reg module(5) e-mail"); }))
        << engine.Output().toStdString();
    local.Start({});
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return localLog().contains("DB Outputs received"); }))
        << local.Output().toStdString() << localLog().toStdString();
    // Only this program's outputs (id 2): the id went with the request.
    EXPECT_EQ(storedOutputs(), QStringList({"01-A-1,1", "01-B-3,1"}));

    // A second copy ends at once and leaves the running one alone.
    KuvProgram second(env, "kuvlocal");
    EXPECT_EQ(second.Run({}), 0);

    local.Signal(SIGTERM);
    ASSERT_TRUE(local.WaitForExit());
    EXPECT_EQ(local.ExitCode(), 0);
    const QString settings = KuvProgram::ReadText(ini());
    EXPECT_TRUE(settings.contains("[Com]\r\nPort=1\r\n")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("NetType=0")) << settings.toStdString();
}

TEST_F(FieldInterface, EndsWithItsReasonWhenThereIsNoDatabase)
{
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
            if (line.startsWith("[KUV RCVALARM ")) {
                alarms << line;
                reply = line == alarm && refusals < 2 ? "ERROR" : "OK 0001";
                refusals += reply == "ERROR" ? 1 : 0;
            }
            peer->write(reply + "\r");
            peer->flush();
        }
    };
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && !(alarms.contains(rest) && KuvProgram::ReadText(pendingFile).isEmpty()))
        serve();
    EXPECT_EQ(alarms, QStringList({alarm, alarm, alarm, rest})) << localLog().toStdString();
    EXPECT_EQ(KuvProgram::ReadText(pendingFile), "");
    EXPECT_EQ(localLog().count("Alarm line refused by KuvMeld (ERROR), kept and sent again: " + alarm), 1)
        << localLog().toStdString();
    EXPECT_TRUE(localLog().contains("Alarm line taken by KuvMeld after it was refused")) << localLog().toStdString();
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(pendingFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600)) << "the pending file is the owner's only";

    local.Signal(SIGTERM);
    EXPECT_TRUE(local.WaitForExit());
}

} // namespace
