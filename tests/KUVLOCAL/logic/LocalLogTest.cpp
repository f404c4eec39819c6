// KUVLOCAL.LOG: its line format and both rotations.
#include "LocalLog.h"
#include "FakeClock.h"
#include "FormatSettingsGuard.h"
#include "ReadOnlyPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives the log its own data folder and program folder under one temporary directory, so each test
// can tell which of the two a rotation wrote to.
class LocalLogTest : public ::testing::Test {
protected:
    LocalLogTest()
    {
        QDir(tmp.path()).mkpath("data");
        QDir(tmp.path()).mkpath("program");
        data = QDir(tmp.path()).filePath("data");
        program = QDir(tmp.path()).filePath("program");
        log.SetDataDirectory(data);
        log.SetProgramFolder(program);
    }
    // Replaces the log file with kMaxSize + 1 bytes of 'x', one byte over the limit, so the next
    // write or rotation treats it as too large.
    void fillPastLimit()
    {
        QFile f(log.FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(TLocalLog::kMaxSize + 1, 'x'));
    }
    static qint64 size(const QString &path) { return QFileInfo(path).size(); }

    QTemporaryDir tmp;
    QString data;
    QString program;
    TLocalLog log;
};

// The FakeClock fixes the time at 09:05:07 UTC. WriteLog is expected to give "<date><time><text>"
// and WritePlain the text alone, both ending in CR LF. Only the start "<2026" of the date is
// checked, since its format is not fixed here.
TEST_F(LocalLogTest, WritesDateAndTimeLinesAndPlainLines)
{
    FormatSettingsGuard formats;
    FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7), Qt::UTC));
    log.WriteLog("Recv: OK");
    log.WritePlain("SendIP Alarm[KUV RCVALARM 02,1,1,A]");
    QFile f(log.FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.endsWith("<09:05:07><Recv: OK>\r\nSendIP Alarm[KUV RCVALARM 02,1,1,A]\r\n")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("<2026")) << text.toStdString();
}

// The old copy keeps all kMaxSize + 1 bytes. The fresh log holds only the short "after" line, well
// under 100 bytes.
TEST_F(LocalLogTest, AWritePastTheLimitKeepsTheOldCopyInTheDataDirectory)
{
    fillPastLimit();
    log.WriteLog("after");
    EXPECT_EQ(size(QDir(data).filePath("OLDLOCAL.LOG")), TLocalLog::kMaxSize + 1);
    EXPECT_LT(size(log.FileName()), 100);
}

// RotateIfLarge returns where the old copy went, or an empty string when the log is under the
// limit, as the second call shows once the log has been emptied.
TEST_F(LocalLogTest, TheMachinesRotationUsesTheProgramFolder)
{
    fillPastLimit();
    EXPECT_EQ(log.RotateIfLarge(), QDir(program).filePath("kuvlocal.old"));
    EXPECT_EQ(size(log.FileName()), 0);
    EXPECT_EQ(log.RotateIfLarge(), QString()); // small now
}

TEST_F(LocalLogTest, TheMachinesRotationFallsBackToTheDataDirectoryWhenTheProgramFolderIsReadOnly)
{
    fillPastLimit();
    // Where the file system cannot take write access away, Active() is false and the test is
    // skipped rather than failed.
    ReadOnlyPath readOnly(program);
    if (!readOnly.Active())
        GTEST_SKIP() << "the file system cannot make the folder unwritable";
    EXPECT_EQ(log.RotateIfLarge(), QDir(data).filePath("kuvlocal.old"));
    EXPECT_EQ(size(QDir(data).filePath("kuvlocal.old")), TLocalLog::kMaxSize + 1);
    EXPECT_EQ(size(log.FileName()), 0);
}

} // namespace
