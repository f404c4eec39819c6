// An exported file takes its name only once it is whole on the disk.
#include "ExportFile.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ExportedBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

TEST(ExportFileTest, AWholeFileTakesTheNameWithItsLinesAndBytes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("uit.csv"));
    TExportFile file(name);
    ASSERT_TRUE(file.Open());
    file.WriteLine(QStringLiteral("Caf\u00e9;\u20ac"));
    file.Write(QByteArrayLiteral("<a/>\n"));
    EXPECT_FALSE(QFile::exists(name)) << "not under its name before it is whole";
    ASSERT_TRUE(file.Commit()) << file.Error().toStdString();
    EXPECT_EQ(ExportedBytes(name), QByteArray("Caf\xE9;\x80\r\n<a/>\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("uit.csv")});
}

// A disk that fills up half way: the name keeps what it held (an older file, or nothing at all),
// no empty or half file is left beside it, and the reason is told.
TEST(ExportFileTest, AWriteThatFailsHalfWayLeavesTheNameAsItWas)
{
    for (const bool older : {true, false}) {
        SCOPED_TRACE(older ? "over an older file" : "a new name");
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("uit.csv"));
        if (older) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("vorige\r\n");
        }
        TExportFile file(name);
        bool committed = true;
        {
            FileSizeLimit full(100);
            ASSERT_TRUE(file.Open());
            for (int i = 0; i < 50; ++i)
                file.WriteLine(QStringLiteral("regel %1 van de export").arg(i));
            committed = file.Commit();
        }
        EXPECT_FALSE(committed);
        EXPECT_FALSE(file.Error().isEmpty());
        EXPECT_EQ(ExportedBytes(name), older ? QByteArray("vorige\r\n") : QByteArray("(none)"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  older ? QStringList{QStringLiteral("uit.csv")} : QStringList());
    }
}

} // namespace
