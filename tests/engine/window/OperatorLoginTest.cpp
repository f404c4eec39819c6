// The engine's login: names, passwords, the old scrambled form replaced by a hash, the anonymous
// fall-back after five idle minutes, and the reset dialog.
#include "OperatorLogin.h"
#include "FakeClock.h"
#include "ReaderActions.h"
#include "ResetAlarm.h"
#include "StationFixture.h"
#include "TimerDriver.h"
#include "operator.h"
#include "statlok.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

namespace {

using LoginTest = StationFixture;

// Covers the login rules. Names are trimmed and matched in any case, and passwords must match
// exactly. A blank name gives EmptyName rather than Refused. The anonymous "--" logs in as number
// 1 only with an empty password.
TEST_F(LoginTest, NamesAreTrimmedAndFoundInAnyCaseWhilePasswordsCompareAsTyped)
{
    struct Case {
        const char *name, *password;
        TLoginOutcome outcome;
        int number;
    } cases[] = {
        {"jan", "janpw", TLoginOutcome::LoggedIn, kJan}, {"  JAN ", "janpw", TLoginOutcome::LoggedIn, kJan},
        {"jan", "JANPW", TLoginOutcome::Refused, 0},     {"jan", " janpw", TLoginOutcome::Refused, 0},
        {"jan", "", TLoginOutcome::Refused, 0},          {"klaas", "janpw", TLoginOutcome::Refused, 0},
        {"   ", "janpw", TLoginOutcome::EmptyName, 0},   {"--", "", TLoginOutcome::LoggedIn, 1},
        {"--", "janpw", TLoginOutcome::Refused, 0},
    };
    for (const Case &c : cases) {
        // The trace labels each failure with its name/password case.
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        const TLoginResult r = CheckOperatorLogin(*data->tbMeldOperator, c.name, c.password);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.operatorNumber, c.number);
    }
}

TEST_F(LoginTest, AnOldScrambledPasswordIsAcceptedOnceAndReplacedByAHash)
{
    InsertRow<Tbl::Operator>(db(),
                             {{Tbl::Operator::OperatorNummer, 7},
                              {Tbl::Operator::Naam, "Oud"},
                              {Tbl::Operator::Bevoegdheden, 0},
                              {Tbl::Operator::Wachtwoord, OudeWachtwoordCodering("Oud", "geheim")}});
    // The refresh makes the operator table see the row inserted through the database.
    data->tbMeldOperator->refresh();

    // A wrong password leaves the old value as it is.
    EXPECT_EQ(CheckOperatorLogin(*data->tbMeldOperator, "oud", "fout").outcome, TLoginOutcome::Refused);
    // A refused login leaves the stored scrambled value untouched.
    EXPECT_EQ(storedPassword("Oud"), OudeWachtwoordCodering("Oud", "geheim"));

    // Typed in other case the name still finds the row; the old rule scrambles with the stored name.
    const TLoginResult r = CheckOperatorLogin(*data->tbMeldOperator, "oud", "geheim");
    EXPECT_EQ(r.outcome, TLoginOutcome::LoggedIn);
    EXPECT_EQ(r.operatorNumber, 7);
    const QString stored = storedPassword("Oud");
    // A successful login with the old value rewrites the stored password as a hash.
    EXPECT_TRUE(IsWachtwoordHash(stored));
    // ControleerWachtwoord takes the name as well as the password.
    EXPECT_EQ(ControleerWachtwoord(stored, "Oud", "geheim"), TWachtwoordCheck::Right);

    // From now on only the hash counts: the old value no longer logs anybody in.
    EXPECT_EQ(CheckOperatorLogin(*data->tbMeldOperator, "Oud", "geheim").outcome, TLoginOutcome::LoggedIn);
    // A later login against the hash leaves the stored value as it is, so the hash is not
    // rewritten on each login.
    EXPECT_EQ(storedPassword("Oud"), stored);
    // The typed password must not appear in the pending diagnostic lines.
    EXPECT_FALSE(PendingDiagnosticLines().join("\n").contains("geheim"));
}

using LoginDialogTest = StationWindowFixture;

TEST_F(LoginDialogTest, WrongNamesAndPasswordsAreRefusedWithTheirTexts)
{
    struct Case {
        const char *name, *password;
        int text;
    } cases[] = {{"", "x", 238}, {"klaas", "x", 239}, {"jan", "fout", 239}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.ClearAsked();
        login->edOperator->setText(c.name);
        login->edWachtwoord->setText(c.password);
        login->btOKClick();
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_EQ(dialogs.Asked()[0].text, TaalTekst(c.text));
        EXPECT_EQ(dialogs.Asked()[0].title, TaalTekst(145));
        // After a refusal the station still waits for a login.
        EXPECT_TRUE(station->WaitingForLogin());
    }
}

TEST_F(LoginDialogTest, TheAnonymousBoxLogsInTheAnonymousOperatorWhateverWasTyped)
{
    login->edOperator->setText("jan");
    login->edWachtwoord->setText("janpw");
    login->cbxAnoniem->setChecked(true);
    // setChecked emits no click, so the test calls the click handler itself. This is the step the
    // next test leaves out.
    login->cbxAnoniemClick();
    EXPECT_FALSE(login->edOperator->isEnabled());
    login->btOKClick();
    EXPECT_EQ(station->OperatorName(), "--");
    EXPECT_EQ(station->OperatorNumber(), 1);
}

// A screen reader ticks the anonymous box without a click: the name and password close as after one.
TEST_F(LoginDialogTest, TheAnonymousBoxFollowsAScreenReadersToggle)
{
    // ReaderActions::Toggle changes the box without calling the click handler, yet the fields
    // still follow it.
    ASSERT_TRUE(ReaderActions::Toggle(login->cbxAnoniem));
    EXPECT_FALSE(login->edOperator->isEnabled());
    EXPECT_FALSE(login->edWachtwoord->isEnabled());
    ASSERT_TRUE(ReaderActions::Toggle(login->cbxAnoniem));
    EXPECT_TRUE(login->edOperator->isEnabled());
    EXPECT_TRUE(login->edWachtwoord->isEnabled());
}

TEST_F(LoginDialogTest, AfterFiveIdleMinutesTheAnonymousOperatorTakesOverDespiteATypedPassword)
{
    // The fake clock lets the test move time forward one minute per timer firing.
    FakeClock clock;
    login->edOperator->setText("jan");
    login->edWachtwoord->setText("janpw");
    login->btOKClick();
    ASSERT_EQ(station->OperatorName(), "jan");
    // The password field is cleared once the login has used it.
    ASSERT_TRUE(login->edWachtwoord->text().isEmpty()); // not kept once it has served

    station->btnOperatorClick(); // the login dialog comes up; someone starts typing and leaves
    ASSERT_TRUE(login->tmrMinuut->isActive());
    // The idle timer fires once per minute, 60000 ms.
    EXPECT_EQ(login->tmrMinuut->interval(), 60000);
    login->edOperator->setText("jan");
    login->edWachtwoord->setText("jan");
    // Through four idle minutes jan stays logged in, although a name and password are typed.
    for (int minute = 1; minute <= 4; ++minute) {
        clock.advanceSeconds(60);
        ASSERT_TRUE(FireTimer(*login->tmrMinuut));
        EXPECT_EQ(login->IdleMinutes(), minute);
        EXPECT_EQ(station->OperatorNumber(), kJan);
    }
    clock.advanceSeconds(60);
    // The fifth firing hands over to the anonymous operator with no refusal dialog, even though
    // "jan" is not jan's password.
    ASSERT_TRUE(FireTimer(*login->tmrMinuut));
    EXPECT_EQ(station->OperatorName(), "--");
    EXPECT_FALSE(station->WaitingForLogin());
    EXPECT_TRUE(dialogs.Asked().isEmpty()); // no refusal on the way
}

TEST_F(LoginDialogTest, TheModalLoginRunsThroughTheDialogsService)
{
    // ShowModal goes through the scripted dialogs service, which passes the answer the same login
    // dialog.
    dialogs.AnswerDialog([this](QDialog *d) {
        EXPECT_EQ(d, login.get());
        login->edOperator->setText("jan");
        login->edWachtwoord->setText("janpw");
        login->btOKClick();
        return d->result();
    });
    EXPECT_EQ(login->ShowModal(), QDialog::Accepted);
    EXPECT_EQ(station->OperatorNumber(), kJan);
    // The dialog is closed once the modal login returns.
    EXPECT_FALSE(login->IsOpen());
}

TEST(ResetAlarmDialog, ReturnsTheChoiceOrMinusOneOnCancel)
{
    ScriptedDialogs dialogs;
    struct Case {
        int item;
        bool ok;
        int result;
    } cases[] = {{0, true, 1}, {1, true, 2}, {1, false, -1}};
    for (const Case &c : cases) {
        // A new dialog is made for each case, and each starts on item 0.
        TfrmResetAlarm dialog;
        EXPECT_EQ(dialog.SelectedItem(), 0);
        dialogs.AnswerDialog([&](QDialog *) {
            dialog.SelectItem(c.item);
            c.ok ? dialog.btnOkClick() : dialog.btnCancelClick();
            return dialog.result();
        });
        EXPECT_EQ(dialog.ShowModal(), c.result);
    }
    // A dialog rejected in any other way than Cancel also returns -1.
    dialogs.AnswerDialog(QDialog::Rejected); // closed any other way
    TfrmResetAlarm dialog;
    EXPECT_EQ(dialog.ShowModal(), -1);
}

} // namespace
