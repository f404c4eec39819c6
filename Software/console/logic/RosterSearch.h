#pragma once
// The first day on which a service group leaves time uncovered: the roster's search, kept apart from
// the chart so that it runs on plain values.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTime>

#include <functional>
#include <optional>

// The duty lines of one serviceman on one date (the lines of his day schedule).
struct TDutyLines {
    bool line1 = false;
    QTime start1, stop1;
    bool line2 = false;
    QTime start2, stop2;
};

class TRosterSearch {
public:
    // A serviceman's lines on a date; nullopt for no entry or schedule 1 (no duty).
    using TLookup = std::function<std::optional<TDutyLines>(int serviceman, QDate day)>;

    // Walks from `from` day by day, at most `maxDays` days; the day found, `from` itself when no
    // member is considered, nullopt when nothing uncovered lies within the days walked.
    static std::optional<QDate> FirstUncoveredDay(const QList<int> &members, QDate from, const TLookup &lookup,
                                                  int maxDays = 3660);

private:
    struct TSpan {
        QDateTime start, end;
    };
    static bool DayLeavesGap(const QList<int> &members, QDate d, const TLookup &lookup);
    static TSpan Line(QDate day, const QTime &start, const QTime &stop);
    static QDateTime EndOfDay(const std::optional<TDutyLines> &lines, QDate d);
};
