#include "GanttTime.h"

TGanttTime GanttTime(const QDate &date, const QTime &time)
{
    const TGanttTime seconds = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
    return date.toJulianDay() * kGanttSecondsPerDay + seconds;
}

TGanttTime GanttTime(const QDateTime &dateTime) { return GanttTime(dateTime.date(), dateTime.time()); }

TGanttTime GanttDayStart(TGanttTime time)
{
    // Rounds toward minus infinity, so a time before Julian day 0 still falls in its own day.
    const TGanttTime day = time >= 0 ? time / kGanttSecondsPerDay : -((-time - 1) / kGanttSecondsPerDay) - 1;
    return day * kGanttSecondsPerDay;
}

QDateTime GanttDateTime(TGanttTime time)
{
    const TGanttTime dayStart = GanttDayStart(time);
    const QDate date = QDate::fromJulianDay(dayStart / kGanttSecondsPerDay);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int((time - dayStart) * 1000)));
}
