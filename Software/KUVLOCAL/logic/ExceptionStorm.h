#pragma once
// The exception storm rule of KuvLocal: every exception is counted; past 100 of them, one that is
// not exempt (a database error, a Dupline registration error) and comes less than 1 s after the
// previous one ends the program, and one that comes later starts the count again. A program that
// fails on every tick so ends instead of filling the disk, while a rare error never ends it.

#include <QDateTime>

class TExceptionStorm {
public:
    static constexpr int kLimit = 100;
    static constexpr int kStormMs = 1000;

    // Counts one exception at the clock's now; true when the program must end.
    bool Count(bool exempt);
    int Counted() const { return m_count; }
    void Reset();

private:
    int m_count = 0;
    QDateTime m_last; // UTC; invalid before the first
};
