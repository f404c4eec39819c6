// The e-mail profiles form: the first profile of an empty table, the dependent flags, the changes
// kept on a change of profile and on close, and the guarded delete.
#include "frmMail.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ReaderActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class MailFormTest : public ::testing::Test, public ConsoleForms {
protected:
    void OpenForm()
    {
        Open();
        form = std::make_unique<TfrmMailReport>(*dm);
        form->FormShow();
    }
    int AddProfile(const QString &name, bool operatorFlag, bool process)
    {
        site.Insert<Tbl::mail>({{Tbl::mail::Naam, name},
                                {Tbl::mail::Rep_operator, operatorFlag},
                                {Tbl::mail::Rep_op_bev, true},
                                {Tbl::mail::Rep_proces, process},
                                {Tbl::mail::Rep_oproep, true},
                                {Tbl::mail::Rep_mislukt, true}});
        TMailProfiles t(&site.Db());
        t.open();
        t.last();
        return t.value(Tbl::mail::ID).toInt();
    }
    QVariant Stored(int id, TTableField<Tbl::mail> field)
    {
        site.Db().checkForChanges();
        TMailProfiles t(&site.Db());
        t.open();
        return t.findKey({id}) ? t.value(field) : QVariant(QStringLiteral("<gone>"));
    }
    int Profiles()
    {
        site.Db().checkForChanges();
        TMailProfiles t(&site.Db());
        t.open();
        return t.recordCount();
    }
    QString Text(int n) { return dm->Taal().TaalTekst(n); }

    std::unique_ptr<TfrmMailReport> form;
};

TEST_F(MailFormTest, AnEmptyTableOpensOnAFreshProfileWithEveryFlagOff)
{
    OpenForm();
    EXPECT_EQ(form->windowTitle(), Text(601));
    ASSERT_EQ(Profiles(), 1);
    const int id = form->CurrentId();
    EXPECT_EQ(form->dbeProfiel->text(), Text(602) + QStringLiteral(" %1").arg(id));
    EXPECT_EQ(form->dblucProfiel->count(), 1);
    EXPECT_EQ(form->dblucProfiel->currentText(), form->dbeProfiel->text());
    for (QCheckBox *box : form->findChildren<QCheckBox *>())
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(form->dbcbOpBev->isEnabled());
    EXPECT_FALSE(form->dbcbOproep->isEnabled());
}

TEST_F(MailFormTest, TheDependentFlagsAreGreyedButKeepTheirValues)
{
    AddProfile(QStringLiteral("Dienst"), false, false);
    OpenForm();
    // Stored on, shown on, but greyed while their leader is off.
    EXPECT_TRUE(form->dbcbOpBev->isChecked());
    EXPECT_FALSE(form->dbcbOpBev->isEnabled());
    for (QCheckBox *box : {form->dbcbOproep, form->dbcbSmBev, form->dbcbMislukt, form->dbcbBeeindig})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_TRUE(form->dbcbOproep->isChecked());

    QTest::mouseClick(form->dbcbOprProc, Qt::LeftButton, {}, QPoint(5, form->dbcbOprProc->height() / 2));
    EXPECT_TRUE(form->dbcbOprProc->isChecked());
    for (QCheckBox *box : {form->dbcbOproep, form->dbcbSmBev, form->dbcbMislukt, form->dbcbBeeindig})
        EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_FALSE(form->dbcbOpBev->isEnabled());
    form->dbcbOperator->click();
    EXPECT_TRUE(form->dbcbOpBev->isEnabled());
}

TEST_F(MailFormTest, ChangesAreKeptOnAChangeOfProfileAndOnClose)
{
    const int a = AddProfile(QStringLiteral("Dag"), true, true);
    const int b = AddProfile(QStringLiteral("Nacht"), false, false);
    OpenForm();
    ASSERT_EQ(form->CurrentId(), a);
    form->dbmAdres->setPlainText(QStringLiteral("dienst@example.org\nchef@example.org"));
    form->dbeOnderwep->setText(QStringLiteral("Storing"));
    form->dbcbMemo->setChecked(true);
    form->dbcbOproep->setChecked(false);
    form->dblucProfielChange(form->dblucProfiel->findData(b));
    EXPECT_EQ(form->CurrentId(), b);
    EXPECT_EQ(form->dbeProfiel->text(), QStringLiteral("Nacht"));
    EXPECT_EQ(Stored(a, Tbl::mail::Adressen).toString(), QStringLiteral("dienst@example.org\nchef@example.org"));
    EXPECT_EQ(Stored(a, Tbl::mail::Onderwerp).toString(), QStringLiteral("Storing"));
    EXPECT_TRUE(Stored(a, Tbl::mail::Loc_memo).toBool());
    EXPECT_FALSE(Stored(a, Tbl::mail::Rep_oproep).toBool());

    form->dbeProfiel->setText(QStringLiteral("Nachtdienst"));
    form->dbmKop->setPlainText(QStringLiteral("Beste collega,"));
    form->reject();
    EXPECT_EQ(Stored(b, Tbl::mail::Naam).toString(), QStringLiteral("Nachtdienst"));
    EXPECT_EQ(Stored(b, Tbl::mail::Koptekst).toString(), QStringLiteral("Beste collega,"));
    EXPECT_FALSE(dm->tblMail->active());
}

TEST_F(MailFormTest, AProfileInUseStaysAndTheLastOneIsReplacedByAFreshOne)
{
    const int used = AddProfile(QStringLiteral("Gebruikt"), false, false);
    site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::mail_id, used}});
    OpenForm();
    ASSERT_EQ(form->CurrentId(), used);
    dialogs.AnswerButton(TDlgButton::OK);
    form->btnVerwijder->click();
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().first().text, Text(600));
    EXPECT_EQ(Profiles(), 1);
    EXPECT_EQ(form->CurrentId(), used);

    // A new one, and its delete leaves the used one current.
    form->btnNieuw->click();
    const int added = form->CurrentId();
    EXPECT_NE(added, used);
    EXPECT_EQ(form->dblucProfiel->count(), 2);
    EXPECT_EQ(form->dblucProfiel->currentData().toInt(), added);
    form->btnVerwijder->click();
    EXPECT_EQ(form->CurrentId(), used);
    EXPECT_EQ(Profiles(), 1);

    // Once no alarm names it, the last profile goes and a fresh one takes its place.
    {
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.open();
        t.emptyTable();
    }
    dm->Database().checkForChanges();
    form->btnVerwijder->click();
    EXPECT_EQ(Profiles(), 1);
    EXPECT_NE(form->CurrentId(), used);
    EXPECT_EQ(form->dbeProfiel->text(), Text(602) + QStringLiteral(" %1").arg(form->CurrentId()));
}

// A profile without a name would read as "no profile" where alarms choose one: an empty (or blank)
// name is refused and said on every way out of the profile, and the profile keeps its name.
TEST_F(MailFormTest, AnEmptyNameIsRefusedAndSaid)
{
    const int a = AddProfile(QStringLiteral("Dag"), false, false);
    const int b = AddProfile(QStringLiteral("Nacht"), false, false);
    OpenForm();
    form->show();
    struct Case {
        const char *name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"another profile chosen", [&] { form->dblucProfielChange(form->dblucProfiel->findData(b)); }},
        {"a new profile", [&] { form->btnNieuw->click(); }},
        {"the profile deleted", [&] { form->btnVerwijder->click(); }},
        {"the form closed", [&] { form->reject(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.ClearAsked();
        form->dbeProfiel->setText(QStringLiteral("  "));
        form->dbeOnderwep->setText(QStringLiteral("Storing"));
        c.leave();
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_FALSE(dialogs.Asked().at(0).text.isEmpty());
        EXPECT_EQ(form->CurrentId(), a);
        EXPECT_EQ(form->dblucProfiel->currentData().toInt(), a);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(Profiles(), 2);
        EXPECT_EQ(Stored(a, Tbl::mail::Naam).toString(), QStringLiteral("Dag"));
        EXPECT_EQ(Stored(a, Tbl::mail::Onderwerp).toString(), QString());
    }
    // Named again, it is kept.
    form->dbeProfiel->setText(QStringLiteral("Dagdienst"));
    form->reject();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Stored(a, Tbl::mail::Naam).toString(), QStringLiteral("Dagdienst"));
    EXPECT_EQ(Stored(a, Tbl::mail::Onderwerp).toString(), QStringLiteral("Storing"));
}

// The idle logout closes the form whatever is shown: an empty name leaves the profile its old one.
TEST_F(MailFormTest, TheIdleLogoutClosesWithAnEmptyNameKeepingTheOldOne)
{
    const int a = AddProfile(QStringLiteral("Dag"), false, false);
    OpenForm();
    form->show();
    form->dbeProfiel->clear();
    form->dbeOnderwep->setText(QStringLiteral("Storing"));
    EXPECT_TRUE(form->CloseForIdleLogout());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.Asked().isEmpty());
    EXPECT_EQ(Stored(a, Tbl::mail::Naam).toString(), QStringLiteral("Dag"));
    EXPECT_EQ(Stored(a, Tbl::mail::Onderwerp).toString(), QStringLiteral("Storing"));
}

// Escape cancels: the shown profile's changes are not stored; a change of profile before it was.
TEST_F(MailFormTest, EscapeClosesWithoutTheShownProfilesChanges)
{
    const int a = AddProfile(QStringLiteral("Dag"), false, false);
    const int b = AddProfile(QStringLiteral("Nacht"), false, false);
    OpenForm();
    form->show();
    form->dbeOnderwep->setText(QStringLiteral("Storing"));
    form->dblucProfielChange(form->dblucProfiel->findData(b));
    form->dbeProfiel->setText(QStringLiteral("Nachtdienst"));
    form->dbcbMemo->setChecked(true);
    QTest::keyClick(form->dbeProfiel, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(Stored(a, Tbl::mail::Onderwerp).toString(), QStringLiteral("Storing"));
    EXPECT_EQ(Stored(b, Tbl::mail::Naam).toString(), QStringLiteral("Nacht"));
    EXPECT_FALSE(Stored(b, Tbl::mail::Loc_memo).toBool());
    EXPECT_FALSE(dm->tblMail->active());
}

// A screen reader ticks a box without a click; the flags that follow it are enabled all the same.
TEST_F(MailFormTest, TheDependentFlagsFollowABoxToggledByAScreenReader)
{
    AddProfile(QStringLiteral("Dienst"), false, false);
    OpenForm();
    form->show();
    const std::pair<QCheckBox *, std::vector<QCheckBox *>> leaders[] = {
        {form->dbcbOperator, {form->dbcbOpBev}},
        {form->dbcbOprProc, {form->dbcbOproep, form->dbcbSmBev, form->dbcbMislukt, form->dbcbBeeindig}}};
    for (const auto &[leader, followers] : leaders) {
        SCOPED_TRACE(leader->objectName().toStdString());
        for (bool on : {true, false}) {
            ASSERT_TRUE(ReaderActions::Toggle(leader));
            ASSERT_EQ(leader->isChecked(), on);
            for (QCheckBox *f : followers)
                EXPECT_EQ(f->isEnabled(), on) << f->objectName().toStdString();
        }
    }
}

TEST_F(MailFormTest, TheMenuOpensItForAnOperatorWithTheMailRight)
{
    Open();
    dm->Operator().rights = OperatorRights::kMail;
    bool opened = false;
    dialogs.AnswerDialog([&opened](QDialog *d) {
        opened = qobject_cast<TfrmMailReport *>(d) != nullptr;
        return int(QDialog::Rejected);
    });
    menu->OpenEmail();
    EXPECT_TRUE(opened);
    EXPECT_EQ(Profiles(), 1);
    dm->Operator().rights = OperatorRights::kLokaties;
    opened = false;
    menu->OpenEmail();
    EXPECT_FALSE(opened);
}

} // namespace
