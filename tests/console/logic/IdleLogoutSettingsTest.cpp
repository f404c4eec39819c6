// Option 25 as the console keeps it: rows a new site lacks are made when first stored, a row another
// program made or changed since it was read is not overwritten, and typed minutes are judged whole.
#include "IdleLogoutSettings.h"

#include "ConsoleSite.h"
#include "OptionCatalogue.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

using OC = OptionCatalogue;

class IdleLogoutSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { db.open(); }
    std::optional<int> Stored(int field)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Optie> t(&site.Db());
        t.open();
        if (!t.findKey({OC::IdleLogout, field}))
            return std::nullopt;
        return t.value(Tbl::Optie::DataVeldNummeriek).toInt();
    }

    ConsoleSite site;
    TDatabase db{site.DataDir()}; // the console's own connection
};

TEST_F(IdleLogoutSettingsTest, ANewSiteGetsItsRowsWhenTheyAreFirstStored)
{
    TIdleLogoutRows rows = IdleLogoutSettings::Read(db);
    ASSERT_FALSE(rows.on || rows.minutes || rows.resetPanels);
    // Switched on, the minutes shown come along: a switch without minutes would stay off.
    rows = IdleLogoutSettings::Switch(db, rows, true, 5);
    EXPECT_EQ(Stored(OC::IdleOn), 1);
    EXPECT_EQ(Stored(OC::IdleMinutes), 5);
    EXPECT_FALSE(Stored(OC::IdleResetPanels));
    rows.minutes = IdleLogoutSettings::Store(db, OC::IdleMinutes, rows.minutes, 12);
    EXPECT_EQ(Stored(OC::IdleMinutes), 12);
    // Switched off, the minutes stay for the next time.
    rows = IdleLogoutSettings::Switch(db, rows, false, 99);
    EXPECT_EQ(Stored(OC::IdleOn), 0);
    EXPECT_EQ(Stored(OC::IdleMinutes), 12);
    const TIdleLogoutRows again = IdleLogoutSettings::Read(db);
    EXPECT_EQ(IdleLogoutSettings::Number(again.on), 0);
    EXPECT_EQ(IdleLogoutSettings::Number(again.minutes), 12);
}

// Two consoles with the account form open: the second one's value is refused, not written over the
// first's unseen, whether the first made the row or changed it.
TEST_F(IdleLogoutSettingsTest, ARowAnotherProgramMadeOrChangedSinceItWasReadIsNotOverwritten)
{
    const TIdleLogoutRows before = IdleLogoutSettings::Read(db);
    site.SetOption(25, 2, 30);
    EXPECT_THROW(IdleLogoutSettings::Store(db, OC::IdleMinutes, before.minutes, 12), ERowChanged);
    EXPECT_THROW(IdleLogoutSettings::Switch(db, before, true, 12), ERowChanged);
    EXPECT_EQ(Stored(OC::IdleMinutes), 30);
    EXPECT_FALSE(Stored(OC::IdleOn)); // the switch and its minutes are one write
    const TIdleLogoutRows read = IdleLogoutSettings::Read(db);
    site.SetOption(25, 2, 40);
    EXPECT_THROW(IdleLogoutSettings::Store(db, OC::IdleMinutes, read.minutes, 12), ERowChanged);
    QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from Optie where OptieNummer = 25"));
    EXPECT_THROW(IdleLogoutSettings::Store(db, OC::IdleMinutes, read.minutes, 12), ERowGone);
    EXPECT_FALSE(Stored(OC::IdleMinutes));
}

TEST_F(IdleLogoutSettingsTest, TypedMinutesAreAWholeNumberFromOneTo999)
{
    const struct {
        const char *typed;
        std::optional<int> minutes;
    } cases[] = {
        {"1", 1},
        {"999", 999},
        {" 12 ", 12},
        {"0", std::nullopt},
        {"1000", std::nullopt},
        {"-5", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"12.5", std::nullopt},
        {"5x", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IdleLogoutSettings::ParseMinutes(QString::fromLatin1(c.typed)), c.minutes) << c.typed;
    EXPECT_EQ(IdleLogoutSettings::ClampMinutes(5000), 999);
    EXPECT_EQ(IdleLogoutSettings::ClampMinutes(-3), 1);
}

} // namespace
