// The console plans, the engine calls: a serviceman made in the console's groups form and put on
// duty in its roster is the one the real engine calls for an alarm of his group, while the
// group's other members, not on the roster today, are left alone.
#include "DemoSite.h"
#include "EngineRig.h"
#include "InstSGrp.h"
#include "KUV_DM.h"
#include "OiLines.h"
#include "dienstrooster.h"
#include "tablestore/TableStore.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int kNewServiceman = 3; // the lowest free number beside the site's 1 and 2
const QString kNewPager = QStringLiteral("0612345673");

// The servicemen with a call row in the status table.
std::set<int> CalledServicemen(const QString &dataDir)
{
    std::set<int> called;
    TDatabase db(dataDir);
    db.open();
    TTableOf<Tbl::Statopr> t(&db);
    t.open();
    for (t.first(); !t.eof(); t.next())
        if (const int man = t.fieldByName(Tbl::Statopr::ServicemanNummer).asInteger(); man > 0)
            called.insert(man);
    return called;
}

// What the operator does at the console: a new serviceman with his pager in the site's group,
// then on duty from yesterday to tomorrow (so the engine's date is covered whatever its zone).
void PlanAtTheConsole()
{
    TdmKuv dm({QStringLiteral("kuv")});
    ASSERT_FALSE(dm.CouldNotOpen()) << dm.OpenError().toStdString();
    {
        TfrmInstServiceGroep groups(dm);
        groups.FormShow();
        groups.FormActivate();
        groups.btMNieuwClick();
        ASSERT_EQ(groups.ShownServiceman(), kNewServiceman);
        groups.dbeServiceManNaam->setText(QStringLiteral("Kees Jansen"));
        groups.dbeServiceManNaamExit();
        // The pager reporter's entry fields: the number to call and the sender it shows.
        groups.edRep[0]->setText(kNewPager);
        groups.edRep[1]->setText(QStringLiteral("KUV"));
        groups.edRep1Exit();
        groups.ChooseGroup(DemoSite::Group);
        ASSERT_TRUE(groups.btNaarGroep->isEnabled());
        groups.btNaarGroepClick();
        ASSERT_TRUE(groups.FormClose());
    }
    TfrmDienst roster(dm);
    const QDate today = QDate::currentDate();
    roster.SetRange(today.addDays(-1), today.addDays(1));
    roster.ClearSelection();
    roster.SelectServiceman(kNewServiceman);
    ASSERT_EQ(roster.SelectedServicemen(), QList<int>{kNewServiceman});
    roster.pmGantClick(DemoSite::AllDaySchedule);
}

TEST(DutyFromConsole, TheServicemanTheConsolePutsOnDutyIsTheOneTheEngineCalls)
{
    EngineRig rig({QStringLiteral("--ready-ms"), QStringLiteral("50")});
    ASSERT_TRUE(rig.MakeDatabase());
    {
        TDatabase db(rig.DataDir());
        db.open();
        // The site's own roster begins well ahead: today nobody of the group is on duty yet.
        ASSERT_TRUE(DemoSite::Seed(db, QDate::currentDate().addDays(100)));
    }
    ASSERT_NO_FATAL_FAILURE(PlanAtTheConsole());

    ASSERT_TRUE(rig.Start()) << rig.EngineOutput().toStdString();
    ASSERT_TRUE(rig.WaitUntil([&] { return rig.EngineLog().contains(QStringLiteral("init ready")); }, 40000));
    const int before = int(rig.SimLines().size());
    ASSERT_EQ(rig.SendOi(OiLines::FieldAlarmLine(
                  {QString::number(DemoSite::Location), QString::number(DemoSite::UrgentAlarm), QStringLiteral("A")})),
              QStringLiteral("OK"));
    const int rep = rig.WaitForSimLine(QStringLiteral("< QX REP "), before, 60000);
    ASSERT_GE(rep, 0) << rig.SimLines().join('\n').toStdString() << "\n--- KUVMELD.LOG\n"
                      << rig.EngineLog().right(6000).toStdString();
    const QString call = rig.SimLines()[rep];
    EXPECT_TRUE(call.contains(kNewPager)) << call.toStdString();
    EXPECT_EQ(CalledServicemen(rig.DataDir()), std::set<int>{kNewServiceman});
    EXPECT_TRUE(rig.Stop());
}

} // namespace
