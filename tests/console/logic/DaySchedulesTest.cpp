// The day schedules: stored with their night lines clamped, schedule 1 and a schedule the roster
// gives left alone, and a refused write that leaves a schedule as it was.
#include "DaySchedules.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using Dag = Tbl::DNSTDAG;

// T builds a QTime from an hour and an optional minute, so T(18) is 18:00 and T(8, 30) is 08:30;
// it keeps the line tables below short.
QTime T(int h, int m = 0) { return QTime(h, m); }

// Every test starts with schedules 1, 2 and 3 and one roster day, all written through the test
// site's own connection.
class DaySchedulesTest : public ::testing::Test {
protected:
    // Schedule 1 is the one Store and DeleteSchedule refuse. The roster row gives schedule 3 to
    // serviceman 5 on 2 March, which is what makes DeleteSchedule refuse schedule 3 until that row
    // goes.
    void SetUp() override
    {
        AddSchedule(1, QStringLiteral("Geen dienst"));
        AddSchedule(2, QStringLiteral("Dag"));
        AddSchedule(3, QStringLiteral("Nacht"));
        site.Insert<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, QDate(2026, 3, 2)},
                                   {Tbl::DNSTKAL::ServicemanNummer, 5},
                                   {Tbl::DNSTKAL::DagindelingNummer, 3}});
    }
    // Find's result is dereferenced unchecked, so only numbers that exist may be asked for. The
    // row it gives is the one a form holds, which Store and DeleteSchedule later compare against
    // the database.
    TScheduleRow Schedule(int number) { return *TDaySchedules::Find(site.Db(), number); }
    void AddSchedule(int number, const QString &name)
    {
        site.Insert<Dag>({{Dag::DagindelingNummer, number}, {Dag::Naam, name}});
    }
    // Rereads the row after checkForChanges, so writes made by TDaySchedules or by raw SQL are
    // both seen. An empty result means no row has that number, which the tests use to prove a
    // delete or that nothing was recreated.
    std::optional<TDnstDagRow> Row(int number)
    {
        site.Db().checkForChanges();
        TTableOf<Dag> t(&site.Db());
        t.open();
        if (!t.findKey({number}))
            return std::nullopt;
        return TDnstDagRow::Read(t);
    }

    ConsoleSite site;
};

TEST(DayScheduleLinesTest, ANightLineEndsWhenTheEarliestActiveLineStarts)
{
    const struct {
        const char *name;
        TDutyLines typed;
        TDutyLines stored;
    } cases[] = {
        {"day lines stay",
         {{{true, T(8), T(12)}, {true, T(13), T(17)}}},
         {{{true, T(8), T(12)}, {true, T(13), T(17)}}}},
        {"night into the morning line",
         {{{true, T(8), T(12)}, {true, T(18), T(9)}}},
         {{{true, T(8), T(12)}, {true, T(18), T(8)}}}},
        {"night before the morning line stays",
         {{{true, T(8), T(12)}, {true, T(18), T(7)}}},
         {{{true, T(8), T(12)}, {true, T(18), T(7)}}}},
        {"an inactive line does not clamp",
         {{{false, T(8), T(12)}, {true, T(18), T(9)}}},
         {{{false, T(8), T(12)}, {true, T(18), T(9)}}}},
        {"a lone night line stays",
         {{{true, T(22), T(6)}, {false, T(0), T(0)}}},
         {{{true, T(22), T(6)}, {false, T(0), T(0)}}}},
    };
    // The case name is streamed with each failure so a failing row of the table can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(TDaySchedules::ClampNightLines(c.typed), c.stored) << c.name;
}

TEST_F(DaySchedulesTest, AScheduleIsStoredWithItsNameAndClampedLines)
{
    const TDutyLines typed{{{true, T(8), T(12)}, {true, T(18), T(9)}}};
    // Store returns the row it wrote, or nothing when it refuses. The clamp must show both in that
    // returned row and in the row read back, so it reaches the database and not only the return
    // value.
    const auto stored = TDaySchedules::Store(site.Db(), Schedule(2), typed, QStringLiteral("Lang"));
    ASSERT_TRUE(stored);
    const TDutyLines expected{{{true, T(8), T(12)}, {true, T(18), T(8)}}};
    EXPECT_EQ(TDaySchedules::Values(*stored).lines, expected);
    const auto row = Row(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->naam, QStringLiteral("Lang"));
    EXPECT_EQ(row->lines, expected);
}

TEST_F(DaySchedulesTest, ScheduleOneIsNeverStoredNorAScheduleAnotherProgramDeletedOrChanged)
{
    const TDutyLines typed{{{true, T(8), T(12)}, {false, T(0), T(0)}}};
    // Refused for schedule 1: neither its name nor its inactive first line changes.
    EXPECT_FALSE(TDaySchedules::Store(site.Db(), Schedule(1), typed, QStringLiteral("Toch dienst")));
    EXPECT_EQ(Row(1)->naam, QStringLiteral("Geen dienst"));
    EXPECT_FALSE(Row(1)->lines[kFirstLine].active);
    // Shown, then deleted or changed by another program: refused, and nothing of it is written.
    const TScheduleRow shown = Schedule(2);
    // Schedule 9 is read as a form would, then deleted behind its back, so nine names a row that
    // is gone.
    site.Insert<Dag>({{Dag::DagindelingNummer, 9}, {Dag::Naam, QStringLiteral("Kort")}});
    const TScheduleRow nine = Schedule(9);
    QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from DNSTDAG where DagindelingNummer = 9"));
    EXPECT_THROW(TDaySchedules::Store(site.Db(), nine, typed, QStringLiteral("Nieuw")), ERowGone);
    // The refused store must not recreate the deleted row.
    EXPECT_FALSE(Row(9));
    QSqlQuery(site.Db().connection())
        .exec(QStringLiteral("update DNSTDAG set Naam = 'Anders' where DagindelingNummer = 2"));
    // A name changed by another program makes the stale row refused, and the other program's name
    // is kept. DeleteSchedule with the same stale row is refused the same way, and the row stays.
    EXPECT_THROW(TDaySchedules::Store(site.Db(), shown, typed, QStringLiteral("Mijn naam")), ERowChanged);
    EXPECT_EQ(Row(2)->naam, QStringLiteral("Anders"));
    EXPECT_THROW(TDaySchedules::DeleteSchedule(site.Db(), shown), ERowChanged);
    EXPECT_TRUE(Row(2));
}

TEST_F(DaySchedulesTest, ARefusedStoreLeavesTheScheduleAsItWas)
{
    const TDnstDagRow before = *Row(2);
    {
        // Every UPDATE on the DNSTDAG file fails while the fault lives. Armed checks that it is in
        // place before Store runs. The block ends before the checks, so Row reads without the
        // fault.
        InjectedFault fault(site.Db(), Dag::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(TDaySchedules::Store(site.Db(), Schedule(2), {{{true, T(6), T(14)}, {false, T(0), T(0)}}},
                                          QStringLiteral("X")),
                     EDBEngineError);
    }
    // A throwing Store must leave no transaction open, and the row must equal the snapshot field
    // for field.
    EXPECT_FALSE(site.Db().inTransaction());
    EXPECT_EQ(*Row(2), before);
}

TEST_F(DaySchedulesTest, ANewScheduleIsOnePastTheHighestWithoutDuty)
{
    // With schedules 1 to 3, the next number is 4, and NewSchedule returns the number it made.
    EXPECT_EQ(TDaySchedules::NextNumber(site.Db()), 4);
    EXPECT_EQ(TDaySchedules::NewSchedule(site.Db(), QStringLiteral("Dagindeling")), 4);
    const auto row = Row(4);
    ASSERT_TRUE(row);
    // Named after the highest number there was, as the form always named it.
    EXPECT_EQ(row->naam, QStringLiteral("Dagindeling 3"));
    // A new schedule starts with both duty lines inactive.
    EXPECT_FALSE(row->lines[kFirstLine].active);
    EXPECT_FALSE(row->lines[kSecondLine].active);
}

TEST_F(DaySchedulesTest, ANameIsTakenOnlyByAnotherSchedule)
{
    // The number passed is the schedule asking. "Dag" belongs to schedule 2, so it is taken when
    // schedule 3 asks but not when schedule 2 does.
    EXPECT_TRUE(TDaySchedules::NameTaken(site.Db(), QStringLiteral("Dag"), 3));
    EXPECT_FALSE(TDaySchedules::NameTaken(site.Db(), QStringLiteral("Dag"), 2));
    EXPECT_FALSE(TDaySchedules::NameTaken(site.Db(), QStringLiteral("Avond"), 3));
}

TEST_F(DaySchedulesTest, ScheduleOneAndAScheduleTheRosterGivesAreNotDeleted)
{
    using D = TDaySchedules::TDelete;
    // DeleteSchedule reports through TDelete rather than throwing when a schedule may not go.
    EXPECT_EQ(TDaySchedules::DeleteSchedule(site.Db(), Schedule(1)), D::Refused);
    EXPECT_EQ(TDaySchedules::DeleteSchedule(site.Db(), Schedule(3)), D::Refused);
    EXPECT_TRUE(Row(1) && Row(3));
    EXPECT_EQ(TDaySchedules::DeleteSchedule(site.Db(), Schedule(2)), D::Deleted);
    EXPECT_FALSE(Row(2));
    // Once the roster no longer gives it, schedule 3 may go too.
    TTableOf<Tbl::DNSTKAL> roster(&site.Db());
    roster.open();
    roster.first();
    roster.deleteRecord();
    EXPECT_TRUE(TDaySchedules::MayDelete(site.Db(), 3));
}

} // namespace
