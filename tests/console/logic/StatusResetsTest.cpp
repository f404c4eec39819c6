// The operator's resets of the live alarm status: one finished row, or all rows but those the
// engine still keeps, in one write.
#include "StatusResets.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"

#include <gtest/gtest.h>

namespace {

using St = Tbl::statalrm;

class StatusResetsTest : public ::testing::Test {
protected:
    // Rows 1..5: running, running with a record, finished with a record, finished without one,
    // and a later state.
    void SetUp() override
    {
        const struct {
            int statMeld, statRec;
        } rows[] = {{1, 0}, {1, 3}, {2, 3}, {2, 0}, {4, 3}};
        for (const auto &r : rows)
            site.Insert<St>({{St::StatMeld, r.statMeld},
                             {St::StatRec, r.statRec},
                             {St::Locatie, 12},
                             {St::Alarm, 1},
                             {St::Datum, QDate(2026, 3, 2)}});
        status.open();
    }
    // "record:statRec" of every row, by record.
    QStringList Rows()
    {
        site.Db().checkForChanges();
        TTableOf<St> t(&site.Db());
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << QStringLiteral("%1:%2").arg(t.value(St::Record).toInt()).arg(t.value(St::StatRec).toInt());
        return rows;
    }

    ConsoleSite site;
    TStatAlrmView status{&site.Db()};
};

TEST_F(StatusResetsTest, OnlyAFinishedCallOutMayBeReset)
{
    for (int statMeld : {-1, 0, 1})
        EXPECT_FALSE(TStatusResets::MayReset(statMeld)) << statMeld;
    for (int statMeld : {2, 3, 4})
        EXPECT_TRUE(TStatusResets::MayReset(statMeld)) << statMeld;
}

TEST_F(StatusResetsTest, AResetClearsTheRecordStatusOfThatRowOnly)
{
    EXPECT_TRUE(TStatusResets::ResetRow(status, 3));
    EXPECT_EQ(Rows(),
              (QStringList{QStringLiteral("1:0"), QStringLiteral("2:3"), QStringLiteral("3:0"), QStringLiteral("4:0"),
                           QStringLiteral("5:3")}));
}

TEST_F(StatusResetsTest, ARowTheEngineClearedMeanwhileIsNotReset)
{
    {
        TTableOf<St> engine(&site.Db());
        engine.open();
        ASSERT_TRUE(engine.findKey({3}));
        engine.deleteRecord();
    }
    EXPECT_FALSE(TStatusResets::ResetRow(status, 3));
    EXPECT_EQ(Rows().size(), 4);
}

TEST_F(StatusResetsTest, ARefusedResetLeavesTheRowAsItWas)
{
    {
        InjectedFault fault(site.Db(), St::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(TStatusResets::ResetRow(status, 3), EDBEngineError);
    }
    EXPECT_EQ(status.state(), DataSetState::Browse);
    EXPECT_EQ(Rows().at(2), QStringLiteral("3:3"));
}

TEST_F(StatusResetsTest, ResetAllKeepsOnlyTheRowsTheEngineStillHolds)
{
    // Running with a record and finished with a record stay; the rest go.
    EXPECT_EQ(TStatusResets::ResetAll(status), 3);
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("2:3"), QStringLiteral("3:3")}));
}

TEST_F(StatusResetsTest, AResetAllThatFailsHalfwayLeavesEveryRow)
{
    const QStringList before = Rows();
    {
        InjectedFault fault(site.Db(), St::Table.FileName(), QStringLiteral("DELETE"),
                            QStringLiteral("OLD.%1 = 5").arg(St::Record.Name()));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(TStatusResets::ResetAll(status), EDBEngineError);
        EXPECT_EQ(fault.Hits(), 1);
    }
    EXPECT_FALSE(site.Db().inTransaction());
    EXPECT_EQ(Rows(), before);
}

} // namespace
