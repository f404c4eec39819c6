/*
 * Checks the report page file: writing and reading TQRPageFile, the merge and range-copy helpers
 * in qrqrp, and a TQRPrinter saving and loading its pages. Each page is recorded by painting one
 * text onto a TQRPage. PageNames reads a file back and turns each page into its texts, so page
 * order is checked by comparing name lists. Every test works in its own QTemporaryDir.
 */
#include "PictureTexts.h"
#include "QtPrinters.h"
#include "report/QRPageFile.h"
#include "report/QRPrinter.h"
#include "report/qrqrp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// TQRPage is itself a paint device: the painter records the text into it, and end() finishes
// recording before the page is returned.
TQRPage Page(const QString &text)
{
    TQRPage page;
    QPainter painter(&page);
    painter.drawText(QRect(10, 10, 200, 20), 0, text);
    painter.end();
    return page;
}

// A page file of pages named by `prefix` and a number.
QString MakeFile(const QTemporaryDir &dir, const QString &name, const QString &prefix, int pages)
{
    TQRPageFile file;
    file.title = prefix;
    file.pageSize = QSize(794, 1123);
    for (int i = 1; i <= pages; ++i)
        file.pages.append(Page(prefix + QString::number(i)));
    const QString path = dir.filePath(name);
    // EXPECT, not ASSERT, because gtest's fatal assertions only work in functions returning void.
    EXPECT_TRUE(file.Write(path));
    return path;
}

QStringList PageNames(const QString &path)
{
    QStringList names;
    const std::optional<TQRPageFile> file = TQRPageFile::Read(path);
    if (!file)
        return {QStringLiteral("<no page file>")};
    for (const TQRPage &p : file->pages)
        names.append(PictureTexts(p).join(QLatin1Char(',')));
    return names;
}

} // namespace

TEST(PageFile, WrittenAndReadBack)
{
    QTemporaryDir dir;
    const QString path = MakeFile(dir, QStringLiteral("a.QRP"), QStringLiteral("A"), 3);
    // HeaderPageCount reads the count from the header alone, without reading the pages.
    EXPECT_EQ(TQRPageFile::HeaderPageCount(path), 3);
    const std::optional<TQRPageFile> file = TQRPageFile::Read(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->title, QStringLiteral("A"));
    EXPECT_EQ(file->pageSize, QSize(794, 1123));
    EXPECT_EQ(PageNames(path), (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")}));
}

TEST(PageFile, DamagedOrForeignFilesAreNoPageFiles)
{
    QTemporaryDir dir;
    const QString path = MakeFile(dir, QStringLiteral("a.QRP"), QStringLiteral("A"), 3);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    f.resize(whole.size() - 10); // the last page cut short
    f.close();
    // A file cut short inside its last page is rejected as a whole; Read returns no file, not the
    // pages before the cut.
    EXPECT_FALSE(TQRPageFile::Read(path));
    const QString foreign = dir.filePath(QStringLiteral("b.QRP"));
    QFile g(foreign);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("%PDF-1.4 no report");
    g.close();
    EXPECT_FALSE(TQRPageFile::Read(foreign));
    // A file in another format gets -1 from HeaderPageCount rather than a page count.
    EXPECT_EQ(TQRPageFile::HeaderPageCount(foreign), -1);
    EXPECT_FALSE(TQRPageFile::Read(dir.filePath(QStringLiteral("missing.QRP"))));
}

TEST(PageFile, MergeWritesAllPagesInListOrder)
{
    QTemporaryDir dir;
    const QString a = MakeFile(dir, QStringLiteral("a.QRP"), QStringLiteral("A"), 2);
    const QString b = MakeFile(dir, QStringLiteral("b.QRP"), QStringLiteral("B"), 3);
    const QString target = dir.filePath(QStringLiteral("t.QRP"));
    // A source listed twice is copied each time, giving 3 + 2 + 3 = 8 pages.
    const QStringList list{b, a, b};
    ASSERT_EQ(qrqrp::MergeQRPFiles(target, &list), qrqrp::kMergeDone);
    EXPECT_EQ(TQRPageFile::HeaderPageCount(target), 8);
    EXPECT_EQ(PageNames(target),
              (QStringList{QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3"), QStringLiteral("A1"),
                           QStringLiteral("A2"), QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3")}));
}

// The results as written: the last of the three that applies; nothing is written unless 0.
TEST(PageFile, MergeResultsAndNothingWrittenOnFailure)
{
    QTemporaryDir dir;
    const QString a = MakeFile(dir, QStringLiteral("a.QRP"), QStringLiteral("A"), 2);
    const QString target = dir.filePath(QStringLiteral("t.QRP"));
    const QStringList empty;
    const QStringList one{a};
    const QStringList bad{a, dir.filePath(QStringLiteral("missing.QRP"))};
    struct Case {
        QString target;
        const QStringList *list;
        int result;
    };
    // A null list gives kMergeNoList and an empty list kMergeEmptyList, even when the target is
    // also empty. A missing target is reported only once the list has entries.
    const Case cases[] = {
        {target, nullptr, qrqrp::kMergeNoList},
        {QString(), nullptr, qrqrp::kMergeNoList},
        {target, &empty, qrqrp::kMergeEmptyList},
        {QString(), &empty, qrqrp::kMergeEmptyList},
        {QString(), &one, qrqrp::kMergeNoTarget},
        {target, &bad, qrqrp::kMergeBadSource},
        {dir.filePath(QStringLiteral("no/such/t.QRP")), &one, qrqrp::kMergeWriteFailed},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qrqrp::MergeQRPFiles(c.target, c.list), c.result) << c.result;
        // The bad-source case starts with a good file, so this also shows that no partial target
        // is left behind.
        EXPECT_FALSE(QFile::exists(target)) << c.result;
    }
    // Failed merges leave no other files in the folder either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.QRP")});
}

TEST(PageFile, CopyOfARange)
{
    QTemporaryDir dir;
    const QString a = MakeFile(dir, QStringLiteral("a.QRP"), QStringLiteral("A"), 5);
    const QString target = dir.filePath(QStringLiteral("t.QRP"));
    struct Case {
        int from, to;
        QStringList pages;
    };
    // Page numbers start at 1. A from of 0 copies every page whatever to is, a to past the end is
    // cut at the last page, and from greater than to still succeeds with an empty file.
    const Case cases[] = {
        {2, 3, {QStringLiteral("A2"), QStringLiteral("A3")}},
        {0,
         0,
         {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4"),
          QStringLiteral("A5")}},
        {0,
         2,
         {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4"),
          QStringLiteral("A5")}},
        {4, 9, {QStringLiteral("A4"), QStringLiteral("A5")}},
        {5, 5, {QStringLiteral("A5")}},
        {4, 2, {}},
    };
    for (const Case &c : cases) {
        // The same target is rewritten for each range.
        ASSERT_TRUE(qrqrp::CopyQRPPages(a, target, c.from, c.to));
        EXPECT_EQ(TQRPageFile::HeaderPageCount(target), c.pages.size()) << c.from << ".." << c.to;
        EXPECT_EQ(PageNames(target), c.pages) << c.from << ".." << c.to;
    }
    EXPECT_FALSE(qrqrp::CopyQRPPages(dir.filePath(QStringLiteral("missing.QRP")), target, 0, 0));
}

TEST(PageFile, PrinterSavesAndLoadsItsPages)
{
    QTemporaryDir dir;
    TQRPrinter printer;
    printer.BeginReport(QStringLiteral("Groups"), QSize(1123, 794));
    printer.AddPage(Page(QStringLiteral("P1")));
    printer.AddPage(Page(QStringLiteral("P2")));
    // The report is ended before Save.
    printer.EndReport();
    const QString path = dir.filePath(QStringLiteral("p.QRP"));
    ASSERT_TRUE(printer.Save(path));
    TQRPrinter loaded;
    int reported = 0;
    // Connected before Load, so the count Load emits is caught.
    QObject::connect(&loaded, &TQRPrinter::PageAvailable, [&reported](int count) { reported = count; });
    ASSERT_TRUE(loaded.Load(path));
    EXPECT_EQ(loaded.Title(), QStringLiteral("Groups"));
    EXPECT_EQ(loaded.PageSize(), QSize(1123, 794));
    EXPECT_EQ(loaded.Status(), TQRStatus::Finished);
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(PictureTexts(loaded.Pages().at(1)), QStringList{QStringLiteral("P2")});
    EXPECT_FALSE(loaded.Load(dir.filePath(QStringLiteral("missing.QRP"))));
}
