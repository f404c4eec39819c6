// The worker machines: every step is a queued event on the main thread, a wake-up is never lost,
// a stop ends a machine without another step, and the start and end are logged.
#include "StateM.h"
#include "FakeClock.h"
#include "ShownLines.h"
#include "TimerDriver.h"
#include "TvxTimer.h"
#include "Watchdog.h"
#include "logging.h"
#include "tablestore/TableStore.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <functional>

// A machine whose steps record the reason they were woken with; what a step does besides is up
// to the test (by default it sleeps a minute).
class StepProbe : public TStatemachine {
    Q_OBJECT
public:
    StepProbe(TWatchdog *watchdog, int id, TStatemachine *parent = nullptr)
        : TStatemachine(nullptr, parent, watchdog, id)
    { }
    void Adopt(TStatemachine *child) { m_children.append(child); }

    std::function<void(StepProbe &)> onStep;
    QList<int> reasons;
    int Steps() const { return int(reasons.size()); }

protected:
    void RunState() override
    {
        reasons << WakeReason();
        if (onStep)
            onStep(*this);
        else
            SleepFor(60000);
    }
};

namespace {

class StateMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The watchdog's own timers stay out of the way: the tests tick it by hand.
        watchdog.CountTimer()->Disable();
        watchdog.DeadlineTimer()->Disable();
    }

    bool Logged(const QString &text) const { return log.Shown(text); }

    FakeClock clock;
    ShownLines log;
    TWatchdog watchdog{nullptr, 10};
};

TEST_F(StateMTest, StartRunsTheFirstStepLaterAndLogsTheStart)
{
    auto *m = new StepProbe(nullptr, 11);
    m->SetTag(1);
    ASSERT_TRUE(m->Start());
    EXPECT_EQ(m->Steps(), 0); // never inside the caller
    const QString id = QString::number(m->ThreadID(), 16).toUpper().rightJustified(6, '0');
    EXPECT_TRUE(Logged(QStringLiteral("%1 - Started KuvThread: StepProbe (%2)").arg(id).arg(m->Handle())));

    Settle();
    EXPECT_EQ(m->reasons, QList<int>{WakeReasons::Deadline}); // reason 1 from creation
    EXPECT_TRUE(m->SleepRequested());
    delete m;
}

TEST_F(StateMTest, AFailedStepIsLoggedAndTriedAgainAtTheNextTick)
{
    StepProbe m(&watchdog, 11);
    m.SetTag(2);
    watchdog.RegisterMachine(&m, 5);
    m.onStep = [](StepProbe &self) {
        if (self.Steps() == 1)
            throw EDBEngineError(DbErr::keyViolation, "Key violation", "STATOPR.DB");
        self.SleepFor(60000);
    };
    m.Start();
    Settle();
    EXPECT_EQ(m.Steps(), 1);
    EXPECT_TRUE(Logged("Step failed: Key violation Table: STATOPR.DB"));
    EXPECT_FALSE(m.Terminated());
    watchdog.DeadlineTick(); // the failed machine sleeps until the next deadline tick
    Settle();
    EXPECT_EQ(m.Steps(), 2);
    watchdog.UnregisterMachine(11);
}

TEST_F(StateMTest, AStepWithoutSleepIsFollowedAtOnceByTheNext)
{
    StepProbe m(nullptr, 11);
    m.onStep = [](StepProbe &self) {
        if (self.Steps() == 3)
            self.SleepFor(60000);
    };
    m.Start();
    Settle(); // no tick, no clock: the steps follow each other by themselves
    EXPECT_EQ(m.Steps(), 3);
    Settle();
    EXPECT_EQ(m.Steps(), 3);
}

TEST_F(StateMTest, AWakeUpDuringTheStepIsNotLost)
{
    struct Case {
        bool wakeDuringStep;
        QList<int> reasons;
    };
    for (const Case &c : {Case{false, {1}}, Case{true, {1, 5}}}) {
        SCOPED_TRACE(c.wakeDuringStep);
        StepProbe m(nullptr, 11);
        m.onStep = [&c](StepProbe &self) {
            self.SleepFor(60000);
            // A line arriving after the sleep was asked for, before the step has ended.
            if (c.wakeDuringStep && self.Steps() == 1)
                self.WakeUp(WakeReasons::LineReceived);
        };
        m.Start();
        Settle();
        EXPECT_EQ(m.reasons, c.reasons);
    }
}

TEST_F(StateMTest, WakeUpQueuesTheStepAndTheLastReasonCounts)
{
    StepProbe m(nullptr, 11);
    m.Start();
    Settle();
    m.WakeUp(WakeReasons::Message);
    m.WakeUp(WakeReasons::LineReceived);
    EXPECT_EQ(m.Steps(), 1);
    Settle();
    EXPECT_EQ(m.reasons, (QList<int>{1, 5})); // two wake-ups before the step: one step
}

TEST_F(StateMTest, ASleepingMachineThatIsTerminatedEndsOnTheStopWithoutAnotherStep)
{
    int steps = 0;
    auto *m = new StepProbe(&watchdog, 11);
    m->onStep = [&steps](StepProbe &self) {
        ++steps;
        self.SleepFor(60000);
    };
    watchdog.RegisterMachine(m, TWatchdog::kDisarmed);
    m->Start();
    Settle();
    ASSERT_EQ(steps, 1);
    const QString stopped = QStringLiteral("Stopped KuvThread: StepProbe (%1)").arg(m->Handle());
    QPointer<StepProbe> alive(m);

    m->Terminate();
    Settle();
    EXPECT_FALSE(alive.isNull()); // terminated, but asleep until woken
    EXPECT_FALSE(alive->Finished());

    m->WakeUp(WakeReasons::Stop);
    Settle();
    EXPECT_TRUE(alive.isNull()); // freed itself
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(watchdog.MachineCount(), 0);
    EXPECT_TRUE(Logged(stopped));
}

TEST_F(StateMTest, SleepOneTickWakesARegisteredMachineAtTheNextDeadlineTick)
{
    struct Case {
        bool registered;
        QList<int> reasons;
    };
    // The printer is not registered: it sleeps until its next text wakes it (reason 2).
    for (const Case &c : {Case{true, {1, 1, 2}}, Case{false, {1, 2}}}) {
        SCOPED_TRACE(c.registered);
        StepProbe m(&watchdog, 3);
        m.onStep = [](StepProbe &self) { self.SleepOneTick(); };
        if (c.registered)
            watchdog.RegisterMachine(&m, TWatchdog::kDisarmed);
        m.Start();
        Settle();
        watchdog.DeadlineTick();
        Settle();
        m.WakeUp(WakeReasons::Message);
        Settle();
        EXPECT_EQ(m.reasons, c.reasons);
        watchdog.UnregisterMachine(3);
    }
}

TEST_F(StateMTest, RemoveChildFindsOnlyItsOwnChildrenAndStopsThemOnlyWhenNested)
{
    struct Case {
        bool parentIsNested;
        bool childStopped;
    };
    for (const Case &c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.parentIsNested);
        StepProbe grandparent(nullptr, 1);
        StepProbe parent(nullptr, 2, c.parentIsNested ? &grandparent : nullptr);
        StepProbe child(nullptr, 12, &parent);
        parent.Adopt(&child);

        EXPECT_FALSE(parent.RemoveChild(99));
        EXPECT_FALSE(child.Terminated());
        EXPECT_TRUE(parent.RemoveChild(12));
        EXPECT_EQ(child.Terminated(), c.childStopped);
        EXPECT_FALSE(parent.RemoveChild(12));
    }
}

TEST_F(StateMTest, AnEndingChildLeavesItsParentsList)
{
    StepProbe parent(nullptr, 2);
    parent.Start();
    auto *child = new StepProbe(nullptr, 12, &parent);
    parent.Adopt(child);
    child->Start();
    Settle();
    child->Terminate();
    child->WakeUp(WakeReasons::Stop);
    Settle();
    EXPECT_FALSE(parent.RemoveChild(12));
}

} // namespace

#include "StateMTest.moc"
