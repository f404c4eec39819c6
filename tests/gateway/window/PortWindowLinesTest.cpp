// A port window's lines: what its device sends is cut on its timer, checked and forwarded to the
// engine with the port's number, logged under the port, and shown to the debug viewer.
#include "GatewayFixture.h"

#include "TimerDriver.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "debugi.h"

namespace {

class PortWindowLines : public GatewayFixture {
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        program->OpenPort(3); // a device that does not exist: the port and its window are there all the same
        ASSERT_NE(program->Port(3), nullptr);
        ASSERT_NE(form->PortWindow(3), nullptr);
        ReceivedNow();
    }
};

struct InCase {
    const char *name;
    QList<QByteArray> chunks;
    QByteArray forwarded; // what the engine gets, after enough ticks
};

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
        for (int i = 0; i < 6; ++i)
            Tick(3);
        EXPECT_EQ(ReceivedNow(), c.forwarded) << c.name;
        EXPECT_TRUE(program->Port(3)->Cutter().ReceiveBuffer().isEmpty()) << c.name;
    }
}

TEST_F(PortWindowLines, APartLineWaitsForItsCarriageReturnWithoutALogLine)
{
    const int before = int(LogLines().size());
    Chunk(3, "OK[0");
    EXPECT_FALSE(Tick(3) && program->Port(3)->Cutter().LineReady());
    EXPECT_EQ(LogLines().size(), before); // nothing logged for half a line
    Chunk(3, "9A]\r\n");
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
    EXPECT_FALSE(program->Port(3)->tmrOutpomp.isActive());
}

// The outside debug viewer, as a server conversation of this test.
class DebugViewer {
public:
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
    Chunk(3, "OK[09A]\r\nbad\r\n");
    Tick(3);
    Tick(3);
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
    EXPECT_EQ(viewer.log, (QStringList{"In,3,OK[09A]", "In,3,bad"}));
    for (int i = 0; i < 99; ++i) {
        Chunk(3, "x\r");
        Tick(3);
    }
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
    viewer.reset();
    Chunk(3, "OK[09A]\r\n");
    Tick(3);
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
    CloseDebugLink();
}

TEST(DebugLink, WithoutAViewerTheLinkStaysClosed)
{
    TempKuvEnvironment env;
    EXPECT_FALSE(OpenDebugLink());
    SendDebugString(QStringLiteral("nothing happens"));
    EXPECT_FALSE(DebugLinkOpen());
}

} // namespace
