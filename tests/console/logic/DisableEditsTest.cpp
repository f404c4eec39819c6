// Switching an alarm definition off for some minutes and on again without a form: the alarm row kept
// by its key, the engine's call-out tables and the operator's events, whatever another program does
// to the alarm, its location or its neighbours meanwhile.
#include "DisableEdits.h"

#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "FakeClock.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"
#include "KUV_DM.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using A = Tbl::Alarm;
// The fake clock starts here, and every expected end time is an offset from it: seven minutes
// gives 10:07 UTC.
const QDateTime kTen(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

// Everything a disabling may write, as another program reads it.
struct TSiteState {
    std::vector<TKeyedRow<A>> alarms;
    std::vector<TKeyedRow<Tbl::Lokatie>> locations;
    std::vector<TKeyedRow<Tbl::Statopr>> calls;
    std::vector<TKeyedRow<Tbl::Statcomm>> jobs;
    std::vector<TKeyedRow<Tbl::Logboek>> log;
    std::vector<TKeyedRow<Tbl::Instel>> counter;
    bool operator==(const TSiteState &) const = default;
};

class DisableEditsTest : public ::testing::Test {
protected:
    // The clock is set before any row is written, so every time a step writes is measured from
    // kTen.
    void SetUp() override
    {
        clock.setLocal(kTen);
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 13}, {Tbl::Lokatie::Naam, "Kelder"}});
        // Three alarms of one location and one of another, each with a running call-out: its master
        // call row, a called serviceman's row and two line jobs.
        int volgnummer = 40;
        // volgnummer is raised before each alarm's rows, so the four alarms get call-outs 41, 42,
        // 43 and 44, and 12.4 gets 42. Every alarm has a five-minute disable duration, two call
        // rows (servicemen 0 and 7, state 3) and two jobs.
        for (const auto &[location, alarm] : {std::pair{12, 3}, std::pair{12, 4}, std::pair{12, 5}, std::pair{13, 4}}) {
            site.Insert<A>({{A::Lokatiecode, location},
                            {A::Alarmcode, alarm},
                            {A::Omschrijving, QStringLiteral("Alarm %1.%2").arg(location).arg(alarm)},
                            {A::DisableDuration, 5}});
            ++volgnummer;
            for (int serviceman : {0, 7})
                site.Insert<Tbl::Statopr>({{Tbl::Statopr::Lokatiecode, location},
                                           {Tbl::Statopr::Alarmcode, alarm},
                                           {Tbl::Statopr::AlarmVolgNummer, volgnummer},
                                           {Tbl::Statopr::ServicemanNummer, serviceman},
                                           {Tbl::Statopr::OproepState, 3}});
            for (int job = 0; job < 2; ++job)
                site.Insert<Tbl::Statcomm>(
                    {{Tbl::Statcomm::AlarmVolgnummer, volgnummer}, {Tbl::Statcomm::Lokatiecode, location}});
        }
        // The console is opened only after the fixture rows exist, with operator 2. Its busy
        // timeout is set to 0.
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen()) << dm->OpenError().toStdString();
        dm->Operator().number = 2;
        dm->Database().setBusyTimeout(0);
    }
    // The alarm as a form shows it, read by its location and code.
    TKeyedRow<A> Shown(int location, int alarm)
    {
        // Reads through the console's own connection and throws if the fixture has no such alarm.
        for (const auto &row : TKeyedRow<A>::All(dm->Database()))
            if (row.Int(A::Lokatiecode) == location && row.Int(A::Alarmcode) == alarm)
                return row;
        throw std::logic_error("no such alarm in the fixture");
    }
    TSiteState State()
    {
        TDatabase &db = site.Db();
        db.checkForChanges();
        return {TKeyedRow<A>::All(db),
                TKeyedRow<Tbl::Lokatie>::All(db),
                TKeyedRow<Tbl::Statopr>::All(db),
                TKeyedRow<Tbl::Statcomm>::All(db),
                TKeyedRow<Tbl::Logboek>::All(db),
                TKeyedRow<Tbl::Instel>::All(db)};
    }
    // The state with the alarm's own row and its call-out's rows left out: what a step on that alarm
    // must leave exactly as it was.
    static TSiteState Others(TSiteState state, int location, int alarm, int volgnummer)
    {
        // Leaves out the alarm's own row, its call rows and jobs by call-out number, and the log
        // and counter rows any step may write. Whatever remains must be untouched by a step on
        // that alarm.
        std::erase_if(state.alarms,
                      [&](const auto &r) { return r.Int(A::Lokatiecode) == location && r.Int(A::Alarmcode) == alarm; });
        std::erase_if(state.calls, [&](const auto &r) { return r.Int(Tbl::Statopr::AlarmVolgNummer) == volgnummer; });
        // A job let go belongs to no alarm (-1): it is one of the alarm's own.
        std::erase_if(state.jobs, [&](const auto &r) {
            return r.Int(Tbl::Statcomm::AlarmVolgnummer) == volgnummer || r.Int(Tbl::Statcomm::AlarmVolgnummer) == -1;
        });
        state.log.clear();
        state.counter.clear();
        return state;
    }
    // Gives an empty QVariant when no row matches, so toInt() then reads 0.
    QVariant AlarmField(int location, int alarm, TTableField<A> field)
    {
        site.Db().checkForChanges();
        for (const auto &row : TKeyedRow<A>::All(site.Db()))
            if (row.Int(A::Lokatiecode) == location && row.Int(A::Alarmcode) == alarm)
                return row.Value(field);
        return {};
    }
    // Another program's change, seen by the console as after a turn of its event loop.
    void OtherProgram(const QString &sql)
    {
        QSqlQuery q(site.Db().connection());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        dm->Database().checkForChanges();
    }

    FakeClock clock;
    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
};

// The middle alarm of location 12 (code 4) has call-out 42.
constexpr int kMiddleVolgnummer = 42;

TEST_F(DisableEditsTest, ADisablingLastsTheRowsMinutesStopsOnlyThatCallOutAndIsLogged)
{
    // Traced: SetMinutes stores 7, so Disable ends at 10:00 + 420 s = 10:07, both in the returned
    // row and in the stored one.
    const TSiteState before = State();
    const auto shown = TDisableEdits::SetMinutes(dm->Database(), Shown(12, 4), 7);
    const auto written = TDisableEdits::Disable(*dm, shown);

    EXPECT_EQ(written.Int(A::DisableActive), 1);
    EXPECT_EQ(written.Value(A::DisableUntil).toDateTime(), kTen.addSecs(7 * 60));
    EXPECT_EQ(AlarmField(12, 4, A::DisableActive).toInt(), 1);
    EXPECT_EQ(AlarmField(12, 4, A::DisableUntil).toDateTime(), kTen.addSecs(7 * 60));
    const TSiteState after = State();
    EXPECT_TRUE(Others(after, 12, 4, kMiddleVolgnummer) == Others(before, 12, 4, kMiddleVolgnummer))
        << "a neighbour or another call-out was touched";
    // Both call rows of call-out 42 (servicemen 0 and 7) must be stopped, hence the count of 2.
    int stopped = 0;
    for (const auto &call : after.calls)
        if (call.Int(Tbl::Statopr::AlarmVolgNummer) == kMiddleVolgnummer) {
            EXPECT_EQ(call.Int(Tbl::Statopr::OproepState), TDisableEdits::kStopCallOut);
            ++stopped;
        }
    EXPECT_EQ(stopped, 2);
    // The jobs of call-out 42 are let go, not deleted: none still names 42, and their number is
    // unchanged.
    for (const auto &job : after.jobs)
        EXPECT_NE(job.Int(Tbl::Statcomm::AlarmVolgnummer), kMiddleVolgnummer);
    EXPECT_EQ(after.jobs.size(), before.jobs.size());
    // Exactly one logbook entry is written, with event text 754 and a memo naming location and
    // alarm.
    ASSERT_EQ(after.log.size(), 1u);
    EXPECT_EQ(after.log[0].Text(Tbl::Logboek::Gebeurtenis), dm->Taal().TaalTekst(754));
    EXPECT_TRUE(after.log[0].Text(Tbl::Logboek::Memo).startsWith(QStringLiteral("LOC[12] ALRM [4] - ")));
}

TEST_F(DisableEditsTest, ADisablingEndsByHandOrAtItsEndTime)
{
    auto row = TDisableEdits::Disable(*dm, Shown(12, 4));
    // Traced: with five minutes, at 10:04:59 the disabling still runs; one second later at 10:05
    // it is ended, both in the returned row and in the stored one.
    clock.advanceSeconds(5 * 60 - 1);
    auto now = TDisableEdits::EndWhenExpired(dm->Database(), row);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->Int(A::DisableActive), 1);
    EXPECT_EQ(AlarmField(12, 4, A::DisableActive).toInt(), 1);
    clock.advanceSeconds(1);
    now = TDisableEdits::EndWhenExpired(dm->Database(), *now);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->Int(A::DisableActive), 0);
    EXPECT_EQ(AlarmField(12, 4, A::DisableActive).toInt(), 0);

    // Disabled again at 10:05, then restored 90 s later by hand. The stored end time becomes the
    // moment of the restore, 10:06:30, not 10:10.
    row = TDisableEdits::Disable(*dm, *now);
    clock.advanceSeconds(90);
    row = TDisableEdits::Restore(*dm, row);
    EXPECT_EQ(row.Int(A::DisableActive), 0);
    EXPECT_EQ(AlarmField(12, 4, A::DisableActive).toInt(), 0);
    EXPECT_EQ(AlarmField(12, 4, A::DisableUntil).toDateTime(), kTen.addSecs(5 * 60 + 90));
    const TSiteState after = State();
    // Three entries: the two disablings and the restore. Ending at the end time adds none. The
    // last memo carries text 758.
    ASSERT_EQ(after.log.size(), 3u);
    EXPECT_EQ(after.log.back().Text(Tbl::Logboek::Memo),
              QStringLiteral("LOC[12] ALRM [4] - ") + dm->Taal().TaalTekst(758));
}

TEST_F(DisableEditsTest, TheMinutesStayWithinTheirRange)
{
    // 1200 is stored as kMaxMinutes and 0 as kMinMinutes. The second call passes the row the first
    // returned, which matches what is stored now.
    auto row = TDisableEdits::SetMinutes(dm->Database(), Shown(12, 4), 1200);
    EXPECT_EQ(AlarmField(12, 4, A::DisableDuration).toInt(), TDisableEdits::kMaxMinutes);
    TDisableEdits::SetMinutes(dm->Database(), row, 0);
    EXPECT_EQ(AlarmField(12, 4, A::DisableDuration).toInt(), TDisableEdits::kMinMinutes);
}

TEST_F(DisableEditsTest, TheDialogsAlarmIsReadByItsKeyOrCodesWithItsLocationAndNeverANeighbour)
{
    // By location and code, the alarm comes with its own location. By its AlarmSysNr key, the same
    // row is found. Alarm 13.4 gets "Kelder", not alarm 12.4's location.
    const auto byCodes = TDisableEdits::Target(dm->Database(), 12, 4);
    EXPECT_EQ(byCodes.alarm.Text(A::Omschrijving), QStringLiteral("Alarm 12.4"));
    EXPECT_EQ(byCodes.location.Text(Tbl::Lokatie::Naam), QStringLiteral("Gemaal"));
    const auto byKey = TDisableEdits::Target(dm->Database(), byCodes.alarm.Int(A::AlarmSysNr));
    EXPECT_TRUE(byKey.alarm == byCodes.alarm);
    EXPECT_EQ(TDisableEdits::Target(dm->Database(), 13, 4).location.Text(Tbl::Lokatie::Naam), QStringLiteral("Kelder"));

    // Once 12.4 is deleted, both lookups throw rather than fall to another row.
    OtherProgram(QStringLiteral("delete from Alarm where Lokatiecode = 12 and Alarmcode = 4"));
    EXPECT_THROW(TDisableEdits::Target(dm->Database(), byCodes.alarm.Int(A::AlarmSysNr)), ERowGone);
    EXPECT_THROW(TDisableEdits::Target(dm->Database(), 12, 4), ERowGone);
    // An alarm whose location is gone counts as gone even though its own row is still there. Alarm
    // 12.5 is still found.
    OtherProgram(QStringLiteral("delete from Lokatie where Lokatiecode = 13"));
    EXPECT_THROW(TDisableEdits::Target(dm->Database(), 13, 4), ERowGone);
    EXPECT_EQ(TDisableEdits::Target(dm->Database(), 12, 5).alarm.Text(A::Omschrijving), QStringLiteral("Alarm 12.5"));
}

// What another program does between the form's reading the middle alarm and the operator's step.
struct OtherCase {
    // Gone and Changed name the exception every step must throw. Refused marks a change to another
    // row, after which the steps still go through.
    const char *name;
    const char *sql;
    enum { Refused, Gone, Changed } outcome;
};

// Lets googletest print a parameter by its name.
void PrintTo(const OtherCase &c, std::ostream *os) { *os << c.name; }

class DisableEditsAfterAnotherProgram : public DisableEditsTest, public ::testing::WithParamInterface<OtherCase> { };

TEST_P(DisableEditsAfterAnotherProgram, OnlyTheShownAlarmIsEverWrittenAndOnlyAsItWasShown)
{
    const OtherCase c = GetParam();
    // The shown row is read before the other program's change and the state after it, so "nothing
    // written" is measured against the state that includes that change.
    const auto shown = Shown(12, 4);
    OtherProgram(QString::fromLatin1(c.sql));
    const TSiteState before = State();

    if (c.outcome == OtherCase::Refused) {
        // A neighbour's fate is not the shown alarm's: the shown alarm takes its steps, nothing else
        // moves.
        auto row = TDisableEdits::SetMinutes(dm->Database(), shown, 9);
        row = TDisableEdits::Disable(*dm, row);
        EXPECT_EQ(row.Value(A::DisableUntil).toDateTime(), kTen.addSecs(9 * 60));
        TDisableEdits::Restore(*dm, row);
        EXPECT_TRUE(Others(State(), 12, 4, kMiddleVolgnummer) == Others(before, 12, 4, kMiddleVolgnummer));
        EXPECT_EQ(State().log.size(), 2u);
        return;
    }
    // Each step gets the same stale row. Since each must throw and write nothing, the state still
    // equals before for the next step.
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"Disable", [&] { TDisableEdits::Disable(*dm, shown); }},
        {"Restore", [&] { TDisableEdits::Restore(*dm, shown); }},
        {"SetMinutes", [&] { TDisableEdits::SetMinutes(dm->Database(), shown, 9); }},
    };
    for (const auto &[what, step] : steps) {
        SCOPED_TRACE(what);
        if (c.outcome == OtherCase::Gone)
            EXPECT_THROW(step(), ERowGone);
        else
            EXPECT_THROW(step(), ERowChanged);
        EXPECT_TRUE(State() == before) << "something was written";
    }
}

// Renumbering the key or deleting the location makes the alarm gone. A new description or a
// disabling by someone else makes it changed. Changes to 12.3 or 12.5 leave 12.4's steps free.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisableEditsAfterAnotherProgram,
    ::testing::Values(
        OtherCase{"AlarmDeleted", "delete from Alarm where Lokatiecode = 12 and Alarmcode = 4", OtherCase::Gone},
        OtherCase{"AlarmRenumbered", "update Alarm set AlarmSysNr = 99 where Lokatiecode = 12 and Alarmcode = 4",
                  OtherCase::Gone},
        OtherCase{"AlarmRenamed", "update Alarm set Omschrijving = 'Ander' where Lokatiecode = 12 and Alarmcode = 4",
                  OtherCase::Changed},
        OtherCase{"AlarmDisabledElsewhere",
                  "update Alarm set DisableActive = 1 where Lokatiecode = 12 and Alarmcode = 4", OtherCase::Changed},
        OtherCase{"ItsLocationDeleted", "delete from Lokatie where Lokatiecode = 12", OtherCase::Gone},
        OtherCase{"NeighbourDeleted", "delete from Alarm where Lokatiecode = 12 and Alarmcode = 3", OtherCase::Refused},
        OtherCase{"NextNeighbourChanged",
                  "update Alarm set Omschrijving = 'Ander' where Lokatiecode = 12 and Alarmcode = 5",
                  OtherCase::Refused}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DisableEditsTest, ADisablingThatAlreadyExpiredIsEndedOnlyWhileItsRowIsThere)
{
    const auto row = TDisableEdits::Disable(*dm, Shown(12, 4));
    // A second console lengthened it: the row as it is now counts, not the one first shown.
    TKeyedRow<A>::Find(site.Db(), row.Key())->Write(site.Db(), {{A::DisableUntil, kTen.addSecs(60 * 60)}});
    // Traced: at 10:10 the row first shown has passed its 10:05 end, but the stored row runs to
    // 11:00, so the disabling stays on.
    clock.advanceSeconds(10 * 60);
    const auto now = TDisableEdits::EndWhenExpired(dm->Database(), row);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->Int(A::DisableActive), 1);
    EXPECT_EQ(AlarmField(12, 4, A::DisableActive).toInt(), 1);

    OtherProgram(QStringLiteral("delete from Alarm where Lokatiecode = 12 and Alarmcode = 4"));
    clock.advanceSeconds(60 * 60);
    const TSiteState before = State();
    // At 11:10 the alarm is gone: nothing is returned and no row of any table changes.
    EXPECT_FALSE(TDisableEdits::EndWhenExpired(dm->Database(), *now));
    EXPECT_TRUE(State() == before) << "a neighbour was ended in its place";
}

TEST_F(DisableEditsTest, UnderAnotherProgramsLockNothingIsWrittenAndTheNextTryGoesThrough)
{
    auto row = Shown(12, 4);
    const TSiteState before = State();
    {
        // Another program holds the write lock on the data directory. Both steps throw, and once
        // the lock is released nothing of them remains.
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        EXPECT_THROW(TDisableEdits::Disable(*dm, row), EDBEngineError);
        EXPECT_THROW(TDisableEdits::SetMinutes(dm->Database(), row, 8), EDBEngineError);
    }
    EXPECT_TRUE(State() == before);
    // Without the lock the same row goes through, and five minutes later, at 10:05, the disabling
    // is due to end.
    row = TDisableEdits::Disable(*dm, row);
    clock.advanceSeconds(5 * 60);
    {
        HeldWriteLock other(site.DataDir());
        // Under the lock, neither ending at the end time nor restoring by hand gets through, so
        // the alarm stays disabled until the lock is released.
        EXPECT_THROW(TDisableEdits::EndWhenExpired(dm->Database(), row), EDBEngineError);
        EXPECT_THROW(TDisableEdits::Restore(*dm, row), EDBEngineError);
    }
    EXPECT_EQ(AlarmField(12, 4, A::DisableActive).toInt(), 1);
    const auto now = TDisableEdits::EndWhenExpired(dm->Database(), row);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->Int(A::DisableActive), 0);
    EXPECT_EQ(State().log.size(), 1u) << "only the one disabling that went through is logged";
}

// A write of the change that fails half way (a full disk at that row).
struct FaultCase {
    const char *name;
    TSchemaTableName table;
    const char *operation;
    const char *when;
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

class DisableEditsWithAFault : public DisableEditsTest, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(DisableEditsWithAFault, ADisablingIsWrittenWholeOrNotAtAll)
{
    const FaultCase c = GetParam();
    auto row = Shown(12, 4);
    const TSiteState before = State();
    {
        // The fault is set on the console's own connection.
        InjectedFault fault(dm->Database(), c.table.FileName(), QString::fromLatin1(c.operation),
                            QString::fromLatin1(c.when));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(TDisableEdits::Disable(*dm, row), EDBEngineError);
        // At least one hit proves the fault was reached and not merely armed.
        EXPECT_GE(fault.Hits(), 1);
    }
    EXPECT_TRUE(State() == before) << "a part of the disabling stayed";
    // Nothing half done waits in the console's own views: the next try writes it once, whole.
    row = TDisableEdits::Disable(*dm, row);
    const TSiteState disabled = State();
    EXPECT_EQ(disabled.log.size(), 1u);
    EXPECT_EQ(AlarmField(12, 4, A::DisableActive).toInt(), 1);
    {
        InjectedFault fault(dm->Database(), c.table.FileName(), QString::fromLatin1(c.operation),
                            QString::fromLatin1(c.when));
        // A restore writes no call-out rows: only a fault on its own tables stops it.
        if (c.table.FileName() != Tbl::Statopr::Table.FileName() &&
            c.table.FileName() != Tbl::Statcomm::Table.FileName()) {
            EXPECT_THROW(TDisableEdits::Restore(*dm, row), EDBEngineError);
            EXPECT_TRUE(State() == disabled) << "a part of the restore stayed";
        }
    }
}

// TheSecondCallRow fails only on serviceman 7's row, after serviceman 0's row may already be
// updated. That case proves an update half done is undone too.
INSTANTIATE_TEST_SUITE_P(Faults, DisableEditsWithAFault,
                         ::testing::Values(FaultCase{"TheAlarmRow", Tbl::Alarm::Table, "UPDATE", "1"},
                                           FaultCase{"TheSecondCallRow", Tbl::Statopr::Table, "UPDATE",
                                                     "OLD.ServicemanNummer = 7"},
                                           FaultCase{"TheJobs", Tbl::Statcomm::Table, "UPDATE", "1"},
                                           FaultCase{"TheLogbookEntry", Tbl::Logboek::Table, "INSERT", "1"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
