// Switching an alarm definition off for some minutes and on again without a form: the alarm row, the
// engine's call-out tables and the operator's events.
#include "DisableEdits.h"

#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "FakeClock.h"
#include "KUV_DM.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using A = Tbl::Alarm;
const QDateTime kTen(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

class DisableEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setLocal(kTen);
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        for (int alarm : {3, 4})
            site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, alarm}, {A::DisableDuration, 5}});
        // A running call-out of each alarm: a call row and its line job.
        for (const auto &[alarm, volgnummer] : {std::pair{3, 41}, std::pair{4, 42}}) {
            site.Insert<Tbl::Statopr>({{Tbl::Statopr::Lokatiecode, 12},
                                       {Tbl::Statopr::Alarmcode, alarm},
                                       {Tbl::Statopr::AlarmVolgNummer, volgnummer},
                                       {Tbl::Statopr::OproepState, 3}});
            site.Insert<Tbl::Statcomm>(
                {{Tbl::Statcomm::AlarmVolgnummer, volgnummer}, {Tbl::Statcomm::Lokatiecode, 12}});
        }
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen()) << dm->OpenError().toStdString();
        dm->Operator().number = 2;
        alarm().open();
        ASSERT_TRUE(alarm().findKey({12, 3}));
    }
    TTableOf<A> &alarm() { return *dm->tblAlarmDisable; }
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
    QVariant AlarmField(int code, TTableField<A> field)
    {
        site.Db().checkForChanges();
        TTableOf<A> t(&site.Db());
        t.open();
        return t.locate({A::Lokatiecode, A::Alarmcode}, {12, code}) ? t.value(field) : QVariant();
    }

    FakeClock clock;
    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
};

TEST_F(DisableEditsTest, ADisablingLastsTheRowsMinutesStopsOnlyThatCallOutAndIsLogged)
{
    TDisableEdits::SetMinutes(alarm(), 7);
    EXPECT_EQ(TDisableEdits::Disable(*dm, alarm()), kTen.addSecs(7 * 60));
    EXPECT_EQ(AlarmField(3, A::DisableActive).toInt(), 1);
    EXPECT_EQ(AlarmField(3, A::DisableUntil).toDateTime(), kTen.addSecs(7 * 60));
    EXPECT_EQ(AlarmField(4, A::DisableActive).toInt(), 0);
    EXPECT_EQ(Column(Tbl::Statopr::OproepState), (QVariantList{TDisableEdits::kStopCallOut, 3}));
    EXPECT_EQ(Column(Tbl::Statcomm::AlarmVolgnummer), (QVariantList{-1, 42}));
    const QVariantList events = Column(Tbl::Logboek::Gebeurtenis);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].toString(), dm->Taal().TaalTekst(754));
    EXPECT_TRUE(Column(Tbl::Logboek::Memo)[0].toString().startsWith(QStringLiteral("LOC[12] ALRM [3] - ")));
}

TEST_F(DisableEditsTest, ADisablingEndsByHandOrAtItsEndTime)
{
    TDisableEdits::Disable(*dm, alarm());
    clock.advanceSeconds(5 * 60 - 1);
    EXPECT_FALSE(TDisableEdits::EndWhenExpired(alarm()));
    EXPECT_EQ(AlarmField(3, A::DisableActive).toInt(), 1);
    clock.advanceSeconds(1);
    EXPECT_TRUE(TDisableEdits::EndWhenExpired(alarm()));
    EXPECT_EQ(AlarmField(3, A::DisableActive).toInt(), 0);

    TDisableEdits::Disable(*dm, alarm());
    clock.advanceSeconds(90);
    TDisableEdits::Restore(*dm, alarm());
    EXPECT_EQ(AlarmField(3, A::DisableActive).toInt(), 0);
    EXPECT_EQ(AlarmField(3, A::DisableUntil).toDateTime(), kTen.addSecs(5 * 60 + 90));
    EXPECT_EQ(Column(Tbl::Logboek::Memo).last().toString(),
              QStringLiteral("LOC[12] ALRM [3] - ") + dm->Taal().TaalTekst(758));
}

TEST_F(DisableEditsTest, AnAlarmTheEngineTookAwayIsNotDisabledAndItsCallOutIsLeftAlone)
{
    {
        TTableOf<A> engine(&site.Db());
        engine.open();
        ASSERT_TRUE(engine.locate({A::Lokatiecode, A::Alarmcode}, {12, 3}));
        engine.deleteRecord();
    }
    EXPECT_THROW(TDisableEdits::Disable(*dm, alarm()), EDBEngineError);
    EXPECT_EQ(alarm().state(), DataSetState::Browse) << "no half edit waits to be posted";
    EXPECT_EQ(Column(Tbl::Statopr::OproepState), (QVariantList{3, 3}));
    EXPECT_EQ(Column(Tbl::Statcomm::AlarmVolgnummer), (QVariantList{41, 42}));
    EXPECT_TRUE(Column(Tbl::Logboek::Memo).isEmpty());
}

} // namespace
