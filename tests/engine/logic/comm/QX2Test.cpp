// The line-interface channel machine against the simulated device on a hand-moved clock.
#include "QX2Fixture.h"

#include "Alarm.h"
#include "BuiltinRows.h"
#include "DTconversie.h"
#include "FakeCommHubLink.h"
#include "FakeMailNotification.h"
#include "FormatSettingsGuard.h"
#include "LogbookKinds.h"
#include "ModuleList.h"
#include "OptionCatalogue.h"

#include "Taal.h"
#include "sysutils/SysUtils.h"
#include <QRegularExpression>

namespace {

using QX2 = QX2Fixture;

// The channel fault and its return to rest, as the channel hands them to the alarm processing.
const QString kFault = QStringLiteral("00,9999011");
const QString kAtRest = QStringLiteral("00,9999010");

TEST_F(QX2, ResetsProgramsAndReachesTheIdleLoop)
{
    Option(1, 4, 5); // reporter slot 0: serviceman 5
    Option(1, 7, 5); // slot 2 too
    tQX2 *m = Idle();
    EXPECT_EQ(sent.first(), "Command-OpenPort1");
    const QStringList c = Commands();
    ASSERT_GE(c.size(), 20);
    EXPECT_EQ(c.mid(0, 5),
              (QStringList{"QX RST", "QX VER", "QX PROG 81,07/00", "QX PROG 41,10/00",
                           "QX PROG 48,01/01,02/00,03/00,04/00"}));
    EXPECT_EQ(c.at(5), R"(QX PROG 43,2/"0612345678")");
    EXPECT_EQ(c.at(6), "QX PROG 43,01/01,03/00");
    EXPECT_EQ(c.at(7), R"(QX PROG 43,2/"0612345678")");
    EXPECT_EQ(c.at(9), R"(QX PROG 45.1,01/16,02/"----------",04/00)"); // a UPS is present by default
    EXPECT_TRUE(c.contains(R"(QX PROG 45.2,01/00,02/"AC")"));
    EXPECT_TRUE(c.contains(R"(QX PROG 41,01/"00",10/00,04/01,05/01,06/01)"));
    EXPECT_DOUBLE_EQ(m->Version(), 3.7);
    EXPECT_EQ(m->Variant(), "46");
    EXPECT_FALSE(m->CommFaultRaised());
    EXPECT_TRUE(status.startsWith("QX2(11) 7."));
    EXPECT_TRUE(alarms.isEmpty());
    bool logged = false;
    for (const auto &e : Entries())
        logged |= e.first == 21 && e.second == TaalTekst(262) + " 1" + TaalTekst(267);
    EXPECT_TRUE(logged);
}

TEST_F(QX2, DeliversACallAndMovesItsCallRowToCalled)
{
    tQX2 *m = Idle();
    CallFor(7);
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().isEmpty(); }));
    EXPECT_EQ(Commands("QX REP ").size(), 1);
    EXPECT_EQ(Commands("QX REP ").value(0), R"(QX REP 2/"0612345678",99/"(0507) Pomp-Noord. Druk-laag")");
    EXPECT_EQ(Commands("QX REPSTAT").size(), 1);
    const auto row = CallRow(7);
    EXPECT_EQ(row[Tbl::Statopr::OproepState].toInt(), 11);
    // The call-back time (4 minutes) as deadline in 6-second units from the delivery.
    EXPECT_NEAR(row[Tbl::Statopr::TimeOutTimer].toInt(), TimeOfDayUnits() + 40, 2);
    EXPECT_EQ(released, QList<int>{7});
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(CountEntries(4), 1);
    // The next job waits for 10 s after the end of the delivery.
    CallFor(8);
    Run(5000);
    EXPECT_EQ(Commands("QX REP ").size(), 1);
    ASSERT_TRUE(RunUntil([this] { return Commands("QX REP ").size() == 2; }, 20000));
    EXPECT_EQ(m->Channel(), 1);
}

TEST_F(QX2, FailedDeliveriesCountTheRetriesUntilTheEngineGivesUp)
{
    Idle();
    device.FailDeliveries = 3;
    CallFor(7);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt > 1) {
            // The call-out engine calls again: a new job, the call row marked called again.
            TTableOf<Tbl::Statopr> t(&data->Database());
            t.open();
            for (t.first(); !t.eof(); t.next())
                if (t.fieldByName(Tbl::Statopr::ServicemanNummer).asInteger() == 5) {
                    t.edit();
                    t.fieldByName(Tbl::Statopr::Gebeld).setValue(1);
                    t.post();
                }
            Job(7);
        }
        ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().isEmpty(); }));
        EXPECT_EQ(Commands("QX REP ").size(), attempt);
        EXPECT_EQ(CallRow(7)[Tbl::Statopr::OproepState].toInt(), 10);
        EXPECT_EQ(CallRow(7)[Tbl::Statopr::RetryCounter].toInt(), qMin(attempt, 2));
    }
    EXPECT_TRUE(released.isEmpty());
}

TEST_F(QX2, AReporterNeverConfirmedIsNotDeliveredAfterTwoMinutes)
{
    Idle();
    device.NeverReady = true;
    CallFor(7);
    Run(60000);
    EXPECT_EQ(Rows<Tbl::Statcomm>().size(), 1);
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().isEmpty(); }, 120000));
    EXPECT_EQ(CallRow(7)[Tbl::Statopr::RetryCounter].toInt(), 1);
    EXPECT_EQ(CallRow(7)[Tbl::Statopr::OproepState].toInt(), 10);
    EXPECT_TRUE(Commands("QX REPSTAT").isEmpty());
}

TEST_F(QX2, TakesAcceptancesAndAlarmsFromTheDevice)
{
    Idle();
    ASSERT_TRUE(device.Control("accept 05071"));
    ASSERT_TRUE(RunUntil([this] { return !acceptances.isEmpty(); }, 10000));
    EXPECT_EQ(acceptances, QStringList{"05071"});
    alarmAnswer = 0;
    Run(5000); // the first call is over
    ASSERT_TRUE(device.Control("alarm 02,1234,05,A"));
    ASSERT_TRUE(RunUntil([this] { return !alarms.isEmpty(); }, 10000));
    Run(5000);
    EXPECT_EQ(alarms, QStringList{"02,1234,05,A"});
    // Each exchange: "OK" to the call, the answer to the message, "OK" to the end of the call.
    EXPECT_EQ(Commands("OK").size() + Commands("NAK").size(), 6);
    EXPECT_EQ(Commands("NAK").size(), 1);
    // A refused alarm message is written to the logbook with the message.
    EXPECT_EQ(CountEntries(16), 1);
    EXPECT_TRUE(Rows<Tbl::Statcomm>().isEmpty());
}

TEST_F(QX2, ASilentDeviceRaisesItsChannelFaultOnceAndGivesBackItsJobs)
{
    device.Silent = true;
    Job(9);
    {
        TTableOf<Tbl::Statcomm> t(&data->Database());
        t.open();
        t.first();
        t.edit();
        t.fieldByName(Tbl::Statcomm::State).setValue(1); // taken by this channel before the device went quiet
        t.post();
    }
    tQX2 *m = Machine();
    ASSERT_TRUE(RunUntil([this] { return !Commands("QX WD 1").isEmpty(); }, 30 * 60000));
    EXPECT_EQ(alarms, QStringList{"00,9999011"});
    EXPECT_EQ(evals, (QStringList{"1 CH TL: COMMERROR", "1 CH LB: COMMERROR", "1 CH BF: COMMERROR"}));
    EXPECT_EQ(Rows<Tbl::Statcomm>().value(0)[Tbl::Statcomm::State].toInt(), 0);
    EXPECT_EQ(m->MainState(), tQX2::stWaitEmergencyWd);
    // Ten more minutes: one more reset, and still the one alarm.
    Run(15 * 60000);
    EXPECT_EQ(alarms.size(), 1);
    EXPECT_GE(Commands("QX RST").size(), 4);
    // The device answers again: the next reset clears the fault, the machine gets back to work.
    device.Silent = false;
    ASSERT_TRUE(RunUntil([m] { return m->InitComplete(); }, 30 * 60000));
    EXPECT_FALSE(m->CommFaultRaised());
    EXPECT_EQ(alarms, (QStringList{"00,9999011", "00,9999010"})); // the fault, then its return to rest
}

TEST_F(QX2, AnAnsweredVersionQueryEndsTheChannelFaultSoThatTheNextSilenceRaisesItAgain)
{
    FormatSettingsGuard formats; // the minutes run here synchronise the device's clock
    // A device that ignores its reset but answers everything else.
    swallow = [](const QString &line) { return line.endsWith(",QX RST"); };
    tQX2 *m = Machine(1);
    ASSERT_TRUE(RunUntil([m] { return m->InitComplete(); }, 10 * 60000));
    EXPECT_EQ(alarms, (QStringList{"00,9999011", "00,9999010"}));
    EXPECT_FALSE(m->CommFaultRaised());
    // Silent from now on: the unanswered device watchdog leads to a reset, and the fault is new.
    device.Silent = true;
    ASSERT_TRUE(RunUntil([this] { return alarms.size() == 3; }, 10 * 60000));
    EXPECT_EQ(alarms.last(), "00,9999011");
    EXPECT_TRUE(m->CommFaultRaised());
    Run(10 * 60000);
    EXPECT_EQ(alarms.size(), 3);
}

TEST_F(QX2, EachOutageRaisesItsFaultAndADeviceBackDuringTheLongWaitIsUsedAtOnce)
{
    FormatSettingsGuard formats; // the minutes run here synchronise the device's clock
    tQX2 *m = Idle();
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE(outage);
        device.Silent = true;
        const int emergencyBefore = int(Commands("QX WD 1").size());
        // Given up on resets: the machine waits for the device's own watchdog.
        ASSERT_TRUE(RunUntil([&] { return Commands("QX WD 1").size() > emergencyBefore; }, 30 * 60000));
        EXPECT_EQ(alarms.count(kFault), outage);
        EXPECT_EQ(alarms.count(kAtRest), outage - 1);
        Run(60000);
        device.Silent = false;
        const QDateTime back = UtcNow();
        ASSERT_TRUE(RunUntil([m] { return m->InitComplete() && m->MainState() == tQX2::stIdle; }, 15 * 60000));
        EXPECT_LE(back.secsTo(UtcNow()), 60);
        EXPECT_FALSE(m->CommFaultRaised());
        EXPECT_EQ(alarms.count(kFault), outage);
        EXPECT_EQ(alarms.count(kAtRest), outage);
    }
}

// A moment of an outage at which the device answers again, by what the channel is doing then.
struct ReturnMoment {
    const char *name;
    bool (*reached)(const tQX2 &m);
};

class QX2Return : public QX2Fixture, public ::testing::WithParamInterface<ReturnMoment> { };

const ReturnMoment kReturnMoments[] = {
    {"WhileTheResetWaits",
     [](const tQX2 &m) { return m.MainState() == tQX2::stGetVersion && m.SubMachine() == tQX2::kSendWait; }},
    // The version query went out unanswered: the channel goes on to program a device of unknown
    // version, and the device answers that programming.
    {"WhileTheVersionQueryWaits",
     [](const tQX2 &m) { return m.MainState() == tQX2::stCheckVersion && m.SubMachine() == tQX2::kSendWait; }},
    {"WhileTheProgrammingGoesOut",
     [](const tQX2 &m) { return m.MainState() == tQX2::stWaitInit && m.SubMachine() == tQX2::kSendWait; }},
    {"DuringTheWaitForTheDevicesOwnWatchdog", [](const tQX2 &m) { return m.MainState() == tQX2::stWaitEmergencyWd; }},
};

// Whenever in its outage the device comes back, the fault returns to rest once the device is in
// use again, and its next silence is raised as a fault of its own.
TEST_P(QX2Return, EachOutageIsRaisedAndReturnsToRestWhenTheDeviceIsBackInUse)
{
    FormatSettingsGuard formats; // the minutes run here synchronise the device's clock
    tQX2 *m = Idle();
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE(outage);
        device.Silent = true;
        ASSERT_TRUE(RunUntil([&] { return alarms.count(kFault) == outage; }, 10 * 60000));
        ASSERT_TRUE(RunUntil([&] { return GetParam().reached(*m); }, 30 * 60000));
        device.Silent = false;
        ASSERT_TRUE(RunUntil([m] { return m->InitComplete() && m->MainState() == tQX2::stIdle; }, 15 * 60000));
        EXPECT_FALSE(m->CommFaultRaised());
        EXPECT_EQ(alarms.count(kFault), outage);
        EXPECT_EQ(alarms.count(kAtRest), outage);
        ASSERT_EQ(alarms.size(), 2 * outage);
        EXPECT_EQ(alarms.last(), kAtRest);
    }
}

INSTANTIATE_TEST_SUITE_P(QX2, QX2Return, ::testing::ValuesIn(kReturnMoments),
                         [](const ::testing::TestParamInfo<ReturnMoment> &info) { return info.param.name; });

// Two outages on the engine's own alarm processing: each comes into the logbook as a new alarm of
// the channel fault, and each return to rest as its restore.
TEST_F(QX2Fixture, EachOutageReachesTheLogbookThroughTheEnginesAlarmProcessing)
{
    FormatSettingsGuard formats;
    {
        TTableOf<Tbl::Alarm> alarmTable(&data->Database());
        BuiltinRows::WriteSystemAlarms(alarmTable);
    }
    TFakeCommHubLink hubLink;
    TFakeMailNotification mail;
    TAlarm alarm(*data, logbook, TAlarmLinks{hubLink, *data, mail});
    tQX2 *m = Machine(1, TQX2Links{*data, *reporter, *this, alarm, modules, *this});
    ASSERT_TRUE(RunUntil([m] { return m->InitComplete() && m->MainState() == tQX2::stIdle; }));
    int sysNr = -1;
    for (const auto &r : Rows<Tbl::Alarm>())
        if (r[Tbl::Alarm::Lokatiecode].toInt() == 9999 && r[Tbl::Alarm::Alarmcode].toInt() == 1)
            sysNr = r[Tbl::Alarm::AlarmSysNr].toInt();
    ASSERT_GT(sysNr, 0);
    const auto logged = [&](int kind) {
        logbook.FlushLogbookQueue();
        int n = 0;
        for (const auto &r : Rows<Tbl::Logboek>())
            n += r[Tbl::Logboek::SysActieNummer].toInt() == kind && r[Tbl::Logboek::AlarmSysNr].toInt() == sysNr;
        return n;
    };
    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE(outage);
        device.Silent = true;
        ASSERT_TRUE(RunUntil([&] { return logged(LogbookKind::kNewAlarm) == outage; }, 10 * 60000));
        // Back as soon as its version query has gone out unanswered.
        ASSERT_TRUE(RunUntil(
            [m] { return m->MainState() == tQX2::stCheckVersion && m->SubMachine() == tQX2::kSendWait; }, 60000));
        device.Silent = false;
        ASSERT_TRUE(RunUntil([m] { return m->InitComplete() && m->MainState() == tQX2::stIdle; }, 15 * 60000));
        EXPECT_EQ(logged(LogbookKind::kNewAlarm), outage);
        EXPECT_EQ(logged(LogbookKind::kRestore), outage);
    }
}

TEST_F(QX2, PollsLineMainsAndBatteryAndKeepsTheDeviceWatchdogAlive)
{
    FormatSettingsGuard formats; // the minutes run here synchronise the device's clock
    device.Status["TL"] = 'A';
    Idle();
    evals.clear();
    const int wdBefore = Commands("QX WD 9").size();
    Run(125000);
    const int p = evals.filter("CH P:").size(), tl = evals.filter("CH TL: A").size(), lb = evals.filter("CH LB").size();
    // Mains at most every 15 s, the battery-empty state at most every 600 s, the watchdog every 60 s.
    EXPECT_GE(p, 6);
    EXPECT_LE(p, 9);
    EXPECT_EQ(tl, p);
    EXPECT_LE(lb, 1);
    EXPECT_EQ(Commands("QX WD 9").size() - wdBefore, 2);
    // A device of version 3.6 or older has no line state: it counts as available, never asked.
    device.Version = "3.60";
    Commands().clear();
    sent.clear();
    machines.first()->Terminate();
    machines.first()->WakeUp(WakeReasons::Stop);
    DrainEvents();
    evals.clear();
    Idle(2);
    Run(60000);
    EXPECT_TRUE(Commands("QX CHSTAT TL").isEmpty());
    EXPECT_TRUE(evals.contains("2 CH TL: -"));
}

TEST_F(QX2, CyclicProgrammingSyncsTheClockRotatesSlotsAndSendsChangedLetters)
{
    FormatSettingsGuard formats;
    Option(1, 6, 0);
    Option(1, 7, 5);
    Option(1, 8, 5);
    tQX2 *m = Idle();
    EXPECT_TRUE(Commands().contains(R"(QX PROG 45.2,01/00,02/"ACD")"));
    EXPECT_NE(FormatSettings().ShortDateFormat, "dd-mm-yyyy");
    const int slotCommands = Commands("QX PROG 43,").size();
    Option(1, 6, 5); // the operator fills slot 1: the next letters round sends ABCD
    Run(11 * 60000);
    const QStringList sync = Commands("QX PROG 75,");
    ASSERT_GE(sync.size(), 1);
    // The device gets the local time of day and date (UTC + 1 h in this fixture).
    const QRegularExpression form(
        QStringLiteral(R"re(^QX PROG 75,01/"(\d\d):\d\d:\d\d",02/"(\d\d-\d\d-\d\d\d\d)"$)re"));
    const QRegularExpressionMatch match = form.match(sync.first());
    ASSERT_TRUE(match.hasMatch()) << qPrintable(sync.first());
    EXPECT_EQ(match.captured(2), Now().toString("dd-MM-yyyy"));
    EXPECT_EQ(match.captured(1).toInt(), (UtcNow().time().hour() + 1) % 24);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd-mm-yyyy");
    EXPECT_EQ(FormatSettings().LongTimeFormat, "hh:mm:ss");
    EXPECT_GE(Commands("QX PROG 43,").size(), slotCommands + 1);
    EXPECT_EQ(Commands(R"(QX PROG 45.2,01/00,02/"ABCD")").size(), 1);
    EXPECT_TRUE(m->InitComplete());
}

// The clock synchronisation sets the program's formats for the device; the log goes on in the
// formats of the start, so that one run's log reads in one format.
TEST_F(QX2, TheLogKeepsItsDateFormatThroughTheClockSynchronisation)
{
    FormatSettingsGuard formats;
    SetDateTimeFormats(); // as every program does at its start
    Idle();
    Run(11 * 60000);
    ASSERT_GE(Commands("QX PROG 75,").size(), 1);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd-mm-yyyy");
    const QStringList lines = PendingDiagnosticLines();
    const qsizetype sync = lines.indexOf(QRegularExpression(".*;syncronize time;\r\n"));
    ASSERT_GE(sync, 0);
    ASSERT_LT(sync + 1, lines.size()); // lines written after it too
    const QRegularExpression startFormats(R"(^KuvMeld;\d{1,2}-\d{1,2}-\d\d;\d{1,2}:\d\d:\d\d;)");
    for (const QString &line : lines)
        EXPECT_TRUE(startFormats.match(line).hasMatch()) << line.toStdString();
}

TEST_F(QX2, TheLineRuleFollowsPreferredAndBackupLines)
{
    struct Row {
        int own, pref, back;
        bool intern, channelAvailable, prefAvailable, ownAvailable, take;
    };
    const Row rows[] = {
        // A reporter preferring GSM (2) with PSTN (1) as backup, seen from a PSTN channel.
        {1, 2, 1, false, true, true, true, false}, // some GSM line works: leave it to GSM
        {1, 2, 1, false, true, false, true, true}, // no GSM line: the PSTN backup takes it
        {1, 2, 1, true, true, false, true, false}, // ... but not for an internal serviceman
        {1, 2, 1, false, false, false, false, false}, // no line of our own
        {1, 1, 2, false, true, true, true, true}, // preferred and available
        {1, 1, 1, false, false, false, false, true}, // no line anywhere, but nothing else would take it
        {1, 1, 2, true, false, false, false, true}, // internal serviceman on his preferred type
        {1, 1, 2, false, false, false, false, false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(tQX2::LineRule(r.own, r.pref, r.back, r.intern, r.channelAvailable, r.prefAvailable, r.ownAvailable),
                  r.take)
            << r.own << r.pref << r.back << r.intern << r.channelAvailable << r.prefAvailable << r.ownAvailable;
}

TEST_F(QX2, MainsFaultJobsGoFirst)
{
    Idle();
    CallFor(7);
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 2},
                           {Tbl::Statcomm::AlarmVolgnummer, 8},
                           {Tbl::Statcomm::ServicemanNummer, 5},
                           {Tbl::Statcomm::Lokatiecode, 9999},
                           {Tbl::Statcomm::Alarmcode, 93},
                           {Tbl::Statcomm::State, 0},
                           {Tbl::Statcomm::RustMelding, 0}});
    ASSERT_TRUE(RunUntil([this] { return !Commands("QX REP ").isEmpty(); }, 30000));
    EXPECT_TRUE(Commands("QX REP ").first().contains("(0508)")) << qPrintable(Commands("QX REP ").first());
}

// ---- Faults mended ----------------------------------------------------------------------------

TEST_F(QX2, OutsideTextCannotAddItemsOrCommandsToTheReporterLine)
{
    Idle();
    Insert<Tbl::Statopr>({{Tbl::Statopr::AlarmVolgNummer, 7},
                          {Tbl::Statopr::Lokatiecode, 5},
                          {Tbl::Statopr::Alarmcode, 9},
                          {Tbl::Statopr::ServicemanNummer, 5},
                          {Tbl::Statopr::OproepState, 10},
                          {Tbl::Statopr::Gebeld, 1}});
    Job(7, 0, 0, "x\",98/\"y\r1,QX RST\rCH TL: A," + QString(300, 'z'));
    const int resets = Commands("QX RST").size();
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().isEmpty(); }));
    const QStringList rep = Commands("QX REP ");
    ASSERT_EQ(rep.size(), 1);
    EXPECT_LE(rep.first().size(), tQX2::kReporterLineChars);
    EXPECT_EQ(rep.first().count('"') % 2, 0);
    EXPECT_EQ(rep.first().count(','), 1) << qPrintable(rep.first());
    EXPECT_FALSE(rep.first().contains('\r'));
    EXPECT_FALSE(rep.first().contains("CH "));
    EXPECT_EQ(Commands("QX RST").size(), resets);
    EXPECT_EQ(CallRow(7)[Tbl::Statopr::OproepState].toInt(), 11);
}

TEST_F(QX2, ARestoreJobNeverMovesAnotherAlarmsCallRow)
{
    Idle();
    // Alarm 12 is being called; a restore message whose logbook number happens to be 12.
    Insert<Tbl::Statopr>({{Tbl::Statopr::AlarmVolgNummer, 12},
                          {Tbl::Statopr::Lokatiecode, 5},
                          {Tbl::Statopr::Alarmcode, 9},
                          {Tbl::Statopr::ServicemanNummer, 5},
                          {Tbl::Statopr::OproepState, 10},
                          {Tbl::Statopr::Gebeld, 1}});
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 1},
                           {Tbl::Statcomm::AlarmVolgnummer, 12},
                           {Tbl::Statcomm::ServicemanNummer, 5},
                           {Tbl::Statcomm::Lokatiecode, 5},
                           {Tbl::Statcomm::Alarmcode, 9},
                           {Tbl::Statcomm::State, 0},
                           {Tbl::Statcomm::RustMelding, 3},
                           {Tbl::Statcomm::OIText, "Rust"}});
    ASSERT_TRUE(RunUntil([this] { return !Commands("QX REPSTAT").isEmpty(); }));
    Run(2000);
    EXPECT_TRUE(Commands("QX REP ").first().contains(TaalTekst(522)));
    EXPECT_EQ(CallRow(12)[Tbl::Statopr::OproepState].toInt(), 10);
    EXPECT_TRUE(released.isEmpty());
    EXPECT_TRUE(Rows<Tbl::Statcomm>().isEmpty() ||
                Rows<Tbl::Statcomm>().first()[Tbl::Statcomm::AlarmVolgnummer].toInt() != 12 ||
                Rows<Tbl::Statcomm>().first()[Tbl::Statcomm::RustMelding].toInt() != 3);
}

TEST_F(QX2, AMarkedJobClosesItsCallOutDeliveredOrNot)
{
    Idle();
    CallFor(7, 0, 1);
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().isEmpty(); }));
    EXPECT_EQ(closed, QList<int>{7});
    device.FailDeliveries = 1;
    CallFor(8, 0, 1);
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().isEmpty(); }));
    EXPECT_EQ(closed, (QList<int>{7, 8}));
    EXPECT_EQ(CountEntries(24), 2);
    EXPECT_EQ(CountEntries(12), 1);
}

// A serviceman called again in a later round: his finished row of the first round stands before
// the open one, and the delivery of the new call must act on the open row.
struct SecondRoundCase {
    const char *name;
    int firstRetry; // how his first call ended: 15 not answered, 2 its deliveries failed
    int reporter; // 11 is the test interface, delivered without the device
    int failDeliveries;
    int openState, openRetry, openGebeld; // the open row afterwards
};

void PrintTo(const SecondRoundCase &c, std::ostream *os) { *os << c.name; }

class QX2SecondRound : public QX2Fixture, public ::testing::WithParamInterface<SecondRoundCase> { };

TEST_P(QX2SecondRound, TheDeliveryActsOnTheOpenCallRow)
{
    const SecondRoundCase &c = GetParam();
    if (c.reporter != 1) {
        TTableOf<Tbl::Servman> man(&data->Database());
        man.open();
        ASSERT_TRUE(man.findKey({5}));
        man.edit();
        man.fieldByName(Tbl::Servman::ReporterID).setValue(c.reporter);
        man.post();
    }
    Idle();
    device.FailDeliveries = c.failDeliveries;
    using S = Tbl::Statopr;
    const TFieldValues<S> common{
        {S::AlarmVolgNummer, 7}, {S::Lokatiecode, 5}, {S::Alarmcode, 9}, {S::LogboekVolgnummer, 4711}};
    auto row = [&](const TFieldValues<S> &fields) {
        TFieldValues<S> v = common;
        v.insert(v.end(), fields.begin(), fields.end());
        Insert<S>(v);
    };
    row({{S::ServicemanNummer, 0}, {S::OproepState, 12}});
    row({{S::ServicemanNummer, 5}, {S::OproepState, 14}, {S::Gebeld, 0}, {S::RetryCounter, c.firstRetry}});
    row({{S::ServicemanNummer, 5}, {S::OproepState, 10}, {S::Gebeld, 1}, {S::RetryCounter, -1}});
    Job(7);
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().isEmpty(); }));
    QList<TRowValues<Tbl::Statopr>> calls;
    for (const auto &r : Rows<Tbl::Statopr>())
        if (r[Tbl::Statopr::ServicemanNummer].toInt() == 5)
            calls << r;
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0][Tbl::Statopr::OproepState].toInt(), 14);
    EXPECT_EQ(calls[0][Tbl::Statopr::RetryCounter].toInt(), c.firstRetry);
    EXPECT_EQ(calls[0][Tbl::Statopr::Gebeld].toInt(), 0);
    EXPECT_EQ(calls[1][Tbl::Statopr::OproepState].toInt(), c.openState);
    EXPECT_EQ(calls[1][Tbl::Statopr::RetryCounter].toInt(), c.openRetry);
    EXPECT_EQ(calls[1][Tbl::Statopr::Gebeld].toInt(), c.openGebeld);
}

INSTANTIATE_TEST_SUITE_P(Rounds, QX2SecondRound,
                         ::testing::Values(SecondRoundCase{"DeliveredAfterAnUnansweredCall", 15, 1, 0, 11, -1, 1},
                                           SecondRoundCase{"DeliveredAfterFailedDeliveries", 2, 1, 0, 11, -1, 1},
                                           SecondRoundCase{"FailedAfterAnUnansweredCall", 15, 1, 1, 10, 0, 0},
                                           SecondRoundCase{"FailedAfterFailedDeliveries", 2, 1, 1, 10, 0, 0},
                                           SecondRoundCase{"TestInterfaceAfterAnUnansweredCall", 15, 11, 0, 11, -1, 1}),
                         [](const ::testing::TestParamInfo<SecondRoundCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(QX2, TheArgumentOfALineReachesOnlyItsOwnChannel)
{
    tQX2 *one = Machine(1);
    tQX2 *two = Machine(2);
    // Two lines in one read of the gateway, before either machine has run a step.
    fromDevice << "1,KUV RCVALARM 02,0005,09,A"
               << "2,KUV RCVALARM 02,0005,10,A";
    Route();
    one->TakeReceived();
    two->TakeReceived();
    EXPECT_EQ(one->WorkBuffer(), "KUV RCVALARM");
    EXPECT_EQ(one->Argument(), "02,0005,09,A");
    EXPECT_EQ(two->Argument(), "02,0005,10,A");
}

TEST_F(QX2, ADeadMachineGivesBackItsJobsAndReleasesOnlyOnceStopped)
{
    device.NeverReady = true;
    tQX2 *m = Idle();
    QPointer<tQX2> guard(m);
    CallFor(7);
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().value(0)[Tbl::Statcomm::State].toInt() == 1; }, 30000));
    // The hub lets go of the channel before it stops the machine: the machine still runs steps
    // that use its mutex and module line, and the job is free at once.
    m->ReleaseChannelResources();
    EXPECT_EQ(Rows<Tbl::Statcomm>().value(0)[Tbl::Statcomm::State].toInt(), 0);
    EXPECT_FALSE(m->ResourcesReleased());
    EXPECT_TRUE(unregistered.isEmpty());
    Run(1000);
    ASSERT_TRUE(guard);
    m->Terminate();
    m->WakeUp(WakeReasons::Stop);
    DrainEvents();
    EXPECT_FALSE(guard); // ended and freed
    EXPECT_EQ(unregistered, QList<int>{1});
    // A machine that simply ends (the stop never came through the hub) gives back its job too.
    Option(2, 1, 1);
    Option(2, 10, 1);
    tQX2 *n = Idle(2);
    CallFor(9);
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().value(0)[Tbl::Statcomm::State].toInt() == 2; }, 30000));
    n->Terminate();
    n->WakeUp(WakeReasons::Stop);
    DrainEvents();
    EXPECT_EQ(Rows<Tbl::Statcomm>().value(0)[Tbl::Statcomm::State].toInt(), 0);
}

TEST_F(QX2, StopsInItsStoppedStateWhenTheEngineShutsDown)
{
    tQX2 *m = Idle();
    modules.SetStopping(true);
    ASSERT_TRUE(RunUntil([m] { return m->InStoppedState(); }, 10000));
    EXPECT_EQ(m->MainState(), tQX2::stStop);
    EXPECT_EQ(unregistered, QList<int>{1});
}

TEST_F(QX2, AKuvCalledDuringACommandEndsItAndHandlesTheCall)
{
    tQX2 *m = Idle();
    const int resets = Commands("QX RST").size();
    device.Silent = true; // the next command goes unanswered ...
    ASSERT_TRUE(RunUntil([m] { return m->SendWaitState() == tQX2::swWait; }, 70000));
    device.Silent = false;
    const int oks = Commands("OK").size();
    fromDevice << "1,KUV CALLED"; // ... because the device calls instead
    Run(1500);
    EXPECT_EQ(m->MainState(), tQX2::stCheckMessage);
    EXPECT_EQ(Commands("OK").size(), oks + 1);
    fromDevice << "1,CH P: -"
               << "1,KUV READY"; // the late answer, then the end of the call
    Run(3000);
    EXPECT_EQ(Commands("OK").size(), oks + 2);
    Run(20000);
    EXPECT_EQ(Commands("QX RST").size(), resets);
    EXPECT_TRUE(m->InitComplete());
}

} // namespace

namespace {

// The machine on the engine's own parts: the alarm processing closes a marked job's call-out and
// the module list shows the machine's state.
TEST_F(QX2Fixture, RunsOnTheEnginesAlarmProcessingAndModuleList)
{
    TModuleList modules;
    TFakeCommHubLink hubLink;
    TFakeMailNotification mail;
    TAlarm alarm(*data, logbook, TAlarmLinks{hubLink, *data, mail});
    tQX2 *m = Machine(1, TQX2Links{*data, *reporter, *this, alarm, modules, *this});
    ASSERT_TRUE(RunUntil([m] { return m->InitComplete(); }));
    EXPECT_TRUE(Commands("QX VOICE_").isEmpty()); // no sound output: nothing is recorded
    EXPECT_TRUE(modules.Lines().join('\n').contains("QX2(11) 7.")) << qPrintable(modules.Lines().join('|'));
    CallFor(7, 0, 1);
    ASSERT_TRUE(RunUntil([this] { return Rows<Tbl::Statcomm>().isEmpty(); }));
    EXPECT_EQ(CallRow(7, 0)[Tbl::Statopr::OproepState].toInt(), 255);
    EXPECT_EQ(CallRow(7)[Tbl::Statopr::OproepState].toInt(), 11);
    modules.SetStopping(true);
    ASSERT_TRUE(RunUntil([m] { return m->InStoppedState(); }, 10000));
}

} // namespace

namespace {

TEST_F(QX2Fixture, ADetachedJobIsNeverTakenAndGoesAtTheNextWatchdogRound)
{
    Idle();
    Job(-1);
    Run(61000);
    EXPECT_TRUE(Rows<Tbl::Statcomm>().isEmpty());
    EXPECT_TRUE(Commands("QX REP ").isEmpty());
}

} // namespace

#include "FakeCommStartUp.h"
#include "FakeConsoleLink.h"
#include "FakeLineSender.h"
#include "FreePort.h"
#include "frmComm.h"

namespace {

// The machines made by the engine's hub: each gets the argument of its own line, even when the
// lines of two channels come in one read before either machine has run.
TEST_F(QX2Fixture, MachinesOfTheHubKeepTheArgumentOfTheirOwnLine)
{
    Option(2, 1, 1);
    TFakeLineSender port;
    TFakeConsoleLink consoleLink;
    TFakeCommStartUp startUp;
    TKuvCommSetup setup(TKuvCommLinks{port, *this, modules, consoleLink, startUp});
    setup.data = data.get();
    setup.oiPort = FreePort();
    setup.oiAddress = QHostAddress::LocalHost;
    setup.serveDde = false;
    setup.handleMessages = [](int, const std::function<bool()> &) {
        DrainEvents();
        return true;
    };
    setup.createChannelMachine = [this](TKuvComm *hub, int id, TWatchdog *watchdog) -> TChannelMachine * {
        auto *m = new tQX2(hub, id, watchdog, TQX2Links{*data, *reporter, *hub, *this, modules, *this}, localAlarm,
                           speechBusy, logbook);
        machines << m;
        return m;
    };
    TKuvComm hub(setup, logbook);
    hub.StartMachines();
    ASSERT_EQ(machines.size(), 2);
    hub.StripStrings(QStringLiteral("1,KUV RCVALARM 02,0005,09,A"));
    hub.StripStrings(QStringLiteral("2,KUV RCVALARM 02,0005,10,A"));
    machines.at(0)->TakeReceived();
    machines.at(1)->TakeReceived();
    EXPECT_EQ(machines.at(0)->WorkBuffer(), "KUV RCVALARM");
    EXPECT_EQ(machines.at(0)->Argument(), "02,0005,09,A");
    EXPECT_EQ(machines.at(1)->Argument(), "02,0005,10,A");
    hub.StopMachines();
    EXPECT_TRUE(machines.at(0).isNull() || machines.at(0)->ResourcesReleased());
}

// The pickup command the device is programmed with when the channel takes incoming calls.
QString PickupWithRings(const QString &rings)
{
    return R"(QX PROG 41,01/"00",10/01,03/")" + rings + R"(",09/00,08/01,04/01,05/01,06/01)";
}

// A missing rings row reads as the option catalogue has it: the same default the console's channel
// dialog reads.
TEST_F(QX2, APickupWithoutARingsRowTakesTheCataloguesDefault)
{
    Option(1, 1, 3); // call-out and call-in
    Idle();
    const int console =
        OptionCatalogue::Find(1, OptionCatalogue::ChannelRings).reading[OptionCatalogue::Console].numeric;
    EXPECT_TRUE(Commands().contains(PickupWithRings(QString::number(console)))) << Commands().join(" | ").toStdString();
}

TEST_F(QX2, APickupTakesTheStoredRings)
{
    Option(1, 1, 3);
    Option(1, OptionCatalogue::ChannelRings, 7);
    Idle();
    EXPECT_TRUE(Commands().contains(PickupWithRings("7"))) << Commands().join(" | ").toStdString();
}

} // namespace
