// The console's DDE link with the real engine: the options form learns the channels the engine
// uses, and its close makes the engine restart its channel with the settings changed meanwhile in
// the channel's settings dialog (the device is programmed anew); the service groups form's test call reaches the
// serviceman's device through the engine.
#include "ComOptie.h"
#include "DemoSite.h"
#include "EngineRig.h"
#include "InstSGrp.h"
#include "KUV_DM.h"
#include "KuvBedienLink.h"
#include "Opties.h"
#include "ScriptedDialogs.h"
#include "TimerDriver.h"
#include "clock/HandleMessages.h"
#include "tablestore/TableStore.h"

#include <QCheckBox>
#include <QDate>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The device's acceptance, alarm and modem flags as the channel programs them (field 3 of the
// channel option).
QString ProgramLine(int deviceFlags)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("01") : QStringLiteral("00"); };
    return QStringLiteral("< QX PROG 48,01/01,02/") + flag(deviceFlags & 1) + QStringLiteral(",03/") +
        flag(deviceFlags & 2) + QStringLiteral(",04/") + flag(deviceFlags & 4);
}

bool Eventually(const std::function<bool()> &done) { return WaitHandlingMessages(30000, done); }

class ConsoleEngineLink : public ::testing::Test {
protected:
    void StartSite()
    {
        rig = std::make_unique<EngineRig>(QStringList{QStringLiteral("--ready-ms"), QStringLiteral("50")});
        ASSERT_TRUE(rig->MakeDatabase());
        {
            TDatabase db(rig->DataDir());
            db.open();
            ASSERT_TRUE(DemoSite::Seed(db, QDate::currentDate().addDays(-1), 5));
            db.close();
        }
        ASSERT_TRUE(rig->Start()) << rig->EngineOutput().toStdString();
        ASSERT_TRUE(rig->WaitUntil([&] { return rig->EngineLog().contains(QStringLiteral("init ready")); }, 40000))
            << Trace();
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen()) << dm->OpenError().toStdString();
    }

    std::string Trace()
    {
        return (rig->SimLines().join('\n') + QStringLiteral("\n--- KUVMELD.LOG\n") + rig->EngineLog().right(6000))
            .toStdString();
    }

    std::unique_ptr<EngineRig> rig;
    std::unique_ptr<TdmKuv> dm;
    ScriptedDialogs dialogs;
};

TEST_F(ConsoleEngineLink, ClosingTheOptionsRestartsTheChannelWithItsNewSettings)
{
    ASSERT_NO_FATAL_FAILURE(StartSite());
    ASSERT_TRUE(TKuvBedienLink::EngineRuns());
    const int oldFlags = 1 | 2 | 8;
    const int newFlags = 2 | 4 | 8;
    ASSERT_GE(rig->WaitForSimLine(ProgramLine(oldFlags)), 0) << Trace();

    TfrmOpties form(*dm, nullptr);
    form.Link().SetPortProbe([](int) { return false; }); // only what the engine tells
    // The close's wait is not waited out; the engine's restart is watched at the device instead.
    form.Link().SetWait([](qint64) { DrainEvents(); });
    int before = 0;
    dialogs.AnswerDialog([&](QDialog *) {
        form.PageControl1->setCurrentIndex(TfrmOpties::kPageOther);
        EXPECT_TRUE(form.Link().Linked());
        // The engine's answer "Ports,1": its one channel gets its button.
        EXPECT_TRUE(Eventually([&] { return !form.btnCom.at(0)->isHidden(); })) << Trace();
        EXPECT_TRUE(form.btnCom.at(1)->isHidden());
        // The channel's settings: no acceptance keyed in any more, a modem instead.
        dialogs.AnswerDialog([&](QDialog *d) {
            auto *channel = qobject_cast<TfrmComInstel *>(d);
            EXPECT_NE(channel, nullptr);
            if (!channel)
                return int(QDialog::Rejected);
            channel->FormShow();
            EXPECT_EQ(channel->Channel(), DemoSite::Channel);
            EXPECT_TRUE(channel->cbAcceptatie->isChecked());
            EXPECT_FALSE(channel->cbModem->isChecked());
            channel->cbAcceptatie->setChecked(false);
            channel->cbModem->setChecked(true);
            channel->btnOKClick();
            return channel->result();
        });
        form.btnCom.at(0)->click();
        before = int(rig->SimLines().size());
        return int(QDialog::Accepted);
    });
    form.ShowModal();
    // "EndHold": the engine stops its channel, and starts it again with the new flags.
    EXPECT_GE(rig->WaitForSimLine(ProgramLine(newFlags), before, 60000), 0) << Trace();

    // The engine's end: it says "Exit", and the link goes.
    ASSERT_TRUE(rig->Stop());
    EXPECT_TRUE(Eventually([&] { return !form.Link().Linked(); }));
}

TEST_F(ConsoleEngineLink, TheTestCallOfTheServiceGroupsReachesTheServicemansDevice)
{
    ASSERT_NO_FATAL_FAILURE(StartSite());
    TfrmInstServiceGroep groups(*dm);
    groups.FormShow();
    groups.FormActivate();
    groups.ChooseServiceman(DemoSite::FirstServiceman);
    const int before = int(rig->SimLines().size());
    dialogs.AnswerButton(TDlgButton::OK);
    groups.btnTestClick();
    ASSERT_TRUE(groups.TestLink().Linked());
    const int call = rig->WaitForSimLine(QStringLiteral("< QX REP "), before, 60000);
    ASSERT_GE(call, 0) << Trace();
    EXPECT_TRUE(rig->SimLines().at(call).contains(QStringLiteral("0612345671"))) << Trace(); // his pager
}

} // namespace
