// The NuDam machine against the simulated network in this process: the port is wired straight to
// the network, so every answer is there on the next step, and time moves only when the test
// moves the clock (10 ms per step, as the network task's ticks would).
#include "NdStateMachine.h"
#include "FakeClock.h"
#include "FakeNetworkHost.h"
#include "KuvClock.h"
#include "NuDamNetwork.h"
#include "SchemaTables.h"

#include <QVariantMap>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using M = TNdStateMachine;

class NdMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.defaultDelay = QStringLiteral("0");
        machine.Comm().Attach(machine.PortNumber(), [this](const QByteArray &bytes) {
            sent += bytes;
            network.Feed(bytes);
        });
        network.Send = [this](const QByteArray &bytes) { machine.Comm().Deliver(machine.PortNumber(), bytes); };
        // A late module's answer comes when the test's clock has moved past its delay.
        network.SendLater = [this](const QByteArray &bytes, int delayMs) {
            late.push_back({UtcNow().addMSecs(delayMs), bytes});
        };
        ASSERT_TRUE(machine.OpenPort());
        machine.Restart(M::kInit);
    }
    void Step(qint64 ms = 10)
    {
        clock.advance(ms);
        DeliverLate();
        machine.Step();
    }
    // The late answers whose time has come, in the order they were due.
    void DeliverLate()
    {
        std::stable_sort(late.begin(), late.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        while (!late.empty() && late.front().first <= UtcNow()) {
            const QByteArray bytes = late.front().second;
            late.erase(late.begin());
            machine.Comm().Deliver(machine.PortNumber(), bytes);
        }
    }
    // Steps until the condition holds; false when it never does within the steps.
    bool StepUntil(const std::function<bool()> &done, int maxSteps = 20000)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
    // One step after sleeping as the network task does: the clock moves by what the machine said
    // was left of its wait (nothing when it waits to be woken). Returns what it said.
    int SleepAndStep()
    {
        const int due = machine.NextDueMs();
        clock.advance(std::max(due, 0));
        DeliverLate();
        machine.Step();
        return due;
    }
    // One whole round of polls, scan and pause, from wherever the machine is to the next pause.
    bool Round()
    {
        return StepUntil([this] { return machine.State() != M::kPauseWait; }) &&
            StepUntil([this] { return machine.State() == M::kPauseWait; });
    }
    void Module(int address, int model, const TFieldValues<Tbl::ND_Mod> &extra = {})
    {
        using M = Tbl::ND_Mod;
        // The test's own fields come last, so they win over these.
        TFieldValues<M> row{{M::Address, address},
                            {M::Locationcode, address},
                            {M::Model, model},
                            {M::Error, 0},
                            {M::Data, 0},
                            {M::LastData, 0},
                            {M::ND, 0},
                            {M::LND, 0},
                            {M::C, 0},
                            {M::LDD, 0}};
        row.insert(row.end(), extra.begin(), extra.end());
        InsertRow<M>(db.Db(), row);
    }
    QVariant Field(int address, const TTableField<Tbl::ND_Mod> &field)
    {
        TTableOf<Tbl::ND_Mod> t(&db.Db());
        t.setIndexName(Tbl::ND_Mod::Indexes::Dupline);
        t.open();
        if (!t.findKey({address}))
            return QStringLiteral("no row");
        return t.value(field);
    }
    void EmptyModules()
    {
        TTable t(&db.Db(), Tbl::ND_Mod::Table);
        t.open();
        t.emptyTable();
    }
    // No module nor input row, no module on the network and no line sent yet: a case of its own.
    void StartAfresh()
    {
        EmptyModules();
        TTableOf<Tbl::ND_Input> inputs(&db.Db());
        inputs.open();
        inputs.emptyTable();
        network.Modules.clear();
        host.lines.clear();
    }
    int Commands(const QByteArray &command) const { return sent.count(command + '\r'); }

    TempDatabase db{{Tbl::ND_Mod::Table, Tbl::ND_Input::Table}};
    FakeClock clock;
    TFakeNetworkHost host{&db.Db()};
    TNdStateMachine machine{host};
    TNuDamNetwork network;
    QByteArray sent;
    std::vector<std::pair<QDateTime, QByteArray>> late; // answers of late modules, by when they come
};

TEST_F(NdMachine, SearchFindsModulesAndTheirModels)
{
    network.AddModule(0x02, 6053);
    network.AddModule(0x03, 6052);
    network.AddModule(0x05, 6017);
    host.maxSearch = QStringLiteral("6");
    host.searchRequested = true;
    ASSERT_TRUE(StepUntil([this] { return !host.searchRequested; }));
    EXPECT_TRUE(host.searchEnabled);
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Model).toInt(), 6053);
    EXPECT_EQ(Field(3, Tbl::ND_Mod::Model).toInt(), 6052);
    EXPECT_EQ(Field(5, Tbl::ND_Mod::Model).toInt(), 6017);
    EXPECT_EQ(Field(5, Tbl::ND_Mod::Data).toInt(), 0) << "a new analog module starts with no data";
    EXPECT_EQ(Field(4, Tbl::ND_Mod::Model).toString(), QStringLiteral("no row"));
    EXPECT_EQ(Commands("$072"), 0) << "the search ends at the maximum";
}

// A module found by the search reports only what its inputs are read to be, even while its first
// reading is still being debounced.
TEST_F(NdMachine, FoundModuleReportsOnlyItsReadInputs)
{
    network.AddModule(0x02, 6053);
    network.Control(QStringLiteral("input 02 1 on"));
    host.maxSearch = QStringLiteral("2");
    host.searchRequested = true;
    ASSERT_TRUE(StepUntil([this] { return !host.searchRequested; }));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), QStringList{"[KUV RCVALARM 02,2,1,A]"});
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Data).toInt(), 1);
}

TEST_F(NdMachine, MaxSearchThatIsNoNumberSearchesToTen)
{
    host.maxSearch = QStringLiteral("abc");
    host.searchRequested = true;
    ASSERT_TRUE(StepUntil([this] { return !host.searchRequested; }));
    EXPECT_EQ(Commands("$0A2"), 1);
    EXPECT_EQ(Commands("$0B2"), 0);
}

// With the steady counter s a new raw value becomes Data on poll s + 2 in a row that returns it.
TEST_F(NdMachine, DebounceWithTheSteadyCounter)
{
    for (const int steady : {0, 1, 3}) {
        SCOPED_TRACE(steady);
        host.steadyCounter = steady;
        const int address = 0x10 + steady;
        Module(address, 6053);
        network.AddModule(address, 6053);
        ASSERT_TRUE(Round());
        network.Control(QStringLiteral("input %1 1 on").arg(address, 2, 16));
        int polls = 0;
        while (Field(address, Tbl::ND_Mod::Data).toInt() == 0 && polls < 10) {
            ASSERT_TRUE(Round());
            ++polls;
        }
        EXPECT_EQ(polls, steady + 2);
        EXPECT_EQ(Field(address, Tbl::ND_Mod::ND).toInt(), 1) << "\"!FFFE\" of a 6053 is input 1 alone";
        network.Modules.erase(address);
        EmptyModules();
        machine.Restart(M::kInit);
    }
}

TEST_F(NdMachine, ABlipShorterThanTheSteadyCountIsNeverTaken)
{
    Module(0x02, 6052);
    network.AddModule(0x02, 6052);
    ASSERT_TRUE(Round());
    network.Control(QStringLiteral("input 02 4 on"));
    ASSERT_TRUE(Round());
    ASSERT_TRUE(Round());
    network.Control(QStringLiteral("input 02 4 off"));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Data).toInt(), 0);
    EXPECT_TRUE(host.Sent(QStringLiteral("[KUV RCVALARM")).isEmpty());
}

// An input into alarm gives one alarm line; back to rest one return line.
TEST_F(NdMachine, InputIntoAlarmAndBackToRest)
{
    Module(0x02, 6053, {{Tbl::ND_Mod::Locationcode, 4711}});
    network.AddModule(0x02, 6053);
    ASSERT_TRUE(Round());
    network.Control(QStringLiteral("input 02 3 on"));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), QStringList{"[KUV RCVALARM 02,4711,3,A]"});
    EXPECT_TRUE(host.log.contains(QStringLiteral("SendIP Alarm[KUV RCVALARM 02,4711,3,A]")));
    EXPECT_EQ(Field(2, Tbl::ND_Mod::LastData).toInt(), 0b100);
    network.Control(QStringLiteral("input 02 3 off"));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")),
              (QStringList{"[KUV RCVALARM 02,4711,3,A]", "[KUV RCVALARM 02,4711,3,R]"}));
    EXPECT_TRUE(host.log.contains(QStringLiteral("SendIP rust [KUV RCVALARM 02,4711,3,R]")));
}

// A report that was cut short (the mask stored, not yet reported) is made, never lost.
TEST_F(NdMachine, AStoredButUnreportedAlarmIsReported)
{
    Module(0x02, 6052,
           {{Tbl::ND_Mod::LDD, 0b1},
            {Tbl::ND_Mod::LastData, 0},
            {Tbl::ND_Mod::Data, 1},
            {Tbl::ND_Mod::ND, 1},
            {Tbl::ND_Mod::LND, 1}});
    network.AddModule(0x02, 6052);
    network.Control(QStringLiteral("input 02 1 on"));
    InsertRow<Tbl::ND_Input>(db.Db(),
                             {{Tbl::ND_Input::Address, 2},
                              {Tbl::ND_Input::Input, 1},
                              {Tbl::ND_Input::CurrentState, 1},
                              {Tbl::ND_Input::LastState, 1},
                              {Tbl::ND_Input::DelaySecs, 0},
                              {Tbl::ND_Input::NC, false}});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), QStringList{"[KUV RCVALARM 02,2,1,A]"});
}

// 25 missed polls in a row: one module-failure alarm, never repeated, and no return to rest for
// it when the module answers again.
TEST_F(NdMachine, SilentModuleGivesOneFailureAlarm)
{
    Module(0x03, 6052, {{Tbl::ND_Mod::Locationcode, 300}});
    network.AddModule(0x03, 6052);
    ASSERT_TRUE(Round());
    network.Control(QStringLiteral("silent 03 on"));
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(Field(3, Tbl::ND_Mod::Error).toInt(), 24);
    EXPECT_TRUE(host.Sent(QStringLiteral("[KUV RCVALARM")).isEmpty());
    ASSERT_TRUE(Round());
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), QStringList{"[KUV RCVALARM 02,300,99,A]"});
    EXPECT_TRUE(host.log.contains(QStringLiteral("Send IP SysteemAlarm [KUV RCVALARM 02,300,99,A]")));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")).size(), 1);
    network.Control(QStringLiteral("silent 03 off"));
    ASSERT_TRUE(Round());
    EXPECT_EQ(Field(3, Tbl::ND_Mod::Error).toInt(), 0);
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")).size(), 1);
}

TEST_F(NdMachine, FailingModuleIsRemovedWhenAsked)
{
    host.removeFailing = true;
    Module(0x03, 6052, {{Tbl::ND_Mod::Error, 25}});
    Module(0x04, 6052);
    network.AddModule(0x04, 6052);
    InsertRow<Tbl::ND_Input>(db.Db(), {{Tbl::ND_Input::Address, 3}, {Tbl::ND_Input::Input, 1}});
    ASSERT_TRUE(Round());
    EXPECT_EQ(Field(3, Tbl::ND_Mod::Error).toString(), QStringLiteral("no row"));
    EXPECT_EQ(host.refreshes, 1);
    TTableOf<Tbl::ND_Input> inputs(&db.Db());
    inputs.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
    inputs.open();
    EXPECT_FALSE(inputs.findKey({3}));
    EXPECT_TRUE(inputs.findKey({4})) << "the other module is still polled";
}

// A new module at 00 or 01 gets the first address from 0A up above the addresses in use.
TEST_F(NdMachine, NewModuleAtZeroOrOneIsReaddressed)
{
    struct Case {
        const char *name;
        int at;
        QList<int> inUse;
        int expected;
    };
    const Case cases[] = {
        {"empty table", 0x00, {}, 0x0A},
        {"above the highest", 0x01, {0x0A, 0x0C}, 0x0D},
        {"low addresses do not count", 0x00, {0x02, 0x05}, 0x0A},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EmptyModules();
        network.Modules.clear();
        for (int a : c.inUse) {
            Module(a, 6052);
            network.AddModule(a, 6052);
        }
        network.AddModule(c.at, 6053);
        machine.Restart(M::kInit);
        ASSERT_TRUE(Round());
        ASSERT_TRUE(Round());
        EXPECT_EQ(network.Modules.count(c.at), 0u);
        EXPECT_EQ(network.Modules.count(c.expected), 1u);
        EXPECT_EQ(Field(c.expected, Tbl::ND_Mod::Model).toInt(), 6053);
        EXPECT_EQ(Field(c.expected, Tbl::ND_Mod::Locationcode).toInt(), c.expected);
    }
}

// A module found by the search at an address that another module uses as its location code has
// no row to go in: it is reported, and nothing is written into the other module's row.
TEST_F(NdMachine, AddressClashingWithALocationCodeIsReported)
{
    Module(0x14, 6052, {{Tbl::ND_Mod::Locationcode, 5}});
    network.AddModule(0x05, 6017);
    host.maxSearch = QStringLiteral("6");
    host.searchRequested = true;
    ASSERT_TRUE(StepUntil([this] { return !host.searchRequested; }));
    EXPECT_EQ(host.clashes, QList<int>{5});
    EXPECT_EQ(Field(0x14, Tbl::ND_Mod::Model).toInt(), 6052);
    EXPECT_EQ(Field(5, Tbl::ND_Mod::Model).toString(), QStringLiteral("no row"));
}

// A module at 00 is given an address past location codes in use, so it always gets a row.
TEST_F(NdMachine, NewAddressPassesLocationCodesInUse)
{
    Module(0x03, 6052, {{Tbl::ND_Mod::Locationcode, 10}});
    Module(0x04, 6052, {{Tbl::ND_Mod::Locationcode, 11}});
    network.AddModule(0x03, 6052);
    network.AddModule(0x04, 6052);
    network.AddModule(0x00, 6053);
    ASSERT_TRUE(Round());
    ASSERT_TRUE(Round());
    EXPECT_EQ(network.Modules.count(0x0C), 1u);
    EXPECT_EQ(Field(0x0C, Tbl::ND_Mod::Model).toInt(), 6053);
    EXPECT_EQ(Field(3, Tbl::ND_Mod::Model).toInt(), 6052);
    EXPECT_TRUE(host.clashes.isEmpty());
}

TEST_F(NdMachine, UnansweredScanAtOneEndsTheRound)
{
    ASSERT_TRUE(Round());
    EXPECT_EQ(Commands("$002"), 1);
    EXPECT_EQ(Commands("$012"), 1);
    EXPECT_EQ(Commands("$022"), 0);
}

TEST_F(NdMachine, GarbageAnswersAreNoReading)
{
    Module(0x02, 6053);
    network.AddModule(0x02, 6053);
    network.Control(QStringLiteral("garbage 02 on"));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Data).toInt(), 0);
    EXPECT_TRUE(host.Sent(QStringLiteral("[KUV RCVALARM 02,2,")).filter("A]").isEmpty());
    // Answers that start right but carry no hexadecimal data are no reading either: never "every
    // input active".
    network.Control(QStringLiteral("garbage 02 off"));
    machine.Comm().Attach(machine.PortNumber(), [this](const QByteArray &bytes) {
        if (bytes.startsWith("$026"))
            machine.Comm().Deliver(machine.PortNumber(), "!XYZW00\r");
        else
            network.Feed(bytes);
    });
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Data).toInt(), 0);
    EXPECT_TRUE(host.Sent(QStringLiteral("[KUV RCVALARM")).isEmpty());
}

TEST_F(NdMachine, WatchdogEverySixtySeconds)
{
    Module(0x02, 6052);
    network.AddModule(0x02, 6052);
    const QDateTime start = UtcNow();
    ASSERT_TRUE(StepUntil([&] { return start.secsTo(UtcNow()) >= 125; }, 100000));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV WD 09]")).size(), 3);
}

// The clock set back while the machine waits for an answer: the wait does not last an hour.
TEST_F(NdMachine, ClockSetBackDoesNotStallAWait)
{
    Module(0x02, 6052);
    network.AddModule(0x02, 6052);
    network.Control(QStringLiteral("silent 02 on"));
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kPollRead; }));
    clock.advanceSeconds(-3600);
    EXPECT_EQ(machine.NextDueMs(), 0) << "the wait counts as run out";
    EXPECT_TRUE(StepUntil([this] { return machine.State() != M::kPollRead; }, 10));
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Error).toInt(), 1);
}

// Each wait tells the network task what it has left, so the task sleeps it through: a round of an
// empty network from the start is the 1 s start, the scan's three waits of 100 ms and the 200 ms
// pause, and every other state is due at once.
TEST_F(NdMachine, EachWaitTellsWhatIsLeftOfIt)
{
    const struct {
        int state;
        int due;
    } expected[] = {
        {M::kStart, 1000}, {M::kScanStart, 0},  {M::kScanSend, 0}, {M::kScanRead, 100},  {M::kScanNext, 100},
        {M::kScanSend, 0}, {M::kScanRead, 100}, {M::kPause, 0},    {M::kPauseWait, 200}, {M::kIdle, 0},
    };
    const QDateTime start = UtcNow();
    for (const auto &e : expected) {
        SleepAndStep();
        EXPECT_EQ(machine.State(), e.state);
        EXPECT_EQ(machine.NextDueMs(), e.due) << "in state " << e.state;
    }
    EXPECT_EQ(start.msecsTo(UtcNow()), 1000 + 3 * 100 + 200);
    // Part of a wait gone: the rest is left.
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kScanRead; }));
    clock.advance(40);
    EXPECT_EQ(machine.NextDueMs(), 60);
}

// A module's answer that comes during the wait wakes the program, and is due at once while its
// bytes wait to be read; a part of it leaves the rest of the time-out to run.
TEST_F(NdMachine, AnAnswerWakesTheHostAndIsTakenBeforeTheTimeOut)
{
    Module(0x02, 6052);
    network.AddModule(0x02, 6052);
    QByteArray held; // what the module answers, held back until the test lets it come
    network.Send = [&](const QByteArray &bytes) { held += bytes; };
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kPollRead; }));
    ASSERT_EQ(held, QByteArray("!0000\r"));
    held.clear();
    EXPECT_EQ(machine.NextDueMs(), 1500);
    clock.advance(700);
    EXPECT_EQ(machine.NextDueMs(), 800);
    const int wakes = host.wakes;
    machine.Comm().Deliver(machine.PortNumber(), "!00");
    EXPECT_EQ(host.wakes, wakes + 1);
    EXPECT_EQ(machine.NextDueMs(), 0);
    machine.Step();
    EXPECT_EQ(machine.State(), M::kPollRead) << "half an answer is no answer yet";
    EXPECT_EQ(machine.NextDueMs(), 800);
    machine.Comm().Deliver(machine.PortNumber(), "00\r");
    EXPECT_EQ(host.wakes, wakes + 2);
    EXPECT_EQ(machine.NextDueMs(), 0);
    machine.Step();
    EXPECT_EQ(machine.State(), M::kEvaluate);
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Error).toInt(), 0);
}

// A line that is no answer is dropped and the machine reads on: what came behind it is due at once.
TEST_F(NdMachine, WhatWaitsBehindADroppedLineIsDueAtOnce)
{
    Module(0x02, 6052);
    network.AddModule(0x02, 6052);
    network.Send = [](const QByteArray &) {};
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kPollRead; }));
    machine.Comm().Deliver(machine.PortNumber(), "?02\r!0400\r");
    machine.Step();
    EXPECT_EQ(machine.State(), M::kPollRead);
    EXPECT_EQ(machine.NextDueMs(), 0);
    machine.Step();
    EXPECT_EQ(machine.State(), M::kEvaluate);
    EXPECT_EQ(Field(2, Tbl::ND_Mod::ND).toInt(), 4);
}

// Slept through, a silent module's poll ends at its time-out exactly and a round of thirty modules
// takes one step per state: no step is spent looking at a wait that has not run out.
TEST_F(NdMachine, SleptThroughTheWaitsARoundTakesOneStepPerStateAndNoLonger)
{
    constexpr int kModules = 30;
    for (int a = 2; a < 2 + kModules; ++a) {
        Module(a, 6053);
        network.AddModule(a, 6053);
    }
    network.Control(QStringLiteral("silent 1F on"));
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kPauseWait; }));
    ASSERT_TRUE(Round()); // the inputs' rows exist and the watchdog has gone
    const QDateTime start = UtcNow();
    int steps = 0;
    int pollWait = -1;
    do {
        if (machine.State() == M::kPollRead && machine.NextDueMs() > 0)
            pollWait = machine.NextDueMs();
        SleepAndStep();
        ++steps;
    } while (machine.State() != M::kPauseWait && steps < 10000);
    EXPECT_EQ(pollWait, 1500) << "only the silent module's poll waits";
    // The pause's end and the idle state, four states a module (send, read, evaluate, next), the
    // scan of 0 and 1 with its pause, and the pause's start. (The silent module is the last one:
    // the scan and the pause are the quiet kept after it before the next poll.)
    EXPECT_EQ(steps, 2 + 4 * kModules + 6 + 1);
    EXPECT_EQ(start.msecsTo(UtcNow()), 200 + 1500 + 3 * 100);
    EXPECT_EQ(Field(0x1F, Tbl::ND_Mod::Error).toInt(), 3);
}

TEST_F(NdMachine, PortThatWillNotOpenIsAPortError)
{
    machine.ClosePort();
    Step();
    EXPECT_EQ(machine.State(), M::kPortError);
    EXPECT_EQ(host.panels.value(1), QStringLiteral("Comport error"));
    EXPECT_TRUE(host.log.contains(QStringLiteral("Error opening port: com1")));
    Step();
    Step();
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV WD")).size(), 1);
}

// A module removed in the window while the machine stands on it: the round goes on with the
// others and the machine does not hang on the row that went.
TEST_F(NdMachine, ModuleRemovedMeanwhileDoesNotStopThePolling)
{
    for (int a : {2, 3, 4}) {
        Module(a, 6052);
        network.AddModule(a, 6052);
    }
    ASSERT_TRUE(Round());
    for (const int removedAt : {M::kPollSend, M::kPollRead, M::kEvaluate}) {
        SCOPED_TRACE(removedAt);
        ASSERT_TRUE(
            StepUntil([&] { return machine.State() == removedAt && Commands("$036") > 0 && sent.endsWith("$036\r"); }));
        {
            TTableOf<Tbl::ND_Mod> t(&db.Db());
            t.setIndexName(Tbl::ND_Mod::Indexes::Dupline);
            t.open();
            if (t.findKey({3}))
                t.deleteRecord();
        }
        network.Control(QStringLiteral("input 04 2 on"));
        const int before = Commands("$046");
        for (int i = 0; i < 3; ++i)
            ASSERT_NO_THROW(ASSERT_TRUE(Round()));
        EXPECT_GE(Commands("$046"), before + 3);
        Module(3, 6052);
        network.Control(QStringLiteral("input 04 2 off"));
    }
}

// The log's size is looked at once, on the 600th round after the machine started.
TEST_F(NdMachine, LogSizeIsCheckedOnceAfterSixHundredRounds)
{
    for (int i = 0; i < 598; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(host.rotations, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(host.rotations, 1);
}

TEST_F(NdMachine, EditSettingsAtThePauseHoldsTheMachine)
{
    ASSERT_TRUE(Round());
    host.editSettings = true;
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kHold; }, 100));
    host.searchRequested = true;
    Step();
    EXPECT_EQ(machine.State(), M::kSearchStart);
}

// ---- A store that refuses every write, as a full disk does -----------------------------------

class NdMachineStoreRefused : public NdMachine {
protected:
    void RefuseWrites(bool on)
    {
        ASSERT_EQ(sqlite3_exec(db.Db().handle(), on ? "PRAGMA query_only=1" : "PRAGMA query_only=0", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }
    bool Rounds(int n)
    {
        for (int i = 0; i < n; ++i)
            if (!Round())
                return false;
        return true;
    }
    int Failures() const { return int(host.storeEvents.filter(QRegularExpression(": failed ")).size()); }
};

// Polls, watchdogs and the report of a module that falls silent go on while no row can be
// written; what was counted meanwhile is stored once the store takes writes again.
TEST_F(NdMachineStoreRefused, PollingWatchdogsAndAModuleFailureGoOn)
{
    network.AddModule(0x02, 6053);
    network.AddModule(0x03, 6053);
    Module(2, 6053);
    Module(3, 6053);
    ASSERT_TRUE(Rounds(2));
    RefuseWrites(true);
    network.Control(QStringLiteral("silent 03 on"));
    host.lines.clear();
    const int polls = Commands("$026");
    ASSERT_TRUE(Rounds(45));
    EXPECT_GE(Commands("$026") - polls, 45);
    EXPECT_GE(host.Sent(QStringLiteral("[KUV WD 09]")).size(), 1) << "45 rounds of a 1.5 s miss each: over a minute";
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,3,99,A]")).size(), 1);
    EXPECT_GE(Failures(), 1);
    EXPECT_EQ(Field(3, Tbl::ND_Mod::Error).toInt(), 0) << "nothing stored yet";

    RefuseWrites(false);
    ASSERT_TRUE(Rounds(1));
    EXPECT_GE(Field(3, Tbl::ND_Mod::Error).toInt(), M::kFailedPolls);
    EXPECT_TRUE(host.storeEvents.contains(QStringLiteral("ND_Mod.DB: works")));
    ASSERT_TRUE(Rounds(3));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,3,99,A]")).size(), 1);
}

// A report whose row cannot be stored counts as made: it is not sent again every round.
TEST_F(NdMachineStoreRefused, AReportIsNotRepeatedWhileItsRowCannotBeStored)
{
    network.AddModule(0x02, 6053);
    Module(2, 6053);
    ASSERT_TRUE(Rounds(2));
    network.Control(QStringLiteral("input 02 1 on"));
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kReport; }));
    RefuseWrites(true);
    ASSERT_TRUE(Rounds(10));
    const QString alarm = QStringLiteral("[KUV RCVALARM 02,2,1,A]");
    EXPECT_EQ(host.Sent(alarm).size(), 1);
    EXPECT_EQ(Field(2, Tbl::ND_Mod::LastData).toInt(), 0);

    RefuseWrites(false);
    ASSERT_TRUE(Rounds(2));
    EXPECT_EQ(Field(2, Tbl::ND_Mod::LastData).toInt(), 1);
    EXPECT_EQ(host.Sent(alarm).size(), 1);
    network.Control(QStringLiteral("input 02 1 off"));
    ASSERT_TRUE(Rounds(8));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,2,1,")),
              QStringList({alarm, QStringLiteral("[KUV RCVALARM 02,2,1,R]")}));
}

// An input that changes while nothing can be stored is reported once the store writes again.
TEST_F(NdMachineStoreRefused, AChangeMadeMeanwhileIsReportedWhenItCanBe)
{
    network.AddModule(0x02, 6053);
    Module(2, 6053);
    ASSERT_TRUE(Rounds(2));
    RefuseWrites(true);
    network.Control(QStringLiteral("input 02 2 on"));
    ASSERT_TRUE(Rounds(8));
    RefuseWrites(false);
    ASSERT_TRUE(Rounds(8));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,2,2,")), QStringList({"[KUV RCVALARM 02,2,2,A]"}));
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Data).toInt(), 2);
}

// While nothing can be stored every change of an input is reported as it comes: one that goes on
// and off again, and one that goes on and stays; the input rows hold it all once the store
// writes again, and nothing is reported twice.
TEST_F(NdMachineStoreRefused, ChangesAreReportedWhileNothingCanBeStoredAndStoredAfterwards)
{
    network.AddModule(0x02, 6053);
    Module(2, 6053);
    ASSERT_TRUE(Rounds(2));
    RefuseWrites(true);
    network.Control(QStringLiteral("input 02 1 on"));
    ASSERT_TRUE(Rounds(6));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,2,1,")), QStringList({"[KUV RCVALARM 02,2,1,A]"}));
    network.Control(QStringLiteral("input 02 1 off"));
    network.Control(QStringLiteral("input 02 2 on"));
    ASSERT_TRUE(Rounds(6));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,2,1,")),
              QStringList({"[KUV RCVALARM 02,2,1,A]", "[KUV RCVALARM 02,2,1,R]"}));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,2,2,")), QStringList({"[KUV RCVALARM 02,2,2,A]"}));
    EXPECT_EQ(Field(2, Tbl::ND_Mod::LastData).toInt(), 0) << "nothing stored yet";
    EXPECT_GE(Failures(), 1);

    RefuseWrites(false);
    ASSERT_TRUE(Rounds(4));
    EXPECT_EQ(Field(2, Tbl::ND_Mod::LastData).toInt(), 0b10);
    TTableOf<Tbl::ND_Input> inputs(&db.Db());
    inputs.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
    inputs.open();
    ASSERT_TRUE(inputs.findKey({2, 1}));
    EXPECT_EQ(inputs.value(Tbl::ND_Input::LastState).toInt(), 0);
    ASSERT_TRUE(inputs.findKey({2, 2}));
    EXPECT_EQ(inputs.value(Tbl::ND_Input::LastState).toInt(), 1);
    EXPECT_EQ(inputs.value(Tbl::ND_Input::CurrentState).toInt(), 1);
    ASSERT_TRUE(Rounds(4));
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,2,")),
              QStringList({"[KUV RCVALARM 02,2,1,A]", "[KUV RCVALARM 02,2,1,R]", "[KUV RCVALARM 02,2,2,A]"}));
}

// A module that answers just after its poll's window, the last one polled before the scan: its
// late "!FFFF00" is no new module at FF (no row, no new address for FF on the bus, no failure of a
// location that does not exist). It counts as silent, and its own failure alarm is the only line.
TEST_F(NdMachine, ALateAnswerBeforeTheScanIsNoNewModule)
{
    for (const int lateMs : {1510, 1550, 1600, 1690, 1900}) {
        SCOPED_TRACE(lateMs);
        EmptyModules();
        network.Modules.clear();
        host.lines.clear();
        sent.clear();
        late.clear();
        Module(0x02, 6053);
        network.AddModule(0x02, 6053);
        network.Control(QStringLiteral("late 02 %1").arg(lateMs));
        machine.Restart(M::kInit);
        for (int i = 0; i < M::kFailedPolls + 2; ++i)
            ASSERT_TRUE(Round());
        EXPECT_EQ(sent.count("%FF"), 0);
        EXPECT_EQ(sent.count("%"), 0) << "no module is given a new address";
        TTable t(&db.Db(), Tbl::ND_Mod::Table);
        t.open();
        EXPECT_EQ(t.recordCount(), 1);
        EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), QStringList{"[KUV RCVALARM 02,2,99,A]"});
    }
}

// One module's late answer is never another module's reading: the late module beside a slower
// but punctual one (its answer would come after the late one) gives no alarm at the other's
// location, and the other's own alarm is sent.
TEST_F(NdMachine, ALateAnswerIsNeverTheNextModulesReading)
{
    Module(0x02, 6053, {{Tbl::ND_Mod::Locationcode, 200}});
    Module(0x03, 6053, {{Tbl::ND_Mod::Locationcode, 300}});
    network.AddModule(0x02, 6053);
    network.AddModule(0x03, 6053);
    network.Control(QStringLiteral("late 03 100")); // within its window
    ASSERT_TRUE(Round());
    ASSERT_TRUE(Round());
    network.Control(QStringLiteral("late 02 1550"));
    network.Control(QStringLiteral("input 02 1 on")); // what the late module says: "!FFFE00"
    network.Control(QStringLiteral("input 03 2 on"));
    for (int i = 0; i < M::kFailedPolls + 2; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,300,")), QStringList{"[KUV RCVALARM 02,300,2,A]"});
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM 02,200,")), QStringList{"[KUV RCVALARM 02,200,99,A]"});
    EXPECT_EQ(Field(3, Tbl::ND_Mod::Data).toInt(), 0b10);
    EXPECT_EQ(Field(3, Tbl::ND_Mod::Error).toInt(), 0);
}

// After a command that went unanswered the next poll waits until the bus has been quiet for a
// while; what comes meanwhile makes the wait start again, and is thrown away.
TEST_F(NdMachine, APollAfterAnUnansweredCommandWaitsForAQuietBus)
{
    Module(0x02, 6052);
    Module(0x03, 6052);
    network.AddModule(0x03, 6052);
    ASSERT_TRUE(Round());
    network.Send = [](const QByteArray &) {}; // the test answers by hand
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kPollRead && sent.endsWith("$026\r"); }));
    clock.advance(1500);
    machine.Step(); // the time-out
    ASSERT_TRUE(StepUntil([this] { return machine.State() == M::kPollSend; }, 5));
    machine.Step();
    EXPECT_EQ(machine.State(), M::kPollSend);
    EXPECT_GT(machine.NextDueMs(), 0);
    clock.advance(150);
    machine.Comm().Deliver(machine.PortNumber(), "!FF00\r"); // module 02's answer, late
    machine.Step();
    EXPECT_EQ(machine.State(), M::kPollSend);
    EXPECT_EQ(machine.NextDueMs(), M::kSettleMs) << "the quiet starts again with the late bytes";
    clock.advance(M::kSettleMs);
    machine.Step();
    EXPECT_EQ(machine.State(), M::kPollRead);
    EXPECT_TRUE(sent.endsWith("$036\r"));
    machine.Comm().Deliver(machine.PortNumber(), "!0100\r");
    machine.Step();
    EXPECT_EQ(machine.State(), M::kEvaluate);
    EXPECT_EQ(Field(3, Tbl::ND_Mod::ND).toInt(), 1) << "its own answer, not the late \"!FF00\"";
}

// A scan or search counts only the configuration answer of the address it asked; a poll only an
// answer in its model's form.
TEST(NdAnswers, AnAnswerIsTakenOnlyForTheCommandItBelongsTo)
{
    struct Case {
        const char *reply;
        int address;
        bool configuration;
    } configurations[] = {
        {"!00400600\r", 0x00, true}, {"!01080600\r", 0x01, true},
        {"!0a400600\r", 0x0A, true}, {"!00400600\r", 0x01, false},
        {"!FFFF00\r", 0xFF, false},  {"!FFFE00\r", 0x00, false},
        {"!0000\r", 0x00, false},    {"!00400600X\r", 0x00, false},
        {"?00\r", 0x00, false},      {"!00ZZ0600\r", 0x00, false},
        {"", 0x00, false},
    };
    for (const Case &c : configurations)
        EXPECT_EQ(M::IsConfigurationOf(c.reply, c.address), c.configuration) << c.reply << " of " << c.address;
    struct ReadingCase {
        const char *reply;
        int model;
        bool reading;
    } readings[] = {
        {"!FFFE00\r", 6053, true},
        {"!0400\r", 6052, true},
        {">+00.000+12.500-03.000\r", 6017, true},
        {"!FFFE00\r", 6017, false},
        {">+00.000+12.500\r", 6053, false},
        {"!XYZW00\r", 6053, false},
        {"!\r", 6052, false},
        {"?02\r", 6052, false},
        {"!anything\r", 0, true},
    };
    for (const ReadingCase &c : readings)
        EXPECT_EQ(M::IsReadingOf(c.reply, c.model), c.reading) << c.reply << " of " << c.model;
}

// A row made for a module holds Data 256 until a reading has been taken: "never read", not input 9
// of a 6053 in alarm, whether the module stays silent or answers.
TEST_F(NdMachine, DataNeverReadRaisesNoInputAlarm)
{
    struct Case {
        const char *name;
        const char *control; // "" for a silent module
        QStringList expected;
    } cases[] = {
        {"silent", "", {"[KUV RCVALARM 02,2,99,A]"}},
        {"answering", "input 02 1 on", {"[KUV RCVALARM 02,2,1,A]"}},
        {"answering at rest", "input 02 1 off", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        Module(0x02, 6053, {{Tbl::ND_Mod::Data, 256}});
        network.AddModule(0x02, 6053);
        if (QByteArray(c.control).isEmpty())
            network.Control(QStringLiteral("silent 02 on"));
        else
            network.Control(QString::fromLatin1(c.control));
        machine.Restart(M::kInit);
        for (int i = 0; i < M::kFailedPolls + 2; ++i)
            ASSERT_TRUE(Round());
        EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), c.expected);
    }
}

// A module row made by hand leaves the machine's own fields empty: an empty field counts as 0, as
// in a row that holds zeros, for the reading, the debounce, the masks and the failed polls alike.
TEST_F(NdMachine, EmptyModuleFieldsCountAsZero)
{
    using F = Tbl::ND_Mod;
    struct Case {
        const char *name;
        bool empty; // only the address, location code and model are filled in
        const char *control; // "" for a silent module
        QStringList expected;
        int error, ldd, lastData;
    } cases[] = {
        {"empty, into alarm", true, "input 02 1 on", {"[KUV RCVALARM 02,2,1,A]"}, 0, 1, 1},
        {"zeros, into alarm", false, "input 02 1 on", {"[KUV RCVALARM 02,2,1,A]"}, 0, 1, 1},
        {"empty, at rest", true, "input 02 1 off", {}, 0, 0, 0},
        {"empty, silent", true, "", {"[KUV RCVALARM 02,2,99,A]"}, M::kFailedPolls, 0, 0},
        {"zeros, silent", false, "", {"[KUV RCVALARM 02,2,99,A]"}, M::kFailedPolls, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        if (c.empty)
            InsertRow<F>(db.Db(), {{F::Address, 2}, {F::Locationcode, 2}, {F::Model, 6053}});
        else
            Module(0x02, 6053, {{F::Repeat, 0}});
        network.AddModule(0x02, 6053);
        if (QByteArray(c.control).isEmpty())
            network.Control(QStringLiteral("silent 02 on"));
        else
            network.Control(QString::fromLatin1(c.control));
        machine.Restart(M::kInit);
        for (int i = 0; i < M::kFailedPolls + 2; ++i)
            ASSERT_TRUE(Round());
        EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), c.expected);
        EXPECT_EQ(Field(2, F::Error).toInt(), c.error);
        EXPECT_EQ(Field(2, F::LDD).toInt(), c.ldd);
        EXPECT_EQ(Field(2, F::LastData).toInt(), c.lastData);
    }
}

// A row whose Data 256 was read (input 9 of a 6053 closed) keeps it: only a row nothing was read
// into is taken as never read.
TEST_F(NdMachine, Input9ReadIsKeptWhenTheModuleFallsSilent)
{
    Module(0x02, 6053);
    network.AddModule(0x02, 6053);
    network.Control(QStringLiteral("input 02 9 on"));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Round());
    ASSERT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")), QStringList{"[KUV RCVALARM 02,2,9,A]"});
    ASSERT_EQ(Field(2, Tbl::ND_Mod::Data).toInt(), 256);
    network.Control(QStringLiteral("silent 02 on"));
    for (int i = 0; i < M::kFailedPolls + 1; ++i)
        ASSERT_TRUE(Round());
    EXPECT_EQ(Field(2, Tbl::ND_Mod::Data).toInt(), 256);
    EXPECT_EQ(host.Sent(QStringLiteral("[KUV RCVALARM")),
              (QStringList{"[KUV RCVALARM 02,2,9,A]", "[KUV RCVALARM 02,2,99,A]"}));
}

} // namespace
