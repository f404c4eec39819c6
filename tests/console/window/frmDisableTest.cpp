// Switching an alarm off for some minutes: the dialog keeps the alarm it shows by its key, whatever
// another program does to that alarm, its location or its neighbours while it is open, and whether it
// was opened from the status list or from the floor plan. Only the shown alarm is ever written, the
// operator is told what stopped a step, and nothing leaves the dialog's handlers.
#include "frmDisable.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "FakeClock.h"
#include "HeldWriteLock.h"
#include "KuvTables.h"
#include "StatMap.h"
#include "TimerDriver.h"
#include "TypedTables.h"
#include "frmStatAlrm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace {

using A = Tbl::Alarm;
// The fixed UTC moment the fake clock starts at; every end or restore time these tests expect is
// this moment plus a number of seconds.
const QDateTime kTen(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

// Everything a disabling may write, as another program reads it.
struct TSiteState {
    // Rows of every alarm, read through the test's own database handle, so a test can check that
    // only the shown alarm's row changed.
    std::vector<TKeyedRow<A>> alarms;
    // Call rows: two per alarm, told apart by AlarmVolgNummer.
    std::vector<TKeyedRow<Tbl::Statopr>> calls;
    // Line jobs: two per alarm; a let-go job has its AlarmVolgnummer set to -1.
    std::vector<TKeyedRow<Tbl::Statcomm>> jobs;
    // Log rows: a disabling adds one, and a restore adds one more.
    std::vector<TKeyedRow<Tbl::Logboek>> log;
};

// The fixture seeds a site with two locations and four alarms, opens the console on it, and keeps
// the system number of alarm 4 of location 12 in pomp.
class DisableTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        // Starts the fake clock at kTen before anything is opened, so the disabling's end is
        // counted from it.
        clock.setLocal(kTen);
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 13}, {Tbl::Lokatie::Naam, "Kelder"}});
        site.Insert<Tbl::maps>(
            {{Tbl::maps::naam, "Kelder"}, {Tbl::maps::nivo, 1}, {Tbl::maps::x, 0}, {Tbl::maps::y, 0}});
        // Three alarms of one location and one of another, each called out: its call rows, its line
        // jobs and its line in the status list.
        const struct {
            // Alarm code 4 occurs at both locations, so a write keyed by alarm code alone would
            // also reach the neighbour at location 13.
            int location, alarm;
            const char *text;
        } alarms[] = {{12, 3, "Vlotter"}, {12, 4, "Pomp"}, {12, 5, "Niveau"}, {13, 4, "Water"}};
        // Incremented before each alarm's rows are written, so the alarms get 41, 42, 43 and 44 in
        // array order, and Pomp (12, 4) gets 42.
        int volgnummer = 40;
        for (const auto &a : alarms) {
            // Every alarm starts with a 5-minute disabling time, and its map spot is derived from
            // its codes: Pomp lands at x 24*4 = 96, y 24*(12-11) = 24.
            site.Insert<A>({{A::Lokatiecode, a.location},
                            {A::Alarmcode, a.alarm},
                            {A::Omschrijving, a.text},
                            {A::DisableDuration, 5},
                            {A::mapSherm, 1},
                            {A::mapX, 24 * a.alarm},
                            {A::mapY, 24 * (a.location - 11)}});
            ++volgnummer;
            // Two call rows per alarm, for serviceman 0 and serviceman 7, both in OproepState 3.
            for (int serviceman : {0, 7})
                site.Insert<Tbl::Statopr>({{Tbl::Statopr::Lokatiecode, a.location},
                                           {Tbl::Statopr::Alarmcode, a.alarm},
                                           {Tbl::Statopr::AlarmVolgNummer, volgnummer},
                                           {Tbl::Statopr::ServicemanNummer, serviceman},
                                           {Tbl::Statopr::OproepState, 3}});
            for (int job = 0; job < 2; ++job)
                site.Insert<Tbl::Statcomm>(
                    {{Tbl::Statcomm::AlarmVolgnummer, volgnummer}, {Tbl::Statcomm::Lokatiecode, a.location}});
            // The status line takes its AlarmSysNr from the alarm row inserted just above, which
            // SysNr finds after refreshing.
            site.Insert<Tbl::statalrm>({{Tbl::statalrm::Locatie, a.location},
                                        {Tbl::statalrm::Alarm, a.alarm},
                                        {Tbl::statalrm::AlarmVolgNr, volgnummer},
                                        {Tbl::statalrm::AlarmSysNr, SysNr(a.location, a.alarm)},
                                        {Tbl::statalrm::StatMeld, 1},
                                        {Tbl::statalrm::StatTekst, QStringLiteral("S1")},
                                        {Tbl::statalrm::StatRec, 1}});
        }
        // The site is opened only after every row is in place, and the operator is then given
        // number 2 and all rights.
        Open();
        dm->Operator().number = 2;
        dm->Operator().rights = OperatorRights::kAll;
        // The system number the database gave Pomp; every test reaches the shown alarm through it.
        pomp = SysNr(12, 4);
    }
    int SysNr(int location, int alarm)
    {
        // Refreshes the test's handle before the scan so rows written since are seen; the scan
        // returns -1 when no row has both codes.
        site.Db().checkForChanges();
        for (const auto &row : TKeyedRow<A>::All(site.Db()))
            if (row.Int(A::Lokatiecode) == location && row.Int(A::Alarmcode) == alarm)
                return row.Int(A::AlarmSysNr);
        return -1;
    }
    // Builds the dialog's target from the console's own database, keyed by Pomp's system number
    // only.
    TDisableTarget Pomp() { return TDisableEdits::Target(dm->Database(), pomp); }
    TSiteState State()
    {
        TDatabase &db = site.Db();
        // Refreshes first, so the snapshot includes what the console wrote through its own handle.
        db.checkForChanges();
        return {TKeyedRow<A>::All(db), TKeyedRow<Tbl::Statopr>::All(db), TKeyedRow<Tbl::Statcomm>::All(db),
                TKeyedRow<Tbl::Logboek>::All(db)};
    }
    std::optional<TKeyedRow<A>> AlarmRow(int sysNr)
    {
        site.Db().checkForChanges();
        return TKeyedRow<A>::Find(site.Db(), {sysNr});
    }
    // Takes its vector by value and returns it without the given alarm, so the remaining alarms
    // can be compared before and after.
    static std::vector<TKeyedRow<A>> Without(std::vector<TKeyedRow<A>> alarms, int sysNr)
    {
        std::erase_if(alarms, [&](const auto &r) { return r.Int(A::AlarmSysNr) == sysNr; });
        return alarms;
    }
    // Another program's change, seen by the console as after a turn of its event loop.
    void OtherProgram(const QString &sql)
    {
        // Writes on the test's own connection; only the checkForChanges on the console's handle
        // below lets the console see the write.
        QSqlQuery q(site.Db().connection());
        // A failed exec is fatal only for this helper; the test continues, and the failure is
        // shown with the SQL.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        dm->Database().checkForChanges();
    }
    QStringList AskedTexts()
    {
        QStringList texts;
        // Each message or dialog the console put to the operator, in order, reduced to its text.
        for (const TDlgRequest &r : dialogs.Asked())
            texts << r.text;
        return texts;
    }
    QString Text(int number) { return dm->Taal().TaalTekst(number); }

    FakeClock clock;
    // Set in SetUp; it stays 0 until then.
    int pomp = 0;
};

TEST_F(DisableTest, DisablingStoresTheEndAndStopsOnlyThatAlarmsCallOut)
{
    // Taken before the form exists, so anything the form writes shows up as a difference.
    const TSiteState before = State();
    TfrmDisableAlarm form(*dm, Pomp());
    EXPECT_EQ(form.lblAlarm->text(), QStringLiteral("Pomp"));
    EXPECT_EQ(form.lblLokatie->text(), QStringLiteral("Gemaal"));
    form.btnUitschakelenClick();

    const auto row = AlarmRow(pomp);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Int(A::DisableActive), 1);
    // With the duration of 5 minutes, the end is 10:00 plus 300 seconds on the fake clock.
    EXPECT_EQ(row->Value(A::DisableUntil).toDateTime(), kTen.addSecs(5 * 60));
    EXPECT_TRUE(form.ShowsDisabled());
    const TSiteState after = State();
    EXPECT_TRUE(Without(after.alarms, pomp) == Without(before.alarms, pomp));
    // Pairs rows by position, so it relies on the call rows keeping their count and order between
    // the two snapshots.
    for (size_t i = 0; i < after.calls.size(); ++i) {
        // Sequence 42 is Pomp's, so only its two call rows must be stopped; the other six keep
        // state 3.
        const bool own = before.calls[i].Int(Tbl::Statopr::AlarmVolgNummer) == 42;
        EXPECT_EQ(after.calls[i].Int(Tbl::Statopr::OproepState), own ? TDisableEdits::kStopCallOut : 3) << i;
    }
    for (size_t i = 0; i < after.jobs.size(); ++i) {
        const int volgnummer = before.jobs[i].Int(Tbl::Statcomm::AlarmVolgnummer);
        // Only Pomp's two jobs are let go by setting their sequence to -1; the jobs of the other
        // alarms keep 41, 43 or 44.
        EXPECT_EQ(after.jobs[i].Int(Tbl::Statcomm::AlarmVolgnummer), volgnummer == 42 ? -1 : volgnummer) << i;
    }
    ASSERT_EQ(after.log.size(), 1u);
    // The memo begins with Pomp's location 12 and alarm code 4.
    EXPECT_TRUE(after.log[0].Text(Tbl::Logboek::Memo).startsWith(QStringLiteral("LOC[12] ALRM [4] - ")));
    EXPECT_EQ(after.log[0].Text(Tbl::Logboek::Gebeurtenis), Text(754));
    EXPECT_TRUE(AskedTexts().isEmpty());
}

TEST_F(DisableTest, TheTimerEndsTheDisablingAtItsEndTime)
{
    TfrmDisableAlarm form(*dm, Pomp());
    form.btnUitschakelenClick();
    // At 299 of the 300 seconds the tick must leave the alarm disabled; the next second reaches
    // the end exactly, so a tick at the end time ends it.
    clock.advanceSeconds(5 * 60 - 1);
    ASSERT_TRUE(FireTimer(*form.tmrDisable));
    EXPECT_EQ(AlarmRow(pomp)->Int(A::DisableActive), 1);
    EXPECT_TRUE(form.ShowsDisabled());
    clock.advanceSeconds(1);
    ASSERT_TRUE(FireTimer(*form.tmrDisable));
    EXPECT_EQ(AlarmRow(pomp)->Int(A::DisableActive), 0);
    EXPECT_FALSE(form.ShowsDisabled());
    // Once the disabling has ended, the restore button is hidden and the disable button is shown
    // again.
    EXPECT_FALSE(form.btnHerstellen->isVisibleTo(&form));
    EXPECT_TRUE(form.btnUitschakelen->isVisibleTo(&form));
}

TEST_F(DisableTest, RestoreStoresTheMomentAndLogsIt)
{
    TfrmDisableAlarm form(*dm, Pomp());
    form.btnUitschakelenClick();
    clock.advanceSeconds(90);
    form.btnHerstellenClick();
    EXPECT_EQ(AlarmRow(pomp)->Int(A::DisableActive), 0);
    // A restore overwrites DisableUntil with its own moment, 90 seconds after kTen, instead of the
    // planned end.
    EXPECT_EQ(AlarmRow(pomp)->Value(A::DisableUntil).toDateTime(), kTen.addSecs(90));
    const TSiteState after = State();
    ASSERT_EQ(after.log.size(), 2u);
    // The second log row is the restore's; the first came from the disabling.
    EXPECT_EQ(after.log[1].Text(Tbl::Logboek::Memo), QStringLiteral("LOC[12] ALRM [4] - ") + Text(758));
    EXPECT_FALSE(form.ShowsDisabled());
}

TEST_F(DisableTest, TheMinutesAreStoredInTheAlarmRowWithinTheirRange)
{
    TfrmDisableAlarm form(*dm, Pomp());
    form.dbeDisableMinutes->setValue(1200);
    EXPECT_EQ(AlarmRow(pomp)->Int(A::DisableDuration), 999);
    form.dbeDisableMinutes->setValue(0);
    EXPECT_EQ(AlarmRow(pomp)->Int(A::DisableDuration), 1);
    EXPECT_TRUE(AskedTexts().isEmpty());
}

TEST_F(DisableTest, ADisablingStoredByAnotherConsoleShowsAtTheNextTick)
{
    TfrmDisableAlarm form(*dm, Pomp());
    // Written through the test's handle, as another console would write it; the form only learns
    // of it on its next tick.
    TKeyedRow<A>::Find(site.Db(), {pomp})
        ->Write(site.Db(), {{A::DisableActive, 1}, {A::DisableUntil, kTen.addSecs(10 * 60)}});
    ASSERT_TRUE(FireTimer(*form.tmrDisable));
    EXPECT_TRUE(form.ShowsDisabled());
    // Restored from what the dialog now shows: no "changed" refusal.
    form.btnHerstellenClick();
    EXPECT_EQ(AlarmRow(pomp)->Int(A::DisableActive), 0);
    EXPECT_TRUE(AskedTexts().isEmpty());
}

TEST_F(DisableTest, AnEndUnderAnotherProgramsLockIsToldOnceAndStoredAtTheNextTickAfterIt)
{
    TfrmDisableAlarm form(*dm, Pomp());
    form.btnUitschakelenClick();
    // With no busy wait, a write under another program's lock fails at once instead of blocking
    // the tick.
    dm->Database().setBusyTimeout(0);
    clock.advanceSeconds(5 * 60);
    {
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        // All five ticks under the lock must keep the timer running, yet the operator is told only
        // once.
        for (int tick = 0; tick < 5; ++tick)
            ASSERT_TRUE(FireTimer(*form.tmrDisable)) << "the timer stopped at tick " << tick;
        EXPECT_EQ(AlarmRow(pomp)->Int(A::DisableActive), 1);
        EXPECT_TRUE(form.ShowsDisabled());
    }
    EXPECT_EQ(AskedTexts(), QStringList{dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()))});
    // The first tick after the lock is gone stores the end.
    ASSERT_TRUE(FireTimer(*form.tmrDisable));
    EXPECT_EQ(AlarmRow(pomp)->Int(A::DisableActive), 0);
    EXPECT_FALSE(form.ShowsDisabled());
    EXPECT_EQ(AskedTexts().size(), 1);
    // A later lock is a new failure: it is told again.
    clock.advanceSeconds(1);
    form.btnUitschakelenClick();
    clock.advanceSeconds(5 * 60);
    {
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(FireTimer(*form.tmrDisable));
    }
    EXPECT_EQ(AskedTexts().size(), 2);
}

// Where the dialog is opened from, and what another program does while it is open.
enum class TOpener { StatusList, FloorPlan };
// Its order must match the names array in Name, which is indexed by int(other).
enum class TOther { AlarmDeleted, AlarmChanged, LocationDeleted, Locked };

struct OtherCase {
    TOpener opener;
    TOther other;
};

std::string Name(const OtherCase &c)
{
    const char *opener = c.opener == TOpener::StatusList ? "StatusList" : "FloorPlan";
    // Indexed by the enum's value, so it holds one name per TOther in declaration order.
    const char *other[] = {"AlarmDeleted", "AlarmChanged", "LocationDeleted", "Locked"};
    return std::string(opener) + other[int(c.other)];
}

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const OtherCase &c, std::ostream *os) { *os << Name(c); }

class DisableWhileAnotherProgramWorks : public DisableTest, public ::testing::WithParamInterface<OtherCase> {
protected:
    // Opens the disabling of the middle alarm of location 12 as the operator would.
    void OpenPomp(TOpener opener)
    {
        if (opener == TOpener::StatusList) {
            // Searches the list for location 12, alarm 4 instead of assuming its position; the
            // fatal assert stops the helper when the line is missing.
            TfrmStatAlarm list(*dm, *menu);
            list.FormShow();
            int line = -1;
            for (size_t i = 0; i < list.Rows().size(); ++i)
                if (list.Rows()[i].locatie == 12 && list.Rows()[i].alarm == 4)
                    line = int(i);
            ASSERT_GE(line, 0);
            list.DisableLine(line);
            return;
        }
        TfrmStatMap map(*dm, *menu);
        map.OpenScreen(0);
        // Right-clicks Pomp's button on the first screen of the floor plan.
        map.ScreenButtonRightClick(pomp);
    }
};

TEST_P(DisableWhileAnotherProgramWorks, OnlyTheShownAlarmIsEverTouchedAndTheOperatorIsTold)
{
    const OtherCase c = GetParam();
    const TSiteState before = State();
    std::optional<TKeyedRow<A>> shownAfter;
    bool closed = false;
    // Runs when a dialog is shown; any dialog other than the disable form is rejected, and the
    // disable form has the other program act on it before the disable press.
    dialogs.AnswerDialog([&](QDialog *d) {
        auto *form = qobject_cast<TfrmDisableAlarm *>(d);
        if (!form)
            return int(QDialog::Rejected);
        EXPECT_EQ(form->lblAlarm->text(), QStringLiteral("Pomp"));
        EXPECT_EQ(form->lblLokatie->text(), QStringLiteral("Gemaal"));
        std::optional<HeldWriteLock> lock;
        switch (c.other) {
        case TOther::AlarmDeleted:
            OtherProgram(QStringLiteral("delete from Alarm where AlarmSysNr = %1").arg(pomp));
            break;
        case TOther::AlarmChanged:
            OtherProgram(QStringLiteral("update Alarm set Omschrijving = 'Ander' where AlarmSysNr = %1").arg(pomp));
            break;
        case TOther::LocationDeleted: OtherProgram(QStringLiteral("delete from Lokatie where Lokatiecode = 12")); break;
        case TOther::Locked:
            dm->Database().setBusyTimeout(0);
            // The lock is taken here, and the reset after the click releases it, so only that
            // press meets it.
            lock.emplace(site.DataDir());
            EXPECT_TRUE(lock->Held());
            break;
        }
        form->btnUitschakelenClick();
        lock.reset();
        // Read inside the answer, while the form is still at hand.
        shownAfter = form->Alarm();
        // The test counts the dialog as closed once its panel is disabled.
        closed = !form->pnlDisable->isEnabled();
        return form->result();
    });
    OpenPomp(c.opener);

    // A changed row is told kRowChanged and a lock is told the store error; either delete, of the
    // alarm or of its location, is told kRowGone.
    const QString told = c.other == TOther::AlarmChanged ? Text(TextNr::kRowChanged)
        : c.other == TOther::Locked ? dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()))
                                    : Text(TextNr::kRowGone);
    // The dialog's own showing is recorded first under its class name, followed by exactly one
    // message.
    EXPECT_EQ(AskedTexts(), (QStringList{QStringLiteral("TfrmDisableAlarm"), told}));
    // Zero pending answers shows that the disable dialog was actually opened and answered.
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
    const TSiteState after = State();
    EXPECT_TRUE(Without(after.alarms, pomp) == Without(before.alarms, pomp)) << "a neighbour was written";
    EXPECT_TRUE(after.calls == before.calls) << "a call-out was stopped";
    EXPECT_TRUE(after.jobs == before.jobs) << "a line job was let go";
    // No log row may be written when the disabling did not happen.
    EXPECT_TRUE(after.log.empty());
    const auto pompNow = AlarmRow(pomp);
    switch (c.other) {
    case TOther::AlarmDeleted:
        EXPECT_FALSE(pompNow);
        EXPECT_TRUE(closed);
        break;
    case TOther::AlarmChanged:
        // The dialog shows the alarm as the other program left it, ready for the operator's next try.
        ASSERT_TRUE(pompNow);
        EXPECT_EQ(pompNow->Int(A::DisableActive), 0);
        ASSERT_TRUE(shownAfter);
        // After a refused change, the dialog must show the row as the other program left it.
        EXPECT_TRUE(*shownAfter == *pompNow);
        EXPECT_FALSE(closed);
        break;
    case TOther::LocationDeleted:
        ASSERT_TRUE(pompNow);
        EXPECT_EQ(pompNow->Int(A::DisableActive), 0);
        // The alarm row survives the loss of its location, but the dialog still closes and the
        // alarm stays not disabled.
        EXPECT_TRUE(closed);
        break;
    case TOther::Locked:
        ASSERT_TRUE(pompNow);
        EXPECT_EQ(pompNow->Int(A::DisableActive), 0);
        EXPECT_FALSE(closed);
        break;
    }
}

// Eight cases, each opener crossed with each of the four things another program does, named by
// Name.
INSTANTIATE_TEST_SUITE_P(Cases, DisableWhileAnotherProgramWorks,
                         ::testing::Values(OtherCase{TOpener::StatusList, TOther::AlarmDeleted},
                                           OtherCase{TOpener::StatusList, TOther::AlarmChanged},
                                           OtherCase{TOpener::StatusList, TOther::LocationDeleted},
                                           OtherCase{TOpener::StatusList, TOther::Locked},
                                           OtherCase{TOpener::FloorPlan, TOther::AlarmDeleted},
                                           OtherCase{TOpener::FloorPlan, TOther::AlarmChanged},
                                           OtherCase{TOpener::FloorPlan, TOther::LocationDeleted},
                                           OtherCase{TOpener::FloorPlan, TOther::Locked}),
                         [](const auto &info) { return Name(info.param); });

TEST_F(DisableTest, AnAlarmGoneWhileTheDialogIsOpenIsToldAtTheNextTickAndTheDialogCloses)
{
    TfrmDisableAlarm form(*dm, Pomp());
    const TSiteState before = State();
    OtherProgram(QStringLiteral("delete from Alarm where AlarmSysNr = %1").arg(pomp));
    // A deleted alarm is noticed only on the form's next tick, not at the moment of the delete.
    ASSERT_TRUE(FireTimer(*form.tmrDisable));
    EXPECT_EQ(AskedTexts(), QStringList{Text(TextNr::kRowGone)});
    EXPECT_FALSE(form.Alarm());
    EXPECT_FALSE(form.tmrDisable->isActive());
    EXPECT_FALSE(form.pnlDisable->isEnabled());
    // A press that still reaches it does nothing.
    form.btnUitschakelenClick();
    // After the other program's delete, the alarms match the snapshot minus Pomp, so the late
    // press wrote nothing.
    EXPECT_TRUE(State().alarms == Without(before.alarms, pomp));
    EXPECT_TRUE(State().calls == before.calls);
    EXPECT_EQ(AskedTexts().size(), 1);
}

TEST_F(DisableTest, AStatusLineTheEngineClearedIsRefusedAndTheListReadAgain)
{
    TfrmStatAlarm list(*dm, *menu);
    list.FormShow();
    // One line per status row seeded, four in all.
    ASSERT_EQ(list.LineCount(), 4);
    OtherProgram(QStringLiteral("delete from statalrm where Locatie = 12 and Alarm = 4"));
    // The index comes from the list as it was shown before the delete, so it may point at the
    // status line that is now gone.
    list.DisableLine(1);
    EXPECT_EQ(AskedTexts(), QStringList{Text(TextNr::kRowGone)});
    // After the refusal the list is read again and holds the three status rows that remain.
    EXPECT_EQ(list.LineCount(), 3);
}

} // namespace
