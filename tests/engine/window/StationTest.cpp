// The local alarm station made in the test (offscreen): acknowledging by right, the buzzer, the
// refresh that brings the station or the login dialog forward, and the beeper's tones.
#include "FakeClock.h"
#include "HeldWriteLock.h"
#include "StatLokBeeper.h"
#include "StationFixture.h"
#include "TimerDriver.h"
#include "TvxTimer.h"
#include "operator.h"
#include "statlok.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

class StationTest : public StationWindowFixture {
protected:
    // Fills the login dialog's fields and presses OK directly. The ASSERT returns only from this
    // helper, so the calling test goes on after a failed login, with the failure recorded.
    void logIn(const QString &name, const QString &password)
    {
        login->edOperator->setText(name);
        login->edWachtwoord->setText(password);
        login->btOKClick();
        ASSERT_FALSE(station->WaitingForLogin());
    }
};

// Nobody logs in here: firing the startup timer alone logs in the anonymous operator "--", with no
// dialog asked.
TEST_F(StationTest, TheStartupTimerLogsInTheAnonymousOperator)
{
    EXPECT_TRUE(station->WaitingForLogin());
    ASSERT_NE(station->startupTimer, nullptr);
    EXPECT_TRUE(station->startupTimer->isActive()) << "armed at the start: nobody has to log in first";
    ASSERT_TRUE(FireTimer(*station->startupTimer));
    EXPECT_FALSE(station->WaitingForLogin());
    EXPECT_EQ(station->OperatorName(), "--");
    // The title is the operator's name followed by the fixed caption.
    EXPECT_EQ(station->windowTitle(), "-- Status lokale alarmen");
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

// Trace: the station row holds 47. Master 12 has LogboekVolgnummer 47, so it matches and its
// LokATimer becomes -1. Master 47 has LogboekVolgnummer 99, so it keeps 500. The row leaves the
// station table, and one logbook entry carries the row's 47, its system number 1234 and its OI
// text, along with the operator's number, kind 1, the typed memo and the event text.
TEST_F(StationTest, AcknowledgingFindsTheCallOutByTheLogbookNumberTheRowHolds)
{
    // Alarm 12 was logged as 47; alarm 47 is another alarm (logged as 99) whose call-out must go on.
    addMaster(12, 47, 300);
    addMaster(47, 99, 500);
    addStationRow(47, "deur open", 1234);
    logIn("jan", "janpw");
    station->show();
    ASSERT_TRUE(station->btnBevestig->isVisible());
    // The memo has focus when the button is clicked, as when an operator types a note and then
    // clicks; the typed text reaches the logbook's memo.
    station->DBMemo->setFocus();
    station->DBMemo->setPlainText("monteur gebeld");

    QTest::mouseClick(station->btnBevestig, Qt::LeftButton);

    EXPECT_EQ(lokATimerOf(12), -1);
    EXPECT_EQ(lokATimerOf(47), 500);
    EXPECT_EQ(data->tbStatLok->recordCount(), 0);
    const auto entries = logbook();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].volg, 47);
    EXPECT_EQ(entries[0].sysNr, 1234);
    EXPECT_EQ(entries[0].operatorNr, kJan);
    EXPECT_EQ(entries[0].kind, 1);
    // The event is the language text followed by ": " and the name of the operator who
    // acknowledged.
    EXPECT_EQ(entries[0].event, TaalTekst(266) + ": jan");
    EXPECT_EQ(entries[0].memo, "monteur gebeld");
    EXPECT_EQ(entries[0].oiText, "deur open");
}

// All three buttons are hidden, and both Enter and a direct call to btnBevestigClick leave the
// row, the master's 300 and the logbook unchanged.
TEST_F(StationTest, WithoutTheRightNothingIsAcknowledgedNotEvenByEnter)
{
    addMaster(12, 47, 300);
    addStationRow(47);
    logIn("piet", "pietpw");
    station->show();
    EXPECT_FALSE(station->btnBevestig->isVisible());
    EXPECT_FALSE(station->btnBevestigDummy->isVisible());
    EXPECT_FALSE(station->btnToet->isVisible());
    QTest::keyClick(station.get(), Qt::Key_Return);
    station->btnBevestigClick();
    EXPECT_EQ(data->tbStatLok->recordCount(), 1);
    EXPECT_EQ(lokATimerOf(12), 300);
    EXPECT_TRUE(logbook().isEmpty());
}

// Four rows and four key presses: each press acknowledges one row, so the expected count steps
// from 3 down to 0, and four logbook entries follow.
TEST_F(StationTest, EnterAndTheKeypadEnterAcknowledgeLikeTheDefaultButton)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool onGrid; // sent to the grid (which leaves Enter to its window), else to the window
    };
    const Case cases[] = {
        {"Enter on the window", Qt::Key_Return, Qt::NoModifier, false},
        {"keypad Enter on the window", Qt::Key_Enter, Qt::KeypadModifier, false},
        {"Enter on the grid", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter on the grid", Qt::Key_Enter, Qt::KeypadModifier, true},
    };
    addStationRow(5);
    addStationRow(6);
    addStationRow(7);
    addStationRow(8);
    logIn("jan", "janpw");
    station->show();
    int left = 4;
    for (const Case &c : cases) {
        // The static_cast gives both branches of the conditional the same pointer type.
        QWidget *target = c.onGrid ? static_cast<QWidget *>(station->DBGrid) : station.get();
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(data->tbStatLok->recordCount(), --left) << c.name;
    }
    EXPECT_EQ(logbook().size(), 4);

    // In the memo, Enter is a new line of the operator's note, not an acknowledgement.
    addStationRow(9);
    // Calling the refresh handler directly loads the new row into the grid, so the memo holds a
    // current row when Enter is sent to it.
    station->refreshTimerTimer();
    QTest::keyClick(station->DBMemo, Qt::Key_Return);
    EXPECT_EQ(data->tbStatLok->recordCount(), 1);
}

// The beeper flag stays 1 while any row is left. Only the last acknowledgement drops it to 0 and
// shows the exit button, when the grid is empty.
TEST_F(StationTest, AcknowledgingTheLastRowStopsTheBeeperAndOffersExit)
{
    addStationRow(5);
    addStationRow(6);
    logIn("jan", "janpw");
    station->show();
    station->StartBeeper();
    EXPECT_EQ(station->AlarmFlag(), 1);
    EXPECT_FALSE(station->sbExit->isVisible());
    station->btnBevestigClick();
    EXPECT_EQ(station->AlarmFlag(), 1); // one row still waits
    EXPECT_FALSE(station->sbExit->isVisible());
    EXPECT_EQ(station->DBGrid->rowCount(), 1);
    station->btnBevestigClick();
    EXPECT_EQ(station->AlarmFlag(), 0);
    EXPECT_TRUE(station->sbExit->isVisible());
    EXPECT_EQ(station->DBGrid->rowCount(), 0);
    // Entries without a call-out row are still logged, one per acknowledgement.
    EXPECT_EQ(logbook().size(), 2);
}

// Both logins happen on the same station, one after the other. StopBeeper ends each case, so the
// next case starts with the beeper stopped.
TEST_F(StationTest, TheBuzzerIsResetOnlyWithItsRight)
{
    addStationRow(5);
    struct Case {
        const char *name, *password;
        int flagAfter;
    } cases[] = {{"piet", "pietpw", 1}, {"jan", "janpw", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logIn(c.name, c.password);
        station->StartBeeper();
        station->btnToetClick();
        EXPECT_EQ(station->AlarmFlag(), c.flagAfter);
        station->StopBeeper();
    }
}

// With no rows StartBeeper leaves the flag at 0. A row in the table is enough for the flag to
// become 1, with no refresh needed, and the beeper's timer is enabled.
TEST_F(StationTest, TheBeeperStartsOnlyWithRows)
{
    station->StartBeeper();
    EXPECT_EQ(station->AlarmFlag(), 0);
    addStationRow(5);
    station->StartBeeper();
    EXPECT_EQ(station->AlarmFlag(), 1);
    ASSERT_TRUE(station->Beeper()->Timer());
    EXPECT_TRUE(station->Beeper()->Timer()->Enabled());
}

// The login dialog is opened and then hidden, which leaves it open. A new row at the next refresh
// brings the dialog forward instead of the station, and the refresh timer keeps running.
TEST_F(StationTest, ANewRowWithoutALoginBringsTheLoginDialogForward)
{
    logIn("jan", "janpw");
    station->show();
    station->btnOperatorClick(); // the operator asks for a login and walks away
    EXPECT_TRUE(login->IsOpen());
    EXPECT_FALSE(station->btnOperator->isEnabled());
    login->hide();
    addStationRow(5);
    station->refreshTimerTimer();
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(station->isVisible());
    EXPECT_TRUE(station->refreshTimer->isActive());
}

// The login closes the dialog from view but leaves it open. The refresh that sees the new row
// shows the hidden station and records one row seen.
TEST_F(StationTest, ANewRowAfterALoginBringsTheStationForwardOnce)
{
    station->show();
    station->btnOperatorClick();
    logIn("jan", "janpw"); // hidden from view, still open
    EXPECT_TRUE(login->IsOpen());
    EXPECT_FALSE(login->isVisible());
    station->hide();
    addStationRow(5);
    station->refreshTimerTimer();
    EXPECT_TRUE(station->isVisible());
    EXPECT_EQ(station->RowsSeen(), 1);
    EXPECT_TRUE(station->btnOperator->isEnabled());

    // One acknowledgement and one new alarm in the same second: the same count, no coming forward.
    station->btnBevestigClick();
    addStationRow(6);
    station->hide();
    station->refreshTimerTimer();
    EXPECT_FALSE(station->isVisible());
}

// A half-typed password in the dialog does not stop the exit: the anonymous operator is logged in,
// the station is hidden and no dialog is asked.
TEST_F(StationTest, ExitLogsInTheAnonymousOperatorAndHidesTheStation)
{
    logIn("jan", "janpw");
    station->show();
    ASSERT_TRUE(station->sbExit->isVisible());
    login->edWachtwoord->setText("half getypt");
    QTest::mouseClick(station->sbExit, Qt::LeftButton);
    EXPECT_EQ(station->OperatorName(), "--");
    EXPECT_FALSE(station->isVisible());
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

// Entering the memo stops the refresh timer, and leaving it saves the text to the station row and
// starts the timer again.
TEST_F(StationTest, TheMemoIsSavedWhenTheOperatorLeavesIt)
{
    addStationRow(5);
    station->show();
    station->DBMemoEnter();
    EXPECT_FALSE(station->refreshTimer->isActive());
    station->DBMemo->setPlainText("sleutel bij buren");
    station->DBMemoExit();
    EXPECT_TRUE(station->refreshTimer->isActive());
    TTableOf<Tbl::Statlok> t(&db());
    t.open();
    ASSERT_TRUE(t.locate(Tbl::Statlok::AlarmVolgnummer, {5}));
    EXPECT_EQ(t.fieldByName(Tbl::Statlok::Memo).asString(), "sleutel bij buren");
}

// With a busy timeout of 0 and another connection holding the write lock, the save fails at once.
// The station still restarts the refresh timer and writes exactly one diagnostic line.
TEST_F(StationTest, AMemoThatCannotBeSavedIsLoggedAndTheStationRunsOn)
{
    addStationRow(5);
    station->show();
    station->DBMemoEnter();
    station->DBMemo->setPlainText("sleutel bij buren");
    db().setBusyTimeout(0);
    HeldWriteLock other(env.DataDir());
    ASSERT_TRUE(other.Held());
    station->DBMemoExit();
    EXPECT_TRUE(station->refreshTimer->isActive());
    EXPECT_EQ(PendingDiagnosticLines().filter("Local alarm station: memo not saved: ").size(), 1);
}

// The same item pointer after three refreshes shows the cells were not rebuilt, and the spy on
// textChanged shows the memo was not set again.
TEST_F(StationTest, ARefreshRedrawsTheRowsOnlyWhenTheyChanged)
{
    addStationRow(5);
    station->show();
    ASSERT_EQ(station->DBGrid->rowCount(), 1);
    const QTableWidgetItem *shown = station->DBGrid->item(0, 2);
    QSignalSpy memoSet(station->DBMemo, &QPlainTextEdit::textChanged);

    // Nothing changed: the same cells stay, the memo is not set again.
    for (int second = 0; second < 3; ++second)
        station->refreshTimerTimer();
    EXPECT_EQ(station->DBGrid->item(0, 2), shown);
    EXPECT_EQ(memoSet.count(), 0);
    EXPECT_TRUE(station->refreshTimer->isActive());

    // Another program's change to a row shows at the next refresh, and so does a new row.
    TTableOf<Tbl::Statlok> t(&db());
    t.open();
    ASSERT_TRUE(t.locate(Tbl::Statlok::AlarmVolgnummer, {5}));
    t.edit();
    t.fieldByName(Tbl::Statlok::Memo).setValue("pomp draait weer");
    t.post();
    station->refreshTimerTimer();
    EXPECT_EQ(station->DBMemo->toPlainText(), "pomp draait weer");
    addStationRow(6);
    station->refreshTimerTimer();
    ASSERT_EQ(station->DBGrid->rowCount(), 2);
    EXPECT_EQ(station->DBGrid->item(1, 2)->text(), "6");
    EXPECT_EQ(station->DBMemo->toPlainText(), "pomp draait weer") << "the first row stays the current one";

    // The last row acknowledged elsewhere empties the list.
    while (t.recordCount() > 0) {
        t.first();
        t.deleteRecord();
    }
    station->refreshTimerTimer();
    EXPECT_EQ(station->DBGrid->rowCount(), 0);
    // With no rows left, the memo is disabled.
    EXPECT_FALSE(station->DBMemo->isEnabled());
}

// ---- the beeper ----

TEST_F(StationTest, EachToneSoundsWithoutHoldingTheMainThread)
{
    // The fake clock sets the time the beeper's ticks see, so tone lengths can be stepped in 100
    // ms advances.
    FakeClock clock;
    TStatLokBeeper beeper(localAlarm);
    beeper.StartBeeper();
    beeper.Timer1Timer();
    ASSERT_EQ(wave->Plays().size(), 1);
    EXPECT_FALSE(wave->Plays()[0].loop);
    // 11025 / 2 = 5512 samples, the 500 ms of a tone at 11025 samples per second, played once, not
    // looped.
    EXPECT_EQ(wave->Plays()[0].samples.size(), 11025 / 2); // 500 ms
    EXPECT_EQ(beeper.Frequency(), 800);
    // The tick came back while its tone still sounds: nothing waited for the tone.
    ASSERT_EQ(wave->OpenOutputs().size(), 1);
    EXPECT_TRUE(wave->OpenOutputs()[0]->Playing());

    // The ticks during the tone leave it sounding; the next tone, the other one, follows it.
    for (int i = 0; i < 4; ++i) {
        clock.advance(100);
        beeper.Timer1Timer();
    }
    EXPECT_EQ(wave->Plays().size(), 1);
    clock.advance(100);
    beeper.Timer1Timer();
    ASSERT_EQ(wave->Plays().size(), 2);
    EXPECT_EQ(beeper.Frequency(), 600);
    EXPECT_NE(wave->Plays()[0].samples, wave->Plays()[1].samples);

    // Stopping silences the open output at once, and a tick a second later plays nothing more.
    beeper.StopBeeper();
    EXPECT_FALSE(wave->OpenOutputs()[0]->Playing()); // silenced at once
    clock.advance(1000);
    beeper.Timer1Timer();
    EXPECT_EQ(wave->Plays().size(), 2);
}

// With the NT family off, each tick starts a new looped play: three ticks give three plays, at 800
// Hz.
TEST_F(StationTest, OutsideTheNtFamilyThePcSpeakerFollowsEachTick)
{
    TStatLokBeeper beeper(localAlarm);
    beeper.SetNtFamily(false);
    beeper.StartBeeper();
    beeper.Timer1Timer();
    beeper.Timer1Timer();
    beeper.Timer1Timer();
    ASSERT_EQ(wave->Plays().size(), 3);
    EXPECT_TRUE(wave->Plays()[0].loop);
    EXPECT_EQ(beeper.Frequency(), 800);
    beeper.StopBeeper();
    EXPECT_FALSE(wave->OpenOutputs()[0]->Playing());
}

} // namespace

namespace {

// A hidden station with a row stays hidden on the engine tick until someone logs in. After a login
// by an operator without rights, the tick shows it with the row in the grid.
TEST_F(StationTest, TheEngineTickBringsAHiddenStationWithRowsUpOnlyAfterALogin)
{
    addStationRow(5);
    station->ControlTick();
    EXPECT_FALSE(station->isVisible()); // nobody logged in yet: the login comes first
    logIn("piet", "pietpw");
    station->ControlTick();
    EXPECT_TRUE(station->isVisible());
    EXPECT_EQ(station->DBGrid->rowCount(), 1);
    EXPECT_EQ(station->DBGrid->item(0, 2)->text(), "5");
}

} // namespace
