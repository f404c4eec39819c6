// The call-out engine on a real database and a clock the test moves: from the master row of a
// numbered alarm through call rows, time-outs, failed deliveries and escalation to its end.
#include "tmOproep.h"
#include "Alarm.h"
#include "CallOutFixture.h"
#include "FakeAlarmProcessing.h"
#include "FakeCommHubLink.h"
#include "FakeMailNotification.h"
#include "FakeRestoreMessages.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "ModuleList.h"
#include "OproepTimes.h"

#include <QVariantMap>

#include <sqlite3.h>

namespace {

class OproepTest : public CallOutFixture {
protected:
    void SetUp() override
    {
        CallOutFixture::SetUp();
        if (HasFatalFailure())
            return;
        engine =
            std::make_unique<TOproep>(*data, logbook, TOproepLinks{alarmProcessing, restore, mail, hubLink, modules});
        engine->raiseLocalAlarm = [this] { ++localAlarms; };
        engine->OproepInit({});
        Schedule(2, QTime(0, 0), QTime(23, 59), true, QTime(0, 0), QTime(23, 59), true);
        Group(1);
    }

    // An alarm definition at location 10 with the given call-out type, group 1.
    void Definition(int code, int oproep, int people, int operatorMelding = 0, int lokaalAlarm = 0, int group = 1)
    {
        Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 10},
                            {Tbl::Alarm::Alarmcode, code},
                            {Tbl::Alarm::Omschrijving, QString("Alarm %1").arg(code)},
                            {Tbl::Alarm::AlarmType, 1},
                            {Tbl::Alarm::Operatormelding, operatorMelding},
                            {Tbl::Alarm::LokaalAlarm, lokaalAlarm},
                            {Tbl::Alarm::Oproep, oproep},
                            {Tbl::Alarm::ServicegroepNummer, group},
                            {Tbl::Alarm::AantalMensen, people},
                            {Tbl::Alarm::status_tonen, 1},
                            {Tbl::Alarm::UseLocalAlarm, 0},
                            {Tbl::Alarm::UseCallDelay, 0}});
    }
    // The master row as the numbering inserts it, already moved on to state 1.
    void Master(int number, int code, int logNumber)
    {
        Insert<Tbl::Statopr>({{Tbl::Statopr::AlarmVolgNummer, number},
                              {Tbl::Statopr::Datum, Now().date()},
                              {Tbl::Statopr::Tijd, Now().time()},
                              {Tbl::Statopr::Lokatiecode, 10},
                              {Tbl::Statopr::Alarmcode, code},
                              {Tbl::Statopr::AlarmType, 0},
                              {Tbl::Statopr::OproepState, 1},
                              {Tbl::Statopr::ServicemanNummer, 0},
                              {Tbl::Statopr::Gebeld, 0},
                              {Tbl::Statopr::LogboekVolgnummer, logNumber},
                              {Tbl::Statopr::OIText, QString()}});
    }
    void OnDutyToday(int serviceman, int place)
    {
        Serviceman(serviceman, 5);
        Member(1, serviceman, place);
        Roster(Now().date(), serviceman, 2);
    }
    int MasterState(int number)
    {
        for (const auto &r : Rows<Tbl::Statopr>())
            if (r[Tbl::Statopr::AlarmVolgNummer].toInt() == number && r[Tbl::Statopr::ServicemanNummer].toInt() == 0)
                return r[Tbl::Statopr::OproepState].toInt();
        return -1;
    }
    // Call rows of the alarm: serviceman -> state.
    QMap<int, int> Calls(int number)
    {
        QMap<int, int> calls;
        for (const auto &r : Rows<Tbl::Statopr>())
            if (r[Tbl::Statopr::AlarmVolgNummer].toInt() == number && r[Tbl::Statopr::ServicemanNummer].toInt() != 0)
                calls[r[Tbl::Statopr::ServicemanNummer].toInt()] = r[Tbl::Statopr::OproepState].toInt();
        return calls;
    }
    void SetCall(int number, int serviceman, const TFieldValues<Tbl::Statopr> &values)
    {
        TTableOf<Tbl::Statopr> t(&data->Database());
        t.open();
        for (t.first(); !t.eof(); t.next())
            if (t.fieldByName(Tbl::Statopr::AlarmVolgNummer).asInteger() == number &&
                t.fieldByName(Tbl::Statopr::ServicemanNummer).asInteger() == serviceman) {
                t.edit();
                for (const auto &v : values)
                    t.setValue(v.field, v.value);
                t.post();
            }
    }
    void Step(int number, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            engine->OproepStep(number);
    }

    std::unique_ptr<TOproep> engine;
    TFakeAlarmProcessing alarmProcessing;
    TFakeRestoreMessages restore;
    TFakeMailNotification mail;
    TFakeCommHubLink hubLink;
    TModuleList modules;
    QStringList &systemAlarms = alarmProcessing.alarms;
    QStringList &restoreMessages = restore.stored;
    int &restoreDeletes = restore.deletes;
    int &logNumbers = alarmProcessing.logNumbers;
    int localAlarms = 0;
};

TEST_F(OproepTest, NoCallOutEndsAndRemovesTheAlarm)
{
    Definition(1, 1, 1);
    Master(5, 1, 4217);
    Step(5);
    EXPECT_EQ(MasterState(5), OproepState::WachtOperator);
    Step(5);
    EXPECT_EQ(MasterState(5), OproepState::EindeOproep);
    Step(5);
    EXPECT_EQ(MasterState(5), -1);
    EXPECT_TRUE(Rows<Tbl::Statopr>().isEmpty());
    const auto entries = Entries();
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries.first(), qMakePair(26, TaalTekst(245)));
    EXPECT_EQ(entries.last(), qMakePair(11, TaalTekst(255)));
    // The status list shows the alarm, then its end.
    const auto status = Rows<Tbl::statalrm>();
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0][Tbl::statalrm::StatMeld].toInt(), 3);
}

TEST_F(OproepTest, AnUnansweredCallPassesToTheNextServicemanAfterHisCallBackTime)
{
    Definition(1, 7, 1);
    OnDutyToday(1, 1);
    OnDutyToday(2, 2);
    Master(7, 1, 300);
    Step(7); // initialize -> 10
    EXPECT_EQ(MasterState(7), OproepState::Alarm);
    Step(7); // someone on duty -> 11
    Step(7); // a round: one call
    EXPECT_EQ(MasterState(7), OproepState::WachtResponse);
    EXPECT_EQ(Calls(7), (QMap<int, int>{{1, CallState::ToCall}}));

    // The channel delivered it; serviceman 1 must call back within his 5 minutes.
    SetCall(7, 1,
            {{Tbl::Statopr::OproepState, CallState::Called}, {Tbl::Statopr::TimeOutTimer, TimeOfDayUnits() + 50}});
    Step(7);
    EXPECT_EQ(MasterState(7), OproepState::WachtResponse);
    clock.advanceSeconds(5 * 60 + 6);
    Step(7); // time-out: row 13, master 13
    EXPECT_EQ(Calls(7)[1], CallState::NotAnswered);
    EXPECT_EQ(MasterState(7), OproepState::Volgende);
    Step(7); // the next serviceman
    EXPECT_EQ(Calls(7), (QMap<int, int>{{1, CallState::NotAnswered}, {2, CallState::ToCall}}));
    EXPECT_EQ(MasterState(7), OproepState::WachtResponse);
    Step(7); // the unanswered call is finished and logged
    EXPECT_EQ(Calls(7)[1], CallState::Finished);
    EXPECT_EQ(CountEntries(9), 1);

    // Serviceman 2 accepts: his row finishes, his restore message is kept, the call-out ends.
    SetCall(7, 2, {{Tbl::Statopr::OproepState, CallState::Accepted}});
    Step(7);
    EXPECT_EQ(Calls(7)[2], CallState::Finished);
    EXPECT_EQ(restoreMessages.size(), 1);
    EXPECT_EQ(CountEntries(5), 1);
    EXPECT_EQ(MasterState(7), OproepState::WachtOperator);
}

// A waiting alarm is visited many times a second: a visit that changes nothing writes no row
// (each write costs a disk sync), while every change, also from an empty field, is written.
TEST_F(OproepTest, AVisitThatChangesNothingWritesNoRowAndEveryChangeIsWritten)
{
    Definition(1, 7, 1);
    OnDutyToday(1, 1);
    Master(7, 1, 300); // the working fields empty, as the numbering leaves them
    TTableOf<Tbl::Statopr> statopr(&data->Database());
    statopr.open();
    auto masterRow = [&] {
        for (const auto &r : Rows<Tbl::Statopr>())
            if (r[Tbl::Statopr::AlarmVolgNummer].toInt() == 7 && r[Tbl::Statopr::ServicemanNummer].toInt() == 0)
                return r;
        return TRowValues<Tbl::Statopr>();
    };
    Step(7); // initialize -> 10
    const auto first = masterRow();
    using S = Tbl::Statopr;
    for (const auto &field : {S::Gebeld, S::Gemeld, S::Gestapt1, S::Stepped1, S::Gestapt2, S::Stepped2, S::LokATimer,
                              S::GroepsGrootte, S::Cyclic})
        EXPECT_FALSE(first[field].isNull())
            << field.Name().toStdString() << ": an empty field is written even with the value it reads as";
    EXPECT_EQ(first[Tbl::Statopr::LokATimer].toInt(), -1);
    Step(7, 2); // a round: one call
    ASSERT_EQ(MasterState(7), OproepState::WachtResponse);
    EXPECT_EQ(masterRow()[Tbl::Statopr::Gebeld].toInt(), 1);
    EXPECT_EQ(masterRow()[Tbl::Statopr::GroepsGrootte].toInt(), 1);

    const qint64 waiting = statopr.ChangeVersion();
    Step(7, 5);
    EXPECT_EQ(statopr.ChangeVersion(), waiting) << "a visit that changed nothing wrote a row";
    EXPECT_EQ(MasterState(7), OproepState::WachtResponse);

    // The call is accepted: the visit that sees it writes the row and the master.
    SetCall(7, 1, {{Tbl::Statopr::OproepState, CallState::Accepted}});
    const qint64 accepted = statopr.ChangeVersion();
    Step(7);
    EXPECT_NE(statopr.ChangeVersion(), accepted);
    EXPECT_EQ(Calls(7)[1], CallState::Finished);
    EXPECT_EQ(masterRow()[Tbl::Statopr::Gemeld].toInt(), 1);
    EXPECT_EQ(MasterState(7), OproepState::WachtOperator);
}

TEST_F(OproepTest, AnUrgentCallWhoseDeliveriesFailMovesOn)
{
    Definition(2, 2, 1);
    OnDutyToday(1, 1);
    OnDutyToday(2, 2);
    Master(8, 2, 301);
    Step(8, 3); // initialize, first line, second line
    EXPECT_EQ(MasterState(8), OproepState::WachtRespUrgent);
    EXPECT_EQ(Calls(8), (QMap<int, int>{{1, CallState::ToCall}}));
    SetCall(8, 1, {{Tbl::Statopr::RetryCounter, 2}}); // the third delivery failed
    Step(8);
    EXPECT_EQ(Calls(8)[1], CallState::Finished);
    EXPECT_EQ(CountEntries(12), 1);
    EXPECT_EQ(MasterState(8), OproepState::VolgendeUrgent);
    Step(8);
    EXPECT_EQ(Calls(8).value(2), CallState::ToCall);
    EXPECT_EQ(MasterState(8), OproepState::WachtRespUrgent);
}

TEST_F(OproepTest, NobodyOnDutyWaitsForTheRosterOrRaisesTheUrgentSystemAlarm)
{
    Definition(1, 7, 1);
    Definition(2, 3, 1);
    Serviceman(1);
    Member(1, 1, 1);
    Master(3, 1, 302);
    Master(4, 2, 303);
    Step(3, 4);
    EXPECT_EQ(MasterState(3), OproepState::Alarm); // not urgent: waits
    Step(4, 2);
    EXPECT_EQ(systemAlarms, QStringList{"00,9999061"});

    Roster(Now().date(), 1, 2); // someone comes on duty
    Step(3, 2);
    EXPECT_EQ(MasterState(3), OproepState::WachtResponse);
    EXPECT_EQ(Calls(3).value(1), CallState::ToCall);
}

TEST_F(OproepTest, TheFirstNobodyOnDutySystemAlarmIsCalledOutUrgently)
{
    // The definition as a new database seeds it (no call-out), given the site's group.
    TTableOf<Tbl::Alarm> a(&data->Database());
    a.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    a.open();
    ASSERT_TRUE(a.findKey({9999, 6}));
    ASSERT_EQ(a.fieldByName(Tbl::Alarm::Oproep).asInteger(), 1);
    a.edit();
    a.fieldByName(Tbl::Alarm::ServicegroepNummer).setValue(1);
    a.post();
    a.close();
    Serviceman(1); // in the group, on no duty at all
    Member(1, 1, 1);
    Insert<Tbl::Statopr>({{Tbl::Statopr::AlarmVolgNummer, 14},
                          {Tbl::Statopr::Datum, Now().date()},
                          {Tbl::Statopr::Tijd, Now().time()},
                          {Tbl::Statopr::Lokatiecode, 9999},
                          {Tbl::Statopr::Alarmcode, 6},
                          {Tbl::Statopr::AlarmType, 1},
                          {Tbl::Statopr::OproepState, 1},
                          {Tbl::Statopr::ServicemanNummer, 0},
                          {Tbl::Statopr::Gebeld, 0},
                          {Tbl::Statopr::LogboekVolgnummer, 306}});
    Step(14);
    EXPECT_EQ(MasterState(14), OproepState::Urgent);
    Step(14, 2); // first line, then the second line: anyone not on first-line duty
    EXPECT_EQ(Calls(14), (QMap<int, int>{{1, CallState::ToCall}}));
    EXPECT_TRUE(systemAlarms.isEmpty()); // it never raises itself
}

// The two rows of the logbook counter: units and hundreds.
static QList<int> Counter(TDatabase &db)
{
    QList<int> values;
    TTableOf<Tbl::Instel> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next())
        values << t.fieldByName(Tbl::Instel::AlarmVolgnummer).asInteger();
    return values;
}

TEST_F(OproepTest, ASystemAlarmThatNothingCanKeepHoldsUpNoCallOut)
{
    // Every alarm number is in use and every logbook number is held by a waiting alarm.
    Insert<Tbl::Instel>({{Tbl::Instel::AlarmVolgnummer, 42}});
    Insert<Tbl::Instel>({{Tbl::Instel::AlarmVolgnummer, 17}});
    Insert<Tbl::dde>({{Tbl::dde::ProcesAlarm, true}, {Tbl::dde::SendToYours, false}, {Tbl::dde::sendVNR, false}});
    Definition(1, 7, 1, 0, 0, 4); // an empty group: these wait
    Definition(2, 3, 1, 0, 0, 3); // urgent, nobody in its group
    Definition(3, 7, 1);
    OnDutyToday(1, 1);
    for (int n = 1; n <= 99; ++n)
        Master(n, n == 4 ? 2 : n == 5 ? 3 : 1, 1000 + n);
    data->Database().beginTransaction();
    for (int nr = 1; nr <= 9999; ++nr)
        if (nr % 100 != 0)
            Insert<Tbl::Meld_Buf>({{Tbl::Meld_Buf::VolgNummer, nr},
                                   {Tbl::Meld_Buf::Lokatiecode, "10"},
                                   {Tbl::Meld_Buf::Alarmcode, "1"},
                                   {Tbl::Meld_Buf::Alarmtype, "0"}});
    data->Database().commit();
    TAlarm alarm(*data, logbook, TAlarmLinks{hubLink, *data, mail});
    alarm.tmrBuffer().stop();
    int raises = 0;
    alarmProcessing.onAlarm = [&](const QString &m) {
        ++raises;
        alarm.ProcessAlarm(m);
    };
    const QList<int> counterBefore = Counter(data->Database());
    const qsizetype diagnosticsBefore = PendingDiagnosticLines().size();

    tKuvTimeMachine machine;
    int failedTicks = 0;
    for (int tick = 0; tick < 4 * 100; ++tick) { // four rounds over the table
        try {
            engine->OproepTick(&machine);
        } catch (const std::exception &) {
            ++failedTicks;
        }
    }

    EXPECT_EQ(failedTicks, 0);
    EXPECT_EQ(Calls(5).value(1), CallState::ToCall); // the other alarm is called out
    EXPECT_NE(MasterState(4), OproepState::Urgent); // and the urgent one goes on
    EXPECT_EQ(raises, 1); // tried once, not at every visit
    EXPECT_EQ(Counter(data->Database()), counterBefore); // no number used up for it
    EXPECT_EQ(Rows<Tbl::Meld_Buf>().size(), 9900);
    const QStringList lines = PendingDiagnosticLines().mid(diagnosticsBefore);
    EXPECT_EQ(lines.filter("Alarm buffer full: no free logbook number for [9999,06]").size(), 1);
}

TEST_F(OproepTest, AnAlarmOlderThanAWeekEndsWithItsSystemAlarm)
{
    Definition(1, 7, 1);
    Master(9, 1, 304);
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 7},
                           {Tbl::Statcomm::AlarmVolgnummer, 9},
                           {Tbl::Statcomm::ServicemanNummer, 1},
                           {Tbl::Statcomm::State, 0}});
    clock.advanceSeconds(8 * 24 * 3600);
    tKuvTimeMachine machine;
    engine->OproepTick(&machine);
    EXPECT_EQ(systemAlarms, QStringList{"00,9999101"});
    EXPECT_EQ(MasterState(9), -1); // ended in the same step
    EXPECT_EQ(Rows<Tbl::Statcomm>().value(0)[Tbl::Statcomm::AlarmVolgnummer].toInt(), -1);
}

TEST_F(OproepTest, CallRowsWithoutTheirMasterAreReportedOnceAndRemoved)
{
    Insert<Tbl::Statopr>(
        {{Tbl::Statopr::AlarmVolgNummer, 12}, {Tbl::Statopr::OproepState, 10}, {Tbl::Statopr::ServicemanNummer, 3}});
    Insert<Tbl::Statopr>(
        {{Tbl::Statopr::AlarmVolgNummer, 12}, {Tbl::Statopr::OproepState, 10}, {Tbl::Statopr::ServicemanNummer, 4}});
    tKuvTimeMachine machine;
    for (int i = 0; i < 4; ++i)
        engine->OproepTick(&machine);
    EXPECT_TRUE(Rows<Tbl::Statopr>().isEmpty());
    EXPECT_EQ(CountEntries(100), 1);
    EXPECT_EQ(logNumbers, 101);
}

TEST_F(OproepTest, ASecondOperatorReportAddsNoSecondStationRow)
{
    Definition(1, 7, 1, 2);
    Master(6, 1, 305);
    Step(6); // initialize: operator report
    SetCall(6, 0, {{Tbl::Statopr::OproepState, OproepState::DelayStart}});
    Step(6); // the delay start reports again
    EXPECT_EQ(Rows<Tbl::Statlok>().size(), 1);
    EXPECT_EQ(CountEntries(2), 2);
}

TEST_F(OproepTest, TheWalkVisitsEveryRowWhileRowsComeAndGo)
{
    Definition(1, 7, 1);
    Master(1, 1, 401);
    Master(2, 1, 402);
    Master(3, 1, 403);
    tKuvTimeMachine machine;
    engine->OproepTick(&machine); // alarm 1 stepped
    EXPECT_EQ(MasterState(1), OproepState::Alarm);
    // Alarm 2 ends and disappears under the walk; alarm 3 must still be reached next.
    SetCall(2, 0, {{Tbl::Statopr::OproepState, 255}});
    engine->OproepStep(2);
    engine->OproepTick(&machine);
    EXPECT_EQ(MasterState(3), OproepState::Alarm);
    Master(2, 1, 404); // a new alarm 2 arrives behind the walk
    engine->OproepTick(&machine); // past the end: back to the first row
    engine->OproepTick(&machine);
    EXPECT_EQ(MasterState(2), OproepState::Alarm);
}

TEST_F(OproepTest, AtTheEnginesStopTheMachineGivesUpItsModuleLineAndStepsNoMore)
{
    Definition(1, 7, 1);
    Master(1, 1, 401);
    tKuvTimeMachine machine;
    machine.Module = modules.RegisterModule(QStringLiteral("Oproepen"));
    machine.SetEnabled(true);
    modules.SetStopping(true);
    engine->OproepTick(&machine);
    EXPECT_EQ(MasterState(1), OproepState::Initialize); // not stepped
    EXPECT_EQ(hubLink.heartbeats, 0);
    EXPECT_FALSE(machine.Enabled());
    EXPECT_EQ(machine.Module, -1);
    EXPECT_FALSE(modules.AnyRunning());
}

TEST_F(OproepTest, AnIdleWalkTakesUpNewRowsAtTheNextTick)
{
    Definition(1, 7, 1);
    const int &heartbeats = hubLink.heartbeats;
    tKuvTimeMachine machine;
    for (int i = 0; i < 3; ++i)
        engine->OproepTick(&machine); // nothing to do, from the start
    Master(1, 1, 401);
    engine->OproepTick(&machine);
    EXPECT_EQ(MasterState(1), OproepState::Alarm);
    SetCall(1, 0, {{Tbl::Statopr::OproepState, 255}});
    engine->OproepTick(&machine); // past the end: back to the first row
    engine->OproepTick(&machine); // the alarm ends and goes
    ASSERT_TRUE(Rows<Tbl::Statopr>().isEmpty());
    for (int i = 0; i < 3; ++i)
        engine->OproepTick(&machine); // idle again, past the end of an empty table

    // A row without a number and a new alarm arrive: the first is removed, the second stepped.
    Insert<Tbl::Statopr>({{Tbl::Statopr::OproepState, 1}, {Tbl::Statopr::ServicemanNummer, 0}});
    Master(2, 1, 402);
    engine->OproepTick(&machine);
    engine->OproepTick(&machine);
    EXPECT_EQ(Rows<Tbl::Statopr>().size(), 1);
    EXPECT_EQ(MasterState(2), OproepState::Alarm);
    EXPECT_EQ(heartbeats, 11) << "every tick beats, idle or not";
}

// Counts the statements this program runs on Statopr.DB, through the storage engine's own trace.
class StatoprReads {
public:
    explicit StatoprReads(TDatabase &db) : m_db(db.handle())
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT, &StatoprReads::trace, this);
    }
    ~StatoprReads() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    int count = 0;

private:
    static int trace(unsigned, void *self, void *, void *sql)
    {
        if (QString::fromUtf8(static_cast<const char *>(sql)).contains(QLatin1String("statopr"), Qt::CaseInsensitive))
            ++static_cast<StatoprReads *>(self)->count;
        return 0;
    }
    sqlite3 *m_db;
};

TEST_F(OproepTest, AnIdleTickReadsNothingUntilTheDatabaseChangesByEitherProgram)
{
    Definition(1, 7, 1);
    TDatabase other(env.DataDir());
    other.open();
    struct Case {
        const char *who;
        TDatabase *db;
    };
    tKuvTimeMachine machine;
    int number = 1;
    for (const Case &c : {Case{"this program", &data->Database()}, Case{"another program", &other}}) {
        SCOPED_TRACE(c.who);
        engine->OproepTick(&machine); // the empty table is looked at once
        StatoprReads reads(data->Database());
        for (int i = 0; i < 20; ++i)
            engine->OproepTick(&machine);
        EXPECT_EQ(reads.count, 0) << "nothing changed: nothing read";
        InsertRow<Tbl::Statopr>(*c.db,
                                {{Tbl::Statopr::AlarmVolgNummer, number},
                                 {Tbl::Statopr::Datum, Now().date()},
                                 {Tbl::Statopr::Tijd, Now().time()},
                                 {Tbl::Statopr::Lokatiecode, 10},
                                 {Tbl::Statopr::Alarmcode, 1},
                                 {Tbl::Statopr::AlarmType, 0},
                                 {Tbl::Statopr::OproepState, 1},
                                 {Tbl::Statopr::ServicemanNummer, 0},
                                 {Tbl::Statopr::Gebeld, 0},
                                 {Tbl::Statopr::LogboekVolgnummer, 500 + number}});
        engine->OproepTick(&machine);
        EXPECT_EQ(MasterState(number), OproepState::Alarm) << "stepped at the next tick";
        SetCall(number, 0, {{Tbl::Statopr::OproepState, 255}});
        for (int i = 0; i < 3 && !Rows<Tbl::Statopr>().isEmpty(); ++i)
            engine->OproepTick(&machine);
        ASSERT_TRUE(Rows<Tbl::Statopr>().isEmpty());
        ++number;
    }
}

TEST_F(OproepTest, AnAlarmWaitingForTheClockIsSteppedWhileTheDatabaseStaysTheSame)
{
    Definition(1, 7, 1);
    Master(4, 1, 406);
    SetCall(
        4, 0,
        {{Tbl::Statopr::OproepState, OproepState::DelayedActive}, {Tbl::Statopr::TimeOutTimer, TimeOfDayUnits() + 10}});
    tKuvTimeMachine machine;
    for (int i = 0; i < 5; ++i)
        engine->OproepTick(&machine);
    ASSERT_EQ(MasterState(4), OproepState::DelayedActive) << "the delay runs";
    const qint64 version = data->Database().DataVersion();
    clock.advanceSeconds(120); // the delay ends; the database did not change
    ASSERT_EQ(data->Database().DataVersion(), version);
    engine->OproepTick(&machine);
    engine->OproepTick(&machine);
    EXPECT_NE(MasterState(4), OproepState::DelayedActive);
}

TEST_F(OproepTest, OutputsCountTheAlarmsThatHoldThem)
{
    Insert<Tbl::Outputs>({{Tbl::Outputs::Address, "A1"},
                          {Tbl::Outputs::LocalID, 2},
                          {Tbl::Outputs::Type, 1},
                          {Tbl::Outputs::State, 0},
                          {Tbl::Outputs::Synchonized, 1}});
    data->OutputActivate(2, "A1");
    data->OutputActivate(2, "A1");
    data->OutputRelease(2, "A1");
    EXPECT_EQ(Rows<Tbl::Outputs>()[0][Tbl::Outputs::State].toInt(), 1);
    EXPECT_EQ(Rows<Tbl::Outputs>()[0][Tbl::Outputs::Synchonized].toInt(), 0);
    data->OutputRelease(2, "A1");
    data->OutputRelease(2, "A1");
    EXPECT_EQ(Rows<Tbl::Outputs>()[0][Tbl::Outputs::State].toInt(), 0);
}

TEST_F(OproepTest, RoundsFactorComesFromTheCommandLine)
{
    engine->OproepInit({"kuvmeld", "/R:02"});
    EXPECT_EQ(engine->RoundsFactor(), 2);
    engine->OproepInit({"kuvmeld", "/r:xx"});
    EXPECT_EQ(engine->RoundsFactor(), -1);
    engine->OproepInit({"kuvmeld"});
    EXPECT_EQ(engine->RoundsFactor(), 4);
}

} // namespace
