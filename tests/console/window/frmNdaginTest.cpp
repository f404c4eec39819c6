// The day schedules form: the night clamp, the chart, new, names, delete and schedule 1.
#include "frmNdagin.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "DnstDagRow.h"
#include "FormAccess.h"
#include "HeldWriteLock.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "QtPrinters.h"
#include "ReaderActions.h"
#include "TypedTables.h"
#include "widgets/AlignEdit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace {

// Parses "HH:mm" text into a QTime; text that does not match the format gives an invalid QTime.
QTime T(const char *hhmm) { return QTime::fromString(QString::fromLatin1(hhmm), QStringLiteral("HH:mm")); }

// The two duty lines of one schedule, each a flag with a start and a stop, in the order
// AddSchedule and Enter take them; times are "HH:mm" text read through T.
struct TLineRow {
    bool active1;
    const char *start1, *stop1;
    bool active2;
    const char *start2, *stop2;
};

// Every case starts from the same database: schedules 1, 2 and 5, four colour options and one
// roster day. It uses site, dm and dialogs as ConsoleForms provides them.
class NdaginTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        // The schedules, options and roster day are inserted through site before Open() and before
        // the form is built, so the form finds them at its first FormShow.
        AddUsualOperators();
        // Schedule 1 holds an active line on purpose: it must still draw nothing.
        AddSchedule(1, QStringLiteral("Geen dienst"), {true, "00:00", "00:00", false, "00:00", "00:00"});
        // A day line from 07:00 to 19:00 with the second line off. The roster day inserted below
        // refers to this schedule, so its delete is refused.
        AddSchedule(2, QStringLiteral("Dag"), {true, "07:00", "19:00", false, "00:00", "00:00"});
        // The first line runs past midnight from 22:00 to 07:00 and overlaps the active second
        // line, which starts at 05:00. The clamp cases cut that first stop back to 05:00.
        AddSchedule(5, QStringLiteral("Nacht"), {true, "22:00", "07:00", true, "05:00", "08:00"});
        // Options 11 colour the odd chart rows and options 12 the even rows, one value per line.
        // The chart case reads 0x000033 as QColor(0x33, 0, 0), so the low byte is the red part.
        site.SetOption(11, 1, 0x000011);
        site.SetOption(11, 2, 0x000022);
        site.SetOption(12, 1, 0x000033);
        site.SetOption(12, 2, 0x000044);
        // Serviceman 1 works schedule 2 on this day, which makes schedule 2 a schedule in the
        // roster.
        site.Insert<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, QDate(2026, 1, 20)},
                                   {Tbl::DNSTKAL::ServicemanNummer, 1},
                                   {Tbl::DNSTKAL::DagindelingNummer, 2}});
        Open();
        TTableOf<Tbl::Optie> options(&dm->Database());
        options.open();
        // The row colours come from the option rows inserted above, read through dm's database.
        form = std::make_unique<TfrmNDagInd>(*dm, TRosterColours::Load(options));
        // FormShow and then FormActivate, the same order the second console follows in the rename
        // case.
        form->FormShow();
        form->FormActivate();
    }
    void AddSchedule(int number, const QString &name, const TLineRow &l)
    {
        // Written straight through site, not through the form, so the stored times are exactly the
        // ones given, unclamped.
        site.Insert<Tbl::DNSTDAG>({{Tbl::DNSTDAG::DagindelingNummer, number},
                                   {Tbl::DNSTDAG::Naam, name},
                                   {Tbl::DNSTDAG::EersteLijnActief, l.active1},
                                   {Tbl::DNSTDAG::EersteLijnStart, T(l.start1)},
                                   {Tbl::DNSTDAG::EersteLijnStop, T(l.stop1)},
                                   {Tbl::DNSTDAG::TweedeLijnActief, l.active2},
                                   {Tbl::DNSTDAG::TweedeLijnStart, T(l.start2)},
                                   {Tbl::DNSTDAG::TweedeLijnStop, T(l.stop2)}});
    }
    // The stored row: "name|1:start-stop|2:start-stop" with "-" for an inactive line's flag.
    QString Row(int number)
    {
        // Refreshes site's view first, so a write the form made through dm is seen.
        site.Db().checkForChanges();
        TTableOf<Tbl::DNSTDAG> t(&site.Db());
        t.open();
        // A missing row gives "none", so a deleted schedule can still be compared as text.
        if (!t.findKey({number}))
            return QStringLiteral("none");
        const TDnstDagRow row = TDnstDagRow::Read(t);
        // One line as its flag and times, e.g. an active 22:00 to 07:00 line gives "+22:00-07:00".
        const auto line = [](const TDutyShift &l) {
            return (l.active ? QStringLiteral("+") : QStringLiteral("-")) + l.start.toString(QStringLiteral("HH:mm")) +
                QLatin1Char('-') + l.stop.toString(QStringLiteral("HH:mm"));
        };
        // For schedule 5 as set up this gives "Nacht|+22:00-07:00|+05:00-08:00".
        return row.naam + QLatin1Char('|') + line(row.lines[kFirstLine]) + QLatin1Char('|') +
            line(row.lines[kSecondLine]);
    }
    // The lines as the edits show them, in the form of Row().
    QString Shown()
    {
        const auto line = [](QCheckBox *box, QTimeEdit *start, QTimeEdit *stop) {
            return (box->isChecked() ? QStringLiteral("+") : QStringLiteral("-")) +
                start->time().toString(QStringLiteral("HH:mm")) + QLatin1Char('-') +
                stop->time().toString(QStringLiteral("HH:mm"));
        };
        // The name is left out, so this matches only the part of Row() after the first '|'.
        return line(form->chkb1eLijn, form->dtp1eStart, form->dtp1eStop) + QLatin1Char('|') +
            line(form->chkb2eLijn, form->dtp2eStart, form->dtp2eStop);
    }
    // The schedule numbers in table order. The cases expect them ascending, e.g. {1, 2, 5, 6}
    // after a new one.
    QList<int> Numbers()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::DNSTDAG> t(&site.Db());
        t.open();
        QList<int> numbers;
        for (t.first(); !t.eof(); t.next())
            numbers << t.fieldByName(Tbl::DNSTDAG::DagindelingNummer).asInteger();
        return numbers;
    }
    // Puts the lines into the edits as an operator leaves them, then stores as a change does.
    void Enter(const TLineRow &l)
    {
        // Only the four time pickers are blocked, so setting their times sends no change signals.
        // The check boxes are not blocked.
        const QSignalBlocker b1(form->dtp1eStart), b2(form->dtp1eStop), b3(form->dtp2eStart), b4(form->dtp2eStop);
        form->chkb1eLijn->setChecked(l.active1);
        form->dtp1eStart->setTime(T(l.start1));
        form->dtp1eStop->setTime(T(l.stop1));
        form->chkb2eLijn->setChecked(l.active2);
        form->dtp2eStart->setTime(T(l.start2));
        form->dtp2eStop->setTime(T(l.stop2));
    }
    // Types a time over the picker's whole text, key by key, as an operator does; nothing finishes
    // the edit yet.
    void TypeTime(QTimeEdit *picker, const char *hhmm)
    {
        // Tab focus, as when the operator tabs into the picker; the window must be active for the
        // keys to arrive.
        picker->setFocus(Qt::TabFocusReason);
        // Ctrl+A selects the picker's whole text, so the typed digits replace it instead of being
        // inserted.
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker, QString::fromLatin1(hhmm));
    }
    const TGanttNode &Node(int number)
    {
        // Looks up the chart row of a schedule number among the top-level nodes, those under
        // kNoGanttNode.
        return form->phGantX1->Model().Node(form->phGantX1->FindChildNode(kNoGanttNode, number));
    }
    // An empty QString when no dialog was asked, so a case that expects no message compares
    // against QString().
    QString LastText() { return dialogs.Asked().isEmpty() ? QString() : dialogs.Asked().last().text; }
    // The duplicate-name warning arrives as a posted event of this type, not as a direct call. It
    // must be delivered before dialogs holds its text.
    void DeliverMessages() { QCoreApplication::sendPostedEvents(form.get(), TfrmNDagInd::kDuplicateMessage); }

    std::unique_ptr<TfrmNDagInd> form;
};

// What another program does to the schedule on show, between the showing and the operator's edit.
enum class TScheduleOther { Deleted, Changed, Locked };

// One operator action on the schedule on show, with the name that goes into the case's name.
struct TScheduleEdit {
    const char *name;
    std::function<void(TfrmNDagInd &)> edit;
};

// The three actions each try to write the shown row: a rename with editing on, a screen reader
// toggling the second line, and a delete.
const TScheduleEdit kScheduleEdits[] = {
    {"name",
     [](TfrmNDagInd &f) {
         // Editing must be on for the name to be stored at all.
         f.General_Enter();
         f.edName->SetText(QStringLiteral("Lang"));
     }},
    {"line", [](TfrmNDagInd &f) { ReaderActions::Toggle(f.chkb2eLijn); }},
    {"delete", [](TfrmNDagInd &f) { f.btnVerwijderClick(); }},
};

// Each action is paired with each of the three changes another program can make.
class NdaginOtherProgramTest : public NdaginTest,
                               public ::testing::WithParamInterface<std::tuple<TScheduleEdit, TScheduleOther>> { };

// An edit of a schedule another program deleted or changed, or while another program holds the
// database: refused and told, nothing written, and the form shows the schedules as they are now.
TEST_P(NdaginOtherProgramTest, AnEditOfTheScheduleOnShowIsRefusedToldAndTouchesNothing)
{
    const auto &[edit, other] = GetParam();
    // A busy timeout of 0 makes a write under a held lock fail at once, not wait for the lock.
    dm->Database().setBusyTimeout(0);
    // Selected before the outside change, so the form still holds the old row when the action
    // runs.
    form->SelectSchedule(5);
    // site's connection is separate from dm's, so these statements act as another program's.
    QSqlQuery sql(site.Db().connection());
    if (other == TScheduleOther::Deleted) {
        ASSERT_TRUE(sql.exec(QStringLiteral("delete from DNSTDAG where DagindelingNummer = 5")));
    }
    if (other == TScheduleOther::Changed) {
        ASSERT_TRUE(sql.exec(QStringLiteral("update DNSTDAG set Naam = 'Avond' where DagindelingNummer = 5")));
    }
    // Taken after the outside change, so the comparison shows only that the form itself wrote
    // nothing.
    const QStringList before{Row(1), Row(2), Row(5)};
    // Cleared so that the first dialog asked is the one the action caused.
    dialogs.ClearAsked();
    {
        // The lock lives only inside this block. It is released before Row() reads the table.
        std::optional<HeldWriteLock> held;
        if (other == TScheduleOther::Locked) {
            held.emplace(site.DataDir());
            ASSERT_TRUE(held->Held());
        }
        EXPECT_NO_THROW(edit.edit(*form));
    }
    EXPECT_EQ((QStringList{Row(1), Row(2), Row(5)}), before);
    ASSERT_FALSE(dialogs.Asked().isEmpty());
    // The message must match the case: row gone for a delete, row changed for an update, and the
    // store error for a lock.
    const QString told = other == TScheduleOther::Deleted ? dm->Taal().TaalTekst(TextNr::kRowGone)
        : other == TScheduleOther::Changed                ? dm->Taal().TaalTekst(TextNr::kRowChanged)
                                           : dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()));
    EXPECT_EQ(dialogs.Asked().first().text, told);
    if (other == TScheduleOther::Deleted) {
        // The deleted schedule leaves nothing selected (0), and the chart keeps only schedules 1
        // and 2.
        EXPECT_EQ(form->Selected(), 0); // no neighbour in its place
        EXPECT_EQ(form->Shown(), 0);
        EXPECT_EQ(form->phGantX1->RowCount(), 2);
        EXPECT_FALSE(form->edName->isEnabled());
    }
    if (other == TScheduleOther::Changed) {
        // The changed row is still on show, now with the other program's name.
        EXPECT_EQ(form->Selected(), 5);
        EXPECT_EQ(form->edName->Text(), QStringLiteral("Avond"));
    }
}

// The case's name: the edit and what the other program did.
std::string NdaginOtherProgramTestName(const ::testing::TestParamInfo<std::tuple<TScheduleEdit, TScheduleOther>> &info)
{
    // Indexed by the enum's value, so this order must follow Deleted, Changed, Locked; e.g.
    // "delete_locked".
    const char *others[] = {"deleted", "changed", "locked"};
    std::string name = std::string(std::get<0>(info.param).name) + '_' + others[int(std::get<1>(info.param))];
    // Test names may hold no spaces, so any space in an action's name becomes '_'.
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Three actions by three outside changes gives nine cases.
INSTANTIATE_TEST_SUITE_P(EditsAndOthers, NdaginOtherProgramTest,
                         ::testing::Combine(::testing::ValuesIn(kScheduleEdits),
                                            ::testing::Values(TScheduleOther::Deleted, TScheduleOther::Changed,
                                                              TScheduleOther::Locked)),
                         NdaginOtherProgramTestName);

// Two consoles rename one schedule: the second is refused and sees the first one's name.
TEST_F(NdaginTest, TheSecondConsoleToRenameAScheduleIsRefused)
{
    // A second data module with its own connection, standing for another console.
    TdmKuv otherDm({QStringLiteral("kuv")});
    ASSERT_FALSE(otherDm.CouldNotOpen());
    TfrmNDagInd other(otherDm, TRosterColours::Load(otherDm.Database()));
    other.FormShow();
    other.FormActivate();
    // Both consoles select schedule 2 before either renames, so both hold the same original row.
    for (TfrmNDagInd *f : {form.get(), &other})
        f->SelectSchedule(2);
    other.General_Enter();
    other.edName->SetText(QStringLiteral("Vroeg"));
    // The first rename meets an unchanged row, so it is stored without any dialog.
    ASSERT_TRUE(dialogs.Asked().isEmpty());
    // This console's row is now outdated, so its rename must be refused with the row-changed text.
    form->General_Enter();
    form->edName->SetText(QStringLiteral("Laat"));
    ASSERT_FALSE(dialogs.Asked().isEmpty());
    EXPECT_EQ(dialogs.Asked().first().text, dm->Taal().TaalTekst(TextNr::kRowChanged));
    EXPECT_TRUE(Row(2).startsWith(QStringLiteral("Vroeg|")));
    // The refused console then shows the name the first console stored.
    EXPECT_EQ(form->edName->Text(), QStringLiteral("Vroeg"));
}

TEST_F(NdaginTest, ANightLineStopsWhereTheScheduleStartsAgain)
{
    // A line's stop is cut back to the start of the other active line when the line runs past it.
    // E.g. 22:00 to 07:00 passes the second line's 05:00 start, so it is stored as 22:00 to 05:00.
    // Likewise 23:00 to 02:00 stops at the first line's 01:00. A whole day, 06:00 to 06:00, stops
    // at 04:00. With the other line off, or the line itself off, nothing is cut.
    struct Case {
        TLineRow entered;
        const char *stored;
    } cases[] = {
        {{true, "22:00", "07:00", true, "05:00", "08:00"}, "+22:00-05:00|+05:00-08:00"},
        {{true, "22:00", "07:00", false, "05:00", "08:00"}, "+22:00-07:00|-05:00-08:00"},
        {{true, "08:00", "08:00", false, "00:00", "00:00"}, "+08:00-08:00|-00:00-00:00"},
        {{true, "07:00", "19:00", true, "19:00", "07:00"}, "+07:00-19:00|+19:00-07:00"},
        {{true, "01:00", "03:00", true, "23:00", "02:00"}, "+01:00-03:00|+23:00-01:00"},
        {{true, "06:00", "06:00", true, "04:00", "05:00"}, "+06:00-04:00|+04:00-05:00"},
        {{false, "22:00", "07:00", true, "05:00", "08:00"}, "-22:00-07:00|+05:00-08:00"},
        {{false, "22:00", "07:00", false, "05:00", "03:00"}, "-22:00-07:00|-05:00-03:00"},
    };
    // All cases reuse schedule 5, and each one overwrites what the case before stored.
    form->SelectSchedule(5);
    for (const Case &c : cases) {
        Enter(c.entered);
        // Editing must be on, or SaveChanges stores nothing.
        form->General_Enter();
        form->SaveChanges();
        EXPECT_EQ(Row(5), QStringLiteral("Nacht|") + QString::fromLatin1(c.stored)) << c.stored;
        // The edits are reloaded with the clamped times, not left as they were entered.
        EXPECT_EQ(Shown(), QString::fromLatin1(c.stored)) << "the edits show what was stored";
    }
}

// A stop typed past the schedule's next start is cut back, and the Stop field says so at once.
TEST_F(NdaginTest, TheStopFieldShowsTheClampedStop)
{
    // Key events and focus need an active window.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->SelectSchedule(5);
    TypeTime(form->dtp1eStop, "06:00");
    // Return finishes the edit. 06:00 passes the second line's 05:00 start, so both the table and
    // the picker hold 05:00.
    QTest::keyClick(form->dtp1eStop, Qt::Key_Return);
    EXPECT_EQ(Row(5), QStringLiteral("Nacht|+22:00-05:00|+05:00-08:00"));
    EXPECT_EQ(form->dtp1eStop->time(), QTime(5, 0));
    EXPECT_TRUE(form->chkb1eLijn->isChecked());
    // A stop before the next start is kept as typed.
    TypeTime(form->dtp1eStop, "04:30");
    QTest::keyClick(form->dtp1eStop, Qt::Key_Return);
    EXPECT_EQ(Row(5), QStringLiteral("Nacht|+22:00-04:30|+05:00-08:00"));
    EXPECT_EQ(form->dtp1eStop->time(), QTime(4, 30));
    // Reopening the schedule shows the same as the field did.
    form->SelectSchedule(2);
    form->SelectSchedule(5);
    EXPECT_EQ(Shown(), QStringLiteral("+22:00-04:30|+05:00-08:00"));
}

TEST_F(NdaginTest, NothingIsStoredWhileEditingIsOff)
{
    form->SelectSchedule(2);
    Enter({true, "08:00", "17:00", false, "00:00", "00:00"});
    // General_Exit turns editing off. The SaveChanges that follows then writes nothing, and the
    // row keeps its setup times.
    form->General_Exit();
    form->SaveChanges();
    EXPECT_EQ(Row(2), QStringLiteral("Dag|+07:00-19:00|-00:00-00:00"));
}

// A screen reader ticks a line's box without a click and without the focus: the line is switched
// and stored as after a click.
TEST_F(NdaginTest, ALineToggledByAScreenReaderIsStored)
{
    form->SelectSchedule(2);
    // Editing is off, unlike the earlier cases, yet each reader toggle is still stored at once.
    form->General_Exit();
    struct Case {
        QCheckBox *box;
        const char *stored;
    };
    // The cases build on each other: the second line goes on, then the first goes off, then the
    // second goes off, and the times stay as stored.
    const Case cases[] = {{form->chkb2eLijn, "Dag|+07:00-19:00|+00:00-00:00"},
                          {form->chkb1eLijn, "Dag|-07:00-19:00|+00:00-00:00"},
                          {form->chkb2eLijn, "Dag|-07:00-19:00|-00:00-00:00"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(ReaderActions::Toggle(c.box));
        EXPECT_EQ(Row(2), QString::fromLatin1(c.stored));
    }
    // Showing another schedule stores nothing.
    form->SelectSchedule(5);
    EXPECT_EQ(Row(5), QStringLiteral("Nacht|+22:00-07:00|+05:00-08:00"));
}

TEST_F(NdaginTest, TheChartDrawsEveryScheduleOverTwoDaysInTheRowColours)
{
    const TGanttTime day0 = GanttTime(form->Day0());
    // The chart starts at the current date.
    EXPECT_EQ(form->Day0(), Date());
    EXPECT_EQ(GanttTime(form->phGantX1->ScaleStart()), day0);
    // The scale spans two days, so a line that passes midnight can be drawn whole.
    EXPECT_EQ(GanttTime(form->phGantX1->ScaleStop()), day0 + 2 * kGanttSecondsPerDay);
    ASSERT_EQ(form->phGantX1->RowCount(), 3);
    // Schedule 1's first line is stored as active, yet its row has no bars.
    EXPECT_TRUE(Node(1).bars.empty()); // no duty draws nothing, whatever its row holds
    // Row 2 is an even row and takes the options 12 colours: 0x000033 for its first line.
    const std::vector<TGanttBar> &day = Node(2).bars; // the second row: the even colours
    ASSERT_EQ(day.size(), 1u);
    // Drawn as stored: 7 * 3600 and 19 * 3600 seconds after day 0.
    EXPECT_EQ(day[0].start, day0 + 7 * 3600);
    EXPECT_EQ(day[0].stop, day0 + 19 * 3600);
    EXPECT_EQ(day[0].layer, 1);
    EXPECT_EQ(day[0].color, QColor(0x33, 0, 0));
    EXPECT_EQ(day[0].userVariant.toString(), QStringLiteral("eerste"));
    const std::vector<TGanttBar> &night = Node(5).bars; // the third row: the odd colours again
    ASSERT_EQ(night.size(), 2u);
    // The second line's bar comes first in the list, on layer 0. The first line's bar is on layer
    // 1.
    EXPECT_EQ(night[0].userVariant.toString(), QStringLiteral("tweede"));
    EXPECT_EQ(night[0].layer, 0);
    EXPECT_EQ(night[0].color, QColor(0x22, 0, 0));
    EXPECT_EQ(night[1].start, day0 + 22 * 3600);
    // 07:00 on the next day, which is day 0 plus one day plus 25200 seconds. Rows inserted
    // directly are drawn unclamped.
    EXPECT_EQ(night[1].stop, day0 + kGanttSecondsPerDay + 7 * 3600);
    EXPECT_EQ(night[1].color, QColor(0x11, 0, 0));
    for (const TGanttBar &bar : night) {
        EXPECT_EQ(bar.style, TGanttBarStyle::Pipe);
        EXPECT_EQ(bar.userInteger, 5);
    }

    form->SelectSchedule(2);
    Enter({true, "09:30", "09:30", false, "00:00", "00:00"});
    form->General_Enter();
    form->SaveChanges();
    ASSERT_EQ(Node(2).bars.size(), 1u);
    // A line whose start equals its stop lasts one whole day, 86400 seconds in chart time.
    EXPECT_EQ(Node(2).bars[0].stop - Node(2).bars[0].start, kGanttSecondsPerDay); // start = stop: a whole day
    // Saving rebuilds the chart, and the row on show stays the one selected.
    EXPECT_EQ(form->phGantX1->SelectedNodes().size(), 1u); // the rebuilt chart keeps the row selected
    EXPECT_EQ(form->Selected(), 2);
}

TEST_F(NdaginTest, NewTakesTheNextNumberAndIsNamedAfterTheHighest)
{
    // The new schedule gets the highest number plus one: 5 + 1 = 6.
    form->btnNieuwClick();
    EXPECT_EQ(Numbers(), (QList<int>{1, 2, 5, 6}));
    // The name carries 5, the highest number before the new row, not the new number 6. Both lines
    // are off at 00:00.
    EXPECT_EQ(Row(6), QStringLiteral("Dagindeling 5|-00:00-00:00|-00:00-00:00"));
    EXPECT_EQ(form->Selected(), 6);
    EXPECT_EQ(form->Shown(), 6);
    // A new schedule is shown with editing on, ready to be named.
    EXPECT_TRUE(form->Editing());
    EXPECT_TRUE(form->edName->isEnabled());
    EXPECT_EQ(form->edName->Text(), QStringLiteral("Dagindeling 5"));
    EXPECT_EQ(form->phGantX1->RowCount(), 4);
}

TEST_F(NdaginTest, AnEmptiedNameBecomesTheCaptionAndTheNumber)
{
    form->SelectSchedule(5);
    form->General_Enter();
    // A name of only spaces counts as empty.
    form->edName->SetText(QStringLiteral("   "));
    form->edNameExit();
    // An emptied name becomes the caption followed by the schedule's own number, both on screen
    // and in the table.
    EXPECT_EQ(form->edName->Text(), QStringLiteral("Dagindeling 5"));
    EXPECT_TRUE(Row(5).startsWith(QStringLiteral("Dagindeling 5|"))) << Row(5).toStdString();
    // The replaced name is valid, so the form may close.
    EXPECT_TRUE(form->FormClose());
}

TEST_F(NdaginTest, ADuplicateNameIsRefusedUntilItIsMended)
{
    // Names are compared after trimming and case-sensitively. "  Dag " clashes with schedule 2,
    // "dag" does not, and "Nacht" is schedule 5's own name.
    struct Case {
        const char *typed;
        bool duplicate;
    } cases[] = {
        {"Dag", true}, {"  Dag ", true}, {"dag", false}, {"Nacht", false}, {"Avond", false},
    };
    form->SelectSchedule(5);
    for (const Case &c : cases) {
        // Delivers any warning still posted from the case before, so the clear after it leaves
        // nothing stale.
        DeliverMessages(); // the warnings of the case before
        dialogs.ClearAsked();
        form->General_Enter();
        form->edName->SetText(QString::fromLatin1(c.typed));
        form->edNameExit();
        DeliverMessages();
        EXPECT_EQ(LastText(), c.duplicate ? dm->Taal().TaalTekst(537) : QString()) << c.typed;
        // A duplicate keeps editing on and stops the form from closing until the name is mended.
        EXPECT_EQ(form->FormClose(), !c.duplicate) << c.typed;
        EXPECT_EQ(form->Editing(), c.duplicate) << c.typed;
    }
    form->General_Enter();
    form->edName->SetText(QStringLiteral("Dag"));
    form->edNameExit();
    DeliverMessages();
    // A click on another row while the name is a duplicate is refused. Schedule 5 stays selected,
    // and it stays the only selected row.
    form->phGantX1->SetSelected(form->phGantX1->FindChildNode(kNoGanttNode, 2), true); // a click on another row
    EXPECT_EQ(form->Selected(), 5);
    EXPECT_EQ(form->phGantX1->SelectedNodes(),
              (std::vector<TGanttNodeId>{form->phGantX1->FindChildNode(kNoGanttNode, 5)}));
    // Mending the name lets the form show another schedule again.
    form->edName->SetText(QStringLiteral("Nacht"));
    form->edNameExit();
    form->SelectSchedule(2);
    EXPECT_EQ(form->Selected(), 2);
    EXPECT_TRUE(form->FormClose());
}

TEST_F(NdaginTest, DeleteKeepsScheduleOneAndSchedulesInTheRoster)
{
    struct Case {
        int number;
        bool refused;
        QList<int> left;
    } cases[] = {
        {1, true, {1, 2, 5}},
        {2, true, {1, 2, 5}},
        {5, false, {1, 2}},
    };
    for (const Case &c : cases) {
        dialogs.ClearAsked();
        form->SelectSchedule(c.number);
        form->btnVerwijderClick();
        EXPECT_EQ(LastText(), c.refused ? dm->Taal().TaalTekst(240) : QString()) << c.number;
        EXPECT_EQ(Numbers(), c.left) << c.number;
    }
    // After a delete the form shows the first row, schedule 1.
    EXPECT_EQ(form->Selected(), 1); // the first row after a delete
    EXPECT_EQ(form->phGantX1->RowCount(), 2);
}

TEST_F(NdaginTest, ScheduleOneIsShownButCannotBeChanged)
{
    form->SelectSchedule(1);
    // Every input and the delete button are disabled for schedule 1.
    for (QWidget *w :
         std::initializer_list<QWidget *>{form->edName, form->dtp1eStart, form->dtp1eStop, form->dtp2eStart,
                                          form->dtp2eStop, form->chkb1eLijn, form->chkb2eLijn, form->btnVerwijder})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(form->edName->Text(), QStringLiteral("Geen dienst"));
    EXPECT_EQ(form->dtp1eStart->time(), QTime(0, 0));
    // The box shows unchecked, though schedule 1's stored first line is active.
    EXPECT_FALSE(form->chkb1eLijn->isChecked());
    const QString before = Row(1);
    // Even with editing forced on and values put straight into the widgets, nothing reaches
    // schedule 1's row.
    form->General_Enter();
    form->edName->SetText(QStringLiteral("Iets"));
    Enter({true, "08:00", "09:00", true, "10:00", "11:00"});
    form->SaveChanges();
    form->edNameExit();
    EXPECT_EQ(Row(1), before);
}

TEST_F(NdaginTest, EnteringAPickerOfAnInactiveLineMakesTheLineActive)
{
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Tab and mouse focus must both activate the line.
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason}) {
        form->SelectSchedule(2);
        form->btnNieuw->setFocus(reason);
        ASSERT_FALSE(form->chkb2eLijn->isChecked());
        // Focusing the stop picker of the second line, which is off, switches the line on and
        // stores it at once.
        form->dtp2eStop->setFocus(reason);
        EXPECT_TRUE(form->chkb2eLijn->isChecked()) << reason;
        EXPECT_EQ(Row(2), QStringLiteral("Dag|+07:00-19:00|+00:00-00:00")) << reason;
        TypeTime(form->dtp2eStop, "06:30");
        // Leaving the picker stores the typed stop, while editing stays off.
        form->btnNieuw->setFocus(reason);
        EXPECT_EQ(Row(2), QStringLiteral("Dag|+07:00-19:00|+00:00-06:30")) << reason;
        EXPECT_FALSE(form->Editing());
        // Puts schedule 2 back to its setup times, so the next focus reason starts from the same
        // row.
        Enter({true, "07:00", "19:00", false, "00:00", "00:00"});
        form->General_Enter();
        form->SaveChanges();
        form->General_Exit();
    }
}

// A time typed over the picker's text is stored whole once the edit is finished, whichever way it
// is finished, and never one keystroke at a time.
TEST_F(NdaginTest, ATypedTimeIsStoredWholeWhenTheEditIsFinished)
{
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    struct Case {
        const char *how;
        std::function<void()> finish;
        const char *stored; // schedule 2
    } cases[] = {
        {"Return", [&] { QTest::keyClick(form->dtp1eStart, Qt::Key_Return); }, "Dag|+23:59-19:00|-00:00-00:00"},
        {"Tab", [&] { QTest::keyClick(form->dtp1eStart, Qt::Key_Tab); }, "Dag|+23:59-19:00|-00:00-00:00"},
        {"another schedule", [&] { form->SelectSchedule(5); }, "Dag|+23:59-19:00|-00:00-00:00"},
        {"close", [&] { form->close(); }, "Dag|+23:59-19:00|-00:00-00:00"},
        {"idle logout", [&] { form->CloseForIdleLogout(); }, "Dag|+23:59-19:00|-00:00-00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        {
            // Each case first sets the first start back to 07:00 through site, because the case
            // before stored 23:59.
            TTableOf<Tbl::DNSTDAG> t(&site.Db());
            t.open();
            ASSERT_TRUE(t.findKey({2}));
            t.edit();
            t.setValue(Tbl::DNSTDAG::EersteLijnStart, QTime(7, 0));
            t.post();
        }
        // Lets dm see the reset, so the form reloads 07:00 when it selects schedule 2.
        dm->Database().checkForChanges();
        // The close and idle-logout cases hide the form, so the case after them shows it again.
        if (!form->isVisible()) {
            form->show();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        }
        form->SelectSchedule(2);
        TypeTime(form->dtp1eStart, "23:59");
        // The picker already shows 23:59 while the table still holds 07:00.
        EXPECT_EQ(form->dtp1eStart->time(), QTime(23, 59));
        // Nothing of the keystrokes reached the table yet.
        EXPECT_EQ(Row(2), QStringLiteral("Dag|+07:00-19:00|-00:00-00:00"));
        c.finish();
        // 23:59 to 19:00 stays unclamped because the second line is off.
        EXPECT_EQ(Row(2), QString::fromLatin1(c.stored));
    }
}

TEST_F(NdaginTest, LeavingANameForAnotherControlChecksIt)
{
    form->SelectSchedule(5);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Focusing the name turns editing on.
    form->edName->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(form->Editing());
    QTest::keyClick(form->edName, Qt::Key_End);
    QTest::keyClicks(form->edName, QStringLiteral("X"));
    // Unlike a time, the name is stored as it is typed.
    EXPECT_TRUE(Row(5).startsWith(QStringLiteral("NachtX|")));
    form->edName->SetText(QStringLiteral("Dag"));
    // Leaving the name for another control runs the duplicate check. "Dag" is schedule 2's name.
    form->chkb1eLijn->setFocus(Qt::TabFocusReason);
    DeliverMessages();
    EXPECT_EQ(LastText(), dm->Taal().TaalTekst(537));
    ASSERT_TRUE(form->Timer1->isActive());
    // Called directly, not waited for, to put the focus back on the name.
    form->Timer1Timer(); // the timer puts the focus back
    EXPECT_EQ(form->focusWidget(), form->edName);
    EXPECT_TRUE(form->Editing());
    // reject() keeps the form open while the name is a duplicate, and closes it once the name is
    // mended.
    form->reject(); // refused: the name is still taken
    EXPECT_TRUE(form->isVisible());
    form->edName->SetText(QStringLiteral("Nacht"));
    form->reject();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(NdaginTest, ATypedNameIsOneLineOfAtMostFortyCharacters)
{
    form->SelectSchedule(5);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->edName->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(form->Editing());
    QTest::keyClick(form->edName, Qt::Key_A, Qt::ControlModifier);
    // Of the 45 characters typed, only 40 are kept.
    QTest::keyClicks(form->edName, QString(45, QLatin1Char('w')));
    QTest::keyClick(form->edName, Qt::Key_Return);
    QTest::keyClicks(form->edName, QStringLiteral("v"));
    // The 'v' typed after Return does not get in, and there is no line break: the text is just the
    // 40 'w's.
    EXPECT_EQ(form->edName->Text(), QString(40, QLatin1Char('w')));
    EXPECT_TRUE(Row(5).startsWith(QString(40, QLatin1Char('w')) + QLatin1Char('|'))) << Row(5).toStdString();
}

TEST_F(NdaginTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce)
{
    // Runs the FormAccess keyboard and name checks over every control of the whole form.
    FormAccess::ExpectKeyboardAndNames(form.get());
}

} // namespace
