// The console's texts by number.
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "KUV_DM.h"

#include "tablestore/TableStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
        if (t.locate(Tbl::Keys({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}), {18, 1}))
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

} // namespace
