// The rebuild dialog driven through its handlers, never through a modal loop: what each mode
// shows and does, and that only the operator's own run empties tables.
#include "../logic/database/RebuildFixture.h"
#include "frmDataForms.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

class RebuildDialog : public RebuildTest {
protected:
    // Builds the dialog for a mode over the fixture's data directory. It passes the dialog's table
    // maker to the fixture's wire before any test drives the dialog.
    std::unique_ptr<TfrmRebuild> make(int mode)
    {
        auto dlg = std::make_unique<TfrmRebuild>(data, mode);
        wire(dlg->MakeTables());
        return dlg;
    }
};

TEST_F(RebuildDialog, ShowsItsTitleOptionsAndButtons)
{
    // In Manual mode only "Clear active alarms" starts ticked. The dialog also sets the
    // application's display name and shows no message when it is built.
    auto dlg = make(RebuildMode::Manual);
    EXPECT_EQ(dlg->windowTitle(), "Rebuild Database");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Rebuild Database");
    EXPECT_EQ(dlg->pnlProgress->title(), "Progress:");
    EXPECT_TRUE(dlg->edtStep->isReadOnly());
    EXPECT_EQ(dlg->chkbxClearLogs->text(), "Clear all logs");
    EXPECT_EQ(dlg->chkbxClearAlarms->text(), "Clear active alarms");
    EXPECT_EQ(dlg->chkbxClearKuvLocal->text(), "Clear KuvLocal tables");
    EXPECT_FALSE(dlg->chkbxClearLogs->isChecked());
    EXPECT_TRUE(dlg->chkbxClearAlarms->isChecked());
    EXPECT_FALSE(dlg->chkbxClearKuvLocal->isChecked());
    EXPECT_EQ(dlg->btnStart->text(), "start");
    EXPECT_EQ(dlg->btnCancel->text(), "cancel");
    EXPECT_EQ(dlg->MakeTables().DataDirectory(), data);
    EXPECT_TRUE(messages.isEmpty());
}

// For each mode the case holds the height after show, whether show starts the timer, whether
// ticked boxes stay ticked, and the table maker's ShowMessages.
struct ModeCase {
    int mode;
    int height;
    bool timerStarted;
    bool boxesKept;
    bool showMessages;
};

class DialogModes : public RebuildDialog, public ::testing::WithParamInterface<ModeCase> { };

TEST_P(DialogModes, OnShow)
{
    const ModeCase &c = GetParam();
    auto dlg = make(c.mode);
    // Logs is ticked before show, so a mode that clears the boxes shows it unticked.
    dlg->chkbxClearLogs->setChecked(true);
    messages.clear();
    dlg->show();
    EXPECT_EQ(dlg->height(), c.height);
    EXPECT_EQ(dlg->Timer->isActive(), c.timerStarted);
    EXPECT_TRUE(dlg->Timer->isSingleShot());
    EXPECT_EQ(dlg->chkbxClearLogs->isChecked(), c.boxesKept);
    EXPECT_EQ(dlg->chkbxClearAlarms->isChecked(), c.boxesKept);
    EXPECT_EQ(dlg->MakeTables().ShowMessages, c.showMessages);
    // The timer is stopped so the rebuild does not run after the check.
    dlg->Timer->stop();
    dlg->hide();
}

// Manual stays 250 high and waits for the operator. Automatic and Silent shrink to 110 and start
// their timer. Only Silent clears the boxes, including the default alarms box, and turns messages
// off.
INSTANTIATE_TEST_SUITE_P(Rebuild, DialogModes,
                         ::testing::Values(ModeCase{RebuildMode::Manual, 250, false, true, true},
                                           ModeCase{RebuildMode::Automatic, 110, true, true, true},
                                           ModeCase{RebuildMode::Silent, 110, true, false, false}),
                         [](const auto &info) { return "Mode" + std::to_string(info.param.mode); });

class SelfStarting : public RebuildDialog, public ::testing::WithParamInterface<int> { };

TEST_P(SelfStarting, RunsOnItsTimerClearsNothingAndCloses)
{
    fillSchema();
    auto dlg = make(GetParam());
    dlg->show();
    // The timer is stopped so the test runs TimerTimer itself. The boxes are ticked only after
    // show, to check that a self-started run clears nothing anyway.
    dlg->Timer->stop();
    for (QCheckBox *b : {dlg->chkbxClearLogs, dlg->chkbxClearAlarms, dlg->chkbxClearKuvLocal})
        b->setChecked(true);
    messages.clear();
    dlg->TimerTimer();
    EXPECT_TRUE(dlg->RebuildCompleted());
    EXPECT_FALSE(dlg->ErrorReported());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.isEmpty());
    // Every sample row kept, beside what every database has.
    for (const TTableDef &d : TKuvSchema::Definitions())
        EXPECT_EQ(count(d.name), 1 + builtInBesideSample(d)) << d.name.toStdString();
    EXPECT_EQ(dlg->edtStep->text(), "Database has been rebuilt");
}

INSTANTIATE_TEST_SUITE_P(Rebuild, SelfStarting, ::testing::Values(RebuildMode::Automatic, RebuildMode::Silent),
                         [](const auto &info) { return "Mode" + std::to_string(info.param); });

TEST_F(RebuildDialog, SilentModeFlagsAnErrorWithoutAMessage)
{
    fillSchema();
    // A file placed where the temp_db work folder belongs makes the rebuild fail.
    writeFile(data + "temp_db", "a file where the work folder should be");
    auto dlg = make(RebuildMode::Silent);
    dlg->show();
    dlg->TimerTimer();
    EXPECT_FALSE(dlg->RebuildCompleted());
    EXPECT_TRUE(dlg->ErrorReported());
    EXPECT_TRUE(messages.isEmpty());
    // In Silent mode the error reaches only the log and shows no message.
    EXPECT_TRUE(log.contains("Rebuild DB: An error has occorred while rebuilding the database (11)"));
}

TEST_F(RebuildDialog, OperatorStartsWithTheBoxesAndThenExits)
{
    fillSchema();
    auto dlg = make(RebuildMode::Manual);
    dlg->show();
    // With the default box, the active-alarm tables and the buffer are emptied, while the logbook
    // and ND_Mod keep their sample row.
    dlg->btnStartClick(); // "Clear active alarms" is ticked by default
    EXPECT_TRUE(dlg->RebuildCompleted());
    EXPECT_EQ(messages, QStringList{"Reloading database completed"});
    // After the run, start becomes exit and stays the only enabled control.
    EXPECT_EQ(dlg->btnStart->text(), "exit");
    EXPECT_TRUE(dlg->btnStart->isEnabled());
    for (QWidget *w : std::initializer_list<QWidget *>{dlg->btnCancel, dlg->chkbxClearLogs, dlg->chkbxClearAlarms,
                                                       dlg->chkbxClearKuvLocal})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(dlg->isVisible());
    for (const QString &t : QStringList{Tbl::Statopr::Table, Tbl::statalrm::Table, Tbl::Statlok::Table,
                                        Tbl::Statcomm::Table, Tbl::Meld_Buf::Table})
        EXPECT_EQ(count(t), 0) << t.toStdString();
    EXPECT_EQ(count(Tbl::Logboek::Table), 1);
    EXPECT_EQ(count(Tbl::ND_Mod::Table), 1);

    dlg->btnStartClick(); // now "exit"
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // There is one backup folder, because the second click only closed the dialog.
    EXPECT_EQ(backupFolders().size(), 1); // it ran once
}

TEST_F(RebuildDialog, CancelClosesWithoutRunning)
{
    auto dlg = make(RebuildMode::Manual);
    dlg->show();
    // Cancel rejects the dialog without running the rebuild, so no backup folder is made.
    dlg->btnCancel->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->RebuildCompleted());
    EXPECT_TRUE(backupFolders().isEmpty());
}

TEST_F(RebuildDialog, TickingKuvLocalWarns)
{
    auto dlg = make(RebuildMode::Manual);
    dlg->chkbxClearKuvLocal->click();
    // Only ticking the KuvLocal box gives the warning.
    EXPECT_EQ(messages, QStringList{"Selecting this option will clear all modules in KuvLocal!"});
    dlg->chkbxClearKuvLocal->click(); // unticking says nothing
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
