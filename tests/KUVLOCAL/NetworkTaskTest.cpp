// The network task: the output list first ("[KUV GETDB id]" every 4 s until it has arrived), then
// one machine step per tick; hold mode while "Edit settings" is on.
#include "NetworkTask.h"
#include "FakeClock.h"
#include "FakeNetworkMachine.h"
#include "KuvMeldLink.h"
#include "KuvTimeMachine.h"
#include "SocketMachine.h"

#include <gtest/gtest.h>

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
            link.Sender()->LineSent(l);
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
}

} // namespace
