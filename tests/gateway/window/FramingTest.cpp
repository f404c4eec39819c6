// The framing of the serial line both ways: the checksum suffix, the lines that go out bare, and
// the check, cutting and forwarding of what a device sends.
#include "GatewayFixture.h"

#include "TimerDriver.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "debugi.h"

namespace {

struct OutCase {
    QByteArray data;
    QByteArray framed;
};

// The suffix is the byte sum in three upper-case hex digits inside brackets, followed by CR. "abc"
// is 97+98+99 = 294 = 0x126, and two ESC bytes are 27*2 = 54 = 0x036. Only the bare "QX" and
// exactly three ESC bytes skip the suffix.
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
        // The PROG case builds its expectation from ChecksumSuffix minus its '[', so its closing
        // CR is added here.
        if (!expected.endsWith('\r') && c.data.startsWith("QX PROG"))
            expected += '\r';
        EXPECT_EQ(FrameLine(c.data), expected) << c.data.toStdString();
    }
}

// 300 bytes of 0xFF sum to a value whose low twelve bits are AD4, which is written in upper case
// inside brackets.
TEST(Framing, SumWrapsAtSixteenBitsAndKeepsTwelve)
{
    const QByteArray text(300, '\xff'); // 76500 = 0x12AD4, wrapped to 0x2AD4
    EXPECT_EQ(ChecksumSuffix(text), QByteArray("[AD4]"));
}

// The second argument is the text after '['. "OK" is 79+75 = 154 = 0x09A. Three upper-case digits
// are required; the ']' is not.
TEST(Framing, ChecksumCheck)
{
    EXPECT_TRUE(ChecksumValid("OK", "09A]"));
    EXPECT_FALSE(ChecksumValid("OK", "09a]")); // lower case is refused
    EXPECT_FALSE(ChecksumValid("OK", "09B]"));
    EXPECT_FALSE(ChecksumValid("OK", "09")); // too short
    EXPECT_TRUE(ChecksumValid("OK", "09A"));
}

class PortWindowLines : public GatewayFixture {
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        // ReceivedNow is called here to discard anything sent during setup, since the tests below
        // read it as only what arrived since their previous call.
        form->OpenPort(3); // a device that does not exist: the window is there all the same
        ASSERT_NE(form->PortWindow(3), nullptr);
        ReceivedNow();
    }
};

struct InCase {
    const char *name;
    QList<QByteArray> chunks;
    QByteArray forwarded; // what the engine gets, after enough ticks
};

// A valid line goes to the engine as "3," plus the text without checksum, then CR, with the LF
// dropped. "A,B" is 65+44+66 = 175 = 0x0AF, and its inner comma passes through. Lines that fail
// the check forward nothing.
TEST_F(PortWindowLines, ReadLinesAreCheckedBeforeTheyGoOn)
{
    const InCase cases[] = {
        {"valid, CR LF", {"OK[09A]\r\n"}, "3,OK\r"},
        {"lower-case digits", {"OK[09a]\r\n"}, ""},
        {"wrong digits", {"OK[09B]\r\n"}, ""},
        {"no checksum", {"OK\r\n"}, ""},
        {"shorter than five", {"[1]\r"}, ""},
        {"two lines in one chunk", {"OK[09A]\r\nabc[126]\r\n"}, "3,OK\r3,abc\r"},
        {"a line in two chunks", {"OK[0", "9A]\r\n"}, "3,OK\r"},
        {"goodbye text", {"Een prettige dag en tot ziens....\r\n"}, ""},
        {"further commas", {"A,B[0AF]\r"}, "3,A,B\r"},
    };
    for (const InCase &c : cases) {
        for (const QByteArray &chunk : c.chunks)
            Chunk(3, chunk);
        // One line leaves per tick, and no case has more than two lines, so six ticks drain every
        // case.
        for (int i = 0; i < 6; ++i)
            Tick(3);
        EXPECT_EQ(ReceivedNow(), c.forwarded) << c.name;
        // The buffer is empty after every case, whether its lines were forwarded or refused.
        EXPECT_TRUE(form->PortWindow(3)->ReceiveBuffer().isEmpty()) << c.name;
    }
}

TEST_F(PortWindowLines, APartLineWaitsForItsCarriageReturnWithoutALogLine)
{
    const int before = int(LogLines().size());
    Chunk(3, "OK[0");
    EXPECT_FALSE(Tick(3) && form->PortWindow(3)->LineReady());
    EXPECT_EQ(LogLines().size(), before); // nothing logged for half a line
    Chunk(3, "9A]\r\n");
    // The Recv log line is written as soon as the CR arrives, before any tick forwards it.
    EXPECT_TRUE(LogLines().last().contains(";Port 3;Recv;OK[09A]")) << LogLines().last().toStdString();
    ASSERT_TRUE(Tick(3));
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
}

TEST_F(PortWindowLines, OneLinePerTick)
{
    Chunk(3, "OK[09A]\r\nabc[126]\r\n");
    ASSERT_TRUE(Tick(3));
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
    ASSERT_TRUE(Tick(3)); // the timer runs again while text waits
    EXPECT_EQ(ReceivedNow(), QByteArray("3,abc\r"));
    // After the last waiting line has gone, the timer stops.
    EXPECT_FALSE(form->PortWindow(3)->tmrOutpomp.isActive());
}

TEST_F(PortWindowLines, AnOverlongLineIsDroppedWithALogLineAndTheNextOneStillComes)
{
    Chunk(3, QByteArray(1500, 'x'));
    EXPECT_TRUE(LogText().contains("Port 3;Recv;Line of more than 1023 characters dropped"));
    // The 1500 bytes are dropped at once, so the buffer never holds more than BufferChars.
    EXPECT_LE(form->PortWindow(3)->ReceiveBuffer().size(), TRS232::BufferChars);
    Chunk(3, QByteArray(600, 'y')); // the rest of that line...
    // The 600 'y' bytes and this CR close the dropped line; only OK follows.
    Chunk(3, "\rOK[09A]\r"); // ...ends here and is no line to forward
    for (int i = 0; i < 4; ++i)
        Tick(3);
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
}

TEST_F(PortWindowLines, StatusAnswersAreLoggedOnlyWhenTheyChange)
{
    // The helper returns just the log lines that one chunk and one tick add.
    const auto logged = [&](const QByteArray &answer) {
        const int before = int(LogLines().size());
        Chunk(3, answer);
        Tick(3);
        return LogLines().mid(before);
    };
    // The first answer logs two lines: the Send of the status query with its checksum, then the
    // Recv. '-' maps to csQuiet and 'A' to csActive.
    QStringList lines = logged("CH TL: -[1D2]\r\n");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(
        lines[0].endsWith(";Port 3;Send;QX CHSTAT TL" + QString::fromLatin1(ChecksumSuffix("QX CHSTAT TL")) + ";"));
    EXPECT_TRUE(lines[1].contains(";Port 3;Recv;CH TL: -"));
    EXPECT_EQ(form->PortWindow(3)->ChannelState(TRS232::skTL), TRS232::csQuiet);
    lines = logged("CH TL: A[1E6]\r\n");
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(form->PortWindow(3)->ChannelState(TRS232::skTL), TRS232::csActive);
    EXPECT_TRUE(logged("CH TL: A[1E6]\r\n").isEmpty()); // unchanged: not logged
    EXPECT_EQ(logged("CH P: -[182]\r\n").size(), 2); // another kind keeps its own state
}

// The outside debug viewer, as a server conversation of this test.
class DebugViewer {
public:
    // Each poke of the DebugString item appends its text, and each macro is appended as "macro"
    // and its words, so pokes and clears share one ordered log.
    DebugViewer()
        : conv(QStringLiteral("debserv"), QStringLiteral("DebugServerConv")), item(&conv, QStringLiteral("DebugString"))
    {
        QObject::connect(&item, &TDdeServerItem::PokeData, [this] { log.append(item.Text()); });
        QObject::connect(&conv, &TDdeServerConv::ExecuteMacro,
                         [this](const QStringList &m) { log.append("macro " + m.join(' ')); });
    }
    TDdeServerConv conv;
    TDdeServerItem item;
    QStringList log;
};

TEST_F(PortWindowLines, EveryLineReadGoesToTheDebugLinkWhichIsClearedAfterEvery101)
{
    DebugViewer viewer;
    ASSERT_TRUE(viewer.conv.Serving());
    ASSERT_TRUE(OpenDebugLink());
    EXPECT_EQ(DdeClientConv1()->objectName(), QStringLiteral("DdeClientConv1"));
    // "bad" fails the checksum and is not forwarded, but it still goes to the viewer.
    Chunk(3, "OK[09A]\r\nbad\r\n");
    Tick(3);
    Tick(3);
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
    EXPECT_EQ(viewer.log, (QStringList{"In,3,OK[09A]", "In,3,bad"}));
    // The two pokes above plus these 99 make 101, after which a single Clear macro is expected.
    for (int i = 0; i < 99; ++i) {
        Chunk(3, "x\r");
        Tick(3);
    }
    // Delivery to the viewer is waited for, since it arrives through the event loop.
    ASSERT_TRUE(KuvProgram::WaitUntil([&] { return viewer.log.last() == QStringLiteral("macro Clear"); }, 5000));
    EXPECT_EQ(viewer.log.size(), 102); // after the 101st poke
    EXPECT_EQ(viewer.log.count(QStringLiteral("macro Clear")), 1);
    CloseDebugLink();
    EXPECT_FALSE(DebugLinkOpen());
}

TEST_F(PortWindowLines, AViewerThatGoesAwayCostsNoLine)
{
    auto viewer = std::make_unique<DebugViewer>();
    ASSERT_TRUE(OpenDebugLink());
    // The viewer is destroyed after the link is open; forwarding to the engine must still go on.
    viewer.reset();
    Chunk(3, "OK[09A]\r\n");
    Tick(3);
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
    CloseDebugLink();
}

TEST(DebugLink, WithoutAViewerTheLinkStaysClosed)
{
    TempKuvEnvironment env;
    // With no viewer serving, opening the link fails, and sending a string leaves it closed.
    EXPECT_FALSE(OpenDebugLink());
    SendDebugString(QStringLiteral("nothing happens"));
    EXPECT_FALSE(DebugLinkOpen());
}

} // namespace
