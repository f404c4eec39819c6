// Changes to servicemen that span several tables, and the printed group list's lines.
#include "ServiceEdits.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh ConsoleSite, and the helpers below insert rows straight into its tables,
// so every test starts from only the rows it adds itself.
class ServiceEditsTest : public ::testing::Test {
protected:
    // Every serviceman added here gets reporter 1, which the group list test names "GSM" so that
    // the reporter column has a value.
    void AddServiceman(int number, const QString &name, bool sick = false)
    {
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, number},
                                   {Tbl::Servman::Naam, name},
                                   {Tbl::Servman::Ziek, sick},
                                   {Tbl::Servman::ReporterID, 1}});
    }
    void AddMember(int group, int serviceman, int place)
    {
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, group},
                                   {Tbl::Servkrs::ServicermanNummer, serviceman},
                                   {Tbl::Servkrs::PlaatsInGroep, place}});
    }
    void AddScreen(int serviceman, int screen, const QString &data)
    {
        site.Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, serviceman},
                                   {Tbl::Servopr::Schermnummer, screen},
                                   {Tbl::Servopr::Schermdata, data}});
    }
    void AddDuty(int serviceman, QDate day, int schedule)
    {
        site.Insert<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, day},
                                   {Tbl::DNSTKAL::ServicemanNummer, serviceman},
                                   {Tbl::DNSTKAL::DagindelingNummer, schedule}});
    }
    // Counts the rows of the whole table whose integer field equals number. Duplicate rows each
    // count, so a delete that leaves one stray row still shows up as 1.
    template <class Table>
    int Rows(TTableField<Table> field, int number)
    {
        TTableOf<Table> t(&site.Db());
        t.open();
        int n = 0;
        for (t.first(); !t.eof(); t.next())
            n += t.fieldByName(field).asInteger() == number ? 1 : 0;
        return n;
    }
    // A serviceman with no row at all reads as not sick, because findKey fails before the flag is
    // read.
    bool Sick(int number)
    {
        TTableOf<Tbl::Servman> t(&site.Db());
        t.open();
        return t.findKey({number}) && t.fieldByName(Tbl::Servman::Ziek).asBoolean();
    }
    // Every roster entry as "date man schedule", in date and serviceman order.
    QStringList Roster()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::DNSTKAL> t(&site.Db());
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << QStringLiteral("%1 %2 %3")
                        .arg(t.fieldByName(Tbl::DNSTKAL::Datum).asDate().toString(Qt::ISODate))
                        .arg(t.fieldByName(Tbl::DNSTKAL::ServicemanNummer).asInteger())
                        .arg(t.fieldByName(Tbl::DNSTKAL::DagindelingNummer).asInteger());
        // Plain string sorting gives date order because the dates are ISO. Within a day, men are
        // in number order only while their numbers have one digit, as they do in these tests.
        rows.sort();
        return rows;
    }
    // Two servicemen on duty from 1 to 10 March, the second without duty (schedule 1) on the 5th,
    // and a day of the first in April beyond the copies.
    void AddTwoWeeks()
    {
        // Gives 21 rows in all: 2 men by 10 March days, plus the April day.
        for (int man : {1, 2}) {
            AddServiceman(man, QStringLiteral("Monteur %1").arg(man));
            for (int day = 1; day <= 10; ++day)
                AddDuty(man, QDate(2026, 3, day), man == 2 && day == 5 ? 1 : 2 + day % 2);
        }
        // The copy test writes two 14-day copies of 1 to 10 March, which reach at most 7 April, so
        // this 20 April row must come through untouched.
        AddDuty(1, QDate(2026, 4, 20), 3);
    }
    ConsoleSite site;
};

TEST_F(ServiceEditsTest, DeletingAServicemanLeavesNoRowOfHimBehind)
{
    AddServiceman(1, QStringLiteral("Jansen"));
    AddServiceman(2, QStringLiteral("Pietersen"));
    for (int man : {1, 2}) {
        AddScreen(man, 1, QStringLiteral("0612345678"));
        AddScreen(man, 2, QStringLiteral("1234"));
        AddMember(1, man, man);
        AddMember(3, man, man);
        AddDuty(man, QDate(2026, 3, 2), 2);
        AddDuty(man, QDate(2026, 3, 3), 3);
    }
    // Both men have rows in all four tables, so the check below can show that only man 1's rows
    // went.
    TServiceEdits::DeleteServiceman(site.Db(), 1);
    // The second check makes sure the delete did not empty the whole table: man 2 must keep rows
    // in each one.
    const auto expectOnlyTheOtherMan = [&](auto field) {
        EXPECT_EQ(Rows(field, 1), 0) << field.Name().toStdString();
        EXPECT_GT(Rows(field, 2), 0) << field.Name().toStdString() << " of the other man";
    };
    expectOnlyTheOtherMan(Tbl::Servman::ServicemanNummer);
    expectOnlyTheOtherMan(Tbl::Servopr::ServicemanNummer);
    expectOnlyTheOtherMan(Tbl::Servkrs::ServicermanNummer);
    expectOnlyTheOtherMan(Tbl::DNSTKAL::ServicemanNummer);
}

TEST_F(ServiceEditsTest, AServicemanSelectedInTwoGroupsTurnsSickOnce)
{
    AddServiceman(1, QStringLiteral("Jansen"));
    AddServiceman(2, QStringLiteral("Pietersen"), true);
    // Serviceman 1 is selected twice but flipped once, and the result 2 counts the men changed.
    // The map gives each man's flag as the console showed it, and that flag is flipped: 1 from
    // false to sick, 2 from true to well.
    EXPECT_EQ(TServiceEdits::ToggleSick(site.Db(), {1, 1, 2}, {{1, false}, {2, true}}), 2);
    EXPECT_TRUE(Sick(1));
    EXPECT_FALSE(Sick(2));
    // Shown as he was before: another console's mark is not undone unseen, and nobody changes.
    EXPECT_THROW(TServiceEdits::ToggleSick(site.Db(), {1, 2}, {{1, false}, {2, false}}), ERowChanged);
    EXPECT_TRUE(Sick(1));
    EXPECT_FALSE(Sick(2));
    // Man 3 has no row, so ERowGone is thrown, and man 2, who comes first in the list, is left
    // unchanged too.
    EXPECT_THROW(TServiceEdits::ToggleSick(site.Db(), {2, 3}, {{2, false}, {3, false}}), ERowGone);
    EXPECT_FALSE(Sick(2));
}

TEST_F(ServiceEditsTest, AnAcceptanceCodeIsFourCharactersAndNeverEmpty)
{
    struct Case {
        const char *code;
        bool valid;
    } cases[] = {{"", false}, {"    ", false}, {"123", false}, {"1234", true}, {" 1234 ", true}, {"12345", false}};
    for (const Case &c : cases)
        EXPECT_EQ(TServiceEdits::AcceptanceCodeValid(QLatin1String(c.code)), c.valid) << '"' << c.code << '"';
}

TEST_F(ServiceEditsTest, TheGroupListHasEveryMemberWhateverHisScreenRows)
{
    // Group 1 and reporter 1 must exist for the list's group and reporter columns. Reporter 1
    // matches the ReporterID that AddServiceman stores.
    site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 1},
                               {Tbl::Servgrp::Naam, QStringLiteral("Storing")},
                               {Tbl::Servgrp::OproepVolgorde, 0}});
    site.Insert<Tbl::REPORTER>({{Tbl::REPORTER::ReporterID, 1}, {Tbl::REPORTER::ReporterNaam, QStringLiteral("GSM")}});
    // Serviceman n has n - 1 screen rows.
    for (int man = 1; man <= 4; ++man) {
        AddServiceman(man, QStringLiteral("Man %1").arg(man));
        AddMember(1, man, man);
        for (int screen = 1; screen < man; ++screen)
            AddScreen(man, screen, QStringLiteral("s%1").arg(screen));
    }
    // Each member gets at least one line. Man 1 (no screen rows) and man 2 (one row) get one line
    // with blanks where rows are missing, and man 3 gets both of his rows on one line.
    const std::vector<TGroupListLine> lines = TServiceEdits::GroupList(site.Db());
    QStringList shown;
    for (const TGroupListLine &l : lines)
        shown << QStringLiteral("%1:%2/%3/%4").arg(l.servNr).arg(l.schermdata, l.schermdata1, l.reporterNaam);
    // Man 4's three screen rows give three lines, one for each pair in screen order: s1/s2, s1/s3
    // and s2/s3. So every member appears, but a man with more than two rows appears more than
    // once.
    EXPECT_EQ(shown.join(QLatin1Char(' ')).toStdString(),
              "1://GSM 2:s1//GSM 3:s1/s2/GSM 4:s1/s2/GSM 4:s1/s3/GSM 4:s2/s3/GSM");
}

TEST_F(ServiceEditsTest, TheRosterCopyRepeatsEachDayAndEmptiesTheDaysWithoutDuty)
{
    AddTwoWeeks();
    // 19 March is 5 March plus 14, where man 2 has schedule 1, so the copy must remove this row
    // instead of keeping or overwriting it.
    AddDuty(2, QDate(2026, 3, 19), 3); // under the second man's day without duty, copied 14 days on
    // Copies 1 to 10 March twice, 14 days apart, onto 15 to 24 March and 29 March to 7 April.
    const int written = TServiceEdits::CopyRoster(site.Db(), {1, 2}, QDate(2026, 3, 1), QDate(2026, 3, 10), 2, 14);
    const QStringList rows = Roster();
    // 2 men x 10 days x 2 copies, less the second man's day without duty, which empties its two
    // targets: one held an entry (the 19th), the other was empty already.
    EXPECT_EQ(written, 2 * 10 * 2 - 2 + 1);
    // 15 and 29 March come from 1 March (odd, schedule 3). 24 March comes from man 2's 10 March
    // (even, schedule 2).
    EXPECT_TRUE(rows.contains(QStringLiteral("2026-03-15 1 3")));
    EXPECT_TRUE(rows.contains(QStringLiteral("2026-03-29 1 3")));
    EXPECT_TRUE(rows.contains(QStringLiteral("2026-03-24 2 2")));
    EXPECT_TRUE(rows.filter(QStringLiteral("2026-03-19 2 ")).isEmpty());
    EXPECT_TRUE(rows.filter(QStringLiteral("2026-04-02 2 ")).isEmpty());
    EXPECT_TRUE(rows.contains(QStringLiteral("2026-04-20 1 3")));
    // Before the copy there were 22 rows (21 plus 19 March). The copy adds 38 and removes one,
    // giving 59, which is 21 + 39 - 1.
    EXPECT_EQ(rows.size(), 21 + written - 1);
}

TEST_F(ServiceEditsTest, AScheduleCoversEveryDayOfEachManAndHisEventFollowsHisDays)
{
    AddTwoWeeks();
    QList<int> logged;
    QStringList seen; // the roster as each man's event is written: his days are in it already
    const int written =
        TServiceEdits::AssignSchedule(site.Db(), {2, 1}, QDate(2026, 3, 9), QDate(2026, 3, 12), 1, [&](int man) {
            logged << man;
            seen << Roster().filter(QStringLiteral("2026-03-12 %1 1").arg(man));
        });
    // Two men by 9 to 12 March gives 8 days, each counted whether it was new or changed.
    EXPECT_EQ(written, 2 * 4);
    EXPECT_EQ(logged, (QList<int>{2, 1}));
    EXPECT_EQ(seen, (QStringList{"2026-03-12 2 1", "2026-03-12 1 1"}));
    const QStringList rows = Roster();
    for (int man : {1, 2})
        for (int day = 9; day <= 12; ++day)
            EXPECT_TRUE(rows.contains(QStringLiteral("2026-03-%1 %2 1").arg(day, 2, 10, QLatin1Char('0')).arg(man)))
                << man << " " << day;
    // 8 March is before the range and keeps its even-day schedule 2.
    EXPECT_TRUE(rows.contains(QStringLiteral("2026-03-08 1 2")));
    // 9 and 10 March existed and were changed in place. The 11th and 12th did not exist, so 2 men
    // by 2 days are added to the 21 rows.
    EXPECT_EQ(rows.size(), 21 + 2 * 2); // the 11th and 12th are new, the rest changed
}

TEST_F(ServiceEditsTest, ARosterChangeThatFailsHalfWayLeavesTheRosterAsItWas)
{
    AddTwoWeeks();
    struct Case {
        const char *name;
        const char *operation;
        // A condition on the NEW or OLD row, given to InjectedFault, which makes a write fail when
        // the condition holds.
        QString when; // the fault, after many rows were written
        std::function<void()> change;
    } cases[] = {
        {"copy", "INSERT",
         QStringLiteral("NEW.%1 = 2 AND NEW.%2 LIKE '2026-03-20%'")
             .arg(Tbl::DNSTKAL::ServicemanNummer.Name(), Tbl::DNSTKAL::Datum.Name()),
         [&] {
             // Three 10-day copies of 1 to 10 March. The fault hits man 2's 20 March, the last
             // target of the first copy, so some rows are written before it fails.
             TServiceEdits::CopyRoster(site.Db(), {1, 2}, QDate(2026, 3, 1), QDate(2026, 3, 10), 3, 10);
         }},
        {"assign", "INSERT",
         QStringLiteral("NEW.%1 = 2 AND NEW.%2 LIKE '2026-03-12%'")
             .arg(Tbl::DNSTKAL::ServicemanNummer.Name(), Tbl::DNSTKAL::Datum.Name()),
         [&] {
             // Schedule 4 for 5 to 15 March. The fault hits man 2's insert on the 12th, after his
             // changed days before it.
             TServiceEdits::AssignSchedule(site.Db(), {1, 2}, QDate(2026, 3, 5), QDate(2026, 3, 15), 4);
         }},
        {"purge", "DELETE", QStringLiteral("OLD.%1 LIKE '2026-03-08%'").arg(Tbl::DNSTKAL::Datum.Name()),
         [&] { TServiceEdits::PurgeRosterBefore(site.Db(), QDate(2026, 4, 1)); }},
        {"serviceman", "DELETE", QStringLiteral("OLD.%1 = 1").arg(Tbl::Servman::ServicemanNummer.Name()),
         [&] { TServiceEdits::DeleteServiceman(site.Db(), 1); }}, // his roster goes before his own row
    };
    const QStringList before = Roster();
    ASSERT_EQ(before.size(), 21);
    for (const Case &c : cases) {
        // The serviceman case fails on his own row, the last of his tables.
        const QString table = QString::fromLatin1(c.name) == QLatin1String("serviceman")
            ? Tbl::Servman::Table.FileName()
            : Tbl::DNSTKAL::Table.FileName();
        InjectedFault fault(site.Db(), table, QString::fromLatin1(c.operation), c.when);
        ASSERT_TRUE(fault.Armed()) << c.name;
        // Each change must throw the engine error, hit the fault exactly once, leave all 21 roster
        // rows as they were, and leave no transaction open for the next case.
        EXPECT_THROW(c.change(), EDBEngineError) << c.name;
        EXPECT_EQ(fault.Hits(), 1) << c.name;
        EXPECT_EQ(Roster(), before) << c.name;
        EXPECT_FALSE(site.Db().inTransaction()) << c.name;
    }
    // After every failed case, the purge still works. Before 6 March it removes 1 to 5 March for
    // both men (10 rows), leaving 6 to 10 March for both men plus 20 April, 11 rows.
    EXPECT_EQ(TServiceEdits::PurgeRosterBefore(site.Db(), QDate(2026, 3, 6)), 10);
    EXPECT_EQ(Roster().size(), 11);
}

} // namespace
