// The gateway's program object without a window, in a private world: COM1 on a pseudo-terminal,
// COM3 mapped to a device that does not exist, COM4 a name a device appears under later. The
// engine's lines are handed to it as the link server would, its answers read by a link client.
#include "Comm32.h"
#include "DTconversie.h"
#include "ExactWake.h"
#include "FakeClock.h"
#include "FormatSettingsGuard.h"
#include "FreePort.h"
#include "KuvPoort.h"
#include "KuvProgram.h"
#include "LineFraming.h"
#include "PtyPair.h"
#include "RS232Port.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"
#include "TimerDriver.h"
#include "TxtFile.h"
#include "sysutils/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh environment and a fresh program, reached over TCP by the fixture's
// client.
class KuvPoortProgram : public ::testing::Test {
protected:
    // COM4 is appended to the config and points at a path under the root where nothing exists yet;
    // one test later links a device there. The version table must exist before Start, which writes
    // the version into it. endProgram and terminateProcess are replaced by recorders, so an exit
    // only appends its code.
    void SetUp() override
    {
        env = std::make_unique<TempKuvEnvironment>(
            QStringLiteral("[ComPorts]\nCOM1=%1\nCOM3=/dev/nothing\n").arg(pty1.SlavePath()));
        adapter = QDir(env->Root()).filePath(QStringLiteral("adapter"));
        {
            // The inner scope closes the config file and the database before the program starts.
            QFile config(env->ConfigFile());
            ASSERT_TRUE(config.open(QIODevice::Append));
            config.write(QStringLiteral("COM4=%1\n").arg(adapter).toUtf8());
            TDatabase db(env->DataDir());
            db.open();
            CreateSchemaTables(db, {Tbl::Version::Table});
        }
        port = FreePort();
        // 4711 and 4712 come back as the process and thread handles in SendHandles.
        program = std::make_unique<TKuvPoort>(4711, 4712);
        program->endProgram = [this](int code) { endCodes.append(code); };
        program->terminateProcess = [this](int code) { terminateCodes.append(code); };
        ASSERT_TRUE(program->Start({QStringLiteral("kuvpoort"), QStringLiteral("IP%1").arg(port)}, "5.2"));
        client.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client.waitForConnected(5000));
        // Waits until the program has accepted the client as a child socket, so the program's
        // answers have somewhere to go.
        ASSERT_TRUE(KuvProgram::WaitUntil([&] { return program->findChildren<QTcpSocket *>().size() == 1; }));
    }

    void TearDown() override
    {
        // The client is aborted before the program and its server socket are destroyed.
        client.abort();
        program.reset();
    }

    // What the link client has received once the program's writes have reached it.
    QByteArray Received()
    {
        // Drains the event loop twice before reading what has arrived.
        DrainEvents();
        DrainEvents();
        return client.readAll();
    }
    QStringList LogLines() const { return KuvProgram::ReadLines(program->LogFileName()); }
    // Counts the log lines that contain text, not only those that end with it.
    int Logged(const QString &text) const { return int(LogLines().filter(text).size()); }
    // A chunk from port n's device, as the serial component hands it on.
    void Chunk(int n, QByteArray bytes)
    {
        const int length = int(bytes.size());
        bytes.append('\0');
        program->Port(n)->CompReceiveData(bytes.constData(), quint16(length));
    }
    static QByteArray ReadLine(PtyPair &pty)
    {
        // Reads from the device side until the data ends with CR, one framed line.
        return pty.ReadUntil([](const QByteArray &b) { return b.endsWith('\r'); });
    }

    PtyPair pty1;
    std::unique_ptr<TempKuvEnvironment> env;
    QString adapter;
    quint16 port = 0;
    std::unique_ptr<TKuvPoort> program;
    QTcpSocket client;
    QList<int> endCodes;
    QList<int> terminateCodes;
};

struct DispatchCase {
    const char *name;
    QByteArray line;
    QList<int> openAfter; // the ports open afterwards
    // Expected value of TrafficFlag() after the line.
    bool traffic; // traffic is taken afterwards
    bool ends;
};

// Trace: OpenPort1 and OpenPort3 open ports 1 and 3. OpenPort11, the lower-case command and
// "Command-Exit " with its trailing space are not commands, so they change nothing. ClosePorts
// closes both ports, with two closing signals, and clears the traffic flag. Opening port 1 again
// sets it once more. Only the exact "Command-Exit" records end code 0 and one exiting signal.
// Three opens give three opened signals.
TEST_F(KuvPoortProgram, EachLinkLineGoesToItsCommandOrAsTrafficToItsPort)
{
    QSignalSpy opened(program.get(), &TKuvPoort::PortOpened);
    QSignalSpy closing(program.get(), &TKuvPoort::PortClosing);
    QSignalSpy exiting(program.get(), &TKuvPoort::Exiting);
    const DispatchCase cases[] = {
        {"open a port", "Command-OpenPort1", {1}, true, false},
        {"open another", "Command-OpenPort3", {1, 3}, true, false},
        {"no such port is traffic", "Command-OpenPort11", {1, 3}, true, false},
        {"a command in another case is traffic", "command-openport4", {1, 3}, true, false},
        {"close them all", "Command-ClosePorts", {}, false, false},
        {"an open takes traffic again", "Command-OpenPort1", {1}, true, false},
        {"a trailing space is traffic", "Command-Exit ", {1}, true, false},
        {"exit", "Command-Exit", {1}, true, true},
    };
    for (const DispatchCase &c : cases) {
        program->HandleLinkLine(c.line);
        QList<int> open;
        // Collects which of the port numbers 1 to PortCount have a port object.
        for (int n = 1; n <= TKuvPoort::PortCount; ++n)
            if (program->Port(n))
                open.append(n);
        EXPECT_EQ(open, c.openAfter) << c.name;
        EXPECT_EQ(program->TrafficFlag(), c.traffic) << c.name;
        EXPECT_EQ(!endCodes.isEmpty(), c.ends) << c.name;
    }
    EXPECT_EQ(endCodes, QList<int>{0});
    EXPECT_EQ(exiting.count(), 1);
    EXPECT_EQ(opened.count(), 3);
    EXPECT_EQ(closing.count(), 2); // both ports at "Command-ClosePorts"
    EXPECT_EQ(Logged(QStringLiteral(";;;Command-Exit;")), 1);

    // The port opened last serves the traffic meant for it.
    program->HandleLinkLine("1,abc");
    EXPECT_EQ(ReadLine(pty1), QByteArray("abc[126]\r"));
}

struct ProgramTrafficCase {
    const char *name;
    QByteArray line;
    QByteArray wire; // what reaches port 1's device
    QString logged; // the end of the log line written for it; empty: none
};

// Traffic is "n,text": the text is framed and written to port n, and the log line ends with the
// port, "Send" and the framed text. A status query is sent but not logged. A port that is not open
// gets nothing but is still logged. A line too long gets only a log line. "1234,late" gets
// neither.
TEST_F(KuvPoortProgram, TrafficIsFramedSentToItsPortAndLogged)
{
    program->OpenPort(1);
    const QString longLine = QStringLiteral(";Port 1;Send;Line longer than 1023 characters not sent;");
    const ProgramTrafficCase cases[] = {
        {"a device command", "1,abc", "abc[126]\r", QStringLiteral(";Port 1;Send;abc[126];")},
        {"commas after the first", "1,QX PROG 1,2,3", "QX PROG 1,2,3" + ChecksumSuffix("QX PROG 1,2,3") + '\r',
         ";Port 1;Send;QX PROG 1,2,3" + QString::fromLatin1(ChecksumSuffix("QX PROG 1,2,3")) + ';'},
        {"a status query goes out unlogged", "1,QX CHSTAT TL", "QX CHSTAT TL" + ChecksumSuffix("QX CHSTAT TL") + '\r',
         QString()},
        {"a port not open gets nothing", "2,xyz", "",
         ";Port 2;Send;xyz" + QString::fromLatin1(ChecksumSuffix("xyz")) + ';'},
        {"too long for the line", "1," + QByteArray(1100, 'x'), "", longLine},
        {"the comma too late", "1234,late", "", QString()},
    };
    for (const ProgramTrafficCase &c : cases) {
        // The line count before each case, so only the lines that case writes are checked.
        const int before = int(LogLines().size());
        program->HandleLinkLine(c.line);
        // An empty wire means nothing may reach port 1's device.
        if (c.wire.isEmpty())
            EXPECT_TRUE(pty1.ReadAvailable().isEmpty()) << c.name;
        else
            EXPECT_EQ(ReadLine(pty1), c.wire) << c.name;
        const QStringList lines = LogLines().mid(before);
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << c.name << lines.join('\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << c.name;
            EXPECT_TRUE(lines[0].endsWith(c.logged)) << c.name << ": " << lines[0].toStdString();
        }
    }
    // The port keeps its log lines for its window, as they were sent (with their CR).
    EXPECT_TRUE(program->Port(1)->Lines().contains(QStringLiteral("abc[126]\r: Send")))
        << program->Port(1)->Lines().join('|').toStdString();

    // After ClosePorts, traffic for port 1 is neither sent nor logged.
    program->ClosePorts();
    program->HandleLinkLine("1,gone");
    EXPECT_EQ(Logged(QStringLiteral("gone")), 0); // dropped until the next open
}

// Two CR-terminated command lines carry the numbers given to the constructor, and each is logged
// in the same order.
TEST_F(KuvPoortProgram, SendHandlesAnswersAndLogsTheIds)
{
    program->SendHandles();
    EXPECT_EQ(Received(), QByteArray("Command-ProcHandle - 4711\rCommand-ThreadHandle - 4712\r"));
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(";;;ProcHandle - 4711;")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(";;;ThreadHandle - 4712;")));
}

// Start logs its own line, then the version, and stores the version it was given under the module
// name KUVpoort.
TEST_F(KuvPoortProgram, TheStartWritesItsVersionAndItsFirstLogLines)
{
    const QStringList lines = LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(";;;Start KuvPort;")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(";;;version 5.2;")));
    TDatabase db(env->DataDir());
    TTableOf<Tbl::Version> version(&db);
    version.open();
    ASSERT_TRUE(version.locate(Tbl::Version::ModuleNaam, {QStringLiteral("KUVpoort")}));
    EXPECT_EQ(version.fieldByName(Tbl::Version::VersionInfo).asString(), QStringLiteral("5.2"));
}

// The fixed clock and date formats make each log line exactly lineBytes long. A line that brings
// the log to exactly LogLimitBytes leaves it in place. One byte more, LogLimitBytes + 1, moves the
// whole log to oldpoort.log, last line included, and leaves an empty log. A log filled to
// LogLimitBytes then moves at LogLimitBytes + lineBytes, replacing the earlier oldpoort.log.
TEST_F(KuvPoortProgram, TheLogMovesToOldpoortOnceALineTakesItPastTenMebibytes)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7), Qt::UTC));
    FormatSettingsGuard formats;
    SetDateTimeFormats();
    const QString log = program->LogFileName();
    const QString old = QDir(program->DataDirectory()).filePath(QStringLiteral("oldpoort.log"));
    const qint64 lineBytes = QByteArray("KuvPort;4-3-26;9:05:07;;;m;\r\n").size();
    const auto fill = [&](qint64 bytes) {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(bytes, 'a'));
    };
    ASSERT_TRUE(QFile::exists(log));
    fill(TKuvPoort::LogLimitBytes - lineBytes);
    program->LogLine(QStringLiteral("m"), QString(), 0);
    EXPECT_EQ(QFileInfo(log).size(), TKuvPoort::LogLimitBytes);
    EXPECT_FALSE(QFile::exists(old));

    fill(TKuvPoort::LogLimitBytes - lineBytes + 1);
    program->LogLine(QStringLiteral("m"), QString(), 0);
    EXPECT_EQ(QFileInfo(log).size(), 0);
    ASSERT_EQ(QFileInfo(old).size(), TKuvPoort::LogLimitBytes + 1);
    EXPECT_TRUE(KuvProgram::ReadText(old).endsWith(QStringLiteral("KuvPort;4-3-26;9:05:07;;;m;\r\n")));

    // The next line starts the new log; an old log from before is replaced by the next move.
    program->LogLine(QStringLiteral("after"), QString(), 0);
    EXPECT_EQ(KuvProgram::ReadLines(log), QStringList{QStringLiteral("KuvPort;4-3-26;9:05:07;;;after;")});
    fill(TKuvPoort::LogLimitBytes);
    program->LogLine(QStringLiteral("m"), QString(), 0);
    EXPECT_EQ(QFileInfo(old).size(), TKuvPoort::LogLimitBytes + lineBytes);
}

TEST_F(KuvPoortProgram, EachLineADeviceSendsGoesOnOnTheTickTwentyFiveMillisecondsAfterIt)
{
    // Port 3's device does not exist, so the chunks the test hands in are all the port ever cuts.
    program->OpenPort(3); // a device that does not exist: the port cuts what it is given
    TRS232Port *p = program->Port(3);
    ASSERT_NE(p, nullptr);
    // The timer's first tick finds nothing to cut, so the timer stops and the line wake is
    // disarmed.
    FireTimer(p->tmrOutpomp); // the first tick of the timer started with the port: nothing to cut
    EXPECT_FALSE(p->tmrOutpomp.isActive());
    EXPECT_FALSE(p->LineWake()->IsArmed());
    // Clears whatever the client already holds, so later reads see only the lines from the chunk.
    Received();

    // One chunk holding three lines starts the timer at LineTimerMs and arms the wake, but sends
    // nothing yet.
    Chunk(3, "OK[09A]\r\nbad\r\nabc[126]\r\n");
    EXPECT_TRUE(p->tmrOutpomp.isActive());
    EXPECT_EQ(p->tmrOutpomp.interval(), TRS232Port::LineTimerMs);
    EXPECT_TRUE(p->LineWake()->IsArmed());
    EXPECT_EQ(Received(), QByteArray()); // nothing before the time is up

    // Each tick sends one line, without its suffix and with the port number in front. "bad" has no
    // checksum, so its tick sends nothing.
    const QByteArray expected[] = {"3,OK\r", "", "3,abc\r"}; // a line that fails its check goes nowhere
    for (const QByteArray &line : expected) {
        ASSERT_TRUE(FireTimer(p->tmrOutpomp)) << line.toStdString();
        EXPECT_EQ(Received(), line);
    }
    EXPECT_FALSE(p->tmrOutpomp.isActive()); // nothing left: the timer rests
    EXPECT_FALSE(p->LineWake()->IsArmed());
    EXPECT_TRUE(p->Cutter().ReceiveBuffer().isEmpty());
    // The chunk is in the port's lines as it came.
    EXPECT_EQ(p->Lines().last(), QStringLiteral("OK[09A]\r\nbad\r\nabc[126]\r\n: Recv"));
}

// 300 lines logged for port 3 each raise LineShown, but only the last ShownLines are kept. The
// first kept line is n50, so ShownLines is 300 - 50 = 250, each stored as "message: category". The
// line logged for port 0 does not reach port 3.
TEST_F(KuvPoortProgram, APortKeepsItsLastLinesForItsWindowUntilCleared)
{
    program->OpenPort(3);
    TRS232Port *p = program->Port(3);
    QSignalSpy shown(p, &TRS232Port::LineShown);
    QSignalSpy cleared(p, &TRS232Port::LinesCleared);
    for (int i = 0; i < 300; ++i)
        program->LogLine(QStringLiteral("n%1").arg(i), QStringLiteral("Cat"), 3);
    program->LogLine(QStringLiteral("elsewhere"), QString(), 0);
    EXPECT_EQ(shown.count(), 300);
    ASSERT_EQ(p->Lines().size(), TRS232Port::ShownLines);
    EXPECT_EQ(p->Lines().first(), QStringLiteral("n50: Cat"));
    EXPECT_EQ(p->Lines().last(), QStringLiteral("n299: Cat"));
    program->ClearPortLines();
    EXPECT_TRUE(p->Lines().isEmpty());
    EXPECT_EQ(cleared.count(), 1);
}

// With no device behind COM4, the port object exists but is closed, and the reopen timer runs at
// ReopenMs. Three failed retries still give one "not opened" line and one COMM32 error line for
// the outage.
TEST_F(KuvPoortProgram, APortThatFailedIsTriedAgainEveryTwoSecondsUntilItsDeviceAppears)
{
    program->HandleLinkLine("Command-OpenPort4");
    TRS232Port *p = program->Port(4);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->Comp->PortOpen());
    EXPECT_TRUE(p->tmrReopen.isActive());
    EXPECT_EQ(p->tmrReopen.interval(), TRS232Port::ReopenMs);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(FireTimer(p->tmrReopen)) << attempt;
        EXPECT_FALSE(p->Comp->PortOpen()) << attempt;
    }
    EXPECT_EQ(Logged(QStringLiteral(";Port 4;;Poort NIET geopend;")), 1); // one outage, one line
    EXPECT_EQ(Logged(QStringLiteral(";Port 4;COMM32;Error opening COM4")), 1);

    PtyPair device;
    // A symbolic link from the configured path to a new pseudo-terminal makes the device appear,
    // so the next retry opens it, stops the timer and logs "Poort geopend" once.
    ASSERT_TRUE(QFile::link(device.SlavePath(), adapter));
    ASSERT_TRUE(FireTimer(p->tmrReopen));
    EXPECT_TRUE(p->Comp->PortOpen());
    EXPECT_FALSE(p->tmrReopen.isActive());
    EXPECT_EQ(Logged(QStringLiteral(";Port 4;;Poort geopend;")), 1);
    program->HandleLinkLine("4,abc");
    EXPECT_EQ(ReadLine(device), QByteArray("abc[126]\r"));
}

} // namespace
