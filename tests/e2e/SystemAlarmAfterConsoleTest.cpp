// The engine's own faults after the console has started beside it: the console's start-up repair
// finds the system location that the database was made with, keeps the system alarms, and a fault
// the engine finds afterwards is called out like any alarm.
#include "DemoSite.h"
#include "EngineRig.h"
#include "SchemaTables.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

constexpr int kSystemLocation = 9999;
constexpr int kWatchdogTwoFault = 12; // "OI Watchdog 2 timeout", also raised on a collision
// The console's repair walks the alarms in the order they were made and deletes an alarm of a
// location that does not exist; one made last is deleted only after every other was judged.
constexpr int kMissingLocation = 10000;

// The rows of the field's table whose field holds value (and, with a second field, that one value2).
template <class Table>
int Count(const QString &dataDir, TTableField<Table> field, int value, std::optional<TTableField<Table>> field2 = {},
          int value2 = 0)
{
    TDatabase db(dataDir);
    db.open();
    TTableOf<Table> t(&db);
    TFilterOf<Table> filter = Tbl::Eq(field, value);
    if (field2)
        filter = filter && Tbl::Eq(*field2, value2);
    t.setFilter(filter);
    t.setFiltered(true);
    t.open();
    return t.recordCount();
}

template <class Table>
void Edit(const QString &dataDir, typename TTableOf<Table>::Fields keyFields, const QVariantList &key,
          const TFieldValues<Table> &values)
{
    TDatabase db(dataDir);
    db.open();
    TTableOf<Table> t(&db);
    t.open();
    ASSERT_TRUE(t.locate(keyFields, key));
    t.edit();
    for (const TFieldValue<Table> &v : values)
        t.setValue(v.field, v.value);
    t.post();
}

TEST(SystemAlarmAfterConsole, AWatchdogFaultFoundAfterTheConsoleStartedIsCalledOut)
{
    EngineRig rig({QStringLiteral("--ready-ms"), QStringLiteral("50")});
    ASSERT_TRUE(rig.MakeDatabase());
    const QString data = rig.DataDir();
    // Made with the database, before the engine ever ran.
    ASSERT_EQ(Count<Tbl::Lokatie>(data, Tbl::Lokatie::Lokatiecode, 9999), 1);
    {
        TDatabase db(data);
        db.open();
        ASSERT_TRUE(DemoSite::Seed(db, QDate::currentDate().addDays(-1)));
    }
    ASSERT_TRUE(rig.Start()) << rig.EngineOutput().toStdString();
    ASSERT_TRUE(rig.WaitUntil([&] { return rig.EngineLog().contains(QStringLiteral("init ready")); }, 40000))
        << rig.EngineLog().toStdString();
    const int systemAlarms = Count<Tbl::Alarm>(data, Tbl::Alarm::Lokatiecode, 9999);
    ASSERT_EQ(systemAlarms, 61);
    // The site calls its servicemen for a watchdog fault of client 2, as its operator set it.
    ASSERT_NO_FATAL_FAILURE(
        Edit<Tbl::Alarm>(data, {Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {kSystemLocation, kWatchdogTwoFault},
                         {{Tbl::Alarm::ServicegroepNummer, DemoSite::Group}, {Tbl::Alarm::Oproep, 2}}));

    {
        TDatabase db(data);
        db.open();
        InsertRow<Tbl::Alarm>(db, {{Tbl::Alarm::Lokatiecode, kMissingLocation}, {Tbl::Alarm::Alarmcode, 1}});
    }
    KuvProgram console(rig.Environment(), QStringLiteral("kuv"));
    console.Start({});
    ASSERT_TRUE(rig.WaitUntil([&] { return Count<Tbl::Alarm>(data, Tbl::Alarm::Lokatiecode, 10000) == 0; }, 60000))
        << console.Output().toStdString();
    EXPECT_EQ(Count<Tbl::Alarm>(data, Tbl::Alarm::Lokatiecode, 9999), systemAlarms);
    EXPECT_EQ(Count<Tbl::Lokatie>(data, Tbl::Lokatie::Lokatiecode, 9999), 1);

    // Kicks of watchdog 2 less than 35 s apart: the fifth is a collision, a fault of client 2.
    const int before = int(rig.SimLines().size());
    for (int kick = 0; kick < 5; ++kick)
        ASSERT_EQ(rig.SendOi(QStringLiteral("[KUV WD 09 2]")), QStringLiteral("OK"));
    const int rep = rig.WaitForSimLine(QStringLiteral("< QX REP "), before, 60000);
    ASSERT_GE(rep, 0) << rig.SimLines().join('\n').toStdString() << "\n--- KUVMELD.LOG\n"
                      << rig.EngineLog().right(6000).toStdString();
    const QString log = rig.EngineLog();
    EXPECT_TRUE(log.contains(QStringLiteral("OI watchdog collision, id:2")));
    EXPECT_FALSE(log.contains(QStringLiteral("alarm unknown"))) << log.right(6000).toStdString();
    EXPECT_GE(Count<Tbl::Statopr>(data, Tbl::Statopr::Lokatiecode, 9999, Tbl::Statopr::Alarmcode, 12), 1);

    console.Signal(SIGTERM);
    EXPECT_TRUE(console.WaitForExit());
    EXPECT_TRUE(rig.Stop());
}

} // namespace
