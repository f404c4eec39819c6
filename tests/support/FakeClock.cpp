/*
 * UTC is held as atomic milliseconds and the offset as atomic seconds, so the clock can be read
 * from several threads. Local time is UTC plus the offset and is returned tagged UTC. The
 * constructor registers the clock as the source and keeps the previous source, which the
 * destructor restores.
 */
#include "FakeClock.h"

namespace {

qint64 ToMsecs(const QDateTime &wallClock)
{
    // The date and time are taken as if they were UTC, so 09:00 in any timeSpec becomes 09:00 UTC.
    return QDateTime(wallClock.date(), wallClock.time(), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

FakeClock::FakeClock(const QDateTime &utc, int localOffsetSeconds)
    : utcMsecs_(ToMsecs(utc)), offsetSeconds_(localOffsetSeconds)
{
    previous_ = SetClockSource(this);
}

FakeClock::~FakeClock() { SetClockSource(previous_); }

QDateTime FakeClock::utcNow() const { return QDateTime::fromMSecsSinceEpoch(utcMsecs_.load(), Qt::UTC); }

QDateTime FakeClock::localNow() const
{
    return QDateTime::fromMSecsSinceEpoch(utcMsecs_.load() + qint64(offsetSeconds_.load()) * 1000, Qt::UTC);
}

void FakeClock::advance(qint64 milliseconds) { utcMsecs_ += milliseconds; }

void FakeClock::setUtc(const QDateTime &utc) { utcMsecs_ = ToMsecs(utc); }

// With an offset of 3600, a local 10:00 stores 09:00 UTC.
void FakeClock::setLocal(const QDateTime &local) { utcMsecs_ = ToMsecs(local) - qint64(offsetSeconds_.load()) * 1000; }

void FakeClock::setLocalOffset(int seconds) { offsetSeconds_ = seconds; }

QDateTime FakeClock::DefaultStart() { return QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC); }
