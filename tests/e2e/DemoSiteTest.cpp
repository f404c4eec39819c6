// The demo site: written once into the engine's new database, never twice, with the duty roster
// carried forward on every later start.
#include "DemoSite.h"
#include "KuvProgram.h"
#include "KuvTables.h"
#include "TempKuvEnvironment.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

template <class Table>
int DemoRows(const QString &dataDir)
{
    TDatabase db(dataDir);
    db.open();
    TTableOf<Table> t(&db);
    t.open();
    const int n = t.recordCount();
    t.close();
    return n;
}

TEST(DemoSiteSeed, ToolSeedsANewDatabaseOnceAndCarriesTheRosterForward)
{
    TempKuvEnvironment env;
    KuvProgram engine(env, QStringLiteral("kuvmeld"));
    KuvProgram tool(env, QStringLiteral("kuvdemo"));
    ASSERT_EQ(engine.Run({QStringLiteral("CHECKDB")}), 0) << engine.Output().toStdString();
    const int alarmsBefore = DemoRows<Tbl::Alarm>(env.DataDir());

    ASSERT_EQ(tool.Run({env.DataDir()}), 0) << tool.Output().toStdString();
    EXPECT_TRUE(tool.Output().contains(QStringLiteral("written"))) << tool.Output().toStdString();
    EXPECT_EQ(DemoRows<Tbl::Alarm>(env.DataDir()), alarmsBefore + 3);
    EXPECT_EQ(DemoRows<Tbl::Servman>(env.DataDir()), 2);
    EXPECT_EQ(DemoRows<Tbl::DNSTKAL>(env.DataDir()), 2 * DemoSite::RosterDays);
    EXPECT_EQ(DemoRows<Tbl::ND_Mod>(env.DataDir()), 1);
    // The engine made the open interface settings with the database; the site takes them.
    EXPECT_EQ(DemoRows<Tbl::dde>(env.DataDir()), 1);

    ASSERT_EQ(tool.Run({env.DataDir()}), 0);
    EXPECT_TRUE(tool.Output().contains(QStringLiteral("present"))) << tool.Output().toStdString();
    EXPECT_EQ(DemoRows<Tbl::Alarm>(env.DataDir()), alarmsBefore + 3);
    EXPECT_EQ(DemoRows<Tbl::Servman>(env.DataDir()), 2);
    EXPECT_EQ(DemoRows<Tbl::DNSTKAL>(env.DataDir()), 2 * DemoSite::RosterDays);

    // Three days later the week is made whole again; nothing else is written.
    TDatabase db(env.DataDir());
    db.open();
    EXPECT_FALSE(DemoSite::Seed(db, QDate::currentDate().addDays(3)));
    db.close();
    EXPECT_EQ(DemoRows<Tbl::DNSTKAL>(env.DataDir()), 2 * (DemoSite::RosterDays + 3));
}

TEST(DemoSiteSeed, ToolRefusesAMissingDatabase)
{
    TempKuvEnvironment env;
    KuvProgram tool(env, QStringLiteral("kuvdemo"));
    EXPECT_NE(tool.Run({env.DataDir()}), 0);
    EXPECT_EQ(tool.Run({}), 3);
}

} // namespace
