// Who is on duty when: the roster's day schedules, shifts across midnight, sickness, and the
// rotation of a group that calls in turn.
#include "ServicemanDuty.h"
#include "CallOutFixture.h"
#include "OproepTimes.h"

namespace {

class DutyTest : public CallOutFixture {
protected:
    // The four tables the duty check reads, taken from the fixture's data at each call so rows
    // added by a test are seen.
    TDutyViews Views() { return {data->tbServKrs, data->tbServMan, data->tbDnstKal, data->tbDnstDag}; }
    bool OnDutyAt(QDateTime local, int serviceman, int line)
    {
        // The clock is set before the check because the cases expect the answer to follow the time
        // set here, down to the second.
        clock.setLocal(local);
        return ServicemanOnDuty(Views(), serviceman, line);
    }
    // A fixed day, so that today's rows and yesterday's row (today.addDays(-1)) stay the same on
    // every run.
    const QDate today{2026, 3, 18};
};

TEST_F(DutyTest, ShiftsByTheClock)
{
    // Schedule 2 gives first-line duty from 08:00 to 17:00 and second-line duty from 17:00 to
    // 23:00; the cases show a stop time still counts for one minute, so 17:01:00 is on and
    // 17:01:01 is off.
    Schedule(2, QTime(8, 0), QTime(17, 0), true, QTime(17, 0), QTime(23, 0), true);
    // Schedule 3 runs across midnight: serviceman 2, rostered yesterday, is still on at 06:01:00,
    // and serviceman 3, rostered today, comes on at 22:00.
    Schedule(3, QTime(22, 0), QTime(6, 0));
    Schedule(4, QTime(7, 0), QTime(7, 0));
    // Although it spans the whole day, the cases expect schedule 1 to give no duty at all.
    Schedule(1, QTime(0, 0), QTime(23, 59));
    Serviceman(1);
    Serviceman(2);
    Serviceman(3);
    Serviceman(4);
    Serviceman(5);
    Serviceman(6);
    Roster(today, 1, 2);
    Roster(today.addDays(-1), 2, 3);
    Roster(today, 3, 3);
    Roster(today, 4, 1);
    Roster(today, 5, 4);
    Roster(today, 5, 2); // two entries: the lower schedule number decides
    Roster(today, 6, 4);

    // Each case is one question to the check: a time today, a serviceman number, a duty line, and
    // the answer expected.
    struct Case {
        QTime at;
        int serviceman, line;
        bool expected;
    } cases[] = {
        {QTime(7, 59, 59), 1, DutyLine::First, false},
        {QTime(8, 0, 0), 1, DutyLine::First, true},
        {QTime(17, 1, 0), 1, DutyLine::First, true},
        {QTime(17, 1, 1), 1, DutyLine::First, false},
        {QTime(18, 0), 1, DutyLine::Second, true},
        {QTime(12, 0), 1, DutyLine::Second, false},
        {QTime(12, 0), 1, DutyLine::NotFirst, false},
        {QTime(18, 0), 1, DutyLine::NotFirst, true},
        {QTime(6, 1, 0), 2, DutyLine::First, true}, // last night's shift runs on until 06:01
        {QTime(6, 1, 1), 2, DutyLine::First, false},
        {QTime(21, 59), 3, DutyLine::First, false}, // tonight's shift from 22:00
        {QTime(22, 0), 3, DutyLine::First, true},
        {QTime(23, 59, 59), 3, DutyLine::First, true},
        {QTime(12, 0), 4, DutyLine::First, false}, // schedule 1 never gives duty
        {QTime(7, 0), 5, DutyLine::First, false}, // schedule 2 decides, not 4
        {QTime(8, 0), 5, DutyLine::First, true},
        {QTime(6, 0), 6, DutyLine::First, false}, // equal start and stop: from 07:00 to midnight
        {QTime(7, 0), 6, DutyLine::First, true},
        {QTime(12, 0), 7, DutyLine::First, false}, // nobody by that number
    };
    // The message names the serviceman, line and time, so a failure points at its row of the
    // table.
    for (const Case &c : cases)
        EXPECT_EQ(OnDutyAt(QDateTime(today, c.at), c.serviceman, c.line), c.expected)
            << c.serviceman << " line " << c.line << " at " << c.at.toString().toStdString();
}

TEST_F(DutyTest, ASickServicemanIsOnNoLineAtAll)
{
    Schedule(2, QTime(0, 0), QTime(23, 0));
    // The last argument marks serviceman 1 sick; with the full-day schedule 2 he would otherwise
    // be on the first line at noon.
    Serviceman(1, 5, 1, 1, true);
    Roster(today, 1, 2);
    for (int line : {DutyLine::First, DutyLine::Second, DutyLine::NotFirst})
        EXPECT_FALSE(OnDutyAt(QDateTime(today, QTime(12, 0)), 1, line)) << line;
}

// Lists a group's members in walking order by moving the table cursor itself and asking the walk
// whether it still stands on a member; an empty group gives an empty list.
QList<int> Order(TTableOf<Tbl::Servkrs> &t, int group)
{
    QList<int> members;
    TGroupWalk walk(t, group);
    if (!walk.First())
        return members;
    do {
        members << walk.Serviceman();
        // Advances the table that the walk reads, so OnMember fails at the group's last row or at
        // the table's end.
        t.next();
    } while (walk.OnMember());
    return members;
}

TEST_F(DutyTest, RotationMovesTheCalledMemberToTheBack)
{
    Member(1, 11, 1);
    Member(1, 12, 2);
    Member(1, 13, 3);
    // A second group, to show that rotating group 1 leaves every other group's order alone.
    Member(2, 21, 1);
    TGroupWalk walk(*data->tbServKrs, 1);
    ASSERT_TRUE(walk.First());
    walk.Next(); // on 12
    ASSERT_EQ(walk.Serviceman(), 12);
    EXPECT_TRUE(RotateServiceman(walk));
    EXPECT_EQ(walk.Serviceman(), 11); // the walk starts again at the front
    EXPECT_EQ(Order(*data->tbServKrs, 1), (QList<int>{11, 13, 12}));
    EXPECT_EQ(Order(*data->tbServKrs, 2), (QList<int>{21}));
    // Rotation reorders the group and loses no member: three before, three after.
    EXPECT_EQ(walk.Count(), 3);
}

TEST_F(DutyTest, PlacesThatGrewTooLargeAreNumberedDownAndNeverBelowOne)
{
    struct Case {
        QList<int> places; // of servicemen 1, 2, 3; serviceman 1 is rotated
        QList<int> order; // afterwards
    } cases[] = {
        {{31990, 31995, 32000}, {2, 3, 1}}, // a plain shift by 31000 keeps every place above 0
        {{5, 6, 32000}, {2, 3, 1}}, // a shift would take the front below 1: renumbered
    };
    // Each case gets its own group, because the rows of earlier cases stay in the table.
    int group = 1;
    for (const Case &c : cases) {
        for (int i = 0; i < 3; ++i)
            Member(group, i + 1, c.places[i]);
        TGroupWalk walk(*data->tbServKrs, group);
        ASSERT_TRUE(walk.First());
        ASSERT_EQ(walk.Serviceman(), 1);
        RotateServiceman(walk);
        EXPECT_EQ(Order(*data->tbServKrs, group), c.order);
        // A fresh table reads every place directly, apart from the walk, to hold all of them
        // within 1 to 32000.
        TTableOf<Tbl::Servkrs> t(&data->Database());
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            if (t.fieldByName(Tbl::Servkrs::ServicegroepNummer).asInteger() != group)
                continue;
            const int place = t.fieldByName(Tbl::Servkrs::PlaatsInGroep).asInteger();
            EXPECT_GE(place, 1);
            EXPECT_LE(place, 32000);
        }
        ++group;
    }
}

// Time of day is counted in units of 6 seconds, 14400 per day (0 to 14399); a deadline of 14400 or
// more lies in the next day, so 14450 is unit 50 there, and a deadline far behind the current
// unit, such as 100 at unit 7000, counts as reached.
TEST(CallOutTimes, DeadlinesAcrossMidnightAndAtTheDaysLastUnits)
{
    FakeClock clock;
    // Unit n is n * 6 seconds after midnight UTC: unit 51 is 00:05:06 and unit 14399 is 23:59:54.
    auto at = [&](int unit) { clock.setUtc(QDateTime(QDate(2026, 3, 18), QTime(0, 0).addSecs(unit * 6), Qt::UTC)); };
    struct Case {
        int now, deadline;
        bool reached;
    } cases[] = {
        {50, 14390 + 60, false}, // 14450 is unit 50 of the next day
        {51, 14450, true},       {100, 99, true},   {100, 100, false},     {100, 101, false},
        {0, 14399, true}, // written at the day's last units, reached just after midnight
        {1, 14400, true},        {0, 14400, false}, {5, 14400, true},      {14398, 14399, false},
        {14399, 14399, false},   {7000, 100, true}, {13000, 14500, false}, // tomorrow's unit 100
    };
    for (const Case &c : cases) {
        at(c.now);
        // Confirms that the clock gives back the unit just set, before the deadline is judged
        // against it.
        ASSERT_EQ(TimeOfDayUnits(), c.now);
        EXPECT_EQ(TimeReached(c.deadline), c.reached) << "now " << c.now << " deadline " << c.deadline;
    }
}

} // namespace
