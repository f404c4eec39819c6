// The engine window's operator actions on a started engine: the reset of one alarm or of all,
// each behind the right to reset, and the operator's consent to a stop.
#include "EngineOperator.h"
#include "Adata.h"
#include "CodeerWachtwoord.h"
#include "EnginePorts.h"
#include "KuvEngine.h"
#include "MeldWindows.h"
#include "ResetAlarm.h"
#include "SchemaTables.h"
#include "ScriptedDialogs.h"
#include "Taal.h"
#include "TempKuvEnvironment.h"
#include "TimerDriver.h"
#include "audio/FakeWaveBackend.h"
#include "frmDataForms.h"
#include "logging.h"
#include "operator.h"
#include "statlok.h"

#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class EngineOperatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data directory is rebuilt before the engine starts, and an ASSERT failing inside
        // SetUp stops the test before its body runs.
        ASSERT_TRUE(RunRebuild(env.DataDir(), 1).completed);
        ASSERT_NE(WriteFreeEnginePorts(env.DataDir()).oi, 0);
        // A fake wave backend replaces the default for this test, and the previous one is kept so
        // TearDown can restore it.
        previousBackend = SetDefaultWaveBackend(std::make_shared<TFakeWaveBackend>());
        engine = std::make_unique<TKuvEngine>(windows);
        // An empty terminateProcess keeps an engine error from ending the test process.
        engine->terminateProcess = [](int) {};
        ASSERT_TRUE(engine->Start({"kuvmeld"}));
        TDatabase &db = engine->Data()->Database();
        const QString hash = CodeerWachtwoord("pw");
        // Both operators share the hash of "pw", so only their rights differ. chef holds the bits
        // 0x200 and 0x400 and gast none, and the tests below show chef may reset and stop while
        // gast may not.
        InsertRow<Tbl::Operator>(db,
                                 {{Tbl::Operator::OperatorNummer, 2},
                                  {Tbl::Operator::Naam, "chef"},
                                  {Tbl::Operator::Bevoegdheden, 0x200 | 0x400},
                                  {Tbl::Operator::Wachtwoord, hash}});
        InsertRow<Tbl::Operator>(db,
                                 {{Tbl::Operator::OperatorNummer, 3},
                                  {Tbl::Operator::Naam, "gast"},
                                  {Tbl::Operator::Bevoegdheden, 0},
                                  {Tbl::Operator::Wachtwoord, hash}});
        side = windows.OperatorSide(); // the program's window layer made it during the start
        ASSERT_NE(side, nullptr);
        // Firing the station's startupTimer logs in the anonymous operator "--", so every test
        // starts from that operator.
        ASSERT_TRUE(FireTimer(*side->Station()->startupTimer)); // the anonymous operator
        ASSERT_EQ(side->Station()->OperatorName(), "--");
    }
    void TearDown() override
    {
        // The operator's forms refer to the engine, so they are released before the engine is
        // destroyed.
        windows.ReleaseOperatorForms();
        engine.reset();
        SetDefaultWaveBackend(previousBackend);
    }

    // The modal login answered by the named operator.
    void answerLogin(const QString &name)
    {
        // Queues the answer to the next modal dialog. It fills the login form, presses OK and
        // hands back the dialog's own result as the modal result.
        dialogs.AnswerDialog([this, name](QDialog *d) {
            side->Login()->edOperator->setText(name);
            side->Login()->edWachtwoord->setText("pw");
            side->Login()->btOKClick();
            return d->result();
        });
    }
    void answerReset(int item)
    {
        // Picks an item in the reset dialog and presses OK. In the tests, item 0 resets only the
        // clicked alarm and item 1 resets all alarms.
        dialogs.AnswerDialog([item](QDialog *d) {
            auto *reset = static_cast<TfrmResetAlarm *>(d);
            reset->SelectItem(item);
            reset->btnOkClick();
            return reset->result();
        });
    }
    void addAlarmRow(int alarm, int serviceman, int logNumber)
    {
        // Each row starts in call state 12. The tests expect a reset row to end at 255.
        InsertRow<Tbl::Statopr>(engine->Data()->Database(),
                                {{Tbl::Statopr::AlarmVolgNummer, alarm},
                                 {Tbl::Statopr::ServicemanNummer, serviceman},
                                 {Tbl::Statopr::OproepState, 12},
                                 {Tbl::Statopr::LogboekVolgnummer, logNumber}});
        // The refresh lets the engine's open table see the row inserted behind it.
        engine->Data()->tbStatOprDebug->refresh();
    }
    QList<int> states()
    {
        QList<int> out;
        TTableOf<Tbl::Statopr> t(&engine->Data()->Database());
        t.open();
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName(Tbl::Statopr::OproepState).asInteger();
        return out;
    }
    int resetEntries(int operatorNumber)
    {
        // Queued logbook entries are flushed first, so the count includes them. Only rows with
        // action number 24 and the given operator count, and the tests expect one per reset alarm.
        engine->Logbook().FlushLogbookQueue();
        TTableOf<Tbl::Logboek> t(&engine->Data()->Database());
        t.open();
        int n = 0;
        for (t.first(); !t.eof(); t.next())
            n += t.fieldByName(Tbl::Logboek::SysActieNummer).asInteger() == 24 &&
                    t.fieldByName(Tbl::Logboek::OperatorNummer).asInteger() == operatorNumber
                ? 1
                : 0;
        return n;
    }

    TempKuvEnvironment env;
    std::shared_ptr<TWaveBackend> previousBackend;
    // Members are destroyed in reverse order, so declaring windows before engine makes it outlive
    // the engine.
    TMeldWindows windows; // outlives the engine
    std::unique_ptr<TKuvEngine> engine;
    TEngineOperator *side = nullptr;
    ScriptedDialogs dialogs;
};

// Three dialogs are asked in order: the login, the reset choice, and the message naming alarm 5.
// Alarm 5 goes to 255 while alarm 6 stays at 12, and one logbook entry falls to chef, operator 2.
TEST_F(EngineOperatorTest, ResettingOneAlarmAsksForALoginWithTheRightFirst)
{
    addAlarmRow(5, 0, 40);
    addAlarmRow(6, 0, 41);
    answerLogin("chef");
    answerReset(0);
    dialogs.AnswerButton(TDlgButton::OK);
    side->btnResetxClick(5);
    EXPECT_EQ(side->Station()->OperatorName(), "chef");
    EXPECT_EQ(states(), (QList<int>{255, 12}));
    EXPECT_EQ(resetEntries(2), 1);
    ASSERT_EQ(dialogs.Asked().size(), 3);
    EXPECT_EQ(dialogs.Asked()[2].text, TaalTekst(415) + ": 5 " + TaalTekst(416));
    EXPECT_TRUE(side->Station()->refreshTimer->isActive());
}

// Alarm 5 has two rows, one with serviceman 0 and one with serviceman 7. It still gets one logbook
// entry, so two alarms give 2 entries, and the buffer row is removed.
TEST_F(EngineOperatorTest, ResettingAllEmptiesTheBufferAndEndsEachAlarmOnce)
{
    InsertRow<Tbl::Meld_Buf>(engine->Data()->Database(), {{Tbl::Meld_Buf::VolgNummer, 1}});
    addAlarmRow(5, 0, 40);
    addAlarmRow(5, 7, 40);
    addAlarmRow(6, 0, 41);
    answerLogin("chef");
    answerReset(1);
    dialogs.AnswerButton(TDlgButton::OK);
    side->btnResetxClick(0);
    EXPECT_EQ(states(), (QList<int>{255, 12, 255})); // the master rows end; the call row follows its master
    EXPECT_EQ(resetEntries(2), 2);
    EXPECT_EQ(engine->Data()->tblMeldBuf->recordCount(), 0);
}

// Without the right the reset choice is never shown: only the login and the refusal text 419 are
// asked, and the row keeps state 12.
TEST_F(EngineOperatorTest, WithoutTheRightNothingIsResetAndTheOperatorIsTold)
{
    addAlarmRow(5, 0, 40);
    answerLogin("gast");
    side->btnResetxClick(5);
    EXPECT_EQ(states(), QList<int>{12});
    ASSERT_EQ(dialogs.Asked().size(), 2);
    EXPECT_EQ(dialogs.Asked()[1].text, TaalTekst(419));
}

// Each ConfirmStop(false) first asks for a login. gast is refused with text 271, chef cancelling
// returns false, and chef pressing OK returns true. ConfirmStop(true) returns true without asking
// anyone.
TEST_F(EngineOperatorTest, AStopNeedsTheRightAndTheOperatorsConsent)
{
    answerLogin("gast");
    EXPECT_FALSE(side->ConfirmStop(false));
    EXPECT_EQ(dialogs.Asked().last().text, TaalTekst(271));

    answerLogin("chef");
    dialogs.AnswerButton(TDlgButton::Cancel);
    EXPECT_FALSE(side->ConfirmStop(false));
    EXPECT_EQ(side->Station()->OperatorName(), "--"); // cancelling falls back to the anonymous operator

    answerLogin("chef");
    dialogs.AnswerButton(TDlgButton::OK);
    EXPECT_TRUE(side->ConfirmStop(false));
    dialogs.ClearAsked();
    EXPECT_TRUE(side->ConfirmStop(true)); // the session ends: no one is asked
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

} // namespace
