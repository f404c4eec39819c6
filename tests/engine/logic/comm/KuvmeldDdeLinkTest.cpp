/*
 * Drives the engine's side of the DDE link to its console through a scripted console on a real
 * conversation, with a fake hub that records each request and its time. The console links, the
 * engine opens a conversation back for its answers, and exact macros either call the hub
 * (HoldPorts, EndHold), answer on that channel (GiveUsedPorts), or queue a job in the Statcomm
 * table (TestMessage [n]). The hold's minute timer is fired by hand while a fake clock moves.
 * DrainEvents and Eventually let the queued DDE messages be handled between steps.
 */
#include "KuvmeldDdeLink.h"

#include "clock/HandleMessages.h"
#include "dde/DdeLink.h"
#include "dde/TDdeClientConv.h"
#include "dde/TDdeServerConv.h"
#include "dde/TDdeServerItem.h"
#include "logging.h"
#include "tablestore/TableStore.h"

#include "FakeClock.h"
#include "KuvClock.h"
#include "SchemaTables.h"
#include "ScriptedConsole.h"
#include "TempKuvEnvironment.h"
#include "TimerDriver.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Handles messages until done holds or WaitHandlingMessages gives up; DDE answers arrive as queued
// messages.
bool Eventually(const std::function<bool()> &done) { return WaitHandlingMessages(10000, done); }

// The communication hub as the link sees it: it records what it is asked to do, and when.
class FakeHub : public IKuvmeldDdeHub {
public:
    // Opens Statcomm on the test database so that queued test jobs can be counted.
    explicit FakeHub(TDatabase *db) : statcomm(db) { statcomm.open(); }

    int ChannelMask() const override { return mask; }
    void StopMachines() override { Record(QStringLiteral("stop")); }
    void ClearParts() override
    {
        Record(QStringLiteral("clear"));
        if (onClearParts)
            onClearParts();
    }
    void LoadDdeSettings() override { Record(QStringLiteral("load")); }
    void StartMachines() override { Record(QStringLiteral("start")); }
    TTableOf<Tbl::Statcomm> *StatcommTable() override { return &statcomm; }

    // Stores each call with the time on the installed clock, so tests can measure the pause
    // between calls.
    void Record(const QString &what)
    {
        calls << what;
        times << UtcNow();
    }

    int mask = 0;
    QStringList calls;
    QList<QDateTime> times;
    // Runs inside ClearParts, so a test can act in the middle of the EndHold sequence.
    std::function<void()> onClearParts;
    TTableOf<Tbl::Statcomm> statcomm;
};

class KuvmeldDdeLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the link is built and cleared only after it is destroyed.
        SetDdeServiceName(QStringLiteral("kuvmeld"));
        // Freed and made fresh so that LogLinesWith sees only this test's lines.
        FreeDiagnosticList();
        CreateDiagnosticList();
        db.open();
        CreateSchemaTables(db, {Tbl::Statcomm::Table});
        hub = std::make_unique<FakeHub>(&db);
        link = std::make_unique<TKuvmeldDdeLink>(hub.get());
    }
    void TearDown() override
    {
        link.reset();
        hub.reset();
        FreeDiagnosticList();
        SetDdeServiceName(QString());
    }

    QStringList LogLinesWith(const QString &text) const { return PendingDiagnosticLines().filter(text); }
    int JobCount() { return hub->statcomm.recordCount(); }

    // Declared before db, since db takes env's data folder.
    TempKuvEnvironment env;
    FakeClock clock;
    TDatabase db{env.DataDir()};
    std::unique_ptr<FakeHub> hub;
    std::unique_ptr<TKuvmeldDdeLink> link;
};

TEST_F(KuvmeldDdeLinkTest, TheConsoleGetsAnAnswerChannelAndTheChannelsInUse)
{
    ScriptedConsole console;
    // Channel n is bit n-1, so 1 | 2 | 512 answers as 515.
    hub->mask = 1 | 2 | 512; // channels 1, 2 and 10
    ASSERT_TRUE(console.Link());
    ASSERT_TRUE(Eventually([&] { return console.engineOpened == 1; })) << "the engine opens the console's conversation";
    EXPECT_TRUE(link->ConsoleLinkOpen());
    console.Send(QStringLiteral("GiveUsedPorts"));
    EXPECT_EQ(console.received, QStringList{QStringLiteral("Ports,515")});
    // Asking for the channels touches neither the hub nor the job table.
    EXPECT_TRUE(hub->calls.isEmpty());
    EXPECT_EQ(JobCount(), 0);
}

TEST_F(KuvmeldDdeLinkTest, ARequestRightAfterTheOpenIsAnsweredOnTheNewChannel)
{
    ScriptedConsole console;
    hub->mask = 8;
    ASSERT_TRUE(console.Link());
    // Sent before the engine has opened its conversation back: the request waits for the open.
    ASSERT_TRUE(console.client.ExecuteMacro(QStringLiteral("GiveUsedPorts"), false));
    ASSERT_TRUE(Eventually([&] { return !console.received.isEmpty(); }));
    EXPECT_EQ(console.received, QStringList{QStringLiteral("Ports,8")});
    EXPECT_EQ(console.engineOpened, 1);
}

TEST_F(KuvmeldDdeLinkTest, OnlyExactRequestsAreRecognised)
{
    ScriptedConsole console;
    hub->mask = 5;
    ASSERT_TRUE(console.Link());
    // Wrong case, spaces, a trailing comma, a missing or absent bracket, and a console-sent Exit
    // are all ignored; Disconnect differs from DisConnect in case.
    const char *ignored[] = {"holdports",      "HOLDPORTS",       "HoldPorts ",    " EndHold",
                             "endhold",        "GiveUsedPorts,",  "giveusedports", "Disconnect",
                             "TestMessage 12", "TestMessage [12", "Exit"};
    for (const char *macro : ignored)
        console.Send(QString::fromLatin1(macro));
    EXPECT_TRUE(hub->calls.isEmpty());
    EXPECT_TRUE(console.received.isEmpty());
    EXPECT_EQ(JobCount(), 0);
    EXPECT_TRUE(link->ConsoleLinkOpen());
    // -1 means no hold is running.
    EXPECT_EQ(link->HoldCounter(), -1);

    // Only the first line of a macro counts.
    console.Send(QStringLiteral("GiveUsedPorts\r\nHoldPorts"));
    // A wrong first line hides a valid second line, so these two macros give a single answer.
    console.Send(QStringLiteral("Nothing\r\nGiveUsedPorts"));
    EXPECT_EQ(console.received, QStringList{QStringLiteral("Ports,5")});
    EXPECT_TRUE(hub->calls.isEmpty());
}

TEST_F(KuvmeldDdeLinkTest, AHoldTimesOutAtTheThirdTickOnce)
{
    ScriptedConsole console;
    ASSERT_TRUE(console.Link());
    console.Send(QStringLiteral("HoldPorts"));
    EXPECT_EQ(hub->calls, QStringList{QStringLiteral("stop")});
    EXPECT_EQ(console.received, QStringList{QStringLiteral("PortsHoldOK")});
    // HoldPorts stops the machines, answers PortsHoldOK, sets the counter to 0 and starts a
    // one-minute timer.
    EXPECT_EQ(link->HoldCounter(), 0);
    ASSERT_TRUE(link->tmrReady->isActive());
    EXPECT_EQ(link->tmrReady->interval(), 60000);

    // Each firing counts a minute. At the third, HoldTimeOut is sent and the counter returns to
    // -1; the later firings send nothing more, and the timer keeps running.
    for (int minute = 1; minute <= 6; ++minute) {
        clock.advanceSeconds(60);
        ASSERT_TRUE(FireTimer(*link->tmrReady)) << "minute " << minute;
        DrainEvents();
        ASSERT_TRUE(console.client.ExecuteMacro(QString(), true));
        DrainEvents();
        if (minute < 3) {
            EXPECT_EQ(console.received.size(), 1) << "minute " << minute;
            EXPECT_EQ(link->HoldCounter(), minute);
        }
        if (minute == 3) {
            EXPECT_EQ(console.received.value(1), QStringLiteral("HoldTimeOut"));
            EXPECT_EQ(link->HoldCounter(), -1);
        }
    }
    EXPECT_EQ(console.received, (QStringList{QStringLiteral("PortsHoldOK"), QStringLiteral("HoldTimeOut")}));
    EXPECT_EQ(hub->calls, QStringList{QStringLiteral("stop")}) << "the machines stay stopped";
    EXPECT_TRUE(link->tmrReady->isActive());

    // The hub's start of its machines ends a hold.
    console.Send(QStringLiteral("HoldPorts"));
    EXPECT_EQ(link->HoldCounter(), 0);
    // ResetHold clears the counter and stops the timer.
    link->ResetHold();
    EXPECT_EQ(link->HoldCounter(), -1);
    EXPECT_FALSE(link->tmrReady->isActive());
}

TEST_F(KuvmeldDdeLinkTest, EndHoldRestartsTheMachinesFiveSecondsLater)
{
    ScriptedConsole console;
    ASSERT_TRUE(console.Link());
    console.Send(QStringLiteral("HoldPorts"));
    clock.advanceSeconds(60);
    FireTimer(*link->tmrReady);
    hub->calls.clear();
    hub->times.clear();
    // The pause passes on the installed clock while the engine handles messages.
    hub->onClearParts = [&] { QTimer::singleShot(0, [&] { clock.advance(TKuvmeldDdeLink::kEndHoldPauseMs); }); };
    console.Send(QStringLiteral("EndHold"));
    ASSERT_EQ(hub->calls,
              (QStringList{QStringLiteral("stop"), QStringLiteral("clear"), QStringLiteral("load"),
                           QStringLiteral("start")}));
    // The pause is kEndHoldPauseMs: 5000 ms between clear and load.
    EXPECT_EQ(hub->times[1].msecsTo(hub->times[2]), 5000);
    EXPECT_EQ(link->HoldCounter(), -1);
    EXPECT_FALSE(link->tmrReady->isActive()) << "no time-out after the hold ended";
    EXPECT_EQ(console.received, QStringList{QStringLiteral("PortsHoldOK")}) << "EndHold is not answered";
}

TEST_F(KuvmeldDdeLinkTest, ATestMessageQueuesOneJobForTheServiceman)
{
    ScriptedConsole console;
    ASSERT_TRUE(console.Link());
    console.Send(QStringLiteral("TestMessage [12]"));
    ASSERT_EQ(JobCount(), 1);
    TTableOf<Tbl::Statcomm> &jobs = hub->statcomm;
    jobs.first();
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::Priority).asInteger(), 1);
    // The job's fields are fixed: priority 1, sequence 10000, location 9999, alarm code 99 and
    // state 0. Only the serviceman comes from the brackets.
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::AlarmVolgnummer).asInteger(), 10000);
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::ServicemanNummer).asInteger(), 12);
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::Lokatiecode).asInteger(), 9999);
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::Alarmcode).asInteger(), 99);
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::State).asInteger(), 0);
    EXPECT_FALSE(jobs.fieldByName(Tbl::Statcomm::State).isNull());
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::OIText).asString(), QStringLiteral("Testmelding meldcentrale"));
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::RustMelding).asInteger(), 0);
    EXPECT_TRUE(jobs.fieldByName(Tbl::Statcomm::TimeOutStamp).isNull()) << "delivered at once";
    // One log line records the test message.
    EXPECT_EQ(LogLinesWith(QStringLiteral("testmessage")).size(), 1);
    EXPECT_TRUE(console.received.isEmpty());
    EXPECT_TRUE(hub->calls.isEmpty());

    // The brackets may stand anywhere after the keyword.
    console.Send(QStringLiteral("please TestMessage now [7] thanks"));
    ASSERT_EQ(JobCount(), 2);
    jobs.last();
    EXPECT_EQ(jobs.fieldByName(Tbl::Statcomm::ServicemanNummer).asInteger(), 7);
}

TEST_F(KuvmeldDdeLinkTest, ATestMessageWithoutAServicemanQueuesNothing)
{
    ScriptedConsole console;
    ASSERT_TRUE(console.Link());
    // Refused: zero, negative, empty, non-digits, a leading space, reversed brackets, 32768 (one
    // past the largest accepted), and 4294967308, which would be 12 if cut to 32 bits.
    const char *refused[] = {"TestMessage [0]",     "TestMessage [-3]",        "TestMessage []",
                             "TestMessage [abc]",   "TestMessage [ 12]",       "TestMessage ]12[",
                             "TestMessage [32768]", "TestMessage [4294967308]"};
    for (const char *macro : refused)
        console.Send(QString::fromLatin1(macro));
    EXPECT_EQ(JobCount(), 0) << "a job nothing would ever deliver";
    // Each refusal is logged once.
    EXPECT_EQ(LogLinesWith(QStringLiteral("testmessage refused")).size(), int(std::size(refused)));
    console.Send(QStringLiteral("TestMessage [32767]"));
    EXPECT_EQ(JobCount(), 1);
}

TEST_F(KuvmeldDdeLinkTest, ADatabaseErrorFailsOnlyTheTestCall)
{
    ScriptedConsole console;
    ASSERT_TRUE(console.Link());
    // With Statcomm closed and dropped, the insert fails; the link logs the failure and keeps
    // answering.
    hub->statcomm.close();
    db.dropTable(Tbl::Statcomm::Table);
    console.Send(QStringLiteral("TestMessage [12]"));
    EXPECT_EQ(LogLinesWith(QStringLiteral("testmessage")).size(), 2) << "tried, and the failure logged";
    console.Send(QStringLiteral("GiveUsedPorts"));
    EXPECT_EQ(console.received, QStringList{QStringLiteral("Ports,0")});
}

TEST_F(KuvmeldDdeLinkTest, DisConnectClosesTheAnswerChannel)
{
    ScriptedConsole console;
    ASSERT_TRUE(console.Link());
    ASSERT_TRUE(Eventually([&] { return console.engineOpened == 1; }));
    // DisConnect, in exactly this case, closes the engine's answer conversation; later requests
    // get no reply.
    console.Send(QStringLiteral("DisConnect"));
    EXPECT_FALSE(link->ConsoleLinkOpen());
    ASSERT_TRUE(Eventually([&] { return console.engineClosed == 1; }));
    console.Send(QStringLiteral("GiveUsedPorts"));
    EXPECT_TRUE(console.received.isEmpty()) << "answers without a conversation are not given";

    // The console's next link opens the answer channel again.
    console.client.CloseLink();
    ASSERT_TRUE(console.Link());
    console.Send(QStringLiteral("GiveUsedPorts"));
    EXPECT_EQ(console.received, QStringList{QStringLiteral("Ports,0")});
}

TEST_F(KuvmeldDdeLinkTest, PokesAreAcceptedAndAskNothing)
{
    ScriptedConsole console;
    ASSERT_TRUE(console.Link());
    // A poke on the KuvmeldString item is accepted but not read as a command.
    EXPECT_TRUE(console.client.PokeData(QStringLiteral("KuvmeldString"), QStringLiteral("HoldPorts")));
    DrainEvents();
    EXPECT_TRUE(hub->calls.isEmpty());
    EXPECT_TRUE(console.received.isEmpty());
}

TEST_F(KuvmeldDdeLinkTest, TheEngineSaysExitAtItsEnd)
{
    ScriptedConsole console;
    ASSERT_TRUE(console.Link());
    ASSERT_TRUE(Eventually([&] { return link->ConsoleLinkOpen(); }));
    console.Send(QStringLiteral("HoldPorts"));
    console.received.clear();
    link->KuvmeldString->SetText(QStringLiteral("left over"));
    // Shutdown clears the item's text and stops the hold timer before it sends Exit.
    link->Shutdown();
    EXPECT_TRUE(link->KuvmeldString->Lines().isEmpty());
    EXPECT_FALSE(link->tmrReady->isActive()) << "no time-out for an engine that has ended";
    // The hub handles messages until the console has closed the conversation.
    ASSERT_TRUE(Eventually([&] { return !link->ConsoleLinkOpen(); }));
    EXPECT_EQ(console.received, QStringList{QStringLiteral("Exit")});
    EXPECT_EQ(console.engineClosed, 1);
}

TEST_F(KuvmeldDdeLinkTest, AnEndWithoutConsoleOrAfterItDiedIsQuiet)
{
    link->Shutdown(); // no console ever linked: nothing to tell, nothing waits
    EXPECT_FALSE(link->ConsoleLinkOpen());
    {
        ScriptedConsole console;
        ASSERT_TRUE(console.Link());
        ASSERT_TRUE(Eventually([&] { return link->ConsoleLinkOpen(); }));
    }
    // The console's destructor drops the conversation. A later Shutdown and close find nothing
    // open and do not wait.
    ASSERT_TRUE(Eventually([&] { return !link->ConsoleLinkOpen(); })) << "the console went away";
    link->Shutdown();
    link->CloseConsoleLink();
    EXPECT_FALSE(link->ConsoleLinkOpen());
}

TEST_F(KuvmeldDdeLinkTest, OnlyProgramsOfTheEnginesUserCanHoldOrRestartTheChannels)
{
    // Every peer looks like a program of another user.
    link->KuvmeldServConv->SetPeerCheck([](qintptr fd) {
        const std::optional<uid_t> uid = DdePeerUid(fd);
        return uid && DdeAcceptsPeerUid(*uid + 1, ::getuid());
    });
    ScriptedConsole stranger;
    EXPECT_FALSE(stranger.Link());
    EXPECT_FALSE(stranger.client.ExecuteMacro(QStringLiteral("HoldPorts"), false));
    EXPECT_FALSE(stranger.client.ExecuteMacro(QStringLiteral("EndHold"), true));
    DrainEvents();
    EXPECT_TRUE(hub->calls.isEmpty());
    EXPECT_EQ(stranger.engineOpened, 0);
    EXPECT_EQ(link->HoldCounter(), -1);
}

} // namespace
