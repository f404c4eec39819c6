// The simulator's Dupline driver against the simulator program over loopback: arming, events for
// registered channels, a master that drops, errors raised with the operation's name, a simulator
// that goes away, and the driver named in KUVLOCAL.INI.
#include "DuplineSimDriver.h"
#include "DuplineDrivers.h"
#include "KuvLocalSettings.h"
#include "KuvProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

struct Event {
    int valid;
    int node;
    QString addr;
    int state;
    bool operator==(const Event &o) const
    {
        return valid == o.valid && node == o.node && addr == o.addr && state == o.state;
    }
};

std::ostream &operator<<(std::ostream &os, const Event &e)
{
    return os << e.valid << ' ' << e.node << ' ' << e.addr.toStdString() << ' ' << e.state;
}

class DuplineSimDriverTest : public ::testing::Test {
protected:
    void StartSim(const QStringList &args = {})
    {
        sim.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/duplinesim"));
        sim.setArguments(QStringList{"--quiet", "--port", "0"} + args);
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(10000));
        ASSERT_TRUE(sim.waitForReadyRead(10000));
        const QString first = QString::fromLatin1(sim.readLine()).trimmed();
        ASSERT_TRUE(first.startsWith("port ")) << first.toStdString();
        port = quint16(first.mid(5).toUInt());
        driver = std::make_unique<TDuplineSimDriver>(QStringLiteral("127.0.0.1"), port);
        driver->OnDigital = [this](qint16 valid, quint8 node, const QString &addr, qint16 state) {
            events.push_back({valid, node, addr, state});
        };
    }
    void TearDown() override
    {
        sim.kill();
        sim.waitForFinished(5000);
    }
    void Control(const QString &line)
    {
        sim.write((line + '\n').toLatin1());
        const QString ok = QStringLiteral("ok ") + line;
        QString seen;
        ASSERT_TRUE(KuvProgram::WaitUntil(
            [&] {
                while (sim.canReadLine())
                    seen += QString::fromLatin1(sim.readLine());
                return seen.contains(ok);
            },
            10000))
            << seen.toStdString();
    }
    bool WaitForEvents(size_t n)
    {
        return KuvProgram::WaitUntil([&] { return events.size() >= n; }, 10000);
    }
    void Arm()
    {
        driver->SetBaudRate(1, 9600);
        driver->Open(1);
    }
    static QString ErrorOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const EDuplineError &e) {
            return QString::fromStdString(e.what());
        }
        return {};
    }

    QProcess sim;
    quint16 port = 0;
    std::unique_ptr<TDuplineSimDriver> driver;
    std::vector<Event> events;
};

TEST_F(DuplineSimDriverTest, ARegisteredChannelIsReportedAtOnceAndOnEveryChangeButNeverInsideACall)
{
    StartSim();
    Arm();
    driver->AddDigital(3, QStringLiteral("C5"));
    EXPECT_TRUE(events.empty()) << "an event comes from the event loop, after the call";
    ASSERT_TRUE(WaitForEvents(1));
    EXPECT_EQ(events[0], (Event{1, 3, "C5", 0}));
    Control(QStringLiteral("set 3 C5 on"));
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(events[1], (Event{1, 3, "C5", 1}));
    driver->ForceDigital(3, QStringLiteral("C5"), false);
    ASSERT_TRUE(WaitForEvents(3));
    EXPECT_EQ(events[2], (Event{1, 3, "C5", 0}));
    driver->RemoveDigital(3, QStringLiteral("C5"));
    Control(QStringLiteral("set 3 C5 on"));
    driver->ForceDigital(4, QStringLiteral("A1"), true); // a call's answer comes after any event before it
    EXPECT_EQ(events.size(), 3u);
}

TEST_F(DuplineSimDriverTest, AnAbsentMasterIsReportedInvalidAndADroppedOneForEachOfItsChannels)
{
    StartSim({"--absent", "9"});
    Arm();
    driver->AddDigital(9, QStringLiteral("P8"));
    driver->AddDigital(2, QStringLiteral("A1"));
    driver->AddDigital(2, QStringLiteral("H8"));
    ASSERT_TRUE(WaitForEvents(3));
    EXPECT_EQ(events[0], (Event{0, 9, "P8", 0}));
    events.clear();
    Control(QStringLiteral("node 2 off"));
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(events, (std::vector<Event>{{0, 2, "A1", 0}, {0, 2, "H8", 0}}));
}

TEST_F(DuplineSimDriverTest, AFailedCallRaisesAnErrorNamingItsOperation)
{
    StartSim();
    EXPECT_TRUE(ErrorOf([&] { driver->AddDigital(1, QStringLiteral("A1")); }).contains("::AddDigital"))
        << "a channel before the link is open";
    EXPECT_TRUE(ErrorOf([&] { driver->Open(2); }).contains("::Open")) << "no master on that port";
    Arm();
    const QString add = ErrorOf([&] { driver->AddDigital(17, QStringLiteral("A1")); });
    EXPECT_TRUE(add.contains("::AddDigital")) << add.toStdString();
    EXPECT_TRUE(ErrorOf([&] { driver->AddDigital(1, QStringLiteral("A1")); }).isEmpty()) << "the link goes on";
}

TEST_F(DuplineSimDriverTest, ClosingSucceedsWhenNothingIsOpen)
{
    StartSim();
    EXPECT_TRUE(ErrorOf([&] { driver->Close(); }).isEmpty()) << "before any link";
    Arm();
    EXPECT_TRUE(ErrorOf([&] { driver->Close(); }).isEmpty());
    EXPECT_TRUE(ErrorOf([&] { driver->Close(); }).isEmpty()) << "closed twice";
}

// The field interface closes the link on every tick of NuDam mode: closing must never fail on a
// link that is closed, also when the simulator behind it went away, and costs no line once closed.
TEST_F(DuplineSimDriverTest, ClosingALinkWhoseSimulatorWentAwaySucceedsAndClosingAgainSendsNothing)
{
    StartSim();
    Arm();
    sim.kill();
    sim.waitForFinished(5000);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ErrorOf([&] { driver->Close(); }).isEmpty()) << i;
    // Back, on the same port: closed once, the link stays closed without a word to the simulator.
    sim.setArguments({"--port", QString::number(port)});
    sim.start();
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    sim.readLine();
    Arm();
    driver->Close();
    driver->Close();
    driver->Close();
    // A call the trace shows after the closes; the closed simulator refuses it, which is its own
    // answer and not the point here.
    ErrorOf([&] { driver->AddDigital(1, QStringLiteral("A1")); });
    QString trace;
    ASSERT_TRUE(KuvProgram::WaitUntil(
        [&] {
            trace += QString::fromLatin1(sim.readAll());
            return trace.contains("< ADD 1 A1");
        },
        10000));
    EXPECT_EQ(trace.count("< CLOSE"), 1) << trace.toStdString();
}

// Lines of the simulator that come in pieces (an event split across reads, a line end of CR LF)
// are joined before they are read: every event arrives whole, once.
TEST_F(DuplineSimDriverTest, EventsSplitAcrossReadsAreJoined)
{
    // The driver waits for its answer without an event loop, so the simulator here is a plain
    // socket on a thread of its own: it answers the first line and then sends the pieces.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    std::thread fakeSim([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        if (peer < 0)
            return;
        char c = 0;
        while (::read(peer, &c, 1) == 1 && c != '\n') {
        }
        for (const char *piece :
             {"OK\r\n", "DIGI", "TAL 1 3 C", "5 1\r", "\nDIGITAL 0 4 A1 0\r\nDIG", "ITAL 1 4 A2 1\n"}) {
            if (::write(peer, piece, std::strlen(piece)) < 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Held open until the driver has read it all.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::close(peer);
    });
    driver = std::make_unique<TDuplineSimDriver>(QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
    driver->OnDigital = [this](qint16 valid, quint8 node, const QString &addr, qint16 state) {
        events.push_back({valid, node, addr, state});
    };
    EXPECT_TRUE(ErrorOf([&] { driver->SetBaudRate(1, 9600); }).isEmpty());
    const bool arrived = WaitForEvents(3);
    fakeSim.join();
    ::close(listener);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(events, (std::vector<Event>{{1, 3, "C5", 1}, {0, 4, "A1", 0}, {1, 4, "A2", 1}}));
}

TEST_F(DuplineSimDriverTest, ASimulatorThatGoesAwayFailsTheCallsAndOneThatComesBackIsUsedAgain)
{
    StartSim();
    Arm();
    sim.kill();
    sim.waitForFinished(5000);
    EXPECT_TRUE(ErrorOf([&] { driver->AddDigital(1, QStringLiteral("A1")); }).contains("::AddDigital"));
    EXPECT_TRUE(ErrorOf([&] { driver->Open(1); }).contains("::Open")) << "nothing listens";
    // Again on the same port: the driver makes a new link at its next call.
    sim.setArguments({"--quiet", "--port", QString::number(port)});
    sim.start();
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    ASSERT_EQ(QString::fromLatin1(sim.readLine()).trimmed(), QStringLiteral("port %1").arg(port));
    EXPECT_TRUE(ErrorOf([&] { Arm(); }).isEmpty());
}

// A link that breaks after it was opened is told once, whether a call finds it or the simulator
// just goes; a link closed first, or never opened, tells nothing.
TEST_F(DuplineSimDriverTest, ALinkThatBreaksAfterItsOpeningIsToldOnce)
{
    StartSim();
    QStringList lost;
    driver->OnLinkLost = [&](const QString &why) { lost << why; };
    Arm();
    driver->AddDigital(1, QStringLiteral("A1"));
    sim.kill();
    sim.waitForFinished(5000);
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return !lost.isEmpty(); }, 10000));
    EXPECT_EQ(lost, QStringList({"the Dupline simulator closed the link"}));
    EXPECT_EQ(events.size(), 1u) << "the event before the break came first";
    ErrorOf([&] { driver->ForceDigital(1, QStringLiteral("A1"), true); });
    ErrorOf([&] { Arm(); });
    KuvProgram::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(lost.size(), 1) << "told once, however many calls fail after it";

    sim.setArguments({"--quiet", "--port", QString::number(port)});
    sim.start();
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    sim.readLine();
    Arm();
    sim.kill();
    sim.waitForFinished(5000);
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return lost.size() == 2; }, 10000)) << "opened again: told again";

    sim.start();
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    sim.readLine();
    Arm();
    driver->Close();
    sim.kill();
    sim.waitForFinished(5000);
    KuvProgram::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(lost.size(), 2) << "a closed link breaks nothing";
}

struct ChoiceCase {
    const char *name;
    const char *ini;
    bool driver;
    const char *host;
    int port;
    int reports;
    const char *said; // in the report, or else in the reason there is no driver
};

class DriverChoice : public ::testing::TestWithParam<ChoiceCase> { };

TEST_P(DriverChoice, KuvLocalIniNamesTheDriver)
{
    const ChoiceCase &c = GetParam();
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath("KUVLOCAL.INI");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.ini);
    f.close();
    TKuvLocalSettings s;
    QStringList reports;
    s.Read(ini, [&](const QString &t) { reports << t; });
    EXPECT_EQ(s.DuplineHost, QString::fromLatin1(c.host));
    EXPECT_EQ(s.DuplinePort, c.port);
    EXPECT_EQ(reports.size(), c.reports) << reports.join('\n').toStdString();
    QString why;
    const auto driver = MakeDuplineDriver({s.DuplineDriver, s.DuplineSection, s.DuplineHost, s.DuplinePort}, why);
    EXPECT_EQ(driver != nullptr, c.driver) << why.toStdString();
    EXPECT_EQ(why.isEmpty(), c.driver);
    const QString said = QString::fromLatin1(c.said);
    if (!said.isEmpty()) {
        EXPECT_TRUE(reports.join('\n').contains(said) || why.contains(said))
            << said.toStdString() << " in: " << reports.join('\n').toStdString() << " / " << why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ini, DriverChoice,
    ::testing::Values(
        ChoiceCase{"None", "", false, "127.0.0.1", 0, 0, "no section [Dupline]"},
        ChoiceCase{"OtherSectionsOnly", "[Com]\nPort=1\n", false, "127.0.0.1", 0, 0, "no section [Dupline]"},
        ChoiceCase{"Sim", "[Dupline]\nDriver=sim\nHost=localhost\nPort=4100\n", true, "localhost", 4100, 0, ""},
        ChoiceCase{"SimAnyCase", "[dupline]\nDriver= SIM \nPort=4100\n", true, "127.0.0.1", 4100, 0, ""},
        ChoiceCase{"NoDriverKey", "[Dupline]\nPort=4100\n", false, "127.0.0.1", 4100, 0, "[Dupline] Driver"},
        ChoiceCase{"SimWithoutPort", "[Dupline]\nDriver=sim\n", false, "127.0.0.1", 0, 0, "[Dupline] Port"},
        ChoiceCase{"PortZero", "[Dupline]\nDriver=sim\nPort=0\n", false, "127.0.0.1", 0, 0, "[Dupline] Port"},
        ChoiceCase{"PortOutOfRange", "[Dupline]\nDriver=sim\nPort=70000\n", false, "127.0.0.1", 0, 1,
                   "KUVLOCAL.INI: [Dupline] Port=70000 is outside 0-65535, 0 used"},
        ChoiceCase{"PortNoNumber", "[Dupline]\nDriver=sim\nPort=com2\n", false, "127.0.0.1", 0, 1,
                   "KUVLOCAL.INI: [Dupline] Port=com2 is no whole number, 0 used"},
        ChoiceCase{"BadHost", "[Dupline]\nDriver=sim\nHost=a b;c\nPort=4100\n", true, "127.0.0.1", 4100, 1,
                   "[Dupline] Host=a b;c"},
        ChoiceCase{"UnknownDriver", "[Dupline]\nDriver=hardware\nPort=4100\n", false, "127.0.0.1", 4100, 0,
                   "no Dupline driver \"hardware\" ([Dupline] Driver)"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
