// The serial port component on pseudo-terminals: open, data both ways, the refusals, and a
// device that goes away while open.
#include "Comm32.h"
#include "KuvProgram.h"
#include "PtyPair.h"
#include "TempKuvEnvironment.h"
#include "TestChild.h"
#include "TimerDriver.h"
#include "serial/TSerialLine.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>

namespace {

// Holds a serial line open in a process of its own, as another program would.
KUV_TEST_CHILD_ROLE(HoldSerialLine)
{
    // The child opens the device named by its first argument. Exit code 3 tells the parent that
    // the open failed; otherwise it signals readiness and keeps the line held until it is killed.
    TSerialLine line;
    if (!line.Open(args.value(0), TSerialLine::Settings()))
        return 3;
    SignalChildReady();
    return RunChildUntilKilled();
}

class SerialPort : public ::testing::Test {
protected:
    // The env initializer reads pty.SlavePath(). This works because pty is declared before env,
    // and members are built in declaration order. COM1 is the live terminal, COM2 a file missing
    // from the temp directory, and COM3 a path under /dev/null that cannot exist.
    SerialPort()
        : env(QStringLiteral("[ComPorts]\nCOM1=%1\nCOM2=%2/none\nCOM3=%3\n")
                  .arg(pty.SlavePath(), QDir::tempPath(), QStringLiteral("/dev/null/x")))
    {
        // The check on b[n] expects each chunk to be handed over with a NUL one past its length.
        comm.OnReceiveData = [this](const char *b, quint16 n) {
            received += QByteArray(b, n);
            EXPECT_EQ(b[n], '\0');
        };
        // Every report is kept in order. The first one after a start is ("Starting communication",
        // 0), which later tests index from.
        comm.OnLogError = [this](quint32 code, const QString &prefix) { reports.append({code, prefix}); };
        comm.OnRequestHangup = [this](QObject *) { ++hangups; };
    }

    PtyPair pty;
    TempKuvEnvironment env;
    TComm32 comm;
    QByteArray received;
    QList<QPair<quint32, QString>> reports;
    int hangups = 0;
};

TEST_F(SerialPort, DesignedSettings)
{
    EXPECT_EQ(comm.CommPort, QStringLiteral("COM1"));
    EXPECT_EQ(comm.BaudRate, 19200u);
    EXPECT_EQ(comm.ByteSize, 8);
    EXPECT_EQ(comm.Parity, TParity::pNone);
    EXPECT_EQ(comm.StopBits, TStopBits::sb1_0);
}

TEST_F(SerialPort, DataBothWaysRawAndUnchanged)
{
    ASSERT_TRUE(comm.StartComm());
    EXPECT_EQ(reports.value(0), qMakePair(0u, QStringLiteral("Starting communication")));
    EXPECT_TRUE(comm.ReadThreadStarted() && comm.WriteThreadStarted());
    // The length is given explicitly, so the embedded NUL and the bytes after it are kept.
    const QByteArray bytes("a\r\nb\x1b\x00\xff\r", 8);
    ASSERT_TRUE(comm.WriteCommData(bytes.constData(), quint16(bytes.size())));
    // The bytes are read back on the master side of the pair until the whole message has arrived.
    EXPECT_EQ(pty.ReadUntil([&](const QByteArray &b) { return b.size() >= bytes.size(); }), bytes);
    pty.Write("OK[09A]\r\n");
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return received.size() >= 9; }, 10000));
    EXPECT_EQ(received, QByteArray("OK[09A]\r\n")); // no echo, no CR/LF translation
    comm.StopComm();
    EXPECT_FALSE(comm.PortOpen());
    // StopComm releases the device, so a second start on the same port succeeds.
    ASSERT_TRUE(comm.StartComm()); // the device is free again
}

TEST_F(SerialPort, BigOutputArrivesInChunksOfAtMost2048)
{
    ASSERT_TRUE(comm.StartComm());
    QList<int> sizes;
    // Replacing the callback also drops the NUL check and the received buffer for this test.
    comm.OnReceiveData = [&](const char *, quint16 n) { sizes.append(n); };
    pty.Write(QByteArray(3000, 'z'));
    // The sizes must add up to exactly 3000, so no byte is lost or delivered twice across the
    // chunks.
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return std::accumulate(sizes.begin(), sizes.end(), 0) == 3000; }, 10000));
    for (int n : sizes)
        EXPECT_LE(n, TSerialLine::ChunkSize);
}

TEST_F(SerialPort, ADeviceThatReadsSlowerThanTheWritesComeLosesNothingAndKeepsThePortOpen)
{
    // Far more than the terminal's buffers take while the device reads nothing: the writes wait
    // for room instead of failing.
    ASSERT_TRUE(comm.StartComm());
    QByteArray all;
    // 300 writes of 1001 bytes (300300 in all) go out before the master reads anything. The letter
    // changes with i % 26, so dropped or reordered data would show in the comparison.
    for (int i = 0; i < 300; ++i) {
        const QByteArray line = QByteArray(1000, char('a' + i % 26)) + '\r';
        ASSERT_TRUE(comm.WriteCommData(line.constData(), quint16(line.size())));
        all += line;
    }
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(pty.ReadUntil([&](const QByteArray &b) { return b.size() >= all.size(); }), all);
    // No hang-up means a terminal that is full while writing is not taken for a dead line.
    EXPECT_EQ(hangups, 0);
    EXPECT_TRUE(comm.PortOpen());
}

TEST_F(SerialPort, SecondStartIsRefused)
{
    ASSERT_TRUE(comm.StartComm());
    try {
        // Only the second start throws; the first one is left open.
        comm.StartComm();
        FAIL() << "no error";
    } catch (const ECommsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Already have a comm file open"));
    }
}

struct RefusalCase {
    const char *port;
    const char *error;
};

TEST_F(SerialPort, PortsThatCannotBeOpenedRaiseAndReport)
{
    const RefusalCase cases[] = {
        {"COM2", "Error opening com port"}, // missing device
        {"COM3", "Error opening com port"}, // a path that cannot exist
        {"COM11", "Error opening com port"}, // no such port in the system
        {"COM4", "Error opening com port"}, // unmapped: /dev/ttyS3, absent or no line
    };
    for (const RefusalCase &c : cases) {
        // COM4 has no mapping in the config, so it is meant to fall to /dev/ttyS3. Where that
        // exists, the open could succeed, and the case is skipped.
        if (QByteArray(c.port) == "COM4" && QFile::exists(QStringLiteral("/dev/ttyS3")))
            continue; // this machine has such a line: unmapped means "the built-in device" here
        // Reports are cleared per case so that exactly two can be counted: the start and the
        // failure.
        reports.clear();
        comm.CommPort = QString::fromLatin1(c.port);
        try {
            comm.StartComm();
            ADD_FAILURE() << c.port << " opened";
        } catch (const ECommsError &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.error)) << c.port;
        }
        EXPECT_EQ(reports.size(), 2) << c.port; // the start, then why it failed
        // A nonzero code shows that the failure was reported with an error number, not just as
        // text.
        EXPECT_NE(reports.value(1).first, 0u) << c.port;
        EXPECT_FALSE(comm.PortOpen());
    }
}

TEST_F(SerialPort, ARegularFileIsNoCommHandle)
{
    // A plain file can be opened but is not a terminal, so StartComm must refuse it after opening.
    // The expected message keeps its trailing space.
    const QString file = QDir(env.Root()).filePath(QStringLiteral("plain"));
    QFile(file).open(QIODevice::WriteOnly);
    QFile config(env.ConfigFile());
    ASSERT_TRUE(config.open(QIODevice::Append));
    config.write(QStringLiteral("COM5=%1\n").arg(file).toUtf8());
    config.close();
    comm.CommPort = QStringLiteral("COM5");
    try {
        comm.StartComm();
        FAIL() << "opened";
    } catch (const ECommsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File handle is not a comm handle. "));
    }
}

TEST_F(SerialPort, APortThatAnotherProgramHoldsIsRefused)
{
    // The child holds the same pty slave that COM1 points to.
    TestChild holder("HoldSerialLine", {pty.SlavePath()});
    ASSERT_TRUE(holder.Start());
    try {
        comm.StartComm();
        FAIL() << "opened a held port";
    } catch (const ECommsError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error opening com port"));
    }
    // The second report carries EBUSY; its text is printed if the check fails.
    EXPECT_EQ(reports.value(1).first, quint32(EBUSY)) << reports.value(1).second.toStdString();
    holder.Kill();
    EXPECT_TRUE(comm.StartComm()); // a holder killed leaves no stale claim
}

TEST_F(SerialPort, ADeviceThatGoesAwayEndsReadingAndWritingWithAReport)
{
    ASSERT_TRUE(comm.StartComm());
    // Closing the master makes reads on the slave fail, which ends the read thread.
    pty.CloseMaster();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return hangups == 1; }, 10000));
    EXPECT_TRUE(comm.ThreadEnded());
    EXPECT_TRUE(reports.last().second.startsWith(QStringLiteral("Unable to HandleReadEvent: ")));
    EXPECT_NE(reports.last().first, 0u);
    // Once the thread has ended, a write returns false instead of queueing.
    EXPECT_FALSE(comm.WriteCommData("x", 1));
    // Pending events are processed so that any further hang-up requests would be counted.
    DrainEvents();
    EXPECT_EQ(hangups, 1); // the hang-up is asked once, not for every wake-up of a dead line
    comm.StopComm();
}

TEST_F(SerialPort, TheTraceFileTellsWhatHappened)
{
    // The trace file name is set before the start, so everything from the start onward lands in
    // it.
    comm.CommsLogFileName = QDir(env.Root()).filePath(QStringLiteral("trace.txt"));
    ASSERT_TRUE(comm.StartComm());
    pty.CloseMaster();
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return hangups == 1; }, 10000));
    EXPECT_FALSE(comm.WriteCommData("x", 1));
    comm.StopComm();
    const QString trace = KuvProgram::ReadText(comm.CommsLogFileName);
    EXPECT_TRUE(trace.contains(QStringLiteral("Unable to HandleReadEvent: ")));
    EXPECT_TRUE(trace.contains(QStringLiteral("GetLastError returned: \"")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Write thread not created")));
    EXPECT_TRUE(trace.contains(QStringLiteral("Stopping the Comm")));
    EXPECT_FALSE(trace.contains(QStringLiteral("Starting communication"))); // reported, never traced
}

} // namespace
