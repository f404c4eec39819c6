// The link with the engine: replies matched to the lines sent, the output list, the lines as they
// come off the socket.
#include "KuvMeldLink.h"
#include "FakeClock.h"
#include "FreePort.h"
#include "KuvTimeMachine.h"
#include "SchemaTables.h"
#include "SocketMachine.h"
#include "TimerDriver.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class LinkTest : public ::testing::Test {
protected:
    LinkTest()
    {
        link.ShowDebug = [this](const QString &l) { shown << l; };
        link.Log = [this](const QString &l) { logged << l; };
    }

    // As the line sender writes a line: queued, then taken and written.
    void sent(const QString &line)
    {
        link.SendIPString(line);
        link.LineSent(line);
    }
    int nakAlarms() const { return int(link.QueuedLines().count(TKuvMeldLink::kNakAlarm)); }

    FakeClock clock;
    TKuvMeldLink link;
    QStringList shown;
    QStringList logged;
};

struct NakCase {
    const char *name;
    QStringList sent; // in order
    QStringList replies; // in order
    qint64 replyAfterMs;
    int systemAlarms;
};

class NakMatching : public LinkTest, public ::testing::WithParamInterface<NakCase> { };

TEST_P(NakMatching, RaisesTheSystemAlarmOnlyForARefusedFieldAlarmWithinFiveSeconds)
{
    const NakCase &c = GetParam();
    for (const QString &l : c.sent)
        sent(l);
    const int before = nakAlarms();
    clock.advance(c.replyAfterMs);
    for (const QString &r : c.replies)
        link.HandleLine(r);
    EXPECT_EQ(nakAlarms() - before, c.systemAlarms);
}

const QString kAlarm = QStringLiteral("[KUV RCVALARM 02,12,3,A]");
const QString kWd = QStringLiteral("[KUV WD 09]");

INSTANTIATE_TEST_SUITE_P(
    Replies, NakMatching,
    ::testing::Values(NakCase{"AlarmRefused", {kAlarm}, {"NAK"}, 3000, 1},
                      // A line queued after the alarm must not hide the alarm's refusal.
                      NakCase{"AlarmThenWatchdogAlarmRefused", {kAlarm, kWd}, {"NAK", "OK"}, 3000, 1},
                      NakCase{"AlarmThenWatchdogWatchdogRefused", {kAlarm, kWd}, {"OK", "NAK"}, 3000, 0},
                      NakCase{"WatchdogRefused", {kWd}, {"NAK"}, 3000, 0},
                      NakCase{"SecondAlarmRefused", {kAlarm, kWd, kAlarm}, {"OK 0042", "OK", "NAK"}, 3000, 1},
                      NakCase{"RefusalTooLate", {kAlarm}, {"NAK"}, 6000, 0},
                      // Output and logbook lines are no replies.
                      NakCase{"OutputLinesBetween", {kWd, kAlarm}, {"OK", "<12-01-2026><logbook>", "NAK"}, 1000, 1},
                      NakCase{"SystemAlarmRefused", {TKuvMeldLink::kNakAlarm}, {"NAK"}, 1000, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkTest, ALinkLostForgetsTheLinesWaitingForTheirReplies)
{
    sent(kAlarm);
    link.LinkLost();
    sent(kWd);
    link.HandleLine("NAK"); // the watchdog's
    EXPECT_EQ(nakAlarms(), 0);
}

TEST_F(LinkTest, TheInitialOutputListFillsLocOutAndEndsWithItsOwnReply)
{
    TempDatabase db({Tbl::Loc_Out::Table});
    TTableOf<Tbl::Loc_Out> locOut(&db.Db());
    locOut.open();
    link.SetOutputTable(&locOut);
    link.Start("127.0.0.1", 1, 3);
    sent(kWd);
    link.RequestOutputList();
    link.LineSent("[KUV GETDB 3]");
    link.HandleLine("OK"); // the watchdog's reply: the list goes on
    EXPECT_TRUE(link.Receiving());
    link.HandleLine("[KUV OUTPUT 01-A-1,2,0,1]");
    link.HandleLine("OK");
    EXPECT_FALSE(link.OutputListRequested());
    EXPECT_FALSE(link.Receiving());
    EXPECT_FALSE(link.Syncing());
    locOut.refresh();
    ASSERT_EQ(locOut.recordCount(), 1);
    locOut.first();
    EXPECT_EQ(locOut.value(Tbl::Loc_Out::Address).toString(), "01-A-1");
    EXPECT_EQ(locOut.value(Tbl::Loc_Out::Type).toInt(), 2);
    EXPECT_EQ(locOut.value(Tbl::Loc_Out::State).toInt(), 1);
    EXPECT_EQ(shown.filter("INSERT OUTPUT - Address:01-A-1").size(), 1);
    EXPECT_EQ(shown.filter("SYNC OUTPUT - Address:01-A-1").size(), 1);
    EXPECT_TRUE(shown.contains("DB Outputs received"));
    EXPECT_EQ(shown.filter("Recv: OK").size(), 1); // the watchdog's only
}

TEST_F(LinkTest, AnOutputLineWithABadNumberFailsAndLeavesNoHalfRow)
{
    TempDatabase db({Tbl::Loc_Out::Table});
    TTableOf<Tbl::Loc_Out> locOut(&db.Db());
    locOut.open();
    link.SetOutputTable(&locOut);
    link.RequestOutputList();
    EXPECT_THROW(link.HandleLine("[KUV OUTPUT 01-A-1,x,0,1]"), std::exception);
    link.HandleLine("[KUV OUTPUT 01-A-2,1]"); // fewer than three fields: ignored
    locOut.refresh();
    EXPECT_EQ(locOut.recordCount(), 0);
}

// The engine's end of the link, on loopback.
class LinkOverSocket : public LinkTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, FreePort()));
        link.Start("127.0.0.1", server.serverPort(), 0);
    }
    // Runs the line sender and both sockets' events until done (a few passes when never done).
    void pumpUntil(const std::function<bool()> &done, int passes = 2000)
    {
        for (int i = 0; i < passes && !done(); ++i) {
            link.SocketTimer()->Tick();
            DrainEvents();
            if (!peer && server.hasPendingConnections())
                peer = server.nextPendingConnection();
            if (!peer)
                server.waitForNewConnection(1);
            else if (peer->bytesAvailable() || peer->waitForReadyRead(0))
                received += peer->readAll();
        }
    }

    QTcpServer server;
    QTcpSocket *peer = nullptr;
    QByteArray received;
};

TEST_F(LinkOverSocket, LinesSplitAcrossReadsAreJoinedAndALeadingLineFeedIsDropped)
{
    link.SendIPString(kAlarm);
    pumpUntil([&] { return received.endsWith('\r'); });
    ASSERT_EQ(received, QByteArray("[KUV RCVALARM 02,12,3,A]\r"));
    peer->write("N");
    peer->flush();
    pumpUntil([&] { return false; }, 20);
    peer->write("AK\r\nOK 00");
    peer->flush();
    pumpUntil([&] { return shown.contains("Recv: NAK"); });
    peer->write("42\r\n");
    peer->flush();
    pumpUntil([&] { return shown.contains("Recv: OK 0042"); });
    EXPECT_EQ(shown.filter("Recv:"), QStringList({"Recv: NAK", "Recv: OK 0042"}));
    // The refused alarm raises the system alarm, which goes out on the same link.
    pumpUntil([&] { return received.contains("9999091"); });
    EXPECT_EQ(received, QByteArray("[KUV RCVALARM 02,12,3,A]\r[KUV RCVALARM 00,9999091]\r"));
}

TEST_F(LinkTest, AnAlarmTakenForALinkThatFailsWaitsForTheNextLink)
{
    QTcpServer closed; // a port nobody listens on
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    link.Start("127.0.0.1", port, 0);
    link.SendIPString(kAlarm);
    tKuvTimeMachine *m = link.SocketTimer();
    for (int i = 0; i < 20 && m->State() != TSocketMachine::smWaitForOpenSocket; ++i)
        m->Tick();
    ASSERT_EQ(m->State(), TSocketMachine::smWaitForOpenSocket);
    EXPECT_TRUE(link.QueuedLines().isEmpty()); // taken, not written
    // Refused until the connect period is over; then the link fails.
    clock.advance(TSocketMachine::ConnectRetryMs + 1);
    for (int i = 0; i < 200; ++i) {
        DrainEvents();
        if (link.Sender()->LinkError)
            break;
        m->Tick();
    }
    ASSERT_TRUE(link.Sender()->LinkError);
    m->Tick();
    EXPECT_TRUE(link.QueuedLines().contains(kAlarm) || link.Sender()->CurrentLine() == kAlarm);
    EXPECT_EQ(link.AwaitingReplies(), 0);
    EXPECT_TRUE(shown.filter("KuvLocal socket error: ").size() >= 1);
}

// ---- Alarm lines pending until the engine answers them ---------------------------------------

const QString kAlarm2 = QStringLiteral("[KUV RCVALARM 02,12,4,A]");
const QString kRest = QStringLiteral("[KUV RCVALARM 02,12,3,R]");

QString FileText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
}

struct PendingCase {
    const char *name;
    QStringList sent; // in order
    QStringList replies; // in order
    QStringList pending; // the alarm lines not yet answered afterwards
};

class PendingLines : public LinkTest, public ::testing::WithParamInterface<PendingCase> { };

TEST_P(PendingLines, AnAlarmLineIsPendingUntilTheEngineHasAnsweredIt)
{
    const PendingCase &c = GetParam();
    for (const QString &l : c.sent)
        sent(l);
    for (const QString &r : c.replies)
        link.HandleLine(r);
    EXPECT_EQ(link.Pending().Lines(), c.pending);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PendingLines,
    ::testing::Values(PendingCase{"Written", {kAlarm}, {}, {kAlarm}},
                      PendingCase{"Accepted", {kAlarm}, {"OK 0042"}, {}},
                      // Not kept by the engine (its alarm buffer full): still to be reported.
                      PendingCase{"Failed", {kAlarm}, {"ERROR"}, {kAlarm}},
                      PendingCase{"FailedThenMore", {kAlarm, kWd, kAlarm2}, {"ERROR", "OK"}, {kAlarm, kAlarm2}},
                      // Refused: answered, and the refusal's own system alarm is pending in its turn.
                      PendingCase{"Refused", {kAlarm}, {"NAK"}, {TKuvMeldLink::kNakAlarm}},
                      PendingCase{"WatchdogNeverPending", {kWd}, {}, {}},
                      PendingCase{"ReplyToTheWatchdogBeforeIt", {kWd, kAlarm}, {"OK"}, {kAlarm}},
                      PendingCase{"LogbookLineIsNoReply", {kAlarm}, {"<12-01-2026><logbook>"}, {kAlarm}},
                      PendingCase{"SameLineTwiceOneAnswered", {kAlarm, kAlarm}, {"OK"}, {kAlarm}},
                      PendingCase{"InOrder", {kAlarm, kWd, kAlarm2, kRest}, {"OK", "OK"}, {kAlarm2, kRest}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkTest, PendingAlarmLinesSurviveAKillAndGoOutFirstInTheNextRun)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(TPendingAlarms::kFileName);
    EXPECT_EQ(link.SetPendingFile(file), 0);
    sent(kAlarm);
    sent(kWd);
    sent(kAlarm2);
    link.SendIPString(kRest); // made, not yet written
    link.HandleLine("OK"); // the first alarm's
    EXPECT_EQ(FileText(file), kAlarm2 + "\n" + kRest + "\n");

    // The program killed here: the next run queues what was left before anything it makes.
    TKuvMeldLink next;
    next.Log = [this](const QString &l) { logged << l; };
    EXPECT_EQ(next.SetPendingFile(file), 2);
    next.SendIPString(kWd);
    // The watchdog does not wait behind the alarm lines; they go out one at a time, in order.
    EXPECT_EQ(next.QueuedLines(), QStringList({kAlarm2, kWd, kRest}));
    EXPECT_EQ(logged.filter("not answered before the last stop").size(), 1);
    next.LineSent(kAlarm2);
    next.HandleLine("OK 0043");
    next.LineSent(kRest);
    next.HandleLine("OK 0044");
    EXPECT_TRUE(next.Pending().Lines().isEmpty());
    EXPECT_EQ(FileText(file), "");
}

TEST_F(LinkTest, APendingFileThatCannotBeWrittenKeepsTheLinesAndSaysSoOnceEachWay)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(TPendingAlarms::kFileName);
    ASSERT_TRUE(QDir().mkdir(file)); // a folder in the file's place: no write can replace it
    QStringList said;
    link.Pending().OnWriteError = [&](const QString &) { said << "failed"; };
    link.Pending().OnWriteWorks = [&] { said << "works"; };
    link.SetPendingFile(file);
    sent(kAlarm);
    sent(kAlarm2);
    EXPECT_EQ(link.Pending().Lines(), QStringList({kAlarm, kAlarm2}));
    EXPECT_EQ(said, QStringList({"failed"}));
    ASSERT_TRUE(QDir().rmdir(file));
    link.HandleLine("OK");
    EXPECT_EQ(said, QStringList({"failed", "works"}));
    EXPECT_EQ(FileText(file), kAlarm2 + "\n");
}

// The engine reads nothing more (hung), then goes and a new one listens on its port: what the old
// one never answered reaches the new one, in order, ahead of what was made meanwhile.
TEST_F(LinkOverSocket, AnEngineThatStopsReadingAndIsRestartedGetsEveryUnansweredAlarmInOrder)
{
    link.SendIPString(kAlarm);
    pumpUntil([&] { return received.endsWith('\r'); });
    ASSERT_NE(peer, nullptr);
    peer->write("OK 0001\r\n");
    peer->flush();
    pumpUntil([&] { return link.Pending().Count() == 0; });
    ASSERT_EQ(link.Pending().Count(), 0);

    link.SendIPString(kAlarm2);
    pumpUntil([&] { return received.contains(kAlarm2.toLatin1()); });
    ASSERT_TRUE(received.contains(kAlarm2.toLatin1()));
    // Never answered; the engine goes.
    peer->abort();
    delete peer;
    peer = nullptr;
    received.clear();
    link.SendIPString(kRest);
    pumpUntil([&] { return received.contains(kAlarm2.toLatin1()); }, 5000);
    pumpUntil([&] { return false; }, 20);
    // The return to rest waits until the alarm before it was taken.
    EXPECT_EQ(received, (kAlarm2 + "\r").toLatin1()) << received.toStdString();
    EXPECT_EQ(link.Pending().Lines(), QStringList({kAlarm2, kRest}));
    EXPECT_TRUE(logged.filter("not answered before the link was lost, sent again").size() >= 1);
    peer->write("OK 0002\r\n");
    peer->flush();
    pumpUntil([&] { return received.contains(kRest.toLatin1()); }, 5000);
    EXPECT_EQ(received, (kAlarm2 + "\r" + kRest + "\r").toLatin1()) << received.toStdString();
    peer->write("OK 0003\r\n");
    peer->flush();
    pumpUntil([&] { return link.Pending().Count() == 0; });
    EXPECT_EQ(link.Pending().Count(), 0);
}

// The engine's alarm buffer is full: it answers "ERROR". The line stays first, goes out again at
// the retry pace until the engine takes it, and the lines made after it follow it, in order.
TEST_F(LinkOverSocket, AnAlarmAnsweredErrorIsSentAgainUntilTakenAndNothingOvertakesIt)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(TPendingAlarms::kFileName);
    link.SetPendingFile(file);
    link.SendIPString(kAlarm);
    link.SendIPString(kRest);
    pumpUntil([&] { return received.endsWith('\r'); });
    ASSERT_EQ(received, (kAlarm + "\r").toLatin1());
    for (int refusal = 0; refusal < 3; ++refusal) {
        SCOPED_TRACE(refusal);
        received.clear();
        peer->write("ERROR\r");
        peer->flush();
        pumpUntil([&] { return link.RetryWaiting(); });
        ASSERT_TRUE(link.RetryWaiting());
        EXPECT_EQ(link.Pending().Lines(), QStringList({kAlarm, kRest}));
        EXPECT_EQ(FileText(file), kAlarm + "\n" + kRest + "\n");
        // Nothing goes out before the retry time, not even the line after it.
        clock.advance(TKuvMeldLink::kRefusedRetryMs - 1);
        link.RetryRefused();
        pumpUntil([&] { return false; }, 20);
        EXPECT_TRUE(received.isEmpty()) << received.toStdString();
        clock.advance(1);
        link.RetryRefused();
        pumpUntil([&] { return received.endsWith('\r'); });
        EXPECT_EQ(received, (kAlarm + "\r").toLatin1()) << received.toStdString();
    }
    EXPECT_EQ(logged.filter("Alarm line refused by KuvMeld (ERROR), kept and sent again: " + kAlarm).size(), 1);
    received.clear();
    peer->write("OK 0007\r");
    peer->flush();
    pumpUntil([&] { return received.endsWith('\r'); });
    EXPECT_EQ(received, (kRest + "\r").toLatin1()) << received.toStdString();
    EXPECT_EQ(logged.filter("Alarm line taken by KuvMeld after it was refused").size(), 1);
    peer->write("OK 0008\r");
    peer->flush();
    pumpUntil([&] { return link.Pending().Count() == 0; });
    EXPECT_EQ(link.Pending().Count(), 0);
    EXPECT_EQ(FileText(file), "");
}

// A watchdog or the output list never waits behind a refused alarm line.
TEST_F(LinkOverSocket, OtherLinesGoOutWhileARefusedAlarmWaits)
{
    link.SendIPString(kAlarm);
    link.SendIPString(kAlarm2);
    pumpUntil([&] { return received.endsWith('\r'); });
    ASSERT_EQ(received, (kAlarm + "\r").toLatin1());
    peer->write("ERROR\r");
    peer->flush();
    pumpUntil([&] { return link.RetryWaiting(); });
    ASSERT_TRUE(link.RetryWaiting());
    received.clear();
    link.SendIPString(kWd);
    EXPECT_EQ(link.QueuedLines(), QStringList({kWd, kAlarm, kAlarm2}));
    pumpUntil([&] { return received.endsWith('\r'); });
    EXPECT_EQ(received, (kWd + "\r").toLatin1());
}

// The pending file is a data file: the owner's only, whatever the umask.
TEST_F(LinkTest, ThePendingFileIsTheOwnersOnly)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(TPendingAlarms::kFileName);
    link.SetPendingFile(file);
    const mode_t old = ::umask(0);
    link.SendIPString(kAlarm);
    ::umask(old);
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(FileText(file), kAlarm + "\n");
}

} // namespace
