// The link with the engine: replies matched to the lines sent, the output list, the lines as they
// come off the socket.
#include "KuvMeldLink.h"
#include "FakeClock.h"
#include "FreePort.h"
#include "KuvTimeMachine.h"
#include "SchemaTables.h"
#include "SocketMachine.h"
#include "TimerDriver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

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
    TempDatabase db({"Loc_Out"});
    TTable locOut(&db.Db(), "Loc_Out.db");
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
    EXPECT_EQ(locOut.value("Address").toString(), "01-A-1");
    EXPECT_EQ(locOut.value("Type").toInt(), 2);
    EXPECT_EQ(locOut.value("State").toInt(), 1);
    EXPECT_EQ(shown.filter("INSERT OUTPUT - Address:01-A-1").size(), 1);
    EXPECT_EQ(shown.filter("SYNC OUTPUT - Address:01-A-1").size(), 1);
    EXPECT_TRUE(shown.contains("DB Outputs received"));
    EXPECT_EQ(shown.filter("Recv: OK").size(), 1); // the watchdog's only
}

TEST_F(LinkTest, AnOutputLineWithABadNumberFailsAndLeavesNoHalfRow)
{
    TempDatabase db({"Loc_Out"});
    TTable locOut(&db.Db(), "Loc_Out.db");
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

} // namespace
