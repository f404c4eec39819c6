// The main window: its three pages, and its controls reach the program.
#include "KuvLocal.h"
#include "KuvMeldLink.h"
#include "ReaderActions.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"
#include "mainfrm.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDatabase db(env.DataDir());
        db.open();
        CreateSchemaTables(db);
        db.close();
        ASSERT_TRUE(program.Start({"kuvlocal"}));
        form = std::make_unique<TMainForm>(program);
    }

    TempKuvEnvironment env;
    TKuvLocal program;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormTest, ShowsThreePagesAndTheStatusBar)
{
    ASSERT_EQ(form->pctlDde->count(), 3);
    EXPECT_EQ(form->pctlDde->tabText(0), "Local status");
    EXPECT_EQ(form->pctlDde->tabText(1), "KuvMeld Connection");
    EXPECT_EQ(form->pctlDde->tabText(2), "Network monitor");
    EXPECT_EQ(form->sBarPanels[0]->text(), "Statemachine not active");
    program.SetStatusPanel(1, "Idle");
    EXPECT_EQ(form->sBarPanels[1]->text(), "Idle");
}

// A screen reader ticks the general recover delay without a click: the program's setting and the
// delay's edit follow as after a click.
TEST_F(MainFormTest, TheRecoverBoxFollowsAScreenReadersToggle)
{
    for (int round = 0; round < 2; ++round) {
        const bool was = form->cbGeneralRecover->isChecked();
        ASSERT_TRUE(ReaderActions::Toggle(form->cbGeneralRecover));
        EXPECT_EQ(program.GeneralRecover(), !was);
        EXPECT_EQ(form->edRecoverDelay->isEnabled(), !was);
        EXPECT_EQ(form->edRecoverDelay->isVisibleTo(form.get()), !was);
    }
}

TEST_F(MainFormTest, SendTestQueuesTheTestAlarmAndListsIt)
{
    form->SendButton->click();
    EXPECT_EQ(program.Link().QueuedLines().last(), "[KUV RCVALARM 02,000001,01,A]");
    ASSERT_GT(form->lbxDebug->count(), 0);
    EXPECT_EQ(form->lbxDebug->item(form->lbxDebug->count() - 1)->text(), "Send: [KUV RCVALARM 02,000001,01,A]");
}

// A screen reader names each field by the label shown beside it, never by its object name.
TEST_F(MainFormTest, EveryFieldIsNamedByItsLabel)
{
    const struct {
        QWidget *field;
        const char *name;
    } cases[] = {
        {form->edtMax, "Max search"},
        {form->eSteadyCtr, "Steady counter"},
        {form->edtDefDel, "default delay (s)"},
        {form->edtDefRep, "default repeat (m)"},
        {form->edRecoverDelay, "recover delay (s)"},
        {form->medtLocatie, "Location"},
        {form->medtInput, "InputNumber"},
        {form->medtStat, "State"},
        {form->edtAddress, "Server IP Address"},
        {form->MaskEdit1, "IP port"},
        {form->SpinEdit1, "Kuv Local ID (every tcp/IP client that connects to KUV must have a different id)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(c.field);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(c.name));
    }
}

TEST_F(MainFormTest, EditSettingsPutsTheNetworkOnHoldAndShowsTheNotice)
{
    form->cbxHold->setChecked(true);
    EXPECT_TRUE(program.EditSettings());
    program.HoldChanged(true);
    EXPECT_FALSE(form->Panel3->isHidden());
    form->chbHoldDebugUpdate->setChecked(true);
    program.Monitor("S (51): $0A6");
    EXPECT_EQ(form->lbxComDebug->count(), 0);
}

// The network monitor shows the program's last lines of bus traffic whenever it is looked at: those
// that came while another page was shown, and each new one at once while it is shown, the last one
// current.
TEST_F(MainFormTest, TheNetworkMonitorShowsTheLastLinesWheneverItIsShown)
{
    const auto texts = [this] {
        QStringList lines;
        for (int i = 0; i < form->lbxComDebug->count(); ++i)
            lines << form->lbxComDebug->item(i)->text();
        return lines;
    };
    form->show();
    ASSERT_EQ(form->pctlDde->currentIndex(), 0);
    for (int i = 0; i < 250; ++i)
        program.Monitor(QString::number(i));
    form->pctlDde->setCurrentIndex(2);
    ASSERT_EQ(texts().size(), TKuvLocal::kMonitorLines);
    EXPECT_EQ(texts(), program.MonitorLines());
    EXPECT_EQ(texts().first(), "50");
    EXPECT_EQ(form->lbxComDebug->currentRow(), TKuvLocal::kMonitorLines - 1);

    program.Monitor("S (51): $0A6");
    EXPECT_EQ(texts().last(), "S (51): $0A6") << "a line comes at once while the monitor is shown";
    EXPECT_EQ(texts().first(), "51");
    EXPECT_EQ(form->lbxComDebug->currentRow(), TKuvLocal::kMonitorLines - 1);

    form->pctlDde->setCurrentIndex(0);
    program.Monitor("R (52): !FFFF00");
    form->btnClearComDebug->click();
    program.Monitor("S (51): $0B6");
    form->pctlDde->setCurrentIndex(2);
    EXPECT_EQ(texts(), QStringList{"S (51): $0B6"}) << "cleared while another page was shown";
}

} // namespace
