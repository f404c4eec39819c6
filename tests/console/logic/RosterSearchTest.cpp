// The roster's search for the first day a group leaves uncovered.
#include "RosterSearch.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Entries by (serviceman, day offset from the start); a missing entry means no duty.
using TFixture = std::map<std::pair<int, int>, TDutyLines>;

// Builds one day's duty lines from "HH:mm" strings. A null start leaves that line inactive, and
// each stop is parsed only together with its start.
TDutyLines Lines(const char *start1, const char *stop1, const char *start2 = nullptr, const char *stop2 = nullptr)
{
    TDutyLines l;
    if (start1) {
        l.line1 = true;
        l.start1 = QTime::fromString(QLatin1String(start1), QStringLiteral("HH:mm"));
        l.stop1 = QTime::fromString(QLatin1String(stop1), QStringLiteral("HH:mm"));
    }
    if (start2) {
        l.line2 = true;
        l.start2 = QTime::fromString(QLatin1String(start2), QStringLiteral("HH:mm"));
        l.stop2 = QTime::fromString(QLatin1String(stop2), QStringLiteral("HH:mm"));
    }
    return l;
}

// Day offsets in fixtures and cases are counted from this date.
const QDate kStart(2026, 3, 2);

// The lambda holds its own copy of the fixture, so it does not depend on the fixture outliving the
// lookup. A missing key yields std::nullopt, which the search takes as no entry for that
// serviceman on that day.
TRosterSearch::TLookup LookupOf(const TFixture &fixture)
{
    return [fixture](int serviceman, QDate day) -> std::optional<TDutyLines> {
        const auto it = fixture.find({serviceman, int(kStart.daysTo(day))});
        if (it == fixture.end())
            return std::nullopt;
        return it->second;
    };
}

// Gives one serviceman the same lines on offsets 0 to days - 1, so with 10 days the entries run
// out after offset 9.
TFixture EveryDay(int serviceman, int days, const TDutyLines &lines)
{
    TFixture f;
    for (int i = 0; i < days; ++i)
        f[{serviceman, i}] = lines;
    return f;
}

TEST(RosterSearchTest, FindsTheFirstDayLeftUncovered)
{
    // A line whose start equals its stop is expected to cover the whole day.
    TFixture roundTheClock = EveryDay(1, 10, Lines("00:00", "00:00"));
    TFixture dayAndNight = EveryDay(1, 10, Lines("07:00", "19:00"));
    // Serviceman 2 works 19:00 to 07:00 across midnight, so together with serviceman 1 every hour
    // is covered by someone.
    for (int i = 0; i < 10; ++i)
        dayAndNight[{2, i}] = Lines("19:00", "07:00");
    TFixture gapOnDay4 = roundTheClock;
    gapOnDay4.erase({1, 4});
    // Each day ends with one uncovered minute at 23:59, which the search must accept. A stop at
    // 23:57 leaves three minutes uncovered, which must be reported.
    TFixture oneMinuteShort = EveryDay(1, 10, Lines("00:00", "23:59"));
    TFixture threeMinutesShort = EveryDay(1, 10, Lines("00:00", "23:57"));
    TFixture nightAndMorning = EveryDay(1, 10, Lines("22:00", "05:00", "05:00", "08:00"));
    // Except for an empty member list, which yields the start day itself, each case with a gap
    // from the outset expects offset 1 rather than 0.
    struct Case {
        const char *name;
        TFixture fixture;
        QList<int> members;
        std::optional<int> day; // offset of the result from the start
    } cases[] = {
        {"nobody has entries", {}, {1, 2}, 1},
        {"no member considered", {}, {}, 0},
        {"one man round the clock", roundTheClock, {1}, std::nullopt},
        {"day and night shifts", dayAndNight, {1, 2}, std::nullopt},
        {"day shift alone", EveryDay(1, 10, Lines("07:00", "19:00")), {1}, 1},
        {"a day without entry", gapOnDay4, {1}, 4},
        {"a minute short is tolerated", oneMinuteShort, {1}, std::nullopt},
        {"three minutes short is a gap", threeMinutesShort, {1}, 1},
        {"night line runs into the morning line", nightAndMorning, {1}, std::nullopt},
        {"two short lines", EveryDay(1, 10, Lines("22:00", "23:00", "01:00", "02:00")), {1}, 1},
    };
    for (const Case &c : cases) {
        const std::optional<QDate> found = TRosterSearch::FirstUncoveredDay(c.members, kStart, LookupOf(c.fixture), 9);
        // gtest evaluates the streamed message of EXPECT_FALSE only when the check fails, and only
        // then does found hold a value to dereference.
        if (c.day)
            EXPECT_EQ(found, kStart.addDays(*c.day)) << c.name;
        else
            EXPECT_FALSE(found.has_value()) << c.name << " " << found->toString().toStdString();
    }
}

} // namespace
