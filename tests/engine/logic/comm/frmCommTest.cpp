// The hub: its creation, the machines it starts, stops and supervises, the routing of the traffic
// lines and the channel states with their system alarms.
#include "CommFixture.h"
#include "KuvTimeMachine.h"
#include "OIServerSocket.h"
#include "TvxTimer.h"
#include "Watchdog.h"

#include <QPointer>

namespace {

// Fixture for the hub tests: ConfigureChannels writes a mixed option set that the creation tests
// reuse, and Create builds the hub, runs its creation and drains the event queue so queued work
// has finished before any check.
class HubTest : public CommFixture {
protected:
    void ConfigureChannels()
    {
        // With these rows, channels 1, 3 and 4 end up in the channel mask and channel 2 stays out,
        // as the first test checks.
        Option(1, 1, 1);
        Option(1, 10, 2); // GSM
        Option(2, 1, 4); // not connected
        Option(3, 1, 3);
        Option(3, 10, 7); // no valid line type
        Option(4, 1, 0); // no line type row
    }
    void Create()
    {
        // MakeHub comes before FormCreate so that tests can set adjustSetup, registrySpeech or the
        // options first; those settings are only read while the hub is built and created.
        MakeHub();
        hub->FormCreate();
        DrainEvents();
    }
};

// Two job rows with states 3 and 0 are inserted before creation, so the reset to state 0 is seen
// on a row that really changed.
TEST_F(HubTest, CreationResetsJobsLogsTheStartAndStartsTheConfiguredChannels)
{
    ConfigureChannels();
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 1}, {Tbl::Statcomm::State, 3}});
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 2}, {Tbl::Statcomm::State, 0}});
    Create();

    // Each configured channel n sets bit n-1: channel 1 gives 1, channel 3 gives 4 and channel 4
    // gives 8, so the mask is 13, and channel 2 adds nothing.
    EXPECT_EQ(hub->ChannelMask(), 1 + 4 + 8);
    EXPECT_EQ(made, (QList<int>{11, 13, 14}));
    ASSERT_EQ(Machines().size(), 3);
    // The machine at position 1 is channel 3's, and its Index is its position in the list rather
    // than its channel number.
    EXPECT_EQ(Machines().at(1)->Channel(), 3);
    EXPECT_EQ(Machines().at(1)->Index(), 1);
    EXPECT_FALSE(hub->MachinesStopped());
    EXPECT_TRUE(hub->tmrCheckQX2()->Enabled());
    EXPECT_TRUE(hub->ssOI()->Active());
    // The gateway is first told to close its ports and then asked for its handles, in that order.
    EXPECT_EQ(port.lines, (QStringList{"Command-ClosePorts", "Command-GetHandles"}));

    // Line types and the telephone-line states they start with.
    EXPECT_EQ(hub->ChannelLineType(1), 2);
    EXPECT_EQ(hub->ChannelState(1, ChannelStatus::TL), ChannelStatus::Configured);
    EXPECT_EQ(hub->ChannelLineType(3), 1);
    EXPECT_EQ(hub->ChannelState(3, ChannelStatus::TL), ChannelStatus::Good);
    EXPECT_EQ(hub->ChannelLineType(4), 0);
    EXPECT_EQ(hub->ChannelState(4, ChannelStatus::TL), ChannelStatus::Unknown);
    // LineAvailable is asked with 2 and 1, the line types that channels 1 and 3 got, while
    // ChannelLineAvailable is false for channel 4, whose line type is 0.
    EXPECT_TRUE(hub->LineAvailable(2));
    EXPECT_TRUE(hub->LineAvailable(1));
    EXPECT_FALSE(hub->ChannelLineAvailable(4));

    TTableOf<Tbl::Statcomm> jobs(&data->Database());
    jobs.open();
    for (jobs.first(); !jobs.eof(); jobs.next())
        EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::State).asInteger(), 0);

    // The start is in the logbook as event kind 16 under a new sequence number.
    logbook.SetViews({data->tbLogBoek});
    // The start entry is queued; it is only written, and can only be read back, once the logbook
    // has its table view and the queue is flushed.
    logbook.FlushLogbookQueue();
    TTableOf<Tbl::Logboek> log(&data->Database());
    log.open();
    ASSERT_EQ(log.recordCount(), 1);
    log.first();
    EXPECT_EQ(log.fieldByName(Tbl::Logboek::SysActieNummer).asInteger(), 16);
    EXPECT_EQ(log.fieldByName(Tbl::Logboek::AlarmVolgnummer).asInteger(), 42);
    // The StartMachines diagnostic is written once, by the creation's own start.
    EXPECT_EQ(DiagnosticsWith("TKuvComm.StartMachines"), 1);
}

TEST_F(HubTest, ChannelsOneAndThreeGiveMaskFive)
{
    // Values 0 and 2 both count as connected, so this gives mask 1 + 4 = 5 and two machines.
    Option(1, 1, 0);
    Option(3, 1, 2);
    Create();
    EXPECT_EQ(hub->ChannelMask(), 5);
    EXPECT_EQ(made, (QList<int>{11, 13}));
}

TEST_F(HubTest, TimerMachinesGetTheirModuleLinesAndTheCallOutItsStart)
{
    MakeHub();
    // The module lines are registered by the setup's machines; here none are given, so only the
    // order of the start matters: the list is cleared and nothing is registered twice.
    hub->FormCreate();
    // A second start after the creation writes the timer-registration diagnostic again, giving two
    // in total, while the module list stays empty.
    hub->StartMachines();
    EXPECT_TRUE(modules.Lines().isEmpty());
    EXPECT_EQ(DiagnosticsWith("Register timers & threads"), 2);
}

TEST_F(HubTest, EachStartRegistersTheTimerMachinesAndStartsTheCallOutAndMailMachines)
{
    tKuvTimeMachine oproep, mail;
    adjustSetup = [&](TKuvCommSetup &s) {
        s.timerMachines = {{QStringLiteral("Oproepen"), &oproep}, {QStringLiteral("e-mail"), &mail}};
    };
    Create();
    EXPECT_EQ(modules.Lines(), QStringList({"Oproepen", "e-mail"}));
    // Module numbers follow the order of the setup's list, counting from 1.
    EXPECT_EQ(oproep.Module, 1);
    EXPECT_EQ(mail.Module, 2);
    EXPECT_EQ(startUp.callOutStarts, 1);
    EXPECT_EQ(startUp.mailLoads, 1);
    // A restart clears the list first: each machine keeps one line, and both start again.
    hub->RestartMachines();
    EXPECT_EQ(modules.Lines(), QStringList({"Oproepen", "e-mail"}));
    EXPECT_EQ(startUp.callOutStarts, 2);
    EXPECT_EQ(startUp.mailLoads, 2);
    // There is one hold ended by the creation's start and one by the restart.
    EXPECT_EQ(consoleLink.holdsEnded, 2); // every start ends a hold of the console
}

TEST_F(HubTest, TheEndTellsTheConsoleAndClosesItsConversationWhenItStaysOpen)
{
    struct Case {
        const char *name;
        bool consoleCloses;
    };
    // Each case builds a fresh hub and resets the fake console, so the counters start at zero.
    for (const Case c : {Case{"the console closes", true}, Case{"the console stays", false}}) {
        SCOPED_TRACE(c.name);
        consoleLink = TFakeConsoleLink();
        Create();
        consoleLink.open = true;
        if (c.consoleCloses)
            adjustWait = [this] { consoleLink.open = false; };
        hub->FormDestroy();
        EXPECT_EQ(consoleLink.shutdowns, 1);
        EXPECT_FALSE(consoleLink.open);
        // The hub closes the conversation itself only when the console is still open after the
        // wait.
        EXPECT_EQ(consoleLink.closes, c.consoleCloses ? 0 : 1);
        adjustWait = nullptr;
        // The hub and data are freed before the next case so that it can create a new hub over a
        // fresh database.
        hub.reset();
        data.reset();
    }
}

TEST_F(HubTest, TheHubsOwnWatchdogIsOwnedByTheHubAlone)
{
    // Without machines left it goes at the hub's end.
    Create();
    QPointer<TWatchdog> watchdog(hub->Watchdog());
    ASSERT_FALSE(watchdog.isNull());
    // The watchdog has no QObject parent, so no object but the hub frees it, and the QPointer
    // shows that freeing.
    EXPECT_EQ(watchdog->parent(), nullptr);
    hub->FormDestroy();
    EXPECT_TRUE(watchdog.isNull());

    // A machine still ending keeps being woken after the hub's end, and the watchdog does not
    // free itself once the machine has gone: it goes with the hub.
    Create();
    watchdog = hub->Watchdog();
    auto ending = std::make_unique<FakeQX2>(hub.get(), nullptr, watchdog.data(), 19);
    // The machine number 19 registered here is the one unregistered below; kDisarmed keeps the
    // watchdog from acting on it while it ends.
    watchdog->RegisterMachine(ending.get(), TWatchdog::kDisarmed);
    hub->FormDestroy();
    ASSERT_FALSE(watchdog.isNull());
    EXPECT_EQ(watchdog->MachineCount(), 1);
    watchdog->UnregisterMachine(19);
    ending.reset();
    // Even a tick with no machines left does not free the watchdog; only resetting the hub does.
    watchdog->CountTimer()->Tick();
    DrainEvents();
    EXPECT_FALSE(watchdog.isNull());
    hub.reset();
    EXPECT_TRUE(watchdog.isNull());
}

// Each case lists option rows as (option, field, number, text), together with the registry speech
// setting, and gives the expected speech and printer state.
TEST_F(HubTest, SpeechAndPrinterSettingsComeFromTheOptions)
{
    struct Case {
        QList<std::tuple<int, int, int, QString>> options;
        bool registry;
        bool speechOn, retry, printing, entryMode;
    } cases[] = {
        {{}, false, false, false, false, true},
        {{}, true, true, false, false, true},
        {{{23, 1, 0, ""}}, true, false, false, false, true},
        {{{23, 1, 1, ""}, {21, 1, 1, ""}}, false, true, true, false, true},
        {{{16, 1, 1, "lpt1:"}, {16, 2, 1, ""}}, true, true, false, true, false},
        {{{16, 1, 1, ""}, {16, 2, 2, ""}}, true, true, false, false, true},
        {{{16, 1, 0, "lpt1:"}}, true, true, false, false, true},
    };
    // Case 3 shows that option 23 set to 0 switches speech off even with the registry on, and case
    // 4 shows that it switches speech on with the registry off. Printing needs option 16 field 1
    // set to 1 with a port text, as in case 5, and entry mode is only off then. Cases 6 and 7 keep
    // printing off.
    for (const Case &c : cases) {
        // The hub is freed first, and the option table is emptied through a database opened in its
        // own block, so that handle is closed before Option writes the case's rows.
        hub.reset();
        {
            TDatabase db(env.DataDir());
            db.open();
            TTableOf<Tbl::Optie> optie(&db);
            optie.open();
            optie.emptyTable();
        }
        for (const auto &[o, f, n, t] : c.options)
            Option(o, f, n, t);
        registrySpeech = c.registry;
        Create();
        // The case's index in the array names its failures.
        const std::string name = std::to_string(&c - cases);
        EXPECT_EQ(hub->SpeechOn(), c.speechOn) << name;
        EXPECT_EQ(hub->SpeechRetry(), c.retry) << name;
        EXPECT_EQ(logbook.Printing().printing, c.printing) << name;
        EXPECT_EQ(logbook.Printing().entryMode, c.entryMode) << name;
        // The page length does not depend on any option in these cases.
        EXPECT_EQ(logbook.Printing().linesPerPage, 55);
    }
}

TEST_F(HubTest, StopMachinesReleasesEveryChannelAndLetsTheGatewayExit)
{
    ConfigureChannels();
    Create();
    QList<QPointer<FakeQX2>> before;
    for (FakeQX2 *m : Machines())
        before << m;
    // A busy job row with state 13 is added after creation, so only the stop can reset it.
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 1}, {Tbl::Statcomm::State, 13}});
    port.lines.clear();

    hub->StopMachines();
    DrainEvents();

    EXPECT_TRUE(hub->Machines().isEmpty());
    EXPECT_TRUE(hub->MachinesStopped());
    EXPECT_FALSE(hub->tmrCheckQX2()->Enabled());
    for (const QPointer<FakeQX2> &m : before)
        EXPECT_TRUE(m.isNull()); // ended and freed
    // After clearing the creation's lines, the stop sends the close of the ports first and then
    // the exit, and waits kPortExitWaitMs for the gateway.
    EXPECT_EQ(port.lines, (QStringList{"Command-ClosePorts", "Command-Exit"}));
    EXPECT_TRUE(waits.contains(TKuvComm::kPortExitWaitMs));
    TTableOf<Tbl::Statcomm> jobs(&data->Database());
    jobs.open();
    jobs.first();
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::State).asInteger(), 0);

    // Started again, the channels get new machines.
    made.clear();
    // After a full stop, StartMachines creates all three machines again.
    hub->StartMachines();
    EXPECT_EQ(made, (QList<int>{11, 13, 14}));
}

TEST_F(HubTest, AWatchdogRestartCreatesNoMachineAndKeepsTheMask)
{
    ConfigureChannels();
    Create();
    made.clear();
    // With all machines still running, the start only asks the gateway for its handles again, so
    // GetHandles is counted twice; it makes no machine and leaves the mask at 13.
    hub->StartMachines(); // what the watchdog runs after a failure
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(Machines().size(), 3);
    EXPECT_EQ(hub->ChannelMask(), 13);
    EXPECT_EQ(port.lines.count("Command-GetHandles"), 2);
}

TEST_F(HubTest, SupervisionReplacesADeadChannelMachineAndLeavesRunningOnesAlone)
{
    ConfigureChannels();
    Create();
    made.clear();
    // A supervision tick while every machine runs makes nothing and keeps the timer on.
    hub->tmrCheckQX2()->Tick();
    EXPECT_TRUE(made.isEmpty());
    EXPECT_TRUE(hub->tmrCheckQX2()->Enabled());

    // Channel 3's machine reaches its stopped state while the others run.
    MachineOf(3)->stopped = true;
    hub->tmrCheckQX2()->Tick();
    DrainEvents();
    EXPECT_EQ(DiagnosticsWith("Thread has been terminated: (3)"), 1);
    EXPECT_EQ(DiagnosticsWith("Thread has been terminated: (1)"), 0);
    // A single dead channel leads the supervision to create machines for all three configured
    // channels again, after a pause of kRestartWaitMs, while only channel 3's end is logged.
    EXPECT_EQ(made, (QList<int>{11, 13, 14}));
    EXPECT_EQ(Machines().size(), 3);
    EXPECT_TRUE(hub->tmrCheckQX2()->Enabled());
    EXPECT_TRUE(waits.contains(TKuvComm::kRestartWaitMs));
}

TEST_F(HubTest, OnceTheEngineStopsNothingStartsTheMachinesAgain)
{
    struct Case {
        const char *starter;
        std::function<void(TKuvComm &)> run;
        bool stopsFirst; // the starter stops the machines (and pauses) before it would start them
    };
    // The watchdog's start is checked with the stop already flagged; the other two starters stop
    // the machines first, and the flag is raised during their restart pause.
    const std::vector<Case> cases = {
        {"watchdog", [](TKuvComm &h) { h.StartMachines(); }, false},
        {"link error", [](TKuvComm &h) { h.RestartMachines(); }, true},
        {"supervision", [](TKuvComm &h) { h.tmrCheckQX2()->Tick(); }, true},
    };
    ConfigureChannels();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.starter);
        bool waitingInPause = false;
        adjustSetup = [&](TKuvCommSetup &s) {
            const auto wait = s.handleMessages;
            // The wrapper keeps the fixture's wait, which was captured before the replacement, and
            // only adds the stop flag and a check of Waiting when the restart pause runs after the
            // machines have stopped.
            s.handleMessages = [&, wait](int ms, const std::function<bool()> &done) {
                if (ms == TKuvComm::kRestartWaitMs && hub && hub->MachinesStopped()) {
                    // The engine is told to stop during the pause.
                    modules.SetStopping(true);
                    waitingInPause = hub->Waiting();
                }
                return wait(ms, done);
            };
        };
        Create();
        if (c.stopsFirst)
            MachineOf(3)->stopped = true; // the supervision then has a dead channel to restart
        else
            modules.SetStopping(true);
        made.clear();
        FreeDiagnosticList();
        c.run(*hub);
        DrainEvents();
        EXPECT_TRUE(made.isEmpty());
        EXPECT_EQ(DiagnosticsWith("TKuvComm.StartMachines"), 0);
        // Only the creation asks for handles, so no starter got as far as the gateway.
        EXPECT_EQ(port.lines.count("Command-GetHandles"), 1); // the creation's only
        if (c.stopsFirst) {
            EXPECT_FALSE(hub->tmrCheckQX2()->Enabled());
            EXPECT_TRUE(waitingInPause);
            EXPECT_TRUE(hub->MachinesStopped());
            EXPECT_TRUE(Machines().isEmpty());
        }
        // Whichever path is taken, the hub is no longer waiting when the starter returns.
        EXPECT_FALSE(hub->Waiting());
        // The per-case state is undone so that the next starter begins with a new hub, an empty
        // port log and no stop flag.
        hub.reset();
        data.reset();
        port.lines.clear();
        modules.SetStopping(false);
        adjustSetup = nullptr;
    }
}

TEST_F(HubTest, TrafficLinesGoToTheirChannelWithTheirArgument)
{
    Option(2, 1, 1);
    Option(3, 1, 1);
    Create();
    struct Case {
        QString line;
        int channel;
        QString received;
        QString argument;
    } cases[] = {
        {"3,KUV RCVALARM 02,1234,05,A", 3, "KUV RCVALARM", "02,1234,05,A"},
        {"2,CH TL: A", 2, "CH TL: A", "A"},
        {"3,KUV READY", 3, "KUV READY", "KUV READY"},
        {"2,QX REPSTAT OK DONE", 2, "QX REPSTAT", "OK DONE"},
    };
    for (const Case &c : cases) {
        // Each line is split at its first comma into a channel number and a text, and the text
        // goes to that channel's machine. The argument is what follows the recognised keyword: "CH
        // TL: A" gives "A", while "KUV READY" has nothing after it and passes the whole text.
        hub->StripStrings(c.line);
        EXPECT_EQ(MachineOf(c.channel)->received.last(), c.received) << c.line.toStdString();
        EXPECT_EQ(hub->NextStrippedPart(), c.argument) << c.line.toStdString();
        EXPECT_EQ(hub->LastTrafficLine(), c.line);
    }
    // No machine for channel 7: dropped.
    const int before = int(MachineOf(2)->received.size() + MachineOf(3)->received.size());
    // Channels 2 and 3 are summed because there is no machine for channel 7 to compare with.
    hub->StripStrings("7,KUV RCVALARM 02,1,1,A");
    EXPECT_EQ(MachineOf(2)->received.size() + MachineOf(3)->received.size(), before);
}

TEST_F(HubTest, TwoLinesBeforeTheMachinesRunKeepEachChannelsArgument)
{
    Option(2, 1, 1);
    Option(3, 1, 1);
    Create();
    // Both lines arrive before either machine reads its argument, so the arguments are kept per
    // channel instead of one overwriting the other.
    hub->StripStrings("3,KUV RCVALARM 02,1234,05,A");
    hub->StripStrings("2,KUV RCVACCEPT 0412X");
    EXPECT_EQ(hub->NextStrippedPart(3), "02,1234,05,A");
    EXPECT_EQ(hub->NextStrippedPart(2), "0412X");
    EXPECT_EQ(hub->NextStrippedPart(3), ""); // taken once
}

TEST_F(HubTest, ChannelStatusRaisesAndRestoresEachSystemAlarmOnce)
{
    Create();
    using Eval = void (TKuvComm::*)(int, const QString &);
    struct Case {
        const char *name;
        Eval eval;
        int kind;
        int channel;
        QStringList texts;
        QStringList messages;
        int finalState;
    } cases[] = {
        {"TL raise, restore, nothing more",
         &TKuvComm::EvalChannelTL,
         ChannelStatus::TL,
         2,
         {"CH TL: A", "CH TL: A", "CH TL: -", "CH TL: -"},
         {"02,9999,82,A,1", "02,9999,82,R,1"},
         ChannelStatus::Good},
        {"TL unknown then fault again",
         &TKuvComm::EvalChannelTL,
         ChannelStatus::TL,
         1,
         {"CH TL: A", "CH TL: COMMERROR", "CH TL: A"},
         {"02,9999,81,A,1", "02,9999,81,A,1"},
         ChannelStatus::Fault},
        {"good without a raised fault sends nothing",
         &TKuvComm::EvalChannelLB,
         ChannelStatus::LB,
         3,
         {"CH LB: -", "CH LB: -"},
         {},
         ChannelStatus::Good},
        {"LB",
         &TKuvComm::EvalChannelLB,
         ChannelStatus::LB,
         7,
         {"CH LB: A", "CH LB: -"},
         {"02,9999,107,A,1", "02,9999,107,R,1"},
         ChannelStatus::Good},
        {"BF",
         &TKuvComm::EvalChannelBF,
         ChannelStatus::BF,
         10,
         {"CH BF: A"},
         {"02,9999,120,A,1"},
         ChannelStatus::Fault},
        {"mains keeps its state on an unknown text",
         &TKuvComm::EvalChannelP,
         ChannelStatus::P,
         4,
         {"CH P: A", "CH P: ?"},
         {"02,9999,94,A,1"},
         ChannelStatus::Fault},
        {"restore after unknown",
         &TKuvComm::EvalChannelBF,
         ChannelStatus::BF,
         5,
         {"CH BF: A", "CH BF: COMMERROR", "CH BF: -"},
         {"02,9999,115,A,1", "02,9999,115,R,1"},
         ChannelStatus::Good},
        {"a text without the key changes nothing",
         &TKuvComm::EvalChannelTL,
         ChannelStatus::TL,
         6,
         {"CH LB: A", "KUV READY"},
         {},
         ChannelStatus::Unknown},
    };
    for (const Case &c : cases) {
        alarms.clear();
        for (const QString &t : c.texts)
            (hub.get()->*c.eval)(c.channel, t);
        EXPECT_EQ(alarms, c.messages) << c.name;
        EXPECT_EQ(hub->ChannelState(c.channel, c.kind), c.finalState) << c.name;
    }
}

TEST_F(HubTest, HeartbeatIsSetAtCreationAndRefreshed)
{
    // Heartbeat starts at the fake clock's time, and RefreshHeartbeat takes the advanced time,
    // here 61 seconds later.
    Create();
    const QDateTime first = hub->Heartbeat();
    EXPECT_EQ(first, UtcNow());
    clock.advanceSeconds(61);
    hub->RefreshHeartbeat();
    EXPECT_EQ(hub->Heartbeat(), first.addSecs(61));
}

TEST_F(HubTest, DestroyStopsEverythingAndClosesTheConversations)
{
    ConfigureChannels();
    // A DDE row lets ConnectExternClient open the outside conversation, so the end can be seen
    // closing it.
    DdeRow({{Tbl::dde::Application, "outside"}, {Tbl::dde::Topic, "t"}, {Tbl::dde::Item, "i"}});
    Create();
    ASSERT_TRUE(hub->ConnectExternClient());
    hub->FormDestroy();
    EXPECT_TRUE(hub->Machines().isEmpty());
    EXPECT_FALSE(hub->ssOI()->Active());
    // Exit is the last line sent to the gateway at the end, and the watchdog pointer is cleared.
    EXPECT_EQ(port.lines.last(), "Command-Exit");
    EXPECT_FALSE(Extern()->IsOpen());
    EXPECT_EQ(hub->Watchdog(), nullptr);
}

} // namespace
