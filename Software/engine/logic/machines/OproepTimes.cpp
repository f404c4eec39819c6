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
    // Reached when the deadline lies up to half a day behind now, on the circle of the day: a
    // deadline written as now plus some units may pass 14399, and one that falls on the day's last
    // units (14399, 14400) is reached just after midnight like any other.
    const int behind = ((TimeOfDayUnits() - deadline) % kUnitsPerDay + kUnitsPerDay) % kUnitsPerDay;
    return behind >= 1 && behind < kUnitsPerDay / 2;
}
