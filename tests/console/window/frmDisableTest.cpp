// Switching an alarm off for some minutes: the alarm row, the engine's call-out tables, the
// operator's events and the dialog's own end of the disabling.
#include "frmDisable.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "FakeClock.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

const QDateTime kTen(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

class DisableTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        clock.setLocal(kTen);
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12},
                                 {Tbl::Alarm::Alarmcode, 3},
                                 {Tbl::Alarm::Omschrijving, "Pomp"},
                                 {Tbl::Alarm::DisableDuration, 5}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 4}, {Tbl::Alarm::DisableDuration, 5}});
        Open();
        dm->Operator().number = 2;
        dm->tblAlarmDisable->open();
        dm->tblLokatieDisable->open();
        dm->tblAlarmDisable->findKey({12, 3});
        dm->tblLokatieDisable->findKey({12});
    }
    // A running call-out: its call row and its line job.
    void AddCallOut(int alarm, int volgnummer)
    {
        site.Insert<Tbl::Statopr>({{Tbl::Statopr::Lokatiecode, 12},
                                   {Tbl::Statopr::Alarmcode, alarm},
                                   {Tbl::Statopr::AlarmVolgNummer, volgnummer},
                                   {Tbl::Statopr::OproepState, 3}});
        site.Insert<Tbl::Statcomm>({{Tbl::Statcomm::AlarmVolgnummer, volgnummer}, {Tbl::Statcomm::Lokatiecode, 12}});
    }
    template <class Table>
    QVariantList Column(TTableField<Table> field)
    {
        site.Db().checkForChanges();
        TTableOf<Table> t(&site.Db());
        t.open();
        QVariantList values;
        for (t.first(); !t.eof(); t.next())
            values << t.value(field);
        return values;
    }
    QVariant AlarmField(int alarm, TTableField<Tbl::Alarm> field)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.open();
        return t.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {12, alarm}) ? t.value(field) : QVariant();
    }
    FakeClock clock;
};

TEST_F(DisableTest, DisablingStoresTheEndAndStopsOnlyThatAlarmsCallOut)
{
    AddCallOut(3, 41);
    AddCallOut(4, 42);
    TfrmDisableAlarm form(*dm);
    form.btnUitschakelenClick();

    EXPECT_EQ(AlarmField(3, Tbl::Alarm::DisableActive).toInt(), 1);
    EXPECT_EQ(AlarmField(3, Tbl::Alarm::DisableUntil).toDateTime(), kTen.addSecs(5 * 60));
    EXPECT_EQ(Column(Tbl::Statopr::OproepState), (QVariantList{255, 3}));
    EXPECT_EQ(Column(Tbl::Statcomm::AlarmVolgnummer), (QVariantList{-1, 42}));
    EXPECT_TRUE(form.ShowsDisabled());
    const QVariantList memos = Column(Tbl::Logboek::Memo);
    ASSERT_EQ(memos.size(), 1);
    EXPECT_TRUE(memos[0].toString().startsWith(QStringLiteral("LOC[12] ALRM [3] - ")));
    EXPECT_EQ(Column(Tbl::Logboek::Gebeurtenis).value(0).toString(), dm->Taal().TaalTekst(754));
}

TEST_F(DisableTest, AnAlarmWithoutCallOutLeavesTheEngineTablesAlone)
{
    AddCallOut(4, 42);
    TDisableEdits::StopAlarmCallOut(dm->Database(), 12, 3);
    EXPECT_EQ(Column(Tbl::Statopr::OproepState), (QVariantList{3}));
    EXPECT_EQ(Column(Tbl::Statcomm::AlarmVolgnummer), (QVariantList{42}));
}

TEST_F(DisableTest, TheTimerEndsTheDisablingAtItsEndTime)
{
    TfrmDisableAlarm form(*dm);
    form.btnUitschakelenClick();
    clock.advanceSeconds(5 * 60 - 1);
    form.tmrDisableTimer();
    EXPECT_EQ(AlarmField(3, Tbl::Alarm::DisableActive).toInt(), 1);
    EXPECT_TRUE(form.ShowsDisabled());
    clock.advanceSeconds(1);
    form.tmrDisableTimer();
    EXPECT_EQ(AlarmField(3, Tbl::Alarm::DisableActive).toInt(), 0);
    EXPECT_FALSE(form.ShowsDisabled());
    EXPECT_FALSE(form.btnHerstellen->isVisibleTo(&form));
    EXPECT_TRUE(form.btnUitschakelen->isVisibleTo(&form));
}

TEST_F(DisableTest, RestoreStoresTheMomentAndLogsIt)
{
    TfrmDisableAlarm form(*dm);
    form.btnUitschakelenClick();
    clock.advanceSeconds(90);
    form.btnHerstellenClick();
    EXPECT_EQ(AlarmField(3, Tbl::Alarm::DisableActive).toInt(), 0);
    EXPECT_EQ(AlarmField(3, Tbl::Alarm::DisableUntil).toDateTime(), kTen.addSecs(90));
    const QVariantList memos = Column(Tbl::Logboek::Memo);
    ASSERT_EQ(memos.size(), 2);
    EXPECT_EQ(memos[1].toString(), QStringLiteral("LOC[12] ALRM [3] - ") + dm->Taal().TaalTekst(758));
    EXPECT_FALSE(form.ShowsDisabled());
}

TEST_F(DisableTest, TheMinutesAreStoredInTheAlarmRowWithinTheirRange)
{
    TfrmDisableAlarm form(*dm);
    form.dbeDisableMinutes->setValue(1200);
    EXPECT_EQ(AlarmField(3, Tbl::Alarm::DisableDuration).toInt(), 999);
    form.dbeDisableMinutes->setValue(0);
    EXPECT_EQ(AlarmField(3, Tbl::Alarm::DisableDuration).toInt(), 1);
}

} // namespace
