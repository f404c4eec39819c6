// KuvOi's program object: the settings row and the port, the DDE traffic both ways, the TCP link's
// lines, and a close that never hangs on the engine.
#include "KuvOi.h"
#include "FakeClock.h"
#include "FakeServExtern.h"
#include "SchemaTables.h"
#include "SocketMachine.h"
#include "TempKuvEnvironment.h"
#include "Tvx_Ini.h"
#include "dde/DdeLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Handles events until the condition holds; false when it did not within the (real) time.
bool Until(const std::function<bool()> &condition, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class KuvOiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDdeServiceName(QStringLiteral("KuvOi"));
        TDatabase db(env.DataDir());
        db.open();
        CreateSchemaTables(db, {Tbl::dde::Table});
        db.close();
    }
    void TearDown() override { SetDdeServiceName({}); }

    QString Ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }
    void WriteIni(const QByteArray &bytes) const
    {
        QFile f(Ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray IniBytes() const
    {
        QFile f(Ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Lines(const QSignalSpy &spy) const
    {
        QStringList out;
        for (const QList<QVariant> &args : spy)
            out << args.at(0).toString();
        return out;
    }

    TempKuvEnvironment env;
};

TEST_F(KuvOiTest, ReadsThePortAndStartsANewRowWhenThereIsNone)
{
    WriteIni("[IP]\r\nOIPort=8200\r\n");
    TKuvOi oi;
    ASSERT_TRUE(oi.Start()) << oi.StartError().toStdString();
    EXPECT_EQ(oi.StartWarning(), "");
    EXPECT_EQ(oi.Port(), 8200);
    EXPECT_EQ(oi.Sender().LinkPort, 8200);
    EXPECT_TRUE(oi.NewRow());
    EXPECT_EQ(oi.IniPath(), Ini());
}

TEST_F(KuvOiTest, SaveStoresTheRowAndThePortAndKeepsTheIniFilesOtherKeys)
{
    WriteIni("; site settings\r\n[LOCAL]\r\nAutostart=1\r\nWDid=3\r\n[IP]\r\nIntPort=8131\r\nOIPort=8132\r\n");
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    TDdeRow s{"KuvOi", "TestServer", "DdeResult", true, false, true, "1,5;12", true};
    EXPECT_EQ(oi.Save(s, "8140"), "");
    EXPECT_FALSE(oi.NewRow());
    EXPECT_EQ(IniBytes(),
              "; site settings\r\n[LOCAL]\r\nAutostart=1\r\nWDid=3\r\n[IP]\r\nIntPort=8131\r\nOIPort=8140\r\n");
    // Saved twice: still the one row, now changed.
    s.application = "Other";
    EXPECT_EQ(oi.Save(s, "8140"), "");
    TKuvOi again;
    ASSERT_TRUE(again.Start());
    EXPECT_EQ(again.Settings(), s);
    EXPECT_EQ(again.Port(), 8140);
    TDatabase db(env.DataDir());
    db.open();
    TTableOf<Tbl::dde> t(&db);
    t.open();
    EXPECT_EQ(t.recordCount(), 1);
}

TEST_F(KuvOiTest, APortInTheFileThatIsNoPortLeavesTheDefaultAndIsSaid)
{
    WriteIni("[IP]\r\nOIPort=70000\r\n");
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    EXPECT_EQ(oi.Port(), TKuvOi::kDefaultPort);
    EXPECT_EQ(oi.StartWarning(), "KUVLOCAL.INI: OIPort=70000 is no IP port, 8132 used");
}

TEST_F(KuvOiTest, AWrongPortIsRefusedAndNothingIsStored)
{
    WriteIni("[IP]\r\nOIPort=8132\r\n");
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    TDdeRow settings;
    settings.application = "X";
    for (const char *port : {"", "0", "0000", "12a", "-1", "65536", "99999"}) {
        EXPECT_NE(oi.Save(settings, port), "") << port;
        EXPECT_TRUE(oi.NewRow()) << port;
    }
    EXPECT_EQ(IniReadInteger(Ini(), "IP", "OIPort", 0), 8132);
    EXPECT_EQ(TKuvOi::ParsePort(" 80 "), 80);
    // A port above the usual four digits, set in the file by hand, is kept whole.
    EXPECT_EQ(TKuvOi::ParsePort("40123"), 40123);
}

// An INI file that cannot be read leaves the default port and says so; at Save the row is stored,
// the port is not: said so, not reported as saved.
TEST_F(KuvOiTest, AnIniFileThatCannotBeWrittenIsReported)
{
    ASSERT_TRUE(QDir(env.DataDir()).mkdir("KUVLOCAL.INI"));
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    EXPECT_EQ(oi.Port(), TKuvOi::kDefaultPort);
    EXPECT_TRUE(oi.StartWarning().contains("KUVLOCAL.INI could not be read")) << oi.StartWarning().toStdString();
    TDdeRow settings;
    settings.application = "KuvOi";
    const QString error = oi.Save(settings, "8140");
    EXPECT_TRUE(error.contains("could not be written")) << error.toStdString();
    EXPECT_FALSE(oi.NewRow());
}

TEST_F(KuvOiTest, WithoutADatabaseTheStartFailsWithItsReason)
{
    QDir(env.DataDir()).removeRecursively();
    QDir().mkpath(env.DataDir());
    TKuvOi oi;
    EXPECT_FALSE(oi.Start());
    EXPECT_TRUE(oi.StartError().startsWith("Error while connecting to database")) << oi.StartError().toStdString();
}

TEST_F(KuvOiTest, ADdeLineWithoutTheEngineSaysItCannotLink)
{
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    QSignalSpy debug(&oi, &TKuvOi::DebugLine);
    oi.SendDdeString("[KUV WD 05]");
    EXPECT_EQ(Lines(debug), QStringList({"Unable to link with Kuv"}));
    EXPECT_FALSE(oi.ClientLinked());
}

TEST_F(KuvOiTest, DdeLinesReachTheEngineAndItsPokesAreShown)
{
    FakeServExtern engine;
    ASSERT_TRUE(engine.Serving());
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    QSignalSpy debug(&oi, &TKuvOi::DebugLine);
    QSignalSpy result(&oi, &TKuvOi::Result);
    oi.SendDdeString("[KUV RCVALARM 02,0001,01,A,1,Test text]");
    oi.SendDdeString("[KUV WD 05]");
    EXPECT_EQ(engine.Lines(), QStringList({"[KUV RCVALARM 02,0001,01,A,1,Test text]", "[KUV WD 05]"}));
    EXPECT_TRUE(oi.ClientLinked());

    // A reply goes to the result field, a forwarded alarm to the DDE list, a debug text as it is.
    ASSERT_TRUE(engine.Poke("TestServer", "DdeResult", "OK 0042"));
    EXPECT_TRUE(oi.TestTopicOpen());
    ASSERT_TRUE(engine.Poke("TestServer", "DdeResult", "[KUV RCVALARM 02,0001,01,A]"));
    ASSERT_TRUE(engine.Poke("DdeDebugServer", "DdeDebug", "FrmComm Received: [KUV WD 05]"));
    EXPECT_TRUE(oi.DebugTopicOpen());
    EXPECT_EQ(Lines(result), QStringList({"OK 0042"}));
    EXPECT_EQ(Lines(debug),
              QStringList({"KuvOi Received: ", "   [KUV RCVALARM 02,0001,01,A]", "FrmComm Received: [KUV WD 05]"}));

    // The engine letting go of the test topic ends the client link too.
    engine.ClosePokes();
    ASSERT_TRUE(Until([&] { return !oi.TestTopicOpen() && !oi.DebugTopicOpen(); }));
    EXPECT_FALSE(oi.ClientLinked());
    ASSERT_TRUE(Until([&] { return engine.Conversations() == 0; }));
}

TEST_F(KuvOiTest, AnEngineThatWentAwayIsSaidAndLinkedAnewLater)
{
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    QSignalSpy debug(&oi, &TKuvOi::DebugLine);
    {
        FakeServExtern engine;
        oi.SendDdeString("[KUV WD 01]");
        ASSERT_EQ(engine.Lines().size(), 1);
    }
    oi.SendDdeString("[KUV WD 02]");
    EXPECT_EQ(Lines(debug), QStringList({"Unable to link with Kuv"}));
    FakeServExtern engine;
    oi.SendDdeString("[KUV WD 03]");
    EXPECT_EQ(engine.Lines(), QStringList({"[KUV WD 03]"}));
}

// One connection of a listening engine stand-in on a free loopback port.
class TcpEngine {
public:
    TcpEngine() { server.listen(QHostAddress::LocalHost, 0); }
    bool Accept()
    {
        return Until([this] {
            if (!client)
                client = server.nextPendingConnection();
            return client != nullptr;
        });
    }
    QByteArray Received()
    {
        if (client)
            received += client->readAll();
        return received;
    }
    QTcpServer server;
    QTcpSocket *client = nullptr;
    QByteArray received;
};

TEST_F(KuvOiTest, TcpLinesAreSentWithCrAndRepliesJoinedAcrossReads)
{
    TcpEngine engine;
    WriteIni("[IP]\r\nOIPort=" + QByteArray::number(engine.server.serverPort()) + "\r\n");
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    QSignalSpy ip(&oi, &TKuvOi::IpLine);
    oi.QueueIPString("[KUV RCVALARM 02,0001,01,A,1,Test text]");
    EXPECT_EQ(Lines(ip), QStringList({"Send: [KUV RCVALARM 02,0001,01,A,1,Test text]"}));
    EXPECT_TRUE(ip.at(0).at(1).toBool());
    ASSERT_TRUE(engine.Accept());
    ASSERT_TRUE(Until([&] { return engine.Received().endsWith('\r'); }));
    EXPECT_EQ(engine.Received(), "[KUV RCVALARM 02,0001,01,A,1,Test text]\r");
    EXPECT_TRUE(oi.SocketConnected());

    // A reply, then a logbook line split over two reads: the piece waits for the rest, and the LF
    // that ended the line before it is no part of it.
    ip.clear();
    engine.client->write("OK\r\n[KUV LOGSTAT 0001 Al");
    engine.client->flush();
    ASSERT_TRUE(Until([&] { return ip.size() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Lines(ip), QStringList({"Recv: OK"}));
    engine.client->write("arm]\r\n");
    engine.client->flush();
    ASSERT_TRUE(Until([&] { return ip.size() >= 2; }));
    EXPECT_EQ(Lines(ip), QStringList({"Recv: OK", "Recv: [KUV LOGSTAT 0001 Alarm]"}));
    EXPECT_TRUE(ip.at(1).at(1).toBool());
}

TEST_F(KuvOiTest, WithoutTheEngineATcpLineWaitsInTheQueueWhileTheLinkIsTried)
{
    FakeClock clock;
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    WriteIni("[IP]\r\nOIPort=" + QByteArray::number(port) + "\r\n");
    TKuvOi oi;
    ASSERT_TRUE(oi.Start());
    QSignalSpy ip(&oi, &TKuvOi::IpLine);
    oi.QueueIPString("[KUV WD 05]");
    // The refused connects are tried again for five seconds, then the link starts over.
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] { clock.advance(100); });
    mover.start(1);
    ASSERT_TRUE(Until([&] { return ip.size() >= 2; }));
    mover.stop();
    EXPECT_TRUE(Lines(ip).at(1).startsWith("KuvLocal socket error: ")) << Lines(ip).join('|').toStdString();
    EXPECT_FALSE(ip.at(1).at(1).toBool());
    EXPECT_EQ(oi.QueuedLines(), QStringList({"[KUV WD 05]"}));

    // The engine comes: the waiting line goes.
    QTcpServer engine;
    ASSERT_TRUE(engine.listen(QHostAddress::LocalHost, port));
    QTcpSocket *client = nullptr;
    mover.start(1);
    ASSERT_TRUE(Until([&] {
        if (!client)
            client = engine.nextPendingConnection();
        return client && client->bytesAvailable() > 0;
    }));
    mover.stop();
    EXPECT_EQ(client->readAll(), "[KUV WD 05]\r");
}

// The engine keeps its links to KuvOi's topics while KuvOi closes: the close gives up after about
// five seconds and settles, instead of handling messages for ever.
TEST_F(KuvOiTest, TheCloseWaitsForTheEngineAtMostAboutFiveSeconds)
{
    struct Case {
        bool engineLetsGo;
        qint64 low, high;
    };
    const Case cases[] = {{false, TKuvOi::kCloseWaitMs + TKuvOi::kCloseSettleMs, 7000},
                          {true, TKuvOi::kCloseSettleMs, 2000}};
    for (const Case &c : cases) {
        FakeClock clock;
        FakeServExtern engine;
        if (c.engineLetsGo)
            engine.LetGoWhenLinkEnds();
        TKuvOi oi;
        ASSERT_TRUE(oi.Start());
        oi.SendDdeString("[KUV WD 05]");
        ASSERT_TRUE(engine.Poke("TestServer", "DdeResult", "OK"));
        ASSERT_TRUE(engine.Poke("DdeDebugServer", "DdeDebug", "FrmComm Received: [KUV WD 05]"));
        ASSERT_TRUE(oi.ClientLinked() && oi.TestTopicOpen() && oi.DebugTopicOpen());

        QTimer mover;
        QObject::connect(&mover, &QTimer::timeout, [&] { clock.advance(50); });
        mover.start(0);
        const QDateTime before = clock.utcNow();
        oi.Close();
        const qint64 waited = before.msecsTo(clock.utcNow());
        mover.stop();
        EXPECT_GE(waited, c.low) << c.engineLetsGo;
        EXPECT_LT(waited, c.high) << c.engineLetsGo;
        EXPECT_EQ(engine.Conversations(), 0) << c.engineLetsGo;
    }
}

} // namespace
