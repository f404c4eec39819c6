// The local interfaces and outputs form: new interfaces and outputs with their checks, the week
// grid's clicks as stored words, the guarded deletes and the save step's errors.
#include "InstOutputs.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"
#include "RadioGroup.h"
#include "ReaderActions.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests the form for local interfaces and their outputs by calling its handlers and widgets
// directly and then reading the stored rows back from the site database. The fixture seeds Local,
// Outputs and Alarm rows, opens the data module and the form, and collects every dialog text asked
// of the operator so tests can compare them with console texts by number. Scripted dialog answers
// are queued before the handler that asks for them. Outputs() and Said() are read again after each
// step, so each expectation sees what has been stored by that point. kDay sets the low 24 bits of
// a day's word, one bit per hour, with hour h at bit h-1 (pD7H24 clears bit 23, pD2H01 sets bit
// 0).
constexpr quint32 kDay = 0xFFFFFF;

// site, dm, menu, dialogs and Open are not declared here or in testing::Test, so they come from
// the ConsoleForms base; form is the fixture's own.
class InstOutputsTest : public ::testing::Test, public ConsoleForms {
protected:
    // Every test starts with the usual operators added. OpenForm and the later tests then set the
    // signed-in operator's number to 2.
    void SetUp() override { AddUsualOperators(); }
    void AddInterface(int id, const QString &name)
    {
        // Only the id and name are set. The other Local columns keep their defaults, so an
        // interface's address reads back empty in the tests that check that no edit was stored.
        site.Insert<Tbl::Local>({{Tbl::Local::LocalID, id}, {Tbl::Local::Name, name}});
    }
    // The default type 2 is what the form shows as radio index 1, with neither the pulse delay nor
    // the week grid visible. Radio index n stores type n + 1.
    void AddOutput(int id, const QString &address, const QString &description, int type = 2)
    {
        site.Insert<Tbl::Outputs>({{Tbl::Outputs::LocalID, id},
                                   {Tbl::Outputs::Address, address},
                                   {Tbl::Outputs::Description, description},
                                   {Tbl::Outputs::Type, type}});
    }
    void AddAlarm(int code, int id, const QString &address)
    {
        // Each alarm is at location code 1 with the local alarm and the call delay switched on and
        // points at an interface and output address. The delete tests check that these fields are
        // cleared again.
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 1},
                                 {Tbl::Alarm::Alarmcode, code},
                                 {Tbl::Alarm::UseLocalAlarm, 1},
                                 {Tbl::Alarm::LocalID, id},
                                 {Tbl::Alarm::OutputAddress, address},
                                 {Tbl::Alarm::UseCallDelay, 1}});
    }
    // Opens the data module and the form as the menu does.
    void OpenForm()
    {
        // Open must come before the form is built, because the form takes the data module by
        // reference.
        Open();
        dm->Operator().number = 2;
        form = std::make_unique<TfrmInstOutputs>(*dm, menu.get());
        // FormShow then FormActivate loads the interfaces and outputs, so tests that never call
        // show() still see the form filled.
        form->FormShow();
        form->FormActivate();
    }
    std::vector<TOutputsRow> Outputs()
    {
        // The site database checks for changes before a fresh table is opened, so the rows read
        // include what the form has just written.
        site.Db().checkForChanges();
        TTableOf<Tbl::Outputs> t(&site.Db());
        t.open();
        std::vector<TOutputsRow> rows;
        // Rows come back in table order, which is why later tests compare stored lists in the
        // order the outputs were added.
        for (t.first(); !t.eof(); t.next())
            rows.push_back(TOutputsRow::Read(t));
        return rows;
    }
    QStringList Said()
    {
        QStringList texts;
        // Asked() keeps every request until ClearAsked, so Said lists all texts of the test so
        // far, in the order they were asked.
        for (const TDlgRequest &r : dialogs.Asked())
            texts << r.text;
        return texts;
    }
    QString ConsoleLog()
    {
        QFile f(dm->ConsoleLogFile());
        // When the log file cannot be opened this yields an empty string, so a contains() check
        // fails instead of the test stopping.
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // Console text number n in the console's language, so expectations follow the text table
    // rather than fixed wording.
    QString T(int n) { return dm->Taal().TaalTekst(n); }
    // Types into an edit and leaves it as the operator's Tab would.
    void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        // selectAll makes the typed keys replace the current text instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // Tab moves the focus away, so the edit's exit handling runs through real focus events, as
        // it would for an operator.
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    QStringList Items(QListWidget *list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return items;
    }

    // Assigning a new form destroys the previous one, which several tests do to start again from
    // freshly loaded data.
    std::unique_ptr<TfrmInstOutputs> form;
};

TEST_F(InstOutputsTest, ANewOutputIsStoredWithItsDefaultsOnceItHasItsAddressAndHoldsOffTheIdleLogout)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    OpenForm();
    EXPECT_FALSE(form->btAVerwijder->isEnabled()) << "no outputs yet";
    // With no new output pending the idle logout may close the form, so a new form is built and
    // loaded below the same way OpenForm does.
    EXPECT_TRUE(form->CloseForIdleLogout()) << "nothing new yet: the idle logout may close the form";
    form = std::make_unique<TfrmInstOutputs>(*dm, menu.get());
    form->FormShow();
    form->FormActivate();
    form->btANieuwClick();
    // btANieuwClick only prepares the output in the form. The row is written by the address exit
    // at the next step.
    EXPECT_TRUE(Outputs().empty()) << "kept in the form until it has its address";
    form->dbeOutputAddress->setText(QStringLiteral("01-A-1"));
    form->dbeOutputAddressExit();
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].localId, 2);
    // The defaults come from the form: type 1, pulse delay 5, state and sync 0, and every hour of
    // all seven days set to kDay.
    EXPECT_EQ(rows[0].type, 1);
    EXPECT_EQ(rows[0].pulseDelay, 5);
    EXPECT_EQ(rows[0].state, 0);
    EXPECT_EQ(rows[0].synchonized, 0);
    for (quint32 word : rows[0].weekHours)
        EXPECT_EQ(word, kDay);
    // Radio index 0 is type 1, which shows the pulse delay panel and hides the schedule grid.
    EXPECT_EQ(form->rgType->ItemIndex(), 0);
    EXPECT_TRUE(form->pPulseDelay->isVisibleTo(form.get()));
    EXPECT_FALSE(form->pSchedualMain->isVisibleTo(form.get()));
    EXPECT_EQ(form->dbePulseDelay->value(), 5);
    EXPECT_TRUE(form->btAVerwijder->isEnabled());
    EXPECT_FALSE(form->CloseForIdleLogout()) << "a new output holds off the idle logout";
}

TEST_F(InstOutputsTest, AnAddressIsStoredAsSixCharactersWithTheLetterInUpperCase)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    OpenForm();
    // The form is shown and made active so that the real key clicks in Type reach the edit and Tab
    // triggers its exit.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->btANieuwClick();
    // "07c3" is stored as "07-C-3": the two digits, the letter in upper case, then the digit, with
    // dashes added, six characters in all.
    Type(form->dbeOutputAddress, QStringLiteral("07c3"));
    ASSERT_EQ(Outputs().size(), 1u);
    EXPECT_EQ(Outputs()[0].address, QStringLiteral("07-C-3"));
    EXPECT_EQ(Items(form->llbOutputAddress), QStringList{"07-C-3"});
    EXPECT_TRUE(Said().isEmpty()) << Said().join('|').toStdString();
}

TEST_F(InstOutputsTest, AnEmptyOrIncompleteAddressIsRefusedAndNotStored)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    AddOutput(2, QStringLiteral("01-A-1"), QStringLiteral("Pomp"));
    OpenForm();
    form->show();
    form->dbeOutputAddress->setText(QString());
    form->dbeOutputAddressExit();
    form->dbeOutputAddress->setText(QStringLiteral("01-B"));
    form->dbeOutputAddressExit();
    // The empty address is refused with text 199 and "01-B" with text 198. Neither is stored, and
    // the edit is reset to the stored address.
    EXPECT_EQ(Said(), QStringList({T(199), T(198)}));
    EXPECT_EQ(Outputs()[0].address, QStringLiteral("01-A-1"));
    EXPECT_EQ(form->dbeOutputAddress->text(), QStringLiteral("01-A-1")) << "the stored address comes back";
}

TEST_F(InstOutputsTest, ANewOutputWithoutAddressCannotBeLeftForAnother)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    AddInterface(3, QStringLiteral("Ander"));
    AddOutput(2, QStringLiteral("01-A-1"), QStringLiteral("Pomp"));
    OpenForm();
    form->btANieuwClick();
    // The new output is appended after the existing one, at row 1, even though it is not stored
    // yet.
    ASSERT_EQ(form->llbOutputAddress->currentRow(), 1);
    EXPECT_EQ(Outputs().size(), 1u) << "the new output is not stored without its address";
    form->llbOutputAddress->setCurrentRow(0);
    // Two attempts to leave the unstored output, by choosing another row and by choosing another
    // interface, are each refused with text 199.
    form->lucLokatieChange(form->lucLokatie->findData(3));
    EXPECT_EQ(Said(), QStringList({T(199), T(199)}));
    EXPECT_EQ(form->llbOutputAddress->currentRow(), 1) << "the new output stays chosen";
    EXPECT_EQ(form->dbeLocalName->text(), QStringLiteral("Gemaal"));
    // With its address it may go.
    form->dbeOutputAddress->setText(QStringLiteral("02-B-2"));
    form->dbeOutputAddressExit();
    // The description is set without calling its exit handler. Choosing another row below still
    // stores it, as the "02-B-2 Licht" row shows.
    form->dbeOutputDescription->setText(QStringLiteral("Licht"));
    form->llbOutputAddress->setCurrentRow(0);
    EXPECT_EQ(form->dbeOutputAddress->text(), QStringLiteral("01-A-1"));
    QStringList stored;
    for (const TOutputsRow &r : Outputs())
        stored << r.address + u' ' + r.description;
    EXPECT_EQ(stored, QStringList({"01-A-1 Pomp", "02-B-2 Licht"}));
    EXPECT_EQ(Items(form->llbOutputDescription), QStringList({"Pomp", "Licht"}));
}

TEST_F(InstOutputsTest, EmptyNamesAndDescriptionsAreRefusedAndSlashesBecomeDashes)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    AddOutput(2, QStringLiteral("01-A-1"), QStringLiteral("Pomp"));
    OpenForm();
    form->dbeOutputDescription->setText(QStringLiteral("Pomp/2"));
    // A slash in a description is stored as a dash, so "Pomp/2" becomes "Pomp-2".
    form->dbeOutputDescriptionExit();
    EXPECT_EQ(Outputs()[0].description, QStringLiteral("Pomp-2"));
    form->dbeOutputDescription->setText(QStringLiteral(" "));
    // A single space counts as empty: refused with text 531, and the stored description stays as
    // it was.
    form->dbeOutputDescriptionExit();
    form->dbeLocalName->setText(QString());
    // An empty interface name is refused with text 351.
    form->dbeLocalNameExit();
    EXPECT_EQ(Said(), QStringList({T(531), T(351)}));
    EXPECT_EQ(Outputs()[0].description, QStringLiteral("Pomp-2"));
    // The close is refused while the name is empty, once: the edits then show what is stored, and
    // the next close goes through with nothing empty stored.
    form->show();
    dialogs.ClearAsked();
    // The form must be visible for reject to have something to close. The first reject asks about
    // the empty name and description in the reverse order and puts the stored values back.
    form->reject();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Said(), QStringList({T(351), T(531)}));
    EXPECT_EQ(form->dbeLocalName->text(), QStringLiteral("Gemaal"));
    EXPECT_EQ(form->dbeOutputDescription->text(), QStringLiteral("Pomp-2"));
    dialogs.ClearAsked();
    // With the stored values back in the edits, the second reject closes the form without asking
    // anything.
    form->reject();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Said().isEmpty()) << Said().join('|').toStdString();
    EXPECT_EQ(Outputs()[0].description, QStringLiteral("Pomp-2"));
    TTableOf<Tbl::Local> local(&site.Db());
    local.open();
    ASSERT_TRUE(local.findKey({2}));
    EXPECT_EQ(local.fieldByName(Tbl::Local::Name).asString(), QStringLiteral("Gemaal"));
}

TEST_F(InstOutputsTest, ANewInterfaceGetsAFreeNumberATakenNumberIsRefusedAndItIsStoredWithItsName)
{
    AddInterface(3, QStringLiteral("Noord"));
    AddInterface(4, QStringLiteral("Zuid"));
    OpenForm();
    form->btNieuwClick();
    EXPECT_TRUE(form->Busy());
    EXPECT_TRUE(form->dbeLocalID->isEnabled());
    // With numbers 3 and 4 taken, the form proposes 5 and leaves the id edit open for the operator
    // to change it.
    EXPECT_EQ(form->dbeLocalID->text(), QStringLiteral("5"));
    form->dbeLocalID->setText(QStringLiteral("4"));
    // Number 4 is taken, so it is refused with text 196 and the proposed 5 comes back.
    form->dbeLocalIDExit();
    EXPECT_EQ(Said(), QStringList{T(196)});
    EXPECT_EQ(form->dbeLocalID->text(), QStringLiteral("5"));
    form->dbeLocalID->setText(QStringLiteral("12"));
    form->dbeLocalIDExit();
    // Once a free number is accepted the id is locked, but the interface is stored only when its
    // name is left.
    EXPECT_FALSE(form->dbeLocalID->isEnabled());
    EXPECT_FALSE(form->btANieuw->isEnabled()) << "no outputs before the interface is stored";
    form->dbeLocalAddress->setText(QStringLiteral("Dijk 1"));
    form->dbeLocalName->setText(QStringLiteral("Oost"));
    // Leaving the name stores the interface together with the address typed before it. Ids then
    // read back in order 3, 4, 12, and the interface list selects 12.
    form->dbeLocalNameExit();
    site.Db().checkForChanges();
    TTableOf<Tbl::Local> local(&site.Db());
    local.open();
    QList<int> ids;
    for (local.first(); !local.eof(); local.next())
        ids << local.fieldByName(Tbl::Local::LocalID).asInteger();
    EXPECT_EQ(ids, QList<int>({3, 4, 12}));
    ASSERT_TRUE(local.findKey({12}));
    EXPECT_EQ(local.fieldByName(Tbl::Local::Address).asString(), QStringLiteral("Dijk 1"));
    EXPECT_EQ(form->lucLokatie->currentData().toInt(), 12);
    EXPECT_TRUE(form->btANieuw->isEnabled());
}

// Each click of the grid and the seven words it leaves in the output's row.
TEST_F(InstOutputsTest, TheGridsClicksWriteAllSevenWords)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    OpenForm();
    form->btANieuwClick();
    form->dbeOutputAddress->setText(QStringLiteral("01-A-1"));
    form->dbeOutputAddressExit();
    // Radio index 2 stores type 3 at once and swaps the pulse delay panel for the week grid.
    form->rgType->Click(2);
    EXPECT_EQ(Outputs()[0].type, 3) << "the type is stored at once";
    EXPECT_TRUE(form->pSchedualMain->isVisibleTo(form.get()));
    EXPECT_FALSE(form->pPulseDelay->isVisibleTo(form.get()));
    // The day word with hour 8 (bit 7) cleared.
    const quint32 noEight = kDay & ~(1u << 7);
    // Each button's click is followed by all seven stored words and the form's grid. A day, hour
    // or whole-grid button clears its cells when all of them are set and otherwise sets all of
    // them. pTD1 on a full day gives 0, then kDay again. The second pTH08 finds only day 3's hour
    // 8 set and so sets all seven.
    struct Click {
        const char *button;
        std::array<quint32, 7> words;
    } clicks[] = {
        {"pTD1", {0, kDay, kDay, kDay, kDay, kDay, kDay}},
        {"pTD1", {kDay, kDay, kDay, kDay, kDay, kDay, kDay}},
        {"pTH08", {noEight, noEight, noEight, noEight, noEight, noEight, noEight}},
        {"pD3H08", {noEight, noEight, kDay, noEight, noEight, noEight, noEight}},
        {"pTH08", {kDay, kDay, kDay, kDay, kDay, kDay, kDay}},
        {"pD7H24", {kDay, kDay, kDay, kDay, kDay, kDay, 0x7FFFFF}},
        {"pTDALL", {kDay, kDay, kDay, kDay, kDay, kDay, kDay}},
        {"pTDALL", {0, 0, 0, 0, 0, 0, 0}},
        {"pD2H01", {0, 1, 0, 0, 0, 0, 0}},
    };
    for (const Click &c : clicks) {
        // Buttons are found by object name: pTD<day> for a day, pTH<hour> for an hour across the
        // week, pD<day>H<hour> for one cell, and pTDALL for the whole grid.
        auto *button = form->findChild<QToolButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        button->click();
        EXPECT_EQ(Outputs()[0].weekHours, c.words) << "after " << c.button;
        EXPECT_EQ(form->Grid(), c.words) << "after " << c.button;
    }
    // The painted cells follow the grid: set blue, clear white.
    EXPECT_TRUE(form->Cell(2, 1)->isChecked());
    // Cell(day, hour) is the grid's button. After the last click only day 2 hour 1 is set, and the
    // colours of both cells are checked.
    EXPECT_FALSE(form->Cell(1, 1)->isChecked());
    EXPECT_EQ(form->Cell(2, 1)->palette().color(QPalette::Button), QColor(0, 0, 0xFF));
    EXPECT_EQ(form->Cell(1, 1)->palette().color(QPalette::Button), QColor(0xFF, 0xFF, 0xFF));
}

// A screen reader chooses the type and switches an hour cell without a click; the form stores and
// shows each as it does after a click.
TEST_F(InstOutputsTest, TheTypeAndTheHourCellsFollowAScreenReadersToggle)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    OpenForm();
    form->btANieuwClick();
    form->dbeOutputAddress->setText(QStringLiteral("01-A-1"));
    form->dbeOutputAddressExit();
    // Toggling radio rgTypeN through the reader actions stores type N + 1. Only type 1 shows the
    // pulse delay and only type 3 shows the grid, while type 2 shows neither.
    struct Choice {
        const char *button;
        int type;
        bool pulse, grid;
    } choices[] = {{"rgType2", 3, false, true},
                   {"rgType1", 2, false, false},
                   {"rgType0", 1, true, false},
                   {"rgType2", 3, false, true}};
    for (const Choice &c : choices) {
        SCOPED_TRACE(c.button);
        auto *button = form->findChild<QRadioButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(button, nullptr);
        // The test requires the reader action to report that the toggle was carried out before it
        // checks what was stored.
        ASSERT_TRUE(ReaderActions::Toggle(button));
        EXPECT_EQ(Outputs()[0].type, c.type);
        EXPECT_EQ(form->pPulseDelay->isVisibleTo(form.get()), c.pulse);
        EXPECT_EQ(form->pSchedualMain->isVisibleTo(form.get()), c.grid);
    }
    // Starting from a new output's all-on week: day 1 hour 1 clears bit 0 of the first word, day 7
    // hour 24 gives 0x7FFFFF, and toggling day 1 hour 1 again sets its bit back.
    struct Cell {
        int day, hour;
        std::array<quint32, 7> words;
    } cells[] = {
        // A new output is on at every hour.
        {1, 1, {kDay & ~1u, kDay, kDay, kDay, kDay, kDay, kDay}},
        {7, 24, {kDay & ~1u, kDay, kDay, kDay, kDay, kDay, 0x7FFFFF}},
        {1, 1, {kDay, kDay, kDay, kDay, kDay, kDay, 0x7FFFFF}},
    };
    for (const Cell &c : cells) {
        SCOPED_TRACE(QStringLiteral("day %1 hour %2").arg(c.day).arg(c.hour).toStdString());
        QToolButton *cell = form->Cell(c.day, c.hour);
        const bool was = cell->isChecked();
        ASSERT_TRUE(ReaderActions::Toggle(cell));
        // The reader's toggle must flip the cell's checked state, just as a click does.
        EXPECT_NE(cell->isChecked(), was);
        EXPECT_EQ(Outputs()[0].weekHours, c.words);
        EXPECT_EQ(form->Grid(), c.words);
        EXPECT_EQ(cell->palette().color(QPalette::Button),
                  cell->isChecked() ? QColor(0, 0, 0xFF) : QColor(0xFF, 0xFF, 0xFF));
    }
}

TEST_F(InstOutputsTest, ChoosingAnOutputLoadsItsGridAndTheOtherList)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    AddOutput(2, QStringLiteral("01-A-1"), QStringLiteral("Pomp"), 3);
    AddOutput(2, QStringLiteral("01-A-2"), QStringLiteral("Pomp"), 3);
    {
        TTableOf<Tbl::Outputs> t(&site.Db());
        t.open();
        // The second output gets 0x0F in day 4's word. The first keeps the value it was inserted
        // with, which reads 0 below.
        t.last();
        t.edit();
        t.setValue(Tbl::Outputs::WeekHoursD4, 0x0F);
        t.post();
    }
    OpenForm();
    form->llbOutputAddress->setCurrentRow(1);
    // The two lists are kept in step by row, not by text, so the second "Pomp" follows the second
    // address even though the descriptions are equal.
    EXPECT_EQ(form->llbOutputDescription->currentRow(), 1) << "two outputs may share a description";
    // Grid() is zero-based by day, so index 3 is day 4.
    EXPECT_EQ(form->Grid()[3], 0x0Fu);
    EXPECT_EQ(form->dbeOutputAddress->text(), QStringLiteral("01-A-2"));
    form->llbOutputDescription->setCurrentRow(0);
    EXPECT_EQ(form->llbOutputAddress->currentRow(), 0);
    EXPECT_EQ(form->Grid()[3], 0u);
}

TEST_F(InstOutputsTest, ChoosingAnInterfaceShowsItsOwnOutputs)
{
    AddInterface(2, QStringLiteral("Leeg"));
    AddInterface(5, QStringLiteral("Vol"));
    AddOutput(5, QStringLiteral("01-A-1"), QStringLiteral("Deur"));
    AddOutput(5, QStringLiteral("02-B-2"), QStringLiteral("Licht"));
    OpenForm();
    // The form opens on interface 2, which has no outputs, so the lists are empty and the output
    // address edit is disabled.
    EXPECT_TRUE(Items(form->llbOutputAddress).isEmpty());
    EXPECT_FALSE(form->dbeOutputAddress->isEnabled());
    form->lucLokatieChange(form->lucLokatie->findData(5));
    EXPECT_EQ(Items(form->llbOutputAddress), QStringList({"01-A-1", "02-B-2"}));
    EXPECT_EQ(Items(form->llbOutputDescription), QStringList({"Deur", "Licht"}));
    EXPECT_TRUE(form->dbeOutputAddress->isEnabled());
    EXPECT_EQ(form->dbeLocalName->text(), QStringLiteral("Vol"));
}

TEST_F(InstOutputsTest, DeletingAnInterfaceTakesItsFiveOutputsAndFreesItsAlarms)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    AddInterface(3, QStringLiteral("Ander"));
    for (const char *address : {"01-A-1", "01-A-2", "01-B-1", "02-C-4", "03-D-9"})
        AddOutput(2, QString::fromLatin1(address), QStringLiteral("Pomp"));
    AddOutput(3, QStringLiteral("01-A-1"), QStringLiteral("Pomp"));
    AddAlarm(1, 2, QStringLiteral("02-C-4"));
    OpenForm();
    // The answer is queued before the click. Cancel to the confirmation text 764 deletes nothing.
    dialogs.AnswerButton(TDlgButton::Cancel);
    form->btVerwijderClick();
    EXPECT_EQ(Outputs().size(), 6u) << "Cancel keeps everything";
    dialogs.AnswerButton(TDlgButton::OK);
    // OK deletes interface 2 with its five outputs. Interface 3's output at the same address
    // "01-A-1" stays.
    form->btVerwijderClick();
    EXPECT_EQ(Said(), QStringList({T(764), T(764)}));
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].localId, 3);
    TTableOf<Tbl::Alarm> alarm(&site.Db());
    alarm.open();
    // Only one alarm exists, so the freshly opened table is on it. Its local alarm is switched off
    // and its interface and output address are cleared.
    EXPECT_EQ(alarm.fieldByName(Tbl::Alarm::UseLocalAlarm).asInteger(), 0);
    EXPECT_TRUE(alarm.fieldByName(Tbl::Alarm::LocalID).isNull());
    EXPECT_TRUE(alarm.fieldByName(Tbl::Alarm::OutputAddress).isNull());
    TTableOf<Tbl::Local> local(&site.Db());
    local.open();
    EXPECT_FALSE(local.findKey({2}));
    EXPECT_TRUE(local.findKey({3}));
    EXPECT_EQ(form->dbeLocalName->text(), QStringLiteral("Ander")) << "the next interface shows";
}

TEST_F(InstOutputsTest, TheSystemInterfaceIsNeverDeleted)
{
    AddInterface(9999, QStringLiteral("Systeem"));
    AddOutput(9999, QStringLiteral("01-A-1"), QStringLiteral("Sirene"));
    OpenForm();
    // Interface 9999 is refused with text 192 without any confirmation being asked, and its output
    // stays.
    form->btVerwijderClick();
    EXPECT_EQ(Said(), QStringList{T(192)});
    EXPECT_EQ(Outputs().size(), 1u);
}

TEST_F(InstOutputsTest, DeletingAUsedOutputAsksTwiceAndFreesTheAlarmThatUsedIt)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    AddOutput(2, QStringLiteral("01-A-1"), QStringLiteral("Pomp"));
    AddOutput(2, QStringLiteral("01-A-2"), QStringLiteral("Licht"));
    AddAlarm(1, 2, QStringLiteral("01-A-1"));
    AddAlarm(2, 2, QStringLiteral("01-A-2"));
    OpenForm();
    // OK to the first question, Cancel to the second: nothing changes.
    dialogs.AnswerButton(TDlgButton::OK);
    dialogs.AnswerButton(TDlgButton::Cancel);
    form->btAVerwijderClick();
    EXPECT_EQ(Said(), QStringList({T(234) + " ?", T(762) + " ?"}));
    EXPECT_EQ(Outputs().size(), 2u);
    dialogs.ClearAsked();
    dialogs.AnswerButton(TDlgButton::OK);
    dialogs.AnswerButton(TDlgButton::OK);
    // Two OKs delete output 01-A-1. Only the alarm that used it is changed.
    form->btAVerwijderClick();
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].address, QStringLiteral("01-A-2"));
    site.Db().checkForChanges();
    TTableOf<Tbl::Alarm> alarm(&site.Db());
    alarm.open();
    ASSERT_TRUE(alarm.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {1, 1}));
    EXPECT_EQ(alarm.fieldByName(Tbl::Alarm::UseLocalAlarm).asInteger(), 0);
    // Freeing the alarm also switches off its call delay, not only the local alarm.
    EXPECT_EQ(alarm.fieldByName(Tbl::Alarm::UseCallDelay).asInteger(), 0);
    EXPECT_TRUE(alarm.fieldByName(Tbl::Alarm::OutputAddress).isNull());
    ASSERT_TRUE(alarm.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {1, 2}));
    EXPECT_EQ(alarm.fieldByName(Tbl::Alarm::OutputAddress).asString(), QStringLiteral("01-A-2"));
    // The operator's event names the output.
    TTableOf<Tbl::Logboek> log(&site.Db());
    log.open();
    // The delete's log entry is the last one, with text 763 as its event and a memo ending in "2
    // 01-A-1".
    log.last();
    EXPECT_EQ(log.value(Tbl::Logboek::Gebeurtenis).toString(), T(763));
    EXPECT_EQ(log.value(Tbl::Logboek::Memo).toString(), T(763) + QStringLiteral(" - 2 01-A-1"));
    EXPECT_EQ(Items(form->llbOutputAddress), QStringList{"01-A-2"});
}

TEST_F(InstOutputsTest, AnErrorOfTheSaveStepIsToldAndTheFormShowsWhatIsStored)
{
    AddInterface(2, QStringLiteral("Gemaal"));
    AddOutput(2, QStringLiteral("01-A-1"), QStringLiteral("Pomp"));
    OpenForm();
    {
        // The fault is armed only within this block. It makes an UPDATE on Outputs fail, and
        // leaving the block removes it before the second save.
        InjectedFault fault(dm->Database(), QStringLiteral("Outputs"), QStringLiteral("UPDATE"), QStringLiteral("1"));
        ASSERT_TRUE(fault.Armed());
        form->dbeOutputDescription->setText(QStringLiteral("Nieuw"));
        form->updateTabel();
        EXPECT_GE(fault.Hits(), 1);
    }
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked()[0].icon, TDlgIcon::Error);
    // The error is also written to the console log with the form's name as a prefix.
    EXPECT_TRUE(ConsoleLog().contains(QStringLiteral("frmInstOutputs: "))) << ConsoleLog().toStdString();
    EXPECT_EQ(Outputs()[0].description, QStringLiteral("Pomp"));
    // After the failed save the edit is reloaded from the stored row, so "Nieuw" is lost until it
    // is typed again.
    EXPECT_EQ(form->dbeOutputDescription->text(), QStringLiteral("Pomp")) << "what is stored shows";
    form->dbeOutputDescription->setText(QStringLiteral("Nieuw"));
    form->updateTabel();
    EXPECT_EQ(Outputs()[0].description, QStringLiteral("Nieuw")) << "the next save stores it";
}

// Another program deletes or changes the output or interface the form shows, or holds the
// database: the form's edit or delete touches no row, the operator is told in the console's
// language, no exception leaves the handler, and the form shows what is there now.
TEST_F(InstOutputsTest, AnEditOfARowAnotherProgramDeletedChangedOrHoldsTouchesNoRowAndIsTold)
{
    // The three things another program can do to the row the form shows, each tried against every
    // edit below.
    enum class Other { Deleted, Changed, Locked };
    struct Edit {
        const char *what;
        QString table, where, change;
        std::function<void()> step;
        // What the form shows afterwards, by what the other program did.
        std::function<void(Other)> shows;
    };
    Open();
    dm->Operator().number = 2;
    // A busy timeout of 0 makes a write fail at once while the lock is held, instead of waiting
    // for it.
    dm->Database().setBusyTimeout(0);
    // Each edit names the table and row the other program touches, the change it makes, the form
    // step to run, and the check of what the form shows afterwards.
    const Edit edits[] = {
        {"output description", QStringLiteral("Outputs"), QStringLiteral("LocalID = 2 and Address = '01-A-2'"),
         QStringLiteral("Description = 'Veranderd'"),
         [&] {
             form->dbeOutputDescription->setText(QStringLiteral("Nieuw"));
             form->dbeOutputDescriptionExit();
         },
         [&](Other other) {
             if (other == Other::Deleted) {
                 EXPECT_EQ(Items(form->llbOutputAddress), QStringList{"01-A-1"});
                 EXPECT_EQ(form->dbeOutputDescription->text(), QStringLiteral("Pomp"));
             } else {
                 EXPECT_EQ(form->dbeOutputAddress->text(), QStringLiteral("01-A-2"));
                 EXPECT_EQ(form->dbeOutputDescription->text(),
                           other == Other::Changed ? QStringLiteral("Veranderd") : QStringLiteral("Licht"));
             }
         }},
        {"output delete", QStringLiteral("Outputs"), QStringLiteral("LocalID = 2 and Address = '01-A-2'"),
         QStringLiteral("Description = 'Veranderd'"),
         [&] {
             dialogs.AnswerButton(TDlgButton::OK);
             form->btAVerwijderClick();
         },
         [&](Other other) {
             EXPECT_EQ(Items(form->llbOutputAddress),
                       other == Other::Deleted ? QStringList{"01-A-1"} : QStringList({"01-A-1", "01-A-2"}));
         }},
        {"interface edit", QStringLiteral("Local"), QStringLiteral("LocalID = 2"), QStringLiteral("Name = 'Veranderd'"),
         [&] {
             form->dbeLocalAddress->setText(QStringLiteral("Dijk 9"));
             form->updateTabel();
         },
         [&](Other other) {
             // If interface 2 is deleted the form moves on to "Ander". Otherwise it reloads
             // interface 2, showing the changed or the unchanged name.
             const QString name = other == Other::Deleted ? QStringLiteral("Ander")
                 : other == Other::Changed                ? QStringLiteral("Veranderd")
                                                          : QStringLiteral("Gemaal");
             EXPECT_EQ(form->dbeLocalName->text(), name);
             // In every case the address edit shows the empty stored address, not "Dijk 9".
             EXPECT_EQ(form->dbeLocalAddress->text(), QString());
         }},
    };
    // There are nine runs in all, three situations times three edits, each with the tables emptied
    // and filled again so that every run starts from the same rows.
    for (const Other other : {Other::Deleted, Other::Changed, Other::Locked}) {
        for (const Edit &e : edits) {
            SCOPED_TRACE(std::string(e.what) +
                         (other == Other::Deleted       ? " of a deleted row"
                              : other == Other::Changed ? " of a changed row"
                                                        : " while the database is held"));
            for (const char *table : {"Local", "Outputs", "Logboek"})
                ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QStringLiteral("delete from %1").arg(table)));
            AddInterface(2, QStringLiteral("Gemaal"));
            AddInterface(3, QStringLiteral("Ander"));
            AddOutput(2, QStringLiteral("01-A-1"), QStringLiteral("Pomp"));
            AddOutput(2, QStringLiteral("01-A-2"), QStringLiteral("Licht"));
            // An output at the same address on interface 3 catches any write that matches by
            // address alone.
            AddOutput(3, QStringLiteral("01-A-2"), QStringLiteral("Elders"));
            form = std::make_unique<TfrmInstOutputs>(*dm, menu.get());
            form->FormShow();
            form->FormActivate();
            // Row 1 is output 01-A-2 "Licht" of interface 2, the row the other program touches.
            form->llbOutputAddress->setCurrentRow(1);
            ASSERT_EQ(form->dbeOutputDescription->text(), QStringLiteral("Licht"));
            dialogs.ClearAsked();
            std::unique_ptr<HeldWriteLock> lock;
            QSqlQuery otherProgram(site.Db().connection());
            switch (other) {
            case Other::Deleted:
                // The row is deleted or changed outside the form after the form has loaded it, so
                // the form's step works from stale data.
                ASSERT_TRUE(otherProgram.exec(QStringLiteral("delete from %1 where %2").arg(e.table, e.where)));
                break;
            case Other::Changed:
                ASSERT_TRUE(
                    otherProgram.exec(QStringLiteral("update %1 set %2 where %3").arg(e.table, e.change, e.where)));
                break;
            case Other::Locked:
                lock = std::make_unique<HeldWriteLock>(site.DataDir());
                ASSERT_TRUE(lock->Held());
                break;
            }
            e.step();
            // The lock is released right after the step, so the reads below can go ahead.
            lock.reset();
            // Told, once, in the console's language.
            ASSERT_FALSE(Said().isEmpty());
            const QString told = Said().last();
            if (other == Other::Deleted)
                EXPECT_EQ(told, T(TextNr::kRowGone));
            else if (other == Other::Changed)
                EXPECT_EQ(told, T(TextNr::kRowChanged));
            else
                EXPECT_TRUE(told != T(TextNr::kRowGone) && told != T(TextNr::kRowChanged)) << told.toStdString();
            EXPECT_EQ(dialogs.Asked().last().icon, TDlgIcon::Error);
            // Only the shown row was looked at: the neighbours and the other interface's output at the
            // same address are as they were, and nothing of the edit was stored.
            QStringList stored;
            for (const TOutputsRow &r : Outputs())
                stored << QStringLiteral("%1 %2 %3").arg(r.localId).arg(r.address, r.description);
            EXPECT_TRUE(stored.contains(QStringLiteral("2 01-A-1 Pomp"))) << stored.join('|').toStdString();
            EXPECT_TRUE(stored.contains(QStringLiteral("3 01-A-2 Elders"))) << stored.join('|').toStdString();
            EXPECT_FALSE(stored.join('|').contains(QStringLiteral("Nieuw")));
            TTableOf<Tbl::Local> local(&site.Db());
            local.open();
            ASSERT_TRUE(local.findKey({3}));
            EXPECT_EQ(local.fieldByName(Tbl::Local::Address).asString(), QString());
            // Interface 2 may have been deleted in this run. If it is still there, its address
            // must not have taken "Dijk 9".
            if (local.findKey({2})) {
                EXPECT_EQ(local.fieldByName(Tbl::Local::Address).asString(), QString());
            }
            // When the database was held nothing could change, so output 01-A-2 and interface 2
            // are both still stored.
            if (other == Other::Locked) {
                EXPECT_TRUE(stored.contains(QStringLiteral("2 01-A-2 Licht")));
                EXPECT_TRUE(local.findKey({2}));
            }
            e.shows(other);
            // The form is closed before the next run builds a new one.
            form->reject();
        }
    }
}

// "Nieuw" for an output (or an interface) and then Escape: the form closes at once, and no row of
// the half-made output or interface is left, whatever was typed of it.
TEST_F(InstOutputsTest, NewThenEscapeClosesTheFormAndLeavesNoHalfMadeRow)
{
    // typed is what is keyed into the focused edit before Escape. Only the description case also
    // fills in the description.
    struct Case {
        const char *what;
        bool interface;
        const char *typed;
    } cases[] = {
        {"a new output", false, ""},
        {"a new output with half an address", false, "01"},
        {"a new output with a description", false, ""},
        {"a new interface", true, ""},
        {"a new interface with a number", true, "12"},
    };
    AddInterface(2, QStringLiteral("Gemaal"));
    AddOutput(2, QStringLiteral("01-A-1"), QStringLiteral("Pomp"));
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        form = std::make_unique<TfrmInstOutputs>(*dm, menu.get());
        form->FormShow();
        form->FormActivate();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        dialogs.ClearAsked();
        QWidget *focused = nullptr;
        if (c.interface) {
            form->btNieuw->click();
            focused = form->dbeLocalID;
        } else {
            form->btANieuw->click();
            focused = form->dbeOutputAddress;
            // The description case is picked out by the word "description" in its name.
            if (std::string(c.what).find("description") != std::string::npos) {
                form->dbeOutputDescription->setText(QStringLiteral("Licht"));
                form->dbeOutputDescription->setFocus();
                focused = form->dbeOutputDescription;
            }
        }
        // After the clicks the new output's address edit or the interface's id edit has the focus.
        // The description case sets the focus itself, so it is let through without the check.
        ASSERT_TRUE(focused->hasFocus() || focused == form->dbeOutputDescription);
        QTest::keyClicks(focused, QString::fromLatin1(c.typed));
        // Escape closes the form with nothing asked, even though the new output or interface is
        // incomplete.
        QTest::keyClick(focused, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible()) << "Escape closes the form";
        EXPECT_TRUE(Said().isEmpty()) << Said().join('|').toStdString();
        const std::vector<TOutputsRow> rows = Outputs();
        ASSERT_EQ(rows.size(), 1u) << "no new output stored";
        EXPECT_EQ(rows[0].address, QStringLiteral("01-A-1"));
        site.Db().checkForChanges();
        TTableOf<Tbl::Local> local(&site.Db());
        local.open();
        // Only interface 2 is stored, so no half-made interface was written.
        EXPECT_EQ(local.recordCount(), 1) << "no new interface stored";
    }
}

} // namespace
