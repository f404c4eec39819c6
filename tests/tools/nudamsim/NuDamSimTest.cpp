// The NuDam network simulator as a program: its pseudo-terminal, the answers of each model to the
// commands, and the control lines that change the network while it runs.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Starts the simulator with modules at addresses 02, 03 and 0A and opens the pseudo-terminal named
// on its first output line. Commands then go over that terminal and control lines over the
// process's standard input.
class NuDamSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/nudamsim"));
        sim.setArguments({"--quiet", "--module", "02:6052", "--module", "03:6053", "--module", "0A:6017"});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(10000));
        // The simulator's first output line is the path of its pseudo-terminal, so the test waits
        // for it before opening anything.
        ASSERT_TRUE(sim.waitForReadyRead(10000));
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(path.startsWith("/dev/")) << qPrintable(path);
        // O_NONBLOCK lets Ask poll and read without hanging; raw mode below keeps the line
        // discipline from translating CR or echoing.
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios raw{};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
        // The process is killed and then waited for, so it does not outlive the test.
        sim.kill();
        sim.waitForFinished(5000);
    }
    // Sends a control line on standard input and checks that the next output line starts with the
    // expected confirmation: "ok " by default, "! unknown" for a refused line.
    void Control(const QByteArray &line, const QByteArray &confirmation = "ok ")
    {
        sim.write(line + '\n');
        ASSERT_TRUE(sim.waitForBytesWritten(5000));
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        EXPECT_TRUE(sim.readLine().startsWith(confirmation)) << line.constData();
    }
    // The answer to a command, without its CR; "" when none comes. A silent module is seen by the
    // answer to the next command, which the test sends to a module that does answer.
    QByteArray Ask(const QByteArray &command)
    {
        const QByteArray bytes = command + '\r';
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            // Bytes past the first CR stay in buffer for the next call, so answers that arrive
            // together are handed out one per Ask.
            const int cr = buffer.indexOf('\r');
            if (cr >= 0) {
                const QByteArray line = buffer.left(cr);
                buffer.remove(0, cr + 1);
                return line;
            }
            pollfd p{fd, POLLIN, 0};
            // Polls in 20 ms slices so the five-second deadline is checked between reads.
            if (::poll(&p, 1, 20) > 0) {
                char b[256];
                const ssize_t n = ::read(fd, b, sizeof b);
                if (n > 0)
                    buffer.append(b, int(n));
            }
        }
        return {};
    }

    QProcess sim;
    int fd = -1;
    QByteArray buffer;
};

TEST_F(NuDamSim, ModulesAnswerTheCommands)
{
    // Each command gets one answer to compare; a command a model does not take is answered with
    // "?" and the module's address.
    const struct {
        const char *command;
        const char *answer;
    } cases[] = {
        {"$022", "!02400600"},
        {"$02M", "!026052"},
        {"$03M", "!036053"},
        {"$0AM", "!0A6017"},
        {"$026", "!0000"},
        {"$036", "!FFFF00"},
        {"#0AA", ">+00.000+00.000+00.000+00.000+00.000+00.000+00.000+00.000"},
        {"$0A6", "?0A"},
        {"#02A", "?02"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ask(c.command), QByteArray(c.answer)) << c.command;
}

TEST_F(NuDamSim, ControlLinesChangeTheInputs)
{
    Control("input 02 8 on");
    Control("flip 03 1");
    Control("input 03 16 on");
    Control("analog 0A 2 12.5");
    Control("analog 0A 8 -3");
    EXPECT_EQ(Ask("$026"), QByteArray("!8000"));
    EXPECT_EQ(Ask("$036"), QByteArray("!7FFE00")) << "a closed input of a 6053 reads as 0";
    EXPECT_EQ(Ask("#0AA"), QByteArray(">+00.000+12.500+00.000+00.000+00.000+00.000+00.000-03.000"));
    // Each of these lines is refused with "! unknown" rather than confirmed with "ok ".
    Control("input 02 9 on", "! unknown");
    Control("analog 0A 9 1", "! unknown");
    Control("flip 07 1", "! unknown");
}

TEST_F(NuDamSim, NewModuleAtZeroTakesANewAddress)
{
    // A module added at address 00 answers there until a "%" command moves it to 0B, after which
    // it answers at 0B.
    Control("add 00 6053");
    EXPECT_EQ(Ask("$002"), QByteArray("!00400600"));
    EXPECT_EQ(Ask("%000B400600"), QByteArray("!0B"));
    EXPECT_EQ(Ask("$0BM"), QByteArray("!0B6053"));
    EXPECT_EQ(Ask("%0B02400600"), QByteArray("?0B")) << "an address in use is refused";
}

TEST_F(NuDamSim, SilentAndGarbage)
{
    Control("silent 02 on");
    Control("garbage 03 on");
    EXPECT_EQ(Ask("$036"), QByteArray("?*&%GARBAGE03"));
    // Two commands go in one write; the silent module's lack of an answer shows in the first line
    // read being 0A's answer.
    EXPECT_EQ(Ask("$026"
                  "\r"
                  "$0AM"),
              QByteArray("!0A6017"))
        << "no answer from the silent module";
    Control("silent 02 off");
    EXPECT_EQ(Ask("$02M"), QByteArray("!026052"));
    // After removal nothing answers at 02, so the first line read is the garbage reply of 03.
    Control("remove 02");
    EXPECT_EQ(Ask("$02M"
                  "\r"
                  "$03M"),
              QByteArray("?*&%GARBAGE03"));
}

// A late module's answer comes after the answers of commands sent behind it.
TEST_F(NuDamSim, ALateModuleAnswersAfterTheOthers)
{
    Control("late 02 50");
    EXPECT_EQ(Ask("$026"
                  "\r"
                  "$0AM"),
              QByteArray("!0A6017"));
    // An empty command sends only a CR and collects the late answer, whether it is already
    // buffered or still coming.
    EXPECT_EQ(Ask(""), QByteArray("!0000")) << "the late answer comes behind";
    Control("late 02 off");
    EXPECT_EQ(Ask("$02M"), QByteArray("!026052")) << "no longer late";
    Control("late 02 on");
    Control("late 07 on", "! unknown");
    Control("late 02 soon", "! unknown");
}

} // namespace
