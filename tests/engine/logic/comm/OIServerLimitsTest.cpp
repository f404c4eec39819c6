// The open interface server against its clients: who may connect, how many, how much unsent
// output and how long a silence each may have, and what happens when no file descriptor is left.
#include "CapturedLog.h"
#include "CommFixture.h"
#include "NoFreeDescriptors.h"
#include "OIAllowList.h"
#include "OiLines.h"

#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client made with plain sockets: its own source address, and a receive buffer that nobody
// reads when the test wants one.
class RawClient {
public:
    explicit RawClient(const char *from = "127.0.0.1") : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &a.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~RawClient() { Close(); }
    void SmallReceiveBuffer()
    {
        const int bytes = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    bool Connect(quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    void Send(const QByteArray &bytes) { ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
    // As much of the bytes as the system takes now, without waiting: how many it took.
    qint64 SendSome(const QByteArray &bytes)
    {
        const ssize_t n = ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n > 0 ? qint64(n) : 0;
    }
    // What arrived so far, and whether the server closed the connection.
    QByteArray Read(bool *closed = nullptr)
    {
        QByteArray got;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                got.append(buf, int(n));
                continue;
            }
            if (closed)
                *closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            return got;
        }
    }
    // Closes with a reset (unread lines dropped), as a killed client does.
    void Reset()
    {
        const linger hard{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class OIServerLimitsTest : public CommFixture {
protected:
    void Create(const std::function<void(TKuvCommSetup &)> &adjust = {})
    {
        DdeRow({{Tbl::dde::LB_Callback, true}});
        adjustSetup = adjust;
        MakeHub();
        hub->FormCreate();
        DrainEvents();
    }
    TOIServerSocket &Server() const { return *hub->ssOI(); }
    quint16 Port() const { return Server().ListeningPort(); }
    // Runs the event loop until the condition holds (bounded, so a fault fails the test).
    static bool Until(const std::function<bool()> &condition)
    {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return condition();
    }
    // Sends a line and waits for its reply; the reply, or what came before the server closed.
    QByteArray Ask(RawClient &c, const QByteArray &line, bool *closed = nullptr)
    {
        c.Send(line);
        QByteArray got;
        bool gone = false;
        Until([&] {
            got += c.Read(&gone);
            return gone || got.contains('\r');
        });
        if (closed)
            *closed = gone;
        return got;
    }
};

struct AllowCase {
    const char *allowFrom;
    const char *peer;
    bool allowed;
    int rejected;
};

class OIAllowListTest : public ::testing::TestWithParam<AllowCase> { };

TEST_P(OIAllowListTest, PeersAgainstTheList)
{
    const AllowCase &c = GetParam();
    const TOIAllowList allow{QString::fromLatin1(c.allowFrom)};
    EXPECT_EQ(allow.Allows(QHostAddress(QString::fromLatin1(c.peer))), c.allowed);
    EXPECT_EQ(allow.Rejected().size(), c.rejected) << allow.Rejected().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OIAllowListTest,
    ::testing::Values(
        // Without a list, this machine only: whoever reaches the port can raise and accept alarms.
        AllowCase{"", "10.1.2.3", false, 0}, AllowCase{" , ", "10.1.2.3", false, 0},
        AllowCase{"", "192.168.1.77", false, 0}, AllowCase{"", "::ffff:192.168.1.77", false, 0},
        AllowCase{"", "fe80::1", false, 0}, AllowCase{"", "0.0.0.0", false, 0}, AllowCase{"", "127.0.0.1", true, 0},
        AllowCase{"", "127.0.3.9", true, 0}, AllowCase{"", "::1", true, 0}, AllowCase{"", "::ffff:127.0.0.1", true, 0},
        AllowCase{"127.0.0.1, 192.168.1.0/24, ::1", "192.168.1.77", true, 0},
        AllowCase{"127.0.0.1, 192.168.1.0/24, ::1", "192.168.2.1", false, 0},
        AllowCase{"127.0.0.1, 192.168.1.0/24, ::1", "::1", true, 0},
        // A dual-stack listener sees an IPv4 peer as a mapped IPv6 address.
        AllowCase{"127.0.0.1", "::ffff:127.0.0.1", true, 0}, AllowCase{"::ffff:10.0.0.1", "10.0.0.1", true, 0},
        AllowCase{"127.0.0.1", "127.0.0.2", false, 0}, AllowCase{"127.0.0.0/8", "127.9.9.9", true, 0},
        // A malformed entry is left out, and never widens the list.
        AllowCase{"127.0.0.1, 192.168.1.300, 10.0.0.0/33, fe80::zz", "192.168.1.3", false, 3},
        AllowCase{"127.0.0.1, localhost", "127.0.0.1", true, 1}, AllowCase{"bogus", "127.0.0.1", false, 1}));

TEST_F(OIServerLimitsTest, WithoutAllowFromThisMachineIsLetInAndTheLogSaysSo)
{
    Create();
    EXPECT_EQ(DiagnosticsWith("OI clients allowed from this machine only (no AllowFrom)"), 1);
    RawClient c("127.0.0.2");
    ASSERT_TRUE(c.Connect(Port()));
    EXPECT_EQ(Ask(c, "[KUV WD 5]\r"), "OK\r");
}

TEST_F(OIServerLimitsTest, WithoutAllowFromAnotherMachineIsClosedWithoutAReplyAndLoggedOnceBySettingName)
{
    // A peer that is not a loopback address: this machine's own network address, from which a
    // socket can reach the loopback listener without anything listening beyond loopback.
    QByteArray outsideAddress;
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
            outsideAddress = a.toString().toLatin1();
    if (outsideAddress.isEmpty())
        GTEST_SKIP() << "this machine has no network address beside loopback";
    Create();
    for (int attempt = 0; attempt < 2; ++attempt) {
        RawClient outside(outsideAddress.constData());
        ASSERT_TRUE(outside.Connect(Port()));
        bool closed = false;
        EXPECT_EQ(Ask(outside, "[KUV RCVALARM 02,1,01,A]\r", &closed), "");
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(DiagnosticsWith("OI client refused: " + QString::fromLatin1(outsideAddress) +
                              " is not this machine, and AllowFrom names no other"),
              1);
    EXPECT_TRUE(alarms.isEmpty());
    RawClient local;
    ASSERT_TRUE(local.Connect(Port()));
    EXPECT_EQ(Ask(local, "[KUV WD 5]\r"), "OK\r");
}

TEST_F(OIServerLimitsTest, APeerOutsideAllowFromIsClosedWithoutAReplyAndLoggedOnce)
{
    Create([](TKuvCommSetup &s) { s.oiAllowFrom = "127.0.0.2, 127.0.3.0/24, nonsense"; });
    EXPECT_EQ(DiagnosticsWith("OI AllowFrom entry ignored (not an address or network): nonsense"), 1);
    EXPECT_EQ(DiagnosticsWith("OI clients allowed from: 127.0.0.2/32, 127.0.3.0/24"), 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        RawClient outside("127.0.0.1");
        ASSERT_TRUE(outside.Connect(Port()));
        bool closed = false;
        EXPECT_EQ(Ask(outside, "[KUV RCVALARM 02,1,01,A]\r", &closed), "");
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(DiagnosticsWith("OI client refused: 127.0.0.1 is not in AllowFrom"), 1);
    EXPECT_EQ(DiagnosticsWith("Connection from: 127.0.0.1"), 0);
    EXPECT_TRUE(alarms.isEmpty());
    RawClient listed("127.0.0.2"), network("127.0.3.9");
    ASSERT_TRUE(listed.Connect(Port()));
    ASSERT_TRUE(network.Connect(Port()));
    EXPECT_EQ(Ask(listed, "[KUV WD 5]\r"), "OK\r");
    EXPECT_EQ(Ask(network, "[KUV WD 5]\r"), "OK\r");
}

TEST_F(OIServerLimitsTest, AClientBeyondTheLimitIsClosedAndTheLimitFreesWhenOneLeaves)
{
    Create([](TKuvCommSetup &s) { s.oiMaxClients = 2; });
    RawClient a, b, c, d;
    ASSERT_TRUE(a.Connect(Port()));
    ASSERT_TRUE(b.Connect(Port()));
    EXPECT_EQ(Ask(a, "[KUV WD 5]\r"), "OK\r");
    EXPECT_EQ(Ask(b, "[KUV WD 5]\r"), "OK\r");
    ASSERT_TRUE(c.Connect(Port()));
    ASSERT_TRUE(d.Connect(Port()));
    bool closed = false;
    EXPECT_EQ(Ask(c, "[KUV WD 5]\r", &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(Ask(d, "[KUV WD 5]\r", &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(Server().ClientCount(), 2);
    EXPECT_EQ(DiagnosticsWith("OI client refused: 127.0.0.1, the limit of 2 clients (MaxClients) is reached"), 1);
    a.Close();
    ASSERT_TRUE(Until([&] { return Server().ClientCount() == 1; }));
    RawClient e;
    ASSERT_TRUE(e.Connect(Port()));
    EXPECT_EQ(Ask(e, "[KUV WD 5]\r"), "OK\r");
    EXPECT_EQ(DiagnosticsWith("OI clients refused at the client limit: 2"), 1);
}

// Logbook lines go to every client; one that never reads is dropped, one that reads gets them all.
TEST_F(OIServerLimitsTest, AClientThatDoesNotReadIsDroppedAndTheOthersKeepTheirLines)
{
    Create();
    RawClient stuck;
    stuck.SmallReceiveBuffer();
    ASSERT_TRUE(stuck.Connect(Port()));
    RawClient reader;
    ASSERT_TRUE(reader.Connect(Port()));
    ASSERT_TRUE(Until([&] { return Server().ClientCount() == 2; }));
    const QString line = QStringLiteral("[KUV LOGSTAT ") + QString(1000, QLatin1Char('x')) + QLatin1Char(']');
    qint64 received = 0;
    int sent = 0;
    for (; sent < 20000 && Server().ClientCount() == 2; ++sent) {
        hub->SendLogbookLine(line, 7);
        QCoreApplication::processEvents();
        received += reader.Read().size();
    }
    EXPECT_EQ(Server().ClientCount(), 1) << sent << " lines sent";
    EXPECT_EQ(DiagnosticsWith("OI client 127.0.0.1 dropped: it does not read"), 1);
    Until([&] {
        received += reader.Read().size();
        return received >= qint64(sent) * (line.size() + 2);
    });
    EXPECT_EQ(received, qint64(sent) * (line.size() + 2));
}

// A client that sends far more lines than the engine handles, and reads its replies: the engine
// stops reading from it while its handled-and-waiting lines fill the bound, so TCP holds it back;
// what waits in the engine stays bounded however much it sends, it is never dropped and every line
// gets its reply, and another client is answered meanwhile.
TEST_F(OIServerLimitsTest, AFloodingClientIsHeldBackAndWhatWaitsInTheEngineStaysBounded)
{
    Create();
    RawClient flood;
    ASSERT_TRUE(flood.Connect(Port()));
    RawClient other;
    ASSERT_TRUE(other.Connect(Port()));
    ASSERT_TRUE(Until([&] { return Server().ClientCount() == 2; }));
    const QByteArray line = "[KUV WD 09]\r";
    QByteArray block;
    for (int i = 0; i < 4096; ++i)
        block += line;
    // Five times what may wait: before the bound, nearly all of it waited in the engine at once.
    const qint64 lines = 5 * 2 * TOIServerSocket::kMaxWaitingBytes / line.size();
    qint64 sent = 0, replies = 0, mostWaiting = 0;
    QByteArray pending;
    bool otherAnswered = false;
    other.Send("[KUV WD 09]\r");
    QElapsedTimer t;
    t.start();
    while ((sent < lines * line.size() || replies < lines) && t.elapsed() < 300000) {
        if (sent < lines * line.size()) {
            const qint64 want = std::min<qint64>(block.size(), lines * line.size() - sent);
            sent += flood.SendSome(block.left(want));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        mostWaiting = std::max(mostWaiting, Server().WaitingBytes());
        replies += flood.Read().count('\r');
        otherAnswered = otherAnswered || other.Read().contains('\r');
    }
    EXPECT_EQ(sent, lines * line.size());
    EXPECT_EQ(replies, lines);
    EXPECT_TRUE(otherAnswered);
    EXPECT_EQ(Server().ClientCount(), 2);
    EXPECT_LE(mostWaiting, 2 * TOIServerSocket::kMaxWaitingBytes) << "of " << sent << " bytes sent";
    EXPECT_EQ(DiagnosticsWith("dropped"), 0);
}

TEST_F(OIServerLimitsTest, AClientSilentBeyondTheIdleTimeoutIsDroppedAndOneWithWatchdogsStays)
{
    Create([](TKuvCommSetup &s) { s.oiIdleSeconds = 600; });
    RawClient quiet, watchdog;
    ASSERT_TRUE(quiet.Connect(Port()));
    ASSERT_TRUE(watchdog.Connect(Port()));
    ASSERT_TRUE(Until([&] { return Server().ClientCount() == 2; }));
    ASSERT_TRUE(Server().IdleTimer()->isActive());
    for (int minute = 1; minute <= 15; ++minute) {
        clock.advanceSeconds(60);
        if (minute % 5 == 0) {
            EXPECT_EQ(Ask(watchdog, "[KUV WD 10]\r"), "OK\r");
        }
        FireTimer(*Server().IdleTimer());
        DrainEvents();
        EXPECT_EQ(Server().ClientCount(), minute < 10 ? 2 : 1) << "minute " << minute;
    }
    bool closed = false;
    quiet.Read(&closed);
    EXPECT_TRUE(Until([&] {
        quiet.Read(&closed);
        return closed;
    }));
    EXPECT_EQ(DiagnosticsWith("OI client 127.0.0.1 dropped: nothing received for 600 s"), 1);
}

// Counts the activations of the listening socket's notifiers (the server's, or Qt's own).
class ListenerActivations : public QObject {
public:
    explicit ListenerActivations(qintptr listener) : m_listener(listener) { qApp->installEventFilter(this); }
    ~ListenerActivations() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::SockAct)
            if (auto *n = qobject_cast<QSocketNotifier *>(watched); n && n->socket() == m_listener)
                ++count;
        return false;
    }

private:
    qintptr m_listener;
};

TEST_F(OIServerLimitsTest, WithoutFreeDescriptorsAcceptingPausesUntilAClientLeavesOrTheTimer)
{
    Create();
    RawClient first, second, third;
    ASSERT_TRUE(first.Connect(Port()));
    ASSERT_TRUE(Until([&] { return Server().ClientCount() == 1; }));
    {
        NoFreeDescriptors none;
        ASSERT_TRUE(none.Taken());
        ASSERT_TRUE(second.Connect(Port())); // waits in the listener's queue
        ListenerActivations activations(hub->ssOI()->findChild<QTcpServer *>()->socketDescriptor());
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        // One try that meets the limit, not one in every pass of the event loop.
        EXPECT_LE(activations.count, 2);
        EXPECT_TRUE(Server().AcceptPaused());
        EXPECT_EQ(Server().ClientCount(), 1);
        // Still none free: the timer's try pauses again, without a second log line.
        ASSERT_TRUE(FireTimer(*Server().ResumeTimer()));
        EXPECT_TRUE(Server().AcceptPaused());
        EXPECT_TRUE(Server().ResumeTimer()->isActive());
    }
    EXPECT_EQ(DiagnosticsWith("OI accepting paused: Too many open files"), 1);
    ASSERT_TRUE(FireTimer(*Server().ResumeTimer()));
    EXPECT_EQ(Server().ClientCount(), 2);
    EXPECT_EQ(Ask(second, "[KUV WD 5]\r"), "OK\r");
    EXPECT_EQ(DiagnosticsWith("OI accepting clients again"), 1);

    // A client that leaves frees a descriptor: the waiting one is taken at once.
    {
        NoFreeDescriptors none;
        ASSERT_TRUE(none.Taken());
        ASSERT_TRUE(third.Connect(Port()));
        ASSERT_TRUE(Until([&] { return Server().AcceptPaused(); }));
        none.Release();
        first.Close();
        ASSERT_TRUE(Until([&] { return !Server().AcceptPaused(); }));
    }
    EXPECT_EQ(Ask(third, "[KUV WD 5]\r"), "OK\r");
}

TEST_F(OIServerLimitsTest, AClientThatLeavesLeavesNoWarning)
{
    Create();
    CapturedLog warnings("default");
    for (int i = 0; i < 3; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, Port());
        ASSERT_TRUE(s.waitForConnected(10000));
        s.write("[KUV RCVALARM 02,1,01,A]\r");
        s.flush();
        EXPECT_EQ(ReadReplies(s, 1), "OK 0042\r");
        s.disconnectFromHost();
        RawClient raw;
        ASSERT_TRUE(raw.Connect(Port()));
        raw.Send("[KUV WD 5]\r[KUV WD 5]\r");
        raw.Close();
    }
    Until([&] { return Server().ClientCount() == 0; });
    // A listening client that resets its connection while logbook lines are on their way to it.
    for (int i = 0; i < 3; ++i) {
        RawClient listener;
        ASSERT_TRUE(listener.Connect(Port()));
        ASSERT_TRUE(Until([&] { return Server().ClientCount() == 1; }));
        for (int n = 0; n < 50; ++n) {
            hub->SendLogbookLine(OiLines::LogstatLine(QString::number(n)), 7);
            QCoreApplication::processEvents();
        }
        listener.Reset();
        for (int n = 0; n < 50 && Server().ClientCount() > 0; ++n) {
            hub->SendLogbookLine(OiLines::LogstatLine(QString::number(n)), 7);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        ASSERT_TRUE(Until([&] { return Server().ClientCount() == 0; }));
    }
    EXPECT_EQ(warnings.Count(), 0) << warnings.Lines().join('\n').toStdString();
}

} // namespace
