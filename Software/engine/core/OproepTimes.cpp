/*
 * Converts the UTC time of day into six-second units (14400 per day) and tests whether a deadline
 * in those units, possibly past midnight, has passed.
 */
#include "OproepTimes.h"

#include "KuvClock.h"

namespace {
constexpr int kUnitsPerDay = 14400;
}

int TimeOfDayUnits()
{
    const QTime t = UtcNow().time();
    return int((qint64(t.msecsSinceStartOfDay()) * kUnitsPerDay) / 86400000LL);
}

bool TimeReached(int deadline)
{
    const int now = TimeOfDayUnits();
    int d = deadline;
    // A deadline of 14500 checked at now 50 (before 02:00) becomes 100, so it is not yet reached.
    if (d > kUnitsPerDay && now < 1200)
        d -= kUnitsPerDay;
    if (d - now >= kUnitsPerDay)
        d -= kUnitsPerDay;
    return now > d;
}
