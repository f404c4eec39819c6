// The uncovered-time search: times of an entry are added to its date, and a stop not after its
// start lies on the next day; a gap shorter than two minutes counts as covered.
#include "RosterSearch.h"

namespace {

// The tolerance is subtracted from each candidate gap's end before comparing, so a gap of 119
// seconds is not reported.
constexpr qint64 kToleranceSecs = 2 * 60;

QDateTime At(QDate day) { return QDateTime(day, QTime(0, 0)); }

} // namespace

// Example: start 22:00 and stop 06:00 on day d give a span from d 22:00 to d+1 06:00. Equal start
// and stop give a full 24 hours.
TRosterSearch::TSpan TRosterSearch::Line(QDate day, const QTime &start, const QTime &stop)
{
    const QDateTime from(day, start);
    QDateTime till(day, stop);
    if (till <= from)
        till = till.addDays(1);
    return {from, till};
}

// Gives the end of a member's cover from date d. With no entry, the result is the midnight after
// d. Otherwise it is the later of the two lines' ends, where an inactive line counts as that
// midnight. The result is therefore never before that midnight unless both lines are active.
QDateTime TRosterSearch::EndOfDay(const std::optional<TDutyLines> &lines, QDate d)
{
    const QDateTime nextDay = At(d.addDays(1));
    if (!lines)
        return nextDay;
    // With both lines active the first line's end decides even when it lies before midnight.
    QDateTime end = lines->line2 ? Line(d, lines->start2, lines->stop2).end : nextDay;
    end = std::max(end, lines->line1 ? Line(d, lines->start1, lines->stop1).end : nextDay);
    return end;
}

// For each member, compares the end of his cover from d with his span on d+1. That span starts at
// d+2 midnight and ends at d+1 midnight when he has no active line. The group leaves a gap only
// when every member breaks and one of two things holds. Either the earliest start on d+1 is at
// least two minutes after the latest end from d. Or the latest end on d+1 is at least two minutes
// before d+2 midnight.
bool TRosterSearch::DayLeavesGap(const QList<int> &members, QDate d, const TLookup &lookup)
{
    const QDate next = d.addDays(1);
    QDateTime latestEnd = At(next);
    QDateTime earliestStart = At(d.addDays(2));
    QDateTime latestNextEnd = At(next);
    bool everyoneBreaks = true;
    for (int member : members) {
        const QDateTime endD = EndOfDay(lookup(member, d), d);
        const std::optional<TDutyLines> lines = lookup(member, next);
        QDateTime start = At(d.addDays(2));
        QDateTime end = At(next);
        bool hasBreak = true;
        if (lines) {
            if (lines->line1) {
                const TSpan s = Line(next, lines->start1, lines->stop1);
                start = std::min(start, s.start);
                end = std::max(end, s.end);
            }
            if (lines->line2) {
                const TSpan s = Line(next, lines->start2, lines->stop2);
                start = std::min(start, s.start);
                end = std::max(end, s.end);
            }
            // Lines on d+1 with neither line active leave start at d+2 midnight and end at d+1
            // midnight, so end <= start marks a break.
            hasBreak = start > endD || end <= start || end < At(d.addDays(2));
        }
        latestEnd = std::max(latestEnd, endD);
        earliestStart = std::min(earliestStart, start);
        latestNextEnd = std::max(latestNextEnd, end);
        everyoneBreaks = everyoneBreaks && hasBreak;
    }
    return everyoneBreaks &&
        (earliestStart.addSecs(-kToleranceSecs) >= latestEnd ||
         At(d.addDays(2)).addSecs(-kToleranceSecs) >= latestNextEnd);
}

// The uncovered day is d+1 of the first walked day d whose check reports a gap. Example: a gap
// found at i = 0 returns from plus one day.
std::optional<QDate> TRosterSearch::FirstUncoveredDay(const QList<int> &members, QDate from, const TLookup &lookup,
                                                      int maxDays)
{
    // With no member, lookup is never called.
    if (members.isEmpty())
        return from;
    for (int i = 0; i < maxDays; ++i) {
        const QDate d = from.addDays(i);
        if (DayLeavesGap(members, d, lookup))
            return d.addDays(1);
    }
    return std::nullopt;
}
