// A program that has run out of file descriptors still writes its log.
#include "NoFreeDescriptors.h"
#include "TxtFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The first WriteLine runs while descriptors are still free, so the log takes its reserve before
// NoFreeDescriptors uses up the rest.
TEST(SpareDescriptor, TheLogIsWrittenWhenNoDescriptorIsFree)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("KUVMELD.LOG"));
    TTextFile log;
    log.SetFileName(path);
    ASSERT_TRUE(log.WriteLine(QStringLiteral("started")));
    {
        NoFreeDescriptors none;
        // Taken() must be true, or the process would not actually be out of descriptors.
        ASSERT_TRUE(none.Taken());
        // Every write, not just the first: the reserve is taken back after each.
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(log.WriteLine(QStringLiteral("out of descriptors %1").arg(i))) << log.LastError().toStdString();
        // Clear also works with no descriptor free and empties the file, so only the last line
        // survives.
        EXPECT_TRUE(log.Clear());
        EXPECT_TRUE(log.WriteLine(QStringLiteral("after clear")));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each written line ends in CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("after clear\r\n"));
}

TEST(SpareDescriptor, AKeptOpenLogGivesTheReserveBackWhenClosed)
{
    QTemporaryDir dir;
    TTextFile log;
    log.SetFileName(QDir(dir.path()).filePath(QStringLiteral("a.log")));
    ASSERT_TRUE(log.WriteLine(QStringLiteral("reserve taken")));
    NoFreeDescriptors none;
    ASSERT_TRUE(none.Taken());
    ASSERT_TRUE(log.SetFileOpen(true));
    log.SetFileOpen(false);
    TTextFile other;
    other.SetFileName(QDir(dir.path()).filePath(QStringLiteral("b.log")));
    // This write can only succeed if closing the kept-open log handed its descriptor back.
    EXPECT_TRUE(other.WriteLine(QStringLiteral("still one left")));
}

} // namespace
