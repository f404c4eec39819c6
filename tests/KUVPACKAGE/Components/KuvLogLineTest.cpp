/*
 * Checks how log lines are assembled: LogLineTag turns a number into a label chosen by the source
 * name, and BuildLogLine joins "KuvMeld", date, time, tag, source and message with semicolons,
 * ending ";\r\n". The date and time keep the formats set by SetDateTimeFormats even after the
 * shared settings change. CleanLogMessage trims the message, drops carriage returns and escapes
 * what is left, and EscapeLogText turns every control character into a visible escape so no line
 * can be split or forged from inside its text.
 */
#include "KuvLogLine.h"
#include "DTconversie.h"
#include "FormatSettingsGuard.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct TagCase {
    int number;
    const char *source;
    const char *tag;
};

void PrintTo(const TagCase &c, std::ostream *os) { *os << c.number << " " << c.source; }

class LogLineTagTest : public testing::TestWithParam<TagCase> { };

// A number of 0 or below gives no tag; "tQX2" gives "Port: n", "tmOproep" gives "vnr: n", and any
// other source, including an empty one or "TQX2" in other case, gives "Thread: n", so the match is
// case-sensitive.
TEST_P(LogLineTagTest, NamesTheNumberBySource)
{
    const TagCase &c = GetParam();
    EXPECT_EQ(LogLineTag(c.number, QString::fromLatin1(c.source)), QString::fromLatin1(c.tag));
}

INSTANTIATE_TEST_SUITE_P(Cases, LogLineTagTest,
                         testing::Values(TagCase{0, "tQX2", ""}, TagCase{-1, "tmOproep", ""}, TagCase{0, "", ""},
                                         TagCase{3, "tQX2", "Port: 3"}, TagCase{12, "tmOproep", "vnr: 12"},
                                         TagCase{5, "tmlogboek", "Thread: 5"}, TagCase{7, "", "Thread: 7"},
                                         TagCase{1, "TQX2", "Thread: 1"}));

TEST(BuildLogLine, WritesTheFieldsInOrder)
{
    FormatSettingsGuard guard;
    SetDateTimeFormats();
    const QDateTime now(QDate(2026, 3, 5), QTime(7, 8, 9), Qt::UTC);
    // The message " state 7.10\r wait \r\n" is trimmed and its CR dropped, leaving "state 7.10
    // wait".
    EXPECT_EQ(BuildLogLine(now, QStringLiteral("  state 7.10\r wait \r\n"), 2, QStringLiteral("tQX2")),
              QStringLiteral("KuvMeld;5-3-26;7:08:09;Port: 2;tQX2;state 7.10 wait;\r\n"));
    // Without a number and source, both the tag and source fields are left empty but their
    // separators stay.
    EXPECT_EQ(BuildLogLine(now, QStringLiteral("Einde Kuvmeld")),
              QStringLiteral("KuvMeld;5-3-26;7:08:09;;;Einde Kuvmeld;\r\n"));
    // A number of 0 empties the tag field, while the source is still written.
    EXPECT_EQ(BuildLogLine(now, QStringLiteral("x"), 0, QStringLiteral("Hub")),
              QStringLiteral("KuvMeld;5-3-26;7:08:09;;Hub;x;\r\n"));
}

// The shared settings are changed after SetDateTimeFormats, yet BuildLogLine still writes "5-3-26"
// and "7:08:09", while DateToStr follows the change.
TEST(BuildLogLine, KeepsTheFormatsOfTheStartWhenTheProgramChangesItsOwn)
{
    FormatSettingsGuard guard;
    SetDateTimeFormats();
    TFormatSettings later = FormatSettings();
    later.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    later.LongTimeFormat = QStringLiteral("hh:mm:ss");
    SetFormatSettings(later);
    const QDateTime now(QDate(2026, 3, 5), QTime(7, 8, 9), Qt::UTC);
    EXPECT_EQ(BuildLogLine(now, QStringLiteral("x")), QStringLiteral("KuvMeld;5-3-26;7:08:09;;;x;\r\n"));
    EXPECT_EQ(DateToStr(now.date()), QStringLiteral("05-03-2026")); // the program's own did change
}

TEST(CleanLogMessage, TrimsDropsEveryCrAndEscapesTheRest)
{
    // Trimming takes the outer "\r\n " and " \t", dropping the CR leaves "a", "b", LF, "c", and
    // the LF becomes the two characters backslash and n; a lone CR leaves an empty string.
    EXPECT_EQ(CleanLogMessage(QStringLiteral("\r\n a\rb\nc \t")), QStringLiteral("ab\\nc"));
    EXPECT_EQ(CleanLogMessage(QStringLiteral("\r")), QString());
}

struct EscapeCase {
    const char *name;
    QString text;
    QString logged;
};

void PrintTo(const EscapeCase &c, std::ostream *os) { *os << c.name; }

class EscapeLogTextTest : public testing::TestWithParam<EscapeCase> { };

TEST_P(EscapeLogTextTest, NoControlCharacterReachesTheLog)
{
    const EscapeCase &c = GetParam();
    const QString logged = EscapeLogText(c.text);
    EXPECT_EQ(logged, c.logged);
    // No C0 control (below 0x20), DEL or C1 control (0x7F to 0x9F) may remain in the output.
    for (const QChar ch : logged)
        EXPECT_FALSE(ch.unicode() < 0x20 || (ch.unicode() >= 0x7F && ch.unicode() <= 0x9F)) << int(ch.unicode());
    // Holds because backslashes are not escaped: an escape already written passes through
    // unchanged.
    EXPECT_EQ(EscapeLogText(logged), logged); // a line escaped twice reads the same
}

// A CR LF inside the text would otherwise begin a second KuvMeld record; escaped, it stays inside
// the one line. fromLatin1 is given the length 7 so the leading NUL is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeLogTextTest,
    testing::Values(EscapeCase{"plain", QStringLiteral("[KUV WD 09] ok; 3"), QStringLiteral("[KUV WD 09] ok; 3")},
                    EscapeCase{"forged line", QStringLiteral("[X\r\nKuvMeld;5-3-26;7:08:09;;;Einde Kuvmeld;]"),
                               QStringLiteral("[X\\r\\nKuvMeld;5-3-26;7:08:09;;;Einde Kuvmeld;]")},
                    EscapeCase{"lone LF", QStringLiteral("a\nb"), QStringLiteral("a\\nb")},
                    EscapeCase{"tab", QStringLiteral("a\tb"), QStringLiteral("a\\tb")},
                    EscapeCase{"other C0", QString::fromLatin1("\x00\x01\x1b[2J\x1f", 7),
                               QStringLiteral("\\x00\\x01\\x1B[2J\\x1F")},
                    EscapeCase{"DEL and C1", QString(QChar(0x7F)) + QChar(0x85) + QChar(0x9F),
                               QStringLiteral("\\x7F\\x85\\x9F")},
                    EscapeCase{"backslash kept", QStringLiteral("C:\\KUV\\n"), QStringLiteral("C:\\KUV\\n")},
                    EscapeCase{"printable beyond ASCII", QString::fromUtf8("café € é"), QString::fromUtf8("café € é")}),
    [](const testing::TestParamInfo<EscapeCase> &info) {
        std::string name = info.param.name;
        // Test names may only hold letters, digits and underscores, so "forged line" becomes
        // "forged_line".
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
