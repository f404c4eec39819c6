// The watchdog's deadlines and counts, its failure and restart, and the interval timer it runs on.
// The timers are ticked by hand and the clock is moved by hand: nothing here waits.
#include "Watchdog.h"
#include "FakeClock.h"
#include "KuvClock.h"
#include "ShownLines.h"
#include "StateM.h"
#include "TimerDriver.h"
#include "TvxTimer.h"
#include "logging.h"
#include "tablestore/TableStore.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <stdexcept>

// A machine that records each wake-up and goes back to sleep for sleepMs.
class WatchedMachine : public TStatemachine {
    Q_OBJECT
public:
    WatchedMachine(TWatchdog *watchdog, int id, int tag, int sleepMs = 3600000)
        : TStatemachine(nullptr, nullptr, watchdog, id), sleepMs(sleepMs)
    {
        SetTag(tag);
    }
    int sleepMs;
    QList<int> reasons;
    int Woken(int reason) const { return int(reasons.count(reason)); }

protected:
    void RunState() override
    {
        reasons << WakeReason();
        SleepFor(sleepMs);
    }
};

class OtherMachine : public WatchedMachine {
    Q_OBJECT
public:
    using WatchedMachine::WatchedMachine;
};

namespace {

constexpr int kMinute = 60 * 1000;
constexpr int kHour = 60 * kMinute;

class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Quiet(watchdog);
        watchdog.OnFail = [this] { ++fails; };
        watchdog.OnRestart = [this] { ++restarts; };
    }

    // The real timers keep running but never come due while a test runs.
    static void Quiet(TWatchdog &w)
    {
        w.CountTimer()->SetInterval(kHour);
        w.DeadlineTimer()->SetInterval(kHour);
    }
    // Registers and starts the machine and lets it reach its first sleep.
    void Run(WatchedMachine &m, int count)
    {
        watchdog.RegisterMachine(&m, count);
        m.Start();
        Settle();
        m.reasons.clear();
    }
    // One second of the count timer, through the timer, as a real run would see it.
    void Second()
    {
        clock.advance(1000);
        watchdog.CountTimer()->Tick();
        Settle();
    }
    int LoggedCount(const QString &part) const { return log.Count(part); }

    FakeClock clock;
    ShownLines log;
    TWatchdog watchdog{nullptr, 10};
    int fails = 0;
    int restarts = 0;
};

TEST_F(WatchdogTest, FailingFailAndRestartEventsAreLoggedAndTheWatchdogCountsOn)
{
    WatchedMachine m(&watchdog, 11, 1);
    Run(m, TWatchdog::kFailCount);
    watchdog.OnFail = [this] {
        ++fails;
        throw std::runtime_error("fail event broke");
    };
    watchdog.OnRestart = [this] {
        ++restarts;
        throw std::runtime_error("restart event broke");
    };
    Second(); // the count reaches the failure
    EXPECT_EQ(fails, 1);
    EXPECT_EQ(LoggedCount("Watchdog fail event failed: fail event broke"), 1);
    EXPECT_TRUE(watchdog.CountTimer()->Enabled());
    Second(); // the restart comes all the same
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(LoggedCount("Watchdog restart event failed: restart event broke"), 1);
    EXPECT_TRUE(watchdog.CountTimer()->Enabled());
    watchdog.SetWatchCount(11, 0);
    Second(); // and counting goes on
    EXPECT_EQ(watchdog.WatchCount(11), -1);
}

TEST_F(WatchdogTest, TheCountRunsOutFailsAndRestartsOnSchedule)
{
    struct Case {
        int start;
        QList<int> wakeTicks;
        QList<int> failTicks;
        QList<int> restartTicks;
    };
    auto range = [](int from, int to) {
        QList<int> r;
        for (int t = from; t <= to; ++t)
            r << t;
        return r;
    };
    const Case cases[] = {
        {5, range(6, 16), {17}, {18}}, // five quiet seconds, eleven wakes, the failure, the restart
        {0, range(1, 11), {12}, {13}},
        {-10, {1}, {2}, {3}},
        {-11, {}, {1}, {2}},
        {-12, {}, {}, {}}, // past the failure: counts down quietly
        {TWatchdog::kDisarmed, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        WatchedMachine m(&watchdog, 11, 1);
        Run(m, c.start);
        fails = restarts = 0;
        QList<int> wakeTicks, failTicks, restartTicks;
        for (int tick = 1; tick <= 40; ++tick) {
            const int woken = m.Woken(WakeReasons::CountOut), failed = fails, restarted = restarts;
            Second();
            if (m.Woken(WakeReasons::CountOut) > woken)
                wakeTicks << tick;
            if (fails > failed)
                failTicks << tick;
            if (restarts > restarted)
                restartTicks << tick;
        }
        EXPECT_EQ(wakeTicks, c.wakeTicks);
        EXPECT_EQ(failTicks, c.failTicks);
        EXPECT_EQ(restartTicks, c.restartTicks);
        EXPECT_EQ(m.reasons.count(WakeReasons::Deadline), 0);
        EXPECT_EQ(watchdog.WatchCount(11), TWatchdog::kDisarmed); // it stops at -25
        watchdog.UnregisterMachine(11);
    }
}

TEST_F(WatchdogTest, AfterTheRestartANewCountIsCountedAgain)
{
    WatchedMachine m(&watchdog, 11, 1);
    Run(m, TWatchdog::kFailCount);
    Second(); // failure
    Second(); // restart
    ASSERT_EQ(restarts, 1);
    watchdog.SetWatchCount(11, 1);
    Second();
    EXPECT_EQ(m.Woken(WakeReasons::CountOut), 0);
    Second();
    EXPECT_EQ(m.Woken(WakeReasons::CountOut), 1);
    EXPECT_EQ(restarts, 1);
}

TEST_F(WatchdogTest, TheFailureNamesTheMachineWhoseCountRanOut)
{
    struct Case {
        int firstCount;
        int secondCount;
        QString name;
    };
    // The second machine has no tag: its name has no number.
    for (const Case &c :
         {Case{0, TWatchdog::kDisarmed, "WatchedMachine(4)"}, Case{TWatchdog::kDisarmed, 0, "OtherMachine"}}) {
        SCOPED_TRACE(c.name.toStdString());
        log.Clear();
        WatchedMachine first(&watchdog, 14, 4);
        OtherMachine second(&watchdog, 15, 0);
        Run(first, c.firstCount);
        Run(second, c.secondCount);
        for (int tick = 0; tick < 12; ++tick)
            Second();
        EXPECT_EQ(watchdog.FailedMachine(), c.name);
        EXPECT_EQ(LoggedCount("Watchdog Failed: "), 1);
        EXPECT_EQ(LoggedCount("Watchdog Failed: " + c.name), 1);
        Second(); // the restart
        watchdog.UnregisterMachine(14);
        watchdog.UnregisterMachine(15);
    }
    watchdog.KillThemAll(nullptr);
    EXPECT_EQ(watchdog.FailedMachine(), "unknown");
}

TEST_F(WatchdogTest, ADeadlineWakesOnceItHasPassedOrLiesTooFarAhead)
{
    struct Case {
        const char *what;
        int sleepMs;
        qint64 advanceMs;
        bool woken;
    };
    const Case cases[] = {
        {"next tick", -1, 0, true},
        {"not yet", 30, 29, false},
        {"passed", 30, 30, true},
        {"9 minutes ahead", 9 * kMinute, 0, false},
        {"9 minutes later", 9 * kMinute, 9 * kMinute, true},
        {"10 minutes ahead", 10 * kMinute, 0, false},
        {"11 minutes ahead", 11 * kMinute, 0, true},
        {"clock set back", 30, -11 * kMinute, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WatchedMachine m(&watchdog, 11, 1, c.sleepMs);
        Run(m, TWatchdog::kDisarmed);
        clock.advance(c.advanceMs);
        watchdog.DeadlineTick();
        Settle();
        EXPECT_EQ(m.reasons, c.woken ? QList<int>{WakeReasons::Deadline} : QList<int>{});
        watchdog.UnregisterMachine(11);
    }
}

TEST_F(WatchdogTest, AMachineThatNeverSetsADeadlineIsWokenAtEveryTick)
{
    WatchedMachine silent(nullptr, 12, 2); // sleeps without asking this watchdog for a deadline
    WatchedMachine waiting(&watchdog, 13, 3, 5 * kMinute);
    Run(silent, TWatchdog::kDisarmed);
    Run(waiting, TWatchdog::kDisarmed);
    for (int tick = 0; tick < 3; ++tick) {
        clock.advance(10);
        watchdog.DeadlineTimer()->Tick();
        Settle();
    }
    EXPECT_EQ(silent.reasons, (QList<int>{1, 1, 1}));
    EXPECT_TRUE(waiting.reasons.isEmpty());
}

TEST_F(WatchdogTest, TheDeadlineTimerRestsWhileNoMachineIsRegistered)
{
    TTvxTimer &deadline = *watchdog.DeadlineTimer();
    ASSERT_TRUE(deadline.Armed());
    deadline.Tick(); // nothing to wake: the timer stops instead of ticking on
    EXPECT_FALSE(deadline.Armed());

    WatchedMachine m(&watchdog, 11, 1);
    Run(m, TWatchdog::kDisarmed);
    EXPECT_TRUE(deadline.Armed()) << "the registration starts it again";
    m.sleepMs = -1; // from now on it sleeps one tick at a time
    clock.advance(kHour);
    for (int tick = 0; tick < 3; ++tick) {
        deadline.Tick();
        Settle();
    }
    EXPECT_EQ(m.reasons, (QList<int>{1, 1, 1}));
    EXPECT_TRUE(deadline.Armed());

    watchdog.UnregisterMachine(11);
    deadline.Tick();
    EXPECT_FALSE(deadline.Armed());
}

// Drives the deadline timer as a real run would, for an hour of the fake clock: each time the
// clock moves to the timer's next tick. Returns the number of ticks.
int TicksInAnHour(FakeClock &clock, TTvxTimer &deadline)
{
    const QDateTime end = UtcNow().addMSecs(kHour);
    int ticks = 0;
    while (UtcNow() < end && deadline.Armed()) {
        clock.advance(deadline.ArmedDelay());
        deadline.Tick();
        Settle();
        ++ticks;
    }
    return ticks;
}

TEST_F(WatchdogTest, TheDeadlineTimerSleepsUntilTheEarliestDeadline)
{
    struct Case {
        const char *what;
        int sleepMs;
        int wakes; // within the hour
        int ticks;
    };
    const Case cases[] = {
        {"waking every half second", 500, 7200, 7200},
        {"waking every five minutes", 5 * kMinute, 12, 3600}, // one look a second, for a clock that is set
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        watchdog.DeadlineTimer()->SetInterval(10); // the hub's period
        WatchedMachine m(&watchdog, 11, 1, c.sleepMs);
        Run(m, TWatchdog::kDisarmed);
        Settle();
        m.reasons.clear();
        const int ticks = TicksInAnHour(clock, *watchdog.DeadlineTimer());
        EXPECT_NEAR(m.Woken(WakeReasons::Deadline), c.wakes, 2);
        EXPECT_NEAR(ticks, c.ticks, 2) << "not one tick per 10 ms";
        watchdog.UnregisterMachine(11);
        Quiet(watchdog);
    }
}

TEST_F(WatchdogTest, ASoonerDeadlineBringsTheSleepingTimersTickForward)
{
    TTvxTimer &deadline = *watchdog.DeadlineTimer();
    deadline.SetInterval(10);
    WatchedMachine late(&watchdog, 11, 1, 5 * kMinute);
    WatchedMachine soon(&watchdog, 12, 2, 5 * kMinute);
    Run(late, TWatchdog::kDisarmed);
    Run(soon, TWatchdog::kDisarmed);
    clock.advance(deadline.ArmedDelay());
    deadline.Tick();
    Settle();
    ASSERT_GE(deadline.RemainingTime(), 500) << "asleep until the next deadline";
    watchdog.SetWakeTime(12, 30);
    EXPECT_LE(deadline.ArmedDelay(), 30);
    clock.advance(30);
    deadline.Tick();
    Settle();
    EXPECT_EQ(soon.reasons, QList<int>{WakeReasons::Deadline});
    EXPECT_TRUE(late.reasons.isEmpty());
    watchdog.SetWakeTime(11, -1); // the next tick
    EXPECT_LE(deadline.ArmedDelay(), 10);
}

TEST_F(WatchdogTest, ADeadlineTimerItsOwnerStoppedStaysStopped)
{
    // The hub's tests drive the deadline ticks by hand and stop the timer for that.
    watchdog.DeadlineTimer()->Disable();
    watchdog.DeadlineTick();
    WatchedMachine m(&watchdog, 11, 1);
    Run(m, TWatchdog::kDisarmed);
    EXPECT_FALSE(watchdog.DeadlineTimer()->Enabled());
}

TEST_F(WatchdogTest, AFreedMachineDropsOutOfTheList)
{
    auto *m = new WatchedMachine(&watchdog, 11, 1);
    watchdog.RegisterMachine(m, 0);
    delete m;
    watchdog.DeadlineTick();
    Second();
    EXPECT_EQ(watchdog.MachineCount(), 0);
}

TEST(TvxTimerTest, ATimerFreedInsideItsOwnEventIsSafe)
{
    auto *timer = new TTvxTimer;
    timer->SetInterval(kHour);
    int events = 0;
    timer->OnTimer = [&events](TTvxTimer *self) {
        ++events;
        delete self;
    };
    timer->Tick();
    Settle();
    EXPECT_EQ(events, 1);
}

TEST(TvxTimerTest, TheEventRunsOnlyWhileEnabledAndItsExceptionsAreSwallowed)
{
    TTvxTimer timer;
    timer.SetInterval(kHour);
    int events = 0;
    timer.OnTimer = [&events](TTvxTimer *) {
        ++events;
        throw std::runtime_error("step failed");
    };
    EXPECT_NO_THROW(timer.Tick());
    EXPECT_NO_THROW(timer.Tick());
    timer.Disable();
    timer.Tick();
    EXPECT_EQ(events, 2);
    timer.Enable();
    timer.Tick();
    EXPECT_EQ(events, 3);
}

TEST(TvxTimerTest, AFailedEventIsLoggedAndTheTimerIsArmedAgain)
{
    ShownLines log;
    TTvxTimer timer;
    timer.SetInterval(kHour);
    timer.OnTimer = [](TTvxTimer *) { throw EDBEngineError(DbErr::keyViolation, "Key violation", "ALARM.DB"); };
    timer.Tick();
    EXPECT_TRUE(timer.Armed());
    EXPECT_EQ(log.Count("Timer event failed: Key violation Table: ALARM.DB"), 1);
}

TEST(TvxTimerTest, AnEventThatReplacesItsHandlerFinishesWithTheOldOne)
{
    TTvxTimer timer;
    timer.SetInterval(kHour);
    QStringList seen;
    timer.OnTimer = [&seen, &timer](TTvxTimer *) {
        timer.OnTimer = [&seen](TTvxTimer *) { seen << "second"; };
        seen << "first"; // runs in the replaced handler
    };
    timer.Tick();
    timer.Tick();
    EXPECT_EQ(seen, (QStringList{"first", "second"}));
}

} // namespace

#include "WatchdogTest.moc"
