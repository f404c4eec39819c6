// The locations form's table work without the form: a location's fields, a new location, the
// guarded delete of a location with its alarms, an alarm's fields and defaults, its 24-hour check
// row, and the repair step.
#include "LocationEdits.h"

#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"
#include "KUV_DM.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using A = Tbl::Alarm;
using L = Tbl::Lokatie;

class LocationEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        site.Insert<L>({{L::Lokatiecode, 3}, {L::Naam, "Aanvoer"}, {L::InOnderhoud, "0"}});
        site.Insert<L>({{L::Lokatiecode, 12}, {L::Naam, "Gemaal"}, {L::InOnderhoud, "0"}});
        site.Insert<L>({{L::Lokatiecode, 9999}, {L::Naam, "Systeem"}, {L::InOnderhoud, "0"}});
        // Numbered by the table in this order: 1, 2, 3.
        site.Insert<A>({{A::Lokatiecode, 3}, {A::Alarmcode, 1}});
        site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, 1}});
        site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, 2}});
        site.Insert<Tbl::Servgrp>(
            {{Tbl::Servgrp::ServiceGroepNummer, 7}, {Tbl::Servgrp::Naam, "Dienst"}, {Tbl::Servgrp::OproepVolgorde, 0}});
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen()) << dm->OpenError().toStdString();
        dm->Operator().number = 2;
        for (TTable *t : std::initializer_list<TTable *>{dm->tblLokatie, dm->tblAlarm, dm->tblServgrp, dm->tblOutputs})
            t->open();
    }
    // The field of every row of the table, by key order.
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
    QVariant AlarmField(int location, int alarm, TTableField<A> field)
    {
        site.Db().checkForChanges();
        TTableOf<A> t(&site.Db());
        t.open();
        return t.locate({A::Lokatiecode, A::Alarmcode}, {location, alarm}) ? t.value(field) : QVariant();
    }
    // The location view on the location, and the alarm view on its alarm.
    void Show(int location, int alarm = 0)
    {
        ASSERT_TRUE(dm->tblLokatie->locate(L::Lokatiecode, {location}));
        if (alarm != 0) {
            ASSERT_TRUE(dm->tblAlarm->locate({A::Lokatiecode, A::Alarmcode}, {location, alarm}));
        }
    }
    int LogRows() { return int(Column(Tbl::Logboek::Memo).size()); }

    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
};

// --- Locations -------------------------------------------------------------------------------------

TEST_F(LocationEditsTest, ANewLocationTakesItsCodeAndATakenCodeLeavesTheTableAsItWas)
{
    TLocationEdits::NewLocation(*dm->tblLokatie, 40);
    EXPECT_EQ(dm->tblLokatie->fieldByName(L::Lokatiecode).asInteger(), 40) << "the new row is the current one";
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 12, 40, 9999}));
    EXPECT_THROW(TLocationEdits::NewLocation(*dm->tblLokatie, 12), EDBEngineError);
    EXPECT_EQ(dm->tblLokatie->state(), DataSetState::Browse) << "no half row waits to be posted";
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 12, 40, 9999}));
}

TEST_F(LocationEditsTest, AFieldIsStoredAndATakenCodeIsRefusedWithTheRowAsItWas)
{
    Show(12);
    TLocationEdits::StoreLocation(*dm->tblLokatie, L::Naam, QStringLiteral("Gemaal Noord"));
    TLocationEdits::StoreLocation(*dm->tblLokatie, L::Lokatiecode, 13);
    EXPECT_EQ(Column(L::Naam), (QVariantList{"Aanvoer", "Gemaal Noord", "Systeem"}));
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 13, 9999}));
    EXPECT_THROW(TLocationEdits::StoreLocation(*dm->tblLokatie, L::Lokatiecode, 3), EDBEngineError);
    EXPECT_EQ(dm->tblLokatie->state(), DataSetState::Browse);
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 13, 9999}));
    // A later store writes only its own field: nothing of the refused code is left to post.
    TLocationEdits::StoreLocation(*dm->tblLokatie, L::Plaats, QStringLiteral("Zwolle"));
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 13, 9999}));
}

TEST_F(LocationEditsTest, ALocationGoesWithAllItsAlarmsAndTheOperatorsEvent)
{
    const int before = LogRows();
    EXPECT_EQ(TLocationEdits::DeleteLocation(*dm, *dm->tblLokatie, 12), TLocationEdits::TDeleteOutcome::Deleted);
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 9999}));
    EXPECT_EQ(Column(A::Lokatiecode), (QVariantList{3}));
    ASSERT_EQ(LogRows(), before + 1);
    EXPECT_EQ(Column(Tbl::Logboek::Memo).last().toString(), dm->Taal().TaalTekst(739) + QStringLiteral("12"));
}

TEST_F(LocationEditsTest, TheSystemLocationAndALocationWithLoggedAlarmsAreRefused)
{
    site.Insert<Tbl::Logboek>({{Tbl::Logboek::AlarmSysNr, 3}, {Tbl::Logboek::Memo, "alarm"}});
    const int before = LogRows();
    EXPECT_EQ(TLocationEdits::DeleteLocation(*dm, *dm->tblLokatie, 9999),
              TLocationEdits::TDeleteOutcome::SystemLocation);
    EXPECT_TRUE(TLocationEdits::AlarmsInLogbook(*dm, 12));
    EXPECT_FALSE(TLocationEdits::AlarmsInLogbook(*dm, 3));
    EXPECT_EQ(TLocationEdits::DeleteLocation(*dm, *dm->tblLokatie, 12), TLocationEdits::TDeleteOutcome::InLogbook);
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 12, 9999}));
    EXPECT_EQ(Column(A::Lokatiecode), (QVariantList{3, 12, 12}));
    EXPECT_EQ(LogRows(), before);
}

TEST_F(LocationEditsTest, ADeleteThatFailsHalfwayLeavesEveryTableAsItWas)
{
    struct Case {
        const char *name;
        TSchemaTableName table;
        QString when;
    } cases[] = {
        {"second alarm", A::Table,
         QStringLiteral("OLD.%1 = 12 AND OLD.%2 = 2").arg(A::Lokatiecode.Name(), A::Alarmcode.Name())},
        {"location row", L::Table, QStringLiteral("OLD.%1 = 12").arg(L::Lokatiecode.Name())},
    };
    const int before = LogRows();
    for (const Case &c : cases) {
        InjectedFault fault(dm->Database(), c.table.FileName(), QStringLiteral("DELETE"), c.when);
        ASSERT_TRUE(fault.Armed()) << c.name;
        EXPECT_ANY_THROW(TLocationEdits::DeleteLocation(*dm, *dm->tblLokatie, 12)) << c.name;
        EXPECT_EQ(fault.Hits(), 1) << c.name;
        EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 12, 9999})) << c.name;
        EXPECT_EQ(Column(A::Lokatiecode), (QVariantList{3, 12, 12})) << c.name;
        EXPECT_EQ(LogRows(), before) << c.name;
    }
}

// --- Alarm definitions -----------------------------------------------------------------------------

TEST_F(LocationEditsTest, ANewAlarmHasTheDefaultsAndTheFirstServiceGroup)
{
    TLocationEdits::NewAlarm(*dm->tblAlarm, 3, *dm->tblServgrp);
    TLocationEdits::StoreAlarm(*dm->tblAlarm, A::Alarmcode, 5);
    const std::pair<TTableField<A>, int> expected[] = {
        {A::AlarmType, 2},       {A::Operatormelding, 2}, {A::LokaalAlarm, 1},        {A::Oproep, 1},
        {A::AnnuleerBijRust, 0}, {A::status_tonen, 1},    {A::status_rust, 0},        {A::status_verwijder, 0},
        {A::rustmelding, 0},     {A::AantalMensen, 1},    {A::ServicegroepNummer, 7},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(AlarmField(3, 5, field).toInt(), value) << field.Name().toStdString();
}

TEST_F(LocationEditsTest, ATakenAlarmCodeIsRefusedWithTheRowAsItWas)
{
    Show(12, 2);
    TLocationEdits::StoreAlarm(*dm->tblAlarm, A::Omschrijving, QStringLiteral("Pomp"));
    EXPECT_THROW(TLocationEdits::StoreAlarm(*dm->tblAlarm, A::Alarmcode, 1), EDBEngineError);
    EXPECT_EQ(dm->tblAlarm->state(), DataSetState::Browse);
    EXPECT_EQ(AlarmField(12, 2, A::Omschrijving).toString(), QStringLiteral("Pomp"));
    EXPECT_EQ(Column(A::Alarmcode), (QVariantList{1, 1, 2}));
}

TEST_F(LocationEditsTest, DeletingTheCurrentAlarmTakesOnlyItAndNeverASystemAlarm)
{
    site.Insert<A>({{A::Lokatiecode, 9999}, {A::Alarmcode, 1}});
    dm->Database().checkForChanges();
    dm->tblAlarm->refresh();
    Show(9999, 1);
    EXPECT_FALSE(TLocationEdits::DeleteAlarm(*dm->tblAlarm));
    EXPECT_EQ(Column(A::AlarmSysNr), (QVariantList{1, 2, 3, 4}));
    Show(12, 2);
    EXPECT_TRUE(TLocationEdits::DeleteAlarm(*dm->tblAlarm));
    EXPECT_EQ(Column(A::AlarmSysNr), (QVariantList{1, 2, 4}));
}

TEST_F(LocationEditsTest, WithoutAnOperatorsMessageTheLocalAlarmStationHandlesTheAlarm)
{
    struct Case {
        int index, messageBefore, localBefore;
        int messageAfter, localAfter;
        bool forced;
    } cases[] = {
        {1, 2, 2, 2, 2, false},  {0, 2, 2, 1, 1, true},  {0, 2, 1, 1, 1, false},
        {-1, 0, 2, 0, 2, false}, {-1, 2, 2, 2, 1, true}, {2, 1, 2, 3, 2, false},
    };
    Show(12, 2);
    for (const Case &c : cases) {
        TLocationEdits::StoreAlarm(*dm->tblAlarm, A::Operatormelding, c.messageBefore);
        TLocationEdits::StoreAlarm(*dm->tblAlarm, A::LokaalAlarm, c.localBefore);
        EXPECT_EQ(TLocationEdits::StoreOperatorMessage(*dm->tblAlarm, c.index), c.forced) << c.index;
        EXPECT_EQ(AlarmField(12, 2, A::Operatormelding).toInt(), c.messageAfter) << c.index;
        EXPECT_EQ(AlarmField(12, 2, A::LokaalAlarm).toInt(), c.localAfter) << c.index;
    }
}

TEST_F(LocationEditsTest, TheCheckRowFollowsTheKindAndStrayRowsAreDropped)
{
    using S = Tbl::Stat24u;
    TLocationEdits::Sync24Hour(*dm, 12, 1, TLocationEdits::kKind24Hour);
    TLocationEdits::Sync24Hour(*dm, 12, 1, TLocationEdits::kKind24Hour);
    EXPECT_EQ(Column(S::AlarmCode), (QVariantList{1})) << "once, however often";
    EXPECT_TRUE(Column(S::Ok24uur).value(0).toBool());
    TLocationEdits::Sync24Hour(*dm, 12, 1, 2);
    EXPECT_TRUE(Column(S::AlarmCode).isEmpty());

    // Kept: an alarm of kind 3. Dropped: an alarm of another kind, an alarm that is gone.
    Show(3, 1);
    TLocationEdits::StoreAlarm(*dm->tblAlarm, A::AlarmType, 3);
    Show(12, 1);
    TLocationEdits::StoreAlarm(*dm->tblAlarm, A::AlarmType, 2);
    for (const auto &[location, alarm] : {std::pair{3, 1}, std::pair{12, 1}, std::pair{12, 9}})
        site.Insert<S>({{S::Lokatiecode, location}, {S::AlarmCode, alarm}, {S::Ok24uur, true}});
    TLocationEdits::Check24u(*dm);
    EXPECT_EQ(Column(S::Lokatiecode), (QVariantList{3}));
}

TEST_F(LocationEditsTest, TheRepairFillsWhatTheEngineReliesOnForTheShownLocationOnly)
{
    site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, 3}, {A::AantalMensen, 150}, {A::DisableDuration, 0}});
    site.Insert<L>({{L::Lokatiecode, 14}, {L::Naam, "Nieuw"}});
    site.Insert<Tbl::Outputs>({{Tbl::Outputs::LocalID, 4}, {Tbl::Outputs::Address, "01-A-1"}});
    dm->Database().checkForChanges();
    dm->tblAlarm->refresh();
    dm->tblLokatie->refresh();
    dm->tblOutputs->refresh();
    Show(12, 3);
    TLocationEdits::Repair(*dm, *dm->tblAlarm, *dm->tblLokatie, 12);
    const std::pair<TTableField<A>, QVariant> expected[] = {
        {A::mail_id, -1},           {A::LocalID, 4},       {A::OutputAddress, "01-A-1"}, {A::UseLocalAlarm, 0},
        {A::UseCallDelay, 0},       {A::CallDelay, 5},     {A::DisableDuration, 5},      {A::DisableActive, 0},
        {A::ServicegroepNummer, 7}, {A::AantalMensen, 99},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(AlarmField(12, 3, field).toString(), value.toString()) << field.Name().toStdString();

    // An alarm that is not the shown location's gets only its mail profile; the location its
    // maintenance flag.
    Show(14);
    ASSERT_TRUE(dm->tblAlarm->locate({A::Lokatiecode, A::Alarmcode}, {3, 1}));
    TLocationEdits::Repair(*dm, *dm->tblAlarm, *dm->tblLokatie, 14);
    EXPECT_EQ(AlarmField(3, 1, A::mail_id).toInt(), -1);
    EXPECT_TRUE(AlarmField(3, 1, A::ServicegroepNummer).isNull());
    EXPECT_TRUE(AlarmField(3, 1, A::DisableDuration).isNull());
    site.Db().checkForChanges();
    EXPECT_EQ(Column(L::InOnderhoud).value(2).toString(), QStringLiteral("0"));
}

TEST_F(LocationEditsTest, ARefusedRepairPartIsDroppedAndTheOtherPartsGoOn)
{
    site.Insert<L>({{L::Lokatiecode, 14}, {L::Naam, "Nieuw"}});
    site.Insert<A>({{A::Lokatiecode, 14}, {A::Alarmcode, 3}, {A::AantalMensen, 0}});
    dm->Database().checkForChanges();
    dm->tblAlarm->refresh();
    dm->tblLokatie->refresh();
    Show(14, 3);
    // The mail part's write fails; the later parts write without it.
    InjectedFault fault(dm->Database(), A::Table.FileName(), QStringLiteral("UPDATE"),
                        QStringLiteral("NEW.%1 = -1").arg(A::mail_id.Name()));
    ASSERT_TRUE(fault.Armed());
    TLocationEdits::Repair(*dm, *dm->tblAlarm, *dm->tblLokatie, 14);
    EXPECT_EQ(fault.Hits(), 1);
    EXPECT_EQ(dm->tblAlarm->state(), DataSetState::Browse);
    EXPECT_TRUE(AlarmField(14, 3, A::mail_id).isNull());
    EXPECT_EQ(AlarmField(14, 3, A::AantalMensen).toInt(), 1);
    EXPECT_EQ(AlarmField(14, 3, A::DisableDuration).toInt(), 5);
    EXPECT_EQ(Column(L::InOnderhoud).value(2).toString(), QStringLiteral("0"));
}

} // namespace
