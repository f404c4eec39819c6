/*
 * Checks that SetDateTimeFormats puts the program's day-month-year formats into the shared format
 * settings, that the default date and time conversions then follow them, and that two-digit years
 * read back inside a 50-year window. Each test holds a FormatSettingsGuard for its whole body
 * while it changes the shared settings, and the window test fixes the current date with a
 * FakeClock so the century it picks does not depend on when the suite runs.
 */
#include "DTconversie.h"
#include "FakeClock.h"
#include "FormatSettingsGuard.h"
#include "sysutils/SysUtils.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(SetDateTimeFormats, SetsTheProgramFormats)
{
    FormatSettingsGuard guard;
    SetDateTimeFormats();
    const TFormatSettings s = FormatSettings();
    EXPECT_EQ(s.ShortDateFormat, QStringLiteral("d-M-yy"));
    EXPECT_EQ(s.LongDateFormat, QStringLiteral("dddd d MMMM yyyy"));
    EXPECT_EQ(s.DateSeparator, QLatin1Char('-'));
    EXPECT_EQ(s.ShortTimeFormat, QStringLiteral("h:mm"));
    EXPECT_EQ(s.LongTimeFormat, QStringLiteral("h:mm:ss"));
    EXPECT_EQ(s.TimeSeparator, QLatin1Char(':'));
    EXPECT_EQ(s.TwoDigitYearCenturyWindow, 50);
}

TEST(SetDateTimeFormats, DefaultConversionsFollowThem)
{
    FormatSettingsGuard guard;
    SetDateTimeFormats();
    // The UTC timeSpec keeps any time-zone conversion from shifting the date or the hour being
    // formatted.
    const QDateTime dt(QDate(2026, 3, 5), QTime(7, 8, 9), Qt::UTC);
    EXPECT_EQ(DateToStr(dt.date()), QStringLiteral("5-3-26"));
    EXPECT_EQ(TimeToStr(dt.time()), QStringLiteral("7:08:09"));
    EXPECT_EQ(DateTimeToStr(dt), QStringLiteral("5-3-26 7:08:09"));
    // "dddddd" yields the long date format and "t" the short time format, so these two prove both
    // of those settings are in use, not only the short ones.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddddd"), dt), QStringLiteral("Thursday 5 March 2026"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("t"), dt), QStringLiteral("7:08"));
    // Two-digit day and month are written whole; the single letters in "d-M-yy" only drop a
    // leading zero.
    EXPECT_EQ(DateToStr(QDate(2026, 11, 30)), QStringLiteral("30-11-26"));
}

TEST(SetDateTimeFormats, DatesReadBackInTheWindow)
{
    FormatSettingsGuard guard;
    // With the clock at 2026 and a window of 50, two-digit years read as 1976 up to 2075: "76"
    // gives 1976 and "75" gives 2075.
    FakeClock clock(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC));
    SetDateTimeFormats();
    QDate date;
    // 1980 writes as "3-2-80" and "80" falls inside the window, so the round trip returns the same
    // date.
    ASSERT_TRUE(TryStrToDate(DateToStr(QDate(1980, 2, 3)), date));
    EXPECT_EQ(date, QDate(1980, 2, 3));
    ASSERT_TRUE(TryStrToDate(QStringLiteral("3-2-76"), date));
    EXPECT_EQ(date, QDate(1976, 2, 3));
    ASSERT_TRUE(TryStrToDate(QStringLiteral("3-2-75"), date));
    EXPECT_EQ(date, QDate(2075, 2, 3));
}

} // namespace
