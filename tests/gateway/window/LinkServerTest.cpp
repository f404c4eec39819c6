// The link server: command lines, traffic lines, lines split over reads, the log and its rotation,
// and the end of the program on an unhandled exception.
#include "GatewayFixture.h"

#include "Comm32.h"
#include "DTconversie.h"
#include "FakeClock.h"
#include "FormatSettingsGuard.h"
#include "KuvProgram.h"
#include "LineFraming.h"
#include "TimerDriver.h"
#include "TxtFile.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"
#include "widgets/Versie.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QNetworkInterface>
#include <QTcpServer>

#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using LinkServer = GatewayFixture;

// Two checks: the server is bound to the loopback address, and a connection to the same port from
// each IPv4 address of the machine that is not loopback fails within two seconds.
TEST_F(LinkServer, ListensOnTheLoopbackAddressOnly)
{
    EXPECT_EQ(program->ssPortServer->Server()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        // IPv6 and loopback addresses are skipped, so on a machine with only loopback the loop
        // checks nothing.
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket outside;
        outside.connectToHost(address, port);
        EXPECT_FALSE(outside.waitForConnected(2000)) << address.toString().toStdString();
    }
}

// One row per kind of connecting peer, as the gateway's uid lookup reports it.
struct PeerCase {
    const char *name;
    std::optional<uid_t> uid; // the owner of the connecting socket; the gateway's own when empty
    // Whether the gateway should serve the connection or close it.
    bool accepted;
};

TEST_F(LinkServer, OnlyTheGatewaysOwnUserMayUseTheLink)
{
    // The other user is the test's own effective uid plus 1000, so it can never equal the
    // gateway's.
    const PeerCase cases[] = {
        {"own user", ::geteuid(), true},
        {"another user", ::geteuid() + 1000, false},
        {"owner unknown", std::nullopt, false},
    };
    // Port 1 is opened first, so that "1,paged" from an accepted peer reaches pty1 and, for a
    // refused one, its absence there can be checked.
    Send("Command-OpenPort1\r");
    for (const PeerCase &c : cases) {
        // Replaces the gateway's lookup of the peer's owner for this case only; the lambda refers
        // to c, which lives for this iteration.
        program->ssPortServer->linkPeerUid = [&](const QTcpSocket &) { return c.uid; };
        // Counts the log lines first, so only those written for this case are looked at.
        const int before = int(LogLines().size());
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(peer.waitForConnected(5000)) << c.name;
        // Taken while connected, because a refused peer is closed and the refused log line names
        // this port.
        const quint16 peerPort = peer.localPort();
        // Sent at once, before the gateway has looked at the connection.
        peer.write("Command-GetHandles\r1,paged\rCommand-Exit\r");
        ASSERT_TRUE(peer.waitForBytesWritten(5000)) << c.name;
        // Collects until both handle replies have come (two CRs) or the gateway has closed the
        // connection, which is how a refused peer ends.
        const QByteArray reply = [&] {
            QByteArray got;
            KuvProgram::WaitUntil([&] {
                peer.waitForReadyRead(10);
                got += peer.readAll();
                return got.count('\r') >= 2 || peer.state() == QAbstractSocket::UnconnectedState;
            });
            return got;
        }();
        // Lets the gateway finish its handling before the log is read.
        DrainEvents();
        const QStringList lines = LogLines().mid(before);
        if (c.accepted) {
            // 4711 is the process id given to the TKuvPoort constructor in the fixture.
            EXPECT_TRUE(reply.startsWith("Command-ProcHandle - 4711\r")) << c.name;
            // Command-Exit gives end code 0; the list is cleared after this case so the refused
            // cases can expect it empty.
            EXPECT_EQ(endCodes, QList<int>{0}) << c.name;
            EXPECT_TRUE(pty1.ReadUntil([](const QByteArray &b) { return b.contains('\r'); }).startsWith("paged"))
                << c.name;
            EXPECT_TRUE(lines.filter(QStringLiteral("Link refused")).isEmpty()) << c.name;
            endCodes.clear();
        } else {
            // Closed without a word; nothing reached the device, the gateway goes on.
            EXPECT_EQ(peer.state(), QAbstractSocket::UnconnectedState) << c.name;
            EXPECT_TRUE(reply.isEmpty()) << c.name;
            EXPECT_TRUE(endCodes.isEmpty()) << c.name;
            EXPECT_TRUE(pty1.ReadAvailable().isEmpty()) << c.name;
            // Exactly one log line per refusal, ending in the peer's address and port and the uid,
            // or "unknown" when no owner was found.
            ASSERT_EQ(lines.size(), 1) << c.name << lines.join('\n').toStdString();
            EXPECT_TRUE(lines[0].endsWith(QStringLiteral(";;ip;Link refused: 127.0.0.1:%1, user %2;")
                                              .arg(peerPort)
                                              .arg(c.uid ? QString::number(*c.uid) : QStringLiteral("unknown"))))
                << lines[0].toStdString();
        }
    }
    // The engine's own connection is still served.
    Send("Command-GetHandles\r");
    // After the refusals the fixture's own client still gets both handle replies.
    EXPECT_TRUE(ReceiveUntil([](const QByteArray &b) { return b.count('\r') >= 2; }).startsWith("Command-ProcHandle"));
}

// The reply carries both ids given to the constructor, each on its own CR-ended line.
TEST_F(LinkServer, GetHandlesAnswersTheIdsAndLogsThem)
{
    Send("Command-GetHandles\r");
    EXPECT_EQ(ReceiveUntil([](const QByteArray &b) { return b.count('\r') >= 2; }),
              QByteArray("Command-ProcHandle - 4711\rCommand-ThreadHandle - 4712\r"));
    // The text after the id shows that a log line ends in CR LF and the next one starts with the
    // program name.
    EXPECT_TRUE(LogText().contains(";;;ProcHandle - 4711;\r\nKuvPort;"));
    EXPECT_TRUE(LogText().contains(";;;ThreadHandle - 4712;"));
}

// One command line, the number of port windows open after it, and whether it ends the program.
struct CommandCase {
    QByteArray line;
    int windowsOpen; // port windows afterwards
    bool ends;
};

TEST_F(LinkServer, CommandLinesAreWholeAndCaseSensitive)
{
    // Traced: OpenPort3 opens one window; 11, 0, 03 and the lower-case form open none; 10 opens a
    // second; a repeat of 3 keeps two; the lower-case exit and the exit with a trailing space end
    // nothing; ClosePorts closes both; Command-Exit ends with code 0.
    const CommandCase cases[] = {
        {"Command-OpenPort3", 1, false},  {"Command-OpenPort11", 1, false}, {"Command-OpenPort0", 1, false},
        {"Command-OpenPort03", 1, false}, {"command-openport4", 1, false},  {"Command-OpenPort10", 2, false},
        {"Command-OpenPort3", 2, false}, // a repeated open starts the port afresh
        {"command-exit", 2, false},       {"Command-Exit ", 2, false},      {"Command-ClosePorts", 0, false},
        {"Command-Exit", 0, true},
    };
    for (const CommandCase &c : cases) {
        // The CR is what makes a command line whole.
        Send(c.line + '\r');
        int open = 0;
        // A window counts as open when the form has one for the port number.
        for (int n = 1; n <= TKuvPoort::PortCount; ++n)
            open += form->PortWindow(n) ? 1 : 0;
        EXPECT_EQ(open, c.windowsOpen) << c.line.toStdString();
        EXPECT_EQ(!endCodes.isEmpty(), c.ends) << c.line.toStdString();
    }
    EXPECT_EQ(endCodes, QList<int>{0});
    EXPECT_TRUE(LogText().contains(";;;Command-Exit;"));
    // Port 10 got a window although the log says its device was not opened, as COM3 in the other
    // tests keeps its window.
    EXPECT_TRUE(LogText().contains(";Port 10;;Poort NIET geopend;"));
}

TEST_F(LinkServer, TrafficGoesFramedToItsPortOnly)
{
    Send("Command-OpenPort1\rCommand-OpenPort2\r");
    EXPECT_TRUE(LogText().contains(";Port 1;;Poort geopend;"));
    // Only the first comma picks the port: "QX PROG 1,2,3" keeps its commas in the payload.
    Send("1,abc\r2,QX\r2,\x1b\x1b\x1b\r1,QX PROG 1,2,3\r");
    // Port 1 gets "abc[126]" as written, while "QX PROG 1,2,3" is sent with the checksum suffix
    // the test computes.
    EXPECT_EQ(pty1.ReadUntil([](const QByteArray &b) { return b.count('\r') == 2; }),
              QByteArray("abc[126]\rQX PROG 1,2,3" + ChecksumSuffix("QX PROG 1,2,3") + "\r"));
    // Port 2 gets "QX" with no suffix and the three escapes with no CR, so the wait is for six
    // bytes (3 + 3), not for a CR.
    EXPECT_EQ(pty2.ReadUntil([](const QByteArray &b) { return b.size() >= 6; }), QByteArray("QX\r\x1b\x1b\x1b"));
    EXPECT_TRUE(LogText().contains(";Port 1;Send;abc[126];"));
}

// The lines of one read go to their ports before their log lines are written; the log keeps
// their order all the same, also around the command lines among them.
TEST_F(LinkServer, TheLinesOfOneReadAreLoggedInTheirOrderAroundTheCommandsAmongThem)
{
    Send("Command-OpenPort1\rCommand-OpenPort2\r");
    const int before = int(LogLines().size());
    // Five traffic lines and one command in a single write; the last traffic line is 1100 bytes,
    // past the 1023-character limit.
    Send("1,abc\r2,xyz\rCommand-GetHandles\r1,def\r2," + QByteArray(1100, 'x') + "\r");
    const QStringList lines = LogLines().mid(before);
    // Six log lines: four for the sent lines, two for the handles and one for the overlong line
    // take the places shown below.
    ASSERT_EQ(lines.size(), 6) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(";Port 1;Send;abc[126];")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(";Port 2;Send;xyz" + QString::fromLatin1(ChecksumSuffix("xyz")) + ";"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(";;;ProcHandle - 4711;")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(";;;ThreadHandle - 4712;")) << lines[3].toStdString();
    EXPECT_TRUE(lines[4].endsWith(";Port 1;Send;def" + QString::fromLatin1(ChecksumSuffix("def")) + ";"))
        << lines[4].toStdString();
    // The overlong line is logged as not sent, and port 2 gets only "xyz".
    EXPECT_TRUE(lines[5].endsWith(";Port 2;Send;Line longer than 1023 characters not sent;")) << lines[5].toStdString();
    EXPECT_EQ(pty1.ReadUntil([](const QByteArray &b) { return b.count('\r') == 2; }),
              "abc[126]\rdef" + ChecksumSuffix("def") + "\r");
    EXPECT_EQ(pty2.ReadUntil([](const QByteArray &b) { return b.count('\r') == 1; }),
              "xyz" + ChecksumSuffix("xyz") + "\r");
    // The port window's list ends with the two lines sent to port 1, in their order.
    QListWidget *memo = form->PortWindow(1)->Memo1;
    ASSERT_GE(memo->count(), 2);
    EXPECT_TRUE(memo->item(memo->count() - 2)->text().startsWith("abc[126]"));
    EXPECT_TRUE(memo->item(memo->count() - 1)->text().startsWith("def"));
}

TEST_F(LinkServer, TrafficOutsideThePortsOrWithALateCommaGoesNowhere)
{
    Send("Command-OpenPort1\r");
    const int before = int(LogLines().size());
    // Ports 0, 11 and 99 are outside the opened ports; "1234,late" has its comma at position four;
    // ",empty" and "x,bad" have no number before it.
    Send("0,zero\r11,eleven\r99,ninetynine\r1234,late\r,empty\rx,bad\r");
    DrainEvents();
    EXPECT_TRUE(pty1.ReadAvailable().isEmpty());
    const QStringList lines = LogLines().mid(before);
    // Five lines are logged, the first two being port 0 and port 11; nothing reaches pty1.
    ASSERT_EQ(lines.size(), 5) << lines.join('\n').toStdString(); // all but the late comma are logged
    EXPECT_TRUE(lines[1].contains(";Port 11;Send;eleven"));
    EXPECT_FALSE(LogText().contains("late"));
}

TEST_F(LinkServer, StatusQueriesAreSentButNotLogged)
{
    Send("Command-OpenPort1\r");
    const int before = int(LogLines().size());
    Send("1,QX CHSTAT TL\r1,QX CHSTAT P\r");
    // Each status query still goes out with a bracketed suffix, one '[' apiece.
    EXPECT_EQ(pty1.ReadUntil([](const QByteArray &b) { return b.count('\r') == 2; }).count('['), 2);
    EXPECT_EQ(LogLines().size(), before);
}

TEST_F(LinkServer, TrafficIsDroppedAfterClosePortsUntilTheNextOpen)
{
    Send("Command-OpenPort1\rCommand-ClosePorts\r1,gone\r");
    // ClosePorts clears the traffic flag, and "1,gone" is dropped without a log line.
    EXPECT_FALSE(program->TrafficFlag());
    EXPECT_FALSE(LogText().contains("gone"));
    Send("Command-OpenPort1\r1,back\r");
    EXPECT_TRUE(program->TrafficFlag());
    EXPECT_EQ(pty1.ReadUntil([](const QByteArray &b) { return b.endsWith('\r'); }),
              "back" + ChecksumSuffix("back") + "\r");
}

TEST_F(LinkServer, ALineSplitOverReadsIsJoinedAndGoesToItsOwnPort)
{
    Send("Command-OpenPort1\rCommand-OpenPort2\r");
    // "1,a" comes in the same read as the command; waiting for the handle replies makes sure that
    // read is handled before the rest arrives.
    Send("Command-GetHandles\r1,a");
    EXPECT_TRUE(ReceiveUntil([](const QByteArray &b) { return b.count('\r') >= 2; }).startsWith("Command-ProcHandle"));
    Send("b");
    // Here the end of port 1's line and the start of port 2's share one read.
    Send("c\r2");
    Send(",xyz\r");
    EXPECT_EQ(pty1.ReadUntil([](const QByteArray &b) { return b.endsWith('\r'); }), QByteArray("abc[126]\r"));
    EXPECT_EQ(pty2.ReadUntil([](const QByteArray &b) { return b.endsWith('\r'); }),
              "xyz" + ChecksumSuffix("xyz") + "\r");
}

TEST_F(LinkServer, AnOverlongLineIsDroppedWithALogLineAndNothingOfItIsSent)
{
    Send("Command-OpenPort1\r");
    // 1500 bytes with no CR already pass the limit, and the drop is logged before the line ends.
    Send("1," + QByteArray(1500, 'x'));
    EXPECT_TRUE(LogText().contains(";;ip;Line from kuvmeld longer than 1023 characters dropped;"));
    // The rest of the same line, up to its CR, is thrown away too; "dropped" appears only once in
    // the log.
    Send(QByteArray(3000, 'y') + "\r1,ok\r");
    EXPECT_EQ(pty1.ReadUntil([](const QByteArray &b) { return b.endsWith('\r'); }), "ok" + ChecksumSuffix("ok") + "\r");
    EXPECT_TRUE(pty1.ReadAvailable().isEmpty());
    EXPECT_EQ(LogText().count("dropped"), 1);
}

TEST_F(LinkServer, CheckedDeviceLinesGoToEveryClient)
{
    // A second link client, counted on the gateway's side before the device line is written.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(second.waitForConnected(5000));
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return program->findChildren<QTcpSocket *>().size() == 2; }));
    Send("Command-OpenPort1\r");
    pty1.Write("OK[09A]\r\n");
    // The line timer starting shows the port has read the device's line.
    EXPECT_TRUE(KuvProgram::WaitUntil([&] { return program->Port(1)->tmrOutpomp.isActive(); }));
    Tick(1);
    EXPECT_EQ(ReceiveUntil([](const QByteArray &b) { return b.endsWith('\r'); }), QByteArray("1,OK\r"));
    EXPECT_TRUE(
        KuvProgram::WaitUntil([&] { return second.bytesAvailable() > 0 || (second.waitForReadyRead(10), false); }));
    EXPECT_EQ(second.readAll(), QByteArray("1,OK\r"));
}

// What a descriptor holds, read by the kernel's own means: the gateway's event loop does not run
// meanwhile, so only what it wrote before returning can be there. Peeked, so the socket's owner
// still gets it all.
QByteArray ArrivedWithoutEvents(int fd, qsizetype expected, bool peek)
{
    QByteArray got;
    // At most 100 polls of 20 ms, so about two seconds, stopping once the expected number of bytes
    // is there.
    for (int round = 0; round < 100 && got.size() < expected; ++round) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, 20) != 1)
            continue;
        char buffer[256];
        const ssize_t n = peek ? ::recv(fd, buffer, sizeof buffer, MSG_PEEK) : ::read(fd, buffer, sizeof buffer);
        // Zero means the other end closed and a negative value is an error; either ends the wait.
        if (n <= 0)
            break;
        // A peek reads again from the start of what is queued, so it replaces what was read
        // before; a plain read adds to it.
        got = peek ? QByteArray(buffer, n) : got + QByteArray(buffer, n);
    }
    return got;
}

// Each line leaves the gateway in the event-loop pass that brought it, not in a later one, which
// would first serve whatever else the pass holds (the other ports' lines and log lines).
TEST_F(LinkServer, LinesLeaveInThePassThatBroughtThem)
{
    Send("Command-OpenPort1\r");
    ASSERT_TRUE(program->Port(1)->Comp->PortOpen());
    // Called directly, with no event loop turn, so the nine bytes must already be on the pty when
    // it returns.
    program->HandleLinkLine("1,abc");
    EXPECT_EQ(ArrivedWithoutEvents(pty1.MasterFd(), 9, false), QByteArray("abc[126]\r"));

    Chunk(1, "OK[09A]\r\n");
    ASSERT_TRUE(Tick(1));
    // Peeked, so the client socket still holds the line and ReceiveUntil below still gets all of
    // it.
    EXPECT_EQ(ArrivedWithoutEvents(int(client.socketDescriptor()), 5, true), QByteArray("1,OK\r"));
    EXPECT_EQ(ReceiveUntil([](const QByteArray &b) { return b.endsWith('\r'); }), QByteArray("1,OK\r"));
}

TEST_F(LinkServer, LogLineFormatAndPortWindowList)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7), Qt::UTC));
    FormatSettingsGuard formats;
    SetDateTimeFormats();
    Send("Command-OpenPort2\r");
    // The text loses its leading and trailing whitespace and the CRs inside it: "line one" and
    // "still" are joined.
    program->LogLine(QStringLiteral("  \tline one\rstill\r  "), QStringLiteral("Cat"), 2);
    EXPECT_EQ(LogLines().last(), QStringLiteral("KuvPort;4-3-26;9:05:07;Port 2;Cat;line onestill;"));
    // 300 lines, more than the window keeps; the list holds ShownLines, the newest last.
    for (int i = 0; i < 300; ++i)
        program->LogLine(QStringLiteral("n%1").arg(i), QString(), 2);
    QListWidget *memo = form->PortWindow(2)->Memo1;
    EXPECT_EQ(memo->count(), TRS232Port::ShownLines);
    EXPECT_EQ(memo->item(memo->count() - 1)->text(), QStringLiteral("n299"));
    form->sbClearClick();
    EXPECT_EQ(memo->count(), 0);
}

TEST_F(LinkServer, TheLogMovesToOldpoortPastTenMebibytes)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7), Qt::UTC));
    FormatSettingsGuard formats;
    SetDateTimeFormats();
    const QString log = program->LogFileName();
    const QString old = QDir(program->DataDirectory()).filePath(QStringLiteral("oldpoort.log"));
    // The length of one log line for "m" with no port or category under the fake clock and these
    // formats, CR LF included.
    const qint64 lineBytes = QByteArray("KuvPort;4-3-26;9:05:07;;;m;\r\n").size();
    const auto fill = [&](qint64 bytes) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(bytes, 'a'));
    };
    // Filled so that one more line brings the file to exactly the limit.
    fill(TKuvPoort::LogLimitBytes - lineBytes);
    program->LogLine(QStringLiteral("m"), QString(), 0);
    EXPECT_EQ(QFileInfo(log).size(), TKuvPoort::LogLimitBytes); // exactly the limit: kept
    EXPECT_FALSE(QFile::exists(old));
    // One byte more: after the line the file is one byte past the limit, so it moves to
    // oldpoort.log whole and a new empty log takes its place.
    fill(TKuvPoort::LogLimitBytes - lineBytes + 1);
    program->LogLine(QStringLiteral("m"), QString(), 0);
    EXPECT_EQ(QFileInfo(log).size(), 0);
    EXPECT_EQ(QFileInfo(old).size(), TKuvPoort::LogLimitBytes + 1);
}

// Every traffic line writes two log lines: the log stays open between them, and a log someone
// removes while the gateway runs is made again with the next line.
TEST_F(LinkServer, TheLogStaysOpenBetweenLinesAndIsMadeAgainWhenRemoved)
{
    const QString log = program->LogFileName();
    program->LogLine(QStringLiteral("first"), QString(), 0);
    EXPECT_TRUE(program->tfLog->FileOpen());
    // Removed while the gateway still has it open.
    ASSERT_TRUE(QFile::remove(log));
    // This line goes into the removed file, so the file made again does not hold it.
    program->LogLine(QStringLiteral("goes with the removed file"), QString(), 0);
    program->LogLine(QStringLiteral("second"), QString(), 0);
    EXPECT_TRUE(program->tfLog->FileOpen());
    const QString text = QString::fromLatin1(KuvProgram::ReadText(log).toLatin1());
    EXPECT_FALSE(text.contains(QStringLiteral("first")));
    // The next line made the log again; the text before the removal is not in it.
    EXPECT_TRUE(text.contains(QStringLiteral("second"))) << text.toStdString();
}

TEST_F(LinkServer, AnUnhandledExceptionIsLoggedAndEndsTheProcessWithAFailureCode)
{
    const std::runtime_error e("broken");
    // The gateway's handler is called directly, not through a thrown exception.
    program->ApplicationException(&e, QStringLiteral("std::runtime_error"));
    // The process end is asked for with code 1 through the test's hook, not carried out.
    EXPECT_EQ(terminateCodes, QList<int>{1});
    EXPECT_TRUE(LogText().contains(
        ";;Exception;<Exception std::runtime_error in module kuvpoort><broken><std::runtime_error>;"));
}

TEST_F(LinkServer, TheVersionRowIsWritten)
{
    TDatabase db(env->DataDir());
    TTableOf<Tbl::Version> version(&db);
    version.open();
    // Start writes the version text into the row of module KUVpoort.
    ASSERT_TRUE(version.locate(Tbl::Version::ModuleNaam, {QStringLiteral("KUVpoort")}));
    EXPECT_EQ(version.fieldByName(Tbl::Version::VersionInfo).asString(), VersionText());
}

TEST(GatewayDatabase, DemoInAnyLetterCaseChoosesTheDemoAlias)
{
    TempKuvEnvironment env;
    // Each case takes its own free port, as each program starts its own server.
    const QStringList cases[] = {
        {QStringLiteral("kuvpoort"), QStringLiteral("IP%1").arg(FreePort()), QStringLiteral("demo")},
        {QStringLiteral("kuvpoort"), QStringLiteral("IP%1").arg(FreePort()), QStringLiteral("DEMO")},
    };
    for (const QStringList &args : cases) {
        TKuvPoort program(1, 1);
        program.terminateProcess = [](int) {};
        program.Start(args, VersionText());
        EXPECT_EQ(program.DataDirectory(), env.DemoDataDir()) << args.join(' ').toStdString();
        // The log is made in the demo directory, not in the normal one.
        EXPECT_TRUE(QFile::exists(QDir(env.DemoDataDir()).filePath(QStringLiteral("KUVPOORT.LOG"))));
    }
    TKuvPoort plain(1, 1);
    plain.Start({QStringLiteral("kuvpoort"), QStringLiteral("IP%1").arg(FreePort())}, VersionText());
    // Without "demo" the normal data directory is used.
    EXPECT_EQ(plain.DataDirectory(), env.DataDir());
}

} // namespace
