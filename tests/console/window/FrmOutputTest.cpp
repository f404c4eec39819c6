// Switching outputs by hand: what each click stores, the pictures, the release and the refresh.
#include "FrmOutput.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"
#include "TimerDriver.h"

#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fixture for the outputs form, using the site database, dm, menu and dialogs reached through
// ConsoleForms; each test fills Outputs first, then opens the form and checks the stored rows
// alongside what the form shows.
class FrmOutputTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        // Locals 2 and 3 get names so that a line can show its local's name, for example "Gemaal"
        // for local 2.
        AddUsualOperators();
        site.Insert<Tbl::Local>({{Tbl::Local::LocalID, 2}, {Tbl::Local::Name, QStringLiteral("Gemaal")}});
        site.Insert<Tbl::Local>({{Tbl::Local::LocalID, 3}, {Tbl::Local::Name, QStringLiteral("Kelder")}});
    }
    // Rows start synchronised, so only a click can leave a 0 after the slash. The same local and
    // address may be added twice, and the test for one click switching all of them relies on this.
    void AddOutput(int id, const QString &address, int type, int state)
    {
        site.Insert<Tbl::Outputs>({{Tbl::Outputs::LocalID, id},
                                   {Tbl::Outputs::Address, address},
                                   {Tbl::Outputs::Description, QStringLiteral("Uitgang ") + address},
                                   {Tbl::Outputs::Type, type},
                                   {Tbl::Outputs::State, state},
                                   {Tbl::Outputs::Synchonized, 1}});
    }
    void OpenForm()
    {
        // Open must come first because the form is built on *dm. FormShow reads the lines, so
        // Lines() can be checked without showing the window.
        Open();
        form = std::make_unique<TfrmmOutputs>(*dm, menu.get());
        form->FormShow();
    }
    // Every row as "id address state/synchronised", in the table's order.
    QStringList Rows()
    {
        // Called before reading, so that what the form stored is seen here.
        site.Db().checkForChanges();
        TTableOf<Tbl::Outputs> t(&site.Db());
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next()) {
            const TOutputsRow r = TOutputsRow::Read(t);
            // For example, "2 01-A-1 1/0" is local 2, address 01-A-1, state 1, not yet
            // synchronised.
            rows << QStringLiteral("%1 %2 %3/%4").arg(r.localId).arg(r.address).arg(r.state).arg(r.synchonized);
        }
        return rows;
    }
    // The engine serves the outputs and marks them synchronised, and a pulse goes back to 0.
    void EngineServes()
    {
        TTableOf<Tbl::Outputs> t(&site.Db());
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            // Type 1 is the pulse: it is reset to 0 as the engine would after firing it, and every
            // row is marked synchronised.
            if (t.fieldByName(Tbl::Outputs::Type).asInteger() == 1)
                t.setValue(Tbl::Outputs::State, 0);
            t.setValue(Tbl::Outputs::Synchonized, 1);
            t.post();
        }
    }
    QString ConsoleLog()
    {
        QFile f(dm->ConsoleLogFile());
        // An empty string when the log cannot be opened, so the contains check fails instead of
        // erroring.
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    std::unique_ptr<TfrmmOutputs> form;
};

TEST_F(FrmOutputTest, TheLinesAreTheOutputsByInterfaceAndAddressWithTheirPictures)
{
    AddOutput(3, QStringLiteral("01-A-1"), 2, 1);
    AddOutput(2, QStringLiteral("02-B-1"), 1, 0);
    AddOutput(2, QStringLiteral("01-A-1"), 3, 0);
    OpenForm();
    ASSERT_EQ(form->Lines().size(), 3u);
    // Lines are ordered by local, then address: local 2's "01-A-1" comes before its "02-B-1", and
    // local 3's row comes last whatever the insert order.
    EXPECT_EQ(form->Lines()[0].address, QStringLiteral("01-A-1"));
    EXPECT_EQ(form->Lines()[0].localName, QStringLiteral("Gemaal"));
    EXPECT_EQ(form->Lines()[2].localId, 3);
    // Pictures: 0 off (type 3, state 0), 2 a pulse at rest (type 1, state 0), 1 on (type 2, state
    // 1).
    EXPECT_EQ(form->ShownPicture(0), 0);
    EXPECT_EQ(form->ShownPicture(1), 2);
    EXPECT_EQ(form->ShownPicture(2), 1);
    EXPECT_EQ(form->windowTitle(), dm->Taal().TaalTekst(759));
}

TEST_F(FrmOutputTest, APulseIsStoredAndShowsPressedUntilReleasedOrTheQuarterSecondIsOver)
{
    AddOutput(2, QStringLiteral("01-A-1"), 1, 0);
    OpenForm();
    form->show();
    // Pressing at (20, 5) hits the first line's widget. The pulse is stored at once as 1/0, and
    // picture 3 shows it held.
    QTest::mousePress(form->LineWidget(0), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(Rows(), QStringList{"2 01-A-1 1/0"});
    EXPECT_EQ(form->Pressed(), 0);
    EXPECT_EQ(form->ShownPicture(0), 3);
    EXPECT_TRUE(form->tmrBtnRelease->isActive());
    EXPECT_EQ(form->tmrBtnRelease->interval(), 250);
    // The release before the 250 ms timer ends the pressed look at once.
    QTest::mouseRelease(form->LineWidget(0), Qt::LeftButton, {}, QPoint(20, 5));
    EXPECT_EQ(form->Pressed(), -1);
    EXPECT_EQ(form->ShownPicture(0), 2);

    // Held down: the release timer ends the pressed look.
    EngineServes();
    form->GridMouseDown(0);
    EXPECT_EQ(Rows(), QStringList{"2 01-A-1 1/0"});
    EXPECT_EQ(form->ShownPicture(0), 3);
    // Without a release, the timer firing is what returns picture 3 to 2 and stops itself.
    ASSERT_TRUE(FireTimer(*form->tmrBtnRelease));
    EXPECT_FALSE(form->tmrBtnRelease->isActive());
    EXPECT_EQ(form->ShownPicture(0), 2);
}

TEST_F(FrmOutputTest, AnOnOffOutputGoesOnAndOffAndTwoIsTakenAsOn)
{
    AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
    AddOutput(2, QStringLiteral("01-A-2"), 3, 2);
    OpenForm();
    // Types 2 and 3 are both on/off outputs, and state 2 draws the on picture.
    EXPECT_EQ(form->ShownPicture(1), 1) << "state 2 shows as on";
    form->GridMouseDown(0);
    EXPECT_EQ(Rows(), QStringList({"2 01-A-1 1/0", "2 01-A-2 2/1"}));
    EXPECT_EQ(form->ShownPicture(0), 1);
    form->GridMouseUp();
    form->GridMouseDown(0);
    EXPECT_EQ(Rows(), QStringList({"2 01-A-1 0/0", "2 01-A-2 2/1"}));
    EXPECT_EQ(form->ShownPicture(0), 0);
    form->GridMouseDown(1);
    EXPECT_EQ(Rows(), QStringList({"2 01-A-1 0/0", "2 01-A-2 1/0"}));
    EXPECT_EQ(form->ShownPicture(1), 1) << "still shown as on";
}

TEST_F(FrmOutputTest, OneClickSwitchesEveryRowOfThatInterfaceAndAddress)
{
    AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
    AddOutput(3, QStringLiteral("01-A-1"), 2, 0);
    AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
    OpenForm();
    ASSERT_EQ(form->Lines().size(), 3u);
    form->GridMouseDown(0);
    // Both local 2 rows at 01-A-1 become 1/0, and the local 3 row at the same address stays 0/1.
    EXPECT_EQ(Rows(), QStringList({"2 01-A-1 1/0", "3 01-A-1 0/1", "2 01-A-1 1/0"}));
    EXPECT_EQ(form->ShownPicture(0), 1);
    EXPECT_EQ(form->ShownPicture(1), 1);
    EXPECT_EQ(form->ShownPicture(2), 0);
}

TEST_F(FrmOutputTest, AClickUnderTheLastLineChangesNothing)
{
    AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
    OpenForm();
    // At 800x600 a single line leaves an empty panel of more than 10 px below it, and the click
    // lands in that panel.
    form->resize(800, 600);
    form->show();
    auto *empty = form->findChild<QWidget *>(QStringLiteral("pnlEmpty"));
    ASSERT_NE(empty, nullptr);
    ASSERT_GT(empty->height(), 10);
    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(20, empty->height() / 2));
    EXPECT_EQ(Rows(), QStringList{"2 01-A-1 0/1"});
    EXPECT_EQ(form->Pressed(), -1);
    // Nothing was pressed, so nothing was stored and the release timer was not started.
    EXPECT_FALSE(form->tmrBtnRelease->isActive());
}

TEST_F(FrmOutputTest, TheKeyboardSwitchesTheFocusedLine)
{
    AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
    AddOutput(2, QStringLiteral("01-A-2"), 2, 0);
    OpenForm();
    form->show();
    form->activateWindow();
    // Keys reach the line widgets only once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->LineWidget(0)->setFocus();
    QTest::keyClick(form->LineWidget(0), Qt::Key_Down);
    ASSERT_TRUE(form->LineWidget(1)->hasFocus());
    QTest::keyClick(form->LineWidget(1), Qt::Key_Space);
    EXPECT_EQ(Rows(), QStringList({"2 01-A-1 0/1", "2 01-A-2 1/0"}));
    EXPECT_EQ(form->Pressed(), -1) << "the key's release lets go";
}

TEST_F(FrmOutputTest, TheRefreshFollowsTheEnginesWorkEverySecond)
{
    AddOutput(2, QStringLiteral("01-A-1"), 1, 0);
    OpenForm();
    // An interval of 1 ms makes the first refresh come right after opening. That first tick then
    // maximises the form and sets the one-second pace.
    EXPECT_EQ(form->tmrRefresh->interval(), 1);
    form->GridMouseDown(0);
    form->GridMouseUp();
    ASSERT_TRUE(FireTimer(*form->tmrRefresh));
    EXPECT_EQ(form->tmrRefresh->interval(), 1000);
    EXPECT_TRUE(form->tmrRefresh->isActive());
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    // A new output of another form shows at the next tick.
    AddOutput(3, QStringLiteral("09-Z-9"), 2, 1);
    ASSERT_TRUE(FireTimer(*form->tmrRefresh));
    ASSERT_EQ(form->Lines().size(), 2u);
    EXPECT_EQ(form->ShownPicture(1), 1);
    // Closing for idle logout stops the refresh timer.
    EXPECT_TRUE(form->CloseForIdleLogout());
    EXPECT_FALSE(form->tmrRefresh->isActive());
}

TEST_F(FrmOutputTest, ASwitchThatCannotBeStoredIsToldAndShowsUnchanged)
{
    AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
    OpenForm();
    {
        // UPDATE on Outputs fails while the fault is in scope. The block ends it before Rows reads
        // the table.
        InjectedFault fault(dm->Database(), QStringLiteral("Outputs"), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        form->GridMouseDown(0);
        // At least one hit proves the click tried to store.
        EXPECT_GE(fault.Hits(), 1);
    }
    EXPECT_EQ(Rows(), QStringList{"2 01-A-1 0/1"});
    EXPECT_EQ(form->ShownPicture(0), 0);
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked()[0].icon, TDlgIcon::Error);
    // The failure is written to the console log under the form's name, along with the error
    // dialog.
    EXPECT_TRUE(ConsoleLog().contains(QStringLiteral("frmmOutputs: "))) << ConsoleLog().toStdString();
}

// The operator clicks a line whose output another program deleted or switched since the lines were
// read, or while it holds the database: no output is switched, least of all the next line's, the
// operator is told, and the lines show what is there now.
TEST_F(FrmOutputTest, AClickOnAnOutputAnotherProgramDeletedSwitchedOrHoldsSwitchesNothingAndIsTold)
{
    enum class Other { Deleted, Changed, Locked };
    struct Case {
        const char *what;
        Other other;
        QStringList rows;
        int lines;
        int picture; // of the clicked line afterwards
    } cases[] = {
        {"deleted", Other::Deleted, {"2 01-A-1 0/1", "3 01-A-1 0/1"}, 2, 0},
        {"switched on by the engine", Other::Changed, {"2 01-A-1 0/1", "2 01-A-2 1/1", "3 01-A-1 0/1"}, 3, 1},
        {"held", Other::Locked, {"2 01-A-1 0/1", "2 01-A-2 0/1", "3 01-A-1 0/1"}, 3, 0},
    };
    Open();
    // A zero busy timeout makes a write blocked by HeldWriteLock fail at once instead of waiting.
    dm->Database().setBusyTimeout(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from Outputs")));
        AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
        AddOutput(2, QStringLiteral("01-A-2"), 2, 0);
        AddOutput(3, QStringLiteral("01-A-1"), 2, 0);
        form = std::make_unique<TfrmmOutputs>(*dm, menu.get());
        form->FormShow();
        ASSERT_EQ(form->Lines().size(), 3u);
        ASSERT_EQ(form->Lines()[1].address, QStringLiteral("01-A-2"));
        // Only the dialog raised by this case's click is counted.
        dialogs.ClearAsked();
        std::unique_ptr<HeldWriteLock> lock;
        // The changes go through the site's own connection, not through dm, as another program's
        // would.
        QSqlQuery other(site.Db().connection());
        switch (c.other) {
        case Other::Deleted:
            ASSERT_TRUE(other.exec(QStringLiteral("delete from Outputs where Address = '01-A-2'")));
            break;
        case Other::Changed:
            ASSERT_TRUE(other.exec(QStringLiteral("update Outputs set State = 1 where Address = '01-A-2'")));
            break;
        case Other::Locked:
            lock = std::make_unique<HeldWriteLock>(site.DataDir());
            ASSERT_TRUE(lock->Held());
            break;
        }
        form->GridMouseDown(1);
        form->GridMouseUp();
        // The lock is released before Rows reads, so reading is not blocked.
        lock.reset();
        EXPECT_EQ(Rows(), c.rows);
        ASSERT_EQ(dialogs.Asked().size(), 1);
        const QString told = dialogs.Asked()[0].text;
        const QString gone = dm->Taal().TaalTekst(TextNr::kRowGone);
        const QString changed = dm->Taal().TaalTekst(TextNr::kRowChanged);
        // A deleted row and a row changed by someone else each have their own text. A held
        // database gives a different message.
        if (c.other == Other::Deleted)
            EXPECT_EQ(told, gone);
        else if (c.other == Other::Changed)
            EXPECT_EQ(told, changed);
        else
            EXPECT_TRUE(told != gone && told != changed) << told.toStdString();
        EXPECT_EQ(int(form->Lines().size()), c.lines);
        EXPECT_EQ(form->ShownPicture(1), c.picture);
    }
}

} // namespace
