// The locations form: codes of new locations, the code check, delete and the idle logout.
#include "InstLok.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "InjectedFault.h"
#include "KeyedRow.h"
#include "KuvTables.h"
#include "ReaderActions.h"
#include "TypedTables.h"
#include "kopiefrm.h"

#include <QCheckBox>

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Fixture for every test in this file: it seeds locations 3 "Aanvoer", 12 "Gemaal" and 9999
// "Systeem", one alarm under 3 and two under 12, then opens the console and shows the form. Each
// test therefore starts on location 12 with alarms {3, 12, 12}, and the expected lists below count
// from that seed.
class InstLokTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 3}, {Tbl::Lokatie::Naam, "Aanvoer"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 9999}, {Tbl::Lokatie::Naam, "Systeem"}});
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 3}, {Tbl::Alarm::Alarmcode, 1}});
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 1}});
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 2}});
        Open();
        // The operator number is set after Open() and before the form is built, so the form is
        // made for operator 2.
        dm->Operator().number = 2;
        form = std::make_unique<TfrmInstLokaties>(*dm);
        form->FormShow();
    }
    // Shows the location whose code is the chooser item's data. If the code is not listed, the
    // gtest ASSERT returns from this helper only; the test goes on but is marked failed.
    void Choose(int code)
    {
        const int index = form->lucLokatie->findData(code);
        ASSERT_GE(index, 0) << code;
        form->lucLokatieSelect(index);
    }
    // The location codes of every row of the field's table, in order.
    template <class Table>
    QList<int> Codes(TTableField<Table> code)
    {
        // Every read in these tests calls checkForChanges before opening a fresh table on the site
        // database.
        site.Db().checkForChanges();
        TTableOf<Table> t(&site.Db());
        t.open();
        QList<int> codes;
        for (t.first(); !t.eof(); t.next())
            codes << t.value(code).toInt();
        // Sorted and with duplicates kept, so the seed's alarms read {3, 12, 12} whatever order
        // the table returns.
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    // Gives an empty QString when no dialog was asked for. A case that expects QString() therefore
    // means "no message at all".
    QString LastText() { return dialogs.Asked().isEmpty() ? QString() : dialogs.Asked().last().text; }
    std::unique_ptr<TfrmInstLokaties> form;
};

// Own locations sorted by name are Aanvoer (3) and Gemaal (12), so the second is 12. With 12 gone
// only 3 is left. With 3 gone as well only the system location 9999 remains, and only then does it
// show.
TEST_F(InstLokTest, TheSecondOwnLocationByNameShowsFirstAndTheSystemOnlyWhenItIsAlone)
{
    EXPECT_EQ(form->dbeLokatiecode->text(), QStringLiteral("0012"));
    EXPECT_EQ(form->dbeLokatie->text(), QStringLiteral("Gemaal"));
    EXPECT_TRUE(form->btANieuw->isEnabled());
    // Named so that it sorts first, the system location is still not where the form opens; it is
    // only when the site has no other. Each case takes one more location away.
    {
        TTableOf<Tbl::Lokatie> t(&site.Db());
        t.open();
        ASSERT_TRUE(t.locate(Tbl::Lokatie::Lokatiecode, {9999}));
        t.edit();
        t.setValue(Tbl::Lokatie::Naam, QStringLiteral("Aa systeem"));
        t.post();
    }
    struct Case {
        int removed; // 0: none
        const char *shown;
    } cases[] = {{0, "0012"}, {12, "0003"}, {3, "9999"}};
    // The site is not reseeded between passes, so deletions add up: the second pass removes 12,
    // and the third removes 3 with 12 already gone.
    for (const Case &c : cases) {
        // The open form is dropped before rows are deleted. A new one is built after
        // checkForChanges, so each case starts from a fresh form.
        form.reset();
        if (c.removed != 0) {
            TTableOf<Tbl::Lokatie> t(&site.Db());
            t.open();
            ASSERT_TRUE(t.locate(Tbl::Lokatie::Lokatiecode, {c.removed}));
            t.deleteRecord();
        }
        dm->Database().checkForChanges();
        form = std::make_unique<TfrmInstLokaties>(*dm);
        form->FormShow();
        EXPECT_EQ(form->dbeLokatiecode->text(), QString::fromLatin1(c.shown)) << c.removed;
        // The system location takes no alarms made here; any other does.
        EXPECT_EQ(form->btANieuw->isEnabled(), qstrcmp(c.shown, "9999") != 0) << c.removed;
    }
}

// Starts on 9999, where the alarm button is off. It must turn on for location 50 once its code and
// name pass, with no Choose in between.
TEST_F(InstLokTest, ANewLocationTakesItsAlarmsOnceItsCodePassedWithoutBeingChosenAgain)
{
    Choose(9999);
    EXPECT_FALSE(form->btANieuw->isEnabled());
    form->btNieuwClick();
    // While its code is being entered no alarm can be filed under it.
    EXPECT_FALSE(form->btANieuw->isEnabled());
    form->dbeLokatiecode->setText(QStringLiteral("0050"));
    form->dbeLokatiecodeExit();
    form->dbeLokatie->setText(QStringLiteral("Put Noord"));
    form->dbeLokatieExit();
    ASSERT_TRUE(form->btANieuw->isEnabled());
    form->btANieuw->click();
    form->dbeAlarmcode->setText(QStringLiteral("1"));
    form->dbeAlarmcodeExit();
    form->dbeAlarmOmschrijving->setText(QStringLiteral("Hoog water"));
    form->dbeAlarmOmschrijvingExit();
    // The new alarm is filed under 50, next to the seeded {3, 12, 12}.
    EXPECT_EQ(Codes(Tbl::Alarm::Lokatiecode), (QList<int>{3, 12, 12, 50}));
}

// A name made after the form first showed is not cut in the chooser: on a new site it first showed
// with the system location alone.
TEST_F(InstLokTest, TheChooserGrowsForALongerNameMadeAfterItShowed)
{
    // Removes 3 and 12 so the form first shows with only "Systeem" in the chooser. The chooser is
    // then sized for that short name.
    form.reset();
    {
        TTableOf<Tbl::Lokatie> t(&site.Db());
        t.open();
        // The || tries 3 first, so each pass deletes one row. The loop stops once neither code is
        // found.
        while (t.locate(Tbl::Lokatie::Lokatiecode, {3}) || t.locate(Tbl::Lokatie::Lokatiecode, {12}))
            t.deleteRecord();
    }
    dm->Database().checkForChanges();
    form = std::make_unique<TfrmInstLokaties>(*dm);
    form->FormShow();
    // The form is given a size, shown and run through the event loop so that widths are real
    // before the long name arrives.
    form->resize(1000, 700);
    form->show();
    QCoreApplication::processEvents();
    form->btNieuwClick();
    form->dbeLokatiecode->setText(QStringLiteral("0050"));
    form->dbeLokatiecodeExit();
    form->dbeLokatie->setText(QStringLiteral("Gemaal Zuid Rioolwaterzuivering Oost"));
    form->dbeLokatieExit();
    const int index = form->lucLokatie->findData(50);
    ASSERT_GE(index, 0);
    QCoreApplication::processEvents();
    // The layout is activated after the new item exists, so the chooser's width reflects it. The
    // test then requires the width to be strictly larger than the item's text advance.
    form->layout()->activate();
    const int text = form->lucLokatie->fontMetrics().horizontalAdvance(form->lucLokatie->itemText(index));
    EXPECT_GT(form->lucLokatie->width(), text) << form->lucLokatie->itemText(index).toStdString();
}

// A screen reader ticks "in maintenance" without a click: the location is stored and the change is
// logged as after a click; showing another location stores and logs nothing.
TEST_F(InstLokTest, MaintenanceToggledByAScreenReaderIsStoredAndLogged)
{
    const auto stored = [&](int code) {
        site.Db().checkForChanges();
        TTableOf<Tbl::Lokatie> t(&site.Db());
        t.open();
        return t.locate(Tbl::Lokatie::Lokatiecode, {code}) ? t.fieldByName(Tbl::Lokatie::InOnderhoud).asString()
                                                           : QStringLiteral("<none>");
    };
    const auto events = [&] {
        site.Db().checkForChanges();
        TTableOf<Tbl::Logboek> t(&site.Db());
        t.open();
        return t.recordCount();
    };
    const int before = events();
    ASSERT_EQ(form->dbeLokatiecode->text(), QStringLiteral("0012"));
    // Each reader toggle stores the flag and adds exactly one logbook row: "1" and before+1, then
    // "0" and before+2.
    ASSERT_TRUE(ReaderActions::Toggle(form->dbchkbxInOnderhoud));
    EXPECT_EQ(stored(12), QStringLiteral("1"));
    EXPECT_EQ(events(), before + 1);
    ASSERT_TRUE(ReaderActions::Toggle(form->dbchkbxInOnderhoud));
    EXPECT_EQ(stored(12), QStringLiteral("0"));
    EXPECT_EQ(events(), before + 2);
    Choose(3);
    Choose(12);
    EXPECT_EQ(events(), before + 2);
    EXPECT_EQ(stored(3), QString());
}

// What the operator typed into the memo is stored when the memo is left, on the shown location only.
TEST_F(InstLokTest, TheMemoIsStoredWhenItIsLeft)
{
    ASSERT_EQ(form->dbeLokatiecode->text(), QStringLiteral("0012"));
    form->dbmMemo->setPlainText(QStringLiteral("sleutel bij de buren"));
    // A FocusOut event is sent straight to the memo, standing in for the operator leaving it, with
    // no real focus change.
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(form->dbmMemo, &left);
    const auto memo = [&](int code) {
        site.Db().checkForChanges();
        return TKeyedRow<Tbl::Lokatie>::Find(site.Db(), {code})->Text(Tbl::Lokatie::Memo);
    };
    EXPECT_EQ(memo(12), QStringLiteral("sleutel bij de buren"));
    EXPECT_TRUE(memo(3).isEmpty());
}

// The cases run one after another on the same new record. "0000" and an empty field get text 197,
// the code in use 0012 gets text 196, and "0040" is accepted with no message.
TEST_F(InstLokTest, TheCodeCheckRefusesCodesAtOrBelowZeroAndCodesInUse)
{
    struct Case {
        const char *typed;
        int text; // 0: accepted
        QList<int> codes;
    } cases[] = {
        {"0000", 197, {3, 12, 9999}},
        {"", 197, {3, 12, 9999}},
        {"0012", 196, {3, 12, 9999}},
        {"0040", 0, {3, 12, 9999}},
    };
    // Aanvoer (3) is first by name and 4 is free, so 0004 is proposed. No row is written yet.
    form->btNieuwClick();
    // The first free code after the first location by name (3) is proposed; nothing is stored
    // before the location has its code and its name.
    EXPECT_EQ(form->dbeLokatiecode->text(), QStringLiteral("0004"));
    ASSERT_EQ(Codes(Tbl::Lokatie::Lokatiecode), (QList<int>{3, 12, 9999}));
    for (const Case &c : cases) {
        // Clearing before each case makes LastText see only this case's message.
        dialogs.ClearAsked();
        form->dbeLokatiecode->setText(QString::fromLatin1(c.typed));
        form->dbeLokatiecodeExit();
        EXPECT_EQ(LastText(), c.text ? dm->Taal().TaalTekst(c.text) : QString()) << c.typed;
        EXPECT_EQ(Codes(Tbl::Lokatie::Lokatiecode), c.codes) << c.typed;
    }
    // Only when the name is given is the location stored, with the last accepted code, 40.
    form->dbeLokatie->setText(QStringLiteral("Put"));
    form->dbeLokatieExit();
    EXPECT_EQ(Codes(Tbl::Lokatie::Lokatiecode), (QList<int>{3, 12, 40, 9999}));
}

// CloseForIdleLogout answers false while the new location lacks a passed code or a name. After
// both pass it answers true and the row is in the table.
TEST_F(InstLokTest, ANewLocationHoldsOffTheIdleLogoutUntilItPassedItsChecks)
{
    form->btNieuwClick();
    EXPECT_FALSE(form->CloseForIdleLogout());
    form->dbeLokatiecode->setText(QStringLiteral("0050"));
    form->dbeLokatiecodeExit();
    EXPECT_FALSE(form->CloseForIdleLogout()); // no name yet
    form->dbeLokatie->setText(QStringLiteral("Put/Noord"));
    form->dbeLokatieExit();
    EXPECT_TRUE(form->CloseForIdleLogout());
    site.Db().checkForChanges();
    TTableOf<Tbl::Lokatie> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.locate(Tbl::Lokatie::Lokatiecode, {50}));
    // The name was stored with its slash turned into a dash.
    EXPECT_EQ(t.value(Tbl::Lokatie::Naam).toString(), QStringLiteral("Put-Noord"));
}

TEST_F(InstLokTest, ACancelledCopyLeavesTheIdleLogoutFree)
{
    // The copy dialog is answered Rejected in advance, so btnKopieClick returns with the dialog
    // cancelled.
    dialogs.AnswerDialog(QDialog::Rejected);
    form->btnKopieClick();
    EXPECT_TRUE(form->CloseForIdleLogout());
}

TEST_F(InstLokTest, DeleteIsRefusedForTheSystemAndForAlarmsInTheLogbook)
{
    // Deleting the system location is refused with text 192.
    Choose(9999);
    form->btVerwijderClick();
    EXPECT_EQ(LastText(), dm->Taal().TaalTekst(192));

    TTableOf<Tbl::Alarm> alarms(&site.Db());
    alarms.open();
    ASSERT_TRUE(alarms.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {12, 2}));
    // A logbook row is tied to alarm (12, 2) through its AlarmSysNr. Deleting location 12 must
    // then be refused with text 193, and every alarm stays.
    site.Insert<Tbl::Logboek>(
        {{Tbl::Logboek::AlarmSysNr, alarms.value(Tbl::Alarm::AlarmSysNr)}, {Tbl::Logboek::AlarmVolgnummer, 1}});
    alarms.close();
    Choose(12);
    // OK is queued before the click so the confirmation is answered. The refusal text is then the
    // last dialog asked for.
    dialogs.AnswerButton(TDlgButton::OK);
    form->btVerwijderClick();
    EXPECT_EQ(LastText(), dm->Taal().TaalTekst(193));
    EXPECT_EQ(Codes(Tbl::Alarm::Lokatiecode), (QList<int>{3, 12, 12}));

    // Location 3 has no logged alarm, so its one alarm and its row go together.
    Choose(3);
    dialogs.AnswerButton(TDlgButton::OK);
    form->btVerwijderClick();
    EXPECT_EQ(Codes(Tbl::Alarm::Lokatiecode), (QList<int>{12, 12}));
    EXPECT_EQ(Codes(Tbl::Lokatie::Lokatiecode), (QList<int>{12, 9999}));
}

TEST_F(InstLokTest, ADeleteThatFailsHalfWayLeavesTheLocationWithAllItsAlarmsAndNoEvent)
{
    const auto logRows = [&] {
        site.Db().checkForChanges();
        TTableOf<Tbl::Logboek> t(&site.Db());
        t.open();
        return t.recordCount();
    };
    const int before = logRows();
    // The first case fails the delete of alarm (12, 2), after another alarm went. The second fails
    // the delete of the location row, after all its alarms and the logbook event. In both,
    // everything must be back as it was.
    struct Case {
        const char *name;
        TSchemaTableName table;
        QString when;
    } cases[] = {
        // after the first alarm went
        {"second alarm", Tbl::Alarm::Table,
         QStringLiteral("OLD.%1 = 12 AND OLD.%2 = 2")
             .arg(Tbl::Alarm::Lokatiecode.Name(), Tbl::Alarm::Alarmcode.Name())},
        // after every alarm and the logbook event
        {"location row", Tbl::Lokatie::Table, QStringLiteral("OLD.%1 = 12").arg(Tbl::Lokatie::Lokatiecode.Name())},
    };
    for (const Case &c : cases) {
        Choose(12);
        // The fault is declared inside the loop, so it lives for one pass only. The delete after
        // the loop runs with no fault and must succeed.
        InjectedFault fault(dm->Database(), c.table.FileName(), QStringLiteral("DELETE"), c.when);
        ASSERT_TRUE(fault.Armed()) << c.name;
        dialogs.AnswerButton(TDlgButton::OK);
        form->btVerwijderClick();
        // Exactly one hit shows that the delete reached the failing step once.
        EXPECT_EQ(fault.Hits(), 1) << c.name;
        EXPECT_EQ(Codes(Tbl::Alarm::Lokatiecode), (QList<int>{3, 12, 12})) << c.name;
        EXPECT_EQ(Codes(Tbl::Lokatie::Lokatiecode), (QList<int>{3, 12, 9999})) << c.name;
        EXPECT_EQ(logRows(), before) << c.name;
    }
    // With no fault, both of 12's alarms and the row go, and exactly one logbook row is added.
    Choose(12);
    dialogs.AnswerButton(TDlgButton::OK);
    form->btVerwijderClick();
    EXPECT_EQ(Codes(Tbl::Alarm::Lokatiecode), (QList<int>{3}));
    EXPECT_EQ(logRows(), before + 1);
}

TEST_F(InstLokTest, TheMenuOpensTheFormOnTheSecondLocationByName)
{
    QString shown;
    // The lambda runs while the form is open as a dialog. It reads the shown code, then returns
    // Rejected so the dialog closes and OpenLokaties returns.
    dialogs.AnswerDialog([&](QDialog *dialog) {
        auto *opened = qobject_cast<TfrmInstLokaties *>(dialog);
        shown = opened ? opened->dbeLokatiecode->text() : QString();
        return int(QDialog::Rejected);
    });
    menu->NieuweOperator(QStringLiteral("Beheer")); // the form opens only for an operator with its right
    menu->OpenLokaties();
    // Opened from the menu, the form starts on 0012, the second own location by name, as in the
    // fixture.
    EXPECT_EQ(shown, QStringLiteral("0012"));
}

} // namespace
