// Rows of Optie.DB kept as a form read them: a setting is written back only while its row holds what
// was read, and a row the form found missing is added.
#include "OptieRows.h"
#include "ConsoleSite.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

class OptieRowsTest : public ::testing::Test {
protected:
    void SetUp() override { db.open(); }
    // The row (numeric, alpha) as another program sees it; nothing when it is missing.
    std::optional<TOptieRow> Stored(int option, int field)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Optie> t(&site.Db());
        t.open();
        if (!t.findKey({option, field}))
            return std::nullopt;
        return TOptieRow::Read(t);
    }
    void OtherProgram(const QString &sql) { ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(sql)); }

    ConsoleSite site;
    TDatabase db{site.DataDir()}; // the form's own connection
    TOptieRows rows;
};

TEST_F(OptieRowsTest, ARowAsReadIsWrittenAndAMissingOneAdded)
{
    site.SetOption(16, 1, 0);
    rows.Read(db, {{16, 1}, {16, 2}});
    rows.Write(db, {16, 1}, {1, QStringLiteral("lpt2:")});
    rows.Write(db, {16, 2}, {1, {}});
    ASSERT_TRUE(Stored(16, 1));
    EXPECT_EQ(Stored(16, 1)->dataVeldNummeriek, 1);
    EXPECT_EQ(Stored(16, 1)->dataVeldAlpha, QStringLiteral("lpt2:"));
    ASSERT_TRUE(Stored(16, 2));
    EXPECT_EQ(Stored(16, 2)->dataVeldNummeriek, 1);
    // What was written is what was read: the next write goes through, keeping the other column.
    rows.Write(db, {16, 1}, {0, {}});
    EXPECT_EQ(Stored(16, 1)->dataVeldNummeriek, 0);
    EXPECT_EQ(Stored(16, 1)->dataVeldAlpha, QStringLiteral("lpt2:"));
}

TEST_F(OptieRowsTest, ARowAnotherProgramChangedDeletedOrAddedSinceItWasReadIsNotWritten)
{
    struct Case {
        const char *what;
        bool presentWhenRead;
        QString sql;
        bool gone;
        std::optional<int> after;
    } cases[] = {
        {"changed", true, QStringLiteral("update Optie set DataVeldNummeriek = 7 where OptieNummer = 22"), false, 7},
        {"deleted", true, QStringLiteral("delete from Optie where OptieNummer = 22"), true, std::nullopt},
        {"added", false,
         QStringLiteral("insert into Optie (OptieNummer, VeldNummer, DataVeldNummeriek) values (22, 2, 7)"), false, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OtherProgram(QStringLiteral("delete from Optie"));
        if (c.presentWhenRead)
            site.SetOption(22, 2, 5);
        TOptieRows form;
        form.Read(db, {{22, 2}});
        OtherProgram(c.sql);
        if (c.gone)
            EXPECT_THROW(form.Write(db, {22, 2}, {15, {}}), ERowGone);
        else
            EXPECT_THROW(form.Write(db, {22, 2}, {15, {}}), ERowChanged);
        EXPECT_THROW(form.Verify(db, {22, 2}), ERowNotAsShown);
        const auto stored = Stored(22, 2);
        EXPECT_EQ(stored ? stored->dataVeldNummeriek : std::nullopt, c.after);
        // Ensure leaves another program's row alone and adds a missing one.
        form.Ensure(db, {22, 2}, {15, {}});
        EXPECT_EQ(Stored(22, 2)->dataVeldNummeriek, c.after.value_or(15));
    }
}

TEST_F(OptieRowsTest, AMissingRowAnotherProgramAddedWithTheSameValueIsTakenAsIs)
{
    rows.Read(db, {{21, 1}});
    site.SetOption(21, 1, 1);
    rows.Write(db, {21, 1}, {1, {}});
    EXPECT_EQ(Stored(21, 1)->dataVeldNummeriek, 1);
    rows.Verify(db, {21, 1});
}

} // namespace
