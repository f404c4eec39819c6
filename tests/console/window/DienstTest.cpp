// The duty roster form.
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "FakeClock.h"
#include "FormAccess.h"
#include "HeldWriteLock.h"
#include "KuvClock.h"
#include "KuvTables.h"
#include "PictureTexts.h"
#include "ServicePrints.h"
#include "TypedTables.h"
#include "dienstrooster.h"
#include "frmNdagin.h"
#include "prev2_32.h"
#include "report/QRPreview.h"
#include "report/QRPrinter.h"
#include "sysutils/SysUtils.h"
#include "widgets/AlignEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fixture with three men in group Storing, man 1 also in group Brand, and four day schedules. The
// data module and roster form are opened only after all rows are inserted, so they see the filled
// site.
class DienstTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        // Schedule 1 has no active line. Schedule 3 runs 19:00 to 07:00 across midnight. Schedule
        // 4 has no name and runs 00:00 to 00:00, which the search test uses as round the clock.
        AddSchedule(1, QStringLiteral("Geen dienst"), false, {}, {});
        AddSchedule(2, QStringLiteral("Dag"), true, QTime(7, 0), QTime(19, 0));
        AddSchedule(3, QStringLiteral("Nacht"), true, QTime(19, 0), QTime(7, 0));
        AddSchedule(4, QString(), true, QTime(0, 0), QTime(0, 0));
        site.Insert<Tbl::Servgrp>(
            {{Tbl::Servgrp::ServiceGroepNummer, 1}, {Tbl::Servgrp::Naam, QStringLiteral("Storing")}});
        site.Insert<Tbl::Servgrp>(
            {{Tbl::Servgrp::ServiceGroepNummer, 2}, {Tbl::Servgrp::Naam, QStringLiteral("Brand")}});
        for (int man = 1; man <= 3; ++man) {
            site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, man},
                                       {Tbl::Servman::Naam, QStringLiteral("Man %1").arg(man)},
                                       {Tbl::Servman::Ziek, false}});
            AddMember(1, man, man);
        }
        // Man 1 therefore has a chart row under each group. The sick-toggle and print tests rely
        // on him appearing twice.
        AddMember(2, 1, 1); // serviceman 1 is in both groups
        Open();
        form = std::make_unique<TfrmDienst>(*dm);
    }
    void AddSchedule(int number, const QString &name, bool active, QTime start, QTime stop)
    {
        site.Insert<Tbl::DNSTDAG>({{Tbl::DNSTDAG::DagindelingNummer, number},
                                   {Tbl::DNSTDAG::Naam, name},
                                   {Tbl::DNSTDAG::EersteLijnActief, active},
                                   {Tbl::DNSTDAG::EersteLijnStart, start},
                                   {Tbl::DNSTDAG::EersteLijnStop, stop},
                                   {Tbl::DNSTDAG::TweedeLijnActief, false}});
    }
    void AddMember(int group, int man, int place)
    {
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, group},
                                   {Tbl::Servkrs::ServicermanNummer, man},
                                   {Tbl::Servkrs::PlaatsInGroep, place}});
    }
    // "day offset:man:schedule" for every roster entry, in key order.
    QStringList Entries()
    {
        // checkForChanges makes writes done through the form's database visible to this table. An
        // entry two days after kMonday for man 3 with schedule 2 reads "2:3:2".
        site.Db().checkForChanges();
        TTableOf<Tbl::DNSTKAL> t(&site.Db());
        t.open();
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << QStringLiteral("%1:%2:%3")
                       .arg(kMonday.daysTo(t.fieldByName(Tbl::DNSTKAL::Datum).asDate()))
                       .arg(t.fieldByName(Tbl::DNSTKAL::ServicemanNummer).asInteger())
                       .arg(t.fieldByName(Tbl::DNSTKAL::DagindelingNummer).asInteger());
        return out;
    }
    bool Sick(int man)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Servman> t(&site.Db());
        t.open();
        return t.findKey({man}) && t.fieldByName(Tbl::Servman::Ziek).asBoolean();
    }
    // All roster entries in these tests are expressed as day offsets from this date.
    static inline const QDate kMonday{2026, 3, 2};
    std::unique_ptr<TfrmDienst> form;
};

// The roster's chart, its print and the day schedule form each read a day schedule: a line
// changed in the day schedules is seen by every one of them, on the line it was changed on.
TEST_F(DienstTest, EveryReaderSeesAChangedDaySchedule)
{
    // Serviceman 2 is on schedule 2 on Monday, so the chart, the print and the form all have a
    // line of his to show.
    site.Insert<Tbl::DNSTKAL>(
        {{Tbl::DNSTKAL::Datum, kMonday}, {Tbl::DNSTKAL::ServicemanNummer, 2}, {Tbl::DNSTKAL::DagindelingNummer, 2}});
    // Formats one line of a schedule: an active 7:00–19:00 line gives "07:00-19:00", and an
    // inactive one gives "off".
    const auto span = [](bool active, QTime start, QTime stop) {
        return active
            ? start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') + stop.toString(QStringLiteral("HH:mm"))
            : QStringLiteral("off");
    };
    // "first|second" as the chart draws serviceman 2's Monday.
    const auto chart = [&] {
        // Rebuilds the chart and scans every group's children for serviceman 2's node. Bars on
        // layer 1 fill the first slot and any other layer the second. A line with no bar stays
        // "off".
        form->BuildChart();
        QString lines[2] = {QStringLiteral("off"), QStringLiteral("off")};
        const TGanttModel &m = form->phGantX1->Model();
        for (TGanttNodeId group : m.TopLevel())
            for (TGanttNodeId node : m.Children(group))
                if (m.Node(node).userInteger == 2)
                    for (const TGanttBar &bar : m.Node(node).bars)
                        lines[bar.layer == 1 ? 0 : 1] =
                            span(true, GanttDateTime(bar.start).time(), GanttDateTime(bar.stop).time());
        return lines[0] + QLatin1Char('|') + lines[1];
    };
    // The same as the printed roster gives it.
    const auto print = [&] {
        dm->Database().checkForChanges();
        // Returns the first print line of serviceman 2 on Monday as "first|second", or "none" if
        // the print has no such line.
        for (const TRosterPrintLine &l : TRosterPrintList::Lines(dm->Database()))
            if (l.servicemanNummer == 2 && l.datum == kMonday)
                return span(l.eersteLijnActief, l.eersteLijnStart, l.eersteLijnStop) + QLatin1Char('|') +
                    span(l.tweedeLijnActief, l.tweedeLijnStart, l.tweedeLijnStop);
        return QStringLiteral("none");
    };
    // The same as the day schedule form shows schedule 2 when it opens.
    const auto days = [&](const std::function<void(TfrmNDagInd &)> &change = {}) {
        // Opens the day schedule form on schedule 2. When a change is given, it enters the general
        // page, applies the change and saves, then reads back what the widgets show.
        TfrmNDagInd f(*dm, form->Colours());
        f.FormShow();
        f.FormActivate();
        f.SelectSchedule(2);
        if (change) {
            f.General_Enter();
            change(f);
            f.SaveChanges();
        }
        return span(f.chkb1eLijn->isChecked(), f.dtp1eStart->time(), f.dtp1eStop->time()) + QLatin1Char('|') +
            span(f.chkb2eLijn->isChecked(), f.dtp2eStart->time(), f.dtp2eStop->time());
    };
    const QString before = QStringLiteral("07:00-19:00|off");
    EXPECT_EQ(chart(), before);
    EXPECT_EQ(print(), before);
    EXPECT_EQ(days(), before);

    // The second line gets a shift in the form: every reader sees it on the second line.
    days([](TfrmNDagInd &f) {
        // The blockers keep the form's own handlers from running on these setters. SaveChanges
        // then stores exactly the values the widgets hold.
        const QSignalBlocker b1(f.chkb2eLijn), b2(f.dtp2eStart), b3(f.dtp2eStop);
        f.chkb2eLijn->setChecked(true);
        f.dtp2eStart->setTime(QTime(20, 0));
        f.dtp2eStop->setTime(QTime(23, 0));
    });
    QString after = QStringLiteral("07:00-19:00|20:00-23:00");
    EXPECT_EQ(chart(), after);
    EXPECT_EQ(print(), after);
    EXPECT_EQ(days(), after);

    // One field alone, the first line's stop: every reader follows.
    days([](TfrmNDagInd &f) {
        // Only the first line's stop changes; the second line set before must survive this save
        // unchanged.
        const QSignalBlocker b(f.dtp1eStop);
        f.dtp1eStop->setTime(QTime(18, 30));
    });
    after = QStringLiteral("07:00-18:30|20:00-23:00");
    EXPECT_EQ(chart(), after);
    EXPECT_EQ(print(), after);
    EXPECT_EQ(days(), after);
}

// 5 days times men 2 and 3 gives 10 entries with schedule 3. Reassigning man 2's Tuesday (offset
// 1) to schedule 2 replaces that entry, so the count stays at 10.
TEST_F(DienstTest, AssigningAScheduleWritesOneEntryPerManAndDay)
{
    form->SetRange(kMonday, kMonday.addDays(4));
    form->SelectServiceman(2);
    form->SelectServiceman(3);
    form->pmGantClick(3);
    // Without clearing, the next selection would add man 2 to men 2 and 3, and the second
    // assignment would also change man 3's Tuesday.
    form->ClearSelection();
    form->SetRange(kMonday.addDays(1), kMonday.addDays(1));
    form->SelectServiceman(2);
    form->pmGantClick(2); // changes the entry of that day, no second one
    const QStringList entries = Entries();
    EXPECT_EQ(entries.size(), 10);
    EXPECT_TRUE(entries.contains(QStringLiteral("1:2:2")));
    EXPECT_FALSE(entries.contains(QStringLiteral("1:2:3")));
    EXPECT_TRUE(entries.contains(QStringLiteral("1:3:3")));
}

// What another program does to a row the roster shows, between the showing and the operator's step.
enum class TRosterOther { Deleted, Changed, Locked };

// One roster step under test. Its name feeds the test name, and its SQL texts are run by another
// connection. A null changed text means the step has no changed case, which RosterCases skips.
struct TRosterStep {
    const char *name;
    const char *deleted; // what another program does to the row the step stands on
    const char *changed;
    std::function<void(TfrmDienst &)> step;
};

// Every step's deleted case removes serviceman 2, the man the step acts on. The assignment's
// changed case renames schedule 3, the one it assigns, and the sick mark's sets man 2 sick.
const TRosterStep kRosterSteps[] = {
    {"assignment", "delete from Servman where ServicemanNummer = 2",
     "update DNSTDAG set Naam = 'Avond' where DagindelingNummer = 3", [](TfrmDienst &f) { f.pmGantClick(3); }},
    {"sick mark", "delete from Servman where ServicemanNummer = 2",
     "update Servman set Ziek = 1 where ServicemanNummer = 2", [](TfrmDienst &f) { f.pmGantClickZiek(); }},
    {"copy", "delete from Servman where ServicemanNummer = 2", nullptr, [](TfrmDienst &f) { f.btnCopyClick(); }},
};

// Parameterised over each step paired with what the other program did.
class DienstOtherProgramTest : public DienstTest,
                               public ::testing::WithParamInterface<std::tuple<TRosterStep, TRosterOther>> {
protected:
    // The roster entries plus "name:sick" for each serviceman. A refused step that wrote to either
    // table shows up as a difference.
    QStringList Everything()
    {
        site.Db().checkForChanges();
        QStringList rows = Entries();
        TTableOf<Tbl::Servman> men(&site.Db());
        men.open();
        for (men.first(); !men.eof(); men.next())
            rows << men.fieldByName(Tbl::Servman::Naam).asString() + u':' +
                    men.fieldByName(Tbl::Servman::Ziek).asString();
        return rows;
    }
};

// A roster step on a serviceman another program deleted, a schedule or sick mark another program
// changed, or a database another program holds: refused and told, nothing written, and the chart
// shows the roster as it is now.
TEST_P(DienstOtherProgramTest, AStepOnARowAnotherProgramChangedIsRefusedAndTouchesNothing)
{
    const auto &[step, other] = GetParam();
    site.Insert<Tbl::DNSTKAL>(
        {{Tbl::DNSTKAL::Datum, kMonday}, {Tbl::DNSTKAL::ServicemanNummer, 2}, {Tbl::DNSTKAL::DagindelingNummer, 2}});
    form->BuildChart();
    // With no busy timeout, a write against a held lock fails at once instead of waiting.
    dm->Database().setBusyTimeout(0);
    form->SetRange(kMonday, kMonday);
    // Two copies at seven-day steps. Only the copy step reads these.
    form->medCopy->setValue(2);
    form->medDays->setValue(7);
    form->SelectServiceman(2);
    // The change goes through the site's own connection after the form has built its chart and
    // selection, so the form still shows the old state when the step runs.
    if (other != TRosterOther::Locked) {
        ASSERT_TRUE(QSqlQuery(site.Db().connection())
                        .exec(QString::fromLatin1(other == TRosterOther::Deleted ? step.deleted : step.changed)));
    }
    // Taken after the other program's change, so an equal snapshot afterwards means the step
    // itself wrote nothing.
    const QStringList before = Everything();
    {
        // The lock lives only in this block and is released before the snapshots and chart are
        // read.
        std::optional<HeldWriteLock> held;
        if (other == TRosterOther::Locked) {
            held.emplace(site.DataDir());
            ASSERT_TRUE(held->Held());
        }
        EXPECT_NO_THROW(step.step(*form));
    }
    EXPECT_EQ(Everything(), before);
    ASSERT_FALSE(dialogs.Asked().isEmpty());
    // Deleted expects the row-gone text and changed the row-changed text. A locked database
    // expects the language module's store error for a locked engine error.
    const QString told = other == TRosterOther::Deleted ? dm->Taal().TaalTekst(TextNr::kRowGone)
        : other == TRosterOther::Changed                ? dm->Taal().TaalTekst(TextNr::kRowChanged)
                                         : dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()));
    EXPECT_EQ(dialogs.Asked().first().text, told);
    EXPECT_TRUE(form->SelectedServicemen().isEmpty()); // nothing stays selected for a next step
    // After a deletion the chart must show the roster as it is now, so no node may still carry
    // serviceman 2.
    if (other == TRosterOther::Deleted) {
        for (TGanttNodeId group : form->phGantX1->Model().TopLevel())
            for (TGanttNodeId node : form->phGantX1->Model().Children(group)) {
                EXPECT_NE(form->phGantX1->Model().Node(node).userInteger, 2);
            }
    }
}

// The case's name: the edit and what the other program did.
std::string DienstOtherProgramTestName(const ::testing::TestParamInfo<std::tuple<TRosterStep, TRosterOther>> &info)
{
    // Indexed by the enum's order Deleted, Changed, Locked. Spaces are replaced because test names
    // cannot contain them, so "sick mark" with Locked becomes "sick_mark_locked".
    const char *others[] = {"deleted", "changed", "locked"};
    std::string name = std::string(std::get<0>(info.param).name) + '_' + others[int(std::get<1>(info.param))];
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// Every step with every other program's doing; the copy has no changed case: it copies the roster
// as it is when it runs, whatever changed before.
std::vector<std::tuple<TRosterStep, TRosterOther>> RosterCases()
{
    // 3 steps times 3 actions, less the copy's changed case, gives 8 cases.
    std::vector<std::tuple<TRosterStep, TRosterOther>> cases;
    for (const TRosterStep &step : kRosterSteps)
        for (TRosterOther other : {TRosterOther::Deleted, TRosterOther::Changed, TRosterOther::Locked})
            if (other != TRosterOther::Changed || step.changed)
                cases.emplace_back(step, other);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(StepsAndOthers, DienstOtherProgramTest, ::testing::ValuesIn(RosterCases()),
                         DienstOtherProgramTestName);

TEST_F(DienstTest, AServicemanSelectedInBothGroupsTurnsSickOnce)
{
    // Both of man 1's nodes are selected. Toggling each node would leave him not sick, so the sick
    // check shows he is toggled once. Man 2 stays untouched.
    form->SelectServiceman(1); // his rows under both groups
    ASSERT_EQ(form->phGantX1->SelectedNodes().size(), 2u);
    form->pmGantClickZiek();
    EXPECT_TRUE(Sick(1));
    EXPECT_FALSE(Sick(2));
}

// Man 2 has Dag on days 0 and 1 and Nacht on days 7 to 9. Copying days 0 to 2 twice at seven-day
// steps writes Dag on 7, 8, 14 and 15. The empty day 2 clears days 9 and 16.
TEST_F(DienstTest, CopyRepeatsTheRangeAndClearsDaysWithoutDuty)
{
    form->SetRange(kMonday, kMonday.addDays(1));
    form->SelectServiceman(2);
    form->pmGantClick(2); // Monday and Tuesday
    form->SetRange(kMonday.addDays(7), kMonday.addDays(9));
    form->pmGantClick(3); // a later Monday to Wednesday, to be overwritten
    form->SetRange(kMonday, kMonday.addDays(2)); // Wednesday has no entry
    form->medCopy->setValue(2);
    form->medDays->setValue(7);
    form->btnCopyClick();
    EXPECT_EQ(Entries().join(QLatin1Char(' ')).toStdString(), "0:2:2 1:2:2 7:2:2 8:2:2 14:2:2 15:2:2");
}

// Man 1 is the only member of group 2. Filling days 0 to 6 with schedule 4 makes day 7 the first
// open day for that group. Once he is sick the group has nobody to consider, and the search
// returns the range's first day.
TEST_F(DienstTest, TheSearchSkipsSickMenAndFindsTheFirstOpenDay)
{
    form->SetRange(kMonday, kMonday.addDays(6));
    form->SelectServiceman(1);
    form->pmGantClick(4); // round the clock, every day of the week
    EXPECT_EQ(form->ZoekLegePlek(2), kMonday.addDays(7));
    EXPECT_EQ(form->RangeFirst(), kMonday.addDays(7)); // the chart moved to the day found
    form->pmGantClickZiek();
    form->SetRange(kMonday, kMonday);
    EXPECT_EQ(form->ZoekLegePlek(2), kMonday); // nobody left to consider
    EXPECT_EQ(form->ZoekLegePlek(1), kMonday.addDays(1)); // the others have no duty at all
}

TEST_F(DienstTest, ThePrintShowsADateAndAGroupWhereTheyChangeAndExportsThemOnEveryLine)
{
    // Entries are inserted out of date order, so the print's order must come from its own sorting.
    // Man 2's Tuesday uses schedule 1, which has no active line.
    const auto duty = [this](int man, QDate day, int schedule) {
        site.Insert<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, day},
                                   {Tbl::DNSTKAL::ServicemanNummer, man},
                                   {Tbl::DNSTKAL::DagindelingNummer, schedule}});
    };
    const QDate tuesday = kMonday.addDays(1);
    duty(1, tuesday, 2);
    duty(3, tuesday, 2);
    duty(2, tuesday, 1); // no duty: not printed
    duty(1, kMonday, 2);
    duty(2, kMonday, 3);
    bool refusedLogout = false;
    bool printOff = false;
    int progress = 0;
    QStringList paper;
    QList<QStringList> exported;
    // Runs while the preview is shown. It records that idle logout is refused, the print button is
    // off and the gauge has moved, captures the first page's texts and the export data, then
    // rejects the preview.
    dialogs.AnswerDialog([&](QDialog *d) {
        refusedLogout = !form->CloseForIdleLogout();
        printOff = !form->btnPrint->isEnabled();
        progress = form->ProgressBar1->value();
        TQRPrinter *printer = nullptr;
        if (auto *standard = qobject_cast<TQRStandardPreview *>(d))
            printer = &standard->Printer();
        else if (auto *own = qobject_cast<TfrmQRPreview *>(d))
            printer = &own->Printer();
        // With no printer or no pages, paper and exported stay empty and the later comparisons
        // fail.
        if (printer != nullptr && printer->PageCount() > 0) {
            paper = PictureTexts(printer->Pages().at(0));
            exported = printer->ExportData().lines;
        }
        return int(QDialog::Rejected);
    });
    form->btnPrint->click();
    EXPECT_TRUE(refusedLogout);
    EXPECT_TRUE(printOff);
    EXPECT_GT(progress, 0);
    // After the preview closes, the print button is back on and the gauge is reset to 0.
    EXPECT_TRUE(form->btnPrint->isEnabled());
    EXPECT_EQ(form->ProgressBar1->value(), 0);

    const QString monday = DateToStr(kMonday), day = QStringLiteral("Dag"), night = QStringLiteral("Nacht");
    const QString h7 = TimeToStr(QTime(7, 0)), h19 = TimeToStr(QTime(19, 0)), off = QStringLiteral("-");
    const QStringList title = {dm->Taal().TaalTekst(468)};
    QStringList headers;
    // The column headers are these language texts in this order: date, group, serviceman,
    // schedule, then the four time columns.
    for (int text : {41, 86, 49, 135, 137, 138, 139, 140})
        headers << dm->Taal().TaalTekst(text);
    // By date, group name and place; serviceman 1 once under each of his groups.
    const QString tue = DateToStr(tuesday);
    const QList<QStringList> rows = {
        {monday, "Brand", "Man 1", day, h7, h19, off, off}, // date and group shown
        {"Storing", "Man 1", day, h7, h19, off, off}, // same date: the group only
        {"Man 2", night, h19, h7, off, off}, // same date and group: neither
        {tue, "Brand", "Man 1", day, h7, h19, off, off}, // a new date starts afresh
        {"Storing", "Man 1", day, h7, h19, off, off},
        {"Man 3", day, h7, h19, off, off},
    };
    QStringList lines;
    for (const QStringList &row : rows)
        lines += row;
    // Empty texts are dropped. The page must then hold exactly the title, the headers, the row
    // cells and a final "1", in that order.
    paper.removeAll(QString());
    EXPECT_EQ(paper.join(u'|').toStdString(), (title + headers + lines + QStringList{"1"}).join(u'|').toStdString());
    // The export keeps every date and group.
    QStringList records;
    for (const QStringList &cells : exported)
        records << cells.join(u'|');
    // Unlike the page, each exported record repeats the date and group that the page leaves out
    // when unchanged.
    EXPECT_EQ(records,
              QStringList({monday + "|Brand|Man 1|Dag|" + h7 + '|' + h19 + "|-|-",
                           monday + "|Storing|Man 1|Dag|" + h7 + '|' + h19 + "|-|-",
                           monday + "|Storing|Man 2|Nacht|" + h19 + '|' + h7 + "|-|-",
                           tue + "|Brand|Man 1|Dag|" + h7 + '|' + h19 + "|-|-",
                           tue + "|Storing|Man 1|Dag|" + h7 + '|' + h19 + "|-|-",
                           tue + "|Storing|Man 3|Dag|" + h7 + '|' + h19 + "|-|-"}));
}

// The roster as a planner works it: with the mouse on the chart and the schedule menu.
class DienstMouseTest : public DienstTest {
protected:
    // Tree rows: 0 group "Storing" with men 1, 2, 3 (rows 1-3), 4 group "Brand" with man 1 (row 5).
    static constexpr int kStoring = 0, kMan1 = 1, kMan2 = 2, kMan3 = 3, kBrand = 4;

    // Setting the date moves the chart to that week. The window is shown and exposed so the mouse
    // events land on real geometry, and the tree must hold two groups plus four member rows.
    void SetUp() override
    {
        DienstTest::SetUp();
        form->dtmpDatum->setDate(kMonday); // the operator picks the week: the chart moves there
        form->resize(1400, 600);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_EQ(form->phGantX1->RowCount(), 6);
    }
    QWidget *Viewport() { return form->phGantX1->viewport(); }
    int RowY(int row) { return form->phGantX1->ChartGeometry().RowRect(row).center().y(); }
    // Pixel for a day on a row, at noon by default, so the point lies well inside that day.
    QPoint At(int row, int day, QTime time = QTime(12, 0))
    {
        return {form->phGantX1->DateToPixel(QDateTime(kMonday.addDays(day), time)), RowY(row)};
    }
    QPoint Tree(int row) { return {form->phGantX1->TreeWidth() / 2, RowY(row)}; }
    // Press, move and release carry the same modifiers, so a Ctrl or Shift drag reaches the chart
    // as one gesture. Click is a drag of zero length.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(Viewport(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(Viewport(), to);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, modifiers, to);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Drag(at, at, modifiers); }
    void RightClick(QPoint at)
    {
        QTest::mousePress(Viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(Viewport(), Qt::RightButton, Qt::NoModifier, at);
    }
    // Finds a menu action by its text, or returns nullptr when none matches; Choose asserts on the
    // null.
    QAction *Item(const QString &text)
    {
        for (QAction *a : form->pmGant->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Chooses an item of the schedule menu that the right click opened.
    void Choose(const QString &text)
    {
        ASSERT_TRUE(form->pmGant->isVisible()) << "the right click opens the menu";
        QAction *item = Item(text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        // The right-click menu stays open after the trigger, so it is closed here before the next
        // step.
        item->trigger();
        form->pmGant->close();
    }
    // Sorted so comparisons do not depend on the order in which rows were selected.
    QList<int> Selected()
    {
        QList<int> men = form->SelectedServicemen();
        std::sort(men.begin(), men.end());
        return men;
    }
    // The operator events of the assignments written so far: their memos.
    QStringList AssignEvents()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Logboek> t(&site.Db());
        t.open();
        QStringList memos;
        for (t.first(); !t.eof(); t.next())
            if (t.value(Tbl::Logboek::Gebeurtenis).toString() == dm->Taal().TaalTekst(121))
                memos << t.value(Tbl::Logboek::Memo).toString();
        return memos;
    }
    QString Range()
    {
        // Range as "first-last" day offsets from kMonday, e.g. "0-4" for Monday to Friday.
        return QStringLiteral("%1-%2").arg(kMonday.daysTo(form->RangeFirst())).arg(kMonday.daysTo(form->RangeLast()));
    }
    qint64 Picker() { return kMonday.daysTo(form->dtmpDatum->date()); }
};

// Five days dragged on one man, a second man added in the tree, a right click inside the range:
// the schedule goes to both men for all five days.
TEST_F(DienstMouseTest, AScheduleChosenByRightClickCoversTheDraggedRangeOfEverySelectedMan)
{
    // Days 0 to 4 on man 2 give range "0-4". Adding man 3 with Ctrl and choosing Nacht writes 5
    // days times 2 men, 10 entries with schedule 3. One event is logged per man.
    Drag(At(kMan2, 0), At(kMan2, 4));
    EXPECT_EQ(Range(), QStringLiteral("0-4"));
    EXPECT_EQ(Selected(), (QList<int>{2}));
    Click(Tree(kMan3), Qt::ControlModifier);
    ASSERT_EQ(Selected(), (QList<int>{2, 3}));
    RightClick(At(kMan3, 2));
    EXPECT_EQ(Range(), QStringLiteral("0-4")) << "a right click inside the range keeps it";
    EXPECT_EQ(Selected(), (QList<int>{2, 3})) << "and keeps the selected men";
    EXPECT_EQ(Picker(), 2);
    Choose(QStringLiteral("Nacht"));
    QStringList expected;
    for (int day = 0; day <= 4; ++day)
        for (int man : {2, 3})
            expected << QStringLiteral("%1:%2:3").arg(day).arg(man);
    QStringList entries = Entries();
    entries.sort();
    expected.sort();
    EXPECT_EQ(entries, expected);
    const QStringList events = AssignEvents();
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events.at(0).contains(QStringLiteral("'Man 2'"))) << events.at(0).toStdString();
    EXPECT_TRUE(events.at(1).contains(QStringLiteral("'Man 3'"))) << events.at(1).toStdString();
    for (const QString &memo : events)
        EXPECT_TRUE(memo.endsWith(QStringLiteral("-> 'Nacht'"))) << memo.toStdString();

    // The menu shows the schedule of the bar under the mouse, and the first one off a bar.
    const TGanttNodeId man3 = form->phGantX1->NodeAtRow(kMan3);
    const std::vector<TGanttBar> &bars = form->phGantX1->Model().Node(man3).bars;
    ASSERT_FALSE(bars.empty());
    // Right click on the centre of man 3's first bar, which carries Nacht, so that item is
    // checked.
    RightClick(form->phGantX1->ChartGeometry().BarRect(kMan3, bars.front()).center());
    EXPECT_TRUE(Item(QStringLiteral("Nacht"))->isChecked());
    EXPECT_FALSE(Item(QStringLiteral("Geen dienst"))->isChecked());
    form->pmGant->close();
    // Day 9 has no bar on man 3, so the menu checks Geen dienst.
    RightClick(At(kMan3, 9));
    EXPECT_TRUE(Item(QStringLiteral("Geen dienst"))->isChecked());
    EXPECT_FALSE(Item(QStringLiteral("Nacht"))->isChecked());
    EXPECT_TRUE(Item(dm->Taal().TaalTekst(519))->isEnabled());
    form->pmGant->close();
}

// A right click outside the selection makes that row the selection; the range stays.
TEST_F(DienstMouseTest, ARightClickOnAnotherRowSelectsItAndKeepsTheRange)
{
    // Range 1-2 on man 2. The right click on man 1 replaces the selection but keeps the range, so
    // Dag lands on days 1 and 2 for man 1 only.
    Drag(At(kMan2, 1), At(kMan2, 2));
    RightClick(At(kMan1, 5));
    EXPECT_EQ(Range(), QStringLiteral("1-2"));
    EXPECT_EQ(Selected(), (QList<int>{1}));
    Choose(QStringLiteral("Dag"));
    EXPECT_EQ(Entries(), (QStringList{QStringLiteral("1:1:2"), QStringLiteral("2:1:2")}));
}

TEST_F(DienstMouseTest, ClickingAGroupSelectsItsMembers)
{
    const TGanttChart &chart = *form->phGantX1;
    // A plain click on Storing selects its three members. A click on Brand replaces them with man
    // 1's Brand node. Ctrl on Storing then adds three nodes, four in all, man 1 twice.
    Click(Tree(kStoring));
    EXPECT_EQ(Selected(), (QList<int>{1, 2, 3}));
    EXPECT_FALSE(chart.IsSelected(chart.NodeAtRow(kStoring))) << "the group row itself is no pick";
    Click(Tree(kBrand));
    EXPECT_EQ(Selected(), (QList<int>{1}));
    EXPECT_EQ(chart.SelectedNodes().size(), 1u) << "the members of the other group are let go";
    Click(Tree(kStoring), Qt::ControlModifier);
    EXPECT_EQ(chart.SelectedNodes().size(), 4u) << "Ctrl adds a group's members";

    // Then a range and the menu: a schedule for the whole group.
    Click(Tree(kStoring));
    form->SetRange(kMonday, kMonday.addDays(1));
    RightClick(At(kMan1, 1));
    Choose(QStringLiteral("Dag"));
    EXPECT_EQ(Entries().size(), 6);
    EXPECT_EQ(AssignEvents().size(), 3);
}

// The picker follows the range: it holds the day a drag started from (its anchor), and a drag that
// starts inside the range stretches it from that anchor. The chart does not move meanwhile.
TEST_F(DienstMouseTest, TheDateFieldFollowsADrag)
{
    // The cases run in order, each starting from the previous range. From 2-5 with anchor 5, the
    // drag from day 3 (inside) to day 0 keeps anchor 5 and gives "0-5". After the click on 6, a
    // shift click on 2 gives "2-6" with anchor 6.
    const QDateTime scale = form->phGantX1->ScaleStart();
    struct Case {
        const char *what;
        int from, to;
        Qt::KeyboardModifiers modifiers;
        const char *range;
        int picker;
    } cases[] = {
        {"a drag", 1, 3, Qt::NoModifier, "1-3", 1},
        {"a drag backwards from outside", 5, 2, Qt::NoModifier, "2-5", 5},
        {"a drag from inside the range", 3, 0, Qt::NoModifier, "0-5", 5},
        {"a click", 6, 6, Qt::NoModifier, "6-6", 6},
        {"a shift click", 2, 2, Qt::ShiftModifier, "2-6", 6},
    };
    for (const Case &c : cases) {
        Drag(At(kMan2, c.from), At(kMan2, c.to), c.modifiers);
        EXPECT_EQ(Range(), QString::fromLatin1(c.range)) << c.what;
        EXPECT_EQ(Picker(), c.picker) << c.what;
        EXPECT_EQ(form->phGantX1->ScaleStart(), scale) << c.what;
    }
    // A right click inside the range moves the picker to day 4 but keeps the range and the scale.
    RightClick(At(kMan2, 4));
    EXPECT_EQ(Picker(), 4);
    EXPECT_EQ(Range(), QStringLiteral("2-6"));
    EXPECT_EQ(form->phGantX1->ScaleStart(), scale);
    form->pmGant->close();

    // A day the operator picks still moves the chart and the range.
    form->dtmpDatum->setDate(kMonday.addDays(8));
    EXPECT_EQ(Range(), QStringLiteral("8-8"));
    EXPECT_EQ(form->phGantX1->ScaleStart(), QDateTime(kMonday.addDays(7), QTime(0, 0)));
}

// Four actions are expected, the first three being the named schedules in number order. The
// unnamed schedule 4 is not among them.
TEST_F(DienstTest, OnlyNamedSchedulesAreOffered)
{
    QStringList offered;
    for (QAction *a : form->pmGant->actions())
        offered << a->text();
    ASSERT_EQ(offered.size(), 4);
    EXPECT_EQ(offered.mid(0, 3),
              (QStringList{QStringLiteral("Geen dienst"), QStringLiteral("Dag"), QStringLiteral("Nacht")}));
}

TEST_F(DienstTest, EditOpensTheDaySchedulesAndTheRosterOffersWhatTheyMade)
{
    ASSERT_TRUE(form->btnEdit->isEnabled());
    // Only the day schedule dialog is handled; any other dialog is rejected. It adds and saves a
    // schedule named Avond, which the roster's menu must then offer.
    dialogs.AnswerDialog([](QDialog *dialog) {
        auto *dagInd = qobject_cast<TfrmNDagInd *>(dialog);
        if (dagInd == nullptr)
            return int(QDialog::Rejected);
        dagInd->FormActivate();
        dagInd->btnNieuwClick(); // number 5, named after number 4
        dagInd->edName->SetText(QStringLiteral("Avond"));
        dagInd->SaveChanges();
        return int(QDialog::Accepted);
    });
    form->btnEdit->click();
    QStringList offered;
    for (QAction *a : form->pmGant->actions())
        offered << a->text();
    EXPECT_TRUE(offered.contains(QStringLiteral("Avond"))) << offered.join(QLatin1Char(',')).toStdString();
}

// Renaming schedule 3 to Dag, a name schedule 2 already has, makes FormClose refuse. The idle
// logout must still agree and close the dialog, which the finished signal shows.
TEST_F(DienstTest, TheIdleLogoutClosesTheDaySchedulesEvenWithANameRefused)
{
    bool finished = false;
    bool agreed = false;
    dialogs.AnswerDialog([&](QDialog *dialog) {
        auto *dagInd = qobject_cast<TfrmNDagInd *>(dialog);
        if (dagInd == nullptr)
            return int(QDialog::Rejected);
        QObject::connect(dagInd, &QDialog::finished, dagInd, [&] { finished = true; });
        dagInd->FormActivate();
        dagInd->SelectSchedule(3);
        dagInd->General_Enter();
        dagInd->edName->SetText(QStringLiteral("Dag"));
        dagInd->edNameExit();
        EXPECT_FALSE(dagInd->FormClose());
        agreed = form->CloseForIdleLogout();
        return dagInd->result();
    });
    form->btnEdit->click();
    EXPECT_TRUE(agreed);
    EXPECT_TRUE(finished);
}

// The offer to delete old roster entries when the roster opens, on a clock the test sets.
class DienstPurgeTest : public ::testing::Test, public ConsoleForms {
protected:
    // The clock is fixed at 09:00 on kToday, so each entry's age in days is fixed.
    void SetUp() override
    {
        clock.setLocal(QDateTime(kToday, QTime(9, 0), Qt::UTC));
        AddUsualOperators();
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, 1}, {Tbl::Servman::Naam, QStringLiteral("Man 1")}});
        site.Insert<Tbl::Servkrs>({{Tbl::Servkrs::ServicegroepNummer, 1},
                                   {Tbl::Servkrs::ServicermanNummer, 1},
                                   {Tbl::Servkrs::PlaatsInGroep, 1}});
    }
    // Inserts entries for men 1 up to men on each day back from kToday. A negative value lies in
    // the future.
    void AddEntries(const QList<int> &daysBack, int men = 1)
    {
        for (int back : daysBack)
            for (int man = 1; man <= men; ++man)
                site.Insert<Tbl::DNSTKAL>({{Tbl::DNSTKAL::Datum, kToday.addDays(-back)},
                                           {Tbl::DNSTKAL::ServicemanNummer, man},
                                           {Tbl::DNSTKAL::DagindelingNummer, 2}});
    }
    // Days back of the entries left, oldest first, each once.
    QList<int> DaysLeft()
    {
        // Collects each distinct day back in table order. The expected lists are oldest first.
        site.Db().checkForChanges();
        TTableOf<Tbl::DNSTKAL> t(&site.Db());
        t.open();
        QList<int> days;
        for (t.first(); !t.eof(); t.next()) {
            const int back = int(t.fieldByName(Tbl::DNSTKAL::Datum).asDate().daysTo(kToday));
            if (!days.contains(back))
                days << back;
        }
        return days;
    }
    static inline const QDate kToday{2026, 3, 2};
    FakeClock clock;
};

// With the oldest at 61 days the question is asked. OK deletes the entries older than 28 days (61
// and 29), leaving 28, 1 and -3, while Cancel keeps all. With the oldest at 60, nothing is asked.
TEST_F(DienstPurgeTest, EntriesOlderThanFourWeeksAreOfferedOnceTheOldestIsSixtyDaysBack)
{
    struct Case {
        int oldest;
        TDlgButton answer;
        bool asked;
        QList<int> left;
    } cases[] = {
        {61, TDlgButton::OK, true, {28, 1, -3}},
        {61, TDlgButton::Cancel, true, {61, 29, 28, 1, -3}},
        {60, TDlgButton::OK, false, {60, 29, 28, 1, -3}},
    };
    Open();
    for (const Case &c : cases) {
        // Emptied so each case starts with only its own five entries.
        TTableOf<Tbl::DNSTKAL> t(&site.Db());
        t.open();
        t.emptyTable();
        AddEntries({c.oldest, 29, 28, 1, -3});
        dialogs.ClearAsked();
        dialogs.AnswerButton(c.answer);
        // Constructing the roster is what asks the purge question.
        TfrmDienst roster(*dm);
        ASSERT_EQ(dialogs.Asked().size(), c.asked ? 1 : 0) << c.oldest;
        if (c.asked) {
            const QString text = dialogs.Asked().first().text;
            EXPECT_EQ(text,
                      dm->Taal().TaalTekst(203) + QLatin1Char('\r') + dm->Taal().TaalTekst(204) + QLatin1Char(' ') +
                          DateToStr(kToday.addDays(-28)) + QLatin1Char(' ') + dm->Taal().TaalTekst(205));
        } else {
            // Removes the scripted answer so it cannot answer the next case's question.
            dialogs.TakeButton(); // the answer no question took
        }
        EXPECT_EQ(DaysLeft(), c.left) << c.oldest;
    }
}

TEST_F(DienstPurgeTest, WithoutAPersonToAnswerNothingIsDeleted)
{
    // The 90-day entry makes the question come.
    AddEntries({90, 29});
    Open();
    TfrmDienst roster(*dm); // the question is answered with its default
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(DaysLeft(), (QList<int>{90, 29}));
}

TEST_F(DienstPurgeTest, EveryOldEntryGoesWhenThereAreMoreThanTheGaugeHasSteps)
{
    // Men 2 to 4 are added so the entries of four men fill many more rows than one man's.
    for (int man = 2; man <= 4; ++man)
        site.Insert<Tbl::Servman>({{Tbl::Servman::ServicemanNummer, man}, {Tbl::Servman::Naam, QStringLiteral("M")}});
    QList<int> old;
    for (int back = 29; back <= 90; ++back)
        old << back;
    AddEntries(old, 4); // 248 entries: the gauge steps once every second entry
    // Today's entries must survive while every one of the 248 old entries goes.
    AddEntries({0}, 4);
    Open();
    dialogs.AnswerButton(TDlgButton::OK);
    TfrmDienst roster(*dm);
    EXPECT_EQ(DaysLeft(), (QList<int>{0}));
}

TEST_F(DienstTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce)
{
    // Every input must be reached by the keyboard and named once for a screen reader.
    FormAccess::ExpectKeyboardAndNames(form.get());
}

} // namespace
