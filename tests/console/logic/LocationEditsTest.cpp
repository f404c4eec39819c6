// The locations form's table work without the form, by the keys of the rows it shows: a new
// location and alarm stored whole, the guarded delete of a location with its alarms, an alarm's
// fields and defaults, its 24-hour check row, and the repair step.
#include "LocationEdits.h"

#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"
#include "KUV_DM.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <memory>

namespace {

using A = Tbl::Alarm;
using L = Tbl::Lokatie;

// Both connections share the tables of one site. The data module's connection runs the edits under
// test, and the site's connection does the checks and plays the other program.
class LocationEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Location 9999 is the one the delete tests treat as the system location.
        site.Insert<L>({{L::Lokatiecode, 3}, {L::Naam, "Aanvoer"}, {L::InOnderhoud, "0"}});
        site.Insert<L>({{L::Lokatiecode, 12}, {L::Naam, "Gemaal"}, {L::InOnderhoud, "0"}});
        site.Insert<L>({{L::Lokatiecode, 9999}, {L::Naam, "Systeem"}, {L::InOnderhoud, "0"}});
        // Numbered by the table in this order: 1, 2, 3.
        site.Insert<A>({{A::Lokatiecode, 3}, {A::Alarmcode, 1}});
        site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, 1}});
        site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, 2}});
        // Group 7 is the only service group, and a new alarm takes it as its group.
        site.Insert<Tbl::Servgrp>(
            {{Tbl::Servgrp::ServiceGroepNummer, 7}, {Tbl::Servgrp::Naam, "Dienst"}, {Tbl::Servgrp::OproepVolgorde, 0}});
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen()) << dm->OpenError().toStdString();
        dm->Operator().number = 2;
    }
    // The edits run through the data module's database, while Column and AlarmField read through
    // site.Db().
    TDatabase &Db() { return dm->Database(); }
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
        // The alarm is found by both of its codes. When no such alarm exists the result is a null
        // QVariant.
        return t.locate({A::Lokatiecode, A::Alarmcode}, {location, alarm}) ? t.value(field) : QVariant();
    }
    // The location is read afresh through the module, as the form would show it at that moment.
    TLocationRow Location(int code)
    {
        Db().checkForChanges();
        const auto row = TLocationRow::Find(Db(), {code});
        EXPECT_TRUE(row) << code;
        return *row;
    }
    // A miss on the code is recorded as a test failure.
    TAlarmRow Alarm(int location, int code)
    {
        Db().checkForChanges();
        for (const TAlarmRow &row : TLocationEdits::AlarmsOf(Db(), location))
            if (row.Int(A::Alarmcode) == code)
                return row;
        ADD_FAILURE() << location << "-" << code;
        return TLocationEdits::AlarmsOf(Db(), location).at(0);
    }
    // The statement runs on the site's connection, and the module then checks for changes so that
    // its next read sees it.
    void OtherProgram(const QString &sql)
    {
        QSqlQuery q(site.Db().connection());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        Db().checkForChanges();
    }
    int LogRows() { return int(Column(Tbl::Logboek::Memo).size()); }

    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
};

// --- Locations -------------------------------------------------------------------------------------

TEST_F(LocationEditsTest, ANewLocationIsStoredWholeWithItsEventAndATakenCodeLeavesTheTableAsItWas)
{
    const int before = LogRows();
    TNewLocation values;
    values.code = 40;
    values.name = QStringLiteral("Put");
    values.plaats = QStringLiteral("Urk");
    const TLocationRow stored = TLocationEdits::AddLocation(*dm, values);
    EXPECT_EQ(stored.Int(L::Lokatiecode), 40);
    // Key order places the new code 40 between 12 and 9999, so index 2 in these columns is the new
    // location.
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 12, 40, 9999}));
    EXPECT_EQ(Column(L::Plaats).at(2).toString(), QStringLiteral("Urk"));
    // InOnderhoud was not given in values, yet it is stored as 0.
    EXPECT_EQ(Column(L::InOnderhoud).at(2).toInt(), 0);
    EXPECT_EQ(LogRows(), before + 1);
    // Code 12 is taken, so the add throws. The table, the name of 12 and the logbook all stay as
    // they were.
    values.code = 12;
    EXPECT_THROW(TLocationEdits::AddLocation(*dm, values), EDBEngineError);
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 12, 40, 9999}));
    EXPECT_EQ(Column(L::Naam).at(1).toString(), QStringLiteral("Gemaal"));
    EXPECT_EQ(LogRows(), before + 1) << "no event of a location that was not stored";
}

TEST_F(LocationEditsTest, ALocationGoesWithAllItsAlarmsAndTheOperatorsEvent)
{
    const int before = LogRows();
    // Both alarms of 12 go with it, while the alarm of location 3 stays.
    EXPECT_EQ(TLocationEdits::DeleteLocation(*dm, Location(12)), TLocationEdits::TDeleteOutcome::Deleted);
    EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 9999}));
    EXPECT_EQ(Column(A::Lokatiecode), (QVariantList{3}));
    ASSERT_EQ(LogRows(), before + 1);
    // The event's memo is language text 739 with the location code appended to it.
    EXPECT_EQ(Column(Tbl::Logboek::Memo).last().toString(), dm->Taal().TaalTekst(739) + QStringLiteral("12"));
}

TEST_F(LocationEditsTest, TheSystemLocationAndALocationWithLoggedAlarmsAreRefused)
{
    // AlarmSysNr 3 is alarm 2 of location 12, which gives 12 a logged alarm and leaves 3 without
    // one.
    site.Insert<Tbl::Logboek>({{Tbl::Logboek::AlarmSysNr, 3}, {Tbl::Logboek::Memo, "alarm"}});
    const int before = LogRows();
    EXPECT_EQ(TLocationEdits::DeleteLocation(*dm, Location(9999)), TLocationEdits::TDeleteOutcome::SystemLocation);
    EXPECT_TRUE(TLocationEdits::AlarmsInLogbook(Db(), 12));
    EXPECT_FALSE(TLocationEdits::AlarmsInLogbook(Db(), 3));
    // The refusal comes back as an outcome and not as a throw, and nothing is deleted or logged.
    EXPECT_EQ(TLocationEdits::DeleteLocation(*dm, Location(12)), TLocationEdits::TDeleteOutcome::InLogbook);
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
    // Each case starts from the same tables, because the failed delete before it left them whole.
    for (const Case &c : cases) {
        const TLocationRow shown = Location(12);
        InjectedFault fault(Db(), c.table.FileName(), QStringLiteral("DELETE"), c.when);
        ASSERT_TRUE(fault.Armed()) << c.name;
        EXPECT_ANY_THROW(TLocationEdits::DeleteLocation(*dm, shown)) << c.name;
        EXPECT_EQ(fault.Hits(), 1) << c.name;
        // The location, both of its alarms and the logbook are all unchanged, which shows that the
        // earlier deletes were undone as well.
        EXPECT_EQ(Column(L::Lokatiecode), (QVariantList{3, 12, 9999})) << c.name;
        EXPECT_EQ(Column(A::Lokatiecode), (QVariantList{3, 12, 12})) << c.name;
        EXPECT_EQ(LogRows(), before) << c.name;
    }
}

// The shown location was renamed or deleted by another program: nothing of it, of its alarms or of
// its neighbours goes, and no event is written.
TEST_F(LocationEditsTest, ALocationThatAnotherProgramChangedOrDeletedIsNotDeleted)
{
    struct Case {
        const char *what;
        QString sql;
        bool gone;
    } cases[] = {
        {"renamed", QStringLiteral("update Lokatie set Naam = 'Ander' where Lokatiecode = 12"), false},
        {"deleted", QStringLiteral("delete from Lokatie where Lokatiecode = 12"), true},
    };
    const int before = LogRows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The row is read before the other program changes it, as a form would have shown it.
        const TLocationRow shown = Location(12);
        OtherProgram(c.sql);
        // A deleted row gives ERowGone and a renamed one gives ERowChanged. In both cases the
        // alarms of 12 and the neighbouring locations stay.
        if (c.gone)
            EXPECT_THROW(TLocationEdits::DeleteLocation(*dm, shown), ERowGone);
        else
            EXPECT_THROW(TLocationEdits::DeleteLocation(*dm, shown), ERowChanged);
        EXPECT_EQ(Column(A::Lokatiecode), (QVariantList{3, 12, 12}));
        EXPECT_TRUE(TLocationRow::Find(Db(), {3}));
        EXPECT_TRUE(TLocationRow::Find(Db(), {9999}));
        EXPECT_EQ(LogRows(), before);
    }
}

// --- Alarm definitions -----------------------------------------------------------------------------

TEST_F(LocationEditsTest, ANewAlarmIsStoredWholeWithTheDefaultsAndTheFirstServiceGroup)
{
    const int before = LogRows();
    // Arguments: location 3, alarm code 5, description "Deur".
    const TAlarmRow stored = TLocationEdits::AddAlarm(*dm, 3, 5, QStringLiteral("Deur"));
    EXPECT_EQ(stored.Int(A::Alarmcode), 5);
    const std::pair<TTableField<A>, int> expected[] = {
        {A::AlarmType, 2},       {A::Operatormelding, 2}, {A::LokaalAlarm, 1},        {A::Oproep, 1},
        {A::AnnuleerBijRust, 0}, {A::status_tonen, 1},    {A::status_rust, 0},        {A::status_verwijder, 0},
        {A::rustmelding, 0},     {A::AantalMensen, 1},    {A::ServicegroepNummer, 7},
    };
    for (const auto &[field, value] : expected)
        EXPECT_EQ(AlarmField(3, 5, field).toInt(), value) << field.Name().toStdString();
    EXPECT_EQ(AlarmField(3, 5, A::Omschrijving).toString(), QStringLiteral("Deur"));
    EXPECT_EQ(LogRows(), before + 1);
    // A code the location has already: nothing is stored, no event.
    EXPECT_THROW(TLocationEdits::AddAlarm(*dm, 12, 2, QStringLiteral("Pomp")), EDBEngineError);
    // In key order the new alarm comes last with code 5, and no second 12-2 row has appeared.
    EXPECT_EQ(Column(A::Alarmcode), (QVariantList{1, 1, 2, 5}));
    EXPECT_EQ(LogRows(), before + 1);
    // A taken code is judged per location: code 2 is taken under 12 and free under 3.
    EXPECT_TRUE(TLocationEdits::AlarmCodeTaken(Db(), 12, 2));
    EXPECT_FALSE(TLocationEdits::AlarmCodeTaken(Db(), 3, 2));
}

TEST_F(LocationEditsTest, DeletingTheShownAlarmTakesOnlyItAndNeverASystemAlarm)
{
    // This system alarm takes AlarmSysNr 4, and the delete refuses it by returning false.
    site.Insert<A>({{A::Lokatiecode, 9999}, {A::Alarmcode, 1}});
    EXPECT_FALSE(TLocationEdits::DeleteAlarm(*dm, Alarm(9999, 1)));
    EXPECT_EQ(Column(A::AlarmSysNr), (QVariantList{1, 2, 3, 4}));
    const int before = LogRows();
    // Alarm 12-2 has AlarmSysNr 3, so it is the only number to drop out.
    EXPECT_TRUE(TLocationEdits::DeleteAlarm(*dm, Alarm(12, 2)));
    EXPECT_EQ(Column(A::AlarmSysNr), (QVariantList{1, 2, 4}));
    EXPECT_EQ(LogRows(), before + 1);
}

// Another program deleted the shown alarm, or deleted it and made a new one with its codes: the
// delete is refused, and the neighbour with the next code is untouched.
TEST_F(LocationEditsTest, AnAlarmThatAnotherProgramDeletedIsNotDeletedAndNoNeighbourIs)
{
    const int before = LogRows();
    // Alarm 12-1 has AlarmSysNr 2, the number that the other program deletes next.
    const TAlarmRow shown = Alarm(12, 1);
    OtherProgram(QStringLiteral("delete from Alarm where AlarmSysNr = 2"));
    EXPECT_THROW(TLocationEdits::DeleteAlarm(*dm, shown), ERowGone);
    // The new 12-1 gets a new AlarmSysNr, so the shown row still counts as gone although its codes
    // are back.
    site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, 1}});
    Db().checkForChanges();
    EXPECT_THROW(TLocationEdits::DeleteAlarm(*dm, shown), ERowGone);
    // The codes are 3-1, then 12-2, then the new 12-1. The neighbour 12-2 is still there.
    EXPECT_EQ(Column(A::Alarmcode), (QVariantList{1, 2, 1}));
    EXPECT_EQ(LogRows(), before);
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
    for (const Case &c : cases) {
        // Each case first writes its starting values and passes on the row that Write returns, so
        // the call gets a row that matches the table.
        const TAlarmRow before =
            Alarm(12, 2).Write(Db(), {{A::Operatormelding, c.messageBefore}, {A::LokaalAlarm, c.localBefore}});
        bool forced = false;
        const TAlarmRow after = TLocationEdits::StoreOperatorMessage(Db(), before, c.index, forced);
        EXPECT_EQ(forced, c.forced) << c.index;
        EXPECT_EQ(AlarmField(12, 2, A::Operatormelding).toInt(), c.messageAfter) << c.index;
        EXPECT_EQ(AlarmField(12, 2, A::LokaalAlarm).toInt(), c.localAfter) << c.index;
        EXPECT_EQ(after.Int(A::LokaalAlarm), c.localAfter) << "the row as stored, " << c.index;
    }
}

TEST_F(LocationEditsTest, TheCheckRowFollowsTheKindAndStrayRowsAreDropped)
{
    using S = Tbl::Stat24u;
    TLocationEdits::Sync24Hour(Db(), 12, 1, TLocationEdits::kKind24Hour);
    TLocationEdits::Sync24Hour(Db(), 12, 1, TLocationEdits::kKind24Hour);
    // Syncing kind 24 hours twice still leaves a single check row.
    EXPECT_EQ(Column(S::AlarmCode), (QVariantList{1})) << "once, however often";
    EXPECT_TRUE(Column(S::Ok24uur).value(0).toBool());
    // Kind 2 takes the check row away again.
    TLocationEdits::Sync24Hour(Db(), 12, 1, 2);
    EXPECT_TRUE(Column(S::AlarmCode).isEmpty());

    // Kept: an alarm of kind 3. Dropped: an alarm of another kind, an alarm that is gone.
    TLocationEdits::StoreKind(Db(), Alarm(3, 1), 3);
    TLocationEdits::StoreKind(Db(), Alarm(12, 1), 2);
    EXPECT_EQ(Column(S::Lokatiecode), (QVariantList{3}));
    // These are stray rows: 12-1, which now has kind 2, and 12-9, an alarm that does not exist.
    // Check24u removes both of them.
    for (const auto &[location, alarm] : {std::pair{12, 1}, std::pair{12, 9}})
        site.Insert<S>({{S::Lokatiecode, location}, {S::AlarmCode, alarm}, {S::Ok24uur, true}});
    TLocationEdits::Check24u(*dm);
    EXPECT_EQ(Column(S::Lokatiecode), (QVariantList{3}));
}

TEST_F(LocationEditsTest, TheRepairFillsWhatTheEngineReliesOn)
{
    // The repair faces an out-of-range AantalMensen of 150 and a DisableDuration of 0.
    site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, 3}, {A::AantalMensen, 150}, {A::DisableDuration, 0}});
    site.Insert<L>({{L::Lokatiecode, 14}, {L::Naam, "Nieuw"}});
    site.Insert<Tbl::Outputs>({{Tbl::Outputs::LocalID, 4}, {Tbl::Outputs::Address, "01-A-1"}});
    const TAlarmRow repaired = TLocationEdits::RepairAlarm(*dm, Alarm(12, 3));
    // AantalMensen is capped at 99 and DisableDuration becomes 5. LocalID and OutputAddress come
    // from the only Outputs row, and the group is the only service group, 7.
    const std::pair<TTableField<A>, QVariant> expected[] = {
        {A::mail_id, -1},           {A::LocalID, 4},       {A::OutputAddress, "01-A-1"}, {A::UseLocalAlarm, 0},
        {A::UseCallDelay, 0},       {A::CallDelay, 5},     {A::DisableDuration, 5},      {A::DisableActive, 0},
        {A::ServicegroepNummer, 7}, {A::AantalMensen, 99},
    };
    for (const auto &[field, value] : expected) {
        EXPECT_EQ(AlarmField(12, 3, field).toString(), value.toString()) << field.Name().toStdString();
        EXPECT_EQ(repaired.Value(field).toString(), value.toString()) << field.Name().toStdString();
    }
    // A whole row is not written again.
    EXPECT_EQ(TLocationEdits::RepairAlarm(*dm, repaired), repaired);
    // Location 14 sits at index 2 in key order (3, 12, 14, 9999), and its InOnderhoud is filled
    // with "0".
    TLocationEdits::RepairLocation(Db(), Location(14));
    EXPECT_EQ(Column(L::InOnderhoud).value(2).toString(), QStringLiteral("0"));
    // The neighbours keep what they had.
    EXPECT_TRUE(AlarmField(12, 2, A::mail_id).isNull());
    EXPECT_TRUE(AlarmField(3, 1, A::DisableDuration).isNull());
}

TEST_F(LocationEditsTest, ARefusedRepairLeavesTheRowAsItWas)
{
    site.Insert<A>({{A::Lokatiecode, 12}, {A::Alarmcode, 3}, {A::AantalMensen, 0}});
    const TAlarmRow shown = Alarm(12, 3);
    // The trigger fires on the update that sets mail_id to -1, which is the repair's own write.
    InjectedFault fault(Db(), A::Table.FileName(), QStringLiteral("UPDATE"),
                        QStringLiteral("NEW.%1 = -1").arg(A::mail_id.Name()));
    ASSERT_TRUE(fault.Armed());
    EXPECT_THROW(TLocationEdits::RepairAlarm(*dm, shown), EDBEngineError);
    EXPECT_EQ(fault.Hits(), 1);
    // Both mail_id and AantalMensen keep their old values, so none of the repair's changes were
    // stored.
    EXPECT_TRUE(AlarmField(12, 3, A::mail_id).isNull());
    EXPECT_EQ(AlarmField(12, 3, A::AantalMensen).toInt(), 0);
}

} // namespace
