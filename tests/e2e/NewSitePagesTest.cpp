// A new site set up through the console alone pages a serviceman: the database the engine makes,
// then the console's forms for a service group with a serviceman on a shipped pager reporter, a
// location with an urgent alarm, a day schedule, his duty and the channel; the real engine then
// dials his pager through the device for an alarm sent over the open interface.
#include "BedienTaal.h"
#include "ComOptie.h"
#include "EngineRig.h"
#include "InstLok.h"
#include "InstSGrp.h"
#include "KUV_DM.h"
#include "OiLines.h"
#include "RadioGroup.h"
#include "RosterColours.h"
#include "ScriptedDialogs.h"
#include "dienstrooster.h"
#include "frmNdagin.h"
#include "tablestore/TableStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {

constexpr int kPagerReporter = 2; // "Textbuzzer", a text pager the database was made with
constexpr int kServiceman = 1; // the first serviceman of a new site
constexpr int kLocation = 7;
constexpr int kAlarm = 1;
constexpr int kChannel = 1;
const QString kPager = QStringLiteral("0612345699");
const QString kSender = QStringLiteral("4321");

// What an operator does at the console of a site whose database was just made.
void SetUpAtTheConsole()
{
    ScriptedDialogs dialogs; // no question of the forms is left to a person
    TdmKuv dm({QStringLiteral("kuv")});
    ASSERT_FALSE(dm.CouldNotOpen()) << dm.OpenError().toStdString();
    int group = 0;
    {
        TfrmInstServiceGroep groups(dm);
        groups.FormShow();
        groups.FormActivate();
        // The form offers every reporter the database was made with (speech over GSM and the test
        // interface come with the engine's first start).
        for (const char *name :
             {"SemaDigit", "Textbuzzer", "Maxer", "SemaScript", "Catch", "TravelText", "SMS (KPN)", "Spraak (PSTN)"})
            EXPECT_GE(groups.dbluMeldenNaar->findText(QString::fromLatin1(name)), 0) << name;
        // A new group is made once it has its name.
        groups.btGNieuwClick();
        groups.dbeServiceGroepNaam->setText(QStringLiteral("Storingsdienst"));
        groups.dbeServiceGroepNaamExit();
        group = groups.CurrentGroup();
        ASSERT_GT(group, 0);
        groups.btMNieuwClick();
        ASSERT_EQ(groups.ShownServiceman(), kServiceman);
        groups.dbeServiceManNaam->setText(QStringLiteral("Anna Smit"));
        groups.dbeServiceManNaamExit();
        const int pager = groups.dbluMeldenNaar->findData(kPagerReporter);
        ASSERT_GE(pager, 0);
        groups.dbluMeldenNaar->setCurrentIndex(pager);
        groups.dbluMeldenNaarCloseUp();
        // The pager's entry fields: the number to dial and the sender it shows.
        ASSERT_FALSE(groups.edRep[0]->isHidden());
        ASSERT_FALSE(groups.edRep[1]->isHidden());
        EXPECT_TRUE(groups.edRep[2]->isHidden());
        EXPECT_EQ(groups.lblRep[0]->text(), dm.Taal().TaalTekst(298));
        EXPECT_EQ(groups.lblRep[1]->text(), dm.Taal().TaalTekst(372));
        groups.edRep[0]->setText(kPager);
        groups.edRep1Exit();
        groups.edRep[1]->setText(kSender);
        groups.edRep2Exit();
        ASSERT_TRUE(groups.btNaarGroep->isEnabled());
        groups.btNaarGroepClick();
        ASSERT_TRUE(groups.FormClose());
    }
    {
        TfrmInstLokaties locations(dm, nullptr, false);
        locations.FormShow();
        locations.btNieuwClick();
        locations.dbeLokatiecode->setText(QStringLiteral("%1").arg(kLocation, 4, 10, QLatin1Char('0')));
        locations.dbeLokatiecodeExit();
        locations.dbeLokatie->setText(QStringLiteral("Gemaal Oost"));
        locations.dbeLokatieExit();
        dm.Database().checkForChanges();
        const int shown = locations.lucLokatie->findData(kLocation);
        ASSERT_GE(shown, 0);
        locations.lucLokatieSelect(shown);
        locations.lucLokatieCloseUp();
        locations.btANieuwClick();
        locations.dbeAlarmcode->setText(QString::number(kAlarm));
        locations.dbeAlarmcodeExit();
        locations.dbeAlarmOmschrijving->setText(QStringLiteral("Pomp storing"));
        locations.dbeAlarmOmschrijvingExit();
        locations.rgOproep->Click(1); // urgent
        const int byGroup = locations.lucServiceGroep->findData(group);
        ASSERT_GE(byGroup, 0);
        locations.lucServiceGroep->setCurrentIndex(byGroup);
        locations.lucServiceGroepCloseUp(byGroup);
        locations.FormClose();
    }
    int schedule = 0;
    {
        TTableOf<Tbl::Optie> options(&dm.Database());
        options.open();
        TfrmNDagInd schedules(dm, TRosterColours::Load(options));
        schedules.FormShow();
        schedules.FormActivate();
        // Schedule 1 never gives duty: the first new one is it, the second one is the day's.
        schedules.btnNieuwClick();
        schedules.btnNieuwClick();
        schedule = schedules.Selected();
        ASSERT_GT(schedule, 1);
        {
            const QSignalBlocker b1(schedules.dtp1eStart), b2(schedules.dtp1eStop);
            schedules.chkb1eLijn->setChecked(true);
            schedules.dtp1eStart->setTime(QTime(0, 0));
            schedules.dtp1eStop->setTime(QTime(23, 59));
        }
        schedules.General_Enter();
        schedules.SaveChanges();
        ASSERT_TRUE(schedules.FormClose());
    }
    {
        TfrmDienst roster(dm);
        const QDate today = QDate::currentDate();
        roster.SetRange(today.addDays(-1), today.addDays(1));
        roster.ClearSelection();
        roster.SelectServiceman(kServiceman);
        ASSERT_EQ(roster.SelectedServicemen(), QList<int>{kServiceman});
        roster.pmGantClick(schedule);
    }
    {
        TfrmComInstel channel(dm);
        channel.SetChannel(kChannel);
        channel.show();
        channel.cbVerbonden->click();
        channel.cbUitbellen->click();
        channel.lucbServman->setCurrentIndex(channel.lucbServman->findText(QStringLiteral("Anna Smit")));
        channel.btnOK->click();
    }
}

TEST(NewSitePages, ASiteSetUpAtTheConsoleAloneDialsTheServicemansPager)
{
    EngineRig rig({QStringLiteral("--ready-ms"), QStringLiteral("50")});
    ASSERT_TRUE(rig.MakeDatabase()); // "kuvmeld CHECKDB"
    ASSERT_NO_FATAL_FAILURE(SetUpAtTheConsole());

    ASSERT_TRUE(rig.Start()) << rig.EngineOutput().toStdString();
    ASSERT_TRUE(rig.WaitUntil([&] { return rig.EngineLog().contains(QStringLiteral("init ready")); }, 40000))
        << rig.EngineLog().toStdString();
    const int before = int(rig.SimLines().size());
    ASSERT_EQ(
        rig.SendOi(OiLines::FieldAlarmLine({QString::number(kLocation), QString::number(kAlarm), QStringLiteral("A")})),
        QStringLiteral("OK"));
    const int rep = rig.WaitForSimLine(QStringLiteral("< QX REP "), before, 60000);
    ASSERT_GE(rep, 0) << rig.SimLines().join('\n').toStdString() << "\n--- KUVMELD.LOG\n"
                      << rig.EngineLog().right(6000).toStdString();
    // The text pager's line: slot, kind of call, his number, no acceptance by the device, his
    // sender, the wait after a failure, and the message led by his number and the alarm's.
    const QString call = rig.SimLines()[rep];
    static const QRegularExpression line(QStringLiteral(
        R"(< QX REP 1/0,3/2,2/"0612345699",6/0,9/"4321",10/"02",99/"\(01\d\d\) Gemaal Oost\. Pomp storing"$)"));
    EXPECT_TRUE(line.match(call).hasMatch()) << call.toStdString();
    EXPECT_TRUE(rig.Stop());
}

} // namespace
