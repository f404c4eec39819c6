// The framing of the serial line both ways: the checksum suffix, the lines that go out bare, the
// check of a line read, and the cutting of what a device sends into lines, a line a tick.
#include "LineCutter.h"
#include "LineFraming.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct OutCase {
    QByteArray data;
    QByteArray framed;
};

TEST(Framing, OutgoingLinesByTheRule)
{
    const OutCase cases[] = {
        {"abc", "abc[126]\r"},
        {"QX", "QX\r"}, // the bare wake-up goes without checksum
        {"\x1b\x1b\x1b", "\x1b\x1b\x1b"}, // three ESC bytes go exactly as they are
        {"\x1b\x1b", "\x1b\x1b[036]\r"},
        {"QX ", "QX [0C9]\r"},
        {"qx", "qx[0E9]\r"},
        {"", "[000]\r"},
        {"QX PROG 1,2,3", "QX PROG 1,2,3[" + ChecksumSuffix("QX PROG 1,2,3").mid(1)},
        {QByteArray(20, '\xff'), QByteArray(20, '\xff') + "[3EC]\r"}, // 20 * 255 = 5100 = 0x13EC: low 12 bits
    };
    for (const OutCase &c : cases) {
        QByteArray expected = c.framed;
        if (!expected.endsWith('\r') && c.data.startsWith("QX PROG"))
            expected += '\r';
        EXPECT_EQ(FrameLine(c.data), expected) << c.data.toStdString();
    }
}

TEST(Framing, SumWrapsAtSixteenBitsAndKeepsTwelve)
{
    const QByteArray text(300, '\xff'); // 76500 = 0x12AD4, wrapped to 0x2AD4
    EXPECT_EQ(ChecksumSuffix(text), QByteArray("[AD4]"));
}

TEST(Framing, ChecksumCheck)
{
    EXPECT_TRUE(ChecksumValid("OK", "09A]"));
    EXPECT_FALSE(ChecksumValid("OK", "09a]")); // lower case is refused
    EXPECT_FALSE(ChecksumValid("OK", "09B]"));
    EXPECT_FALSE(ChecksumValid("OK", "09")); // too short
    EXPECT_TRUE(ChecksumValid("OK", "09A"));
}

struct UnframeCase {
    const char *name;
    QByteArray line;
    std::optional<QByteArray> text;
};

TEST(Framing, ALineReadKeepsItsTextOnlyWithAFittingSuffix)
{
    const UnframeCase cases[] = {
        {"valid", "OK[09A]", QByteArray("OK")},
        {"lower-case digits", "OK[09a]", std::nullopt},
        {"wrong digits", "OK[09B]", std::nullopt},
        {"no checksum", "OK", std::nullopt},
        {"shorter than five", "[1]", std::nullopt},
        {"no closing bracket", "OK[09A", std::nullopt},
        {"no opening bracket", "OK 09A]", std::nullopt},
        {"empty text", "[000]", QByteArray("")},
        {"further commas and brackets", "A,B[0AF]", QByteArray("A,B")},
        {"a suffix of its own inside", "x[078][1CF]", QByteArray("x[078]")},
    };
    for (const UnframeCase &c : cases)
        EXPECT_EQ(UnframeLine(c.line), c.text) << c.name;
}

// The port's log, as "category;message".
class RecordedLog : public TLineCutterLog {
public:
    void CutterLog(const QString &message, const QString &category) override { lines.append(category + ';' + message); }
    QStringList lines;
};

class LineCutter : public ::testing::Test {
protected:
    // Cuts until no line is left, taking every line that gets ready.
    QList<QByteArray> CutAll()
    {
        QList<QByteArray> lines;
        for (int tick = 0; tick < 100 && cutter.HasText(); ++tick) {
            if (!cutter.Cut())
                continue;
            lines.append(cutter.Line());
            cutter.ClearLineReady();
        }
        return lines;
    }

    RecordedLog log;
    TLineCutter cutter{log};
};

struct InCase {
    const char *name;
    QList<QByteArray> chunks;
    QList<QByteArray> lines; // the lines cut, in order
};

TEST_F(LineCutter, LinesAreCutAtTheirCarriageReturn)
{
    const InCase cases[] = {
        {"CR LF", {"OK[09A]\r\n"}, {"OK[09A]"}},
        {"CR alone", {"OK[09A]\r"}, {"OK[09A]"}},
        {"two lines in one chunk", {"OK[09A]\r\nabc[126]\r\n"}, {"OK[09A]", "abc[126]"}},
        {"a line in two chunks", {"OK[0", "9A]\r\n"}, {"OK[09A]"}},
        {"the goodbye text", {"Een prettige dag en tot ziens....\r\n"}, {"OK.."}},
        {"the banner", {"x[0m\x1b[2J\x1b[3;3HVEXTRION-T2 y\r\n"}, {"OK.."}},
        {"an empty line", {"\r\n"}, {""}},
        {"a LF alone stays in the line", {"a\nb\r"}, {"a\nb"}},
    };
    for (const InCase &c : cases) {
        RecordedLog caseLog;
        TLineCutter fresh(caseLog);
        for (const QByteArray &chunk : c.chunks)
            fresh.Receive(chunk);
        QList<QByteArray> lines;
        while (fresh.Cut()) {
            lines.append(fresh.Line());
            fresh.ClearLineReady();
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_FALSE(fresh.HasText()) << c.name;
    }
}

TEST_F(LineCutter, APartLineWaitsForItsCarriageReturnWithoutALogLine)
{
    EXPECT_FALSE(cutter.Receive("OK[0"));
    EXPECT_FALSE(cutter.Cut());
    EXPECT_TRUE(cutter.HasText());
    EXPECT_TRUE(log.lines.isEmpty());
    EXPECT_TRUE(cutter.Receive("9A]\r\n"));
    EXPECT_EQ(log.lines, QStringList{"Recv;OK[09A]\r\n"});
    ASSERT_TRUE(cutter.Cut());
    EXPECT_EQ(cutter.Line(), QByteArray("OK[09A]"));
}

TEST_F(LineCutter, OneLinePerTickAndNoneWhileTheLastIsNotTaken)
{
    cutter.Receive("OK[09A]\r\nabc[126]\r\n");
    ASSERT_TRUE(cutter.Cut());
    EXPECT_EQ(cutter.Line(), QByteArray("OK[09A]"));
    EXPECT_TRUE(cutter.HasText()); // the second line waits for the next tick
    EXPECT_FALSE(cutter.Cut()); // the first one has not been taken
    EXPECT_EQ(cutter.Line(), QByteArray("OK[09A]"));
    cutter.ClearLineReady();
    ASSERT_TRUE(cutter.Cut());
    EXPECT_EQ(cutter.Line(), QByteArray("abc[126]"));
    EXPECT_FALSE(cutter.HasText());
}

TEST_F(LineCutter, AnOverlongLineIsDroppedWithALogLineAndTheNextOneStillComes)
{
    const QString dropped = QStringLiteral("Recv;Line of more than 1023 characters dropped");
    // A line still coming that no buffer can hold any more.
    cutter.Receive(QByteArray(1500, 'x'));
    EXPECT_EQ(log.lines, QStringList{dropped});
    EXPECT_LE(cutter.ReceiveBuffer().size(), TLineCutter::BufferChars);
    cutter.Receive(QByteArray(600, 'y')); // the rest of that line...
    cutter.Receive("\rOK[09A]\r"); // ...ends here, a line without its suffix that the check stops
    EXPECT_EQ(CutAll(), (QList<QByteArray>{QByteArray(600, 'y'), "OK[09A]"}));
    // A whole line longer than a buffer, which came in one chunk.
    log.lines.clear();
    cutter.Receive(QByteArray(TLineCutter::BufferChars + 1, 'z') + "\r" + "abc[126]\r");
    EXPECT_EQ(CutAll(), (QList<QByteArray>{"abc[126]"}));
    EXPECT_EQ(log.lines.count(dropped), 1);
    // One of exactly a buffer goes on.
    cutter.Receive(QByteArray(TLineCutter::BufferChars, 'w') + "\r");
    EXPECT_EQ(CutAll(), (QList<QByteArray>{QByteArray(TLineCutter::BufferChars, 'w')}));
}

TEST_F(LineCutter, WhatComesPastTheReceiveLimitIsDroppedWithALogLine)
{
    const QByteArray line = QByteArray(999, 'a') + '\r';
    int taken = 0;
    while (cutter.ReceiveBuffer().size() + line.size() <= TLineCutter::ReceiveLimit) {
        ASSERT_TRUE(cutter.Receive(line));
        ++taken;
    }
    log.lines.clear();
    EXPECT_FALSE(cutter.Receive(line));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("Recv;Receive buffer full, 1000 bytes dropped")});
    EXPECT_EQ(CutAll().size(), taken);
}

TEST_F(LineCutter, StatusAnswersAreLoggedOnlyWhenTheyChange)
{
    const auto logged = [&](const QByteArray &answer) {
        log.lines.clear();
        cutter.Receive(answer);
        CutAll();
        return log.lines;
    };
    EXPECT_EQ(logged("CH TL: -[1D2]\r\n"),
              (QStringList{"Send;QX CHSTAT TL" + QString::fromLatin1(ChecksumSuffix("QX CHSTAT TL")) + "\r",
                           "Recv;CH TL: -[1D2]\r\n"}));
    EXPECT_EQ(cutter.ChannelState(TLineCutter::skTL), TLineCutter::csQuiet);
    EXPECT_EQ(logged("CH TL: A[1E6]\r\n").size(), 2);
    EXPECT_EQ(cutter.ChannelState(TLineCutter::skTL), TLineCutter::csActive);
    EXPECT_TRUE(logged("CH TL: A[1E6]\r\n").isEmpty()); // unchanged: not logged
    EXPECT_EQ(logged("CH P: -[182]\r\n").size(), 2); // another kind keeps its own state
    EXPECT_EQ(cutter.ChannelState(TLineCutter::skP), TLineCutter::csQuiet);
    EXPECT_TRUE(logged("CH LB: ?\r\n").isEmpty()); // no state the cutter knows
    EXPECT_EQ(cutter.ChannelState(TLineCutter::skLB), TLineCutter::csUnknown);
    cutter.ForgetChannelStates(); // a port opened afresh logs the next answer again
    EXPECT_EQ(logged("CH TL: A[1E6]\r\n").size(), 2);
}

TEST_F(LineCutter, ADeviceThatGoesAwayLeavesNoHalfLine)
{
    cutter.Receive("OK[09A]\r\nabc[1");
    cutter.DropPartLine();
    cutter.Receive("OK[09A]\r");
    EXPECT_EQ(CutAll(), (QList<QByteArray>{"OK[09A]", "OK[09A]"}));
}

} // namespace
