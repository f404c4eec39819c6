// The console's texts by number.
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "KUV_DM.h"
#include "TaalSeed.h"

#include "tablestore/TableStore.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class TaalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TTableOf<Tbl::Taal> t(&site.Db());
        t.open();
        t.emptyTable();
        site.Insert<Tbl::Taal>({{Tbl::Taal::TextNummer, 1}, {Tbl::Taal::Dutch, "Ja"}, {Tbl::Taal::English, "Yes"}});
        site.Insert<Tbl::Taal>({{Tbl::Taal::TextNummer, 2}, {Tbl::Taal::Dutch, "Alleen"}});
        site.Insert<Tbl::Taal>(
            {{Tbl::Taal::TextNummer, 3}, {Tbl::Taal::Dutch, "<IsLeeg>"}, {Tbl::Taal::English, "<IsLeeg>"}});
    }
    ConsoleSite site;
};

TEST_F(TaalTest, OptionEighteenChoosesTheLanguage)
{
    struct Case {
        int option; // -1: no row
        const char *text;
    } cases[] = {{1, "Yes"}, {0, "Ja"}, {2, "Ja"}, {-1, "Ja"}, {257, "Yes"}};
    for (const Case &c : cases) {
        TTableOf<Tbl::Optie> t(&site.Db());
        t.open();
        if (t.locate({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {18, 1}))
            t.deleteRecord();
        t.close();
        if (c.option >= 0)
            site.SetOption(18, 1, c.option);
        TdmKuv dm({QStringLiteral("kuv")});
        EXPECT_EQ(dm.Taal().TaalTekst(1), QString::fromLatin1(c.text)) << c.option;
    }
}

TEST_F(TaalTest, MissingOrEmptyTextsReadAsTheirNumber)
{
    site.SetOption(18, 1, 1);
    TdmKuv dm({QStringLiteral("kuv")});
    EXPECT_EQ(dm.Taal().TaalTekst(2), QStringLiteral("2 not found"));
    EXPECT_EQ(dm.Taal().TaalTekst(1234), QStringLiteral("1234 not found"));
    EXPECT_EQ(dm.Taal().TaalTekst(3), QString());
    dm.Taal().SetLanguage(0);
    EXPECT_EQ(dm.Taal().TaalTekst(2), QStringLiteral("Alleen"));
}

TEST_F(TaalTest, AMissingLanguageRowIsLookedForAgain)
{
    TdmKuv dm({QStringLiteral("kuv")});
    EXPECT_EQ(dm.Taal().TaalTekst(1), QStringLiteral("Ja"));
    site.SetOption(18, 1, 1);
    dm.Database().checkForChanges(); // as when the event loop runs between two captions
    EXPECT_EQ(dm.Taal().TaalTekst(1), QStringLiteral("Yes"));
}

// Failures of the table store and of an export are told in the console's language, naming the
// table or the file; the store's own English words are not shown.
TEST(TaalFailures, StoreAndExportFailuresAreToldInTheConsolesLanguage)
{
    ConsoleSite site;
    TdmKuv dm({QStringLiteral("kuv")});
    TTaal &taal = dm.Taal();
    EXPECT_EQ(taal.StoreError(
                  EDBEngineError(DbErr::locked, QStringLiteral("database is locked"), QStringLiteral("Optie.DB"))),
              QStringLiteral("De database is in gebruik door een ander programma; probeer het zo opnieuw."));
    EXPECT_EQ(taal.StoreError(
                  EDBEngineError(DbErr::sqlError, QStringLiteral("disk I/O error"), QStringLiteral("Logboek.DB"))),
              QStringLiteral("De tabel Logboek.DB kan niet worden gelezen of geschreven (fout 11014)."));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("geen/export.csv"));
    const QString there = dir.filePath(QStringLiteral("export.csv"));
    EXPECT_EQ(
        taal.ExportFailed(missing),
        QStringLiteral("De export is mislukt: het bestand %1 kan niet worden geschreven.\nDe map %2 bestaat niet.")
            .arg(missing, dir.filePath(QStringLiteral("geen"))));
    EXPECT_EQ(taal.ExportFailed(there),
              QStringLiteral("De export is mislukt: het bestand %1 kan niet worden geschreven.\n"
                             "Het schrijven is halverwege mislukt (is de schijf vol?).")
                  .arg(there));
    taal.SetLanguage(1);
    EXPECT_EQ(taal.ExportFailed(missing),
              QStringLiteral("The export failed: the file %1 cannot be written.\nThe folder %2 does not exist.")
                  .arg(missing, dir.filePath(QStringLiteral("geen"))));
    // Before there is a database to read the language from, the console speaks Dutch.
    EXPECT_EQ(TaalTekstZonderDatabase(1144), QStringLiteral("De database kan niet worden geopend."));
}

// The texts the console's forms show by name have their row in both languages, short enough for
// the table's fields (a longer one is cut off, and its "%1" with it), and a message filled in with
// arguments takes the same ones in either language (a missing "%2" in one of them would leave an
// argument out, or the "%2" itself, on the screen).
TEST(ConsoleTexts, EveryNamedMessageHasBothLanguagesWithTheSamePlaceholders)
{
    struct Case {
        int number;
        int placeholders;
    } cases[] = {
        {TextNr::kMailIntervalTooLong, 2},
        {TextNr::kMailerFolderMissing, 0},
        {TextNr::kDailyReportNoProfile, 0},
        {TextNr::kMailIntervalStoredAsZero, 1},
        {TextNr::kChannelTextRefused, 1},
        {TextNr::kFolderNotMade, 2},
        {TextNr::kProfileNeedsName, 0},
        {TextNr::kPronunciationTooLong, 3},
        {TextNr::kPronunciationNeedsWord, 0},
        {TextNr::kPronunciationNotStored, 1},
        {TextNr::kArchiveUpTo, 2},
        {TextNr::kMemo, 0},
        {TextNr::kRosterEdit, 0},
        {TextNr::kMenuFile, 0},
    };
    constexpr int kTextFieldSize = 80; // Taal.DB's Dutch and English fields
    const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    const auto placeholders = [&](const QString &text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        found.sort();
        found.removeDuplicates();
        return found;
    };
    for (const Case &c : cases) {
        const auto row = std::find_if(TaalTexts().begin(), TaalTexts().end(),
                                      [&](const TaalText &t) { return t.number == c.number; });
        ASSERT_NE(row, TaalTexts().end()) << c.number;
        EXPECT_FALSE(row->dutch.isEmpty()) << c.number;
        EXPECT_FALSE(row->english.isEmpty()) << c.number;
        EXPECT_LE(row->dutch.size(), kTextFieldSize) << c.number;
        EXPECT_LE(row->english.size(), kTextFieldSize) << c.number;
        EXPECT_EQ(placeholders(row->dutch).size(), c.placeholders) << c.number;
        EXPECT_EQ(placeholders(row->dutch), placeholders(row->english)) << c.number;
    }
}

// Every name the console gives a text stands for a row of the language table with words in both
// languages: a name with a wrong or missing number shows the person a bare number on a form or in
// an export instead of its caption. The names are read from their headers, so a new one is checked
// without being listed here.
TEST(ConsoleTexts, EveryNameHasATextInBothLanguages)
{
    static const QRegularExpression name(QStringLiteral(R"(constexpr\s+int\s+(k\w+)\s*=\s*(\d+)\s*;)"));
    int names = 0;
    for (const char *header : {KUV_SOURCE_DIR "/Software/console/logic/ConsoleTexts.h",
                               KUV_SOURCE_DIR "/Software/KUVPACKAGE/Components/TextNumbers.h"}) {
        QFile f(QString::fromUtf8(header));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << header;
        const QString source = QString::fromUtf8(f.readAll());
        for (auto m = name.globalMatch(source); m.hasNext(); ++names) {
            const QRegularExpressionMatch match = m.next();
            const int number = match.captured(2).toInt();
            const auto row = std::find_if(TaalTexts().begin(), TaalTexts().end(),
                                          [&](const TaalText &t) { return t.number == number; });
            ASSERT_NE(row, TaalTexts().end()) << qPrintable(match.captured(1)) << " = " << number;
            EXPECT_FALSE(row->dutch.trimmed().isEmpty()) << qPrintable(match.captured(1));
            EXPECT_FALSE(row->english.trimmed().isEmpty()) << qPrintable(match.captured(1));
        }
    }
    // A scan that finds no names would pass for the wrong reason.
    EXPECT_GE(names, 100);
}

} // namespace
