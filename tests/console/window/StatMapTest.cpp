// The floor plans: the overview and its screens, the buttons' pictures and blinking for the status
// rows (drawn offscreen and sampled), resets with their rights and questions, and editing by drops
// on the grid, the screen menu and the picture import.
#include "StatMap.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "FakeClock.h"
#include "HeldWriteLock.h"
#include "ReaderActions.h"
#include "TimerDriver.h"
#include "frmDisable.h"
#include "widgets/TVXButton.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace OperatorRights;

// Fixture for the floor plan form. It holds one location, code 12, and two screens: Kelder is
// placed on the overview at (48,24) and Zolder is not, with -1 in both coordinates. It also holds
// four alarms: Pomp and Niveau on screen 1, Los unplaced, and Verborgen placed but with
// status_tonen 0. The tests that open screen 0 find three buttons, so screen 1 here is Kelder.
// Each test builds its form through OpenAs.
class StatMapTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        // The fake clock is set before any form is built, so every timer tick in a test runs
        // against the same time.
        clock.setLocal(QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC));
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12}, {Tbl::Lokatie::Naam, "Gemaal"}});
        site.Insert<Tbl::maps>(
            {{Tbl::maps::naam, "Kelder"}, {Tbl::maps::nivo, 1}, {Tbl::maps::x, 48}, {Tbl::maps::y, 24}});
        site.Insert<Tbl::maps>(
            {{Tbl::maps::naam, "Zolder"}, {Tbl::maps::nivo, 1}, {Tbl::maps::x, -1}, {Tbl::maps::y, -1}});
        // These hold the AlarmSysNr the table gave each alarm, so tests can name alarms without
        // knowing how the numbers are handed out.
        pomp = AddAlarm(1, "Pomp", 1, QPoint(24, 24));
        niveau = AddAlarm(2, "Niveau", 1, QPoint(72, 24));
        los = AddAlarm(3, "Los", -1, QPoint(-1, -1));
        verborgen = AddAlarm(4, "Verborgen", 1, QPoint(96, 96), 0);
    }
    // Inserts an alarm of location 12 and reads back its AlarmSysNr from the last row in the
    // table's order. This relies on the row just inserted coming last; shown defaults to 1, and 0
    // hides the alarm from the form's alarm tree.
    int AddAlarm(int code, const char *text, int screen, QPoint at, int shown = 1)
    {
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12},
                                 {Tbl::Alarm::Alarmcode, code},
                                 {Tbl::Alarm::Omschrijving, text},
                                 {Tbl::Alarm::status_tonen, shown},
                                 {Tbl::Alarm::mapSherm, screen},
                                 {Tbl::Alarm::mapX, at.x()},
                                 {Tbl::Alarm::mapY, at.y()}});
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.open();
        t.last();
        return t.value(Tbl::Alarm::AlarmSysNr).toInt();
    }
    void AddStatus(int sysNr, int code, int statMeld)
    {
        // The OIText encodes alarm code and status, so code 1 with status 3 reads "B1-3". This
        // lets the tooltip checks tell each row apart.
        site.Insert<Tbl::statalrm>({{Tbl::statalrm::AlarmSysNr, sysNr},
                                    {Tbl::statalrm::StatMeld, statMeld},
                                    {Tbl::statalrm::StatRec, 1},
                                    {Tbl::statalrm::Locatie, 12},
                                    {Tbl::statalrm::Alarm, code},
                                    {Tbl::statalrm::OIText, QStringLiteral("B%1-%2").arg(code).arg(statMeld)}});
        // dm is null until OpenAs has run. Once a form is open, checkForChanges lets its database
        // see a row written through the site's own connection before the next timer tick.
        if (dm)
            dm->Database().checkForChanges();
    }
    // Empties every status row. It refreshes dm's view the same way, so the next tick sees no
    // status and the screen's button can go quiet.
    void ClearStatus()
    {
        TTableOf<Tbl::statalrm> t(&site.Db());
        t.open();
        t.emptyTable();
        if (dm)
            dm->Database().checkForChanges();
    }
    // Counts the status rows as the site's connection sees them. The refresh first picks up
    // deletes made by the form through dm.
    int StatusRows()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::statalrm> t(&site.Db());
        t.open();
        return t.recordCount();
    }
    // Rights are set before the form is constructed because the edit buttons' visibility follows
    // the rights at construction. The first test rebuilds the form to see that change.
    void OpenAs(quint32 rights)
    {
        Open();
        dm->Operator().number = 2;
        dm->Operator().rights = rights;
        form = std::make_unique<TfrmStatMap>(*dm, *menu);
    }
    // Looks the alarm up by its AlarmSysNr index and returns its stored mapX and mapY, writing its
    // mapSherm through screen when one is given. A missing alarm fails the test through the
    // EXPECT, but the values are still read.
    QPoint AlarmPlace(int sysNr, int *screen = nullptr)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.setIndexFieldNames(Tbl::Alarm::AlarmSysNr);
        t.open();
        EXPECT_TRUE(t.findKey({sysNr}));
        if (screen)
            *screen = t.value(Tbl::Alarm::mapSherm).toInt();
        return {t.value(Tbl::Alarm::mapX).toInt(), t.value(Tbl::Alarm::mapY).toInt()};
    }
    // Reads a screen's stored overview position by its id, after a refresh, so drops made by the
    // form show up.
    QPoint ScreenPlace(int id)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::maps> t(&site.Db());
        t.open();
        EXPECT_TRUE(t.findKey({id}));
        return {t.value(Tbl::maps::x).toInt(), t.value(Tbl::maps::y).toInt()};
    }
    // The colour in the middle of a button as it is drawn, and of a picture of the image list.
    static QColor Drawn(QWidget *button)
    {
        // grab renders the button offscreen, so the colour can be sampled without the window being
        // shown. The middle of a grid square is where the button's picture lies.
        return button->grab().toImage().pixelColor(StatMap::kGrid / 2, StatMap::kGrid / 2);
    }
    QColor Of(StatMap::TPicture p)
    {
        // The same point sampled from the form's own picture, so a button can be matched with the
        // picture it claims to show.
        return form->Picture(p).toImage().pixelColor(StatMap::kGrid / 2, StatMap::kGrid / 2);
    }
    QStringList AskedTexts()
    {
        QStringList texts;
        // The texts of every dialog the fake dialogs recorded, in the order they were asked.
        for (const TDlgRequest &r : dialogs.Asked())
            texts << r.text;
        return texts;
    }
    QString Text(int number) { return dm->Taal().TaalTekst(number); }
    // Kelder was inserted first, and the tests take the first of the form's screen ids as its id.
    int KelderId() { return form->ScreenIds().at(0); }

    FakeClock clock;
    // Held by pointer so a test can destroy the form and build a new one under other rights.
    std::unique_ptr<TfrmStatMap> form;
    int pomp = 0, niveau = 0, los = 0, verborgen = 0;
};

TEST_F(StatMapTest, OpensOnTheOverviewWithItsScreensAndTheBarByRights)
{
    // With the viewing right alone, the edit toggle, the picture import and the screen tree stay
    // hidden. The status timer runs every 500 ms from the start.
    OpenAs(kToonPlattegr);
    EXPECT_EQ(form->windowTitle(), Text(590));
    EXPECT_TRUE(form->OverviewShown());
    EXPECT_FALSE(form->sbTerug->isEnabled());
    EXPECT_FALSE(form->sbAfbeelding->isEnabled());
    EXPECT_FALSE(form->sbBewerk->isVisibleTo(form.get()));
    EXPECT_FALSE(form->sbAfbeelding->isVisibleTo(form.get()));
    EXPECT_FALSE(form->tvScherm->isVisibleTo(form.get()));
    EXPECT_TRUE(form->tmrUpdate->isActive());
    EXPECT_EQ(form->tmrUpdate->interval(), 500);
    ASSERT_EQ(form->tvScherm->topLevelItemCount(), 2);
    EXPECT_EQ(form->tvScherm->topLevelItem(1)->text(0), QStringLiteral("Zolder"));
    // Only the placed screen has a button, a square one without caption.
    ASSERT_EQ(form->OverviewButtons().size(), 1U);
    TMapButton *kelder = form->ScreenButton(KelderId());
    ASSERT_NE(kelder, nullptr);
    EXPECT_EQ(kelder->pos(), QPoint(48, 24));
    EXPECT_EQ(kelder->size(), QSize(24, 24));
    EXPECT_EQ(kelder->toolTip(), QStringLiteral("Kelder"));
    // The alarm tree: the shown alarms only.
    EXPECT_EQ(form->AlarmSysNrs(), (std::vector<int>{pomp, niveau, los}));

    // The old form is destroyed before the new one is built with the edit right. The rebuilt form
    // then shows the edit buttons it would not show before.
    form.reset();
    dm->Operator().rights = kToonPlattegr | kEditPlattegr;
    form = std::make_unique<TfrmStatMap>(*dm, *menu);
    EXPECT_TRUE(form->sbBewerk->isVisibleTo(form.get()));
    EXPECT_TRUE(form->sbAfbeelding->isVisibleTo(form.get()));
}

TEST_F(StatMapTest, AnEmptyTableOfScreensShowsTheScreenNieuw)
{
    {
        TTableOf<Tbl::maps> t(&site.Db());
        t.open();
        t.emptyTable();
    }
    // With no screen rows the tree still offers one screen, named "nieuw", but nothing is placed
    // on the overview.
    OpenAs(kToonPlattegr);
    ASSERT_EQ(form->tvScherm->topLevelItemCount(), 1);
    EXPECT_EQ(form->tvScherm->topLevelItem(0)->text(0), QStringLiteral("nieuw"));
    EXPECT_TRUE(form->OverviewButtons().empty());
}

TEST_F(StatMapTest, TheOverviewButtonShowsTheLowestStatusOfItsScreenAndBlinksForStatusOne)
{
    // The loop checks the five pictures pairwise for different centre colours. After that, a
    // sampled colour names exactly one picture.
    OpenAs(kToonPlattegr);
    // The five pictures are told apart by their colour.
    for (int a = 0; a < StatMap::kPictureCount; ++a)
        for (int b = a + 1; b < StatMap::kPictureCount; ++b)
            EXPECT_NE(Of(StatMap::TPicture(a)), Of(StatMap::TPicture(b))) << a << " " << b;
    using P = StatMap::TPicture;
    // The lowest status on the screen wins, and status 4 counts as none. For example, rows 3 and 1
    // blink, rows 4 and 2 show status 2, row 4 alone stays quiet, and rows 2, 3, 3 show status 2.
    const struct {
        std::vector<std::pair<int, int>> rows; // alarm code, status
        P first, second; // two ticks in a row
    } cases[] = {
        {{}, P::kQuiet, P::kQuiet},           {{{1, 3}, {2, 1}}, P::kBlinkOn, P::kBlinkOff},
        {{{1, 3}}, P::kStatus3, P::kStatus3}, {{{1, 4}, {2, 2}}, P::kStatus2, P::kStatus2},
        {{{1, 4}}, P::kQuiet, P::kQuiet},     {{{1, 2}, {1, 3}, {2, 3}}, P::kStatus2, P::kStatus2},
    };
    TMapButton *kelder = form->ScreenButton(KelderId());
    ASSERT_NE(kelder, nullptr);
    for (const auto &c : cases) {
        ClearStatus();
        for (const auto &[code, status] : c.rows)
            AddStatus(code == 1 ? pomp : niveau, code, status);
        // Each case needs two ticks, because a blink only shows as a change between consecutive
        // ticks.
        ASSERT_TRUE(FireTimer(*form->tmrUpdate));
        const P first = kelder->PictureShown();
        const QColor firstDrawn = Drawn(kelder);
        ASSERT_TRUE(FireTimer(*form->tmrUpdate));
        const P second = kelder->PictureShown();
        // The phase is the form's own: what matters is that the pair alternates.
        if (c.first == P::kBlinkOn) {
            EXPECT_NE(first, second);
            EXPECT_TRUE(first == P::kBlinkOn || first == P::kBlinkOff);
            EXPECT_TRUE(second == P::kBlinkOn || second == P::kBlinkOff);
            EXPECT_NE(firstDrawn, Drawn(kelder));
        } else {
            EXPECT_EQ(first, c.first) << c.rows.size();
            EXPECT_EQ(second, c.second);
        }
        // The painted button must match the picture the button reports, not only its state.
        EXPECT_EQ(Drawn(kelder), Of(second));
    }
}

TEST_F(StatMapTest, AScreenShowsItsAlarmsAtTheNextTickWithTheirStatusAndHints)
{
    AddStatus(pomp, 1, 3);
    AddStatus(pomp, 1, 2);
    OpenAs(kToonPlattegr);
    // Alarm buttons start hidden and only appear at the next tick. Calling the timer slot directly
    // stands in for that tick.
    form->OpenScreen(0);
    EXPECT_FALSE(form->OverviewShown());
    EXPECT_TRUE(form->sbTerug->isEnabled());
    ASSERT_EQ(form->ScreenButtons().size(), 3U); // the hidden one still shows when placed
    TMapButton *p = form->AlarmButton(pomp);
    TMapButton *n = form->AlarmButton(niveau);
    ASSERT_TRUE(p && n);
    EXPECT_FALSE(p->isVisibleTo(form.get()));
    EXPECT_EQ(p->pos(), QPoint(24, 24));
    EXPECT_EQ(p->toolTip(), QStringLiteral("Gemaal - Pomp"));

    // Pomp has rows with status 3 and 2, so it shows status 2, and its tooltip joins the OIText of
    // its rows with CRLF in row order. Niveau has no row, so it is disabled and its tooltip is its
    // description alone.
    form->tmrUpdateTimer();
    EXPECT_TRUE(p->isVisibleTo(form.get()));
    EXPECT_TRUE(p->isEnabled());
    EXPECT_EQ(p->PictureShown(), StatMap::kStatus2);
    EXPECT_EQ(Drawn(p), Of(StatMap::kStatus2));
    EXPECT_EQ(p->toolTip(), QStringLiteral("B1-3\r\nB1-2"));
    EXPECT_TRUE(n->isVisibleTo(form.get()));
    EXPECT_FALSE(n->isEnabled());
    EXPECT_EQ(n->toolTip(), QStringLiteral("Niveau"));
    EXPECT_TRUE(form->AlarmButton(verborgen)->isVisibleTo(form.get()));

    form->sbTerugClick();
    EXPECT_TRUE(form->OverviewShown());
    EXPECT_FALSE(form->sbTerug->isEnabled());
}

TEST_F(StatMapTest, LabelsWidenTheButtonsAndCaptionThem)
{
    OpenAs(kToonPlattegr);
    form->OpenScreen(0);
    // Labels widen each button to five grid widths, 120 by 24, and caption it with the alarm's
    // description. Overview buttons widen the same way, and a second click restores the square.
    form->sbLabelsClick();
    EXPECT_TRUE(form->LabelsShown());
    EXPECT_EQ(form->AlarmButton(pomp)->size(), QSize(120, 24));
    EXPECT_EQ(form->AlarmButton(pomp)->text(), QStringLiteral("Pomp"));
    EXPECT_EQ(form->ScreenButton(KelderId())->size(), QSize(120, 24));
    form->sbLabelsClick();
    EXPECT_EQ(form->AlarmButton(pomp)->size(), QSize(24, 24));
}

TEST_F(StatMapTest, AClickResetsAFinishedAlarmWithTheRightAndAsksFirst)
{
    AddStatus(pomp, 1, 3);
    AddStatus(niveau, 2, 1);
    // The reset right lets a click reset an alarm, but only after a question. A status-1 alarm is
    // still running and gets message 430 with no question.
    OpenAs(kToonPlattegr | kResetStat);
    form->OpenScreen(0);
    form->tmrUpdateTimer();

    // Status 1 is still running: only the message.
    form->ScreenButtonClick(niveau);
    EXPECT_EQ(AskedTexts(), QStringList{Text(430)});
    EXPECT_EQ(StatusRows(), 2);

    dialogs.ClearAsked();
    // A cancelled question leaves both rows. With OK, Pomp's status-3 row is deleted and its
    // button is disabled as having no status.
    dialogs.AnswerButton(TDlgButton::Cancel);
    form->AlarmButton(pomp)->click();
    EXPECT_EQ(AskedTexts(), QStringList{Text(427)});
    EXPECT_EQ(StatusRows(), 2);

    dialogs.AnswerButton(TDlgButton::OK);
    form->AlarmButton(pomp)->click();
    EXPECT_EQ(StatusRows(), 1);
    EXPECT_FALSE(form->AlarmButton(pomp)->isEnabled());
}

TEST_F(StatMapTest, AResetOrADisablingUnderAnotherProgramsLockIsToldAndLeavesEveryRow)
{
    AddStatus(pomp, 1, 3);
    AddStatus(niveau, 2, 4);
    OpenAs(kToonPlattegr | kResetStat | kLokaties);
    // A busy timeout of 0 makes writes under the held lock fail at once instead of waiting for the
    // lock.
    dm->Database().setBusyTimeout(0);
    form->OpenScreen(0);
    form->tmrUpdateTimer();
    const QString locked = dm->Taal().StoreError(EDBEngineError(DbErr::locked, QString()));
    {
        // Another connection holds the write lock for the whole block. Each action asks its
        // question first and then reports the locked error, with the same text for a single reset
        // and for resetting all.
        HeldWriteLock other(site.DataDir());
        ASSERT_TRUE(other.Held());
        dialogs.AnswerButton(TDlgButton::OK);
        form->ScreenButtonClick(pomp);
        EXPECT_EQ(AskedTexts(), (QStringList{Text(427), locked}));
        dialogs.ClearAsked();
        dialogs.AnswerButton(TDlgButton::OK);
        form->sbResetClick();
        EXPECT_EQ(AskedTexts(), (QStringList{Text(464), locked}));
        dialogs.ClearAsked();
        // The dialog opens on the alarm it reads; its press is refused and told.
        dialogs.AnswerDialog([](QDialog *d) {
            auto *disable = qobject_cast<TfrmDisableAlarm *>(d);
            if (!disable)
                return int(QDialog::Rejected);
            disable->btnUitschakelenClick();
            return int(QDialog::Accepted);
        });
        form->ScreenButtonRightClick(pomp);
        EXPECT_EQ(AskedTexts(), (QStringList{QStringLiteral("TfrmDisableAlarm"), locked}));
    }
    // No row was removed under the lock, and the status timer kept running.
    EXPECT_EQ(StatusRows(), 2);
    EXPECT_TRUE(form->tmrUpdate->isActive());
    // Once the lock is gone the same click goes through.
    dialogs.AnswerButton(TDlgButton::OK);
    form->ScreenButtonClick(pomp);
    EXPECT_EQ(StatusRows(), 1);
}

TEST_F(StatMapTest, WithoutTheResetRightTheLoginComesAndThenTheRefusal)
{
    AddStatus(pomp, 1, 3);
    OpenAs(kToonPlattegr);
    form->OpenScreen(0);
    form->tmrUpdateTimer();
    // Without the reset right a login is asked for. Cancelling it leads to refusal 429, and the
    // row stays.
    dialogs.AnswerDialog(int(QDialog::Rejected)); // the login is cancelled
    form->ScreenButtonClick(pomp);
    ASSERT_GE(dialogs.Asked().size(), 1);
    EXPECT_EQ(AskedTexts().last(), Text(429));
    EXPECT_EQ(StatusRows(), 1);
}

TEST_F(StatMapTest, ResetAllTakesTheFinishedRowsAndTheOverviewGoesQuiet)
{
    // Of the rows with status 3, 4 and 2, resetting all leaves only the status-2 row. So Kelder's
    // button still shows status 2 afterwards.
    AddStatus(pomp, 1, 3);
    AddStatus(niveau, 2, 4);
    AddStatus(niveau, 2, 2);
    OpenAs(kToonPlattegr | kResetStat);
    form->tmrUpdateTimer();
    TMapButton *kelder = form->ScreenButton(KelderId());
    EXPECT_EQ(kelder->PictureShown(), StatMap::kStatus2);

    dialogs.AnswerButton(TDlgButton::OK);
    form->sbResetClick();
    EXPECT_EQ(AskedTexts(), QStringList{Text(464)});
    EXPECT_EQ(StatusRows(), 1);
    EXPECT_TRUE(form->tmrUpdate->isActive());
    EXPECT_EQ(kelder->PictureShown(), StatMap::kStatus2);

    // The last alarm of the screen reset: the overview button is quiet again.
    ClearStatus();
    form->tmrUpdateTimer();
    EXPECT_EQ(kelder->PictureShown(), StatMap::kQuiet);
    EXPECT_EQ(Drawn(kelder), Of(StatMap::kQuiet));
}

TEST_F(StatMapTest, EditingNeedsItsRightAndStopsTheStatus)
{
    OpenAs(kToonPlattegr);
    // Without the edit right, a rejected login leads to message 591, and edit mode stays off.
    dialogs.AnswerDialog(int(QDialog::Rejected));
    form->sbBewerkClick();
    EXPECT_FALSE(form->EditMode());
    EXPECT_EQ(AskedTexts().last(), Text(591));

    dm->Operator().rights = kToonPlattegr | kEditPlattegr;
    // Edit mode stops the status timer, shows the screen tree, enables the picture import and
    // disables reset. Leaving it reverses each of these.
    form->sbBewerkClick();
    EXPECT_TRUE(form->EditMode());
    EXPECT_FALSE(form->tmrUpdate->isActive());
    EXPECT_TRUE(form->tvScherm->isVisibleTo(form.get()));
    EXPECT_TRUE(form->sbAfbeelding->isEnabled());
    EXPECT_FALSE(form->sbReset->isEnabled());
    form->sbBewerkClick();
    EXPECT_FALSE(form->EditMode());
    EXPECT_TRUE(form->tmrUpdate->isActive());
    EXPECT_FALSE(form->sbAfbeelding->isEnabled());
    EXPECT_TRUE(form->sbReset->isEnabled());
}

// A screen reader switches the edit box and the labels without a click: the form follows each as
// it does a click, and a switch refused for want of the right springs back.
TEST_F(StatMapTest, TheSwitchesFollowAScreenReadersToggle)
{
    OpenAs(kToonPlattegr);
    // A toggle refused for want of the right must leave the button unchecked, so the box does not
    // claim a state the form never took.
    dialogs.AnswerDialog(int(QDialog::Rejected));
    ASSERT_TRUE(ReaderActions::Toggle(form->sbBewerk));
    EXPECT_FALSE(form->EditMode());
    EXPECT_FALSE(form->sbBewerk->isChecked());
    EXPECT_EQ(AskedTexts().last(), Text(591));

    dm->Operator().rights = kToonPlattegr | kEditPlattegr;
    ASSERT_TRUE(ReaderActions::Toggle(form->sbBewerk));
    EXPECT_TRUE(form->EditMode());
    EXPECT_TRUE(form->sbBewerk->isChecked());
    EXPECT_FALSE(form->tmrUpdate->isActive());
    EXPECT_TRUE(form->tvScherm->isVisibleTo(form.get()));
    EXPECT_TRUE(form->sbAfbeelding->isEnabled());
    EXPECT_FALSE(form->sbReset->isEnabled());
    ASSERT_TRUE(ReaderActions::Toggle(form->sbBewerk));
    EXPECT_FALSE(form->EditMode());
    EXPECT_TRUE(form->tmrUpdate->isActive());
    EXPECT_TRUE(form->sbReset->isEnabled());

    form->OpenScreen(0);
    ASSERT_TRUE(ReaderActions::Toggle(form->sbLabels));
    EXPECT_TRUE(form->LabelsShown());
    EXPECT_TRUE(form->sbLabels->isChecked());
    EXPECT_EQ(form->AlarmButton(pomp)->size(), QSize(120, 24));
    ASSERT_TRUE(ReaderActions::Toggle(form->sbLabels));
    EXPECT_FALSE(form->LabelsShown());
    EXPECT_EQ(form->AlarmButton(pomp)->size(), QSize(24, 24));
}

TEST_F(StatMapTest, DropsSnapToTheGridStackOnATakenSpotAndAreStored)
{
    // Every drop below is made in edit mode on Zolder, which starts empty.
    OpenAs(kAll);
    form->sbBewerkClick();
    form->OpenScreen(1); // Zolder, empty
    const int zolder = form->CurrentScreenId();
    const struct {
        QPoint drop, stored;
    } cases[] = {{{35, 13}, {24, 24}}, {{11, 11}, {0, 0}}, {{-30, 200}, {0, 192}}, {{30, 30}, {24, 48}}};
    // Each drop places the next alarm; the last lands where the first stands and moves down.
    const int alarms[] = {pomp, niveau, los, verborgen};
    for (size_t i = 0; i < std::size(cases); ++i) {
        form->DropAlarmNode(alarms[i], cases[i].drop);
        int screen = 0;
        EXPECT_EQ(AlarmPlace(alarms[i], &screen), cases[i].stored) << i;
        EXPECT_EQ(screen, zolder);
        ASSERT_NE(form->AlarmButton(alarms[i]), nullptr);
        EXPECT_EQ(form->AlarmButton(alarms[i])->pos(), cases[i].stored);
    }
    // A button moved onto another one stacks below it too.
    form->DropButton(form->AlarmButton(pomp), QPoint(2, 190));
    EXPECT_EQ(AlarmPlace(pomp), QPoint(0, 216));
    // Off the picture onto a tree: the alarm is no longer placed.
    form->DropButtonOnTree(form->AlarmButton(niveau));
    int screen = 0;
    EXPECT_EQ(AlarmPlace(niveau, &screen), QPoint(-1, -1));
    EXPECT_EQ(screen, -1);
    DrainEvents();
    EXPECT_EQ(form->AlarmButton(niveau), nullptr);

    // The screens on the overview likewise.
    form->sbTerugClick();
    const int zolderPos = 1;
    // The drop at (50,20) snaps to (48,24), which is Kelder's spot, so Zolder is stored one step
    // lower at (48,48).
    form->DropScreenNode(zolderPos, QPoint(50, 20)); // onto Kelder's spot: one down
    EXPECT_EQ(ScreenPlace(zolder), QPoint(48, 48));
    form->DropButtonOnTree(form->ScreenButton(KelderId()));
    EXPECT_EQ(ScreenPlace(KelderId()), QPoint(-1, -1));
}

TEST_F(StatMapTest, AnAlarmNodeDroppedOnTheScreenPictureIsPlaced)
{
    OpenAs(kAll);
    form->sbBewerkClick();
    form->OpenScreen(1);
    QMimeData mime;
    // The drag payload is the alarm's AlarmSysNr as decimal text under the form's own mime type.
    mime.setData(QString::fromLatin1(StatMap::kAlarmMime), QByteArray::number(los));
    QDragEnterEvent enter(QPoint(60, 60), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->ScreenPicture(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(60, 60), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->ScreenPicture(), &drop);
    EXPECT_EQ(AlarmPlace(los), QPoint(48, 48));
    // Outside edit mode the picture takes no drop.
    form->sbBewerkClick();
    QDragEnterEvent refused(QPoint(60, 60), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->ScreenPicture(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(StatMapTest, TheScreenMenuAddsRenamesAndDeletesScreens)
{
    OpenAs(kAll);
    form->sbBewerkClick();
    // With no current item, rename and delete are disabled. The add selects its new item, which
    // enables rename.
    form->tvScherm->setCurrentItem(nullptr);
    EXPECT_FALSE(form->miEdit->isEnabled());
    EXPECT_FALSE(form->miDelete->isEnabled());
    form->miAddClick();
    ASSERT_EQ(form->tvScherm->topLevelItemCount(), 3);
    QTreeWidgetItem *added = form->tvScherm->currentItem();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->text(0), QStringLiteral("nieuw"));
    EXPECT_TRUE(form->miEdit->isEnabled());
    // The editor opened by the add stores the name typed.
    added->setText(0, QStringLiteral("Hal"));
    const int id = form->ScreenIds().back();
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::maps> t(&site.Db());
        t.open();
        ASSERT_TRUE(t.findKey({id}));
        EXPECT_EQ(t.value(Tbl::maps::naam).toString(), QStringLiteral("Hal"));
    }
    // A name is not stored unless a rename started it.
    added->setText(0, QStringLiteral("Zomaar"));
    EXPECT_FALSE(added->flags() & Qt::ItemIsEditable);

    form->tvScherm->setCurrentItem(form->tvScherm->topLevelItem(0));
    // Deleting Kelder removes its overview button but leaves its alarms' mapSherm as it was.
    form->miDeleteClick();
    EXPECT_EQ(form->tvScherm->topLevelItemCount(), 2);
    EXPECT_EQ(form->ScreenButton(KelderId()), nullptr);
    int screen = 0;
    AlarmPlace(pomp, &screen);
    EXPECT_NE(screen, -1); // its alarms keep their values
}

TEST_F(StatMapTest, WithoutAPictureTheAreaIsItsScrollBoxOnceShownAndFollowsItsResize)
{
    OpenAs(kToonPlattegr);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The picture sits in the scroll area's viewport, two parents up. If no scroll area is found,
    // the size is empty and the size checks fail.
    const auto box = [&](QWidget *picture) {
        auto *scroll = qobject_cast<QScrollArea *>(picture->parentWidget()->parentWidget());
        return scroll ? scroll->viewport()->size() : QSize();
    };
    const auto expectFills = [&](QWidget *picture, const char *what) {
        SCOPED_TRACE(what);
        QApplication::processEvents();
        const QSize size = box(picture);
        // Far more than a button's room: the box of a form shown at its size.
        EXPECT_GT(size.width(), 300);
        EXPECT_GT(size.height(), 200);
        EXPECT_EQ(picture->size(), size);
    };
    expectFills(form->OverviewPicture(), "overview");
    TMapButton *kelder = form->ScreenButton(KelderId());
    ASSERT_NE(kelder, nullptr);
    EXPECT_FALSE(kelder->visibleRegion().isEmpty());
    form->OpenScreen(0);
    expectFills(form->ScreenPicture(), "screen");
    form->tmrUpdateTimer();
    TMapButton *button = form->AlarmButton(niveau);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->visibleRegion().isEmpty());
    // The state is set to normal first so the resize can take effect on a maximised window. The
    // picture must then follow the new viewport size.
    form->setWindowState(Qt::WindowNoState);
    form->resize(form->width() - 100, form->height() - 100);
    expectFills(form->ScreenPicture(), "screen after a resize");
}

TEST_F(StatMapTest, APictureIsImportedAndShownOrRefusedForAnUnknownFormat)
{
    OpenAs(kAll);
    form->sbBewerkClick();
    QTemporaryDir outside;
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    // The extension is mixed case on purpose. The import accepts it and stores the file in the
    // image folder as default.JPG.
    ASSERT_TRUE(image.save(outside.filePath(QStringLiteral("plan.Jpg")), "JPG"));
    dialogs.AnswerFile(outside.filePath(QStringLiteral("plan.Jpg")));
    form->sbAfbeeldingClick();
    EXPECT_TRUE(QFile::exists(QDir(dm->ImgFolder()).filePath(QStringLiteral("default.JPG"))));
    // The overview picture takes the imported image's own size of 240 by 120.
    EXPECT_EQ(form->OverviewPicture()->size(), QSize(240, 120));

    // An empty file named .gif cannot be read as a picture and is refused with the form's
    // unknown-format message.
    QFile other(outside.filePath(QStringLiteral("plan.gif")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    dialogs.ClearAsked();
    dialogs.AnswerFile(other.fileName());
    form->sbAfbeeldingClick();
    EXPECT_TRUE(AskedTexts().contains(QStringLiteral("Onbekend bestandsformaat")));
}

} // namespace
