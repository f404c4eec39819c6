// The logbook's export and archive files: their exact lines, texts that hold quotes, ';' and line
// breaks, the archive that deletes only what it wrote, and writes that fail half way.
#include "LogbookExport.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "FileSizeLimit.h"
#include "FormatSettingsGuard.h"
#include "KUV_DM.h"
#include "KuvTables.h"
#include "QtPrinters.h"
#include "TypedTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace LogbookExport;

// Tests the logbook's CSV export and its archive-and-delete on a site with one location, alarm,
// serviceman and operator, so every looked-up name is known and some hold ';' or quotes. SetUp
// fixes the format settings so the expected lines can be written out byte for byte, and AddEntry
// writes log rows that all point at those names. Read gives a file's bytes, and Rows counts the
// table after checkForChanges, so each test checks both what reached the file and what left the
// table.
class LogbookExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TFormatSettings f;
        f.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        f.DateSeparator = QLatin1Char('-');
        f.LongTimeFormat = QStringLiteral("h:nn:ss");
        // With this short date format and '-' as separator, 5 March 2024 is expected as 05-03-2024
        // in every file below.
        SetFormatSettings(f);
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal; Noord"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 3}, {Tbl::Alarm::Omschrijving, "Pomp \"A\" uit"}});
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 4}, {Tbl::Servman::Naam, "Jan"}});
        site.Insert<Tbl::Operator>({{Tbl::Operator::OperatorNummer, 2}, {Tbl::Operator::Naam, "Beheer"}});
        // The data module is made after the rows above exist, and a failed open stops the test
        // here.
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen());
    }
    void AddEntry(const QDate &day, const QTime &time, int number, const QString &event, const QString &memo = {},
                  int alarm = 1)
    {
        site.Insert<Tbl::Logboek>({{Tbl::Logboek::Datum, day},
                                   {Tbl::Logboek::Tijd, time},
                                   {Tbl::Logboek::AlarmVolgnummer, number},
                                   {Tbl::Logboek::AlarmSysNr, alarm},
                                   {Tbl::Logboek::ServicemanNummer, 4},
                                   {Tbl::Logboek::OperatorNummer, 2},
                                   {Tbl::Logboek::SysActieNummer, 9},
                                   {Tbl::Logboek::Gebeurtenis, event},
                                   {Tbl::Logboek::Memo, memo}});
    }
    QByteArray Read(const QString &name)
    {
        QFile f(name);
        // A missing file reads as "<no file>", so a comparison fails on the content rather than on
        // an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
    }
    int Rows()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Logboek> t(&site.Db());
        t.open();
        return t.recordCount();
    }
    QString Path(const char *name) { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }

    // Declared first, so it is built before, and destroyed after, every other member, around the
    // settings SetUp changes.
    FormatSettingsGuard formats;
    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
    QTemporaryDir dir;
    const QDate day{2024, 3, 5};
};

TEST_F(LogbookExportTest, ExportLinesQuoteTextsSoNoColumnShifts)
{
    AddEntry(day, QTime(9, 5, 3), 1234, QStringLiteral("Gezien; \"ok\"\r\nklaar"), QStringLiteral("m"));
    TLogbookPages pages(site.Db());
    pages.SetFilter({});
    TColumns only{};
    // Only these two columns are chosen, so header and line hold just Datum and Gebeurtenistekst,
    // each field followed by ';'.
    only[kDatum] = only[kGebeurtenis] = true;
    const QString file = Path("export.csv");
    const TResult r = Export(dm->Taal(), pages, only, file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The event text is quoted with its inner quotes doubled, and its CR LF stays inside the
    // quotes, so the line keeps two columns.
    EXPECT_EQ(Read(file),
              QByteArray("Datum;Gebeurtenistekst;\r\n"
                         "05-03-2024;\"Gezien; \"\"ok\"\"\r\nklaar\";\r\n"));

    const TResult all = Export(dm->Taal(), pages, DefaultColumns(), file);
    ASSERT_TRUE(all.ok);
    // With the default columns every text field is quoted, even a plain one like Jan and the empty
    // Tekstbericht as "". Numbers, date and time stay bare.
    EXPECT_EQ(Read(file),
              QByteArray("Datum;Tijd;Volgnummer;Alarmomschrijving;Lokatienummer;Naam lokatie;Serviceman;"
                         "Operator;Gebeurtenistekst;Tekstbericht;\r\n"
                         "05-03-2024;09:05:03;1234;\"Pomp \"\"A\"\" uit\";12;\"Gemaal; Noord\";\"Jan\";"
                         "\"Beheer\";\"Gezien; \"\"ok\"\"\r\nklaar\";\"\";\r\n"));
}

TEST_F(LogbookExportTest, ArchiveLinesCarryTheMemoLastAndQuoteOnlyWhatWouldBreakAColumn)
{
    AddEntry(day, QTime(9, 5, 3), 77, QStringLiteral("Opgeroepen"), QStringLiteral("regel 1\nregel; 2"));
    AddEntry(day, QTime(23, 0, 0), 78, QStringLiteral("Gereed"));
    const QString file = Path("archief.csv");
    const TResult r = ArchiveAndDelete(dm->Taal(), site.Db(), day, file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Unlike the export, the archive leaves plain texts like Jan bare, quotes those holding ';' or
    // quotes, such as the memo with its line break, and leaves Tekstbericht empty. Each line ends
    // with the memo and no ';' after it.
    EXPECT_EQ(Read(file),
              QByteArray("Datum;Tijd;Volgnummer;Alarm systeemnr.;Lokatienummer;Naam lokatie;Alarmcode;"
                         "Alarmomschrijving;Servicemannummer;Serviceman;Operatornummer;Operator;"
                         "Soort gebeurtenis;Gebeurtenistekst;Tekstbericht;Memo\r\n"
                         "05-03-2024;09:05:03;77;1;12;\"Gemaal; Noord\";3;\"Pomp \"\"A\"\" uit\";4;Jan;2;"
                         "Beheer;9;Opgeroepen;;\"regel 1\nregel; 2\"\r\n"
                         "05-03-2024;23:00:00;78;1;12;\"Gemaal; Noord\";3;\"Pomp \"\"A\"\" uit\";4;Jan;2;"
                         "Beheer;9;Gereed;;\r\n"));
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(r.deleted, 2);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(LogbookExportTest, ArchiveUpToYesterdayKeepsTodayAndAnEmptyLogbookGivesTheHeaderOnly)
{
    const QString empty = Path("leeg.csv");
    ASSERT_TRUE(ArchiveAndDelete(dm->Taal(), site.Db(), day, empty).ok);
    // An empty logbook still gets the header: one line ending in CR LF.
    EXPECT_EQ(Read(empty).count("\r\n"), 1);

    AddEntry(day.addDays(-2), QTime(8, 0), 1, QStringLiteral("oud"));
    AddEntry(day, QTime(8, 0), 2, QStringLiteral("vandaag"));
    const QString file = Path("tot-gisteren.csv");
    // Archiving up to the day before keeps the given day's row. The row two days back goes to the
    // file and out of the table, and today's stays.
    const TResult r = ArchiveAndDelete(dm->Taal(), site.Db(), day.addDays(-1), file);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(Read(file).contains("oud"));
    EXPECT_FALSE(Read(file).contains("vandaag"));
    EXPECT_EQ(Rows(), 1);
    // The archive name is the date as yyyyMMdd.
    EXPECT_EQ(ArchiveFileName(QDate(2024, 3, 5)), QStringLiteral("20240305"));
}

// The engine keeps writing while the archive runs: a row it adds is not in the file, so it stays,
// even when its date lies in the archived range.
TEST_F(LogbookExportTest, RowsAddedWhileTheArchiveRunsStayInTheTable)
{
    for (int i = 0; i < 120; ++i)
        AddEntry(day, QTime(8, 0).addSecs(i), i + 1, QStringLiteral("rij %1").arg(i));
    bool added = false;
    // The last argument is called while the archive runs. On its first call it adds a row with the
    // archived date, which must be neither written nor deleted.
    const TResult r = ArchiveAndDelete(dm->Taal(), site.Db(), day, Path("a.csv"), [&] {
        if (!added) {
            added = true;
            AddEntry(day, QTime(12, 0), 999, QStringLiteral("nieuw van de centrale"));
        }
    });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_TRUE(added);
    // Only the 120 rows written to the file are deleted.
    EXPECT_EQ(r.written, 120);
    EXPECT_EQ(r.deleted, 120);
    site.Db().checkForChanges();
    TTableOf<Tbl::Logboek> t(&site.Db());
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    t.first();
    EXPECT_EQ(t.value(Tbl::Logboek::Gebeurtenis).toString(), QStringLiteral("nieuw van de centrale"));
    EXPECT_FALSE(Read(Path("a.csv")).contains("nieuw van de centrale"));
}

// A file that cannot be written whole deletes nothing and leaves no half file under the name: an
// older file of that name stays as it was.
TEST_F(LogbookExportTest, AWriteThatFailsHalfWayDeletesNothingAndLeavesNoHalfFile)
{
    for (int i = 0; i < 200; ++i)
        AddEntry(day, QTime(8, 0).addSecs(i), i + 1, QStringLiteral("een tamelijk lange gebeurtenis %1").arg(i));
    const QString file = Path("archief.csv");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // An older file of the same name, which must survive both failed writes unchanged.
        old.write("vorige\r\n");
    }
    TResult archived, exported;
    {
        // The 4096-byte limit holds inside this block and makes both writes stop part way through
        // the 200 long rows.
        FileSizeLimit limit(4096);
        archived = ArchiveAndDelete(dm->Taal(), site.Db(), day, file);
        TLogbookPages pages(site.Db());
        pages.SetFilter({});
        exported = Export(dm->Taal(), pages, DefaultColumns(), file);
    }
    EXPECT_FALSE(archived.ok);
    EXPECT_FALSE(archived.error.isEmpty());
    EXPECT_EQ(archived.deleted, 0);
    EXPECT_FALSE(exported.ok);
    EXPECT_EQ(Rows(), 200);
    EXPECT_EQ(Read(file), QByteArray("vorige\r\n"));
    // Only the old file remains in the folder, so no partial or temporary file is left under any
    // name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("archief.csv")});

    // A file in a folder that does not exist also fails, and nothing is deleted.
    const TResult nowhere = ArchiveAndDelete(dm->Taal(), site.Db(), day, Path("geen/map/a.csv"));
    EXPECT_FALSE(nowhere.ok);
    EXPECT_EQ(Rows(), 200);
}

TEST_F(LogbookExportTest, TheGaugeStepsFiftyTimesAPassOrOnceForFewRows)
{
    struct Case {
        int rows;
        int steps;
    } cases[] = {{0, 0}, {1, 1}, {49, 1}, {50, 50}, {120, 60}, {1000, 50}};
    for (const Case &c : cases) {
        int steps = 0;
        TArchiveGauge gauge(c.rows, [&steps] { ++steps; });
        for (int i = 0; i < c.rows; ++i)
            gauge.Passed(i);
        EXPECT_EQ(steps, c.steps) << c.rows;
    }
}

TEST_F(LogbookExportTest, TimesShorterThanEightCharactersGetALeadingZero)
{
    EXPECT_EQ(TimeText(QTime(9, 5, 3)), QStringLiteral("09:05:03"));
    EXPECT_EQ(TimeText(QTime(19, 5, 3)), QStringLiteral("19:05:03"));
    // An invalid time gives an empty text, not a padded one.
    EXPECT_EQ(TimeText(QTime()), QString());
}

} // namespace
