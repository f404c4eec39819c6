// The check-call machine: call rows waiting to be called become jobs once, missing jobs come back,
// repeated calls to speech reporters wait, restore messages that are due become restore jobs.
#include "tmCheckCall.h"
#include "CallOutFixture.h"
#include "FakeCommHubLink.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "ModuleList.h"

namespace {

// Builds the check-call machine on six views of the fixture's data, a fake hub link and a module
// list, and adds the alarm definition at location 10, code 1; its Oproep of 3 is the priority the
// first test expects on the job.
class CheckCallTest : public CallOutFixture {
protected:
    void SetUp() override
    {
        CallOutFixture::SetUp();
        // If the base fixture failed fatally, its data cannot be used, so the machine is not
        // built.
        if (HasFatalFailure())
            return;
        // The speech test depends on this flag of the fake link being on.
        hubLink.speechRetry = true;
        machine =
            std::make_unique<TCheckCall>(TCheckCallViews{data->tblStatOpr4, data->tbCommAlarm, data->tbCommAlarm2,
                                                         data->tbCommServMan, data->tbCommStatComm, data->tblStatRust2},
                                         hubLink, modules);
        Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 10},
                            {Tbl::Alarm::Alarmcode, 1},
                            {Tbl::Alarm::AlarmType, 1},
                            {Tbl::Alarm::Oproep, 3}});
    }
    // State 10 is a row waiting to be called; the tests use retry -1 for a first call and 0 for a
    // repeat after one failed delivery, and Gebeld 0 marks a row as not yet called.
    void CallRow(int number, int serviceman, int retry, int state = 10)
    {
        Insert<Tbl::Statopr>({{Tbl::Statopr::AlarmVolgNummer, number},
                              {Tbl::Statopr::OproepState, state},
                              {Tbl::Statopr::ServicemanNummer, serviceman},
                              {Tbl::Statopr::Lokatiecode, 10},
                              {Tbl::Statopr::Alarmcode, 1},
                              {Tbl::Statopr::RetryCounter, retry},
                              {Tbl::Statopr::Gebeld, 0},
                              {Tbl::Statopr::OIText, "text"}});
    }

    TFakeCommHubLink hubLink;
    TModuleList modules;
    std::unique_ptr<TCheckCall> machine;
    // Declared after hubLink, so it binds to a member that is already built, since members are
    // initialized in declaration order.
    bool &speechRetry = hubLink.speechRetry;
};

TEST_F(CheckCallTest, AWaitingCallRowGetsOneJob)
{
    Serviceman(4);
    CallRow(7, 4, -1);
    CallRow(7, 5, 2); // its last delivery failed: no new job
    CallRow(7, 6, -1, 11); // already delivered
    // A second pass must not add a second job for the same waiting row.
    machine->Pass();
    machine->Pass();
    const auto jobs = Rows<Tbl::Statcomm>();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0][Tbl::Statcomm::Priority].toInt(), 3);
    EXPECT_EQ(jobs[0][Tbl::Statcomm::AlarmVolgnummer].toInt(), 7);
    EXPECT_EQ(jobs[0][Tbl::Statcomm::ServicemanNummer].toInt(), 4);
    EXPECT_EQ(jobs[0][Tbl::Statcomm::RustMelding].toInt(), 0);
    EXPECT_EQ(jobs[0][Tbl::Statcomm::OIText].toString(), "text");
    // The row that got its job is marked as called.
    EXPECT_EQ(Rows<Tbl::Statopr>()[0][Tbl::Statopr::Gebeld].toInt(), 1);

    // A job that went missing while its row still waits is made again.
    TTableOf<Tbl::Statcomm> t(&data->Database());
    t.open();
    t.first();
    t.deleteRecord();
    machine->Pass();
    EXPECT_EQ(Rows<Tbl::Statcomm>().size(), 1);
}

TEST_F(CheckCallTest, ARepeatedCallToASpeechReporterWaitsItsCallBackTime)
{
    // The 7 is the call-back time in minutes, so the repeat's time-out stamp is expected 7 * 60
    // seconds from now.
    Serviceman(4, 7, 1, 10);
    Serviceman(5, 7, 1, 10);
    CallRow(7, 4, 0); // a repeat after one failed delivery
    CallRow(7, 5, -1); // the first call goes at once
    machine->Pass();
    QMap<int, QDateTime> stamps;
    for (const auto &j : Rows<Tbl::Statcomm>())
        stamps[j[Tbl::Statcomm::ServicemanNummer].toInt()] = j[Tbl::Statcomm::TimeOutStamp].toDateTime();
    const QDateTime now = UtcNow();
    // One second of slack, because the job was stamped a moment before now was read.
    EXPECT_NEAR(double(now.secsTo(stamps[4])), 7 * 60, 1);
    EXPECT_NEAR(double(now.secsTo(stamps[5])), 0, 1);
}

TEST_F(CheckCallTest, ADetachedJobDoesNotCountForItsOldAlarmNumber)
{
    Serviceman(4);
    // A job whose alarm number was set to -1 belongs to no alarm, so it must not stop alarm 7 from
    // getting its own job: two jobs are expected.
    Insert<Tbl::Statcomm>({{Tbl::Statcomm::Priority, 3},
                           {Tbl::Statcomm::AlarmVolgnummer, -1},
                           {Tbl::Statcomm::ServicemanNummer, 4},
                           {Tbl::Statcomm::State, 0}});
    CallRow(7, 4, -1);
    machine->Pass();
    EXPECT_EQ(Rows<Tbl::Statcomm>().size(), 2);
}

TEST_F(CheckCallTest, ARestoreMessageThatIsDueBecomesOneRestoreJob)
{
    TTableOf<Tbl::Alarm> a(&data->Database());
    a.open();
    a.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
    // The restore message refers to the definition by its AlarmSysNr, which the job then turns
    // back into location 10.
    ASSERT_TRUE(a.findKey({10, 1}));
    const int sys = a.fieldByName(Tbl::Alarm::AlarmSysNr).asInteger();
    Insert<Tbl::StatRust>({{Tbl::StatRust::AlarmSysNr, sys},
                           {Tbl::StatRust::ServiceManNr, 4},
                           {Tbl::StatRust::Bericht, "back"},
                           {Tbl::StatRust::Status, 0},
                           {Tbl::StatRust::VolgNummer, 4217}});
    machine->Pass();
    EXPECT_TRUE(Rows<Tbl::Statcomm>().isEmpty()); // not due yet
    TTableOf<Tbl::StatRust> r(&data->Database());
    r.open();
    r.first();
    r.edit();
    // Status 1 makes the message due; with status 0 the pass before made no job.
    r.fieldByName(Tbl::StatRust::Status).setValue(1);
    r.post();
    machine->Pass();
    const auto jobs = Rows<Tbl::Statcomm>();
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0][Tbl::Statcomm::RustMelding].toInt(), kRestoreAttempts);
    EXPECT_EQ(jobs[0][Tbl::Statcomm::AlarmVolgnummer].toInt(), 4217);
    EXPECT_EQ(jobs[0][Tbl::Statcomm::OIText].toString(), "back");
    EXPECT_EQ(jobs[0][Tbl::Statcomm::Lokatiecode].toInt(), 10);
    // Once the restore job is made, the restore message is gone.
    EXPECT_TRUE(Rows<Tbl::StatRust>().isEmpty());
}

TEST_F(CheckCallTest, AtTheEnginesStopTheMachineGivesUpItsModuleLineAndMakesNoJob)
{
    Serviceman(4);
    CallRow(7, 4, -1);
    tKuvTimeMachine timer;
    timer.Module = modules.RegisterModule(QStringLiteral("CheckCall"));
    timer.SetEnabled(true);
    machine->CheckCallMachine(&timer);
    ASSERT_EQ(Rows<Tbl::Statcomm>().size(), 1); // running, it makes the job
    TTableOf<Tbl::Statcomm> jobs(&data->Database());
    jobs.open();
    // Emptying the jobs table lets the next call show that no new job was made.
    jobs.emptyTable();
    // With the modules stopping, the machine disables its timer, gives up its module line (-1),
    // and makes no job.
    modules.SetStopping(true);
    machine->CheckCallMachine(&timer);
    EXPECT_TRUE(Rows<Tbl::Statcomm>().isEmpty());
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Module, -1);
    EXPECT_FALSE(modules.AnyRunning());
}

} // namespace
