// The network task: the output list first ("[KUV GETDB id]" every 4 s until it has arrived), then
// one machine step per tick; hold mode while "Edit settings" is on.
#include "NetworkTask.h"
#include "FakeClock.h"
#include "FakeNetworkMachine.h"
#include "KuvMeldLink.h"
#include "KuvTimeMachine.h"
#include "SocketMachine.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class NetworkTaskTest : public ::testing::Test {
protected:
    NetworkTaskTest()
    {
        link.Start("127.0.0.1", 1, 4);
        link.Stop(); // the test sends by hand
        task.EditSettings = [this] { return edit; };
        task.NetType = [this] { return netType; };
        task.HoldChanged = [this](bool hold) { holds << hold; };
    }
    // What the line sender did with the queue so far: every queued line written.
    QStringList sendQueued()
    {
        QStringList lines = link.QueuedLines();
        for (const QString &l : lines) {
            link.LineSent(l);
        }
        // The queue itself is emptied by taking the lines as the machine does.
        tKuvTimeMachine sender;
        sender.SetState(TSocketMachine::smWaitForString);
        for (int i = 0; i < lines.size(); ++i) {
            sender.SetState(TSocketMachine::smWaitForString);
            link.Sender()->SocketMachineStep(&sender);
        }
        return lines;
    }

    FakeClock clock;
    TKuvMeldLink link;
    TFakeNetworkMachine machine;
    TNetworkTask task{link, &machine};
    tKuvTimeMachine tmmMain;
    bool edit = false;
    int netType = 0;
    QList<bool> holds;
    int failures = 0;
};

TEST_F(NetworkTaskTest, AsksForTheOutputListEveryFourSecondsUntilItHasArrived)
{
    task.Step(&tmmMain);
    EXPECT_EQ(sendQueued(), QStringList({"[KUV GETDB 4]"}));
    EXPECT_EQ(tmmMain.Interval(), TKuvMeldLink::kGetDbIntervalMs);
    clock.advance(3900);
    task.Step(&tmmMain);
    EXPECT_TRUE(sendQueued().isEmpty());
    EXPECT_EQ(tmmMain.Interval(), 100);
    clock.advance(100);
    task.Step(&tmmMain);
    EXPECT_EQ(sendQueued(), QStringList({"[KUV GETDB 4]"}));
    EXPECT_EQ(machine.steps, 0);
    link.HandleLine("OK"); // the first request's
    clock.advance(4000);
    task.Step(&tmmMain);
    EXPECT_TRUE(sendQueued().isEmpty());
    EXPECT_EQ(machine.steps, 1);
    EXPECT_EQ(machine.opens, 1);
    EXPECT_EQ(tmmMain.Interval(), TNetworkTask::kTickMs);
}

TEST_F(NetworkTaskTest, WhileTheLinkIsDownOneRequestWaitsInTheQueue)
{
    for (int i = 0; i < 5; ++i) {
        task.Step(&tmmMain);
        clock.advance(4000);
    }
    EXPECT_EQ(link.QueuedLines(), QStringList({"[KUV GETDB 4]"}));
}

TEST_F(NetworkTaskTest, AClockSetBackDoesNotStallTheRequest)
{
    task.Step(&tmmMain);
    sendQueued();
    clock.advance(-3600 * 1000);
    task.Step(&tmmMain);
    EXPECT_EQ(sendQueued(), QStringList({"[KUV GETDB 4]"}));
}

TEST_F(NetworkTaskTest, HoldModeStopsTheMachineAndRestartsItAtStateOne)
{
    task.Step(&tmmMain);
    sendQueued();
    link.HandleLine("OK");
    edit = true;
    task.Step(&tmmMain);
    task.Step(&tmmMain);
    EXPECT_EQ(holds, QList<bool>({true}));
    EXPECT_EQ(machine.steps, 0);
    edit = false;
    task.Step(&tmmMain);
    EXPECT_EQ(holds, QList<bool>({true, false}));
    EXPECT_EQ(machine.restarts, QList<int>({1}));
    EXPECT_EQ(machine.steps, 1);
}

// Once the list is in, the task sleeps as long as its machine says it may: through a wait until
// the wait is over or something wakes it, never past the machine's own time; a state due at once
// comes at the next pass of the event loop, one due in a millisecond gets the 1 ms tick.
TEST_F(NetworkTaskTest, SleepsUntilTheMachineIsDueOrWoken)
{
    task.Step(&tmmMain);
    sendQueued();
    link.HandleLine("OK");
    tmmMain.DoState = [this](tKuvTimeMachine *m) { task.Step(m); };
    tmmMain.SetEnabled(true);
    const struct {
        int due;
        bool opens;
        bool resting;
        int atLeast; // the next tick in ms, within these bounds
        int atMost;
    } cases[] = {
        {0, true, true, 0, 0},
        {1, true, false, 0, TNetworkTask::kTickMs},
        {1500, true, true, 1400, 1500},
        {INetworkMachine::kUntilWoken, true, true, -1, -1},
        // A port that will not open is tried again at its own pace, whatever the machine waits for.
        {INetworkMachine::kUntilWoken, false, true, 50, TNetworkTask::kPortRetryMs},
        {1500, false, true, 50, TNetworkTask::kPortRetryMs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.due);
        machine.nextDue = c.due;
        machine.opensSucceed = c.opens;
        machine.portOpen = c.opens;
        const int steps = machine.steps;
        tmmMain.Tick();
        EXPECT_EQ(machine.steps, steps + 1);
        EXPECT_EQ(tmmMain.Resting(), c.resting);
        EXPECT_GE(tmmMain.RemainingMs(), c.atLeast);
        EXPECT_LE(tmmMain.RemainingMs(), c.atMost);
        task.Wake();
        EXPECT_FALSE(tmmMain.Resting());
        EXPECT_GE(tmmMain.RemainingMs(), 0) << "woken: the next tick at once";
        EXPECT_LE(tmmMain.RemainingMs(), TNetworkTask::kTickMs);
    }
}

// A step that fails is tried again at the 1 ms tick, not at every pass of the event loop: a step
// failing again and again never runs the program at full speed.
TEST_F(NetworkTaskTest, AFailingStepIsTriedAgainAtTheOneMillisecondTick)
{
    task.Step(&tmmMain);
    sendQueued();
    link.HandleLine("OK");
    machine.portOpen = true;
    machine.nextDue = 0;
    tmmMain.DoState = [this](tKuvTimeMachine *m) {
        try {
            task.Step(m);
        } catch (const std::runtime_error &) {
            ++failures;
        }
    };
    tmmMain.SetEnabled(true);
    tmmMain.Tick();
    ASSERT_TRUE(tmmMain.Resting()) << "due at once: the next pass of the event loop";
    machine.onStep = [] { throw std::runtime_error("database is locked"); };
    tmmMain.Tick();
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(tmmMain.Resting());
    EXPECT_EQ(tmmMain.Interval(), TNetworkTask::kTickMs);
    EXPECT_TRUE(tmmMain.Armed());
}

TEST_F(NetworkTaskTest, DuplineLeavesTheNuDamPortClosed)
{
    task.Step(&tmmMain);
    sendQueued();
    link.HandleLine("OK");
    machine.portOpen = true;
    netType = 1;
    task.Step(&tmmMain);
    EXPECT_EQ(machine.closes, 1);
    EXPECT_EQ(machine.steps, 0);
    EXPECT_EQ(tmmMain.Interval(), TNetworkTask::kHoldTickMs) << "nothing to run: no 1 ms tick";
}

// Dupline with its machine: the NuDam port is closed first and the port left alone for 2 s, then
// the Dupline machine runs; back on NuDam the Dupline link is closed on every tick (which never
// fails on a closed link) and the NuDam machine runs again. Hold mode restarts Dupline at 0.
TEST_F(NetworkTaskTest, DuplineRunsItsMachineOnceTheNuDamPortIsClosed)
{
    TFakeNetworkMachine dupline;
    task.SetDuplineMachine(&dupline);
    task.Step(&tmmMain);
    sendQueued();
    link.HandleLine("OK");
    tmmMain.DoState = [this](tKuvTimeMachine *m) { task.Step(m); };
    tmmMain.SetEnabled(true);
    machine.portOpen = true;
    netType = 1;
    tmmMain.Tick();
    EXPECT_EQ(machine.closes, 1);
    EXPECT_EQ(dupline.steps, 0);
    EXPECT_TRUE(tmmMain.Resting());
    EXPECT_GT(tmmMain.RemainingMs(), TNetworkTask::kPortHandOverMs - 100);
    EXPECT_LE(tmmMain.RemainingMs(), TNetworkTask::kPortHandOverMs);
    dupline.nextDue = 150;
    tmmMain.Tick();
    EXPECT_EQ(dupline.steps, 1);
    EXPECT_EQ(machine.closes, 1);
    EXPECT_EQ(machine.opens, 0) << "the NuDam port stays closed on Dupline";
    EXPECT_GT(tmmMain.RemainingMs(), 50);
    EXPECT_LE(tmmMain.RemainingMs(), 150);
    edit = true;
    tmmMain.Tick();
    edit = false;
    tmmMain.Tick();
    EXPECT_EQ(dupline.restarts, QList<int>({0}));
    EXPECT_TRUE(machine.restarts.isEmpty());
    netType = 0;
    tmmMain.Tick();
    tmmMain.Tick();
    EXPECT_EQ(dupline.closes, 2);
    EXPECT_EQ(machine.steps, 2);
    EXPECT_EQ(dupline.steps, 2);
    // Dupline again: the link NuDam closed is armed again from state 0.
    machine.portOpen = false;
    netType = 1;
    tmmMain.Tick();
    EXPECT_EQ(dupline.restarts, QList<int>({0, 0}));
    EXPECT_EQ(dupline.steps, 3);
}

} // namespace
