// The console's texts by number.
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "KUV_DM.h"

#include <gtest/gtest.h>

namespace {

class TaalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TTable t(&site.Db(), QStringLiteral("Taal"));
        t.open();
        t.emptyTable();
        site.Insert(QStringLiteral("Taal"), {{"TextNummer", 1}, {"Dutch", "Ja"}, {"English", "Yes"}});
        site.Insert(QStringLiteral("Taal"), {{"TextNummer", 2}, {"Dutch", "Alleen"}});
        site.Insert(QStringLiteral("Taal"), {{"TextNummer", 3}, {"Dutch", "<IsLeeg>"}, {"English", "<IsLeeg>"}});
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
        TTable t(&site.Db(), QStringLiteral("Optie"));
        t.open();
        if (t.locate(QStringLiteral("OptieNummer;VeldNummer"), {18, 1}))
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

} // namespace
