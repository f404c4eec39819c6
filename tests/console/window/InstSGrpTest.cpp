// The service groups form: numbering, names, guarded deletes, the members' call order, the
// servicemen with their reporter values and the input rules.
#include "InstSGrp.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "FormAccess.h"
#include "HeldWriteLock.h"
#include "KuvBedienLink.h"
#include "KuvTables.h"
#include "PictureTexts.h"
#include "ReaderActions.h"
#include "TypedTables.h"
#include "clock/HandleMessages.h"
#include "dde/TDdeServerConv.h"
#include "kernelobjects/TNamedSemaphore.h"
#include "prev2_32.h"
#include "report/QRPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace {

// Exercises the service-group form TfrmInstServiceGroep against a seeded site database, driving
// its click, exit and close-up handlers directly and reading the tables back afterwards. The
// fixture seeds four reporters with their field rows, three groups, four servicemen with two
// screen rows each, group memberships, an alarm on group 2, a channel option naming serviceman 5
// and a calendar row for serviceman 2, then opens the data module as operator 2. Every test first
// calls OpenForm; the readers Rows, Field, Members and Screens refresh the site database on each
// call, so they see what the form wrote. A print subclass reads the preview's export data and page
// texts, and a parameterised suite crosses seven edits with three kinds of interference by another
// program, expecting each edit to be refused with nothing written.
constexpr int kPager = 1, kSpeech = 2, kSemaDigit = 3, kTest = 11;

// Fixture that is both a gtest test and a ConsoleForms, from which it uses site, dm, dialogs and
// menu; each test gets a freshly seeded database from SetUp.
class InstSGrpTest : public ::testing::Test, public ConsoleForms {
protected:
    // The numbers seeded here drive the expectations below: servicemen 1, 2, 4 and 5 leave 3 and
    // then 6 as the lowest free numbers, and groups 1, 2 and 7 make 8 the number of a new group.
    void SetUp() override
    {
        AddUsualOperators();
        // Each tuple is (field kind, screen number, caption). The pager's kind-2 fields sit on
        // screens 2 and 9, which are the two edit boxes the reporter-field test expects, labelled
        // with texts 501 and 503.
        AddReporter(kPager, "Semafoon", 0, {{4, 1, "500"}, {2, 2, "501"}, {3, 99, "502"}, {2, 9, "503"}});
        // The speech reporter's two fields sit on screens 3 and 4; the acceptance-code test
        // expects the code under screen 4 once it is stored.
        AddReporter(kSpeech, "Spraak", 1, {{2, 3, "504"}, {2, 4, "505"}});
        // SEMADIGIT keeps its values under screens 5 and 6, so switching a serviceman to it moves
        // his values to those screen numbers.
        AddReporter(kSemaDigit, "SEMADIGIT", 0, {{2, 5, "506"}, {2, 6, "507"}});
        // A reporter with no field rows: choosing it hides every reporter field and leaves the
        // serviceman's screen rows untouched.
        AddReporter(kTest, "Test", 1, {});
        // All three groups start with call order 0, so rbFirstChoice is the checked option when a
        // group is shown.
        const std::pair<int, const char *> groups[] = {{1, "Storing"}, {2, "Brand"}, {7, "Water"}};
        for (const auto &[number, name] : groups)
            site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, number},
                                       {Tbl::Servgrp::Naam, name},
                                       {Tbl::Servgrp::OproepVolgorde, 0}});
        // Each serviceman gets a screen-2 row "06" followed by his number (061, 062, 064, 065) and
        // a screen-9 row "77"; these fill the edit boxes and the choice lists of the pager
        // reporter.
        for (int man : {1, 2, 4, 5}) {
            AddServiceman(man, QStringLiteral("Man %1").arg(man), kPager);
            site.Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, man},
                                       {Tbl::Servopr::Schermnummer, 2},
                                       {Tbl::Servopr::Schermdata, QStringLiteral("06%1").arg(man)}});
            site.Insert<Tbl::Servopr>({{Tbl::Servopr::ServicemanNummer, man},
                                       {Tbl::Servopr::Schermnummer, 9},
                                       {Tbl::Servopr::Schermdata, "77"}});
        }
        // Group 1 holds 1, 2, 4 and 5 at places 1 to 4 in that order; group 7 holds only
        // serviceman 2, so deleting him empties group 7.
        int place = 0;
        for (int man : {1, 2, 4, 5})
            AddMember(1, man, ++place);
        AddMember(7, 2, 1);
        // An alarm that points at group 2 is what makes the form refuse to delete that group.
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 3}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::ServicegroepNummer, 2}});
        // This is why deleting serviceman 5 is refused, with text 660 and title 661.
        site.SetOption(1, 4, 5); // serviceman 5 answers channel 1
        // A calendar row for serviceman 2 that must disappear when he is deleted.
        site.Insert<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, QDate(2026, 3, 1)},
                                   {Tbl::DNSTKAL::ServicemanNummer, 2},
                                   {Tbl::DNSTKAL::DagindelingNummer, 2}});
        // The data module has to be open before dm is used; the operator number is set after
        // opening.
        Open();
        dm->Operator().number = 2;
    }
    // Opens a new form on the fixture's data module; a test that changes the tables and wants the
    // form to see them resets form and calls this again.
    void OpenForm()
    {
        dm->Database().checkForChanges(); // what the test wrote since the data module opened
        form = std::make_unique<TfrmInstServiceGroep>(*dm);
        // The show handler comes before the activate handler, the same order as when the form
        // opens as a window; tests expect the group and serviceman lists to be filled once this
        // returns.
        form->FormShow();
        form->FormActivate();
    }
    // Inserts a reporter and one field row per tuple, numbering VolgNummer 1, 2, … in the order
    // given; an empty list gives a reporter with no fields.
    void AddReporter(int id, const char *name, int type, const QList<std::tuple<int, int, const char *>> &fields)
    {
        site.Insert<Tbl::REPORTER>({{Tbl::REPORTER::ReporterID, id},
                                    {Tbl::REPORTER::ReporterNaam, name},
                                    {Tbl::REPORTER::ReporterType, type}});
        int volg = 0;
        for (const auto &[kind, screen, caption] : fields)
            site.Insert<Tbl::REPVELD>({{Tbl::REPVELD::ReporterID, id},
                                       {Tbl::REPVELD::VolgNummer, ++volg},
                                       {Tbl::REPVELD::VeldNaam, caption},
                                       {Tbl::REPVELD::SchermNummer, screen},
                                       {Tbl::REPVELD::VeldType, kind}});
    }
    // Inserts a serviceman who is not sick, has call-back time "5", Terugbellen 1 and InternNummer
    // 0; a serviceman made by the form gets call-back time 10 instead.
    void AddServiceman(int number, const QString &name, int reporter)
    {
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, number},
                                   {Tbl::Servman::Naam, name},
                                   {Tbl::Servman::Ziek, false},
                                   {Tbl::Servman::ReporterID, reporter},
                                   {Tbl::Servman::TerugBelTijd, "5"},
                                   {Tbl::Servman::Terugbellen, 1},
                                   {Tbl::Servman::InternNummer, 0}});
    }
    // Adds one membership row; PlaatsInGroep is stored as given, so callers keep the places unique
    // within a group.
    void AddMember(int group, int man, int place)
    {
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, group},
                                   {Tbl::Servkrs::ServicermanNummer, man},
                                   {Tbl::Servkrs::PlaatsInGroep, place}});
    }
    // Every row of a table as "field:value ..." of the fields asked, in key order.
    template <class Table>
    QStringList Rows(std::initializer_list<TTableField<Table>> fields)
    {
        // Refresh first so rows the form wrote through its own data module are visible to this
        // table.
        site.Db().checkForChanges();
        TTableOf<Table> t(&site.Db());
        t.open();
        QStringList rows;
        for (t.first(); !t.eof(); t.next()) {
            QStringList values;
            for (const TTableField<Table> &f : fields)
                values << t.fieldByName(f).asString();
            // Each row becomes its values joined by ':', in the order the fields were asked, e.g.
            // "1:Storing" for number and name.
            rows << values.join(u':');
        }
        return rows;
    }
    // group's members as "serviceman:place" in place order.
    QStringList Members(int group)
    {
        QStringList members;
        for (const QString &row :
             Rows({Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::PlaatsInGroep, Tbl::Servkrs::ServicermanNummer})) {
            const QStringList parts = row.split(u':');
            if (parts[0].toInt() == group)
                members << parts[2] + u':' + parts[1];
        }
        // Sorts on the number after the colon, so places compare as integers: place 10 sorts after
        // place 9.
        std::sort(members.begin(), members.end(), [](const QString &a, const QString &b) {
            return a.section(u':', 1).toInt() < b.section(u':', 1).toInt();
        });
        return members;
    }
    // Looks up one row by a single key field; an invalid QVariant means no row matched, which the
    // delete tests use to see that a row is gone.
    template <class Table>
    QVariant Field(TTableField<Table> key, int value, TTableField<Table> field)
    {
        site.Db().checkForChanges();
        TTableOf<Table> t(&site.Db());
        t.open();
        return t.locate(key, {value}) ? t.value(field) : QVariant();
    }
    // Returns the serviceman's screen rows as "screen:data": row "4:2:064" gives "2:064", since
    // section from index 1 keeps everything after the first colon.
    QStringList Screens(int man)
    {
        QStringList out;
        for (const QString &row :
             Rows({Tbl::Servopr::ServicemanNummer, Tbl::Servopr::Schermnummer, Tbl::Servopr::Schermdata}))
            if (row.section(u':', 0, 0).toInt() == man)
                out << row.section(u':', 1);
        return out;
    }
    // Text of the last dialog shown, or an empty string when none was shown; tests compare with
    // QString() to mean no message.
    QString Said() { return dialogs.Asked().isEmpty() ? QString() : dialogs.Asked().last().text; }
    // Looks a text up by number in the data module's language, so expectations follow whatever
    // language is loaded.
    QString T(int n) { return dm->Taal().TaalTekst(n); }
    // Log rows as "event:memo".
    QStringList Logged() { return Rows({Tbl::Logboek::Gebeurtenis, Tbl::Logboek::Memo}); }

    // Destroyed before the tables are changed behind it, then made again by OpenForm.
    std::unique_ptr<TfrmInstServiceGroep> form;
};

TEST_F(InstSGrpTest, ANewGroupIsStoredOnceNamedUnderOnePastTheHighestNumberAndTheFirstGetsOne)
{
    // Highest seeded group is 7, so the stored group must become 8; once the table is emptied the
    // first group gets 1.
    OpenForm();
    const QStringList before = Rows({Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam});
    form->btGNieuwClick();
    EXPECT_TRUE(form->MakingGroup());
    EXPECT_EQ(form->CurrentGroup(), 0);
    EXPECT_TRUE(form->dbeServiceGroepNaam->isEnabled());
    EXPECT_EQ(Rows({Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam}), before); // nothing without a name
    // Leaving the name field while it is still empty neither stores a row nor refuses it.
    form->dbeServiceGroepNaamExit(); // left without a name: still nothing, and nothing to refuse
    EXPECT_TRUE(dialogs.Asked().isEmpty());
    EXPECT_EQ(Rows({Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam}), before);
    // The call order chosen before the name is kept and stored with the row: OproepVolgorde is 1
    // once the name goes in.
    ASSERT_TRUE(ReaderActions::Toggle(form->rbSecondChoice)); // kept with the name until it is stored
    form->dbeServiceGroepNaam->setText(QStringLiteral("Lek"));
    form->dbeServiceGroepNaamExit();
    EXPECT_FALSE(form->MakingGroup());
    // The new group is current and selected in the lookup list as soon as its name is stored.
    EXPECT_EQ(form->CurrentGroup(), 8);
    EXPECT_EQ(form->DBLookupComboBox1->currentData().toInt(), 8);
    EXPECT_EQ(Field(Tbl::Servgrp::ServiceGroepNummer, 8, Tbl::Servgrp::Naam), QVariant(QStringLiteral("Lek")));
    EXPECT_EQ(Field(Tbl::Servgrp::ServiceGroepNummer, 8, Tbl::Servgrp::OproepVolgorde), QVariant(1));
    // The log row has event text 716 and memo text 718 followed by the new number.
    EXPECT_TRUE(Logged().contains(T(716) + u':' + T(718) + QStringLiteral("8")));
    EXPECT_FALSE(form->CloseForIdleLogout()); // the new group holds off the idle logout

    // The form goes before the table is emptied, so the next form reads an empty group table.
    form.reset();
    TTableOf<Tbl::Servgrp> groups(&site.Db());
    groups.open();
    groups.emptyTable();
    groups.close();
    OpenForm();
    // With no group at all there is nothing to delete or rename.
    EXPECT_FALSE(form->btGVerwijder->isEnabled());
    EXPECT_FALSE(form->dbeServiceGroepNaam->isEnabled());
    form->btGNieuwClick();
    form->dbeServiceGroepNaam->setText(QStringLiteral("Eerste"));
    form->dbeServiceGroepNaamExit();
    EXPECT_EQ(form->CurrentGroup(), 1);
    // Once the first group exists it can be deleted.
    EXPECT_TRUE(form->btGVerwijder->isEnabled());
}

// Escape (or the idle logout) leaves no half made row: a new group without a name was never
// stored, and a new serviceman without one goes again with the values already stored for him.
TEST_F(InstSGrpTest, NewRowsAbandonedByEscapeLeaveNoRow)
{
    // Snapshots of groups and servicemen to compare against once Escape has closed the form.
    OpenForm();
    const QStringList groups = Rows({Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam});
    const QStringList men = Rows({Tbl::Servman::ServicemanNummer, Tbl::Servman::Naam});
    // The form has to be visible for the Escape key to reach it and for isVisible to report it
    // closed.
    form->show();
    form->btGNieuwClick();
    form->dbeServiceGroepNaam->setText(QStringLiteral("Half")); // typed, never confirmed
    form->btMNieuwClick();
    // Serviceman 3 is the lowest free number.
    ASSERT_EQ(form->ShownServiceman(), 3);
    // Leaving the first reporter field stores his screen rows while he still has no name.
    form->edRep[0]->setText(QStringLiteral("0611"));
    form->edRep1Exit();
    ASSERT_FALSE(Screens(3).isEmpty());
    form->btMNieuwClick(); // and another one, the first still without his name
    // Number 3 is already held by the first new serviceman, so the next free number is 6.
    ASSERT_EQ(form->ShownServiceman(), 6);
    dialogs.ClearAsked();
    // Escape closes the form; both nameless servicemen and their screen rows go, and so does the
    // unconfirmed group.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.Asked().isEmpty()) << Said().toStdString(); // nothing to warn about
    EXPECT_EQ(Rows({Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam}), groups);
    EXPECT_EQ(Rows({Tbl::Servman::ServicemanNummer, Tbl::Servman::Naam}), men);
    EXPECT_TRUE(Screens(3).isEmpty());
    EXPECT_TRUE(Screens(6).isEmpty());
    // Opened again, the form shows no empty line.
    form.reset();
    OpenForm();
    // Three seeded groups and four seeded servicemen, none of them an empty leftover.
    EXPECT_EQ(form->DBLookupComboBox1->count(), 3);
    EXPECT_EQ(form->llbServiceMan->count(), 4);
    for (int row = 0; row < form->DBLookupComboBox1->count(); ++row)
        EXPECT_FALSE(form->DBLookupComboBox1->itemText(row).trimmed().isEmpty()) << row;
}

TEST_F(InstSGrpTest, AGroupNameMustBeFilledAndUniqueToTheLetter)
{
    // Each case gives what is typed, whether it is refused with text 190, and the name stored for
    // group 1 afterwards.
    struct Case {
        const char *typed;
        bool refused;
        const char *stored;
    } cases[] = {
        {"", true, "Storing"},     {"   ", true, "Storing"},
        {"Brand", true, "Brand"}, // refused, but it stays stored until the operator mends it
        {"brand", false, "brand"}, {"Storing Noord", false, "Storing Noord"},
    };
    OpenForm();
    form->ChooseGroup(1);
    // The cases run in order on the same group, so each starts from the name left by the one
    // before: after "Brand" the row holds "Brand" until "brand" replaces it.
    for (const Case &c : cases) {
        dialogs.ClearAsked();
        form->dbeServiceGroepNaam->setText(QString::fromLatin1(c.typed));
        form->dbeServiceGroepNaamExit();
        // Comparison is case-sensitive: "brand" is accepted although group 2 is "Brand".
        EXPECT_EQ(Said(), c.refused ? T(190) : QString()) << c.typed;
        EXPECT_EQ(Field(Tbl::Servgrp::ServiceGroepNummer, 1, Tbl::Servgrp::Naam),
                  QVariant(QString::fromLatin1(c.stored)))
            << c.typed;
        if (c.refused) {
            // While a refused name is pending the form will not close.
            EXPECT_FALSE(form->FormClose()) << c.typed; // the name is still in hand
        }
    }
    // After the last accepted name nothing is pending and the form may close.
    EXPECT_TRUE(form->FormClose());
}

TEST_F(InstSGrpTest, AGroupAnAlarmUsesIsKeptAndAnotherGoesWithItsMembers)
{
    OpenForm();
    // Group 2 is the one the seeded alarm uses.
    form->ChooseGroup(2);
    dialogs.AnswerButton(TDlgButton::OK);
    form->btGVerwijderClick();
    // The delete is refused with text 188 even though OK was the prepared answer, and the row
    // stays.
    EXPECT_EQ(Said(), T(188));
    EXPECT_TRUE(Field(Tbl::Servgrp::ServiceGroepNummer, 2, Tbl::Servgrp::Naam).isValid());

    form->ChooseGroup(1);
    // Cancel on the question keeps the group and all four members.
    dialogs.AnswerButton(TDlgButton::Cancel);
    form->btGVerwijderClick();
    EXPECT_EQ(Members(1).size(), 4);

    dialogs.AnswerButton(TDlgButton::OK);
    // Confirmed: the group and its memberships go, while group 7's membership of serviceman 2
    // stays.
    form->btGVerwijderClick();
    EXPECT_FALSE(Field(Tbl::Servgrp::ServiceGroepNummer, 1, Tbl::Servgrp::Naam).isValid());
    EXPECT_TRUE(Members(1).isEmpty());
    EXPECT_EQ(Members(7), QStringList{"2:1"});
    // The log memo carries the deleted group's name.
    EXPECT_TRUE(Logged().contains(T(717) + u':' + T(719) + QStringLiteral("Storing")));
    // The form moves off the deleted group.
    EXPECT_NE(form->CurrentGroup(), 1);
}

TEST_F(InstSGrpTest, MembersMoveUpAndDownAndARemovalClosesTheGap)
{
    OpenForm();
    form->ChooseGroup(1);
    // Group 1's list shows its four members in place order: Man 1, Man 2, Man 4, Man 5.
    ASSERT_EQ(form->llbServicemensenInGroep->count(), 4);
    form->ChooseMember(0);
    // The first member cannot move up and the last cannot move down.
    EXPECT_FALSE(form->sbPlaatsOmhoog->isEnabled());
    EXPECT_TRUE(form->sbPlaatsOmlaag->isEnabled());
    EXPECT_EQ(form->ShownServiceman(), 1);
    form->ChooseMember(3);
    EXPECT_TRUE(form->sbPlaatsOmhoog->isEnabled());
    EXPECT_FALSE(form->sbPlaatsOmlaag->isEnabled());

    form->ChooseMember(1);
    // Man 2 at place 2 moves up and swaps places with Man 1.
    form->sbPlaatsOmhoogClick();
    EXPECT_EQ(Members(1), (QStringList{"2:1", "1:2", "4:3", "5:4"}));
    EXPECT_EQ(form->llbServicemensenInGroep->currentRow(), 0); // the moved member stays selected
    // The log memo holds the serviceman's name, his old place 2 and his new place 1, between texts
    // 728, 732 and 733.
    EXPECT_TRUE(Logged().contains(T(731) + u':' + T(728) + QStringLiteral(" Man 2. ") + T(732) + QStringLiteral(" 2 ") +
                                  T(733) + QStringLiteral(" 1")));
    form->ChooseMember(2);
    // Row 2 is now Man 4 at place 3; moving him down swaps him with Man 5.
    form->sbPlaatsOmlaagClick();
    EXPECT_EQ(Members(1), (QStringList{"2:1", "1:2", "5:3", "4:4"}));
    EXPECT_EQ(form->llbServicemensenInGroep->item(3)->text(), QStringLiteral("Man 4"));

    form->ChooseMember(1);
    // Removing Man 1 from place 2 closes the gap: Man 5 moves to 2 and Man 4 to 3, and the same
    // row index stays selected.
    form->sbUitGroepClick();
    EXPECT_EQ(Members(1), (QStringList{"2:1", "5:2", "4:3"}));
    EXPECT_EQ(form->llbServicemensenInGroep->currentRow(), 1);
    form->ChooseMember(2);
    // Removing the last member leaves the new last one selected, so the selected row stays in
    // range.
    form->sbUitGroepClick(); // the last: the new last is selected
    EXPECT_EQ(Members(1), (QStringList{"2:1", "5:2"}));
    EXPECT_EQ(form->llbServicemensenInGroep->currentRow(), 1);
    // The removal log holds the serviceman's number and the group's number.
    EXPECT_TRUE(Logged().contains(T(730) + u':' + T(728) + QStringLiteral(" 4 ") + T(729) + QStringLiteral(" 1")));
}

TEST_F(InstSGrpTest, AServicemanJoinsAGroupOnceAtItsEnd)
{
    OpenForm();
    form->ChooseGroup(7);
    // Serviceman 4 is not yet in group 7, so he may be added.
    form->ChooseServiceman(4);
    ASSERT_TRUE(form->btNaarGroep->isEnabled());
    // He goes at place 2, one past the group's last place.
    form->btNaarGroepClick();
    EXPECT_EQ(Members(7), (QStringList{"2:1", "4:2"}));
    EXPECT_FALSE(form->btNaarGroep->isEnabled());
    // A second add is ignored: the button is off and no duplicate row appears.
    form->btNaarGroepClick();
    EXPECT_EQ(Members(7), (QStringList{"2:1", "4:2"}));
    EXPECT_TRUE(Logged().contains(T(724) + u':' + T(725) + QStringLiteral(" 4 ") + T(726) + QStringLiteral(" 7 ") +
                                  T(727) + QStringLiteral(" 2")));
}

TEST_F(InstSGrpTest, ANewServicemanTakesTheLowestFreeNumberAndTheShownReporter)
{
    OpenForm();
    // A shown serviceman's reporter is switched to SEMADIGIT first, so the new serviceman takes
    // that reporter.
    form->ChooseServiceman(4);
    form->dbluMeldenNaar->setCurrentIndex(form->dbluMeldenNaar->findData(kSemaDigit));
    form->dbluMeldenNaarCloseUp();
    form->btMNieuwClick();
    // Numbers 1, 2, 4 and 5 are taken, so 3 is the lowest free one.
    EXPECT_EQ(form->ShownServiceman(), 3);
    using Man = Tbl::Servman;
    EXPECT_EQ(Field(Man::ServicemanNummer, 3, Man::ReporterID).toInt(), kSemaDigit);
    // A serviceman made by the form gets call-back time 10, whatever the fixture gave the others.
    EXPECT_EQ(Field(Man::ServicemanNummer, 3, Man::TerugBelTijd).toInt(), 10);
    EXPECT_EQ(Field(Man::ServicemanNummer, 3, Man::Terugbellen).toInt(), 1);
    EXPECT_EQ(Field(Man::ServicemanNummer, 3, Man::InternNummer).toInt(), 0);
    EXPECT_FALSE(Field(Man::ServicemanNummer, 3, Man::Ziek).toBool());
    // Only a new serviceman's number can be typed.
    EXPECT_FALSE(form->dbeServiceManNummer->isReadOnly());
    EXPECT_TRUE(Logged().contains(T(720) + u':' + T(721) + QStringLiteral("3")));
    // While the new serviceman is on show the idle logout is refused.
    EXPECT_FALSE(form->CloseForIdleLogout());
    form->btMNieuwClick();
    // 3 is now taken too, so the next is 6.
    EXPECT_EQ(form->ShownServiceman(), 6);
}

TEST_F(InstSGrpTest, OtherInsertsIntoGroupsAndServicemenAreRefusedWhileTheFormIsOpen)
{
    OpenForm();
    // Inserts into the data module's serviceman and group tables are refused with EAbort while the
    // form is open, and the table stays in browse state.
    EXPECT_THROW(dm->tblServman->insert(), EAbort);
    EXPECT_THROW(dm->tblServgrp->insert(), EAbort);
    EXPECT_EQ(dm->tblServman->state(), DataSetState::Browse);
    ASSERT_TRUE(form->FormClose());
    // After the form closes inserts work again, and the new row's number defaults to the lowest
    // free one, 3.
    dm->tblServman->insert();
    EXPECT_EQ(dm->tblServman->fieldByName(Tbl::Servman::ServicemanNummer).asInteger(), 3);
    // Cancelled so no row is left behind.
    dm->tblServman->cancel();
}

TEST_F(InstSGrpTest, AServicemanOnAChannelIsKeptAndAnotherGoesWithEveryRowOfHim)
{
    OpenForm();
    // Serviceman 5 answers channel 1 through the seeded option, so the delete is refused and no
    // question is put.
    form->ChooseServiceman(5);
    form->btMVerwijderClick();
    ASSERT_FALSE(dialogs.Asked().isEmpty());
    EXPECT_EQ(dialogs.Asked().last().text, T(660));
    EXPECT_EQ(dialogs.Asked().last().title, T(661));
    EXPECT_TRUE(Field(Tbl::Servman::ServicemanNummer, 5, Tbl::Servman::Naam).isValid());

    form->ChooseServiceman(2);
    dialogs.AnswerButton(TDlgButton::OK);
    // Deleting serviceman 2 asks with text 234 followed by " ?"; answered OK, every row of his
    // goes: the serviceman, his screen rows, his memberships in both groups and his calendar row.
    form->btMVerwijderClick();
    EXPECT_EQ(dialogs.Asked().last().text, T(234) + QStringLiteral(" ?"));
    EXPECT_FALSE(Field(Tbl::Servman::ServicemanNummer, 2, Tbl::Servman::Naam).isValid());
    EXPECT_TRUE(Screens(2).isEmpty());
    EXPECT_TRUE(Members(7).isEmpty());
    // Unlike a removal through the group list, deleting a serviceman leaves a gap: places 1, 3 and
    // 4 stay as they were.
    EXPECT_EQ(Members(1), (QStringList{"1:1", "4:3", "5:4"})); // the others keep their places
    EXPECT_TRUE(Rows({Tbl::DNSTKAL::ServicemanNummer}).isEmpty());
    EXPECT_TRUE(Logged().contains(T(722) + u':' + T(723) + QStringLiteral(" Man 2")));
    // The number list loses him: four seeded minus one.
    EXPECT_EQ(form->llbServiceManNummer->count(), 3);
}

TEST_F(InstSGrpTest, TheInputFiltersKeepDigitsOfTheirLength)
{
    // CheckText(typed, length, commas): length 0 sets no limit, and commas says whether commas
    // survive.
    struct Case {
        const char *typed;
        int length;
        bool commas;
        const char *kept;
    } cases[] = {
        {"12a3", 0, false, "123"},     {"1,2x3", 0, true, "1,23"}, {"1,2", 0, false, "12"},
        {"1234567", 5, true, "12345"}, {"14400", 3, false, "144"}, {"a1b2c3", 3, false, "1"},
    };
    // "a1b2c3" with length 3 gives "1": the limit counts the typed characters "a1b" before
    // non-digits are dropped, not the digits kept.
    for (const Case &c : cases)
        EXPECT_EQ(TfrmInstServiceGroep::CheckText(QString::fromLatin1(c.typed), c.length, c.commas),
                  QString::fromLatin1(c.kept))
            << c.typed;
}

TEST_F(InstSGrpTest, EveryServicemanFieldHasItsRule)
{
    // Each case gives one input on serviceman 4, the message expected (0 for none), whether
    // closing is still allowed, and the field checked with its expected stored value.
    struct Case {
        const char *name;
        std::function<void(TfrmInstServiceGroep &)> input;
        int text; // the message, 0 for none
        bool mayClose;
        TTableField<Tbl::Servman> field;
        const char *stored;
    } cases[] = {
        {"empty name",
         [](auto &f) {
             f.dbeServiceManNaam->setText(QString());
             f.dbeServiceManNaamExit();
         },
         189, false, Tbl::Servman::Naam, "Man 4"},
        {"name",
         [](auto &f) {
             f.dbeServiceManNaam->setText(QStringLiteral("Kees"));
             f.dbeServiceManNaamExit();
         },
         0, true, Tbl::Servman::Naam, "Kees"},
        {"time 0",
         [](auto &f) {
             // A zero time is refused with text 202 and the stored 5 stays, but unlike an empty
             // name it does not block closing.
             f.dbeAcceptTijd->setText(QStringLiteral("0"));
             f.dbeAcceptTijdExit();
         },
         202, true, Tbl::Servman::TerugBelTijd, "5"},
        {"time empty",
         [](auto &f) {
             f.dbeAcceptTijd->setText(QString());
             f.dbeAcceptTijdExit();
         },
         202, true, Tbl::Servman::TerugBelTijd, "5"},
        // Three digits at most: the fourth never arrives.
        {"time 1441",
         [](auto &f) {
             f.dbeAcceptTijd->setText(QStringLiteral("1441"));
             f.dbeAcceptTijdExit();
         },
         0, true, Tbl::Servman::TerugBelTijd, "144"},
        {"time 999",
         [](auto &f) {
             f.dbeAcceptTijd->setText(QStringLiteral("999"));
             f.dbeAcceptTijdExit();
         },
         0, true, Tbl::Servman::TerugBelTijd, "999"},
        {"time 1",
         [](auto &f) {
             f.dbeAcceptTijd->setText(QStringLiteral("1"));
             f.dbeAcceptTijdExit();
         },
         0, true, Tbl::Servman::TerugBelTijd, "1"},
        {"internal",
         [](auto &f) {
             // The stored field follows the box: checked stores InternNummer 1.
             f.chkbxInternBellenAccept->setChecked(true);
             f.chkbxInternBellenAcceptClick();
         },
         0, true, Tbl::Servman::InternNummer, "1"},
        {"no acceptance",
         [](auto &f) {
             // Unchecked acceptance stores Terugbellen 0; this is also what disables the call-back
             // time checked after the loop.
             f.chkbxAccept->setChecked(false);
             f.chkbxAcceptClick();
         },
         0, true, Tbl::Servman::Terugbellen, "0"},
    };
    OpenForm();
    for (const Case &c : cases) {
        // Each case shows serviceman 4 again; changes from earlier cases that are not undone (the
        // internal box, acceptance) carry over into later ones.
        form->ChooseServiceman(4);
        dialogs.ClearAsked();
        c.input(*form);
        EXPECT_EQ(Said(), c.text ? T(c.text) : QString()) << c.name;
        if (!c.mayClose) {
            // A refused empty name keeps the form open.
            EXPECT_FALSE(form->FormClose()) << c.name;
        }
        EXPECT_EQ(Field(Tbl::Servman::ServicemanNummer, 4, c.field).toString(), QString::fromLatin1(c.stored))
            << c.name;
        // Putting the name back clears any refused name so the next case starts without one
        // pending.
        form->dbeServiceManNaam->setText(QStringLiteral("Man 4"));
        form->dbeServiceManNaamExit();
    }
    // Without acceptance the call-back time cannot be given.
    EXPECT_FALSE(form->dbeAcceptTijd->isEnabled());
}

// A screen reader ticks the serviceman's boxes and chooses the group's order without a click: each
// is stored as after a click.
TEST_F(InstSGrpTest, EachChoiceToggledByAScreenReaderIsStored)
{
    OpenForm();
    // The group shown on opening; ReaderActions::Toggle changes its call order without a mouse
    // click.
    const int group = form->DBLookupComboBox1->currentData().toInt();
    ASSERT_GT(group, 0);
    ASSERT_TRUE(form->rbFirstChoice->isChecked());
    ASSERT_TRUE(ReaderActions::Toggle(form->rbSecondChoice));
    // Choosing the second option stores call order 1, and the first option stores 0 again.
    EXPECT_EQ(Field(Tbl::Servgrp::ServiceGroepNummer, group, Tbl::Servgrp::OproepVolgorde).toInt(), 1);
    ASSERT_TRUE(ReaderActions::Toggle(form->rbFirstChoice));
    EXPECT_EQ(Field(Tbl::Servgrp::ServiceGroepNummer, group, Tbl::Servgrp::OproepVolgorde).toInt(), 0);

    form->ChooseServiceman(4);
    const int man = 4;
    ASSERT_EQ(form->ShownServiceman(), man);
    struct Case {
        QCheckBox *box;
        TTableField<Tbl::Servman> field;
    };
    const Case cases[] = {{form->chkbxAccept, Tbl::Servman::Terugbellen},
                          {form->chkbxInternBellenAccept, Tbl::Servman::InternNummer}};
    // Each box is toggled twice and after each toggle the stored field must match the box: 1 when
    // checked, 0 when not.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box->objectName().toStdString());
        ASSERT_TRUE(c.box->isEnabled());
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(ReaderActions::Toggle(c.box));
            EXPECT_EQ(Field(Tbl::Servman::ServicemanNummer, man, c.field).toInt(), c.box->isChecked() ? 1 : 0);
        }
    }
    // Two rounds leave acceptance where it started, so this toggle turns it off, which disables
    // the call-back time.
    ASSERT_TRUE(ReaderActions::Toggle(form->chkbxAccept));
    EXPECT_FALSE(form->dbeAcceptTijd->isEnabled());
}

TEST_F(InstSGrpTest, ANewNumberMustBeGivenAndFree)
{
    OpenForm();
    form->btMNieuwClick();
    // The new serviceman gets 3 and a screen row, so moving to another number has a row to carry
    // along.
    ASSERT_EQ(form->ShownServiceman(), 3);
    form->edRep[0]->setText(QStringLiteral("0699"));
    form->edRep1Exit();
    struct Case {
        const char *typed;
        int text;
        int shown;
    } cases[] = {{"", 541, 3}, {"00", 541, 3}, {"04", 541, 3}, {"12", 0, 12}};
    for (const Case &c : cases) {
        dialogs.ClearAsked();
        form->dbeServiceManNummer->setText(QString::fromLatin1(c.typed));
        form->dbeServiceManNummerExit();
        EXPECT_EQ(Said(), c.text ? T(c.text) : QString()) << c.typed;
        EXPECT_EQ(form->ShownServiceman(), c.shown) << c.typed;
    }
    // His screen values moved along with him.
    EXPECT_EQ(Screens(12), (QStringList{"2:0699", "9:"}));
    EXPECT_TRUE(Screens(3).isEmpty());
}

TEST_F(InstSGrpTest, TheReporterFieldsShowAndStoreOneScreenRowEach)
{
    OpenForm();
    form->ChooseServiceman(4);
    // The pager has two kind-2 fields, so only the first two edit boxes show, labelled with texts
    // 501 and 503.
    EXPECT_FALSE(form->edRep[0]->isHidden());
    EXPECT_FALSE(form->edRep[1]->isHidden());
    EXPECT_TRUE(form->edRep[2]->isHidden());
    EXPECT_EQ(form->lblRep[0]->text(), T(501));
    EXPECT_EQ(form->lblRep[1]->text(), T(503));
    // The first box shows his screen-2 value.
    EXPECT_EQ(form->edRep[0]->text(), QStringLiteral("064"));
    QStringList choices;
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        choices << form->ComboBox1->itemText(i);
    // The first list offers every serviceman's screen-2 value; the second holds one entry for the
    // four identical "77" values.
    EXPECT_EQ(choices, (QStringList{"061", "062", "064", "065"}));
    EXPECT_EQ(form->ComboBox2->count(), 1);

    // The dash is dropped and the comma kept, so "06-12,34" is stored as "0612,34".
    form->edRep[0]->setText(QStringLiteral("06-12,34"));
    form->edRep1Exit();
    EXPECT_EQ(Screens(4), (QStringList{"2:0612,34", "9:77"}));
    // Choosing entry 0 of the list stores "061" under screen 2.
    form->ComboBox1CloseUp(0);
    EXPECT_EQ(Screens(4), (QStringList{"2:061", "9:77"}));

    // A reporter with other screens: the values go under its screen numbers.
    form->dbluMeldenNaar->setCurrentIndex(form->dbluMeldenNaar->findData(kSemaDigit));
    // On switching to SEMADIGIT the values move to screens 5 and 6; the second is cut to five
    // digits.
    form->dbluMeldenNaarCloseUp();
    form->edRep[1]->setText(QStringLiteral("1234567"));
    form->edRep2Exit();
    EXPECT_EQ(form->edRep[1]->text(), QStringLiteral("12345")); // SemaDigit keeps five digits
    EXPECT_EQ(Screens(4), (QStringList{"5:061", "6:12345"}));
    // The log memo has the reporter as "3-SEMADIGIT" and the serviceman as "4-Man 4".
    EXPECT_TRUE(Logged().contains(T(734) + u':' + T(734) + QStringLiteral(" 3-SEMADIGIT ") + T(735) +
                                  QStringLiteral(" 4-Man 4")));

    // The test reporter hides everything and leaves his rows alone.
    form->dbluMeldenNaar->setCurrentIndex(form->dbluMeldenNaar->findData(kTest));
    // The test reporter hides every reporter field, both boxes and the call-back time, leaves the
    // screen rows alone, and is still stored as his reporter.
    form->dbluMeldenNaarCloseUp();
    for (int i = 0; i < TfrmInstServiceGroep::kFields; ++i)
        EXPECT_TRUE(form->edRep[i]->isHidden()) << i;
    EXPECT_TRUE(form->chkbxAccept->isHidden());
    EXPECT_TRUE(form->chkbxInternBellenAccept->isHidden());
    EXPECT_TRUE(form->dbeAcceptTijd->isHidden());
    EXPECT_EQ(Screens(4), (QStringList{"5:061", "6:12345"}));
    EXPECT_EQ(Field(Tbl::Servman::ServicemanNummer, 4, Tbl::Servman::ReporterID).toInt(), kTest);
}

TEST_F(InstSGrpTest, AnEmptyAcceptanceCodeIsRefusedAndNeverFilledIn)
{
    OpenForm();
    form->ChooseServiceman(1);
    // Serviceman 1 is switched from the pager to the speech reporter.
    form->dbluMeldenNaar->setCurrentIndex(form->dbluMeldenNaar->findData(kSpeech));
    form->dbluMeldenNaarCloseUp();
    // His pager rows are not a speech reporter's: the code is what he has in the second row.
    EXPECT_EQ(form->edRep[1]->text(), QStringLiteral("77"));
    struct Case {
        const char *code;
        bool refused;
    } cases[] = {{"", true}, {"   ", true}, {"12", true}, {"12345", true}, {"4321", false}};
    for (const Case &c : cases) {
        dialogs.ClearAsked();
        const QStringList before = Screens(1);
        form->edRep[1]->setText(QString::fromLatin1(c.code));
        form->edRep2Exit();
        EXPECT_EQ(Said(), c.refused ? T(542) : QString()) << c.code;
        if (c.refused) {
            // A refused code writes nothing, blocks closing, and closing repeats text 542.
            EXPECT_EQ(Screens(1), before) << c.code; // nothing filled in for him
            EXPECT_FALSE(form->FormClose()) << c.code;
            EXPECT_EQ(Said(), T(542)) << c.code;
        } else {
            // Accepted, the pager value "061" and the code go under the speech reporter's screens
            // 3 and 4.
            EXPECT_EQ(Screens(1), (QStringList{"3:061", "4:4321"}));
        }
    }
    // With a valid code in place the form closes.
    EXPECT_TRUE(form->FormClose());
}

TEST_F(InstSGrpTest, ASpeechReporterTakesAcceptanceOnlyWhenItsCallsAreRetried)
{
    // A speech serviceman with no screen rows.
    AddServiceman(9, QStringLiteral("Spreker"), kSpeech);
    for (int retry : {0, 2}) {
        // Option 21 is set before each OpenForm, so every form reads the value of its own round.
        site.SetOption(21, 1, retry);
        OpenForm();
        form->ChooseServiceman(9);
        // With option value 0 the acceptance box and call-back time are off for a speech
        // serviceman; with 2 they are on.
        EXPECT_EQ(form->chkbxAccept->isEnabled(), retry > 0) << retry;
        EXPECT_EQ(form->dbeAcceptTijd->isEnabled(), retry > 0) << retry;
        form->ChooseServiceman(4);
        // A pager serviceman keeps acceptance whatever the option says.
        EXPECT_TRUE(form->chkbxAccept->isEnabled()) << retry;
        form.reset();
    }
}

TEST_F(InstSGrpTest, TheMenuEntryIsOpenWithItsPrintAndTheTestCall)
{
    // Logged on as "Beheer", the menu shows the service-group entry.
    menu->NieuweOperator(QStringLiteral("Beheer"));
    EXPECT_TRUE(menu->EntryVisible(QStringLiteral("mnServicegroepen")));
    bool opened = false;
    // The callback runs while the form is up as a modal dialog; Accepted closes it so
    // OpenServicegroepen returns.
    dialogs.AnswerDialog([&](QDialog *d) {
        auto *f = qobject_cast<TfrmInstServiceGroep *>(d);
        opened = f != nullptr;
        if (f) {
            EXPECT_TRUE(f->btnTest->isEnabled());
            EXPECT_TRUE(f->btnPrint->isEnabled());
            // Opened from the menu the form shows the first serviceman, number 1.
            EXPECT_EQ(f->ShownServiceman(), 1);
        }
        return int(QDialog::Accepted);
    });
    menu->OpenServicegroepen();
    EXPECT_TRUE(opened);
    // The views take inserts again once the form is gone (the repair after it leaves them closed).
    dm->tblServgrp->open();
    dm->tblServgrp->insert();
    dm->tblServgrp->cancel();
}

// The printed list, looked at in the console's own preview, which the list registers.
class InstSGrpPrintTest : public InstSGrpTest {
protected:
    // The preview class is registered when the list prints, so it is unregistered after each test.
    void TearDown() override { UnregisterPreviewClass(); }
    // Prints the list; `seen` looks at the preview while it is open.
    void Print(const std::function<void(TfrmQRPreview &)> &seen)
    {
        bool shown = false;
        dialogs.AnswerDialog([&](QDialog *d) {
            auto *preview = qobject_cast<TfrmQRPreview *>(d);
            shown = preview != nullptr;
            if (preview)
                seen(*preview);
            return int(QDialog::Rejected);
        });
        form->btnPrint->click();
        EXPECT_TRUE(shown);
    }
    // One string per exported line with its cells joined by '|', so columns can be split out again
    // by section.
    static QStringList Records(const TQRPrinter &printer)
    {
        QStringList records;
        for (const QStringList &cells : printer.ExportData().lines)
            records << cells.join(u'|');
        return records;
    }
};

TEST_F(InstSGrpPrintTest, TheListHasEveryMemberWhateverHisScreenRowsUnderHisGroup)
{
    // Two extra members of group 2, "Brand", one with no screen rows and one with only a screen-2
    // row.
    AddServiceman(6, QStringLiteral("Man 6"), kPager); // no screen rows
    AddServiceman(8, QStringLiteral("Man 8"), kPager); // one
    site.Insert<Tbl::Servopr>(
        {{Tbl::Servopr::ServicemanNummer, 8}, {Tbl::Servopr::Schermnummer, 2}, {Tbl::Servopr::Schermdata, "0688"}});
    AddMember(2, 6, 1);
    AddMember(2, 8, 2);
    OpenForm();
    bool refusedLogout = false;
    bool printOff = false;
    QStringList paper, records, headers;
    Print([&](TfrmQRPreview &preview) {
        // While the preview is open the idle logout is refused and printing is off; both are read
        // inside the callback.
        refusedLogout = !form->CloseForIdleLogout();
        printOff = !form->btnPrint->isEnabled();
        ASSERT_EQ(preview.Printer().PageCount(), 1);
        paper = PictureTexts(preview.Printer().Pages().at(0));
        records = Records(preview.Printer());
        headers = preview.Printer().ExportData().headers;
    });
    EXPECT_TRUE(refusedLogout);
    EXPECT_TRUE(printOff);
    // Printing is on again once the preview is closed.
    EXPECT_TRUE(form->btnPrint->isEnabled());
    const QString pager = QStringLiteral("Semafoon"), yes = T(507), first = T(506);
    // Groups by name, members by place; the group on a line of its own above its first member.
    EXPECT_EQ(records.join(u'\n').toStdString(),
              QStringList({QStringLiteral("Brand|") + first + QStringLiteral("||||||||||"),
                           QStringLiteral("||6|Man 6||||Semafoon|") + yes + QStringLiteral("|||"),
                           QStringLiteral("||8|Man 8||||Semafoon|") + yes + QStringLiteral("|0688||"),
                           QStringLiteral("Storing|") + first + QStringLiteral("||||||||||"),
                           QStringLiteral("||1|Man 1||||Semafoon|") + yes + QStringLiteral("|061|77|"),
                           QStringLiteral("||2|Man 2||||Semafoon|") + yes + QStringLiteral("|062|77|"),
                           QStringLiteral("||4|Man 4||||Semafoon|") + yes + QStringLiteral("|064|77|"),
                           QStringLiteral("||5|Man 5||||Semafoon|") + yes + QStringLiteral("|065|77|"),
                           QStringLiteral("Water|") + first + QStringLiteral("||||||||||"),
                           QStringLiteral("||2|Man 2||||Semafoon|") + yes + QStringLiteral("|062|77|")})
                  .join(u'\n')
                  .toStdString());
    // Ten headers over the serviceman's values, none over the group and its call order.
    EXPECT_EQ(headers,
              QStringList({QString(), QString(), T(510), T(49), T(511), T(512), T(513), T(514), T(516), T(517), T(518),
                           T(519)}));
    // On paper: the title, the headers, then the same lines.
    ASSERT_GE(paper.size(), 11);
    // The paper starts with title 509 and then the ten headers; empty cells print no text, so
    // after the headers come "Brand" and its order, then the members' texts.
    EXPECT_EQ(paper.mid(0, 11),
              QStringList({T(509), T(510), T(49), T(511), T(512), T(513), T(514), T(516), T(517), T(518), T(519)}));
    EXPECT_EQ(paper.mid(11, 10), QStringList({"Brand", first, "6", "Man 6", pager, yes, "8", "Man 8", pager, yes}));
    EXPECT_TRUE(paper.contains(QStringLiteral("0688")));
}

TEST_F(InstSGrpPrintTest, ACallBackTimeAndASickManPrintInWords)
{
    OpenForm();
    form->ChooseServiceman(4);
    // Clicking the box turns acceptance off for serviceman 4 and stores it.
    form->chkbxAccept->click(); // no acceptance now
    TTableOf<Tbl::Servman> men(&site.Db());
    men.open();
    // Serviceman 5 is made sick directly in the table, and the site database is refreshed so the
    // print reads the change.
    ASSERT_TRUE(men.findKey({5}));
    men.edit();
    men.setValue(Tbl::Servman::Ziek, true);
    men.post();
    site.Db().checkForChanges();
    QStringList records;
    Print([&](TfrmQRPreview &preview) { records = Records(preview.Printer()); });
    const QStringList four = records.filter(QStringLiteral("|4|Man 4|"));
    const QStringList five = records.filter(QStringLiteral("|5|Man 5|"));
    ASSERT_EQ(four.size(), 1);
    ASSERT_EQ(five.size(), 1);
    // Cell 8 holds "5 min." for serviceman 4 now that acceptance is off; cell 11 is empty for him
    // and holds text 507 for sick serviceman 5.
    EXPECT_EQ(four.first().section(u'|', 8, 8), QStringLiteral("5 min."));
    EXPECT_EQ(four.first().section(u'|', 11, 11), QString());
    EXPECT_EQ(five.first().section(u'|', 11, 11), T(507));
}

TEST_F(InstSGrpPrintTest, WithoutServicemenThePrintStaysOnAndListsNothing)
{
    for (const QString &table :
         {Tbl::Servkrs::Table.FileName(), Tbl::Servopr::Table.FileName(), Tbl::Servman::Table.FileName()}) {
        // Memberships, screen rows and servicemen are emptied, so the list has no member lines at
        // all.
        TTable t(&site.Db(), table); // emptied whole: no field is read
        t.open();
        t.emptyTable();
    }
    OpenForm();
    // With no serviceman there is nothing to edit, but printing stays on.
    EXPECT_FALSE(form->dbeServiceManNaam->isEnabled());
    ASSERT_TRUE(form->btnPrint->isEnabled());
    QStringList records, paper;
    Print([&](TfrmQRPreview &preview) {
        records = Records(preview.Printer());
        // value(0) yields an empty page when the printer made none, so the check does not fail on
        // a missing page.
        paper = PictureTexts(preview.Printer().Pages().value(0));
    });
    EXPECT_TRUE(records.isEmpty());
    // The title prints even when nothing is listed.
    EXPECT_TRUE(paper.contains(T(509)));
}

// What another program does to the row the form shows, between the showing and the edit.
enum class TGroupsOther { Deleted, Changed, Locked };

// An edit of the form and the row it stands on.
struct TShownEdit {
    const char *name;
    std::function<void(TfrmInstServiceGroep &)> show; // what the operator chose
    const char *deleted; // what another program does to that row
    // SQL run from outside the form in the Changed case.
    const char *changed;
    std::function<void(TfrmInstServiceGroep &)> edit; // the operator's edit
    std::function<bool(TfrmInstServiceGroep &)> gone; // the form no longer shows the deleted row
};

// Seven edits, each with the SQL another program runs against the row being edited; a delete of
// the serviceman or membership also counts as losing the row for the member edits.
const TShownEdit kShownEdits[] = {
    {"group name", [](auto &f) { f.ChooseGroup(1); }, "delete from Servgrp where ServiceGroepNummer = 1",
     "update Servgrp set Naam = 'Elders' where ServiceGroepNummer = 1",
     [](auto &f) {
         f.dbeServiceGroepNaam->setText(QStringLiteral("Nieuw"));
         f.dbeServiceGroepNaamExit();
     },
     [](auto &f) { return f.CurrentGroup() == 0 && f.dbeServiceGroepNaam->text().isEmpty(); }},
    {"call order", [](auto &f) { f.ChooseGroup(1); }, "delete from Servgrp where ServiceGroepNummer = 1",
     "update Servgrp set Naam = 'Elders' where ServiceGroepNummer = 1",
     [](auto &f) { ReaderActions::Toggle(f.rbSecondChoice); }, [](auto &f) { return f.CurrentGroup() == 0; }},
    {"serviceman name", [](auto &f) { f.ChooseServiceman(4); }, "delete from Servman where ServicemanNummer = 4",
     "update Servman set Naam = 'Elders' where ServicemanNummer = 4",
     [](auto &f) {
         f.dbeServiceManNaam->setText(QStringLiteral("Kees"));
         f.dbeServiceManNaamExit();
     },
     [](auto &f) { return f.ShownServiceman() == 0 && f.dbeServiceManNaam->text().isEmpty(); }},
    {"serviceman number",
     [](auto &f) {
         // The new serviceman is number 3, and he is named so he is a complete row before his
         // number is changed.
         f.btMNieuwClick(); // only a new serviceman takes another number
         f.dbeServiceManNaam->setText(QStringLiteral("Nieuw"));
         f.dbeServiceManNaamExit();
     },
     "delete from Servman where ServicemanNummer = 3",
     "update Servman set Telnummer = '112' where ServicemanNummer = 3",
     [](auto &f) {
         f.dbeServiceManNummer->setText(QStringLiteral("12"));
         f.dbeServiceManNummerExit();
     },
     [](auto &f) { return f.ShownServiceman() == 0; }},
    {"member add",
     [](auto &f) {
         f.ChooseGroup(7);
         f.ChooseServiceman(4);
     },
     "delete from Servman where ServicemanNummer = 4",
     "update Servgrp set Naam = 'Elders' where ServiceGroepNummer = 7", [](auto &f) { f.btNaarGroepClick(); },
     [](auto &f) { return f.ShownServiceman() == 0; }},
    {"member removal",
     [](auto &f) {
         f.ChooseGroup(1);
         f.ChooseMember(1); // Man 2
     },
     "delete from Servkrs where ServicegroepNummer = 1 and ServicermanNummer = 2",
     "update Servkrs set PlaatsInGroep = 9 where ServicegroepNummer = 1 and ServicermanNummer = 2",
     [](auto &f) { f.sbUitGroepClick(); }, [](auto &f) { return f.llbServicemensenInGroep->count() == 3; }},
    {"member move",
     [](auto &f) {
         f.ChooseGroup(1);
         f.ChooseMember(1);
     },
     "delete from Servkrs where ServicegroepNummer = 1 and ServicermanNummer = 2",
     "update Servkrs set PlaatsInGroep = 9 where ServicegroepNummer = 1 and ServicermanNummer = 2",
     [](auto &f) { f.sbPlaatsOmhoogClick(); }, [](auto &f) { return f.llbServicemensenInGroep->count() == 3; }},
};

class InstSGrpOtherProgramTest : public InstSGrpTest,
                                 public ::testing::WithParamInterface<std::tuple<TShownEdit, TGroupsOther>> {
protected:
    // Every row the form's edits may touch, as another program reads them.
    QStringList Everything()
    {
        // Groups, memberships, servicemen, screen rows, calendar and log together; comparing
        // before and after shows any write the edit made.
        return Rows({Tbl::Servgrp::ServiceGroepNummer, Tbl::Servgrp::Naam, Tbl::Servgrp::OproepVolgorde}) +
            Rows({Tbl::Servkrs::ServicegroepNummer, Tbl::Servkrs::ServicermanNummer, Tbl::Servkrs::PlaatsInGroep}) +
            Rows({Tbl::Servman::ServicemanNummer, Tbl::Servman::Naam, Tbl::Servman::Telnummer}) +
            Rows({Tbl::Servopr::ServicemanNummer, Tbl::Servopr::Schermnummer, Tbl::Servopr::Schermdata}) +
            Rows({Tbl::DNSTKAL::ServicemanNummer}) + Logged();
    }
};

// Whatever another program did to the row on show (deleted it, changed it, or holds the database),
// the edit is refused and told, nothing at all is written, no failure leaves the form, and the form
// shows what is there now: never a neighbour in the row's place.
TEST_P(InstSGrpOtherProgramTest, AnEditOfTheRowOnShowIsRefusedToldAndTouchesNothing)
{
    const auto &[edit, other] = GetParam();
    OpenForm();
    // A zero busy timeout makes a held write lock fail at once instead of waiting.
    dm->Database().setBusyTimeout(0);
    edit.show(*form);
    // The interference runs on the site's own connection, not through the form's data module,
    // after the row is on show.
    if (other == TGroupsOther::Deleted) {
        ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QString::fromLatin1(edit.deleted)));
    }
    if (other == TGroupsOther::Changed) {
        ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QString::fromLatin1(edit.changed)));
    }
    // Taken after the interference, so only the form's edit can change it.
    const QStringList before = Everything();
    dialogs.ClearAsked();
    {
        // The lock is held only while the edit runs and is released when the block ends.
        std::optional<HeldWriteLock> held;
        if (other == TGroupsOther::Locked) {
            held.emplace(site.DataDir());
            ASSERT_TRUE(held->Held());
        }
        EXPECT_NO_THROW(edit.edit(*form));
    }
    EXPECT_EQ(Everything(), before);
    ASSERT_FALSE(dialogs.Asked().isEmpty());
    // Each interference has its own first message: row gone, row changed, or the store error for a
    // locked database.
    const QString told = other == TGroupsOther::Deleted ? dm->Taal().TaalTekst(TextNr::kRowGone)
        : other == TGroupsOther::Changed                ? dm->Taal().TaalTekst(TextNr::kRowChanged)
                                         : dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()));
    EXPECT_EQ(dialogs.Asked().first().text, told);
    if (other == TGroupsOther::Deleted) {
        // A deleted row must leave the form showing nothing in its place, not a neighbour.
        EXPECT_TRUE(edit.gone(*form));
    }
    // A refused name change shows the other program's value.
    if (other == TGroupsOther::Changed && QString::fromLatin1(edit.name) == QLatin1String("serviceman name")) {
        EXPECT_EQ(form->dbeServiceManNaam->text(), QStringLiteral("Elders")); // what is there now
    }
    if (other == TGroupsOther::Changed && QString::fromLatin1(edit.name) == QLatin1String("group name")) {
        EXPECT_EQ(form->dbeServiceGroepNaam->text(), QStringLiteral("Elders"));
    }
}

// The case's name: the edit and what the other program did.
std::string InstSGrpOtherProgramTestName(const ::testing::TestParamInfo<std::tuple<TShownEdit, TGroupsOther>> &info)
{
    // Indexed by the enum's value, so this order must match the order of TGroupsOther; e.g. "group
    // name" with Changed gives "group_name_changed".
    const char *others[] = {"deleted", "changed", "locked"};
    std::string name = std::string(std::get<0>(info.param).name) + '_' + others[int(std::get<1>(info.param))];
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(EditsAndOthers, InstSGrpOtherProgramTest,
                         ::testing::Combine(::testing::ValuesIn(kShownEdits),
                                            ::testing::Values(TGroupsOther::Deleted, TGroupsOther::Changed,
                                                              TGroupsOther::Locked)),
                         InstSGrpOtherProgramTestName);

// Two consoles edit one name: the second to store it is refused and sees the first one's name;
// the last writer does not win unseen.
TEST_F(InstSGrpTest, TheSecondConsoleToStoreANameIsRefusedAndSeesTheFirstOnes)
{
    OpenForm();
    // A second data module and form on the same database, acting as another console.
    TdmKuv otherDm({QStringLiteral("kuv")});
    ASSERT_FALSE(otherDm.CouldNotOpen());
    TfrmInstServiceGroep other(otherDm);
    other.FormShow();
    other.FormActivate();
    // Both forms show group 1 and serviceman 4 before either edits.
    for (TfrmInstServiceGroep *f : {form.get(), &other}) {
        f->ChooseGroup(1);
        f->ChooseServiceman(4);
    }
    // A refused name shows the other's and reads everything on show again: each name is raced on
    // its own.
    other.dbeServiceManNaam->setText(QStringLiteral("Piet"));
    // The other console stores first and is not refused.
    other.dbeServiceManNaamExit();
    ASSERT_TRUE(dialogs.Asked().isEmpty()) << Said().toStdString();
    form->dbeServiceManNaam->setText(QStringLiteral("Kees"));
    // This console still holds the old name, so its store is refused with kRowChanged and the
    // field then shows the other console's "Piet".
    form->dbeServiceManNaamExit();
    EXPECT_EQ(Said(), T(TextNr::kRowChanged));
    EXPECT_EQ(Field(Tbl::Servman::ServicemanNummer, 4, Tbl::Servman::Naam), QVariant(QStringLiteral("Piet")));
    EXPECT_EQ(form->dbeServiceManNaam->text(), QStringLiteral("Piet"));

    dialogs.ClearAsked();
    other.dbeServiceGroepNaam->setText(QStringLiteral("Storing Zuid"));
    // The group name is raced the same way, on its own.
    other.dbeServiceGroepNaamExit();
    ASSERT_TRUE(dialogs.Asked().isEmpty()) << Said().toStdString();
    form->dbeServiceGroepNaam->setText(QStringLiteral("Storing Noord"));
    form->dbeServiceGroepNaamExit();
    EXPECT_EQ(Said(), T(TextNr::kRowChanged));
    EXPECT_EQ(Field(Tbl::Servgrp::ServiceGroepNummer, 1, Tbl::Servgrp::Naam), QVariant(QStringLiteral("Storing Zuid")));
    EXPECT_EQ(form->dbeServiceGroepNaam->text(), QStringLiteral("Storing Zuid"));
    // Now that it shows the other's name, its own edit goes through.
    dialogs.ClearAsked();
    // Now showing the current name, this console's edit is stored.
    form->dbeServiceManNaam->setText(QStringLiteral("Kees"));
    form->dbeServiceManNaamExit();
    EXPECT_TRUE(dialogs.Asked().isEmpty());
    EXPECT_EQ(Field(Tbl::Servman::ServicemanNummer, 4, Tbl::Servman::Naam), QVariant(QStringLiteral("Kees")));
}

TEST_F(InstSGrpTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce)
{
    OpenForm();
    form->ChooseGroup(1);
    // The call-back box must be visible to be counted among the inputs checked.
    form->ChooseServiceman(4); // a pager: its reporter fields, the acceptance and the call-back time
    ASSERT_TRUE(form->chkbxAccept->isVisibleTo(form.get()));
    // Checks that the keyboard reaches every input and that a screen reader names each one once.
    FormAccess::ExpectKeyboardAndNames(form.get());
}

} // namespace

// The test call goes to the engine over the form's own link.
TEST_F(InstSGrpTest, TheTestCallAsksTheEngineToCallTheServicemanOnShow)
{
    OpenForm();
    form->ChooseServiceman(4);
    dialogs.AnswerButton(TDlgButton::OK);
    // With no engine running the question is answered OK, and the message is text 208, a carriage
    // return and text 526, with no link made.
    form->btnTest->click(); // no engine: said so, nothing sent
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(208) + QLatin1Char('\r') + dm->Taal().TaalTekst(526));
    EXPECT_FALSE(form->TestLink().Linked());

    // The semaphore and a DDE server under the service and topic the link uses make the engine
    // present.
    TNamedSemaphore meldBestaat(QStringLiteral("MeldBestaat"), 0, 1);
    TDdeServerConv engine(QStringLiteral("kuvmeld"), QStringLiteral("KuvmeldServConv"));
    QStringList received;
    QObject::connect(&engine, &TDdeServerConv::ExecuteMacro, &engine,
                     [&](const QStringList &m) { received << m.value(0); });
    // Cancel on the question sends nothing; the OK round that follows sends the call and says text
    // 527.
    dialogs.AnswerButton(TDlgButton::Cancel);
    form->btnTest->click();
    dialogs.AnswerButton(TDlgButton::OK);
    form->btnTest->click();
    EXPECT_EQ(dialogs.Asked().last().text, dm->Taal().TaalTekst(527));
    // Messages are handled for up to 10000 ms until the macro arrives; it carries the shown
    // serviceman's number in brackets.
    EXPECT_TRUE(WaitHandlingMessages(10000, [&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("TestMessage [4]")});
}

// An engine that runs but does not answer (its mark held, its conversation gone) is said to be away
// as one that does not run; nothing more is asked.
TEST_F(InstSGrpTest, TheTestCallWithAnEngineThatDoesNotAnswerSaysSoAsForAStoppedEngine)
{
    OpenForm();
    form->ChooseServiceman(4);
    // Only the semaphore is held and no DDE server runs.
    TNamedSemaphore meldBestaat(QStringLiteral("MeldBestaat"), 0, 1);
    dialogs.AnswerButton(TDlgButton::OK);
    form->btnTest->click();
    // Exactly one dialog: the same text as for a stopped engine, titled with text 233, and no link
    // is made.
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(208) + QLatin1Char('\r') + dm->Taal().TaalTekst(526));
    EXPECT_EQ(dialogs.Asked().at(0).title, dm->Taal().TaalTekst(233));
    EXPECT_FALSE(form->TestLink().Linked());
}
