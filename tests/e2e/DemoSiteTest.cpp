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

// After the Dupline walk a master's group row reports for the demo's location: the demo starts again
// with that row as it is, and does not end on the location being taken.
TEST(DemoSiteSeed, ALocationTakenByAnotherModuleKeepsItsRowAndTheDemoStarts)
{
    TempKuvEnvironment env;
    KuvProgram engine(env, QStringLiteral("kuvmeld"));
    KuvProgram tool(env, QStringLiteral("kuvdemo"));
    ASSERT_EQ(engine.Run({QStringLiteral("CHECKDB")}), 0) << engine.Output().toStdString();
    ASSERT_EQ(tool.Run({env.DataDir()}), 0) << tool.Output().toStdString();
    {
        TDatabase db(env.DataDir());
        db.open();
        TTableOf<Tbl::ND_Mod> modules(&db);
        modules.open();
        while (!modules.isEmpty()) {
            modules.first();
            modules.deleteRecord();
        }
        modules.append();
        modules.setValue(Tbl::ND_Mod::Locationcode, DemoSite::Location);
        modules.setValue(Tbl::ND_Mod::Address, 101);
        modules.setValue(Tbl::ND_Mod::Matrix, QStringLiteral("A"));
        modules.setValue(Tbl::ND_Mod::Model, 3420);
        modules.post();
        modules.close();
        db.close();
    }
    ASSERT_EQ(tool.Run({env.DataDir()}), 0) << tool.Output().toStdString();
    TDatabase db(env.DataDir());
    db.open();
    TTableOf<Tbl::ND_Mod> modules(&db);
    modules.open();
    ASSERT_EQ(modules.recordCount(), 1);
    modules.first();
    EXPECT_EQ(modules.value(Tbl::ND_Mod::Address).toInt(), 101);
}

TEST(DemoSiteSeed, ToolRefusesAMissingDatabase)
{
    TempKuvEnvironment env;
    KuvProgram tool(env, QStringLiteral("kuvdemo"));
    EXPECT_NE(tool.Run({env.DataDir()}), 0);
    EXPECT_EQ(tool.Run({}), 3);
}

} // namespace
