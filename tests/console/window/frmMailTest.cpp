// The e-mail profiles form: the first profile of an empty table, the dependent flags, the changes
// kept on a change of profile and on close, and the guarded delete.
#include "frmMail.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "HeldWriteLock.h"
#include "ReaderActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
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

// What another program did to the shown profile while the operator typed in it, and what the form
// does then on each way out of the profile: refuse and say so, store nothing in that profile, touch
// no other, and show what is there now.
struct TOtherMailCase {
    const char *what;
    const char *sql; // %1: the shown profile's number
    bool gone;
};
struct TMailStep {
    const char *what;
    std::function<void(TfrmMailReport &, int other)> run;
};

class MailFormOtherProgramTest : public MailFormTest,
                                 public ::testing::WithParamInterface<std::tuple<TOtherMailCase, TMailStep>> { };

TEST_P(MailFormOtherProgramTest, OnlyTheShownProfileIsRefusedAndTheOperatorIsTold)
{
    const auto &[other, step] = GetParam();
    const int shown = AddProfile(QStringLiteral("Dag"), false, false);
    const int neighbour = AddProfile(QStringLiteral("Nacht"), false, false);
    OpenForm();
    form->show();
    ASSERT_EQ(form->CurrentId(), shown);
    form->dbeOnderwep->setText(QStringLiteral("Getypt"));
    ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QString::fromLatin1(other.sql).arg(shown)));
    const int profiles = Profiles();
    dialogs.ClearAsked();

    EXPECT_NO_THROW(step.run(*form, neighbour));
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().first().text, Text(other.gone ? TextNr::kRowGone : TextNr::kRowChanged));
    EXPECT_EQ(Profiles(), profiles);
    EXPECT_EQ(Stored(neighbour, Tbl::mail::Naam).toString(), QStringLiteral("Nacht"));
    EXPECT_EQ(Stored(neighbour, Tbl::mail::Onderwerp).toString(), QString());
    if (other.gone) {
        // What is there now: the profile left, never the typed values under its name.
        EXPECT_EQ(form->CurrentId(), neighbour);
        EXPECT_EQ(form->dbeProfiel->text(), QStringLiteral("Nacht"));
    } else {
        EXPECT_EQ(form->CurrentId(), shown);
        EXPECT_EQ(Stored(shown, Tbl::mail::Onderwerp).toString(), QString());
        EXPECT_EQ(form->dbeProfiel->text(), Stored(shown, Tbl::mail::Naam).toString());
        EXPECT_EQ(form->dbeOnderwep->text(), QString());
    }
    EXPECT_EQ(form->dblucProfiel->count(), Profiles());
    EXPECT_EQ(form->dblucProfiel->currentData().toInt(), form->CurrentId());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailFormOtherProgramTest,
    ::testing::Combine(
        ::testing::Values(TOtherMailCase{"Deleted", "DELETE FROM mail WHERE ID = %1", true},
                          TOtherMailCase{"Changed", "UPDATE mail SET Naam = 'Ander' WHERE ID = %1", false}),
        ::testing::Values(TMailStep{"AnotherChosen",
                                    [](TfrmMailReport &f, int other) {
                                        f.dblucProfielChange(f.dblucProfiel->findData(other));
                                    }},
                          TMailStep{"NewProfile", [](TfrmMailReport &f, int) { f.btnNieuw->click(); }},
                          TMailStep{"ProfileDeleted", [](TfrmMailReport &f, int) { f.btnVerwijder->click(); }})),
    [](const auto &info) { return std::string(std::get<0>(info.param).what) + std::get<1>(info.param).what; });

// A profile deleted by another program while the operator changed nothing: its delete is refused
// and said, and no other profile is deleted in its place.
TEST_F(MailFormTest, DeletingAProfileAnotherProgramDeletedDeletesNoOther)
{
    const int shown = AddProfile(QStringLiteral("Dag"), false, false);
    const int neighbour = AddProfile(QStringLiteral("Nacht"), false, false);
    OpenForm();
    ASSERT_EQ(form->CurrentId(), shown);
    ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QStringLiteral("DELETE FROM mail WHERE ID = %1").arg(shown)));
    EXPECT_NO_THROW(form->btnVerwijder->click());
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().first().text, Text(TextNr::kRowGone));
    EXPECT_EQ(Profiles(), 1);
    EXPECT_EQ(Stored(neighbour, Tbl::mail::Naam).toString(), QStringLiteral("Nacht"));
    EXPECT_EQ(form->CurrentId(), neighbour);
}

// The database held by another program past the wait: what the form says is what happened. A
// refused write is said and leaves nothing in the table; the typed values stay on the form, and
// stored once the operator tries again after the lock went, without a word of refusal.
TEST_F(MailFormTest, UnderAnotherProgramsLockTheFormSaysRefusedOnlyWhenNothingIsStored)
{
    const int a = AddProfile(QStringLiteral("Dag"), false, false);
    const int b = AddProfile(QStringLiteral("Nacht"), false, false);
    OpenForm();
    form->show();
    dm->Database().setBusyTimeout(0);
    form->dbeProfiel->setText(QStringLiteral("Dagdienst"));
    form->dbcbMemo->setChecked(true);
    {
        HeldWriteLock lock(site.DataDir());
        ASSERT_TRUE(lock.Held());
        struct TStep {
            const char *what;
            std::function<void()> run;
        };
        const TStep steps[] = {
            {"another profile chosen", [&] { form->dblucProfielChange(form->dblucProfiel->findData(b)); }},
            {"a new profile", [&] { form->btnNieuw->click(); }},
            {"the profile deleted", [&] { form->btnVerwijder->click(); }},
            {"the form closed", [&] { form->accept(); }},
        };
        for (const TStep &step : steps) {
            SCOPED_TRACE(step.what);
            dialogs.ClearAsked();
            EXPECT_NO_THROW(step.run());
            ASSERT_EQ(dialogs.Asked().size(), 1);
            EXPECT_EQ(dialogs.Asked().first().text, dm->Taal().TaalTekst(1138));
            EXPECT_EQ(Profiles(), 2);
            EXPECT_EQ(Stored(a, Tbl::mail::Naam).toString(), QStringLiteral("Dag"));
            EXPECT_FALSE(Stored(a, Tbl::mail::Loc_memo).toBool());
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->CurrentId(), a);
            EXPECT_EQ(form->dbeProfiel->text(), QStringLiteral("Dagdienst"));
            EXPECT_TRUE(form->dbcbMemo->isChecked());
        }
        // A new profile asked for with nothing typed is refused the same way and not made.
        form->dbeProfiel->setText(QStringLiteral("Dag"));
        form->dbcbMemo->setChecked(false);
        dialogs.ClearAsked();
        form->btnNieuw->click();
        ASSERT_EQ(dialogs.Asked().size(), 1);
        EXPECT_EQ(Profiles(), 2);
        form->dbeProfiel->setText(QStringLiteral("Dagdienst"));
        form->dbcbMemo->setChecked(true);
    }
    dialogs.ClearAsked();
    form->dblucProfielChange(form->dblucProfiel->findData(b));
    EXPECT_TRUE(dialogs.Asked().isEmpty());
    EXPECT_EQ(form->CurrentId(), b);
    EXPECT_EQ(Stored(a, Tbl::mail::Naam).toString(), QStringLiteral("Dagdienst"));
    EXPECT_TRUE(Stored(a, Tbl::mail::Loc_memo).toBool());
}

// The idle logout closes the form under a lock as well: the refusal is said and nothing is stored.
TEST_F(MailFormTest, TheIdleLogoutUnderALockClosesAndStoresNothing)
{
    const int a = AddProfile(QStringLiteral("Dag"), false, false);
    OpenForm();
    form->show();
    dm->Database().setBusyTimeout(0);
    form->dbeOnderwep->setText(QStringLiteral("Storing"));
    HeldWriteLock lock(site.DataDir());
    ASSERT_TRUE(lock.Held());
    EXPECT_TRUE(form->CloseForIdleLogout());
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(dialogs.Asked().size(), 1);
    lock.Release();
    EXPECT_EQ(Stored(a, Tbl::mail::Onderwerp).toString(), QString());
}

} // namespace
