#pragma once
// A clock that tests move by hand. Creating one installs it as the clock of the whole process;
// destroying it puts the clock that was there before back.
//
//   FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC), 3600);
//   clock.advance(1500);        // UtcNow() is now 09:00:01.500, Now() 10:00:01.500

#include "clock/ClockSource.h"

#include <QDateTime>
#include <atomic>

class FakeClock : public ClockSource {
public:
    // utc: the starting UTC wall clock (its date and time are taken as they stand, whatever its
    // timeSpec). localOffsetSeconds: local wall clock minus UTC, fixed (no daylight saving).
    explicit FakeClock(const QDateTime &utc = DefaultStart(), int localOffsetSeconds = 0);
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    QDateTime utcNow() const override;
    QDateTime localNow() const override;

    void advance(qint64 milliseconds);
    void advanceSeconds(qint64 seconds) { advance(seconds * 1000); }
    void setUtc(const QDateTime &utc);
    // Sets the clock so that the local wall clock shows this date and time.
    void setLocal(const QDateTime &local);
    void setLocalOffset(int seconds);

    // 2026-01-15 12:00:00.000 UTC.
    static QDateTime DefaultStart();

private:
    std::atomic<qint64> utcMsecs_;
    std::atomic<int> offsetSeconds_;
    ClockSource *previous_;
};
