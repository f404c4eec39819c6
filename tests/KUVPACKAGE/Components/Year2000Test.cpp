#include "Year2000.h"
#include "DTconversie.h"
#include "FakeClock.h"
#include "FormatSettingsGuard.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
    const char *text;
    const char *expected;
};

void PrintTo(const DateCase &c, std::ostream *os) { PrintTo(QByteArray(c.text), os); }

class NormalizeDateIn2026 : public testing::TestWithParam<DateCase> {
protected:
    FormatSettingsGuard guard_;
    FakeClock clock_{QDateTime(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC)};
    void SetUp() override { SetDateTimeFormats(); }
};

TEST_P(NormalizeDateIn2026, Normalises)
{
    EXPECT_EQ(NormalizeDate(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().expected))
        << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeDateIn2026,
    testing::Values(
        DateCase{"5-3-07", "05-03-2007"}, DateCase{"1-1-85", "01-01-1985"}, DateCase{"1-1-1950", "01-01-2050"},
        DateCase{"1-1-77", "01-01-2077"}, DateCase{"29-2-00", "29-02-2000"}, DateCase{"morgen", "0"}, DateCase{"", "0"},
        // The window puts 76..99 in the 1900s; everything below 1980 then moves on a century.
        DateCase{"1-1-76", "01-01-2076"}, DateCase{"1-1-79", "01-01-2079"}, DateCase{"1-1-80", "01-01-1980"},
        DateCase{"31-12-99", "31-12-1999"}, DateCase{"31-12-75", "31-12-2075"}, DateCase{"01-01-2026", "01-01-2026"},
        DateCase{"1-1-1979", "01-01-2079"},
        // A year of more digits is taken as it stands, then moved like any other.
        DateCase{"1-1-0004", "01-01-104"},
        // Texts that are no date: only "29-2-00" and "29-02-00" at the start are rescued.
        DateCase{"29-02-00 12:00", "29-02-2000"}, DateCase{"29-2-00x", "29-02-2000"}, DateCase{"29-2-2000 12:00", "0"},
        DateCase{"31-2-26", "0"}, DateCase{"5-3", "0"}, DateCase{"5/3/07", "0"}, DateCase{" 29-2-00x", "0"}));

TEST(NormalizeDate, TwentyNinthOfFebruaryInNineteenHundredIsRescued)
{
    // While the window still reads 00 as 1900 (a clock in 1950), "29-2-00" is no date at all.
    FormatSettingsGuard guard;
    FakeClock clock(QDateTime(QDate(1950, 4, 1), QTime(10, 0), Qt::UTC));
    SetDateTimeFormats();
    EXPECT_EQ(NormalizeDate(QStringLiteral("29-2-00")), QStringLiteral("29-02-2000"));
    EXPECT_EQ(NormalizeDate(QStringLiteral("29-02-00")), QStringLiteral("29-02-2000"));
    EXPECT_EQ(NormalizeDate(QStringLiteral("1-1-00")), QStringLiteral("01-01-2000"));
    EXPECT_EQ(NormalizeDate(QStringLiteral("28-2-00")), QStringLiteral("28-02-2000"));
    EXPECT_EQ(NormalizeDate(QStringLiteral("30-2-00")), QStringLiteral("0"));
}

TEST(NormalizeDate, ReadsWithTheShortDateFormatInForce)
{
    FormatSettingsGuard guard;
    FakeClock clock(QDateTime(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC));
    TFormatSettings s = FormatSettings();
    s.ShortDateFormat = QStringLiteral("M/d/yy");
    s.DateSeparator = QLatin1Char('/');
    SetFormatSettings(s);
    EXPECT_EQ(NormalizeDate(QStringLiteral("3/5/07")), QStringLiteral("05-03-2007"));
    EXPECT_EQ(NormalizeDate(QStringLiteral("5-3-07")), QStringLiteral("0"));
}

} // namespace
