// The main window: its three pages, and its controls reach the program.
#include "KuvLocal.h"
#include "KuvMeldLink.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"
#include "mainfrm.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh site in a temporary data folder, with the schema tables created before
// the program starts, and a new form built on the started program.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDatabase db(env.DataDir());
        db.open();
        // The tables are made and the database closed before Start, so the program opens a
        // complete site; if Start fails, the ASSERT ends the test before a form is built.
        CreateSchemaTables(db);
        db.close();
        ASSERT_TRUE(program.Start({"kuvlocal"}));
        form = std::make_unique<TMainForm>(program);
    }

    TempKuvEnvironment env;
    TKuvLocal program;
    // Members are destroyed in reverse order, so the form goes before the program it was built on,
    // and the environment outlives both.
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormTest, ShowsThreePagesAndTheStatusBar)
{
    ASSERT_EQ(form->pctlDde->count(), 3);
    EXPECT_EQ(form->pctlDde->tabText(0), "Local status");
    EXPECT_EQ(form->pctlDde->tabText(1), "KuvMeld Connection");
    EXPECT_EQ(form->pctlDde->tabText(2), "Network monitor");
    EXPECT_EQ(form->sBarPanels[0]->text(), "Statemachine not active");
    // The panel text is set on the program, not the form; the test expects the status bar to
    // follow it.
    program.SetStatusPanel(1, "Idle");
    EXPECT_EQ(form->sBarPanels[1]->text(), "Idle");
}

TEST_F(MainFormTest, SendTestQueuesTheTestAlarmAndListsIt)
{
    form->SendButton->click();
    EXPECT_EQ(program.Link().QueuedLines().last(), "[KUV RCVALARM 02,000001,01,A]");
    ASSERT_GT(form->lbxDebug->count(), 0);
    EXPECT_EQ(form->lbxDebug->item(form->lbxDebug->count() - 1)->text(), "Send: [KUV RCVALARM 02,000001,01,A]");
}

TEST_F(MainFormTest, EditSettingsPutsTheNetworkOnHoldAndShowsTheNotice)
{
    form->cbxHold->setChecked(true);
    EXPECT_TRUE(program.EditSettings());
    // HoldChanged is called by hand here, as the network task would call it once it sees Edit
    // settings on.
    program.HoldChanged(true);
    EXPECT_FALSE(form->Panel3->isHidden());
    form->chbHoldDebugUpdate->setChecked(true);
    program.Monitor("S (51): $0A6");
    // With the debug update held, a monitor line does not reach the network monitor list, so it
    // stays empty.
    EXPECT_EQ(form->lbxComDebug->count(), 0);
}

} // namespace
