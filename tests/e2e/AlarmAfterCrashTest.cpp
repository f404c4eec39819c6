// An "OK" on the open interface means the alarm is on disk: the engine killed right after it
// (with the gateway it started, as a power cut would) finds the alarm at its next start and calls
// it out.
#include "DemoSite.h"
#include "EngineRig.h"
#include "KuvTables.h"
#include "OiLines.h"
#include "TypedTables.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// The status rows of the site's urgent alarm: the master row's count and the call rows'.
struct AlarmRows {
    int masters = 0;
    int calls = 0;
};

AlarmRows ReadAlarmRows(const QString &dataDir)
{
    AlarmRows r;
    TDatabase db(dataDir);
    db.open();
    TTableOf<Tbl::Statopr> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        if (t.fieldByName(Tbl::Statopr::Lokatiecode).asInteger() != DemoSite::Location ||
            t.fieldByName(Tbl::Statopr::Alarmcode).asInteger() != DemoSite::UrgentAlarm)
            continue;
        (t.fieldByName(Tbl::Statopr::ServicemanNummer).asInteger() == 0 ? r.masters : r.calls)++;
    }
    return r;
}

TEST(AlarmAfterCrash, AnAlarmAnsweredOkSurvivesAKillAndIsCalledOutAfterTheRestart)
{
    EngineRig rig({QStringLiteral("--ready-ms"), QStringLiteral("50")});
    ASSERT_TRUE(rig.MakeDatabase());
    {
        TDatabase db(rig.DataDir());
        db.open();
        // From yesterday, so that the engine's local date is on the roster whatever its zone.
        ASSERT_TRUE(DemoSite::Seed(db, QDate::currentDate().addDays(-1)));
    }
    ASSERT_TRUE(rig.Start()) << rig.EngineOutput().toStdString();
    // A site at work: the gateway runs and the device is programmed when the power goes.
    ASSERT_TRUE(rig.WaitUntil([&] { return rig.EngineLog().contains(QStringLiteral("init ready")); }, 40000));
    ASSERT_EQ(rig.SendOi(OiLines::FieldAlarmLine(
                  {QString::number(DemoSite::Location), QString::number(DemoSite::UrgentAlarm), QStringLiteral("A")})),
              QStringLiteral("OK"));
    ASSERT_TRUE(rig.Crash());

    const AlarmRows onDisk = ReadAlarmRows(rig.DataDir());
    EXPECT_EQ(onDisk.masters, 1);

    const int before = int(rig.SimLines().size());
    ASSERT_TRUE(rig.Start()) << rig.EngineOutput().toStdString();
    const int rep = rig.WaitForSimLine(QStringLiteral("< QX REP "), before, 60000);
    ASSERT_GE(rep, 0) << rig.SimLines().join('\n').toStdString() << "\n--- KUVMELD.LOG\n"
                      << rig.EngineLog().right(6000).toStdString();
    EXPECT_TRUE(rig.SimLines()[rep].contains(QStringLiteral("0612345671"))) << rig.SimLines()[rep].toStdString();
    EXPECT_TRUE(rig.Stop());
    const AlarmRows after = ReadAlarmRows(rig.DataDir());
    EXPECT_EQ(after.masters, 1); // taken up once, not twice
    EXPECT_GE(after.calls, 1);
}

} // namespace
