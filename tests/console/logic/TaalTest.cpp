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

} // namespace
