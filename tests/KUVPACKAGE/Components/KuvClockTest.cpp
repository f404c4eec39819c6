/*
 * Checks the program's clock functions against an installed FakeClock, then against the system
 * clock once the fake is gone, and the strict window test WithinUtcSeconds. UtcNow gives UTC; Now,
 * Date and Time give local wall time that is still tagged Qt::UTC. FakeClocks nest, and destroying
 * one brings back the clock it replaced. The TimerDriver helpers are tested as well: FireTimer
 * emits a running timer's timeout at once, and DrainEvents runs queued calls and deferred deletes.
 */
#include "KuvClock.h"
#include "FakeClock.h"
#include "TimerDriver.h"

#include "QtPrinters.h"
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// 100 ms before a whole hour, so advancing 100 ms crosses into the next hour in both UTC and local
// time.
const QDateTime kStart(QDate(2026, 3, 29), QTime(0, 59, 59, 900), Qt::UTC);

TEST(KuvClock, ReadsTheInstalledClock)
{
    // The second argument is the local offset in seconds: 7200 makes Now two hours ahead of
    // UtcNow, 00:59:59.900 becoming 02:59:59.900.
    FakeClock clock(kStart, 7200);
    EXPECT_EQ(UtcNow(), kStart);
    EXPECT_EQ(UtcNow().timeSpec(), Qt::UTC);
    EXPECT_EQ(Now(), QDateTime(QDate(2026, 3, 29), QTime(2, 59, 59, 900), Qt::UTC));
    EXPECT_EQ(Now().timeSpec(), Qt::UTC);
    EXPECT_EQ(Date(), QDate(2026, 3, 29));
    EXPECT_EQ(Time(), QTime(2, 59, 59, 900));

    // advance counts in milliseconds: 00:59:59.900 plus 100 ms is 01:00 UTC, 03:00 local.
    clock.advance(100);
    EXPECT_EQ(UtcNow(), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC));
    EXPECT_EQ(Time(), QTime(3, 0));

    // With the offset at -3600 and an hour later, UTC is 02:00, so local time is 01:00 on the same
    // date.
    clock.setLocalOffset(-3600);
    clock.advanceSeconds(3600);
    EXPECT_EQ(Now(), QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC));
    EXPECT_EQ(Date(), QDate(2026, 3, 29));

    // setLocal sets local time; under the -3600 offset UTC is one hour later, so local 00:30 is
    // 01:30 UTC.
    clock.setLocal(QDateTime(QDate(2027, 1, 1), QTime(0, 30), Qt::UTC));
    EXPECT_EQ(UtcNow(), QDateTime(QDate(2027, 1, 1), QTime(1, 30), Qt::UTC));
}

TEST(KuvClock, FakeClocksNestAndRestore)
{
    // The inner fake hides the outer one only for its own scope.
    FakeClock outer(kStart);
    {
        FakeClock inner(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
        EXPECT_EQ(UtcNow().date(), QDate(2000, 1, 1));
    }
    EXPECT_EQ(UtcNow(), kStart);
}

TEST(KuvClock, SystemClockAfterTheFakeIsGone)
{
    {
        FakeClock clock(QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
    }
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    // 5 s of slack absorbs the time between the two reads of the real clock.
    EXPECT_LT(qAbs(UtcNow().msecsTo(utc)), 5000);
    EXPECT_EQ(UtcNow().timeSpec(), Qt::UTC);

    // Now() is the local wall clock, carried with the UTC timeSpec so nothing converts it.
    const QDateTime local = QDateTime::currentDateTime();
    // Same date and clock time as local, tagged UTC, matching how Now carries local time.
    const QDateTime naive(local.date(), local.time(), Qt::UTC);
    EXPECT_LT(qAbs(Now().msecsTo(naive)), 5000);
    EXPECT_EQ(Now().timeSpec(), Qt::UTC);
}

// A window of s seconds plus ms milliseconds, and a time placed offsetMs from the faked now.
struct WithinCase {
    int s;
    int ms;
    qint64 offsetMs; // t = UtcNow() + offsetMs
    bool within;
};

void PrintTo(const WithinCase &c, std::ostream *os) { *os << c.s << " s " << c.ms << " ms at " << c.offsetMs << " ms"; }

class WithinUtcSecondsTest : public testing::TestWithParam<WithinCase> { };

// The window is s * 1000 + ms and only a distance strictly below it counts: for 3 s, ±2999 ms is
// inside and ±3000 is not; 1 s plus 1500 ms is 2500 ms, so 2499 is inside and -2500 is not; a zero
// window holds nothing, not even a distance of 0.
TEST_P(WithinUtcSecondsTest, ComparesTheDistanceStrictly)
{
    FakeClock clock(kStart);
    const WithinCase &c = GetParam();
    EXPECT_EQ(WithinUtcSeconds(c.s, c.ms, kStart.addMSecs(c.offsetMs)), c.within)
        << c.s << " s " << c.ms << " ms, offset " << c.offsetMs;
}

INSTANTIATE_TEST_SUITE_P(Cases, WithinUtcSecondsTest,
                         testing::Values(WithinCase{3, 0, 0, true}, WithinCase{3, 0, -2999, true},
                                         WithinCase{3, 0, -3000, false}, WithinCase{3, 0, 2999, true},
                                         WithinCase{3, 0, 3000, false}, WithinCase{0, 500, -499, true},
                                         WithinCase{0, 500, -500, false}, WithinCase{120, 0, -119999, true},
                                         WithinCase{120, 0, -120001, false}, WithinCase{1, 1500, 2499, true},
                                         WithinCase{1, 1500, -2500, false}, WithinCase{0, 0, 0, false},
                                         // Across midnight the date counts too.
                                         WithinCase{1, 0, -86400000, false}));

TEST(WithinUtcSeconds, TimeNeverSetIsOutside)
{
    FakeClock clock(kStart);
    // An invalid QDateTime is outside even a window of a million seconds.
    EXPECT_FALSE(WithinUtcSeconds(1000000, 0, QDateTime()));
}

// The test expects true wherever the suite runs.
TEST(IsVistaOrLater, ShutdownBlockReasonIsAvailable) { EXPECT_TRUE(IsVistaOrLater()); }

TEST(TimerDriver, FiresARunningTimerAtOnce)
{
    QTimer single;
    single.setSingleShot(true);
    single.setInterval(3600 * 1000);
    int singleFired = 0;
    QObject::connect(&single, &QTimer::timeout, [&] { ++singleFired; });

    // An inactive timer is not fired and its timeout is not emitted.
    EXPECT_FALSE(FireTimer(single)); // not started
    EXPECT_EQ(singleFired, 0);
    single.start();
    EXPECT_TRUE(FireTimer(single));
    EXPECT_EQ(singleFired, 1);
    // A single-shot timer stops after FireTimer, so a second call finds it inactive and returns
    // false.
    EXPECT_FALSE(single.isActive());
    EXPECT_FALSE(FireTimer(single));
    EXPECT_EQ(singleFired, 1);

    QTimer repeating;
    repeating.setInterval(3600 * 1000);
    int repeatingFired = 0;
    QObject::connect(&repeating, &QTimer::timeout, [&] { ++repeatingFired; });
    repeating.start();
    // A repeating timer stays active, so each call emits once more.
    EXPECT_TRUE(FireTimer(repeating));
    EXPECT_TRUE(FireTimer(repeating));
    EXPECT_EQ(repeatingFired, 2);
    EXPECT_TRUE(repeating.isActive());
}

TEST(TimerDriver, DrainsPostedEvents)
{
    int calls = 0;
    QObject target;
    // A queued call and a deleteLater both wait for the event loop, so nothing has happened until
    // DrainEvents runs them.
    QMetaObject::invokeMethod(
        &target, [&] { ++calls; }, Qt::QueuedConnection);
    QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();
    EXPECT_EQ(calls, 0);
    DrainEvents();
    EXPECT_EQ(calls, 1);
    // QPointer turns null once the object is deleted, proving the deferred delete ran.
    EXPECT_TRUE(doomed.isNull());
}

} // namespace
