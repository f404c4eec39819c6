// The supervision timers of the alarm form on a hand-driven clock: the open interface watchdogs
// (time-out, collisions, re-arming), the daily 24-hour check across its time and across midnight,
// the low-disk alarm once per run on the database's own file system, and the start of the field
// interface program.
#include "AlarmTimers.h"
#include "AlarmFixture.h"
#include "FakeKuvLocalAutostart.h"
#include "KuvClock.h"
#include "TimerDriver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QThread>

#include <memory>

namespace {

class AlarmTimersTest : public AlarmFixture {
protected:
    void TearDown() override
    {
        // The timers are released before the base fixture tears down, because they were built from
        // the fixture's alarm form, data module and logbook and should not outlive them.
        timers.reset();
        AlarmFixture::TearDown();
    }

    // Made when the test has set its clock: the form is created now.
    TAlarmTimers &make(bool realProcesses = false)
    {
        // Every form gets the programs folder under the test root. The check that precedes
        // make(true) starts a real process only when realProcesses is true; otherwise the recorded
        // fake below is used.
        TAlarmTimersSetup s;
        s.programFolder = env.Root() + QStringLiteral("/programs");
        if (!realProcesses) {
            // The fake records each program path it is asked to start and answers with the fixed
            // process id 4242, so the start tests read `started` instead of spawning anything.
            s.startProgram = [this](const QString &program) {
                started << program;
                return qint64(4242);
            };
        }
        // Free space is always injected. Each path the form measures is recorded, and the answer
        // is whatever the test has put in `freeBytes` at that moment, so a test can change it
        // between ticks.
        s.freeBytes = [this](const QString &path) {
            measured << path;
            return freeBytes;
        };
        timers = std::make_unique<TAlarmTimers>(*alarm, *data, logbook, TAlarmTimersLinks{timerMail, autostartFlag}, s);
        // FormCreate runs here as part of creation. The 24-hour test counts one mail fault clear
        // from this call, and the start test counts one mail load by the first tmrSecure call.
        timers->FormCreate();
        return *timers;
    }

    // Status rows of one system alarm.
    int raised(int alarmCode)
    {
        // Counts status rows at location 9999, where system alarms are raised, whose alarm code
        // matches the argument. The watchdog raises code 12 for a collision and code 5 for a
        // time-out of id 0, and the low-disk check raises code 4.
        int n = 0;
        for (const StatusRow &r : statusRows())
            n += r.location == 9999 && r.alarmCode == alarmCode ? 1 : 0;
        return n;
    }

    void setCheckTime(const QString &text)
    {
        // The check time is kept as text in option 15, field 1. Tests write it before make(), and
        // CheckTimeOf decides whether the text is a time at all.
        InsertRow<Tbl::Optie>(
            db(), {{Tbl::Optie::OptieNummer, 15}, {Tbl::Optie::VeldNummer, 1}, {Tbl::Optie::DataVeldAlpha, text}});
    }
    void setLocal(int hour, int minute, int second, int dayOffset = 0)
    {
        // The date is fixed and dayOffset moves it on by whole days, which the midnight cases
        // need. The QDateTime is tagged UTC only so that the given hour, minute and second reach
        // setLocal unchanged.
        clock.setLocal(QDateTime(QDate(2026, 12, 14).addDays(dayOffset), QTime(hour, minute, second), Qt::UTC));
    }
    // Two alarms under the 24-hour check: 1/1 reported since the last check, 1/2 did not.
    void add24HourRows()
    {
        addLocation(1, "Gemaal");
        // sysNr2 is kept because the logbook entry of the check's alarm for 1/2 must carry this
        // system number.
        sysNr2 = addAlarm(1, 2, 1);
        addAlarm(1, 1, 1);
        // The Stat24u flag is the "reported since the last check" mark. 1/1 starts true and 1/2
        // false, so the first check raises only 1/2 and resets both to false.
        InsertRow<Tbl::Stat24u>(
            db(), {{Tbl::Stat24u::Lokatiecode, 1}, {Tbl::Stat24u::AlarmCode, 1}, {Tbl::Stat24u::Ok24uur, true}});
        InsertRow<Tbl::Stat24u>(
            db(), {{Tbl::Stat24u::Lokatiecode, 1}, {Tbl::Stat24u::AlarmCode, 2}, {Tbl::Stat24u::Ok24uur, false}});
    }
    int checksRun() const
    {
        int n = 0;
        // The pending lines are read here without being taken, so the count is a running total
        // over the whole test. That is why the same test expects 1 and later 2.
        for (const QString &l : PendingDiagnosticLines())
            n += l.contains("start check 24-uurs meldingen") ? 1 : 0;
        return n;
    }
    bool reported(int location, int code)
    {
        TTableOf<Tbl::Stat24u> t(&db());
        t.open();
        // The row is found by the (location, alarm code) key. If it is missing, EXPECT_TRUE fails
        // the test, and the value read is then that of whatever record the table is on.
        t.setIndexFieldNames({Tbl::Stat24u::Lokatiecode, Tbl::Stat24u::AlarmCode});
        EXPECT_TRUE(t.findKey({location, code}));
        return t.fieldByName(Tbl::Stat24u::Ok24uur).asBoolean();
    }

    std::unique_ptr<TAlarmTimers> timers;
    TFakeMailNotification timerMail;
    TFakeKuvLocalAutostart autostartFlag;
    // These references point into the fakes, so a test can switch autostart off or read the mail
    // counters as plain variables.
    bool &autostart = autostartFlag.on;
    int &mailLoads = timerMail.loads;
    int &mailFaultClears = timerMail.faultClears;
    // Ten gigabytes by default, far above the 50,000,000-byte boundary of the disk cases, so tests
    // that are not about disk space never raise alarm 4.
    qint64 freeBytes = 10'000'000'000;
    int sysNr2 = 0;
    QStringList started, measured;
};

// ---- Open interface watchdogs ----------------------------------------------------------------

TEST_F(AlarmTimersTest, KicksLessThan35SecondsApartCollideFromTheFifthKick)
{
    // Four kicks with three 30-second gaps leave the counter at 6, which fits two per quick kick.
    // The fifth quick kick brings it to 8, above 7, and that raises the alarm.
    TAlarmTimers &t = make();
    for (int kick = 1; kick <= 4; ++kick) {
        t.KickOIWatchdog(5, 2);
        clock.advanceSeconds(30);
    }
    EXPECT_EQ(t.Watchdog(2).collisions, 6);
    EXPECT_EQ(raised(12), 0);
    EXPECT_FALSE(Mentions(newDiagnostics(), "collision"));

    t.KickOIWatchdog(5, 2);
    EXPECT_TRUE(Mentions(newDiagnostics(), "OI watchdog collision, id:2"));
    EXPECT_EQ(raised(12), 1);
    clock.advanceSeconds(30);
    t.KickOIWatchdog(5, 2);
    EXPECT_EQ(raised(12), 2) << "above 7 every quick kick raises again";

    // Kicks at least 35 s apart bring the counter down by one each, never below 0.
    for (int kick = 0; kick < 12; ++kick) {
        // After the sixth kick the counter is at 10. Twelve slow kicks would take it to -2, so the
        // asserted 0 shows the floor.
        clock.advanceSeconds(35);
        t.KickOIWatchdog(5, 2);
    }
    EXPECT_EQ(t.Watchdog(2).collisions, 0);
    EXPECT_EQ(raised(12), 2);
    // Client 3 was never kicked, so its counter is untouched by client 2's collisions.
    EXPECT_EQ(t.Watchdog(3).collisions, 0) << "each client has its own watchdog";
}

TEST_F(AlarmTimersTest, AWatchdogTimesOutOnceAndIsArmedAgainByTheNextKick)
{
    TAlarmTimers &t = make();
    // A kick sets watchdog 0's deadline 5 minutes ahead and starts the shared tmrDDEDog timer.
    t.KickOIWatchdog(5, 0);
    ASSERT_TRUE(t.tmrDDEDog().isActive());

    // One second short of the 5-minute deadline, so this firing raises nothing.
    clock.advanceSeconds(5 * 60 - 1);
    ASSERT_TRUE(FireTimer(t.tmrDDEDog()));
    EXPECT_EQ(raised(5), 0);

    // The clock is now 9 seconds past the deadline. System alarm 5 is raised once, and the
    // deadline is cleared so that later firings cannot raise it again.
    clock.advanceSeconds(10);
    ASSERT_TRUE(FireTimer(t.tmrDDEDog()));
    EXPECT_EQ(raised(5), 1);
    EXPECT_TRUE(Mentions(PendingDiagnosticLines(), "tmrDDEDog;OI watchdog timeout, id:0"));
    EXPECT_FALSE(t.Watchdog(0).deadline.isValid());
    EXPECT_TRUE(t.tmrDDEDog().isActive()) << "the timer runs on to the end of the engine";

    clock.advanceSeconds(3600);
    ASSERT_TRUE(FireTimer(t.tmrDDEDog()));
    EXPECT_EQ(raised(5), 1) << "nothing more until the next kick";

    // A one-minute kick re-arms the watchdog. 61 seconds later it is overdue and raises a second
    // time.
    t.KickOIWatchdog(1, 0);
    clock.advanceSeconds(61);
    ASSERT_TRUE(FireTimer(t.tmrDDEDog()));
    EXPECT_EQ(raised(5), 2);
}

TEST_F(AlarmTimersTest, KicksWithoutMinutesAreIgnoredAndUnknownIdsCountAsZero)
{
    TAlarmTimers &t = make();
    // Zero and negative minutes change nothing: there is no last kick and the timer does not
    // start.
    t.KickOIWatchdog(0, 4);
    t.KickOIWatchdog(-3, 4);
    EXPECT_FALSE(t.Watchdog(4).lastKick.isValid());
    EXPECT_FALSE(t.tmrDDEDog().isActive());

    // Id 12 lies outside the watchdogs and is counted as 0. The deadline is exactly 2 × 60 = 120
    // seconds from now.
    t.KickOIWatchdog(2, 12);
    EXPECT_TRUE(t.Watchdog(0).deadline.isValid());
    EXPECT_EQ(t.Watchdog(0).deadline, UtcNow().addSecs(120));
    // Id -1 also lands on watchdog 0. 121 seconds on, both kicks are overdue, yet the single
    // watchdog raises only once.
    t.KickOIWatchdog(1, -1);
    clock.advanceSeconds(121);
    // The slot is called directly instead of through FireTimer; the alarm is raised all the same.
    t.tmrDDEDogTimer();
    EXPECT_EQ(raised(5), 1) << "both kicks armed watchdog 0, which raises once";
}

TEST(AlarmTimersMessages, EachWatchdogHasItsSystemAlarm)
{
    // The watchdog id picks the alarm code: id 0 gives code 05, and ids 1 and 9 give 11 and 19.
    // Each text is a format-00 line with restore digit 1.
    EXPECT_EQ(TAlarmTimers::WatchdogAlarm(0), QStringLiteral("00,9999051"));
    EXPECT_EQ(TAlarmTimers::WatchdogAlarm(1), QStringLiteral("00,9999111"));
    EXPECT_EQ(TAlarmTimers::WatchdogAlarm(9), QStringLiteral("00,9999191"));
}

// ---- The 24-hour check -----------------------------------------------------------------------

TEST_F(AlarmTimersTest, TheCheckRunsAtTheFirstTickAfterItsTimeAndOncePerDate)
{
    add24HourRows();
    setCheckTime("02:00:00");
    setLocal(1, 59, 30);
    TAlarmTimers &t = make();
    // Creation's logbook entries are taken here, so the entries read after the check are the
    // check's own.
    newEntries();
    // At 01:59:30 the 02:00:00 check is not yet due.
    ASSERT_TRUE(FireTimer(t.Alarm24()));
    EXPECT_EQ(checksRun(), 0);

    // The first tick after the check time runs the check.
    setLocal(2, 0, 30);
    ASSERT_TRUE(FireTimer(t.Alarm24()));
    EXPECT_EQ(checksRun(), 1);
    EXPECT_TRUE(Mentions(PendingDiagnosticLines(), "einde check 24-uurs meldingen"));
    EXPECT_EQ(mailFaultClears, 2) << "once at creation, once by the check";
    // Both flags end false. The reported alarm 1/1 raises nothing, while 1/2 gets a status row of
    // type 2 and a kind-22 logbook entry with language text 260.
    EXPECT_FALSE(reported(1, 1)) << "a reported alarm is only reset";
    EXPECT_FALSE(reported(1, 2));
    const QList<StatusRow> rows = statusRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].location, 1);
    EXPECT_EQ(rows[0].alarmCode, 2);
    EXPECT_EQ(rows[0].type, 2);
    const QList<LoggedEntry> logged = newEntries();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].kind, 22);
    EXPECT_EQ(logged[0].sysNr, sysNr2);
    EXPECT_EQ(logged[0].volg, rows[0].logNr);
    EXPECT_EQ(logged[0].event, TaalTekst(260));

    // Later ticks on the same date, up to 23:59, do not run the check again.
    setLocal(2, 1, 30);
    ASSERT_TRUE(FireTimer(t.Alarm24()));
    setLocal(23, 59, 0);
    ASSERT_TRUE(FireTimer(t.Alarm24()));
    EXPECT_EQ(checksRun(), 1) << "one check per date";

    // The next day at 02:00:10 runs the second check. Both flags are now false, so two new rows
    // join the first, three in all.
    setLocal(2, 0, 10, 1);
    ASSERT_TRUE(FireTimer(t.Alarm24()));
    EXPECT_EQ(checksRun(), 2);
    EXPECT_EQ(statusRows().size(), 3) << "both alarms did not report since the last check";
    EXPECT_TRUE(t.Alarm24().isActive());
    // The timer stays active with a tick every 60,000 ms, one per minute.
    EXPECT_EQ(t.Alarm24().interval(), 60000);
}

// Each case gives a check time and a tick that arrives after the check's minute has passed,
// possibly on the next day.
struct LateTickCase {
    const char *checkTime;
    int hour, minute, second, dayOffset; // the tick that comes late
};

class AlarmTimersLateTick : public AlarmTimersTest, public ::testing::WithParamInterface<LateTickCase> { };

TEST_P(AlarmTimersLateTick, ALateTickStillRunsTheCheckItWasDueFor)
{
    const LateTickCase c = GetParam();
    add24HourRows();
    setCheckTime(c.checkTime);
    // The check time is parsed the same way the form does it, so "02:00" without seconds works as
    // well.
    const QTime at = TAlarmTimers::CheckTimeOf(c.checkTime);
    // The tick before the check time, then one that comes after the check's minute has passed.
    setLocal(at.hour(), at.minute(), 0);
    clock.advance(-20000);
    TAlarmTimers &t = make();
    // The first tick falls before the check time and records no check.
    t.Alarm24Timer();
    EXPECT_EQ(checksRun(), 0);
    setLocal(c.hour, c.minute, c.second, c.dayOffset);
    // The late tick runs the check once. A second tick at the same time does not repeat it.
    t.Alarm24Timer();
    EXPECT_EQ(checksRun(), 1);
    t.Alarm24Timer();
    EXPECT_EQ(checksRun(), 1);
}

// The second and third cases land on the next day. The check that was due at 23:59 or 23:59:30
// still runs on a tick after midnight.
INSTANTIATE_TEST_SUITE_P(Times, AlarmTimersLateTick,
                         ::testing::Values(LateTickCase{"02:00", 2, 3, 5, 0}, // three minutes late
                                           LateTickCase{"23:59:30", 0, 0, 25, 1}, // late past midnight
                                           LateTickCase{"23:59", 0, 1, 0, 1}));

// Created at 10:00, after 02:00, the check does not run for the day that is already past.
TEST_F(AlarmTimersTest, ACheckTimeBeforeTheStartWaitsForTheNextDay)
{
    add24HourRows();
    setCheckTime("02:00");
    setLocal(10, 0, 0);
    TAlarmTimers &t = make();
    t.Alarm24Timer();
    EXPECT_EQ(checksRun(), 0);
    // One second before the check time on the next day is still too early. The tick at exactly
    // 02:00:00 runs it, so the check time itself counts as due.
    setLocal(1, 59, 59, 1);
    t.Alarm24Timer();
    EXPECT_EQ(checksRun(), 0);
    setLocal(2, 0, 0, 1);
    t.Alarm24Timer();
    EXPECT_EQ(checksRun(), 1);
}

TEST_F(AlarmTimersTest, WithoutACheckTimeThereIsNoCheck)
{
    add24HourRows();
    // "geen" is no time, so the check is off.
    setCheckTime("geen");
    setLocal(0, 0, 0);
    TAlarmTimers &t = make();
    // Steps of seven minutes cover one day, 1440 / 7 ≈ 206 ticks, without any check running.
    for (int i = 0; i < 24 * 60; i += 7) {
        clock.advanceSeconds(7 * 60);
        t.Alarm24Timer();
    }
    EXPECT_EQ(checksRun(), 0);
    // Hour 25 is not a valid time. Surrounding spaces and a one-digit hour are accepted.
    EXPECT_FALSE(TAlarmTimers::CheckTimeOf("25:00").isValid());
    EXPECT_EQ(TAlarmTimers::CheckTimeOf(" 2:05 "), QTime(2, 5));
}

TEST_F(AlarmTimersTest, ACheckWithoutAFreeAlarmNumberPutsTheAlarmInTheBuffer)
{
    add24HourRows();
    setCheckTime("02:00:00");
    db().beginTransaction();
    // Sequence numbers 1 to 99 are all taken by open rows. The check's alarm for 1/2 therefore
    // finds no free number and goes to the Meld_Buf buffer instead.
    for (int n = 1; n <= 99; ++n)
        InsertRow<Tbl::Statopr>(db(),
                                {{Tbl::Statopr::AlarmVolgNummer, n},
                                 {Tbl::Statopr::Lokatiecode, 1},
                                 {Tbl::Statopr::Alarmcode, 1},
                                 {Tbl::Statopr::OproepState, 3}});
    db().commit();
    setLocal(1, 59, 50);
    TAlarmTimers &t = make();
    setLocal(2, 0, 40);
    t.Alarm24Timer();
    ASSERT_EQ(checksRun(), 1);
    TTableOf<Tbl::Meld_Buf> buf(&db());
    buf.open();
    ASSERT_EQ(buf.recordCount(), 1);
    buf.first();
    // The buffered row carries location, alarm code and type as text, with Waarde 1.
    EXPECT_EQ(buf.fieldByName(Tbl::Meld_Buf::Lokatiecode).asString(), QStringLiteral("1"));
    EXPECT_EQ(buf.fieldByName(Tbl::Meld_Buf::Alarmcode).asString(), QStringLiteral("2"));
    EXPECT_EQ(buf.fieldByName(Tbl::Meld_Buf::Alarmtype).asString(), QStringLiteral("2"));
    EXPECT_EQ(buf.fieldByName(Tbl::Meld_Buf::Waarde).asString(), QStringLiteral("1"));
    const int volg = buf.fieldByName(Tbl::Meld_Buf::VolgNummer).asInteger();
    // The diagnostic line names the location, code and buffer sequence number. The alarm form's
    // buffer timer is running.
    EXPECT_TRUE(Mentions(PendingDiagnosticLines(), QStringLiteral("Buffered: [1,2,%1]").arg(volg)));
    EXPECT_TRUE(alarm->tmrBuffer().isActive());
    const QList<LoggedEntry> logged = newEntries();
    ASSERT_FALSE(logged.isEmpty());
    // The kind-22 logbook entry carries the buffer row's sequence number.
    EXPECT_EQ(logged.last().kind, 22);
    EXPECT_EQ(logged.last().volg, volg);
}

// ---- Free disk space -------------------------------------------------------------------------

struct DiskCase {
    qint64 free;
    bool raises;
};

class AlarmTimersDisk : public AlarmTimersTest, public ::testing::WithParamInterface<DiskCase> { };

TEST_P(AlarmTimersDisk, LowDiskSpaceRaisesItsAlarmOncePerRun)
{
    // The parameter sets the free space seen at the first tick.
    freeBytes = GetParam().free;
    TAlarmTimers &t = make();
    for (int i = 0; i < 3; ++i) {
        t.Alarm24Timer();
        // After a non-raising first tick the parameter value is put back, so each of the three
        // ticks sees the same space.
        freeBytes = 1000; // whatever follows a raised alarm raises nothing more
        if (!GetParam().raises)
            freeBytes = GetParam().free;
    }
    EXPECT_EQ(raised(4), GetParam().raises ? 1 : 0);
    // The disk check stays armed only while nothing has been raised, which is why a raised alarm
    // is not raised again in the same run.
    EXPECT_EQ(t.DiskCheckArmed(), !GetParam().raises);
    ASSERT_FALSE(measured.isEmpty());
    // The first measurement is taken at the database's data directory.
    EXPECT_EQ(measured.first(), data->DataDirectory()) << "measured where the database lies";
}

INSTANTIATE_TEST_SUITE_P(Space, AlarmTimersDisk,
                         ::testing::Values(DiskCase{49'999'999, true}, DiskCase{50'000'000, false}, DiskCase{0, true},
                                           DiskCase{-1, false}));

TEST(AlarmTimersDriveFreeBytes, MeasuresTheFileSystemOfThePathItself)
{
    const QString here = QDir::tempPath();
    const qint64 free = TAlarmTimers::DriveFreeBytes(here);
    EXPECT_GT(free, 0);
    // The two reads are taken at different moments, so they are only required to agree within 64
    // MiB.
    EXPECT_NEAR(double(free), double(QStorageInfo(here).bytesFree()), 64.0 * 1024 * 1024);
    // A path on a file system of its own is measured there, not on the root's.
    const QString proc = QStringLiteral("/proc/self");
    if (QStorageInfo(proc).isValid()) {
        EXPECT_EQ(TAlarmTimers::DriveFreeBytes(proc), QStorageInfo(proc).bytesFree());
    }
    // An empty path and a backslash network share path both give -1.
    EXPECT_EQ(TAlarmTimers::DriveFreeBytes(QString()), -1);
    EXPECT_EQ(TAlarmTimers::DriveFreeBytes(QStringLiteral("\\\\server\\share\\data")), -1);
}

// ---- The field interface program and the mail settings -----------------------------------------

TEST_F(AlarmTimersTest, TheFirstCallWaitsFiveSecondsThenTheFieldInterfaceIsStartedWhenItShould)
{
    TAlarmTimers &t = make();
    // The first call re-arms the timer for 5 seconds, starts nothing and loads the mail settings
    // once.
    t.tmrSecureTimer();
    EXPECT_EQ(t.tmrSecure().interval(), 5000);
    EXPECT_TRUE(t.tmrSecure().isActive());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(mailLoads, 1);

    // Each firing re-reads the mail settings. Without the program file nothing is started, and the
    // timer moves to a 10-minute interval.
    ASSERT_TRUE(FireTimer(t.tmrSecure()));
    EXPECT_TRUE(started.isEmpty()) << "no program file: nothing is started";
    EXPECT_EQ(mailLoads, 2) << "the e-mail settings are still re-read";
    EXPECT_EQ(t.tmrSecure().interval(), 600000);

    const QString folder = env.Root() + QStringLiteral("/programs");
    ASSERT_TRUE(QDir().mkpath(folder));
    // An empty file is enough for the start, and the full path is passed on.
    QFile program(folder + QStringLiteral("/kuvlocal"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    ASSERT_TRUE(FireTimer(t.tmrSecure()));
    EXPECT_EQ(started, QStringList{folder + QStringLiteral("/kuvlocal")});

    // With the autostart flag off, nothing more is started, although the mail settings are still
    // loaded on each firing: four loads in all.
    autostart = false;
    ASSERT_TRUE(FireTimer(t.tmrSecure()));
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(mailLoads, 4);
}

TEST_F(AlarmTimersTest, TheFieldInterfaceProgramIsStartedAsAProcessOfItsOwn)
{
    const QString folder = env.Root() + QStringLiteral("/programs");
    const QString marker = env.Root() + QStringLiteral("/started");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile program(folder + QStringLiteral("/kuvlocal"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    // The script proves the start by writing a marker file. The owner execute bit lets it run as a
    // program of its own.
    program.write("#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n");
    program.close();
    program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // realProcesses leaves startProgram unset, so the form starts the program its own way.
    TAlarmTimers &t = make(true);
    // As in the test above, the first call only arms the 5-second wait and the second one starts
    // the program.
    t.tmrSecureTimer();
    t.tmrSecureTimer();
    const QDeadlineTimer deadline(10000);
    // The program runs on its own, so the test polls for its marker for up to 10 seconds while
    // processing events.
    while (!QFile::exists(marker) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_TRUE(QFile::exists(marker));
}

} // namespace
