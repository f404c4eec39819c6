// The device simulator as a program: its pseudo-terminal, the checksum framing both ways, the
// replies to each command, the call sequence and the control lines that make it misbehave.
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

QByteArray Sum(const QByteArray &text)
{
    unsigned s = 0;
    for (char c : text)
        s += static_cast<unsigned char>(c);
    return '[' + QByteArray::number(s & 0xFFF, 16).toUpper().rightJustified(3, '0') + ']';
}

class Qx2Sim : public ::testing::Test {
protected:
    void Start(const QStringList &args = {})
    {
        sim.setProgram(QStringLiteral(KUV_BUILD_DIR "/bin/qx2sim"));
        sim.setArguments(args + QStringList{QStringLiteral("--quiet")});
        sim.start();
        ASSERT_TRUE(sim.waitForStarted(10000));
        ASSERT_TRUE(sim.waitForReadyRead(10000));
        const QString path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        ASSERT_TRUE(path.startsWith("/dev/")) << qPrintable(path);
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
        sim.kill();
        sim.waitForFinished(5000);
    }
    void Raw(const QByteArray &bytes) { ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size()); }
    void Line(const QByteArray &text) { Raw(text + Sum(text) + '\r'); }
    void Control(const QByteArray &line)
    {
        sim.write(line + '\n');
        sim.waitForBytesWritten(5000);
        // The simulator confirms each control line; after that it acts on it.
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        EXPECT_TRUE(sim.readLine().startsWith("ok ")) << line.constData();
    }
    // The next framed line from the device, checked and without its checksum; "" when none came.
    QByteArray Next(bool *checksumOk = nullptr)
    {
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            const int cr = buffer.indexOf('\r');
            if (cr >= 0) {
                QByteArray framed = buffer.left(cr);
                buffer.remove(0, cr + 1);
                const int open = framed.lastIndexOf('[');
                const QByteArray text = open < 0 ? framed : framed.left(open);
                if (checksumOk)
                    *checksumOk = open >= 0 && framed.mid(open) == Sum(text);
                else
                    EXPECT_EQ(framed.mid(open), Sum(text)) << framed.constData();
                return text;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char b[1024];
                const ssize_t n = ::read(fd, b, sizeof b);
                if (n > 0)
                    buffer.append(b, int(n));
            }
        }
        return {};
    }
    QByteArray Ask(const QByteArray &command)
    {
        Line(command);
        return Next();
    }

    QProcess sim;
    int fd = -1;
    QByteArray buffer;
};

TEST_F(Qx2Sim, AnswersEveryCommandAsTheDevice)
{
    Start();
    EXPECT_EQ(Ask("QX VER"), "VER 3.70,QXX46");
    EXPECT_EQ(Ask("QX RST"), "OK");
    EXPECT_EQ(Ask("QX PROG 81,07/00"), "OK");
    EXPECT_EQ(Ask("QX WD 9"), "OK");
    EXPECT_EQ(Ask("QX CHSTAT P"), "CH P: -");
    EXPECT_EQ(Ask("QX CHSTAT TL"), "CH TL: -");
    EXPECT_EQ(Ask("QX CH 2,1"), "OK");
    EXPECT_EQ(Ask("QX VOICE_REC 6"), "OK");
    EXPECT_EQ(Ask("QX VOICE_END"), "OK");
    EXPECT_EQ(Ask("QX NONSENSE"), "ERROR");
    // The menu lines carry no checksum and get no answer; the next command is answered first.
    Raw("QX\r");
    Raw("\x1b\x1b\x1b");
    // A line with a wrong checksum is not taken either.
    Raw("QX VER[000]\r");
    EXPECT_EQ(Ask("QX REPSTAT"), "OK");
}

TEST_F(Qx2Sim, DeliversCallsAndFailsThemOnRequest)
{
    Start({"--fail", "1", "--ready-ms", "10"});
    EXPECT_EQ(Ask(R"(QX REP 1/0,99/"(0507) Pomp")"), "OK");
    EXPECT_EQ(Next(), "KUV READY");
    EXPECT_EQ(Ask("QX REPSTAT"), "FAILED");
    EXPECT_EQ(Ask(R"(QX REP 1/0,99/"(0507) Pomp")"), "OK");
    EXPECT_EQ(Next(), "KUV READY");
    EXPECT_EQ(Ask("QX REPSTAT"), "OK");
}

TEST_F(Qx2Sim, CallsInWithAlarmsAndAcceptances)
{
    Start({"--ready-ms", "10"});
    Control("alarm 00,1234,05");
    EXPECT_EQ(Next(), "KUV CALLED");
    Line("OK");
    EXPECT_EQ(Next(), "KUV RCVALARM 00,1234,05");
    Line("OK");
    EXPECT_EQ(Next(), "KUV READY");
    Line("OK");
    // The next delivered call is accepted with the digits its message item carries.
    Control("accept-next");
    EXPECT_EQ(Ask(R"(QX REP 1/0,99/"(0507) Pomp")"), "OK");
    EXPECT_EQ(Next(), "KUV READY");
    EXPECT_EQ(Ask("QX REPSTAT"), "OK");
    EXPECT_EQ(Next(), "KUV CALLED");
    Line("OK");
    EXPECT_EQ(Next(), "KUV RCVACCEPT 05071");
    Line("NAK");
    EXPECT_EQ(Next(), "KUV READY");
}

TEST_F(Qx2Sim, MisbehavesOnRequest)
{
    Start({"--status", "TL=A", "--variant", "-", "--device-version", "3.60"});
    EXPECT_EQ(Ask("QX CHSTAT TL"), "CH TL: A");
    EXPECT_EQ(Ask("QX VER"), "VER 3.60");
    Control("status BF A");
    EXPECT_EQ(Ask("QX CHSTAT BF"), "CH BF: A");
    // Silent: the command goes unanswered, so the first answer after it belongs to the next one.
    Control("silent on");
    Line("QX RST");
    Control("silent off");
    EXPECT_EQ(Ask("QX CHSTAT LB"), "CH LB: -");
    Control("no-ready on");
    EXPECT_EQ(Ask(R"(QX REP 1/0)"), "OK");
    EXPECT_EQ(Ask("QX REPSTAT"), "OK"); // no "KUV READY" came before it
    Control("bad-checksums on");
    Line("QX WD 9");
    bool ok = true;
    EXPECT_EQ(Next(&ok), "OK");
    EXPECT_FALSE(ok);
}

TEST_F(Qx2Sim, ComesBackAtTheCommandItWasToldToWaitFor)
{
    Start();
    Control("silent-until QX PROG 81");
    Line("QX RST");
    Line("QX VER");
    // The first command that brings it back is answered, and so is every one after it.
    EXPECT_EQ(Ask("QX PROG 81,07/00"), "OK");
    EXPECT_EQ(Ask("QX VER"), "VER 3.70,QXX46");
    // A plain "silent" forgets the command to wait for: that command now stays unanswered.
    Control("silent-until QX PROG 81");
    Control("silent on");
    Line("QX PROG 81,07/00");
    Control("silent off");
    EXPECT_EQ(Ask("QX VER"), "VER 3.70,QXX46");
}

} // namespace
