/*
 * Checks the date and time helpers against fixed settings and a fixed clock. Most tests pass the
 * Dutch() settings straight to FormatDateTime or TryStrToDate. The DefaultConversions and
 * StrToDate tests install them program-wide with SetFormatSettings instead, and each holds a
 * FormatSettingsGuard for its scope. Reading tests hold a FakeClock so that the current year,
 * which fixes where a two-digit year lands, is the same on every run. A table-driven suite walks
 * each format specifier, with separators, quoted literals, the 12-hour clock and nested formats.
 * The last test covers Trim.
 */
#include "sysutils/SysUtils.h"
#include "FakeClock.h"
#include "FormatSettingsGuard.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Thursday 5 March 2026, 07:08:09.045.
const QDateTime kMorning(QDate(2026, 3, 5), QTime(7, 8, 9, 45), Qt::UTC);

// Day-first short date with "-" and ":" separators, leaving TwoDigitYearCenturyWindow at its
// default. The reading cases imply that default spans 50 years: in 2026, "76" reads as 1976 and
// "75" as 2075.
TFormatSettings Dutch()
{
    TFormatSettings s;
    s.ShortDateFormat = QStringLiteral("d-M-yy");
    s.LongDateFormat = QStringLiteral("dddd d MMMM yyyy");
    s.DateSeparator = QLatin1Char('-');
    s.ShortTimeFormat = QStringLiteral("h:mm");
    s.LongTimeFormat = QStringLiteral("h:mm:ss");
    s.TimeSeparator = QLatin1Char(':');
    return s;
}

// One row of the specifier table: the format text, a time that is joined to kMorning's date, and
// the exact text expected.
struct FormatCase {
    const char *format;
    QTime time; // on 5 March 2026
    const char *expected;
};

// Lets gtest name a failing parameter by its format and time, with milliseconds, instead of
// dumping raw bytes.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.format << " at " << c.time.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
}

class FormatDateTimeTest : public testing::TestWithParam<FormatCase> { };

TEST_P(FormatDateTimeTest, WritesSpecifier)
{
    const FormatCase &c = GetParam();
    // Only the time varies per case; the date stays Thursday 5 March 2026, and UTC keeps any zone
    // shift out of the result.
    const QDateTime dt(kMorning.date(), c.time, Qt::UTC);
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), dt, Dutch()), QString::fromUtf8(c.expected))
        << "format " << c.format;
}

// Equal to kMorning's time, so most rows format kMorning itself.
const QTime kT(7, 8, 9, 45);

// The rows pin down several rules. Case does not matter for "dddd"/"DDDD". "y" gives two digits
// and "yyy" four. The am/pm marker keeps the case it is written in: 0:15 gives "12 am" and 12:00
// gives "12 Pm". "ddddd", "dddddd", "t" and "tt" expand to the short date, long date, short time
// and long time formats. "c" drops the time only at exact midnight, so 0:00:00.001 still shows
// "0:00:00".
INSTANTIATE_TEST_SUITE_P(
    Specifiers, FormatDateTimeTest,
    testing::Values(FormatCase{"d", kT, "5"}, FormatCase{"dd", kT, "05"}, FormatCase{"ddd", kT, "Thu"},
                    FormatCase{"dddd", kT, "Thursday"}, FormatCase{"DDDD", kT, "Thursday"}, FormatCase{"m", kT, "3"},
                    FormatCase{"mm", kT, "03"}, FormatCase{"mmm", kT, "Mar"}, FormatCase{"mmmm", kT, "March"},
                    FormatCase{"M", kT, "3"}, FormatCase{"MMMM", kT, "March"}, FormatCase{"yy", kT, "26"},
                    FormatCase{"yyyy", kT, "2026"}, FormatCase{"y", kT, "26"}, FormatCase{"yyy", kT, "2026"},
                    FormatCase{"h", kT, "7"}, FormatCase{"hh", kT, "07"}, FormatCase{"n", kT, "8"},
                    FormatCase{"nn", kT, "08"}, FormatCase{"s", kT, "9"}, FormatCase{"ss", kT, "09"},
                    FormatCase{"z", kT, "45"}, FormatCase{"zzz", kT, "045"},
                    // m right after an hour (separators and literals between) is minutes, elsewhere month.
                    FormatCase{"h:m", kT, "7:8"}, FormatCase{"hh:mm", kT, "07:08"}, FormatCase{"hhmm", kT, "0708"},
                    FormatCase{"hh' u 'mm", kT, "07 u 08"}, FormatCase{"h:mm:ss", kT, "7:08:09"},
                    FormatCase{"hh:nn mm", kT, "07:08 03"}, FormatCase{"mm hh", kT, "03 07"},
                    FormatCase{"d-m-yy", kT, "5-3-26"},
                    // Separators come from the settings: Dutch() has "-" and ":".
                    FormatCase{"dd/mm/yyyy", kT, "05-03-2026"}, FormatCase{"hh:nn", kT, "07:08"},
                    // Literals.
                    FormatCase{"'dd'd", kT, "dd5"}, FormatCase{"\"yyyy\" yyyy", kT, "yyyy 2026"},
                    FormatCase{"'h:mm", kT, "h:mm"}, FormatCase{"x#", kT, "x#"},
                    // The 12-hour clock.
                    FormatCase{"h:nn am/pm", QTime(19, 30), "7:30 pm"}, FormatCase{"hh AM/PM", QTime(9, 0), "09 AM"},
                    FormatCase{"h am/pm", QTime(0, 15), "12 am"}, FormatCase{"h Am/Pm", QTime(12, 0), "12 Pm"},
                    FormatCase{"h", QTime(19, 0), "19"},
                    // Nested formats.
                    FormatCase{"ddddd", kT, "5-3-26"}, FormatCase{"dddddd", kT, "Thursday 5 March 2026"},
                    FormatCase{"t", kT, "7:08"}, FormatCase{"tt", kT, "7:08:09"}, FormatCase{"c", kT, "5-3-26 7:08:09"},
                    FormatCase{"c", QTime(0, 0), "5-3-26"}, FormatCase{"c", QTime(0, 0, 0, 1), "5-3-26 0:00:00"}));

// The "/" and ":" in a format are placeholders for DateSeparator and TimeSeparator, so both come
// out as "." here.
TEST(FormatDateTime, SeparatorsFollowTheSettings)
{
    TFormatSettings s = Dutch();
    s.DateSeparator = QLatin1Char('.');
    s.TimeSeparator = QLatin1Char('.');
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), kMorning, s), QStringLiteral("05.03.2026 07.08"));
    // A "-" or "." in the format itself is a literal and stays.
    EXPECT_EQ(FormatDateTime(QStringLiteral("d-m"), kMorning, s), QStringLiteral("5-3"));
}

// The short date format "d ddddd" refers to itself. "5 5 " shows it is expanded twice and the
// third nested "ddddd" writes nothing, so the expansion ends instead of recursing forever.
TEST(FormatDateTime, FormatThatNamesItselfEnds)
{
    TFormatSettings s = Dutch();
    s.ShortDateFormat = QStringLiteral("d ddddd");
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), kMorning, s), QStringLiteral("5 5 "));
}

// A null date, time or date-time yields an empty QString, not an error.
TEST(FormatDateTime, InvalidDateTimeGivesEmptyText)
{
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd-mm-yyyy"), QDateTime(), Dutch()), QString());
    EXPECT_EQ(DateToStr(QDate()), QString());
    EXPECT_EQ(TimeToStr(QTime()), QString());
}

// DateToStr, TimeToStr and DateTimeToStr take their formats from FormatSettings(). DateTimeToStr
// joins the short date and the long time with a space.
TEST(DefaultConversions, FollowTheProgramWideSettings)
{
    FormatSettingsGuard guard;
    SetFormatSettings(Dutch());
    EXPECT_EQ(DateToStr(QDate(2026, 12, 31)), QStringLiteral("31-12-26"));
    EXPECT_EQ(TimeToStr(QTime(23, 5, 7)), QStringLiteral("23:05:07"));
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)), QStringLiteral("2-1-26 3:04:05"));

    // Replacing the settings takes effect at once. "mm" after "dd" with no hour before it is the
    // month, so 2 January is written "02-01-2026".
    TFormatSettings engine = Dutch();
    engine.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    engine.LongTimeFormat = QStringLiteral("hh:mm:ss");
    SetFormatSettings(engine);
    EXPECT_EQ(FormatSettings().ShortDateFormat, QStringLiteral("dd-mm-yyyy"));
    EXPECT_EQ(DateToStr(QDate(2026, 1, 2)), QStringLiteral("02-01-2026"));
    EXPECT_EQ(TimeToStr(QTime(3, 4, 5)), QStringLiteral("03:04:05"));
}

// The date-time is written as its wall-clock fields. Neither LocalTime nor a +7200 s offset is
// turned into UTC first.
TEST(DefaultConversions, IgnoreTheTimeSpec)
{
    FormatSettingsGuard guard;
    SetFormatSettings(Dutch());
    // A naive value must be written as it stands, whatever timeSpec a caller left on it.
    const QDateTime local(QDate(2026, 7, 1), QTime(10, 0), Qt::LocalTime);
    const QDateTime offset(QDate(2026, 7, 1), QTime(10, 0), Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(DateTimeToStr(local), QStringLiteral("1-7-26 10:00:00"));
    EXPECT_EQ(DateTimeToStr(offset), QStringLiteral("1-7-26 10:00:00"));
}

// One reading case; a null expected date means the text must be refused.
struct ReadCase {
    const char *text;
    QDate expected; // null: not a date
};

// Delegates to the QByteArray printer so a failing case is shown as its text.
void PrintTo(const ReadCase &c, std::ostream *os) { PrintTo(QByteArray(c.text), os); }

class TryStrToDateTest : public testing::TestWithParam<ReadCase> { };

TEST_P(TryStrToDateTest, ReadsWithTheShortDateFormat)
{
    // Fixes "now" at mid-2026, which decides where every two-digit year in the table lands.
    FakeClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    const ReadCase &c = GetParam();
    // A sentinel value, so the test can see that a refused text leaves the output untouched.
    QDate date(1111, 1, 1);
    const bool ok = TryStrToDate(QString::fromUtf8(c.text), date, Dutch());
    EXPECT_EQ(ok, !c.expected.isNull()) << c.text;
    if (ok)
        EXPECT_EQ(date, c.expected) << c.text;
    else
        EXPECT_EQ(date, QDate(1111, 1, 1)) << "a failed read leaves the date alone: " << c.text;
}

// "75" and "76" sit on the two edges of the window. A one-digit year "7" is windowed to 2007,
// while the four-digit "0050" is taken as written. Outer blanks are trimmed, but a blank inside
// ("5 -3-07") is refused. "29-2-26" fails because 2026 is not a leap year. "/" fails because only
// the DateSeparator "-" is accepted. Trailing text, a time part, a leading or doubled separator
// and a five-digit year all fail.
INSTANTIATE_TEST_SUITE_P(
    In2026, TryStrToDateTest,
    testing::Values(ReadCase{"5-3-07", QDate(2007, 3, 5)}, ReadCase{"05-03-2007", QDate(2007, 3, 5)},
                    ReadCase{"1-1-76", QDate(1976, 1, 1)}, ReadCase{"31-12-75", QDate(2075, 12, 31)},
                    ReadCase{"1-1-99", QDate(1999, 1, 1)}, ReadCase{"1-1-00", QDate(2000, 1, 1)},
                    ReadCase{"1-1-7", QDate(2007, 1, 1)}, ReadCase{"1-1-1950", QDate(1950, 1, 1)},
                    ReadCase{"1-1-0050", QDate(50, 1, 1)}, ReadCase{"29-2-00", QDate(2000, 2, 29)},
                    ReadCase{"  5-3-07 ", QDate(2007, 3, 5)}, ReadCase{"29-2-26", QDate()},
                    ReadCase{"31-4-26", QDate()}, ReadCase{"5-13-26", QDate()}, ReadCase{"0-1-26", QDate()},
                    ReadCase{"5/3/07", QDate()}, ReadCase{"5-3", QDate()}, ReadCase{"5-3-07x", QDate()},
                    ReadCase{"5-3-07 12:00", QDate()}, ReadCase{"", QDate()}, ReadCase{"a-b-c", QDate()},
                    ReadCase{"-5-3-07", QDate()}, ReadCase{"5--3-07", QDate()}, ReadCase{"1-1-12345", QDate()},
                    ReadCase{"5 -3-07", QDate()}));

// The order of day, month and year is taken from ShortDateFormat. A two-digit year in the
// year-first format is still windowed: "80" becomes 1980.
TEST(TryStrToDate, OrderFollowsTheShortDateFormat)
{
    FakeClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    TFormatSettings s = Dutch();
    QDate date;

    s.ShortDateFormat = QStringLiteral("M/d/yyyy");
    s.DateSeparator = QLatin1Char('/');
    ASSERT_TRUE(TryStrToDate(QStringLiteral("3/5/2026"), date, s));
    EXPECT_EQ(date, QDate(2026, 3, 5));

    s.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    s.DateSeparator = QLatin1Char('-');
    ASSERT_TRUE(TryStrToDate(QStringLiteral("2026-03-05"), date, s));
    EXPECT_EQ(date, QDate(2026, 3, 5));
    ASSERT_TRUE(TryStrToDate(QStringLiteral("80-12-01"), date, s));
    EXPECT_EQ(date, QDate(1980, 12, 1));
}

// With "now" in 1950 the window is 1900..1999, so "00" is 1900. Then "29-2-00" fails because 1900
// is not a leap year. In 2030 the window is 1980..2079.
TEST(TryStrToDate, WindowMovesWithTheClock)
{
    QDate date;
    {
        FakeClock clock(QDateTime(QDate(1950, 6, 1), QTime(12, 0), Qt::UTC));
        ASSERT_TRUE(TryStrToDate(QStringLiteral("1-1-00"), date, Dutch()));
        EXPECT_EQ(date, QDate(1900, 1, 1));
        EXPECT_FALSE(TryStrToDate(QStringLiteral("29-2-00"), date, Dutch()));
    }
    {
        FakeClock clock(QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC));
        ASSERT_TRUE(TryStrToDate(QStringLiteral("1-1-79"), date, Dutch()));
        EXPECT_EQ(date, QDate(2079, 1, 1));
        ASSERT_TRUE(TryStrToDate(QStringLiteral("1-1-80"), date, Dutch()));
        EXPECT_EQ(date, QDate(1980, 1, 1));
    }
    {
        // The current year is the local one: on New Year's Eve 23:30 UTC it is already 2027
        // one hour east, which moves the window by a year (76 was 1976 in 2026).
        FakeClock clock(QDateTime(QDate(2026, 12, 31), QTime(23, 30), Qt::UTC), 3600);
        ASSERT_TRUE(TryStrToDate(QStringLiteral("1-1-76"), date, Dutch()));
        EXPECT_EQ(date, QDate(2076, 1, 1));
        // With no offset the local year is 2026 again, so the window returns to 1976..2075.
        clock.setLocalOffset(0);
        ASSERT_TRUE(TryStrToDate(QStringLiteral("1-1-76"), date, Dutch()));
        EXPECT_EQ(date, QDate(1976, 1, 1));
    }
}

// A window of 0 maps a two-digit year into the current century, 2000..2099, whatever the year
// within it.
TEST(TryStrToDate, WindowZeroMeansTheCurrentCentury)
{
    FakeClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    TFormatSettings s = Dutch();
    s.TwoDigitYearCenturyWindow = 0;
    QDate date;
    ASSERT_TRUE(TryStrToDate(QStringLiteral("1-1-99"), date, s));
    EXPECT_EQ(date, QDate(2099, 1, 1));
}

// StrToDate reads with the program-wide settings. On failure it throws EConvertError, whose
// message quotes the text as given.
TEST(StrToDate, RaisesOnTextThatIsNoDate)
{
    FormatSettingsGuard guard;
    FakeClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    SetFormatSettings(Dutch());
    EXPECT_EQ(StrToDate(QStringLiteral("5-3-07")), QDate(2007, 3, 5));
    try {
        StrToDate(QStringLiteral("morgen"));
        FAIL() << "no error raised";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'morgen' is not a valid date"));
    }
}

// Blanks and control characters (here \t, \r, \n, \x01 and \x1f) go from both ends. Ones inside
// the text stay, and a text made only of them becomes empty.
TEST(Trim, RemovesBlanksAndControlsAtBothEnds)
{
    EXPECT_EQ(Trim(QStringLiteral(" \t a b \r\n")), QStringLiteral("a b"));
    EXPECT_EQ(Trim(QString::fromUtf8("\x01x\x1f")), QStringLiteral("x"));
    EXPECT_EQ(Trim(QStringLiteral("\r\n ")), QString());
    EXPECT_EQ(Trim(QStringLiteral("a\rb")), QStringLiteral("a\rb"));
}

} // namespace
