// The live alarm status as the operator sees it and the operator's resets of it: one finished row,
// or the finished rows all at once, in one write, and never a row the engine wrote after the look.
#include "StatusResets.h"
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using St = Tbl::statalrm;

// Each test starts from a fresh site holding the five status rows below. The code under test works
// through db, while site.Db() lists the rows and makes the engine's writes.
class StatusResetsTest : public ::testing::Test {
protected:
    // Records 1..5: running, running and shown, finished and shown, finished and no longer shown,
    // and a later state, shown.
    void SetUp() override
    {
        // Only alarm 1 of location 12 is defined. Alarm 2 has no row, which is what gives record 2
        // its nameless line.
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Pomp"}});
        // Each row gives StatMeld, StatRec, alarm code and AlarmVolgNr. The numbers run from 5
        // down to 1 against the insert order, so a list ordered by number differs from one ordered
        // by record.
        const struct {
            int statMeld, statRec, alarm, volgNr;
        } rows[] = {{1, 0, 1, 5}, {1, 1, 2, 4}, {2, 1, 1, 3}, {2, 0, 1, 2}, {4, 1, 1, 1}};
        for (const auto &r : rows)
            site.Insert<St>({{St::StatMeld, r.statMeld},
                             {St::StatRec, r.statRec},
                             {St::Locatie, 12},
                             {St::Alarm, r.alarm},
                             {St::AlarmVolgNr, r.volgNr},
                             {St::Datum, QDate(2026, 3, 2)}});
        // db opens after the rows are in. A busy timeout of 0 makes a write that meets another
        // connection's lock fail at once instead of waiting, which lets the held-lock case throw
        // without delay.
        db.open();
        db.setBusyTimeout(0);
    }
    // "record:statRec" of every row, by record.
    QStringList Rows()
    {
        // Site's connection picks up the writes made through db before it lists its rows.
        site.Db().checkForChanges();
        QStringList rows;
        for (const auto &r : TKeyedRow<St>::All(site.Db()))
            rows << QStringLiteral("%1:%2").arg(r.Int(St::Record)).arg(r.Int(St::StatRec));
        return rows;
    }
    // These are the rows as ReadLines returns them, that is, the operator's look. Tests keep them
    // and hand them to ResetAll after the table has moved on.
    std::vector<TKeyedRow<St>> Shown()
    {
        std::vector<TKeyedRow<St>> rows;
        for (const TStatusLine &line : TStatusResets::ReadLines(db))
            rows.push_back(line.row);
        return rows;
    }
    // The result of Find is dereferenced without a check, so callers pass only a record that
    // exists at that moment.
    TKeyedRow<St> Record(int record) { return *TKeyedRow<St>::Find(db, {record}); }
    // Raw SQL on site's connection plays the engine writing beside the console. A failed statement
    // stops the test and prints itself.
    void OtherProgram(const QString &sql)
    {
        QSqlQuery q(site.Db().connection());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }

    ConsoleSite site;
    TDatabase db{site.DataDir()}; // the console's own connection
};

// Both sides of the boundary are checked: StatMeld 1 and below is refused, and 2 and above is
// allowed.
TEST_F(StatusResetsTest, OnlyAFinishedCallOutMayBeReset)
{
    for (int statMeld : {-1, 0, 1})
        EXPECT_FALSE(TStatusResets::MayReset(statMeld)) << statMeld;
    for (int statMeld : {2, 3, 4})
        EXPECT_TRUE(TStatusResets::MayReset(statMeld)) << statMeld;
}

// The lines are the rows with StatRec 1 (records 2, 3 and 5). Ordered by alarm and then by number,
// alarm 1 puts record 5 (number 1) before record 3 (number 3), and alarm 2's record 2 comes last.
// bericht joins location and alarm names with a dot, so record 2 reads "Gemaal.".
TEST_F(StatusResetsTest, TheLinesAreTheShownRowsByLocationAlarmAndNumberWithTheirNames)
{
    const auto lines = TStatusResets::ReadLines(db);
    QStringList seen;
    for (const TStatusLine &l : lines)
        seen << QStringLiteral("%1:%2:%3").arg(l.row.Int(St::Record)).arg(l.alarmNaam, l.bericht);
    // Alarm 2 of location 12 is not defined: its line shows without a name.
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("5:Pomp:Gemaal.Pomp"), QStringLiteral("3:Pomp:Gemaal.Pomp"),
                           QStringLiteral("2::Gemaal.")}));
}

// Only record 3 goes from 1 to 0. Records 2 and 5, also at 1, stay as they were.
TEST_F(StatusResetsTest, AResetClearsTheRecordStatusOfThatRowOnly)
{
    TStatusResets::ResetRow(db, Record(3));
    EXPECT_EQ(Rows(),
              (QStringList{QStringLiteral("1:0"), QStringLiteral("2:1"), QStringLiteral("3:0"), QStringLiteral("4:0"),
                           QStringLiteral("5:1")}));
}

// shown is read before the engine's write, so ResetRow gets a stale row. The second case runs on
// the StatMeld 3 left by the first, which Record(3) reads afresh. Unchanged rows show that record
// 5, with the same location and alarm, was not reset in its place.
TEST_F(StatusResetsTest, ARowTheEngineClearedOrMovedOnMeanwhileIsNotResetNorIsANeighbour)
{
    const struct {
        const char *what;
        const char *sql;
        bool gone;
    } cases[] = {
        {"moved on", "update statalrm set StatMeld = 3 where Record = 3", false},
        {"cleared", "delete from statalrm where Record = 3", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto shown = Record(3);
        OtherProgram(QString::fromLatin1(c.sql));
        const QStringList before = Rows();
        if (c.gone)
            EXPECT_THROW(TStatusResets::ResetRow(db, shown), ERowGone);
        else
            EXPECT_THROW(TStatusResets::ResetRow(db, shown), ERowChanged);
        EXPECT_EQ(Rows(), before);
    }
}

// There are two refusals in turn: a fault on every UPDATE of the table (condition "1") and a write
// lock held by another connection. Each ends with its block, and the final reset succeeding shows
// that neither refusal left a lock or transaction behind.
TEST_F(StatusResetsTest, ARefusedResetLeavesTheRowAsItWas)
{
    {
        InjectedFault fault(db, St::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(TStatusResets::ResetRow(db, Record(3)), EDBEngineError);
    }
    {
        HeldWriteLock other(site.DataDir());
        EXPECT_THROW(TStatusResets::ResetRow(db, Record(3)), EDBEngineError);
    }
    // Index 2 is record 3 while all five rows exist.
    EXPECT_EQ(Rows().at(2), QStringLiteral("3:1"));
    TStatusResets::ResetRow(db, Record(3));
    EXPECT_EQ(Rows().at(2), QStringLiteral("3:0"));
}

// shown holds records 5, 3 and 2.
TEST_F(StatusResetsTest, ResetAllTakesOnlyTheShownRowsThatAreFinished)
{
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 3U);
    // The engine adds a finished row after the look, and clears one the operator saw.
    site.Insert<St>({{St::StatMeld, 4}, {St::StatRec, 1}, {St::Locatie, 12}, {St::Alarm, 1}});
    OtherProgram(QStringLiteral("delete from statalrm where Record = 5"));
    // Running and shown stays, finished beyond 2 goes, finished at 2 with a record stays.
    EXPECT_EQ(TStatusResets::ResetAll(db, shown), 0);
    EXPECT_EQ(Rows(),
              (QStringList{QStringLiteral("1:0"), QStringLiteral("2:1"), QStringLiteral("3:1"), QStringLiteral("4:0"),
                           QStringLiteral("6:1")}));
    // Record 3 moves on to the later state before the next look: then it goes.
    OtherProgram(QStringLiteral("update statalrm set StatMeld = 4 where Record = 3"));
    // Record 3 is removed now that the stored state is 4, even though shown still holds it at 2.
    // Record 6 stays, so the count is 1.
    EXPECT_EQ(TStatusResets::ResetAll(db, shown), 1);
    EXPECT_EQ(
        Rows(),
        (QStringList{QStringLiteral("1:0"), QStringLiteral("2:1"), QStringLiteral("4:0"), QStringLiteral("6:1")}));
}

// Record 6 is a second finished row past 2, so shown has four rows, with records 5 and 6 to
// remove. One hit shows the batch stopped at record 6's delete. No open transaction and unchanged
// rows show nothing stayed removed. The retry then removes both and returns 2.
TEST_F(StatusResetsTest, AResetAllThatFailsHalfwayLeavesEveryRow)
{
    site.Insert<St>({{St::StatMeld, 3}, {St::StatRec, 1}, {St::Locatie, 12}, {St::Alarm, 1}, {St::AlarmVolgNr, 9}});
    const auto shown = Shown();
    const QStringList before = Rows();
    {
        InjectedFault fault(db, St::Table.FileName(), QStringLiteral("DELETE"),
                            QStringLiteral("OLD.%1 = 6").arg(St::Record.Name()));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(TStatusResets::ResetAll(db, shown), EDBEngineError);
        EXPECT_EQ(fault.Hits(), 1);
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(TStatusResets::ResetAll(db, shown), 2);
}

// Record 5 changes after the snapshot, so DeleteRows throws, and record 3, though it is as shown,
// stays too. With fresh rows both go, leaving records 1, 2 and 4.
TEST_F(StatusResetsTest, DeletingTheShownRowsIsAllOrNothing)
{
    const std::vector<TKeyedRow<St>> shown{Record(3), Record(5)};
    OtherProgram(QStringLiteral("update statalrm set StatMeld = 3 where Record = 5"));
    const QStringList before = Rows();
    EXPECT_THROW(TStatusResets::DeleteRows(db, shown), ERowChanged);
    EXPECT_EQ(Rows(), before) << "the first row went though the second was not as shown";
    TStatusResets::DeleteRows(db, {Record(3), Record(5)});
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("1:0"), QStringLiteral("2:1"), QStringLiteral("4:0")}));
}

} // namespace
