/*
 * Tests StartupTrace, which appends one line per call to startup.log in the trace folder and
 * returns whether that worked. The fixture points the folder at a temporary directory, sets the
 * date and time formats under a guard that restores them, and fixes the time with a FakeClock.
 * TearDown clears the folder setting so later code falls back to the default.
 */
#include "StartupTrace.h"
#include "DTconversie.h"
#include "FakeClock.h"
#include "FormatSettingsGuard.h"

#include "QtPrinters.h"
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StartupTraceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        SetDateTimeFormats();
        SetStartupTraceFolder(dir_.path());
    }
    void TearDown() override { SetStartupTraceFolder(QString()); }

    QByteArray Contents() const
    {
        QFile f(dir_.filePath(QStringLiteral("startup.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir_;
    FormatSettingsGuard guard_;
    // The clock starts at 06:08:09 UTC, and with the 3600 given, lines show 7:08.
    FakeClock clock_{QDateTime(QDate(2026, 3, 5), QTime(6, 8, 9), Qt::UTC), 3600};
};

TEST_F(StartupTraceTest, AppendsOneLinePerCallInShortFormats)
{
    EXPECT_TRUE(StartupTrace(QStringLiteral("check running app")));
    clock_.advanceSeconds(61);
    EXPECT_TRUE(StartupTrace(QStringLiteral("  mainform: set\r variables \r\n")));
    // Each line holds day-month-two-digit year, hour:minutes, the text and a closing semicolon,
    // ended by CR LF. The carriage returns and outer spaces of the text do not reach the line, and
    // 61 s after 7:08:09 reads 7:09.
    EXPECT_EQ(Contents(),
              QByteArray("5-3-26;7:08;check running app;\r\n"
                         "5-3-26;7:09;mainform: set variables;\r\n"));
}

TEST_F(StartupTraceTest, FileIsClosedAfterEveryLine)
{
    EXPECT_TRUE(StartupTrace(QStringLiteral("one")));
    // Nothing holds the file: it can go, and the next line makes a new one.
    ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("startup.log"))));
    EXPECT_TRUE(StartupTrace(QStringLiteral("two")));
    EXPECT_EQ(Contents(), QByteArray("5-3-26;7:08;two;\r\n"));
}

TEST_F(StartupTraceTest, MissingFolderIsReported)
{
    SetStartupTraceFolder(dir_.filePath(QStringLiteral("gone")));
    // A folder that does not exist makes the call return false rather than creating it.
    EXPECT_FALSE(StartupTrace(QStringLiteral("lost")));
}

TEST(StartupTraceFolder, DefaultsToTheProgramFolder)
{
    SetStartupTraceFolder(QString());
    // An empty folder setting means the application's own directory.
    EXPECT_EQ(StartupTraceFolder(), QCoreApplication::applicationDirPath());
}

} // namespace
