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
    EXPECT_EQ(BuildLogLine(now, QStringLiteral("  state 7.10\r wait \r\n"), 2, QStringLiteral("tQX2")),
              QStringLiteral("KuvMeld;5-3-26;7:08:09;Port: 2;tQX2;state 7.10 wait;\r\n"));
    EXPECT_EQ(BuildLogLine(now, QStringLiteral("Einde Kuvmeld")),
              QStringLiteral("KuvMeld;5-3-26;7:08:09;;;Einde Kuvmeld;\r\n"));
    EXPECT_EQ(BuildLogLine(now, QStringLiteral("x"), 0, QStringLiteral("Hub")),
              QStringLiteral("KuvMeld;5-3-26;7:08:09;;Hub;x;\r\n"));
}

TEST(CleanLogMessage, TrimsAndDropsEveryCr)
{
    EXPECT_EQ(CleanLogMessage(QStringLiteral("\r\n a\rb\nc \t")), QStringLiteral("ab\nc"));
    EXPECT_EQ(CleanLogMessage(QStringLiteral("\r")), QString());
}

} // namespace
