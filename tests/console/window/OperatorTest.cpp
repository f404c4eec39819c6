// The login dialog and the first administrator.
#include "operator.h"
#include "BedienTaal.h"
#include "CodeerWachtwoord.h"
#include "ConsoleForms.h"
#include "FirstAdmin.h"
#include "FormAccess.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using namespace OperatorRights;

class OperatorTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        Open();
        login = menu->Login();
    }
    // Fills both edits and calls the OK handler directly, so no modal loop runs; whether the
    // dialog accepted is read back from its result.
    bool TryLogin(const QString &name, const QString &password)
    {
        login->edOperator->setText(name);
        login->edWachtwoord->setText(password);
        login->btOKClick();
        return login->result() == QDialog::Accepted;
    }
    // Taken from the menu in SetUp, so each test works on the menu's own login dialog.
    KuvBedien::TfrmOperator *login = nullptr;
};

// Operator number 3 and the kToonStat rights come from the usual operators added in SetUp; the
// menu's title then starts with the operator's name, and a good login asks nothing.
TEST_F(OperatorTest, ARightPasswordLogsInWithTheOperatorsRights)
{
    ASSERT_TRUE(TryLogin(QStringLiteral("wacht"), QStringLiteral("nacht")));
    EXPECT_EQ(menu->Rights(), kToonStat);
    EXPECT_EQ(menu->OperatorNumber(), 3);
    EXPECT_EQ(menu->windowTitle(), QStringLiteral("wacht - KUV-bedien"));
    EXPECT_TRUE(menu->EntryVisible(QStringLiteral("spdbtnStatus")));
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

TEST_F(OperatorTest, WrongNamesAndPasswordsAreRefusedWithTheirText)
{
    // Each case pairs a refused name and password with the text number its message must show: 238
    // for an empty or blank name, 239 for the rest.
    struct Case {
        const char *name, *password;
        int text;
    } cases[] = {
        {"Wacht", "Nacht", 239}, // the password minds case
        {"Wacht", "", 239},      {"Niemand", "nacht", 239}, {"", "nacht", 238}, {"  ", "", 238},
    };
    for (const Case &c : cases) {
        // Cleared per case, so each refusal's one message is counted on its own.
        dialogs.ClearAsked();
        EXPECT_FALSE(TryLogin(QString::fromUtf8(c.name), QString::fromUtf8(c.password))) << c.name;
        ASSERT_EQ(dialogs.Asked().size(), 1) << c.name;
        EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(c.text)) << c.name;
        // A refused login leaves the menu with no rights and operator number 0.
        EXPECT_EQ(menu->Rights(), 0u);
        EXPECT_EQ(menu->OperatorNumber(), 0);
    }
}

// The anonymous login is the row "--" of Operator.DB: without it the login is refused like an
// unknown name; with it the operator logs in by the row's number and with the row's rights.
TEST_F(OperatorTest, TheAnonymousLoginNeedsItsRow)
{
    // Checking the anonymous box and calling its handler must disable the name edit before OK is
    // pressed.
    const auto logInAnonymously = [&] {
        login->cbxAnoniem->setChecked(true);
        login->cbxAnoniemClick();
        EXPECT_FALSE(login->edOperator->isEnabled());
        login->btOKClick();
        return login->result() == QDialog::Accepted;
    };
    // The "--" row is deleted straight in the table; checkForChanges lets the data module see it
    // before the login reads operators.
    TTableOf<Tbl::Operator> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.locate(Tbl::Operator::Naam, {QStringLiteral("--")}));
    t.deleteRecord();
    dm->Database().checkForChanges();
    // Without the row the refusal carries text 239, the same as for an unknown name.
    EXPECT_FALSE(logInAnonymously());
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(239));
    EXPECT_EQ(menu->OperatorNumber(), 0);
    EXPECT_EQ(menu->Rights(), 0u);

    dialogs.ClearAsked();
    // AddOperator returns the new row's number, which the anonymous login must then take over
    // together with kToonStat.
    const int number = AddOperator(QStringLiteral("--"), QString(), kToonStat);
    dm->Database().checkForChanges();
    ASSERT_TRUE(logInAnonymously());
    EXPECT_EQ(menu->OperatorNumber(), number);
    EXPECT_EQ(menu->Rights(), kToonStat);
    EXPECT_TRUE(menu->EntryVisible(QStringLiteral("spdbtnStatus")));
    // Unlike a named login, the title carries no operator name.
    EXPECT_EQ(menu->windowTitle(), QStringLiteral("KUV-bedien"));
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

TEST_F(OperatorTest, AnOldScrambledPasswordLogsInAndBecomesAHash)
{
    // Overwrites Wacht's password with the old scrambled form of "oud", so the login below must
    // still accept it and replace it with a hash.
    TTableOf<Tbl::Operator> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.locate(Tbl::Operator::Naam, {QStringLiteral("Wacht")}));
    t.edit();
    t.setValue(Tbl::Operator::Wachtwoord, OudeWachtwoordCodering(QStringLiteral("Wacht"), QStringLiteral("oud")));
    t.post();
    dm->Database().checkForChanges();
    ASSERT_TRUE(TryLogin(QStringLiteral("Wacht"), QStringLiteral("oud")));
    EXPECT_TRUE(IsWachtwoordHash(OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Wachtwoord).toString()));
}

// No SetUp here: each test arranges the operator table before Open, since what is there decides
// whether the first administrator is offered.
class FirstAdminTest : public ::testing::Test, public ConsoleForms { };

// Without anyone who may manage accounts, nobody could ever be given a right again: the login
// offers to make the first administrator, for an empty table and for one with only "--".
TEST_F(FirstAdminTest, NobodyIsLockedOut)
{
    // The round without "--" starts from an empty table; the round with it holds only an operator
    // with kLogboek rights.
    for (bool withAnonymous : {false, true}) {
        // A ConsoleForms of its own per round, so the second round does not see the first round's
        // administrator.
        ConsoleForms forms;
        if (withAnonymous)
            forms.AddOperator(QStringLiteral("--"), QString(), kLogboek);
        forms.Open();
        // The Yes answers the offer to make the first administrator; the dialog handler then fills
        // in the TfrmFirstAdmin form and rejects any other dialog.
        forms.dialogs.AnswerButton(TDlgButton::Yes);
        forms.dialogs.AnswerDialog([](QDialog *d) {
            auto *form = qobject_cast<TfrmFirstAdmin *>(d);
            if (!form)
                return int(QDialog::Rejected); // the login itself: nobody to log in as
            form->edNaam->setText(QStringLiteral("Eerste"));
            form->edWachtwoord->setText(QStringLiteral("Sterk wachtwoord"));
            form->edHerhaal->setText(QStringLiteral("Sterk wachtwoord"));
            form->btOKClick();
            return form->result();
        });
        // The login as a whole is accepted, with kAll rights for the operator just made.
        EXPECT_EQ(forms.menu->Login()->ShowModal(), QDialog::Accepted);
        EXPECT_EQ(forms.menu->Rights(), kAll);
        EXPECT_EQ(forms.menu->OperatorName(), QStringLiteral("Eerste"));
        // The stored password must check as right with the engine's check and must not hold any of
        // the plain text.
        const QString stored = forms.OperatorField(QStringLiteral("Eerste"), Tbl::Operator::Wachtwoord).toString();
        // The engine's login checks the same hash.
        EXPECT_EQ(ControleerWachtwoord(stored, QStringLiteral("Eerste"), QStringLiteral("Sterk wachtwoord")),
                  TWachtwoordCheck::Right);
        EXPECT_FALSE(stored.contains(QStringLiteral("Sterk")));
    }
}

TEST_F(FirstAdminTest, TheTwoPasswordsMustAgree)
{
    Open();
    // Built directly over the data module instead of through the login, so only the mismatch check
    // runs.
    TfrmFirstAdmin form(*dm);
    form.edNaam->setText(QStringLiteral("Eerste"));
    form.edWachtwoord->setText(QStringLiteral("een"));
    form.edHerhaal->setText(QStringLiteral("twee"));
    form.btOKClick();
    // A mismatch creates no operator, reported as number 0, and says so in one message.
    EXPECT_EQ(form.CreatedNumber(), 0);
    EXPECT_EQ(dialogs.Asked().size(), 1);
}

TEST_F(FirstAdminTest, AnAdministratorPresentMeansNoOffer)
{
    // One operator with kOperators rights is enough for OfferFirstAdministrator to decline without
    // asking anything.
    AddOperator(QStringLiteral("Beheer"), QStringLiteral("x"), kOperators);
    Open();
    EXPECT_FALSE(menu->Login()->OfferFirstAdministrator());
    EXPECT_TRUE(dialogs.Asked().isEmpty());
}

TEST_F(OperatorTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce) { FormAccess::ExpectKeyboardAndNames(login); }

} // namespace
