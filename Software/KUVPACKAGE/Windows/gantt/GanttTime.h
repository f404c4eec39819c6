#pragma once
// Chart time: seconds of local wall-clock time counted from Julian day 0. Every day of the chart
// is 86400 seconds wide, also the days on which the clocks change, so a roster's days line up
// whatever the time zone; a date and a time of day convert both ways without a zone.

#include <QDateTime>
#include <QtGlobal>

using TGanttTime = qint64;

constexpr TGanttTime kGanttSecondsPerDay = 86400;

TGanttTime GanttTime(const QDateTime &dateTime);
TGanttTime GanttTime(const QDate &date, const QTime &time = QTime(0, 0));
QDateTime GanttDateTime(TGanttTime time);
// The start of the day holding time.
TGanttTime GanttDayStart(TGanttTime time);
