// The operator accounts form.
#include "InstOper.h"
#include "BedienTaal.h"
#include "CodeerWachtwoord.h"
#include "ConsoleForms.h"
#include "FormAccess.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace OperatorRights;

class InstOperTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        Open();
        menu->SetOperatorNumber(2);
        menu->NieuweOperator(QStringLiteral("Beheer"));
        form = std::make_unique<TfrmInstOperator>(*dm, *menu);
        form->FormActivate();
    }
    void Select(const QString &name)
    {
        const int index = form->dluOperator->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        form->dluOperatorSelect(index);
    }
    std::unique_ptr<TfrmInstOperator> form;
};

TEST_F(InstOperTest, ButtonsGuardTheAnonymousAndTheLoggedInOperator)
{
    struct Case {
        const char *name;
        bool change, remove, accountsRight;
    } cases[] = {
        {"--", false, false, true},
        {"Beheer", true, false, false}, // the operator at the console
        {"Wacht", true, true, true},
    };
    for (const Case &c : cases) {
        Select(QString::fromLatin1(c.name));
        EXPECT_EQ(form->btWijzig->isEnabled(), c.change) << c.name;
        EXPECT_EQ(form->btVerwijder->isEnabled(), c.remove) << c.name;
        EXPECT_EQ(form->RightBox(kOperators)->isEnabled(), c.accountsRight) << c.name;
        EXPECT_TRUE(form->btNieuw->isEnabled());
    }
}

TEST_F(InstOperTest, ABoxStoresTheWholeMaskAtOnce)
{
    Select(QStringLiteral("Wacht"));
    EXPECT_TRUE(form->RightBox(kToonStat)->isChecked());
    form->RightBox(kLogboek)->setChecked(true);
    form->RightBox(kImpLoc)->setChecked(true);
    form->RightClick();
    EXPECT_EQ(OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Bevoegdheden).toUInt(),
              kToonStat | kLogboek | kImpLoc);
}

// A screen reader ticks a box through its toggle action, a person with the keyboard with the space
// bar: neither is a mouse click, and both are stored.
TEST_F(InstOperTest, ABoxToggledWithoutTheMouseIsStored)
{
    Select(QStringLiteral("Wacht"));
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(form->RightBox(kLogboek));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->actionInterface(), nullptr);
    box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(form->RightBox(kLogboek)->isChecked());
    EXPECT_EQ(OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Bevoegdheden).toUInt(), kToonStat | kLogboek);
    form->RightBox(kToonStat)->toggle();
    EXPECT_EQ(OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Bevoegdheden).toUInt(), kLogboek);
    // Showing another operator fills the boxes without storing anything.
    Select(QStringLiteral("--"));
    EXPECT_EQ(OperatorField(QStringLiteral("--"), Tbl::Operator::Bevoegdheden).toUInt(), 0u);
    EXPECT_EQ(OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Bevoegdheden).toUInt(), kLogboek);
}

TEST_F(InstOperTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce)
{
    FormAccess::ExpectKeyboardAndNames(form.get());
    // The edit panel's fields as well.
    form->btNieuwClick();
    ASSERT_TRUE(form->edNaam->isVisibleTo(form.get()));
    FormAccess::ExpectKeyboardAndNames(form.get());
}

TEST_F(InstOperTest, ANewOperatorLogsInAtTheEngineWithTheSameHash)
{
    form->btNieuwClick();
    EXPECT_FALSE(form->paOperator->isHidden());
    EXPECT_FALSE(form->dluOperator->isEnabled());
    form->edNaam->setText(QStringLiteral("Nieuw"));
    form->edWachtwoord->setText(QStringLiteral("pw"));
    form->btOKClick();
    EXPECT_TRUE(form->paOperator->isHidden());
    EXPECT_EQ(OperatorField(QStringLiteral("Nieuw"), Tbl::Operator::OperatorNummer).toInt(), 4);
    EXPECT_EQ(OperatorField(QStringLiteral("Nieuw"), Tbl::Operator::Bevoegdheden).toInt(), 0);
    EXPECT_EQ(ControleerWachtwoord(OperatorField(QStringLiteral("Nieuw"), Tbl::Operator::Wachtwoord).toString(),
                                   QStringLiteral("Nieuw"), QStringLiteral("pw")),
              TWachtwoordCheck::Right);
    EXPECT_EQ(form->dluOperator->currentText(), QStringLiteral("Nieuw"));
}

TEST_F(InstOperTest, ChangeStartsEmptyAndAnEmptyPasswordKeepsTheOldOne)
{
    Select(QStringLiteral("Wacht"));
    const QString before = OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Wachtwoord).toString();
    form->btWijzigClick();
    EXPECT_EQ(form->edNaam->text(), QStringLiteral("Wacht"));
    EXPECT_TRUE(form->edWachtwoord->text().isEmpty());
    form->edNaam->setText(QStringLiteral("Nachtwacht"));
    form->btOKClick();
    EXPECT_EQ(OperatorField(QStringLiteral("Nachtwacht"), Tbl::Operator::Wachtwoord).toString(), before);
    Select(QStringLiteral("Nachtwacht"));
    form->btWijzigClick();
    form->edWachtwoord->setText(QStringLiteral("dag"));
    form->btOKClick();
    EXPECT_EQ(ControleerWachtwoord(OperatorField(QStringLiteral("Nachtwacht"), Tbl::Operator::Wachtwoord).toString(),
                                   QStringLiteral("Nachtwacht"), QStringLiteral("dag")),
              TWachtwoordCheck::Right);
}

TEST_F(InstOperTest, ANameThatExistsIsRefusedAndAnEmptyNameToo)
{
    struct Case {
        const char *name;
        int text;
    } cases[] = {{"wacht", 242}, {"", 241}};
    for (const Case &c : cases) {
        dialogs.ClearAsked();
        form->btNieuwClick();
        form->edNaam->setText(QString::fromLatin1(c.name));
        form->btOKClick();
        ASSERT_EQ(dialogs.Asked().size(), 1) << c.name;
        EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(c.text));
        EXPECT_FALSE(form->paOperator->isHidden());
        form->btAnnulerenClick();
    }
    EXPECT_EQ(form->dluOperator->count(), 3);
}

TEST_F(InstOperTest, DeleteRemovesAtOnce)
{
    Select(QStringLiteral("Wacht"));
    form->btVerwijderClick();
    EXPECT_FALSE(OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Naam).isValid());
    EXPECT_EQ(form->dluOperator->findText(QStringLiteral("Wacht")), -1);
}

TEST_F(InstOperTest, LosingOwnRightsHidesTheEntryWhenTheFormIsLeft)
{
    Select(QStringLiteral("Beheer"));
    form->RightBox(kToonStat)->setChecked(false);
    form->RightClick();
    EXPECT_TRUE(menu->EntryVisible(QStringLiteral("spdbtnStatus")));
    form->FormDeactivate();
    EXPECT_FALSE(menu->EntryVisible(QStringLiteral("spdbtnStatus")));
}

// The minutes of the idle logout are the word every form uses for minutes: the label shows it and a
// screen reader hears it after the box's caption, one space between.
TEST_F(InstOperTest, TheIdleMinutesAreSaidWithTheCommonWordForMinutes)
{
    constexpr int kMinutes = 110; // "minuten", as the service groups and the alarms say it
    const QString minutes = dm->Taal().TaalTekst(kMinutes);
    ASSERT_EQ(minutes, QStringLiteral("minuten"));
    const QList<QLabel *> labels = form->findChildren<QLabel *>();
    const auto label =
        std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->buddy() == form->edtLogoutMinutes; });
    ASSERT_NE(label, labels.end());
    EXPECT_EQ((*label)->text(), minutes);
    EXPECT_EQ(form->edtLogoutMinutes->accessibleName(), form->chkbLogout->text() + QLatin1Char(' ') + minutes);
}

TEST_F(InstOperTest, IdleSettingsAreStoredWhereTheirRowsExistAndReachTheMainWindow)
{
    site.SetOption(25, 1, 0);
    site.SetOption(25, 2, 5);
    dm->Database().checkForChanges();
    form->FormActivate();
    EXPECT_FALSE(form->edtLogoutMinutes->isEnabled());
    EXPECT_EQ(form->edtLogoutMinutes->value(), 5);
    form->chkbLogout->setChecked(true);
    form->chkbLogoutClick();
    EXPECT_TRUE(menu->IdleLogoutEnabled());
    form->edtLogoutMinutes->setValue(2000);
    EXPECT_EQ(form->edtLogoutMinutes->value(), 999);
    EXPECT_EQ(menu->IdleLimit(), 999u * 60u);
    form->edtLogoutMinutes->setValue(0);
    EXPECT_EQ(menu->IdleLimit(), 60u);
    site.Db().checkForChanges();
    TTableOf<Tbl::Optie> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.locate({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {25, 1}));
    EXPECT_EQ(t.fieldByName(Tbl::Optie::DataVeldNummeriek).asInteger(), 1);
    ASSERT_TRUE(t.locate({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {25, 2}));
    EXPECT_EQ(t.fieldByName(Tbl::Optie::DataVeldNummeriek).asInteger(), 1);
    // Field 3 has no row: the box changes, nothing is stored.
    form->chkbStatusReset->setChecked(true);
    form->chkbStatusResetClick();
    EXPECT_FALSE(t.locate({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer}, {25, 3}));
}

TEST_F(InstOperTest, TheIdleLogoutClosesTheFormAndDropsAnUnfinishedEdit)
{
    form->btNieuwClick();
    form->edNaam->setText(QStringLiteral("Half"));
    EXPECT_TRUE(form->CloseForIdleLogout());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(OperatorField(QStringLiteral("Half"), Tbl::Operator::Naam).isValid());
}

} // namespace
