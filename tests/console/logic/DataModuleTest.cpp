// The console's data module: which database it opens, its folders, its log and its filters.
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "FakeClock.h"
#include "KUV_DM.h"
#include "KuvClock.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// DEMO in the second or third argument, in any case, picks the demo alias; in the fourth argument
// it is ignored, and "DEMOS" does not count.
TEST(DataModuleTest, DemoIsTakenFromTheFirstOrSecondArgumentOnly)
{
    struct Case {
        QStringList args;
        const char *alias;
    } cases[] = {
        {{"kuv"}, "KUV"},
        {{"kuv", "DEMO"}, "KUV_DEMO"},
        {{"kuv", "x", "demo"}, "KUV_DEMO"},
        {{"kuv", "x", "y", "DEMO"}, "KUV"},
        {{"kuv", "DEMOS"}, "KUV"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TdmKuv::AliasName(c.args), QString::fromLatin1(c.alias)) << c.args.join(' ').toStdString();
}

// A last component named data, in any case and with or without a trailing slash, is swapped for
// Wav, Img and Xml spelled as shown.
TEST(DataModuleTest, FoldersStandBesideTheDataComponentInTheirOwnCase)
{
    const TdmKuv::TFolders f = TdmKuv::DeriveFolders(QStringLiteral("/srv/Kuv/Data"));
    EXPECT_EQ(f.wav, QStringLiteral("/srv/Kuv/Wav"));
    EXPECT_EQ(f.img, QStringLiteral("/srv/Kuv/Img"));
    EXPECT_EQ(f.xml, QStringLiteral("/srv/Kuv/Xml"));
    EXPECT_EQ(TdmKuv::DeriveFolders(QStringLiteral("/Home/A/DATA/")).wav, QStringLiteral("/Home/A/Wav"));
}

TEST(DataModuleTest, FoldersWithoutADataComponentAreThoseOfTheProgramFolder)
{
    // The environment's [Paths] ProgramFiles entry gives the program folder used when the path has
    // no data component.
    TempKuvEnvironment env(QStringLiteral("[Paths]\r\nProgramFiles=/opt/Kuv\r\n"));
    EXPECT_EQ(TdmKuv::DeriveFolders(QStringLiteral("/srv/database")).wav, QStringLiteral("/opt/Kuv/Wav"));
}

TEST(DataModuleTest, OpensTheDatabaseOfItsAlias)
{
    ConsoleSite site;
    TdmKuv dm({QStringLiteral("kuv")});
    ASSERT_FALSE(dm.CouldNotOpen()) << dm.OpenError().toStdString();
    EXPECT_EQ(dm.DataFolder(), site.DataDir());
    // Some views open with the module and some do not: the operator and language tables are
    // active, the logbook is not. View finds a view by its name.
    EXPECT_TRUE(dm.tblOperator->active());
    EXPECT_TRUE(dm.tblTaal->active());
    EXPECT_FALSE(dm.tblLogboek->active());
    EXPECT_EQ(dm.View(QStringLiteral("TBLSTATALRM1")), dm.tblStatAlrm1);
}

TEST(DataModuleTest, AnAliasWithoutADatabaseCannotBeOpened)
{
    ConsoleSite site;
    TdmKuv dm({QStringLiteral("kuv"), QStringLiteral("DEMO")});
    // A missing demo database is reported, and opening does not create its file.
    EXPECT_TRUE(dm.CouldNotOpen());
    EXPECT_FALSE(QFile::exists(TDatabase::fileNameIn(site.Env().DemoDataDir())));
}

TEST(DataModuleTest, ConsoleLogLineKeepsItsFieldsAndTheSecondCarriageReturn)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // Trims the outer spaces and drops only the first carriage return: "  a\rb\rc  " gives "ab\rc"
    // as field 5.
    const QString line = TdmKuv::ConsoleLogLine(QStringLiteral("  a\rb\rc  "), when);
    // The closing "\r\n" is cut before splitting into the seven fields.
    const QStringList fields = line.chopped(2).split(QLatin1Char(';'));
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields.at(0), QStringLiteral("KuvBedien"));
    EXPECT_TRUE(fields.at(3).isEmpty() && fields.at(4).isEmpty() && fields.at(6).isEmpty());
    EXPECT_EQ(fields.at(5), QStringLiteral("ab\rc"));
    EXPECT_TRUE(line.endsWith(QStringLiteral("\r\n")));
}

TEST(DataModuleTest, WriteConsoleLogAppendsAnEntryFollowedByAnEmptyLine)
{
    ConsoleSite site;
    TdmKuv dm({QStringLiteral("kuv")});
    dm.WriteConsoleLog(QStringLiteral("one"));
    dm.WriteConsoleLog(QStringLiteral("two"));
    QFile f(QDir(site.DataDir()).filePath(QStringLiteral("KUVBEDIEN.LOG")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves each line's "\r": an entry, a line of only "\r", the next entry,
    // and so on.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).endsWith(";one;\r"));
    EXPECT_EQ(lines.at(1), QByteArray("\r"));
    EXPECT_TRUE(lines.at(2).endsWith(";two;\r"));
}

TEST(DataModuleTest, NextServicemanNumberTakesTheFirstGap)
{
    struct Case {
        QList<int> numbers;
        int next;
    } cases[] = {{{}, 1}, {{1, 2, 3, 5}, 4}, {{2, 3}, 1}, {{1, 2, 3}, 4}, {{1, 4, 5}, 2}};
    for (const Case &c : cases) {
        // A fresh site per case, so the servicemen of one case do not reach the next.
        ConsoleSite site;
        for (int n : c.numbers)
            site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, n}});
        TdmKuv dm({QStringLiteral("kuv")});
        dm.tblServman->open();
        EXPECT_EQ(TdmKuv::NextServicemanNumber(*dm.tblServman), c.next);
    }
}

TEST(DataModuleTest, TwentyFourHoursIsTheLastMomentOfTheDayAndNonsenseChangesNothing)
{
    ConsoleSite site;
    site.Insert<Tbl::DNSTDAG>({{Tbl::DNSTDAG::DagindelingNummer, 2}, {Tbl::DNSTDAG::EersteLijnStop, QTime(8, 0)}});
    TdmKuv dm({QStringLiteral("kuv")});
    auto &t = *dm.tblDnstdag;
    t.open();
    t.first();
    t.edit();
    // An unparseable time returns false and leaves the field as it was.
    EXPECT_FALSE(TdmKuv::SetTimeFieldText(t, Tbl::DNSTDAG::EersteLijnStop, QStringLiteral("25:xx")));
    EXPECT_EQ(t.fieldByName(Tbl::DNSTDAG::EersteLijnStop).asTime(), QTime(8, 0));
    EXPECT_TRUE(TdmKuv::SetTimeFieldText(t, Tbl::DNSTDAG::EersteLijnStop, QStringLiteral("24:00:00")));
    t.post();
    t.refresh();
    // "24:00:00" is stored as 23:59:59.950, and it still reads so after posting and refreshing
    // from the database.
    EXPECT_EQ(t.fieldByName(Tbl::DNSTDAG::EersteLijnStop).asTime(), QTime(23, 59, 59, 950));
}

TEST(DataModuleTest, StatusListShowsTheInterfaceTextElseLocationDotAlarm)
{
    ConsoleSite site;
    site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 7}, {Tbl::Lokatie::Naam, " Gemaal "}});
    site.Insert<Tbl::Alarm>(
        {{Tbl::Alarm::Lokatiecode, 7}, {Tbl::Alarm::Alarmcode, 3}, {Tbl::Alarm::Omschrijving, "Pomp"}});
    site.Insert<Tbl::statalrm>({{Tbl::statalrm::Locatie, 7},
                                {Tbl::statalrm::Alarm, 3},
                                {Tbl::statalrm::AlarmVolgNr, 1},
                                {Tbl::statalrm::StatRec, 1}});
    site.Insert<Tbl::statalrm>({{Tbl::statalrm::Locatie, 7},
                                {Tbl::statalrm::Alarm, 3},
                                {Tbl::statalrm::AlarmVolgNr, 2},
                                {Tbl::statalrm::StatRec, 1},
                                {Tbl::statalrm::OIText, "Van buiten"}});
    site.Insert<Tbl::statalrm>({{Tbl::statalrm::Locatie, 7},
                                {Tbl::statalrm::Alarm, 3},
                                {Tbl::statalrm::AlarmVolgNr, 3},
                                {Tbl::statalrm::StatRec, 0}});
    TdmKuv dm({QStringLiteral("kuv")});
    auto &t = *dm.tblStatAlrm1;
    t.open();
    QStringList shown;
    for (t.first(); !t.eof(); t.next())
        shown << t.fieldByName(Tbl::Calc::statalrm::AlarmBericht).asString();
    // The third row, with StatRec 0, is not in this view. The first shows the trimmed location
    // name, then '.' and the alarm description; the second shows its OIText instead.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Gemaal.Pomp"), QStringLiteral("Van buiten")}));
}

TEST(DataModuleTest, LogbookNamesTheOperatorBeforeTheServiceman)
{
    ConsoleSite site;
    site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 4}, {Tbl::Servman::Naam, "Jan"}});
    site.Insert<Tbl::Operator>({{Tbl::Operator::OperatorNummer, 2}, {Tbl::Operator::Naam, "Piet"}});
    site.Insert<Tbl::Logboek>({{Tbl::Logboek::ServicemanNummer, 4},
                               {Tbl::Logboek::OperatorNummer, 0},
                               {Tbl::Logboek::Datum, QDate(2026, 1, 1)}});
    site.Insert<Tbl::Logboek>({{Tbl::Logboek::ServicemanNummer, 4},
                               {Tbl::Logboek::OperatorNummer, 2},
                               {Tbl::Logboek::Datum, QDate(2026, 1, 2)}});
    TdmKuv dm({QStringLiteral("kuv")});
    auto &t = *dm.tblLogboek;
    t.open();
    t.first();
    // Operator 0 names the serviceman after "S: "; a real operator is named after "O: ".
    EXPECT_EQ(t.fieldByName(Tbl::Calc::Logboek::OprServ).asString(), QStringLiteral("S: Jan"));
    t.next();
    EXPECT_EQ(t.fieldByName(Tbl::Calc::Logboek::OprServ).asString(), QStringLiteral("O: Piet"));
    // The range is the same single day at both ends. The filter check accepts the second row, then
    // rejects the first once the cursor moves back to it.
    dm.SetLogBoekFilter(Tbl::Logboek::Datum, QDate(2026, 1, 2), QDate(2026, 1, 2));
    EXPECT_TRUE(dm.tblLogboekFilterRecord(t));
    t.first();
    EXPECT_FALSE(dm.tblLogboekFilterRecord(t));
}

} // namespace
