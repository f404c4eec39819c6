// The lines KuvOi sends of its own, and the course of its stress test.
#include "StressCycle.h"
#include "KuvOi.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(ToolLines, TheDefaultDebugFieldsMakeTheTestAlarm)
{
    // The status letter is upper-cased ("a" becomes "A"), while the location and alarm strings go
    // into the line as given.
    EXPECT_EQ(TKuvOi::TestAlarmLine("0001", "01", "a", "1", "Test text"), "[KUV RCVALARM 02,0001,01,A,1,Test text]");
}

TEST(ToolLines, StressLines)
{
    struct Case {
        int loc, al;
        bool rest, text;
        const char *line;
    };
    // The location is padded to four digits and the alarm to two; a rest gives R and 0, otherwise
    // A and 1; text adds "Text message: LLLL-AA" and turns A into T, while a rest with text stays
    // R.
    const Case cases[] = {
        {1, 2, false, false, "[KUV RCVALARM 02,0001,02,A,1]"},
        {12, 3, true, false, "[KUV RCVALARM 02,0012,03,R,0]"},
        {9999, 99, false, true, "[KUV RCVALARM 02,9999,99,T,1,Text message: 9999-99]"},
        {7, 5, true, true, "[KUV RCVALARM 02,0007,05,R,0,Text message: 0007-05]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TStressCycle::Line(c.loc, c.al, c.rest, c.text), c.line) << c.line;
}

// Location/alarm and A or R of each step, as "0001/01 A".
QStringList Steps(TStressCycle &cycle, const TStressRange &range, TStressState state, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i) {
        const QString line = cycle.Step(range, state, false);
        // Reads fixed columns of a line such as "[KUV RCVALARM 02,0001,01,A…": characters 17 to 20
        // are the location, 22 and 23 the alarm, and 25 the letter.
        out << line.mid(17, 4) + "/" + line.mid(22, 2) + " " + line.mid(25, 1);
    }
    return out;
}

TEST(StressCycle, EachKindOfCycleRunsItsCourseAndStartsAgain)
{
    // The fields are the lowest and highest location, then the lowest and highest alarm: here two
    // locations with two alarms each, four pairs in all.
    const TStressRange range{1, 2, 1, 2};
    struct Case {
        TStressState state;
        QStringList steps;
    };
    // Per location, every alarm of one location is raised and then rested before the next
    // location; the ninth step wraps back to 0001/01 A.
    const QStringList perLocation = {"0001/01 A", "0001/02 A", "0001/01 R", "0001/02 R", "0002/01 A",
                                     "0002/02 A", "0002/01 R", "0002/02 R", "0001/01 A"};
    const QStringList global = {"0001/01 A", "0001/02 A", "0002/01 A", "0002/02 A", "0001/01 R",
                                "0001/02 R", "0002/01 R", "0002/02 R", "0001/01 A"};
    const QStringList alarms = {"0001/01 A", "0001/02 A", "0002/01 A", "0002/02 A", "0001/01 A",
                                "0001/02 A", "0002/01 A", "0002/02 A", "0001/01 A"};
    // Rest follows the same order as Alarm, with R on every step.
    QStringList rests = alarms;
    for (QString &s : rests)
        s.replace(" A", " R");
    const Case cases[] = {{TStressState::CyclePerLocation, perLocation},
                          {TStressState::CycleGlobal, global},
                          {TStressState::Alarm, alarms},
                          {TStressState::Rest, rests}};
    for (const Case &c : cases) {
        TStressCycle cycle;
        cycle.Reset();
        EXPECT_EQ(Steps(cycle, range, c.state, 9), c.steps) << int(c.state);
    }
}

TEST(StressCycle, StartsAtTheLowerBoundsAndFollowsAChangedRange)
{
    TStressCycle cycle;
    cycle.Reset();
    // After Reset the first step uses the lower bounds, so location 5 comes before 6, and the
    // third step wraps back to 5.
    EXPECT_EQ(Steps(cycle, {5, 6, 3, 3}, TStressState::Alarm, 3), QStringList({"0005/03 A", "0006/03 A", "0005/03 A"}));
    // Raised lower bounds count from the next step.
    EXPECT_EQ(Steps(cycle, {6, 6, 4, 4}, TStressState::Alarm, 2), QStringList({"0006/04 A", "0006/04 A"}));
    cycle.Reset();
    // Reset zeroes the location and alarm and clears the rest pass.
    EXPECT_EQ(cycle.Location(), 0);
    EXPECT_EQ(cycle.Alarm(), 0);
    EXPECT_FALSE(cycle.RestPass());
}

TEST(StressCycle, TheTextMessageMakesTextAlarms)
{
    TStressCycle cycle;
    cycle.Reset();
    // With a single pair, the text alarm (T) is followed on the next step by its rest (R, 0).
    EXPECT_EQ(cycle.Step({1, 1, 1, 1}, TStressState::CyclePerLocation, true),
              "[KUV RCVALARM 02,0001,01,T,1,Text message: 0001-01]");
    EXPECT_EQ(cycle.Step({1, 1, 1, 1}, TStressState::CyclePerLocation, true),
              "[KUV RCVALARM 02,0001,01,R,0,Text message: 0001-01]");
}

} // namespace
