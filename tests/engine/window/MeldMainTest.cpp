// The engine's main window on an engine made in the test: it shows the engine's module lines,
// diagnostic lines and stop, and goes before the engine, which runs on.
#include "MeldMain.h"
#include "Adata.h"
#include "EnginePorts.h"
#include "KuvEngine.h"
#include "MeldWindows.h"
#include "ReaderActions.h"
#include "ScriptedDialogs.h"
#include "TempKuvEnvironment.h"
#include "frmDataForms.h"
#include "logging.h"
#include "widgets/TVXButton.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

class MeldMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(RunRebuild(env.DataDir(), 1).completed);
        ASSERT_NE(WriteFreeEnginePorts(env.DataDir()).oi, 0);
    }

    void TearDown() override
    {
        // The operator's forms look at the engine: they go first, as in the program block.
        windows.ReleaseOperatorForms();
        engine.reset();
    }

    // The engine started with the program's own window layer, which makes the operator's forms.
    void make()
    {
        engine = std::make_unique<TKuvEngine>(windows);
        engine->terminateProcess = [](int) {};
        // No gateway is started from a test.
        engine->startProgram = [](const QString &, const QStringList &) { return qint64(0); };
        engine->Start({"kuvmeld"});
    }

    // The module lines of the engine's five timer machines, in the order the hub registers them.
    static QStringList machineLines() { return {"Oproepen", "Logging", "CheckCall", "Sockets", "e-mail"}; }

    TempKuvEnvironment env;
    TMeldWindows windows;
    std::unique_ptr<TKuvEngine> engine;
};

TEST_F(MeldMainTest, TheWindowShowsTheEnginesModulesLinesAndStop)
{
    make();
    ASSERT_FALSE(engine->Terminated());
    TfrmMeld form(engine.get());
    EXPECT_EQ(form.ModuleLines(), machineLines());
    const int a = engine->RegisterModule("A");
    engine->SetModuleStatus(a, "A busy");
    EXPECT_EQ(form.ModuleLines(), machineLines() + QStringList{"A busy"});
    engine->UnregisterModule(a);
    EXPECT_EQ(form.ModuleLines(), machineLines() + QStringList{""});

    LogDebug("seen in the list");
    ASSERT_GT(form.lbDetails->count(), 0);
    EXPECT_TRUE(form.lbDetails->item(form.lbDetails->count() - 1)->text().endsWith(" - seen in the list"));

    form.btnStopxClick();
    EXPECT_TRUE(engine->Stopping());
    EXPECT_FALSE(form.sbStop->isEnabled());
    EXPECT_TRUE(form.windowTitle().endsWith(" [shutting down... please wait for threads to end]"));
}

TEST_F(MeldMainTest, EveryListButtonAndTableOfTheWindowHasAnAccessibleName)
{
    make();
    ASSERT_FALSE(engine->Terminated());
    TfrmMeld form(engine.get());
    form.show();
    QCoreApplication::processEvents(); // the layout follows the captions the show set
    const QList<QAbstractItemView *> views = form.findChildren<QAbstractItemView *>();
    ASSERT_GE(views.size(), 4); // the two grids and the two lists
    for (QAbstractItemView *view : views) {
        if (qobject_cast<QHeaderView *>(view))
            continue; // a grid's header belongs to its grid
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << view->metaObject()->className();
    }
    for (tTVXButton *button : {form.sbReset, form.sbShow, form.sbStop, form.sbHide}) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        EXPECT_EQ(accessible->text(QAccessible::Name), button->strLabel());
        // Its label reads on the panel and is not cut off.
        const QColor panel = button->palette().color(QPalette::Active, QPalette::Button);
        EXPECT_GT(qAbs(qGray(button->forecolor().rgb()) - qGray(panel.rgb())), 128) << button->strLabel().toStdString();
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->strLabel()) + 4)
            << button->strLabel().toStdString();
    }
}

// A screen reader ticks "Start KuvLocal" without a click: the engine's choice follows, and unticking
// asks first as a click does.
TEST_F(MeldMainTest, TheKuvLocalBoxFollowsAScreenReadersToggle)
{
    make();
    TfrmMeld form(engine.get());
    ScriptedDialogs dialogs;
    if (form.chkbxKuvLocal->isChecked()) {
        dialogs.AnswerButton(TDlgButton::Yes);
        ASSERT_TRUE(ReaderActions::Toggle(form.chkbxKuvLocal));
        dialogs.ClearAsked();
    }
    ASSERT_TRUE(ReaderActions::Toggle(form.chkbxKuvLocal));
    EXPECT_TRUE(form.chkbxKuvLocal->isChecked());
    EXPECT_TRUE(engine->AutostartKuvLocal());
    EXPECT_TRUE(dialogs.Asked().isEmpty());

    dialogs.AnswerButton(TDlgButton::No);
    ASSERT_TRUE(ReaderActions::Toggle(form.chkbxKuvLocal));
    EXPECT_EQ(dialogs.Asked().size(), 1);
    EXPECT_TRUE(form.chkbxKuvLocal->isChecked());
    EXPECT_TRUE(engine->AutostartKuvLocal());

    dialogs.AnswerButton(TDlgButton::Yes);
    ASSERT_TRUE(ReaderActions::Toggle(form.chkbxKuvLocal));
    EXPECT_EQ(dialogs.Asked().size(), 2);
    EXPECT_FALSE(form.chkbxKuvLocal->isChecked());
    EXPECT_FALSE(engine->AutostartKuvLocal());
}

TEST_F(MeldMainTest, TheWindowGoesBeforeTheEngineAndTheEngineRunsOn)
{
    make();
    {
        TfrmMeld form(engine.get());
        EXPECT_EQ(form.windowTitle(), "KUVmeld (" + engine->FullVersionText() + ")");
    }
    // Without a window the engine's lines and modules go on.
    const int b = engine->RegisterModule("B");
    EXPECT_EQ(engine->ModuleLines().value(b - 1), "B");
    LogDebug("no window to show this");
    EXPECT_TRUE(QFile::exists(engine->MarkerPath()));
}

TEST_F(MeldMainTest, TheEngineShowsItsErrorsAndTheOperatorsFormsThroughTheWindows)
{
    make();
    ASSERT_FALSE(engine->Terminated());
    ASSERT_NE(windows.OperatorSide(), nullptr); // made during the start
    ScriptedDialogs dialogs;
    try {
        throw EKuvDbError("no link");
    } catch (const std::exception &e) {
        engine->EngineExceptionHandler(&e, "EKuvDbError");
    }
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked()[0].text, "Error opening database (Application Data)\r\nno link");
    EXPECT_TRUE(dialogs.Asked()[0].title.isEmpty());
    EXPECT_TRUE(engine->Terminated());
}

} // namespace
