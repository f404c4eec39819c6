// The NuDam module status: the layout of each model, the descriptions beside the inputs, the LEDs
// following LDD on each tick (drawn offscreen and sampled), and a location without a module.
#include "LanFrm.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "HeldWriteLock.h"
#include "TimerDriver.h"
#include "widgets/Tbuttonled.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QSqlQuery>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

class LanFormTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddLocation(10, "Aanvoer");
        AddLocation(20, "Bemaling");
        AddLocation(30, "Centrale");
        AddLocation(40, "Depot");
        AddModule(10, 6052, 5);
        AddModule(20, 6053, 0);
        AddModule(40, 4017, 3);
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 10}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Pomp"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 10}, {Tbl::Alarm::Alarmcode, 3}, {Tbl::Alarm::Omschrijving, "Deur"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 10}, {Tbl::Alarm::Alarmcode, 9}, {Tbl::Alarm::Omschrijving, "Buiten"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 20}, {Tbl::Alarm::Alarmcode, 16}, {Tbl::Alarm::Omschrijving, "Laatste"}});
    }
    void AddLocation(int code, const char *name)
    {
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, code}, {Tbl::Lokatie::Naam, name}});
    }
    void AddModule(int location, int model, qint64 ldd)
    {
        site.Insert<Tbl::ND_Mod>({{Tbl::ND_Mod::Locationcode, location},
                                  {Tbl::ND_Mod::Address, location},
                                  {Tbl::ND_Mod::Model, model},
                                  {Tbl::ND_Mod::LDD, ldd}});
    }
    // KuvLocal writes a new LDD.
    void SetLdd(int location, qint64 ldd)
    {
        TTableOf<Tbl::ND_Mod> t(&site.Db());
        t.open();
        ASSERT_TRUE(t.findKey({location}));
        t.edit();
        t.setValue(Tbl::ND_Mod::LDD, ldd);
        t.post();
        dm->Database().checkForChanges();
    }
    void OpenForm()
    {
        Open();
        form = std::make_unique<TfrmLan>(*dm);
        form->resize(400, 600);
        form->FormShow();
    }
    void Pick(int location) { form->dbluLocOmsClick(form->dbluLocOms->findData(location)); }
    QString Row(int row) { return form->strgAlarms->item(row, 0) ? form->strgAlarms->item(row, 0)->text() : QString(); }
    // The colour drawn in the middle of an LED.
    static QColor Drawn(TmButton *led)
    {
        const QRect r = LedRect(led->size(), led->Position(), led->FromBorder(), led->LedRadius());
        return led->grab().toImage().pixelColor(r.center());
    }
    int VisibleLeds()
    {
        int n = 0;
        for (int i = 1; i <= 17; ++i)
            n += form->Led(i)->isVisibleTo(form.get()) ? 1 : 0;
        return n;
    }

    std::unique_ptr<TfrmLan> form;
};

TEST_F(LanFormTest, EachModelShowsItsInputsWithTheDescriptionsBesideThem)
{
    OpenForm();
    EXPECT_EQ(form->windowTitle(), dm->Taal().TaalTekst(365));
    ASSERT_EQ(form->CurrentLocation(), 10);
    EXPECT_EQ(form->InputsShown(), 8);
    EXPECT_EQ(VisibleLeds(), 8);
    EXPECT_EQ(form->strgAlarms->rowCount(), 10);
    EXPECT_EQ(Row(0), QStringLiteral("Pomp"));
    EXPECT_EQ(Row(1), QString()); // an input without an alarm definition
    EXPECT_EQ(Row(2), QStringLiteral("Deur"));
    EXPECT_EQ(Row(8), QString()); // code 9 is beyond the module's inputs
    // Every light has a name, also the one of an input without an alarm.
    EXPECT_EQ(form->Led(1)->accessibleName(), QStringLiteral("Ingang 1: Pomp"));
    EXPECT_EQ(form->Led(2)->accessibleName(), QStringLiteral("Ingang 2"));
    EXPECT_EQ(form->Led(1)->pos(), QPoint(10, 10));
    EXPECT_EQ(form->Led(3)->pos(), QPoint(10, 42));

    Pick(20);
    EXPECT_EQ(form->InputsShown(), 16);
    EXPECT_EQ(VisibleLeds(), 16);
    EXPECT_EQ(form->strgAlarms->rowCount(), 18);
    EXPECT_EQ(Row(15), QStringLiteral("Laatste"));
    EXPECT_EQ(Row(0), QString());
    EXPECT_FALSE(form->Led(17)->isVisibleTo(form.get()));

    // An unknown model: no layout, no descriptions, no LEDs, no status line.
    Pick(40);
    EXPECT_EQ(form->InputsShown(), 0);
    EXPECT_EQ(VisibleLeds(), 0);
    EXPECT_FALSE(form->lblStatus->isVisibleTo(form.get()));
}

TEST_F(LanFormTest, TheLedsFollowLddOnEveryTick)
{
    OpenForm();
    const struct {
        qint64 ldd;
        std::vector<int> lit;
    } cases[] = {{5, {1, 3}},        {0, {}},
                 {0x80, {8}},        {0x1FFFF, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
                 {0x10001, {1, 17}}, {-131072, {}}}; // the last: bits 18 to 32 only
    for (const auto &c : cases) {
        SetLdd(10, c.ldd);
        ASSERT_TRUE(FireTimer(*form->tmrRefresh));
        for (int i = 1; i <= 17; ++i) {
            const bool lit = std::find(c.lit.begin(), c.lit.end(), i) != c.lit.end();
            EXPECT_EQ(form->Led(i)->State(), lit) << "LDD " << c.ldd << " LED " << i;
            if (i <= form->InputsShown()) {
                EXPECT_EQ(Drawn(form->Led(i)), lit ? QColor(Qt::red) : QColor(Qt::green)) << c.ldd << " " << i;
            }
        }
    }
    EXPECT_TRUE(form->tmrRefresh->isActive());
    EXPECT_EQ(form->tmrRefresh->interval(), 500);
}

TEST_F(LanFormTest, ALocationWithoutAModuleStopsTheRefreshUntilOneWithAModuleIsPicked)
{
    OpenForm();
    SetLdd(10, 5);
    form->RefreshTimer();
    Pick(30);
    EXPECT_EQ(VisibleLeds(), 0);
    EXPECT_TRUE(form->tmrRefresh->isActive());
    form->RefreshTimer();
    EXPECT_FALSE(form->tmrRefresh->isActive());
    EXPECT_EQ(form->lblStatus->text(), dm->Taal().TaalTekst(369));
    for (int i = 1; i <= 17; ++i)
        EXPECT_FALSE(form->Led(i)->State()) << i;

    Pick(10);
    EXPECT_TRUE(form->tmrRefresh->isActive());
    EXPECT_TRUE(form->lblStatus->text().isEmpty());
    form->RefreshTimer();
    EXPECT_TRUE(form->Led(1)->State());
    EXPECT_TRUE(form->Led(3)->State());
}

TEST_F(LanFormTest, TheLegendAndTheIdleLogout)
{
    OpenForm();
    EXPECT_FALSE(form->ledQuiet->State());
    EXPECT_TRUE(form->ledActive->State());
    EXPECT_FALSE(form->ledQuiet->isEnabled());
    EXPECT_EQ(Drawn(form->ledActive), QColor(Qt::red));
    EXPECT_EQ(Drawn(form->ledQuiet), QColor(Qt::green));
    EXPECT_TRUE(form->CloseForIdleLogout());
    EXPECT_FALSE(form->tmrRefresh->isActive());
    EXPECT_FALSE(dm->tblNudam->active());
}

// A location another program deleted after the chooser was filled: choosing it is said, the chooser
// then lists what is there, and no other location's inputs are shown in its place.
TEST_F(LanFormTest, ALocationAnotherProgramDeletedIsSaidAndNoOtherShown)
{
    OpenForm();
    ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(QStringLiteral("DELETE FROM Lokatie WHERE Lokatiecode = 20")));
    dm->Database().checkForChanges(); // as a turn of the event loop lets the console see it
    const int index = form->dbluLocOms->findData(20);
    ASSERT_GE(index, 0);
    EXPECT_NO_THROW(form->dbluLocOmsClick(index));
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().first().text, dm->Taal().TaalTekst(TextNr::kRowGone));
    EXPECT_EQ(form->dbluLocOms->findData(20), -1);
    EXPECT_EQ(form->dbluLocOms->count(), 3);
    EXPECT_EQ(form->CurrentLocation(), -1);
    EXPECT_EQ(form->InputsShown(), 0);
    EXPECT_EQ(VisibleLeds(), 0);
    EXPECT_TRUE(form->dbeNaam->text().isEmpty());
    EXPECT_FALSE(form->tmrRefresh->isActive());
}

// Another program's write lock does not stop the status view: it only reads, each tick by the
// location's code, and goes on without a word.
TEST_F(LanFormTest, TheLedsFollowLddWhileAnotherProgramHoldsTheWriteLock)
{
    OpenForm();
    dm->Database().setBusyTimeout(0);
    SetLdd(10, 4);
    HeldWriteLock lock(site.DataDir());
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(FireTimer(*form->tmrRefresh));
    EXPECT_TRUE(dialogs.Asked().isEmpty());
    EXPECT_TRUE(form->Led(3)->State());
    EXPECT_FALSE(form->Led(1)->State());
    EXPECT_TRUE(form->tmrRefresh->isActive());
}

} // namespace
