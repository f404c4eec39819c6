// The gateway as a program: it serves the ports it can open while others are missing or go away,
// a second copy ends at once, a copy killed with SIGKILL leaves nothing that stops the next one,
// and "Command-Exit" ends it in order.
#include "FreePort.h"
#include "KuvProgram.h"
#include "LineFraming.h"
#include "PtyPair.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

class GatewayProgram : public ::testing::Test {
protected:
    // COM1 and COM3 name the slave ends of the two ptys. COM2 names a path below the temp folder
    // that nothing here creates, so the first test can expect port 2 to stay closed while ports 1
    // and 3 open.
    void SetUp() override
    {
        env = std::make_unique<TempKuvEnvironment>(QStringLiteral("[ComPorts]\nCOM1=%1\nCOM2=%2/gone\nCOM3=%3\n")
                                                       .arg(pty1.SlavePath(), QDir::tempPath(), pty3.SlavePath()));
        TDatabase db(env->DataDir());
        db.open();
        // Only the Version table is made, and it is made before the program starts; the last test
        // reads the row the program leaves in it.
        CreateSchemaTables(db, {Tbl::Version::Table});
        gateway = std::make_unique<KuvProgram>(*env, QStringLiteral("kuvpoort"));
        port = FreePort();
    }

    void StartAndConnect()
    {
        // Retries the connection for up to 20 s, one second per try. abort() first drops whatever
        // a failed try left behind. After a SIGKILL this same call starts a new process on the
        // same object.
        gateway->Start({QStringLiteral("IP%1").arg(port)});
        ASSERT_TRUE(KuvProgram::WaitUntil(
            [&] {
                link.abort();
                link.connectToHost(QHostAddress::LocalHost, port);
                return link.waitForConnected(1000);
            },
            20000))
            << gateway->Output().toStdString();
    }

    void Send(const QByteArray &bytes)
    {
        link.write(bytes);
        link.waitForBytesWritten(5000);
    }

    QByteArray ReceiveUntil(const QByteArray &end)
    {
        // Reads in 20 ms slices and appends until the bytes end with end, giving up after 10 s.
        // Whatever arrived is returned either way, so a timeout shows up as a failed comparison.
        QByteArray got;
        KuvProgram::WaitUntil(
            [&] {
                link.waitForReadyRead(20);
                got += link.readAll();
                return got.endsWith(end);
            },
            10000);
        return got;
    }

    // Reads the whole log afresh on every call; LogGets polls it for up to 10 s.
    QString Log() const { return KuvProgram::ReadText(QDir(env->DataDir()).filePath(QStringLiteral("KUVPOORT.LOG"))); }
    bool LogGets(const QString &text) const
    {
        return KuvProgram::WaitUntil([&] { return Log().contains(text); }, 10000);
    }

    // The device on a pty: answers every framed line with "OK" framed, as a line-interface does.
    static QByteArray Answer(PtyPair &pty, const QByteArray &expected)
    {
        const QByteArray got = pty.ReadUntil([](const QByteArray &b) { return b.endsWith('\r'); });
        // Only the exact expected bytes get the reply, so a wrong frame shows in the returned
        // bytes and also as a missing answer on the link.
        if (got == expected)
            pty.Write("OK[09A]\r\n");
        return got;
    }

    PtyPair pty1;
    PtyPair pty3;
    std::unique_ptr<TempKuvEnvironment> env;
    std::unique_ptr<KuvProgram> gateway;
    quint16 port = 0;
    QTcpSocket link;
};

TEST_F(GatewayProgram, ServesTheOtherPortsWhileOneIsMissingOrGoesAway)
{
    StartAndConnect();
    Send("Command-OpenPort1\rCommand-OpenPort2\rCommand-OpenPort3\r");
    // Port 3 is opened last; once its line is in the log, the two lines about port 2 are checked.
    ASSERT_TRUE(LogGets(";Port 3;;Poort geopend;"));
    EXPECT_TRUE(Log().contains(";Port 2;;Poort NIET geopend;"));
    EXPECT_TRUE(Log().contains(";Port 2;COMM32;"));

    // A line "N,text" goes to port N. The device sees text plus ChecksumSuffix and a CR, and its
    // OK comes back as "1,OK\r".
    Send("1,QX STATUS\r");
    EXPECT_EQ(Answer(pty1, "QX STATUS" + ChecksumSuffix("QX STATUS") + '\r'),
              "QX STATUS" + ChecksumSuffix("QX STATUS") + '\r');
    EXPECT_EQ(ReceiveUntil("\r"), QByteArray("1,OK\r"));

    pty1.CloseMaster(); // the adapter is pulled
    ASSERT_TRUE(LogGets(";Port 1;COMM32;Unable to HandleReadEvent: ")) << Log().toStdString();
    // ReceiveUntil stops at the first CR, so expecting exactly "3,OK\r" also shows that nothing
    // for the lost port 1 came first.
    Send("1,lost\r3,QX STATUS\r");
    EXPECT_EQ(Answer(pty3, "QX STATUS" + ChecksumSuffix("QX STATUS") + '\r'),
              "QX STATUS" + ChecksumSuffix("QX STATUS") + '\r');
    EXPECT_EQ(ReceiveUntil("\r"), QByteArray("3,OK\r"));
    Send("Command-GetHandles\r");
    // "Command-ProcHandle - " is 21 bytes; the rest of the line is not compared.
    EXPECT_EQ(ReceiveUntil("\r").left(21), QByteArray("Command-ProcHandle - "));
    EXPECT_FALSE(gateway->WaitForExit(0)); // still running
}

TEST_F(GatewayProgram, ASecondCopyEndsAtOnceAndTheFirstGoesOn)
{
    StartAndConnect();
    KuvProgram second(*env, QStringLiteral("kuvpoort"));
    // The second copy uses the same environment but another port, and it must end by itself with
    // code 0 within 20 s.
    EXPECT_EQ(second.Run({QStringLiteral("IP%1").arg(FreePort())}, 20000), 0);
    Send("Command-GetHandles\r");
    const QByteArray handles = ReceiveUntil("\r");
    // The list must start with the first copy's own pid, which shows it still answers after the
    // second one ran.
    EXPECT_TRUE(handles.startsWith("Command-ProcHandle - " + QByteArray::number(gateway->Pid()) + '\r'))
        << handles.toStdString();
}

TEST_F(GatewayProgram, AfterSigkillANewCopyStartsAndServes)
{
    StartAndConnect();
    gateway->Signal(SIGKILL);
    ASSERT_TRUE(gateway->WaitForExit(10000));
    // The old socket is dropped before reconnecting; after the restart, Pid() is the new process.
    link.abort();
    StartAndConnect();
    Send("Command-GetHandles\r");
    const QByteArray handles = ReceiveUntil("\r");
    EXPECT_TRUE(handles.startsWith("Command-ProcHandle - " + QByteArray::number(gateway->Pid()) + '\r'))
        << handles.toStdString();
    Send("Command-OpenPort1\r");
    EXPECT_TRUE(LogGets(";Port 1;;Poort geopend;")); // the killed copy's claim on the line is gone
}

TEST_F(GatewayProgram, ExitEndsInOrderAfterWritingItsVersion)
{
    StartAndConnect();
    ASSERT_TRUE(LogGets(";;;version 5.2;"));
    Send("Command-Exit\r");
    ASSERT_TRUE(gateway->WaitForExit(10000));
    EXPECT_EQ(gateway->ExitCode(), 0);
    EXPECT_TRUE(Log().contains(";;;Command-Exit;"));
    // The database is opened only after the process has ended, and the KUVpoort row must carry the
    // version the log showed.
    TDatabase db(env->DataDir());
    TTableOf<Tbl::Version> version(&db);
    version.open();
    ASSERT_TRUE(version.locate(Tbl::Version::ModuleNaam, {QStringLiteral("KUVpoort")}));
    EXPECT_EQ(version.fieldByName(Tbl::Version::VersionInfo).asString(), QStringLiteral("5.2"));
}

} // namespace
