// The line cutter's tick: the Qt timer, whose wait Qt rounds up to a whole millisecond, and the
// exact wake-up armed with it, which gives the tick at the 25 ms themselves.
#include "GatewayFixture.h"

#include "ExactWake.h"
#include "TimerDriver.h"

#include <QSignalSpy>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// Spins (bounded, serving no events) until the kernel timer has run out, so what happens next
// is the event loop's part alone.
bool RunOut(const TExactWake &wake)
{
    for (int i = 0; i < 10000000 && wake.IsArmed(); ++i) {
    }
    return !wake.IsArmed();
}

bool Within(std::chrono::nanoseconds value, std::chrono::nanoseconds low, std::chrono::nanoseconds high)
{
    return value > low && value <= high;
}

TEST(ExactWake, IsArmedForTheTimeAskedReplacedByANewStartAndStopped)
{
    TExactWake wake;
    EXPECT_FALSE(wake.IsArmed());
    EXPECT_EQ(wake.Remaining(), 0ns);
    // Long times, so that a busy machine's pause between two lines cannot let one pass: what is
    // shown is that the time asked is armed, and that a new start replaces it either way.
    wake.Start(60s);
    EXPECT_TRUE(wake.IsArmed());
    EXPECT_TRUE(Within(wake.Remaining(), 59s, 60s)) << wake.Remaining().count();
    wake.Start(20s);
    EXPECT_TRUE(Within(wake.Remaining(), 19s, 20s)) << wake.Remaining().count();
    wake.Start(60s);
    EXPECT_TRUE(Within(wake.Remaining(), 59s, 60s)) << wake.Remaining().count();
    wake.Stop();
    EXPECT_FALSE(wake.IsArmed());
    EXPECT_EQ(wake.Remaining(), 0ns);
}

TEST(ExactWake, AnExpiryIsReportedOnceAndAStopForgetsOneNotYetReported)
{
    TExactWake wake;
    QSignalSpy expired(&wake, &TExactWake::expired);
    wake.Start(0ns); // a moment already reached: at once, not never
    ASSERT_TRUE(RunOut(wake));
    Settle();
    EXPECT_EQ(expired.count(), 1);
    Settle();
    EXPECT_EQ(expired.count(), 1);

    wake.Start(0ns);
    ASSERT_TRUE(RunOut(wake));
    wake.Stop();
    Settle();
    EXPECT_EQ(expired.count(), 1);

    wake.Start(0ns);
    ASSERT_TRUE(RunOut(wake));
    wake.Start(25ms); // armed again before the loop saw the expiry: only the new moment counts
    Settle();
    EXPECT_EQ(expired.count(), 1);
    EXPECT_TRUE(wake.IsArmed());
}

class LineTimer : public GatewayFixture {
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        program->OpenPort(3); // a device that does not exist: the port cuts what it is given
        ASSERT_NE(Window(), nullptr);
        Tick(3); // the first tick of the timer created running, whenever it would come: nothing to cut
        ExpectTimerStopped("a new port after its first tick");
        ReceivedNow();
    }

    TRS232Port *Window() const { return program->Port(3); }

    // The kernel timer running out, as the event loop reports it.
    void WakeExpires() { QMetaObject::invokeMethod(Window()->LineWake(), "expired", Qt::DirectConnection); }

    // The line timer and its wake-up run together, the wake-up for the timer's full interval.
    void ExpectTimerRunsAfresh(const char *when)
    {
        EXPECT_TRUE(Window()->tmrOutpomp.isActive()) << when;
        EXPECT_EQ(Window()->tmrOutpomp.interval(), TRS232Port::LineTimerMs) << when;
        EXPECT_TRUE(Within(Window()->LineWake()->Remaining(), 10ms, 25ms))
            << when << ": " << Window()->LineWake()->Remaining().count();
    }

    void ExpectTimerStopped(const char *when)
    {
        EXPECT_FALSE(Window()->tmrOutpomp.isActive()) << when;
        EXPECT_FALSE(Window()->LineWake()->IsArmed()) << when;
    }
};

TEST_F(LineTimer, EachLineIsCutWhenItsTwentyFiveMillisecondsHavePassedByWhicheverTimerComesFirst)
{
    Chunk(3, "OK[09A]\r\nabc[126]\r\n");
    ExpectTimerRunsAfresh("after the chunk");
    EXPECT_EQ(ReceivedNow(), QByteArray()); // nothing before the time is up

    Window()->LineWake()->Start(1h); // a moment no tick sets: the next one must set its own
    WakeExpires();
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
    ExpectTimerRunsAfresh("with the second line waiting"); // 25 ms from this tick

    ASSERT_TRUE(Tick(3)); // this time the Qt timer comes first
    EXPECT_EQ(ReceivedNow(), QByteArray("3,abc\r"));
    ExpectTimerStopped("with nothing left");

    WakeExpires(); // a wake-up that arrives after the tick was given cuts nothing more
    EXPECT_EQ(ReceivedNow(), QByteArray());
    ExpectTimerStopped("after a late wake-up");

    Chunk(3, "OK[09A]\r\n");
    ExpectTimerRunsAfresh("after the next chunk");
    WakeExpires();
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
    ExpectTimerStopped("after the last line");
}

TEST_F(LineTimer, APartLineArmsNothingAndItsCarriageReturnArmsTheFullInterval)
{
    Chunk(3, "OK[0");
    ExpectTimerStopped("half a line");
    Chunk(3, "9A]\r\n");
    ExpectTimerRunsAfresh("the line complete");
    WakeExpires();
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
}

// On a real loop the kernel wake-up gives the tick: the line is out although the Qt timer, which
// would come later, is still running when the wake-up has run out.
TEST_F(LineTimer, TheKernelWakeUpGivesTheTickOnARealLoop)
{
    Chunk(3, "OK[09A]\r\n");
    Window()->LineWake()->Start(0ns); // as if the 25 ms had passed
    ASSERT_TRUE(RunOut(*Window()->LineWake()));
    EXPECT_EQ(ReceivedNow(), QByteArray("3,OK\r"));
    ExpectTimerStopped("after the tick");
}

} // namespace
