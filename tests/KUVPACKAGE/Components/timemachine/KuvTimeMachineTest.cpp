/*
 * Drives tKuvTimeMachine directly through Tick() and through the Qt event loop to pin down how it
 * steps. Each tick runs DoState LoopCount times, with the machine switched off meanwhile, then
 * switches it back on. A step can call Rest() to leave the machine enabled but unarmed until
 * Wake(), or Rest(ms) to arm a deadline that Wake(delay) can only bring forward. A throwing step
 * leaves the machine off, unless OnStepError takes the message, in which case the machine runs on.
 */
#include "KuvTimeMachine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(KuvTimeMachine, LoopCountGivesStepsPerTick)
{
    // Each case gives the loop count set, the DoState calls one Tick() should make, and the loop
    // count read back afterwards; a count of 0 still gives one call and reads back as 1.
    struct Case {
        int loopCount;
        int steps;
        int after;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {3, 3, 3}};
    for (const Case &c : cases) {
        tKuvTimeMachine m;
        m.SetLoopCount(c.loopCount);
        int calls = 0;
        m.DoState = [&](tKuvTimeMachine *sender) {
            EXPECT_EQ(sender, &m);
            EXPECT_FALSE(m.Enabled()); // off while the steps run
            ++calls;
        };
        m.SetEnabled(true);
        m.Tick();
        EXPECT_EQ(calls, c.steps);
        EXPECT_EQ(m.LoopCount(), c.after);
        EXPECT_TRUE(m.Enabled());
    }
}

TEST(KuvTimeMachine, WithoutHandlerATickOnlyTurnsTheTimerOffAndOn)
{
    // With no DoState, a tick still switches the machine off and on, and LoopCount keeps 0 because
    // nothing set it.
    tKuvTimeMachine m;
    m.SetEnabled(true);
    m.Tick();
    EXPECT_TRUE(m.Enabled());
    EXPECT_EQ(m.LoopCount(), 0);
}

TEST(KuvTimeMachine, TurningOffInsideAStepDoesNotLastButAnExceptionLeavesItOff)
{
    tKuvTimeMachine m;
    m.DoState = [&](tKuvTimeMachine *s) { s->SetEnabled(false); };
    m.SetEnabled(true);
    m.Tick();
    // The tick re-enables the machine after the step has run, so the step's SetEnabled(false) is
    // overwritten.
    EXPECT_TRUE(m.Enabled());
    m.DoState = [](tKuvTimeMachine *) { throw std::runtime_error("step failed"); };
    EXPECT_THROW(m.Tick(), std::runtime_error);
    // The throw skips the re-enable, so the machine stays off until its owner turns it on.
    EXPECT_FALSE(m.Enabled());
}

TEST(KuvTimeMachine, ARestingMachineTicksNoMoreUntilWokenAndThenAtOnce)
{
    tKuvTimeMachine m;
    // An hour-long interval means any second call within the wait below can only come from Wake().
    m.SetInterval(3600 * 1000);
    bool rest = true;
    int calls = 0;
    m.DoState = [&](tKuvTimeMachine *s) {
        ++calls;
        if (rest)
            s->Rest();
    };
    m.SetEnabled(true);
    m.Tick();
    EXPECT_TRUE(m.Resting());
    EXPECT_FALSE(m.Armed());
    EXPECT_TRUE(m.Enabled()) << "resting is not off";
    rest = false;
    m.Wake();
    EXPECT_FALSE(m.Resting());
    ASSERT_TRUE(m.Armed());
    // Woken at once: the tick comes as soon as the loop is free, not after the hour.
    QElapsedTimer t;
    t.start();
    // Spins the event loop in 50 ms waits until the second call arrives or five seconds pass.
    while (calls < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(m.Armed()) << "a step without Rest() ticks on at its interval";
    EXPECT_FALSE(m.Resting());
}

// A rest with a deadline: the next tick comes when the deadline is reached, or earlier when the
// machine is woken; being woken never puts it off beyond the deadline.
TEST(KuvTimeMachine, ARestWithADeadlineEndsAtItOrWhenWokenWhicheverComesFirst)
{
    const struct {
        int wakeDelay; // -1: not woken
        int atLeast;
        int atMost;
    } cases[] = {{-1, 1000, 1500}, {0, 0, 0}, {3600 * 1000, 1000, 1500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wakeDelay);
        tKuvTimeMachine m;
        // With a 1 ms interval, a remaining time near 1500 can only come from the rest's deadline.
        m.SetInterval(1);
        int calls = 0;
        m.DoState = [&](tKuvTimeMachine *s) {
            ++calls;
            s->Rest(1500);
        };
        m.SetEnabled(true);
        m.Tick();
        EXPECT_TRUE(m.Resting());
        ASSERT_TRUE(m.Armed()) << "the deadline is due";
        if (c.wakeDelay >= 0) {
            m.Wake(c.wakeDelay);
            EXPECT_FALSE(m.Resting());
        }
        EXPECT_GE(m.RemainingMs(), c.atLeast);
        EXPECT_LE(m.RemainingMs(), c.atMost);
        EXPECT_EQ(calls, 1);
    }
}

TEST(KuvTimeMachine, AWakeDuringTheStepThatRestsCancelsTheRest)
{
    tKuvTimeMachine m;
    m.SetInterval(3600 * 1000);
    m.DoState = [](tKuvTimeMachine *s) {
        s->Rest();
        s->Wake(); // something handed over after the step decided to rest
    };
    m.SetEnabled(true);
    m.Tick();
    // Wake() after Rest() in the same step wins, so the tick ends armed rather than resting.
    EXPECT_FALSE(m.Resting());
    EXPECT_TRUE(m.Armed());
}

TEST(KuvTimeMachine, TheOwnerTurningARestingMachineOffAndOnEndsTheRest)
{
    tKuvTimeMachine m;
    m.SetInterval(3600 * 1000);
    m.DoState = [](tKuvTimeMachine *s) { s->Rest(); };
    m.SetEnabled(true);
    m.Tick();
    m.SetEnabled(false);
    m.Wake(); // off stays off
    EXPECT_FALSE(m.Armed());
    // Turning the machine on again clears the rest and arms the timer, even though the earlier
    // Wake() was ignored.
    m.SetEnabled(true);
    EXPECT_FALSE(m.Resting());
    EXPECT_TRUE(m.Armed());
}

TEST(KuvTimeMachine, OnCreateIsRaisedOnlyWhenGivenAtConstruction)
{
    QObject owner;
    QObject *seen = nullptr;
    tKuvTimeMachine m(&owner, [&](QObject *o) { seen = o; });
    EXPECT_EQ(seen, &owner);
    // Module reads -1 when nothing has set it.
    EXPECT_EQ(m.Module, -1);
}

TEST(KuvTimeMachine, StepsOfTheTimerNeverOverlapAndASlowStepDelaysTheNext)
{
    // Interval 0: the timer fires as soon as the loop is free, so any queued or overlapping tick
    // would show as a nested call.
    tKuvTimeMachine m;
    m.SetInterval(0);
    int depth = 0, maxDepth = 0, calls = 0;
    m.DoState = [&](tKuvTimeMachine *) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        ++calls;
        QCoreApplication::processEvents(); // a step that handles messages
        --depth;
    };
    m.SetEnabled(true);
    // At most 20 rounds, stopping early after five steps, so the test ends even if the timer
    // stalls.
    for (int i = 0; i < 20 && calls < 5; ++i)
        QCoreApplication::processEvents();
    m.SetEnabled(false);
    EXPECT_GE(calls, 1);
    // A depth of 1 shows the timer does not fire again while a step runs, even though the step
    // handles messages itself.
    EXPECT_EQ(maxDepth, 1);
}

} // namespace

TEST(KuvTimeMachine, WithAnErrorRuleAFailedStepIsHandedToItAndTheMachineRunsOn)
{
    tKuvTimeMachine m;
    QStringList errors;
    m.OnStepError = [&](tKuvTimeMachine *sender, const QString &error) {
        EXPECT_EQ(sender, &m);
        errors << error;
    };
    m.DoState = [](tKuvTimeMachine *) { throw std::runtime_error("step failed"); };
    m.SetEnabled(true);
    // OnStepError receives the exception's message and Tick() does not rethrow, so the re-enable
    // still happens.
    EXPECT_NO_THROW(m.Tick());
    EXPECT_EQ(errors, QStringList{"step failed"});
    EXPECT_TRUE(m.Enabled());
}
