// KuvOi's main window: its pages, the settings stored by Save, the test alarms, and the stress and
// watchdog tests driven step by step.
#include "FakeServExtern.h"
#include "KuvOi.h"
#include "ReaderActions.h"
#include "SchemaTables.h"
#include "ScriptedDialogs.h"
#include "TempKuvEnvironment.h"
#include "TimerDriver.h"
#include "Tvx_Ini.h"
#include "dde/DdeLink.h"
#include "mainfrm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using KuvOi::TMainForm;

namespace {

class MainFormTest : public ::testing::Test {
protected:
    // The DDE service name is set and the dde table created before TKuvOi is made; Autostart is
    // written as 0 so the Save test can check that this key is kept.
    void SetUp() override
    {
        SetDdeServiceName(QStringLiteral("KuvOi"));
        TDatabase db(env.DataDir());
        db.open();
        CreateSchemaTables(db, {Tbl::dde::Table});
        db.close();
        ASSERT_TRUE(IniWriteString(Ini(), "LOCAL", "Autostart", "0"));
        // Its topics are served under the tool's name, set before it is made.
        program = std::make_unique<TKuvOi>();
        ASSERT_TRUE(program->Start());
        // The form is built on the started program and is reset before it in TearDown.
        form = std::make_unique<TMainForm>(*program);
    }
    void TearDown() override
    {
        form.reset();
        program.reset();
        SetDdeServiceName({});
    }
    QString Ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }
    // Collects the item texts in row order.
    static QStringList Items(const QListWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    TempKuvEnvironment env;
    std::unique_ptr<TKuvOi> program;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormTest, ShowsThreePagesTheFirstOneFirst)
{
    EXPECT_EQ(form->windowTitle(), "Kuv open interface");
    ASSERT_EQ(form->pctlDde->count(), 3);
    EXPECT_EQ(form->pctlDde->tabText(0), "Client Settings");
    EXPECT_EQ(form->pctlDde->tabText(1), "Debug");
    EXPECT_EQ(form->pctlDde->tabText(2), "Stress Test (DDE Only)");
    EXPECT_EQ(form->pctlDde->currentIndex(), 0);
    EXPECT_GE(form->width(), TMainForm::kMinWidth);
    EXPECT_GE(form->height(), TMainForm::kMinHeight);
    // The port edit shows the default 8132, and Save stays disabled until something is edited.
    EXPECT_EQ(form->MaskEdit1->text(), "8132");
    EXPECT_FALSE(form->btnSave->isEnabled());
    EXPECT_TRUE(form->Button2->isDefault());
}

// Typing in an edit or clicking a check box enables Save; Save stores the row and the port and
// is disabled again.
TEST_F(MainFormTest, SaveStoresWhatWasEdited)
{
    form->show();
    // Typing into the application edit is enough to enable Save.
    QTest::keyClicks(form->dbeApp, "KuvOi");
    EXPECT_TRUE(form->btnSave->isEnabled());
    form->dbeTopic->setText("TestServer");
    form->dbeItem->setText("DdeResult");
    form->dbeLogTypes->setText("4;7");
    // Each of these boxes starts unchecked, so one click turns it on; dbcProcesAlarm is left off,
    // which gives the false in the expected row.
    for (QCheckBox *c : {form->dbcSendToYours, form->dbcLog, form->DBCheckBox1})
        c->click();
    // Selecting first makes the typed port replace 8132 instead of being added to it.
    form->MaskEdit1->selectAll();
    QTest::keyClicks(form->MaskEdit1, "8150");
    form->btnSave->click();
    EXPECT_FALSE(form->btnSave->isEnabled());
    EXPECT_EQ(program->Settings(), (TDdeRow{"KuvOi", "TestServer", "DdeResult", true, false, true, "4;7", true}));
    EXPECT_EQ(IniReadInteger(Ini(), "IP", "OIPort", 0), 8150);
    // Save writes OIPort and leaves the Autostart key written in SetUp unchanged.
    EXPECT_EQ(IniReadInteger(Ini(), "LOCAL", "Autostart", -1), 0);

    // After a Save, any further edit enables Save again.
    form->dbcProcesAlarm->click();
    EXPECT_TRUE(form->btnSave->isEnabled());
}

// A box ticked by a screen reader, without a click, is an edit to save as a clicked one is.
TEST_F(MainFormTest, ABoxToggledByAScreenReaderIsAnEditToSave)
{
    for (QCheckBox *c : {form->dbcSendToYours, form->dbcProcesAlarm, form->dbcLog, form->DBCheckBox1}) {
        SCOPED_TRACE(c->objectName().toStdString());
        // Save is disabled before each toggle, so only the screen reader's toggle can enable it
        // again.
        form->btnSave->setEnabled(false);
        ASSERT_TRUE(ReaderActions::Toggle(c));
        EXPECT_TRUE(form->btnSave->isEnabled());
    }
    form->btnSave->click();
    // The stored flag follows whatever state the last toggle left the box in.
    EXPECT_EQ(program->Settings().procesAlarm, form->dbcProcesAlarm->isChecked());
}

// A port set in the file by hand above the usual four digits is shown and stored whole.
TEST_F(MainFormTest, AFiveDigitPortIsShownAndStoredWhole)
{
    // The port is written before this second tool and window are made, because the fixture's form
    // has already read the old port.
    ASSERT_TRUE(IniWriteInteger(Ini(), "IP", "OIPort", 40123));
    TKuvOi tool;
    ASSERT_TRUE(tool.Start());
    TMainForm window(tool);
    EXPECT_EQ(window.MaskEdit1->text(), "40123");
    // The click only enables Save; the port stored afterwards is the one shown.
    window.dbcSendToYours->click();
    window.btnSave->click();
    EXPECT_EQ(IniReadInteger(Ini(), "IP", "OIPort", 0), 40123);
}

TEST_F(MainFormTest, AnEmptyPortIsRefusedWithAMessageAndSaveStaysOn)
{
    ScriptedDialogs dialogs;
    // The message box is answered with OK, and it must be the only dialog shown.
    dialogs.AnswerButton(TDlgButton::OK);
    form->MaskEdit1->clear();
    form->dbeApp->setText("KuvOi");
    // Save is enabled directly so the click reaches the port check.
    form->btnSave->setEnabled(true);
    form->btnSave->click();
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_TRUE(dialogs.Asked().at(0).text.contains("not a valid IP port")) << dialogs.Asked().at(0).text.toStdString();
    EXPECT_TRUE(form->btnSave->isEnabled());
    // Nothing is stored: the row is still new, and the missing OIPort key reads back as the
    // default 0.
    EXPECT_TRUE(program->NewRow());
    EXPECT_EQ(IniReadInteger(Ini(), "IP", "OIPort", 0), 0);
}

TEST_F(MainFormTest, TheTestAlarmGoesOverTcpAndDde)
{
    // The lower-case "r" is sent as R; Button2 queues the line for TCP, and the line is listed and
    // selected.
    form->medtStat->setText("r");
    form->Button2->click();
    EXPECT_EQ(program->QueuedLines().value(0), "[KUV RCVALARM 02,0001,01,R,1,Test text]");
    EXPECT_EQ(Items(form->lbxIP), QStringList({"Send: [KUV RCVALARM 02,0001,01,R,1,Test text]"}));
    EXPECT_EQ(form->lbxIP->currentRow(), 0);

    // Without an engine, the DDE send lists only "Unable to link with Kuv" in the debug list.
    form->SendButton->click();
    EXPECT_EQ(Items(form->lbxDebug), QStringList({"Unable to link with Kuv"}));
    FakeServExtern engine;
    form->medtStat->setText("A");
    form->SendButton->click();
    EXPECT_EQ(engine.Lines(), QStringList({"[KUV RCVALARM 02,0001,01,A,1,Test text]"}));
    ASSERT_TRUE(engine.Poke("TestServer", "DdeResult", "OK"));
    // A poke to the result item appears in the result edit.
    EXPECT_EQ(form->edtResult->text(), "OK");

    // Clear empties both the debug list and the IP list.
    form->btnClear->click();
    EXPECT_EQ(form->lbxDebug->count(), 0);
    EXPECT_EQ(form->lbxIP->count(), 0);
}

TEST_F(MainFormTest, TheStressTestRaisesAnUpperBoundBelowItsLowerOne)
{
    // Both lower bounds lie above their upper bounds; Start raises the upper bounds to match
    // (location 3 to 40, alarm 2 to 7), and the second click stops the test.
    form->spnLoc1->setValue(40);
    form->spnLoc2->setValue(3);
    form->spnAl1->setValue(7);
    form->spnAl2->setValue(2);
    form->Button1->click();
    EXPECT_EQ(form->spnLoc2->value(), 40);
    EXPECT_EQ(form->spnAl2->value(), 7);
    form->Button1->click();
}

TEST_F(MainFormTest, TheStressTestCyclesPerLocationUntilStopped)
{
    FakeServExtern engine;
    form->spnLoc2->setValue(2);
    form->spnAl2->setValue(2);
    // A cycle of 30 gives a first timer run after 1 ms and 30000 ms between runs from then on.
    form->spnCycle->setValue(30);
    form->RadioGroup1Items->button(int(TStressState::CyclePerLocation))->click();
    form->Button1->click();
    EXPECT_EQ(form->Button1->text(), "Stop");
    EXPECT_FALSE(form->spnLoc1->isEnabled());
    EXPECT_FALSE(form->RadioGroup1->isEnabled());
    ASSERT_TRUE(form->tmrCycle->isActive());
    EXPECT_EQ(form->tmrCycle->interval(), 1);
    // Nine timer runs over two locations with two alarms follow the per-location course and wrap
    // back to 0001/01.
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(FireTimer(*form->tmrCycle));
        EXPECT_EQ(form->tmrCycle->interval(), 30000);
    }
    EXPECT_EQ(engine.Lines(),
              QStringList(
                  {"[KUV RCVALARM 02,0001,01,A,1]", "[KUV RCVALARM 02,0001,02,A,1]", "[KUV RCVALARM 02,0001,01,R,0]",
                   "[KUV RCVALARM 02,0001,02,R,0]", "[KUV RCVALARM 02,0002,01,A,1]", "[KUV RCVALARM 02,0002,02,A,1]",
                   "[KUV RCVALARM 02,0002,01,R,0]", "[KUV RCVALARM 02,0002,02,R,0]", "[KUV RCVALARM 02,0001,01,A,1]"}));
    // Stop restores the Start caption, stops the timer and enables the range and kind controls
    // again.
    form->Button1->click();
    EXPECT_EQ(form->Button1->text(), "Start");
    EXPECT_FALSE(form->tmrCycle->isActive());
    EXPECT_TRUE(form->spnLoc1->isEnabled());
    EXPECT_TRUE(form->RadioGroup1->isEnabled());
    // Started again: from the beginning.
    engine.ClearLines();
    // A new start begins again at 0001/01 A instead of going on from where it stopped.
    form->Button1->click();
    ASSERT_TRUE(FireTimer(*form->tmrCycle));
    EXPECT_EQ(engine.Lines(), QStringList({"[KUV RCVALARM 02,0001,01,A,1]"}));
}

TEST_F(MainFormTest, TheWatchdogTestSendsItsTimeoutAtItsInterval)
{
    FakeServExtern engine;
    // A timeout of 5 is sent as "05", and a WD value of 2 gives an interval of 2 × 60 × 1000 =
    // 120000 ms.
    form->spnTimeOut->setValue(5);
    form->spnWD->setValue(2);
    form->btnWathcDog->click();
    EXPECT_EQ(form->btnWathcDog->text(), "Stop");
    for (QWidget *w : std::initializer_list<QWidget *>{form->spnTimeOut, form->spnWD, form->lblTimeOut, form->lblWD})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    ASSERT_TRUE(FireTimer(*form->tmrWatchDog));
    EXPECT_EQ(form->tmrWatchDog->interval(), 2 * 60 * 1000);
    ASSERT_TRUE(FireTimer(*form->tmrWatchDog));
    EXPECT_EQ(engine.Lines(), QStringList({"[KUV WD 05]", "[KUV WD 05]"}));
    // Stopping ends the timer and enables the timeout and interval controls again.
    form->btnWathcDog->click();
    EXPECT_FALSE(form->tmrWatchDog->isActive());
    EXPECT_TRUE(form->spnTimeOut->isEnabled());
    EXPECT_TRUE(form->lblWD->isEnabled());
}

TEST_F(MainFormTest, ReceivedTcpLinesAreListedTheLastSelected)
{
    // As the link hands them over: through the program's signal.
    emit program->IpLine("Recv: OK", true);
    // Lines with either flag value are listed in the order they were emitted.
    emit program->IpLine("KuvLocal socket error: 1", false);
    EXPECT_EQ(Items(form->lbxIP), QStringList({"Recv: OK", "KuvLocal socket error: 1"}));
    EXPECT_EQ(form->lbxIP->currentRow(), 0);
}

} // namespace
