// The alarm status list: its lines, the resets with their rights and questions, the login asked
// before a disabling, and rows the engine adds while the list is open.
#include "frmStatAlrm.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "FakeClock.h"
#include "FormAccess.h"
#include "KuvTables.h"
#include "OptionCatalogue.h"
#include "TimerDriver.h"
#include "TypedTables.h"
#include "frmDisable.h"
#include "operator.h"
#include "sysutils/SysUtils.h"
#include "widgets/TVXButton.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace OperatorRights;

// Fixture that seeds locations 12 and 30 with three alarms and builds the status form for one
// operator at a time. Status rows are written to the site database through AddRow, and the form
// reads them when shown or when its refresh runs.
class StatAlarmTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        // The clock stands at 10:00 on the day every row is dated, and AddRow times each row at
        // 9:xx on that same day.
        clock.setLocal(QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC));
        AddUsualOperators();
        // An operator holding exactly the show and reset rights. Its password is the one LogInAs
        // gives any name it does not single out.
        AddOperator(QStringLiteral("Reset"), QStringLiteral("reset"), kToonStat | kResetStat);
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 30}, {Tbl::Lokatie::Naam, "Kelder"}});
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12},
                                 {Tbl::Alarm::Alarmcode, 1},
                                 {Tbl::Alarm::Omschrijving, "Pomp"},
                                 {Tbl::Alarm::DisableDuration, 5}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 2}, {Tbl::Alarm::Omschrijving, "Niveau"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 30}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Water"}});
    }
    // dm exists only once Open has run, so Open must come first. Number and rights are set on the
    // data module before the form is constructed, so the form sees them from its constructor on.
    void OpenAs(quint32 rights)
    {
        Open();
        dm->Operator().number = 3;
        dm->Operator().rights = rights;
        form = std::make_unique<TfrmStatAlarm>(*dm, *menu);
    }
    // A status row as the engine writes it.
    void AddRow(int locatie, int alarm, int volgNr, int statMeld, int statRec = 1, const QString &oiText = QString())
    {
        // The status text is "S" followed by the state, so state 3 gives "S3". The minute of the
        // time is the sequence number, so row 7 is timed 9:07 and a line's text and time can be
        // checked from these inputs. statRec 1 means shown; 0 marks a row reset earlier, which the
        // list leaves out.
        site.Insert<Tbl::statalrm>({{Tbl::statalrm::Locatie, locatie},
                                    {Tbl::statalrm::Alarm, alarm},
                                    {Tbl::statalrm::AlarmVolgNr, volgNr},
                                    {Tbl::statalrm::StatMeld, statMeld},
                                    {Tbl::statalrm::StatTekst, QStringLiteral("S%1").arg(statMeld)},
                                    {Tbl::statalrm::StatRec, statRec},
                                    {Tbl::statalrm::Datum, QDate(2026, 5, 4)},
                                    {Tbl::statalrm::Tijd, QTime(9, volgNr)},
                                    {Tbl::statalrm::OIText, oiText}});
    }
    QString Cell(int line, const char *name)
    {
        // When the form has no line at that index, Cell returns the marker "<no line>", so a
        // comparison against it fails instead of dereferencing null.
        QWidget *w = form->Line(line);
        return w ? w->findChild<QLabel *>(QString::fromLatin1(name))->text() : QStringLiteral("<no line>");
    }
    // Assumes the line exists, because Line's result is used directly.
    QPushButton *ResetPanel(int line) { return form->Line(line)->findChild<QPushButton *>(QStringLiteral("pnlReset")); }
    // Volgnummer and StatRec of every row in the table, shown or not.
    QList<QPair<int, int>> Stored()
    {
        // Picks up changes the form made through its data module before a new table reads the site
        // database.
        site.Db().checkForChanges();
        TTableOf<Tbl::statalrm> t(&site.Db());
        // Sorted by location, alarm and sequence number, so the list compares as a fixed sequence.
        // Hidden rows (StatRec 0) are included, which lets the tests tell a reset row from a
        // deleted one.
        t.setIndexFieldNames({Tbl::statalrm::Locatie, Tbl::statalrm::Alarm, Tbl::statalrm::AlarmVolgNr});
        t.open();
        QList<QPair<int, int>> rows;
        for (t.first(); !t.eof(); t.next())
            rows.append({t.value(Tbl::statalrm::AlarmVolgNr).toInt(), t.value(Tbl::statalrm::StatRec).toInt()});
        return rows;
    }
    // Requests recorded since the last ClearAsked. For a dialog the recorded text is its class
    // name, which the tests compare with strings such as "KuvBedien::TfrmOperator".
    QStringList AskedTexts()
    {
        QStringList texts;
        for (const TDlgRequest &r : dialogs.Asked())
            texts << r.text;
        return texts;
    }
    // The next case of a table starts from an empty status list and a new console.
    void CloseAndClear()
    {
        // The form goes first, then the menu and the data module it was built from. Only the
        // status table and the recorded requests are cleared; options set with SetOption and any
        // alarm changes stay for the next case.
        form.reset();
        menu.reset();
        dm.reset();
        site.Db().checkForChanges();
        TTableOf<Tbl::statalrm> t(&site.Db());
        t.open();
        t.emptyTable();
        dialogs.ClearAsked();
    }
    QString Text(int number) { return dm->Taal().TaalTekst(number); }
    // The login dialog's answer: the operator named logs in with his password.
    void LogInAs(const char *who)
    {
        // The fixture's known operators get their own password; every other name gets the password
        // of the operator added in SetUp.
        const QString name = QString::fromLatin1(who);
        const QString password = name == QLatin1String("Wacht") ? QStringLiteral("nacht")
            : name == QLatin1String("Beheer")                   ? QStringLiteral("Geheim1")
                                                                : QStringLiteral("reset");
        // The queued answer serves only a login dialog and rejects any other dialog class. It
        // fills both fields, presses OK and returns the dialog's own result, so a login that fails
        // reads as the login's outcome.
        dialogs.AnswerDialog([name, password](QDialog *d) {
            auto *login = qobject_cast<KuvBedien::TfrmOperator *>(d);
            if (!login)
                return int(QDialog::Rejected);
            login->edOperator->setText(name);
            login->edWachtwoord->setText(password);
            login->btOKClick();
            return login->result();
        });
    }

    FakeClock clock;
    std::unique_ptr<TfrmStatAlarm> form;
};

TEST_F(StatAlarmTest, EachShownRowIsALineWithItsPictureTextsAndResetPanel)
{
    // Rows are inserted out of order. The expected lines below show the list sorted by location,
    // alarm and sequence number, with the StatRec 0 row left out.
    AddRow(30, 1, 7, 4);
    AddRow(12, 2, 5, 2, 1, QStringLiteral("Tekst van de interface"));
    AddRow(12, 1, 6, 1);
    AddRow(12, 1, 4, 3, 0); // reset earlier: not shown
    AddRow(12, 1, 3, 9);
    OpenAs(kToonStat);
    form->FormShow();

    struct Expected {
        const char *bericht;
        const char *status;
        int minute;
        int statMeld;
    };
    // A row with interface text shows that text instead of "Location.Alarm", as the 12/2 row does.
    const Expected lines[] = {{"Gemaal.Pomp", "S9", 3, 9},
                              {"Gemaal.Pomp", "S1", 6, 1},
                              {"Tekst van de interface", "S2", 5, 2},
                              {"Kelder.Water", "S4", 7, 4}};
    ASSERT_EQ(form->LineCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Cell(i, "edBericht"), QString::fromLatin1(lines[i].bericht));
        EXPECT_EQ(Cell(i, "edStatTekst"), QString::fromLatin1(lines[i].status));
        EXPECT_EQ(Cell(i, "edTijd"), TimeToStr(QTime(9, lines[i].minute)));
        EXPECT_EQ(Cell(i, "edDatum"), DateToStr(QDate(2026, 5, 4)));
        const QPixmap picture = form->Line(i)->findChild<QLabel *>(QStringLiteral("imgStatus"))->pixmap();
        // Only states 1 to 4 have a picture. State 9 shows none, and StatusPicture(9) must then be
        // null as well for the next comparison to hold.
        EXPECT_EQ(picture.isNull(), lines[i].statMeld > 4);
        EXPECT_EQ(picture.toImage(), form->StatusPicture(lines[i].statMeld).toImage());
        // The reset panel shows on every line, state 9 included, even for an operator with only
        // the show right.
        EXPECT_TRUE(ResetPanel(i)->isVisibleTo(form.get()));
        EXPECT_EQ(ResetPanel(i)->text(), Text(425));
    }
    // The four pictures differ from one another.
    for (int a = 1; a <= 4; ++a)
        for (int b = a + 1; b <= 4; ++b)
            EXPECT_NE(form->StatusPicture(a).toImage(), form->StatusPicture(b).toImage()) << a << b;
    // Reset all is enabled while lines are shown, although this operator lacks the reset right.
    // The right is checked at the click, as the reset-all tests show.
    EXPECT_TRUE(form->button1->isEnabled());
    EXPECT_EQ(form->windowTitle(), Text(422));
}

TEST_F(StatAlarmTest, AnEmptyListShowsNoLinesAndCannotResetAll)
{
    // The only row has StatRec 0, so nothing is listed, and Line(0) returns null for an index past
    // the end.
    AddRow(12, 1, 4, 3, 0);
    OpenAs(kAll);
    form->FormShow();
    EXPECT_EQ(form->LineCount(), 0);
    EXPECT_EQ(form->Line(0), nullptr);
    EXPECT_FALSE(form->button1->isEnabled());
}

// Lines whose rows went are gone for a screen reader too, not only hidden from the eye.
TEST_F(StatAlarmTest, LinesOfRowsThatWentLeaveTheReadersTree)
{
    // Three shown rows. The other program's deletion below leaves only 12/2.
    AddRow(12, 1, 4, 3);
    AddRow(12, 2, 5, 3);
    AddRow(30, 1, 6, 3);
    OpenAs(kAll);
    form->FormShow();
    ASSERT_EQ(form->LineCount(), 3);
    QWidget *lines = form->findChild<QWidget *>(QStringLiteral("pnlLines"));
    ASSERT_NE(lines, nullptr);
    {
        TTableOf<Tbl::statalrm> status(&site.Db());
        status.open();
        // The cursor advances only on a kept row. The loop relies on deleteRecord leaving the
        // cursor on the following record; otherwise it would stop early or never end.
        for (status.first(); !status.eof();) {
            if (status.value(Tbl::statalrm::AlarmVolgNr).toInt() != 5)
                status.deleteRecord();
            else
                status.next();
        }
    }
    // The form's own database must register the deletion before the refresh handler re-reads the
    // list.
    dm->Database().checkForChanges();
    form->tmrRefreshTimer();
    ASSERT_EQ(form->LineCount(), 1);
    // The accessible tree of pnlLines must hold only the remaining line, named "line text, status
    // text", not the hidden ones too.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(lines);
    ASSERT_NE(list, nullptr);
    QStringList children;
    for (int i = 0; i < list->childCount(); ++i)
        children << list->child(i)->text(QAccessible::Name);
    EXPECT_EQ(children, QStringList{QStringLiteral("Gemaal.Niveau, S3")});
}

TEST_F(StatAlarmTest, TheOptionHidesTheResetPanelsButNotResetAll)
{
    struct Case {
        int value; // -1: no row
        bool shown;
    };
    // Case -1 leaves the option unset, and panels then show. It must run first, since nothing here
    // removes the option once set. Value 0 hides the panels; value 1 shows them.
    for (const Case c : {Case{-1, true}, Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.value);
        if (c.value >= 0)
            site.SetOption(OptionCatalogue::IdleLogout, OptionCatalogue::IdleResetPanels, c.value);
        // The sequence numbers come out as 3, 4 and 5; CloseAndClear empties the table between
        // cases.
        AddRow(12, 1, 4 + c.value, 3);
        OpenAs(kAll);
        form->FormShow();
        ASSERT_GE(form->LineCount(), 1);
        EXPECT_EQ(ResetPanel(0)->isVisibleTo(form.get()), c.shown);
        // The option affects only the per-line panels; reset all stays enabled in every case.
        EXPECT_TRUE(form->button1->isEnabled());
        CloseAndClear();
    }
}

TEST_F(StatAlarmTest, ASingleResetChecksTheStateTheRightAndTheQuestion)
{
    struct Case {
        const char *what;
        int statMeld;
        quint32 rights;
        const char *login; // who logs in when asked; nullptr: no login expected
        TDlgButton answer;
        QStringList asked; // text numbers or dialog classes, in order
        int statRecAfter;
    };
    // Case traces: state 1 with all rights shows only 430 and leaves the row. With only the show
    // right a login comes first; the login without the right ends at 429, the login with it
    // reaches 427. With the right, Cancel keeps the row and OK resets it.
    const Case cases[] = {
        {"running", 1, kAll, nullptr, TDlgButton::OK, {"430"}, 1},
        {"no right, nor after the login", 3, kToonStat, "Wacht", TDlgButton::OK, {"KuvBedien::TfrmOperator", "429"}, 1},
        {"the right after the login", 3, kToonStat, "Reset", TDlgButton::OK, {"KuvBedien::TfrmOperator", "427"}, 0},
        {"the right, cancelled", 2, kToonStat | kResetStat, nullptr, TDlgButton::Cancel, {"427"}, 1},
        {"the right, confirmed", 4, kToonStat | kResetStat, nullptr, TDlgButton::OK, {"427"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AddRow(12, 1, 1, c.statMeld);
        OpenAs(c.rights);
        form->FormShow();
        dialogs.ClearAsked();
        if (c.login)
            LogInAs(c.login);
        if (c.asked.last() == QLatin1String("427"))
            dialogs.AnswerButton(c.answer);
        form->ResetLine(0);
        QStringList expected;
        for (const QString &a : c.asked)
            expected << (a.front().isLetter() ? a : Text(a.toInt())); // a dialog class or a text number
        QStringList asked = AskedTexts();
        EXPECT_EQ(asked, expected);
        // A single reset keeps the row, hidden from the list.
        EXPECT_EQ(Stored(), (QList<QPair<int, int>>{{1, c.statRecAfter}}));
        EXPECT_EQ(form->LineCount(), c.statRecAfter);
        CloseAndClear();
        EXPECT_EQ(dialogs.PendingAnswers(), 0);
    }
}

TEST_F(StatAlarmTest, ResetAllDeletesTheFinishedRowsAndKeepsTheRunningOnes)
{
    // States 1 to 4 on rows 1 to 4, the hidden row 5, and a state 3 row on another alarm: five
    // lines shown.
    AddRow(12, 1, 1, 1);
    AddRow(12, 1, 2, 2);
    AddRow(12, 1, 3, 3);
    AddRow(12, 1, 4, 4);
    AddRow(12, 1, 5, 3, 0); // not shown: stays
    AddRow(12, 2, 6, 3);
    OpenAs(kToonStat | kResetStat);
    form->FormShow();
    // Cancel on the first click leaves all five lines.
    dialogs.AnswerButton(TDlgButton::Cancel);
    form->button1Click();
    EXPECT_EQ(form->LineCount(), 5);

    dialogs.AnswerButton(TDlgButton::OK);
    form->button1Click();
    EXPECT_EQ(AskedTexts(), (QStringList{Text(464), Text(464)}));
    EXPECT_EQ(Stored(), (QList<QPair<int, int>>{{1, 1}, {2, 1}, {5, 0}}));
    ASSERT_EQ(form->LineCount(), 2);
    EXPECT_EQ(Cell(1, "edStatTekst"), QStringLiteral("S2"));
}

TEST_F(StatAlarmTest, ResetAllWithoutTheRightAfterTheLoginDoesNothingAndSaysNothing)
{
    // The question 464 comes before the login. The login without the right ends the click with no
    // further message and no change to the row.
    AddRow(12, 1, 3, 3);
    OpenAs(kToonStat);
    form->FormShow();
    dialogs.AnswerButton(TDlgButton::OK);
    LogInAs("Wacht");
    form->button1Click();
    EXPECT_EQ(AskedTexts(), (QStringList{Text(464), QStringLiteral("KuvBedien::TfrmOperator")}));
    EXPECT_EQ(Stored(), (QList<QPair<int, int>>{{3, 1}}));
}

TEST_F(StatAlarmTest, DisablingFromTheListAsksALoginWithTheLocationsRight)
{
    struct Case {
        const char *what;
        quint32 rights;
        const char *login; // who logs in when asked; nullptr: none expected
        bool disabled;
    };
    // The location right lets disabling start at once. Without it a login is asked: "Beheer"
    // brings the right, "Reset" does not, and then no disabling dialog opens.
    const Case cases[] = {
        {"has the right", kToonStat | kLokaties, nullptr, true},
        {"logs in with it", kToonStat, "Beheer", true},
        {"logs in without it", kToonStat, "Reset", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AddRow(12, 1, 1, 1);
        OpenAs(c.rights);
        form->FormShow();
        dialogs.ClearAsked();
        if (c.login)
            LogInAs(c.login);
        if (c.disabled)
            dialogs.AnswerDialog([](QDialog *d) {
                auto *disable = qobject_cast<TfrmDisableAlarm *>(d);
                if (!disable)
                    return int(QDialog::Rejected);
                EXPECT_EQ(disable->lblAlarm->text(), QStringLiteral("Pomp"));
                EXPECT_EQ(disable->lblLokatie->text(), QStringLiteral("Gemaal"));
                disable->btnUitschakelenClick();
                return int(QDialog::Accepted);
            });
        form->DisableLine(0);
        QStringList expected;
        if (c.login)
            expected << QStringLiteral("KuvBedien::TfrmOperator");
        if (c.disabled)
            expected << QStringLiteral("TfrmDisableAlarm");
        EXPECT_EQ(AskedTexts(), expected);
        EXPECT_EQ(dialogs.PendingAnswers(), 0);
        site.Db().checkForChanges();
        TTableOf<Tbl::Alarm> alarm(&site.Db());
        alarm.open();
        // DisableActive is 1 exactly when the disabling went through.
        ASSERT_TRUE(alarm.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {12, 1}));
        EXPECT_EQ(alarm.value(Tbl::Alarm::DisableActive).toInt(), c.disabled ? 1 : 0);
        // The alarm is switched back on through the site, because CloseAndClear only empties the
        // status table.
        alarm.edit();
        alarm.setValue(Tbl::Alarm::DisableActive, 0);
        alarm.post();
        CloseAndClear();
    }
}

TEST_F(StatAlarmTest, ALineWhoseAlarmIsGoneOpensNothingAndSaysSo)
{
    // No alarm 7 is defined at location 12. Disabling that line opens no dialog and shows the
    // row-gone text only.
    AddRow(12, 7, 1, 1);
    OpenAs(kAll);
    form->FormShow();
    form->DisableLine(0);
    EXPECT_EQ(AskedTexts(), QStringList{Text(TextNr::kRowGone)});
}

TEST_F(StatAlarmTest, ARowAnotherProgramAddsShowsOnTheNextTick)
{
    AddRow(12, 1, 1, 1);
    OpenAs(kToonStat);
    form->FormShow();
    ASSERT_EQ(form->LineCount(), 1);
    // A row written after the form is shown stays unlisted until the refresh timer fires.
    AddRow(30, 1, 2, 1);
    EXPECT_EQ(form->LineCount(), 1);
    ASSERT_TRUE(FireTimer(*form->tmrRefresh));
    ASSERT_EQ(form->LineCount(), 2);
    EXPECT_EQ(Cell(1, "edBericht"), QStringLiteral("Kelder.Water"));
    // The timer stays on: the list keeps being read.
    EXPECT_TRUE(form->tmrRefresh->isActive());

    // The engine ends the call-out: the line follows.
    site.Db().checkForChanges();
    // The row's state and text change the way the engine would write them. The next tick must show
    // the new status on the same line.
    TTableOf<Tbl::statalrm> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.locate(Tbl::statalrm::AlarmVolgNr, {2}));
    t.edit();
    t.setValue(Tbl::statalrm::StatMeld, 3);
    t.setValue(Tbl::statalrm::StatTekst, QStringLiteral("S3"));
    t.post();
    ASSERT_TRUE(FireTimer(*form->tmrRefresh));
    EXPECT_EQ(Cell(1, "edStatTekst"), QStringLiteral("S3"));
}

TEST_F(StatAlarmTest, TheMenuOpensTheListAndTheIdleLogoutClosesIt)
{
    AddRow(12, 1, 1, 1);
    // Open without OpenAs: the operator comes from the menu's login, and "Wacht" must see the
    // status entry.
    Open();
    menu->NieuweOperator(QStringLiteral("Wacht"));
    ASSERT_TRUE(menu->EntryVisible(QStringLiteral("spdbtnStatus")));
    bool closed = false;
    // The list opens as a dialog from the menu. The answer closes it for idle logout, which must
    // stop the refresh timer, and returns the list's result.
    dialogs.AnswerDialog([&closed](QDialog *d) {
        auto *list = qobject_cast<TfrmStatAlarm *>(d);
        if (!list)
            return int(QDialog::Rejected);
        EXPECT_EQ(list->LineCount(), 1);
        closed = list->CloseForIdleLogout();
        EXPECT_FALSE(list->tmrRefresh->isActive());
        return list->result();
    });
    menu->Button(QStringLiteral("spdbtnStatus"))->click();
    EXPECT_TRUE(closed);
    // The only request recorded is the list itself; closing for idle logout asks nothing.
    EXPECT_EQ(AskedTexts(), QStringList{QStringLiteral("TfrmStatAlarm")});
}

TEST_F(StatAlarmTest, TheKeyboardMovesThroughTheLines)
{
    AddRow(12, 1, 1, 1);
    AddRow(12, 1, 2, 1);
    // The location right lets the menu key open the disabling without a login.
    OpenAs(kToonStat | kLokaties);
    form->FormShow();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Down from the form enters the list on the first line. Down on a line moves to the next one.
    QTest::keyClick(form.get(), Qt::Key_Down); // into the list: the first line
    EXPECT_EQ(form->CurrentLine(), 0);
    EXPECT_TRUE(form->Line(0)->hasFocus());
    QTest::keyClick(form->Line(0), Qt::Key_Down);
    EXPECT_EQ(form->CurrentLine(), 1);
    // A line's accessible name begins with its text, so the reader hears which alarm it is.
    EXPECT_TRUE(form->Line(1)->accessibleName().startsWith(QStringLiteral("Gemaal.Pomp")));
    // The menu key on a line opens its alarm's disabling.
    QTest::keyClick(form->Line(1), Qt::Key_Menu);
    EXPECT_EQ(AskedTexts(), QStringList{QStringLiteral("TfrmDisableAlarm")});
}

TEST_F(StatAlarmTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce)
{
    AddRow(12, 1, 1, 3);
    AddRow(30, 1, 2, 1);
    OpenAs(kToonStat | kResetStat);
    form->resize(1000, 700);
    form->FormShow();
    // The checks run on the lines as a refresh tick leaves them.
    form->tmrRefreshTimer();
    FormAccess::ExpectKeyboardAndNames(form.get());
    // The lines take the focus in turn, each with its reset, and a reader tells them apart.
    ASSERT_EQ(form->LineCount(), 2);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Line(0)->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int i = 0; i < 4; ++i) {
        reached << FormAccess::NameOf(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(reached,
              (QStringList{FormAccess::NameOf(form->Line(0)), Text(425) + QStringLiteral(": Gemaal.Pomp"),
                           FormAccess::NameOf(form->Line(1)), Text(425) + QStringLiteral(": Kelder.Water")}));
    // Two lines of one list must not share a reader's name.
    EXPECT_NE(FormAccess::NameOf(form->Line(0)), FormAccess::NameOf(form->Line(1)));
    form->hide();
}

} // namespace
