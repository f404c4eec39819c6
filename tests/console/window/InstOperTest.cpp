// The operator accounts form.
#include "InstOper.h"
#include "BedienTaal.h"
#include "CodeerWachtwoord.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "FormAccess.h"
#include "HeldWriteLock.h"
#include "KuvTables.h"
#include "TypedTables.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <optional>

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
    // Types into the minutes as a person does, and ends with Enter.
    void TypeMinutes(const QString &text)
    {
        form->edtLogoutMinutes->selectAll();
        QTest::keyClick(form->edtLogoutMinutes, Qt::Key_Delete);
        QTest::keyClicks(form->edtLogoutMinutes, text);
        QTest::keyClick(form->edtLogoutMinutes, Qt::Key_Return);
    }
    // Option 25's field as stored; nothing without its row.
    std::optional<int> Option(int field)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Optie> t(&site.Db());
        t.open();
        if (!t.findKey({25, field}))
            return std::nullopt;
        return t.value(Tbl::Optie::DataVeldNummeriek).toInt();
    }
    // Every operator as stored, a line each.
    QString AllOperators()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Operator> t(&site.Db());
        t.open();
        QStringList lines;
        for (t.first(); !t.eof(); t.next())
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(t.value(Tbl::Operator::OperatorNummer).toInt())
                         .arg(t.value(Tbl::Operator::Naam).toString())
                         .arg(t.value(Tbl::Operator::Bevoegdheden).toInt())
                         .arg(t.value(Tbl::Operator::Wachtwoord).toString());
        return lines.join(u'\n');
    }
    void OtherProgram(const QString &sql)
    {
        ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(sql)) << sql.toStdString();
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

// A new site has no rows of option 25: ticking the idle logout and setting the minutes stores both,
// so the site can switch the logout on at all, and the main window follows at once.
TEST_F(InstOperTest, IdleLogoutOnANewSiteStoresTheTickAndTheMinutes)
{
    ASSERT_FALSE(Option(1) || Option(2) || Option(3));
    EXPECT_FALSE(form->chkbLogout->isChecked());
    EXPECT_EQ(form->edtLogoutMinutes->Typed(), QStringLiteral("5"));
    EXPECT_FALSE(form->edtLogoutMinutes->isEnabled());
    form->chkbLogout->setChecked(true);
    // Ticked without minutes of its own, the site gets the minutes shown with it.
    EXPECT_EQ(Option(1), 1);
    EXPECT_EQ(Option(2), 5);
    EXPECT_TRUE(menu->IdleLogoutEnabled());
    EXPECT_EQ(menu->IdleLimit(), 300u);
    TypeMinutes(QStringLiteral("12"));
    EXPECT_EQ(Option(2), 12);
    EXPECT_EQ(menu->IdleLimit(), 720u);
    // The spin button steps within the range and stores each step.
    form->edtLogoutMinutes->stepBy(1);
    EXPECT_EQ(Option(2), 13);
    form->chkbStatusReset->setChecked(true);
    EXPECT_EQ(Option(3), 1);
    EXPECT_TRUE(dialogs.Asked().isEmpty());
    // What was stored is what the next opening and the next start of the console show.
    form->FormActivate();
    EXPECT_TRUE(form->chkbLogout->isChecked());
    EXPECT_EQ(form->edtLogoutMinutes->Typed(), QStringLiteral("13"));
    menu.reset();
    Open();
    EXPECT_TRUE(menu->IdleLogoutEnabled());
    EXPECT_EQ(menu->IdleLimit(), 13u * 60u);
}

// Minutes that are no whole number from 1 to 999 are refused aloud, in the console's language and
// naming the range; nothing is stored and the stored minutes show again.
TEST_F(InstOperTest, IdleMinutesOutOfRangeAreRefusedAloudAndNothingIsStored)
{
    site.SetOption(25, 1, 1);
    site.SetOption(25, 2, 7);
    dm->Database().checkForChanges();
    form->FormActivate();
    ASSERT_TRUE(form->edtLogoutMinutes->isEnabled());
    menu->SetIdleLimit(42);
    for (const char *typed : {"abc", "0", "1000", "", "-5", "12.5", "5x"}) {
        dialogs.ClearAsked();
        TypeMinutes(QString::fromLatin1(typed));
        ASSERT_EQ(dialogs.Asked().size(), 1) << typed;
        EXPECT_EQ(dialogs.Asked().at(0).text,
                  dm->Taal().TaalTekst(1350).arg(1).arg(999).arg(QString::fromLatin1(typed)))
            << typed;
        EXPECT_EQ(Option(2), 7) << typed;
        EXPECT_EQ(form->edtLogoutMinutes->Typed(), QStringLiteral("7")) << typed;
        EXPECT_EQ(menu->IdleLimit(), 42u) << typed;
    }
    // The spin button never leaves the range.
    form->edtLogoutMinutes->Show(999);
    form->edtLogoutMinutes->stepBy(5);
    EXPECT_EQ(form->edtLogoutMinutes->Typed(), QStringLiteral("999"));
    EXPECT_EQ(Option(2), 999);
    form->edtLogoutMinutes->Show(1);
    form->edtLogoutMinutes->stepBy(-3);
    EXPECT_EQ(form->edtLogoutMinutes->Typed(), QStringLiteral("1"));
    EXPECT_EQ(Option(2), 1);
    EXPECT_EQ(menu->IdleLimit(), 60u);
}

// Another program deleted the operator the form shows: whatever the operator does with him is
// refused with the message, no other operator is touched, and the form shows nobody in his place.
TEST_F(InstOperTest, AnOperatorDeletedByAnotherProgramIsToldAndNoNeighbourIsTouched)
{
    const struct {
        const char *step;
        std::function<void()> act;
    } steps[] = {
        {"a right", [&] { form->RightBox(kLogboek)->setChecked(true); }},
        {"delete", [&] { form->btVerwijderClick(); }},
        {"rename",
         [&] {
             form->btWijzigClick();
             form->edNaam->setText(QStringLiteral("Nachtwacht"));
             form->btOKClick();
         }},
        {"chosen from the list",
         [&] { form->dluOperatorSelect(form->dluOperator->findText(QStringLiteral("Wacht"))); }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        OtherProgram(QStringLiteral("delete from Operator where Naam = 'Wacht'"));
        AddOperator(QStringLiteral("Wacht"), QStringLiteral("nacht"), kToonStat);
        dm->Database().checkForChanges();
        form->FormActivate();
        Select(QStringLiteral("Wacht"));
        const QString before = AllOperators();
        OtherProgram(QStringLiteral("delete from Operator where Naam = 'Wacht'"));
        dialogs.ClearAsked();
        s.act();
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(TextNr::kRowGone));
        EXPECT_EQ(AllOperators(), QString(before).remove(QRegularExpression(QStringLiteral("\\n[^\\n]*Wacht[^\\n]*"))));
        EXPECT_EQ(form->ShownNumber(), 0);
        EXPECT_EQ(form->dluOperator->currentIndex(), -1);
        EXPECT_EQ(form->dluOperator->findText(QStringLiteral("Wacht")), -1);
        EXPECT_FALSE(form->btVerwijder->isEnabled());
        EXPECT_FALSE(form->paRights->isEnabled());
        EXPECT_TRUE(form->paOperator->isHidden());
    }
}

// Another console changed the operator the form shows: the change made here is refused with the
// message (the last writer does not win unseen), and the form shows him as he is now.
TEST_F(InstOperTest, AnOperatorChangedByAnotherProgramIsRefusedAndShownAsItIsNow)
{
    const struct {
        const char *step;
        std::function<void()> act;
    } steps[] = {
        {"a right", [&] { form->RightBox(kImpLoc)->setChecked(true); }},
        {"delete", [&] { form->btVerwijderClick(); }},
        {"rename",
         [&] {
             form->btWijzigClick();
             form->edNaam->setText(QStringLiteral("Nachtwacht"));
             form->btOKClick();
         }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        OtherProgram(QStringLiteral("update Operator set Bevoegdheden = %1 where Naam = 'Wacht'").arg(kToonStat));
        dm->Database().checkForChanges();
        form->FormActivate();
        Select(QStringLiteral("Wacht"));
        OtherProgram(QStringLiteral("update Operator set Bevoegdheden = %1 where Naam = 'Wacht'").arg(kLogboek));
        const QString before = AllOperators();
        dialogs.ClearAsked();
        s.act();
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(TextNr::kRowChanged));
        EXPECT_EQ(AllOperators(), before);
        EXPECT_EQ(form->dluOperator->currentText(), QStringLiteral("Wacht"));
        EXPECT_EQ(form->MaskOfBoxes(), kLogboek);
        EXPECT_TRUE(form->paOperator->isHidden());
    }
    // Seen now, the operator's change goes through.
    form->RightBox(kImpLoc)->setChecked(true);
    EXPECT_EQ(OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Bevoegdheden).toUInt(), kLogboek | kImpLoc);
}

// Another program holds the database past the wait: the operator is told in the console's language,
// nothing is stored, the form shows what is stored and the console runs on; once the database is free
// the same step goes through.
TEST_F(InstOperTest, ALockedDatabaseIsToldAndTheFormShowsWhatIsStored)
{
    site.SetOption(25, 1, 1);
    site.SetOption(25, 2, 5);
    dm->Database().checkForChanges();
    form->FormActivate();
    Select(QStringLiteral("Wacht"));
    menu->SetIdleLimit(42);
    dm->Database().setBusyTimeout(0);
    const QString before = AllOperators();
    const QString told = dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()));
    {
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        const std::function<void()> steps[] = {
            [&] { form->RightBox(kLogboek)->setChecked(true); },
            [&] { form->btVerwijderClick(); },
            [&] {
                form->btNieuwClick();
                form->edNaam->setText(QStringLiteral("Nieuw"));
                form->btOKClick();
            },
            [&] { form->chkbLogout->setChecked(false); },
            [&] { TypeMinutes(QStringLiteral("12")); },
        };
        for (const auto &step : steps) {
            dialogs.ClearAsked();
            step();
            ASSERT_EQ(dialogs.Asked().size(), 1);
            EXPECT_EQ(dialogs.Asked().at(0).text, told);
            EXPECT_EQ(form->dluOperator->currentText(), QStringLiteral("Wacht"));
            EXPECT_EQ(form->MaskOfBoxes(), kToonStat);
            EXPECT_TRUE(form->chkbLogout->isChecked());
            EXPECT_EQ(form->edtLogoutMinutes->Typed(), QStringLiteral("5"));
        }
    }
    EXPECT_EQ(AllOperators(), before);
    EXPECT_EQ(Option(1), 1);
    EXPECT_EQ(Option(2), 5);
    EXPECT_EQ(menu->IdleLimit(), 42u);
    form->RightBox(kLogboek)->setChecked(true);
    EXPECT_EQ(OperatorField(QStringLiteral("Wacht"), Tbl::Operator::Bevoegdheden).toUInt(), kToonStat | kLogboek);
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
