// The Dupline machine against the in-process fake driver: arming and registration, channel events
// into the group rows and on to the engine, the lost master and its one failure alarm, the master
// search, the output sync and its requests. Time moves only when the test moves the clock; the
// driver's events are handed out after each step, as the event loop would.
#include "DuplStateMachine.h"
#include "DuplineFakeDriver.h"
#include "FakeClock.h"
#include "FakeNetworkHost.h"
#include "KuvClock.h"
#include "SchemaTables.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

using D = TDuplStateMachine;
using M = Tbl::ND_Mod;

class DuplMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.defaultDelay = QStringLiteral("0");
        auto d = std::make_unique<TDuplineFakeDriver>();
        fake = d.get();
        pending = std::move(d);
    }
    // The machine's own clock pace: each step 10 ms later, the driver's events after it.
    void Step(qint64 ms = 10)
    {
        clock.advance(ms);
        machine.Step();
        fake->DeliverEvents();
    }
    bool StepUntil(const std::function<bool()> &done, int maxSteps = 20000)
    {
        for (int i = 0; i < maxSteps; ++i) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
    // Runs the machine for the time given, at its pace.
    void Run(qint64 ms)
    {
        for (qint64 t = 0; t < ms; t += 10)
            Step();
    }
    // Armed and registered, the first events taken: the machine in state 1.
    void Arm()
    {
        machine.Restart(D::kInit);
        ASSERT_TRUE(StepUntil([this] { return machine.State() == D::kRun; }));
        fake->DeliverEvents();
    }
    void Group(int node, int group, const TFieldValues<M> &extra = {})
    {
        const int address = node * 100 + group;
        TFieldValues<M> row{{M::Address, address},
                            {M::Locationcode, address},
                            {M::Matrix, QString(QChar(u'A' + group - 1))},
                            {M::Model, D::kModel},
                            {M::Error, 0},
                            {M::Data, 0},
                            {M::LastData, 0},
                            {M::LDD, 0},
                            {M::Repeat, 0}};
        row.insert(row.end(), extra.begin(), extra.end());
        InsertRow<M>(db.Db(), row);
    }
    QVariant Field(int address, const TTableField<M> &field)
    {
        TTableOf<M> t(&db.Db());
        t.setIndexName(Tbl::ND_Mod::Indexes::Dupline);
        t.open();
        if (!t.findKey({address}))
            return QStringLiteral("no row");
        return t.value(field);
    }
    int Rows()
    {
        TTableOf<M> t(&db.Db());
        t.open();
        return t.recordCount();
    }
    void Output(const QString &address, int type, int state, int pulseDelay = 0)
    {
        InsertRow<Tbl::Loc_Out>(db.Db(),
                                {{Tbl::Loc_Out::Address, address},
                                 {Tbl::Loc_Out::Type, type},
                                 {Tbl::Loc_Out::PulseDelay, pulseDelay},
                                 {Tbl::Loc_Out::State, state},
                                 {Tbl::Loc_Out::TimeStamp, Now()}});
    }
    int OutputState(const QString &address)
    {
        TTableOf<Tbl::Loc_Out> t(&db.Db());
        t.open();
        return t.locate(Tbl::Loc_Out::Address, {address}) ? t.value(Tbl::Loc_Out::State).toInt() : -1;
    }
    QStringList Calls(const QString &prefix) const
    {
        return fake->calls.filter(QRegularExpression('^' + QRegularExpression::escape(prefix)));
    }

    TempDatabase db{{Tbl::ND_Mod::Table, Tbl::ND_Input::Table, Tbl::Loc_Out::Table}};
    FakeClock clock;
    TFakeNetworkHost host{&db.Db()};
    std::unique_ptr<TDuplineFakeDriver> pending;
    TDuplineFakeDriver *fake = nullptr;
    int driversMade = 0;
    D machine{host, [this](QString &) {
                  ++driversMade;
                  return std::unique_ptr<TDuplineDriver>(std::move(pending));
              }};
};

TEST_F(DuplMachine, ArmingOpensThePortAndRegistersEveryChannelOfEveryGroupRow)
{
    host.comPortIndex = 1;
    fake->ports = {2};
    Group(1, 1);
    Group(3, 3);
    machine.Restart(D::kInit);
    Step();
    EXPECT_EQ(fake->calls, QStringList({"Close"}));
    EXPECT_EQ(machine.NextDueMs(), D::kClosePauseMs) << "the pause after closing";
    Run(480);
    EXPECT_EQ(machine.State(), D::kInit);
    Run(20);
    ASSERT_EQ(machine.State(), D::kRun);
    EXPECT_EQ(driversMade, 1);
    EXPECT_TRUE(fake->IsOpen());
    EXPECT_EQ(host.panels[0], "Opened port: com2");
    EXPECT_EQ(Calls("SetBaudRate"), QStringList({"SetBaudRate 2 9600"}));
    EXPECT_EQ(Calls("RemoveDigital").size(), 16 + 16) << "the probes of every node, then the rows' channels";
    EXPECT_EQ(Calls("AddDigital"),
              QStringList({"AddDigital 1 A1", "AddDigital 1 A2", "AddDigital 1 A3", "AddDigital 1 A4",
                           "AddDigital 1 A5", "AddDigital 1 A6", "AddDigital 1 A7", "AddDigital 1 A8",
                           "AddDigital 3 C1", "AddDigital 3 C2", "AddDigital 3 C3", "AddDigital 3 C4",
                           "AddDigital 3 C5", "AddDigital 3 C6", "AddDigital 3 C7", "AddDigital 3 C8"}));
    EXPECT_EQ(machine.NodeValue(1), D::kNodeAnswered);
    EXPECT_EQ(machine.NodeValue(2), D::kNodeUnknown);

    // Again from state 0: the same driver, closed and armed again.
    fake->calls.clear();
    Arm();
    EXPECT_EQ(driversMade, 1);
    EXPECT_EQ(fake->calls.first(), "Close");
    EXPECT_EQ(Calls("AddDigital").size(), 16);
}

TEST_F(DuplMachine, ACloseThatFailsIsShownAndSkipsThePause)
{
    Arm();
    fake->failing = QStringLiteral("Close");
    machine.Restart(D::kInit);
    Step();
    EXPECT_EQ(host.panels[1], "dupline error closing driver");
    EXPECT_EQ(machine.State(), D::kRun);
    EXPECT_TRUE(fake->IsOpen());
}

// A link that cannot be opened forces nothing, is tried again every 5 s (not at every pace) and
// withholds the watchdog after the first, so the engine learns of it.
TEST_F(DuplMachine, ALinkThatCannotBeOpenedIsSaidForcesNothingAndTheWatchdogGoesOnceOnly)
{
    fake->ports = {5};
    Group(1, 1);
    Output("01-A-1", 2, 1);
    Arm();
    EXPECT_EQ(host.panels[0], "Error opening port: com1");
    EXPECT_TRUE(host.log.contains("Error opening port: com1"));
    EXPECT_TRUE(Calls("AddDigital").isEmpty()) << "no channel registered on a link that is not open";
    Run(3 * 60 * 1000);
    EXPECT_EQ(host.Sent("[KUV WD").size(), 1);
    EXPECT_TRUE(Calls("ForceDigital").isEmpty());
    EXPECT_EQ(Calls("Open").size(), 1 + 3 * 60 / 5);
    EXPECT_EQ(host.log.filter("Error opening port").size(), 1) << "said once, not at every try";
}

// No driver can be made (the settings name none): said once to the host, which tells the user and
// the engine; through state 0 again and again, and past the moments of the output sync, the
// machine forces nothing and goes on.
TEST_F(DuplMachine, NoDriverIsSaidOnceForcesNothingAndTheWatchdogStillGoesOnce)
{
    Output("01-A-1", 2, 1);
    Output("01-B-2", 1, 1, 10);
    int made = 0;
    D none{host, [&made](QString &why) {
               ++made;
               why = QStringLiteral("no Dupline driver is set ([Dupline] Driver)");
               return std::unique_ptr<TDuplineDriver>();
           }};
    none.Prepare();
    EXPECT_EQ(host.cannotStart,
              QStringList({"Dupline network cannot start: no Dupline driver is set ([Dupline] Driver)"}))
        << "said when the program starts, before the machine runs";
    for (int i = 0; i < 3; ++i) {
        none.Restart(D::kInit);
        for (int s = 0; s < 1200; ++s) {
            clock.advance(10);
            none.Step();
        }
        EXPECT_EQ(none.State(), D::kRun);
    }
    EXPECT_EQ(host.cannotStart.size(), 1);
    EXPECT_GE(made, 2) << "tried again at each state 0";
    EXPECT_EQ(host.Sent("[KUV WD").size(), 3) << "one after each state 0";
    EXPECT_EQ(OutputState("01-B-2"), 1) << "no sync ran";

    // Chosen later in the window, without a start in Dupline mode: its first state 0 says it.
    TFakeNetworkHost chosen{&db.Db()};
    D later{chosen, [](QString &why) {
                why = QStringLiteral("KUVLOCAL.INI has no section [Dupline]");
                return std::unique_ptr<TDuplineDriver>();
            }};
    later.Restart(D::kInit);
    later.Step();
    EXPECT_EQ(chosen.cannotStart, QStringList({"Dupline network cannot start: KUVLOCAL.INI has no section [Dupline]"}));
    EXPECT_EQ(later.State(), D::kRun);
}

// The link breaks: said once, nothing forced meanwhile; opened again every 5 s until the driver
// answers, then every channel is registered again and an input that changed meanwhile is reported.
TEST_F(DuplMachine, ALinkThatDropsIsOpenedAndRegisteredAgainAndWhatChangedMeanwhileIsReported)
{
    Group(2, 1, {{M::Locationcode, 42}});
    Output("03-B-5", 2, 1);
    Arm();
    Run(6000);
    ASSERT_TRUE(fake->State(3, "B5")) << "forced while the link is open";
    fake->DropLink();
    fake->ports = {}; // the driver is not there for a while
    fake->DeliverEvents();
    EXPECT_FALSE(machine.PortOpen());
    EXPECT_EQ(host.log.filter("Dupline driver link lost").size(), 1) << host.log.join('\n').toStdString();
    EXPECT_EQ(host.panels[0], "Dupline driver link lost");
    fake->SetChannel(2, "A3", true); // registered nowhere: no event tells of it
    fake->calls.clear();
    Run(20 * 1000);
    EXPECT_TRUE(Calls("ForceDigital").isEmpty());
    EXPECT_TRUE(Calls("AddDigital").isEmpty());
    EXPECT_EQ(Calls("Open").size(), 4) << "tried every 5 s";
    EXPECT_TRUE(host.Sent("[KUV RCVALARM").isEmpty());
    fake->ports = {1};
    Run(5000);
    ASSERT_TRUE(machine.PortOpen());
    EXPECT_TRUE(host.log.contains("Dupline driver answers again: port com1 opened, channels registered"));
    EXPECT_EQ(host.panels[0], "Opened port: com1");
    for (int c = 1; c <= 8; ++c)
        EXPECT_TRUE(fake->Registered(2, QStringLiteral("A%1").arg(c))) << c;
    Run(1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), QStringList({"[KUV RCVALARM 02,42,3,A]"}));
    Run(5000);
    EXPECT_TRUE(Calls("ForceDigital").contains("ForceDigital 3 B5 1")) << "forced again";
    EXPECT_EQ(host.log.filter("Dupline driver link lost").size(), 1);
}

// The driver is not there when the program starts: the same retries arm it once it answers.
TEST_F(DuplMachine, ADriverThatStartsLaterIsArmedOnceItAnswers)
{
    Group(2, 1, {{M::Locationcode, 42}});
    fake->ports = {};
    fake->SetChannel(2, "A1", true);
    Arm();
    ASSERT_FALSE(machine.PortOpen());
    Run(12 * 1000);
    EXPECT_TRUE(host.Sent("[KUV RCVALARM").isEmpty());
    fake->ports = {1};
    Run(5000);
    ASSERT_TRUE(machine.PortOpen());
    Run(1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), QStringList({"[KUV RCVALARM 02,42,1,A]"}));
    Run(60 * 1000);
    EXPECT_GE(host.Sent("[KUV WD").size(), 2) << "the watchdog goes again with the link open";
}

TEST_F(DuplMachine, TheWatchdogGoesEveryMinuteWhileTheLinkIsOpen)
{
    Arm();
    Run(300);
    EXPECT_EQ(host.Sent("[KUV WD"), QStringList({"[KUV WD 09]"}));
    Run(60 * 1000);
    EXPECT_EQ(host.Sent("[KUV WD").size(), 2);
}

TEST_F(DuplMachine, AnEventForNode3ChannelC5OnSetsBit4OfRow303)
{
    Group(3, 3);
    Arm();
    fake->SetChannel(3, "C5", true);
    fake->DeliverEvents();
    EXPECT_EQ(Field(303, M::Data).toInt(), 16);
    EXPECT_EQ(Field(303, M::Error).toInt(), 0);
    EXPECT_TRUE(host.monitor.contains("Rcv D node: 3, Addr: C5, St: 1"));
    EXPECT_TRUE(host.log.contains("Rcv D node: 3, Addr: C5, St: 1"));
    fake->SetChannel(3, "C5", false);
    fake->DeliverEvents();
    EXPECT_EQ(Field(303, M::Data).toInt(), 0);
}

// Events no network of this program can make: nothing of the table changes, nothing stops.
TEST_F(DuplMachine, AnEventOfNoNodeOrChannelOfThisNetworkChangesNothing)
{
    Group(1, 1);
    fake->SetChannel(1, "A1", true);
    fake->SetChannel(1, "A3", true);
    Arm();
    ASSERT_EQ(Field(101, M::Data).toInt(), 5);
    const struct {
        int node;
        const char *addr;
    } cases[] = {{0, "A1"}, {17, "A1"}, {255, "A1"}, {1, "Q1"}, {1, "A9"}, {1, "A"}, {1, "A10"}, {1, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.addr);
        fake->Queue({1, quint8(c.node), QString::fromLatin1(c.addr), 1});
        EXPECT_EQ(fake->DeliverEvents(), 1);
        EXPECT_EQ(Field(101, M::Data).toInt(), 5);
        EXPECT_TRUE(host.log.last().startsWith("Rcv D : no such channel")) << host.log.last().toStdString();
    }
}

TEST_F(DuplMachine, AChannelOnGivesItsAlarmOnceAndOffItsReturnToRest)
{
    Group(2, 1, {{M::Locationcode, 42}});
    Arm();
    fake->SetChannel(2, "A3", true);
    Run(1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), QStringList({"[KUV RCVALARM 02,42,3,A]"}));
    EXPECT_TRUE(host.log.contains("SendIP Alarm[KUV RCVALARM 02,42,3,A]"));
    EXPECT_EQ(Field(201, M::LastData).toInt(), 4);
    Run(5000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM").size(), 1) << "held on: still the one alarm";
    fake->SetChannel(2, "A3", false);
    Run(1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), QStringList({"[KUV RCVALARM 02,42,3,A]", "[KUV RCVALARM 02,42,3,R]"}));
    EXPECT_TRUE(host.log.contains("SendIP rust [KUV RCVALARM 02,42,3,R]"));
}

// While nothing can be stored (a full disk) every channel change is reported as it comes, one that
// goes on and off again too; the group row holds it all once the store writes again.
TEST_F(DuplMachine, ChannelChangesAreReportedWhileNothingCanBeStoredAndStoredAfterwards)
{
    Group(2, 1, {{M::Locationcode, 42}});
    Arm();
    const auto refuseWrites = [this](bool on) {
        ASSERT_EQ(sqlite3_exec(db.Db().handle(), on ? "PRAGMA query_only=1" : "PRAGMA query_only=0", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    };
    refuseWrites(true);
    fake->SetChannel(2, "A3", true);
    Run(1000);
    fake->SetChannel(2, "A3", false);
    fake->SetChannel(2, "A4", true);
    Run(1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"),
              QStringList({"[KUV RCVALARM 02,42,3,A]", "[KUV RCVALARM 02,42,3,R]", "[KUV RCVALARM 02,42,4,A]"}));
    EXPECT_EQ(Field(201, M::LastData).toInt(), 0) << "nothing stored yet";
    EXPECT_FALSE(host.storeEvents.filter(": failed ").isEmpty());

    refuseWrites(false);
    Run(1000);
    EXPECT_EQ(Field(201, M::Data).toInt(), 8);
    EXPECT_EQ(Field(201, M::LDD).toInt(), 8);
    EXPECT_EQ(Field(201, M::LastData).toInt(), 8);
    Run(2000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM").size(), 3) << "nothing reported twice";
}

TEST_F(DuplMachine, TheInputDelayHoldsAChangeBack)
{
    host.defaultDelay = QStringLiteral("2");
    Group(2, 1);
    Arm();
    fake->SetChannel(2, "A1", true);
    Run(1000);
    fake->SetChannel(2, "A1", false);
    Run(5000);
    EXPECT_TRUE(host.Sent("[KUV RCVALARM").isEmpty()) << "on for 1 s with a delay of 2 s";
    fake->SetChannel(2, "A1", true);
    Run(1900);
    EXPECT_TRUE(host.Sent("[KUV RCVALARM").isEmpty());
    Run(600);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), QStringList({"[KUV RCVALARM 02,201,1,A]"}));
}

// An input that stays on is reported again each time its repeat comes due, with no event in
// between, and once only each time: the repeat is cleared at the pace after it went.
TEST_F(DuplMachine, AnInputThatStaysOnIsReportedAgainOnceEachTimeItsRepeatComesDue)
{
    host.defaultRepeat = QStringLiteral("1");
    Group(2, 1);
    Arm();
    fake->SetChannel(2, "A2", true);
    Run(1000);
    const QStringList one{"[KUV RCVALARM 02,201,2,A]"};
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), one);
    // Due a minute after the alarm was taken over, at the first pace after the event; a pace may go
    // to the output sync instead.
    Run(57 * 1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), one);
    Run(4000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), one + one);
    EXPECT_EQ(Field(201, M::Repeat).toInt(), 0) << "cleared by the next pace";
    Run(55 * 1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), one + one);
    Run(6000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), one + one + one);
}

// The clock set back puts the last report ahead of now: the repeat counts as due at once, as it
// would for an input evaluated at every pace.
TEST_F(DuplMachine, AClockSetBackMakesARepeatDueAtOnce)
{
    host.defaultRepeat = QStringLiteral("30");
    Group(2, 1);
    Arm();
    fake->SetChannel(2, "A2", true);
    Run(1000);
    ASSERT_EQ(host.Sent("[KUV RCVALARM").size(), 1);
    Run(5000);
    clock.setLocal(Now().addSecs(-3600));
    Run(1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM").size(), 2);
    Run(10 * 1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM").size(), 2);
}

// The window (or another program) changes a row while its channels stay as they are: the change
// counts at the next pace all the same.
TEST_F(DuplMachine, ARowChangedByAnotherIsEvaluatedWithoutAnEvent)
{
    const struct {
        const char *name;
        std::function<void(TDatabase &)> change;
        const char *line;
    } cases[] = {
        {"input made normally closed",
         [](TDatabase &db) {
             TTableOf<Tbl::ND_Input> t(&db);
             t.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
             t.open();
             ASSERT_TRUE(t.findKey({201, 4}));
             t.edit();
             t.setValue(Tbl::ND_Input::NC, true);
             t.post();
         },
         "[KUV RCVALARM 02,201,4,A]"},
        {"last report set in the module row",
         [](TDatabase &db) {
             TTableOf<M> t(&db);
             t.setIndexName(Tbl::ND_Mod::Indexes::Dupline);
             t.open();
             ASSERT_TRUE(t.findKey({201}));
             t.edit();
             t.setValue(M::LastData, 8);
             t.post();
         },
         "[KUV RCVALARM 02,201,4,R]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase base{{Tbl::ND_Mod::Table, Tbl::ND_Input::Table, Tbl::Loc_Out::Table}};
        TFakeNetworkHost other{&base.Db()};
        auto driver = std::make_unique<TDuplineFakeDriver>();
        TDuplineFakeDriver *channels = driver.get();
        D own{other, [&](QString &) { return std::unique_ptr<TDuplineDriver>(std::move(driver)); }};
        InsertRow<M>(base.Db(),
                     {{M::Address, 201},
                      {M::Locationcode, 201},
                      {M::Matrix, QStringLiteral("A")},
                      {M::Model, D::kModel},
                      {M::Error, 0},
                      {M::Data, 0},
                      {M::LastData, 0},
                      {M::LDD, 0},
                      {M::Repeat, 0}});
        const auto run = [&](qint64 ms) {
            for (qint64 t = 0; t < ms; t += 10) {
                clock.advance(10);
                own.Step();
                channels->DeliverEvents();
            }
        };
        own.Restart(D::kInit);
        run(2000);
        own.UpdateModuleInputs(201, D::kModel, QString(), 0); // "Details...": the input rows made
        run(1000);
        ASSERT_TRUE(other.Sent("[KUV RCVALARM").isEmpty());
        c.change(base.Db());
        run(1000);
        EXPECT_EQ(other.Sent("[KUV RCVALARM"), QStringList({QString::fromLatin1(c.line)}));
    }
}

// A master that stops answering: every group row gets Error 1, the group A row waits 45 s and
// raises the one failure alarm on input 99; the master's channels telling of it again (a new
// registration, a restart) raise no second one, and its return gives no return to rest.
TEST_F(DuplMachine, ALostMasterGivesOneFailureAlarm45SecondsLater)
{
    Group(1, 1);
    Group(1, 2);
    Arm();
    fake->SetNode(1, false);
    Run(1000);
    EXPECT_EQ(Field(101, M::Error).toInt(), D::kAbsentWaiting);
    EXPECT_EQ(Field(102, M::Error).toInt(), D::kAbsent) << "only the group A row waits";
    EXPECT_EQ(machine.NodeValue(1), D::kNodeAbsent);
    EXPECT_TRUE(host.monitor.contains("Rcv D : No such node: 1"));
    Run(43 * 1000);
    EXPECT_TRUE(host.Sent("[KUV RCVALARM").isEmpty());
    Run(2000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), QStringList({"[KUV RCVALARM 02,101,99,A]"}));
    EXPECT_TRUE(host.log.contains("Send IP SysteemAlarm [KUV RCVALARM 02,101,99,A]"));
    EXPECT_EQ(Field(101, M::Error).toInt(), D::kFailureReported);
    Arm(); // the channels registered again, the master still silent
    Run(120 * 1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM").size(), 1);
    fake->SetNode(1, true);
    Run(1000);
    EXPECT_EQ(Field(101, M::Error).toInt(), D::kPresent);
    EXPECT_EQ(Field(102, M::Error).toInt(), D::kPresent);
    EXPECT_EQ(host.Sent("[KUV RCVALARM").size(), 1) << "no return to rest for input 99";
}

// The program ends during a lost master's grace: the next run counts the 45 s from the loss kept
// in the group A row, neither at once nor from its own start; a wait whose loss was never kept
// counts from the new start.
TEST_F(DuplMachine, ARestartDuringTheGraceCountsItFromTheLoss)
{
    const struct {
        const char *name;
        qint64 restartAfterMs; // after the loss
        bool lossKept;
        qint64 alarmAfterMs; // after the loss
    } cases[] = {
        {"restart after 20 s", 20 * 1000, true, 45 * 1000},
        {"restart after 44 s", 44 * 1000, true, 45 * 1000},
        {"restart after 60 s", 60 * 1000, true, 60 * 1000},
        {"loss not kept", 20 * 1000, false, 20 * 1000 + 500 + 45 * 1000}, // the restart's pause
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase base{{Tbl::ND_Mod::Table, Tbl::ND_Input::Table, Tbl::Loc_Out::Table}};
        TFakeNetworkHost other{&base.Db()};
        InsertRow<M>(base.Db(),
                     {{M::Address, 101},
                      {M::Locationcode, 101},
                      {M::Matrix, QStringLiteral("A")},
                      {M::Model, D::kModel},
                      {M::Error, 0},
                      {M::Data, 0},
                      {M::LastData, 0},
                      {M::LDD, 0},
                      {M::Repeat, 0}});
        const auto run = [&](D &m, TDuplineFakeDriver &d, qint64 ms) {
            for (qint64 t = 0; t < ms; t += 10) {
                clock.advance(10);
                m.Step();
                d.DeliverEvents();
            }
        };
        const auto silentDriver = [] {
            auto d = std::make_unique<TDuplineFakeDriver>();
            d->SetNode(1, false);
            return d;
        };
        QDateTime lost;
        {
            auto driver = std::make_unique<TDuplineFakeDriver>();
            TDuplineFakeDriver *d = driver.get();
            D first{other, [&](QString &) { return std::unique_ptr<TDuplineDriver>(std::move(driver)); }};
            first.Restart(D::kInit);
            run(first, *d, 2000);
            d->SetNode(1, false);
            d->DeliverEvents();
            lost = UtcNow();
            run(first, *d, c.restartAfterMs);
        } // the program ends
        if (!c.lossKept) {
            TTableOf<M> t(&base.Db());
            t.open();
            ASSERT_TRUE(t.locate(M::Address, {101}));
            t.edit();
            t.setValue(M::DD, 0);
            t.post();
        }
        const bool alreadyDue = c.restartAfterMs >= 45 * 1000;
        ASSERT_EQ(other.Sent("[KUV RCVALARM").size(), alreadyDue ? 1u : 0u);
        if (alreadyDue)
            continue; // reported before the end: nothing left for the next run
        auto driver = silentDriver();
        TDuplineFakeDriver *d = driver.get();
        D second{other, [&](QString &) { return std::unique_ptr<TDuplineDriver>(std::move(driver)); }};
        second.Restart(D::kInit);
        while (lost.msecsTo(UtcNow()) < c.alarmAfterMs - 500)
            run(second, *d, 10);
        EXPECT_TRUE(other.Sent("[KUV RCVALARM").isEmpty()) << lost.msecsTo(UtcNow());
        // The loss is marked at the pace after the event, kept to the whole second after that, and
        // looked at every 200 ms.
        run(second, *d, 2000);
        EXPECT_EQ(other.Sent("[KUV RCVALARM"), QStringList({"[KUV RCVALARM 02,101,99,A]"}));
    }
}

TEST_F(DuplMachine, TwoMastersFailing30SecondsApartAreBothReported45SecondsAfterTheSecond)
{
    Group(1, 1);
    Group(2, 1);
    Arm();
    fake->SetNode(1, false);
    Run(30 * 1000);
    fake->SetNode(2, false);
    Run(44 * 1000);
    EXPECT_TRUE(host.Sent("[KUV RCVALARM").isEmpty()) << "the shared stamp is the second failure's";
    Run(1500);
    QStringList sent = host.Sent("[KUV RCVALARM");
    sent.sort();
    EXPECT_EQ(sent, QStringList({"[KUV RCVALARM 02,101,99,A]", "[KUV RCVALARM 02,201,99,A]"}));
}

TEST_F(DuplMachine, TheMasterSearchMakesTheGroupRowsOfNewMastersAndMarksAbsentOnes)
{
    for (int n = 1; n <= 16; ++n)
        fake->SetNode(n, n == 2 || n == 4);
    Group(4, 1, {{M::Locationcode, 77}}); // a known master keeps its rows as they are
    Group(7, 1);
    Group(7, 2);
    Arm();
    host.searchRequested = true;
    ASSERT_TRUE(StepUntil([this] { return machine.State() == D::kSearch; }));
    EXPECT_FALSE(host.searchRequested);
    EXPECT_FALSE(host.searchEnabled);
    EXPECT_EQ(host.panels[0], "searching for master modules ... ");
    // Probes for the nodes not heard of: not 4 and 7, whose channels answered at arming.
    EXPECT_EQ(Calls("AddDigital").filter(" P8").size(), 14);
    ASSERT_TRUE(StepUntil([this] { return machine.State() == D::kInit; }));
    EXPECT_TRUE(host.searchEnabled);
    EXPECT_EQ(host.panels[0], "") << "cleared, then armed again";
    EXPECT_EQ(Rows(), 3 + 16);
    for (int g = 1; g <= 16; ++g) {
        EXPECT_EQ(Field(200 + g, M::Model).toInt(), D::kModel);
        EXPECT_EQ(Field(200 + g, M::Matrix).toString(), QString(QChar(u'A' + g - 1)));
        EXPECT_EQ(Field(200 + g, M::Locationcode).toInt(), 200 + g);
    }
    EXPECT_EQ(Field(401, M::Locationcode).toInt(), 77);
    EXPECT_EQ(Field(402, M::Model).toString(), "no row");
    EXPECT_EQ(Field(701, M::Error).toInt(), D::kAbsent);
    EXPECT_EQ(Field(702, M::Error).toInt(), D::kAbsent);
    ASSERT_TRUE(StepUntil([this] { return machine.State() == D::kRun; }));
    EXPECT_EQ(host.panels[0], "Opened port: com1");
    EXPECT_TRUE(fake->Registered(2, "A1"));
    EXPECT_TRUE(fake->Registered(2, "P8"));
}

TEST_F(DuplMachine, TheSearchRemovesFailingRowsWhenAsked)
{
    host.removeFailing = true;
    fake->SetNode(7, false);
    Group(7, 1);
    Group(8, 1);
    InsertRow<Tbl::ND_Input>(db.Db(), {{Tbl::ND_Input::Address, 701}, {Tbl::ND_Input::Input, 1}});
    Arm();
    host.searchRequested = true;
    ASSERT_TRUE(StepUntil([this] { return machine.State() == D::kSearch; }));
    ASSERT_TRUE(StepUntil([this] { return machine.State() == D::kInit; }));
    EXPECT_EQ(Field(701, M::Model).toString(), "no row");
    EXPECT_EQ(Field(801, M::Model).toInt(), D::kModel);
    EXPECT_EQ(host.refreshes, 1);
    TTableOf<Tbl::ND_Input> inputs(&db.Db());
    inputs.open();
    for (inputs.first(); !inputs.eof(); inputs.next())
        EXPECT_NE(inputs.value(Tbl::ND_Input::Address).toInt(), 701);
}

TEST_F(DuplMachine, ASearchOnANetworkWithoutAnsweringMastersEndsAfter300Seconds)
{
    Arm();
    fake->failing = QStringLiteral("AddDigital"); // no probe reaches a master
    host.searchRequested = true;
    ASSERT_TRUE(StepUntil([this] { return machine.State() == D::kSearch; }));
    Run(299 * 1000);
    EXPECT_EQ(machine.State(), D::kSearch);
    EXPECT_FALSE(host.searchEnabled);
    Run(1500);
    EXPECT_TRUE(host.log.contains("No response from dupline network"));
    EXPECT_TRUE(host.searchEnabled);
    EXPECT_NE(machine.State(), D::kSearch);
}

// Every 5 s every output is forced as Loc_Out.db has it; a pulse ends at the first sync at or after
// its delay, stored with State 0; an address of no channel, or a master that does not answer,
// stops none of the others.
TEST_F(DuplMachine, OutputsAreForcedEveryFiveSecondsAndAPulseEndsAfterItsDelay)
{
    clock.setLocal(QDateTime(QDate(2026, 3, 2), QTime(12, 0, 0), Qt::UTC));
    fake->SetNode(1, false);
    Output("01-A-1", 2, 1);
    Output("01-B-2", 1, 1, 10);
    Output("03-C-3", 2, 1);
    Output("02-D-4", 3, 0);
    Output("02-E-5", 7, 1);
    Output("99-A-1", 2, 1);
    Output("xx", 2, 1);
    Output("02-Q-9", 2, 1);
    Output("02-A-2", 2, 1);
    Arm();
    Run(1000);
    EXPECT_EQ(Calls("ForceDigital"),
              QStringList({"ForceDigital 1 A1 1", "ForceDigital 1 B2 1", "ForceDigital 2 A2 1", "ForceDigital 2 D4 0",
                           "ForceDigital 3 C3 1"}));
    EXPECT_TRUE(fake->State(2, "A2")) << "after the master that failed";
    EXPECT_TRUE(fake->State(3, "C3"));
    EXPECT_EQ(host.log.filter("is no Dupline channel").size(), 3);
    // 12:00:00.5 + 5 s: the pulse still on; 12:00:10.5 on: off.
    fake->calls.clear();
    Run(5000);
    EXPECT_TRUE(Calls("ForceDigital").contains("ForceDigital 1 B2 1"));
    fake->calls.clear();
    Run(5000);
    EXPECT_TRUE(Calls("ForceDigital").contains("ForceDigital 1 B2 0"));
    EXPECT_EQ(OutputState("01-B-2"), 0);
    EXPECT_TRUE(Calls("ForceDigital").contains("ForceDigital 1 A1 1")) << "forced again, changed or not";
}

TEST_F(DuplMachine, TheSyncIsAskedForASecondAfterTheLastOneEndedAndTimesOutAfterTenSeconds)
{
    Arm();
    host.lines.clear();
    const QDateTime start = UtcNow();
    ASSERT_TRUE(StepUntil([this] { return !host.Sent("[KUV SYNCDB").isEmpty(); }));
    EXPECT_LE(start.msecsTo(UtcNow()), 1000);
    EXPECT_TRUE(host.syncRunning);
    Run(3000);
    host.syncRunning = false; // the engine's "OK"
    Run(950);
    EXPECT_EQ(host.Sent("[KUV SYNCDB").size(), 1);
    Run(100);
    EXPECT_EQ(host.Sent("[KUV SYNCDB").size(), 2);
    Run(9800);
    EXPECT_TRUE(host.debug.isEmpty());
    Run(300);
    EXPECT_EQ(host.debug, QStringList({"KUV SYNCDB TIMEOUT"}));
    EXPECT_TRUE(host.log.contains("KUV SYNCDB TIMEOUT"));
    EXPECT_TRUE(host.syncRunning) << "the flag stays set";
    Run(1000);
    EXPECT_EQ(host.Sent("[KUV SYNCDB").size(), 3);
}

TEST_F(DuplMachine, ClosingForNuDamLeavesTheLinkClosedAndNeverFailsOnAClosedOne)
{
    machine.ClosePort(); // no driver yet: nothing to close
    Arm();
    ASSERT_TRUE(machine.PortOpen());
    machine.ClosePort();
    EXPECT_FALSE(machine.PortOpen());
    EXPECT_FALSE(fake->IsOpen());
    EXPECT_NO_THROW(machine.ClosePort());
}

// A group row made by hand leaves the machine's own fields empty: an empty field counts as 0, as
// in a row that holds zeros, for the channels, the masks and the presence of the master alike.
struct EmptyFieldsCase {
    const char *name;
    bool empty; // only the address, location code, group letter and model are filled in
    bool masterLost; // else channel A3 goes on
    QStringList expected;
    int error, lastData;
};

class DuplMachineEmptyFields : public DuplMachine, public ::testing::WithParamInterface<EmptyFieldsCase> { };

TEST_P(DuplMachineEmptyFields, CountAsZero)
{
    const EmptyFieldsCase &c = GetParam();
    if (c.empty)
        InsertRow<M>(db.Db(), {{M::Address, 201}, {M::Locationcode, 201}, {M::Matrix, "A"}, {M::Model, D::kModel}});
    else
        Group(2, 1);
    Arm();
    if (c.masterLost)
        fake->SetNode(2, false);
    else
        fake->SetChannel(2, "A3", true);
    Run(46 * 1000);
    EXPECT_EQ(host.Sent("[KUV RCVALARM"), c.expected);
    EXPECT_EQ(Field(201, M::Error).toInt(), c.error);
    EXPECT_EQ(Field(201, M::LastData).toInt(), c.lastData);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DuplMachineEmptyFields,
    ::testing::Values(
        EmptyFieldsCase{"EmptyChannelOn", true, false, {"[KUV RCVALARM 02,201,3,A]"}, D::kPresent, 4},
        EmptyFieldsCase{"ZerosChannelOn", false, false, {"[KUV RCVALARM 02,201,3,A]"}, D::kPresent, 4},
        EmptyFieldsCase{"EmptyMasterLost", true, true, {"[KUV RCVALARM 02,201,99,A]"}, D::kFailureReported, 0},
        EmptyFieldsCase{"ZerosMasterLost", false, true, {"[KUV RCVALARM 02,201,99,A]"}, D::kFailureReported, 0}),
    [](const ::testing::TestParamInfo<EmptyFieldsCase> &info) { return std::string(info.param.name); });

} // namespace
