// What the module grid and the window "Inputs" read and write: the calculated address, the master
// filter, the choice of a location, the gauge and the input names.
#include "InputView.h"
#include "ModuleView.h"
#include "SchemaTables.h"

#include <gtest/gtest.h>

namespace {

using Mod = Tbl::ND_Mod;
using In = Tbl::ND_Input;

// One address with its group letter and the text the grid is expected to show.
struct TModMatrixCase {
    int address;
    const char *matrix;
    const char *shown;
};

// With a letter and four digits, 1205 reads as node 12 (the first two digits) beside E. With three
// digits, 301 gives node 3, padded to "03". No letter, or any other digit count (45 with B), shows
// the bare address.
TEST(ModuleView, TheCalculatedAddressShowsTheDuplineNodeBesideItsGroupLetter)
{
    const TModMatrixCase cases[] = {
        {1205, "E", "E-12"}, // group 5 of node 12
        {301, "A", "A-03"}, // group 1 of node 3
        {1716, "P", "P-17"}, {7, "", "7"}, // NuDam: the address
        {255, "", "255"},    {45, "B", "45"}, // neither three nor four digits: the address
    };
    for (const TModMatrixCase &c : cases)
        EXPECT_EQ(TModuleView::ModMatrix(c.address, QString::fromLatin1(c.matrix)), QString::fromLatin1(c.shown))
            << c.address << " " << c.matrix;
}

// Entry n covers (n+1)*100 to (n+2)*100, so entry 2 gives 300..400, and no entry (-1) gives
// 0..100. The filter excludes both ends.
TEST(ModuleView, EachMasterEntryShowsItsOwnHundredAndNoEntryTheFirst)
{
    EXPECT_EQ(TModuleView::MasterRange(-1), (TModuleView::TRange{0, 100}));
    EXPECT_EQ(TModuleView::MasterRange(0), (TModuleView::TRange{100, 200}));
    EXPECT_EQ(TModuleView::MasterRange(2), (TModuleView::TRange{300, 400}));
    EXPECT_EQ(TModuleView::MasterRange(15), (TModuleView::TRange{1600, 1700}));
    EXPECT_EQ(TModuleView::MasterFilter(2).Text(), R"("Address" > 300 and "Address" < 400)");
}

class ModuleViewDb : public ::testing::Test {
protected:
    // The matrix is stored as null when empty. Model 6052 and Data 5 are fixed fill values.
    void Module(int location, int address, const QString &matrix = {}, int model = 6052)
    {
        InsertRow<Mod>(db.Db(),
                       {{Mod::Locationcode, location},
                        {Mod::Address, address},
                        {Mod::Matrix, matrix.isEmpty() ? QVariant() : QVariant(matrix)},
                        {Mod::Model, model},
                        {Mod::Data, 5}});
    }
    // Finds the module by its address and returns the location code stored with it.
    int LocationOf(int address)
    {
        TTableOf<Mod> t(&db.Db());
        t.open();
        EXPECT_TRUE(t.locate(Mod::Address, {address}));
        return t.fieldByName(Mod::Locationcode).asInteger();
    }
    TempDatabase db;
};

TEST_F(ModuleViewDb, TheFilterShowsOneMastersGroupsInAddressOrder)
{
    // Every module's location code equals its address. Only addresses above 99 get group letter A.
    for (int address : {1205, 399, 300, 7, 301, 400, 350})
        Module(address, address, address > 99 ? QStringLiteral("A") : QString());
    InsertRow<Tbl::Lokatie>(db.Db(), {{Tbl::Lokatie::Lokatiecode, 301}, {Tbl::Lokatie::Naam, "Gemaal"}});
    TModuleView view(db.Db());
    view.SetFilter(true, 2);
    view.Read();
    QStringList shown;
    for (const TModuleRow &r : view.Rows())
        shown << r.modmatrix + QLatin1Char('/') + r.lokName;
    // Master 2 shows 301, 350 and 399 in address order; 300 and 400 fall on the excluded ends.
    // Only location 301 has a Lokatie row, so the other two show an empty name.
    EXPECT_EQ(shown, (QStringList{"A-03/Gemaal", "A-03/", "A-03/"}));
    EXPECT_EQ(view.Rows().front().address, 301);
    EXPECT_EQ(view.Rows().back().address, 399);

    view.SetFilter(true, -1);
    view.Read();
    ASSERT_EQ(view.Rows().size(), 1u);
    EXPECT_EQ(view.Rows().front().address, 7);

    view.SetFilter(false, 2);
    view.Read();
    EXPECT_EQ(view.Rows().size(), 7u) << "NuDam shows every module";
}

// AssignLocation refuses a location that another module already holds and changes nothing. It
// throws EDBEngineError when no module has the location given as the first argument.
TEST_F(ModuleViewDb, ALocationBelongsToOneModuleOnly)
{
    Module(7, 7);
    Module(8, 8);
    TModuleView view(db.Db());
    EXPECT_FALSE(view.AssignLocation(7, 8)) << "location 8 is the other module's";
    EXPECT_EQ(LocationOf(7), 7);
    EXPECT_EQ(LocationOf(8), 8);
    EXPECT_TRUE(view.AssignLocation(7, 12));
    EXPECT_EQ(LocationOf(7), 12);
    EXPECT_THROW(view.AssignLocation(99, 13), EDBEngineError) << "no module has location 99";
}

// Read returns true when the rows differ from the last read, and false when a re-read finds them
// unchanged.
TEST_F(ModuleViewDb, ReadTellsWhetherTheRowsChanged)
{
    Module(7, 7);
    TModuleView view(db.Db());
    EXPECT_TRUE(view.Read());
    EXPECT_FALSE(view.Read());
    Module(8, 8);
    EXPECT_TRUE(view.Read());
    EXPECT_EQ(view.Rows().size(), 2u);
}

struct TGaugeCase {
    QVariant lower, upper, value;
    int part;
};

TEST(InputView, TheGaugeShowsTheValueInTheRawRange)
{
    const TGaugeCase cases[] = {
        {0.0, 20.0, 10.0, 50},      {4.0, 20.0, 12.0, 50}, {0.0, 20.0, 30.0, 100}, // above the range: the whole gauge
        {0.0, 20.0, -5.0, 0}, // below: nothing
        {0.0, 0.0, 7.0, 0}, // both ends 0
        {4.0, 4.0, 9.0, 100}, // equal ends
        {4.4, 4.0, 9.0, 100}, // read as whole numbers: equal
        {0.0, 20.0, QVariant(), 0}, // a value missing
        {QVariant(), 20.0, 5.0, 0},
    };
    for (const TGaugeCase &c : cases)
        EXPECT_EQ(TInputView::GaugeWidth(c.lower, c.upper, c.value, 100), c.part)
            << c.lower.toString().toStdString() << ".." << c.upper.toString().toStdString() << " "
            << c.value.toString().toStdString();
}

// A delayed state of 1 counts as an alarm while nc is not set. nc true inverts this, so a state of
// 0 is the alarm. With nc null again, state 0 is no alarm.
TEST(InputView, TheDelayedStateIsAnAlarmByItsNormallyClosedFlag)
{
    TInputViewRow r;
    r.lastState = 1;
    EXPECT_TRUE(TInputView::InAlarm(r));
    r.nc = true;
    EXPECT_FALSE(TInputView::InAlarm(r));
    r.lastState = 0;
    EXPECT_TRUE(TInputView::InAlarm(r));
    r.nc = QVariant();
    EXPECT_FALSE(TInputView::InAlarm(r));
}

// ParseNumber trims surrounding spaces and accepts a comma or a point as the decimal mark. It
// rejects trailing letters and an empty text.
TEST(InputView, NumbersTakeAPointOrAComma)
{
    double v = 0;
    EXPECT_TRUE(TInputView::ParseNumber(" 4,5 ", v));
    EXPECT_DOUBLE_EQ(v, 4.5);
    EXPECT_TRUE(TInputView::ParseNumber("20.25", v));
    EXPECT_DOUBLE_EQ(v, 20.25);
    EXPECT_FALSE(TInputView::ParseNumber("4a", v));
    EXPECT_FALSE(TInputView::ParseNumber("", v));
}

TEST(InputView, InputsAreNamedAfterTheAlarmsOfTheModulesLocationAndWrittenAtOnce)
{
    TempDatabase db;
    // Module 7 gets inputs 1 to 3, with CurrentState n % 2 so that their raw states alternate on
    // and off.
    for (int n = 1; n <= 3; ++n)
        InsertRow<In>(db.Db(), {{In::Address, 7}, {In::Input, n}, {In::Upper_in, 20.0}, {In::CurrentState, n % 2}});
    InsertRow<In>(db.Db(), {{In::Address, 8}, {In::Input, 1}});
    InsertRow<Tbl::Alarm>(
        db.Db(), {{Tbl::Alarm::Lokatiecode, 12}, {Tbl::Alarm::Alarmcode, 2}, {Tbl::Alarm::Omschrijving, "Deur open"}});
    InsertRow<Tbl::Alarm>(
        db.Db(),
        {{Tbl::Alarm::Lokatiecode, 7}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Other location"}});
    TInputView view(db.Db());
    // Module 7 has location 12. An input takes the name of the location-12 alarm whose code equals
    // its input number, so input 2 becomes "Deur open" and the others keep their number. The alarm
    // under location 7 is not used.
    view.SetModule(7, 12, 6017);
    EXPECT_EQ(view.Caption(), "Inputs of module: 7");
    EXPECT_EQ(view.Filter().Text(), R"("Address" = 7)");
    ASSERT_TRUE(view.Read());
    ASSERT_EQ(view.Rows().size(), 3u);
    EXPECT_EQ(view.Rows()[0].name, "1");
    EXPECT_EQ(view.Rows()[1].name, "Deur open");
    EXPECT_TRUE(TInputView::RawOn(view.Rows()[0]));
    EXPECT_FALSE(TInputView::RawOn(view.Rows()[1]));

    // Set writes to the table at once, with no separate save step, as the read-back below shows.
    view.Set(view.Rows()[2].id, TInputView::TSetting::UpperIn, 50.0);
    view.Set(view.Rows()[2].id, TInputView::TSetting::NC, true);
    TTableOf<In> t(&db.Db());
    t.setIndexFieldNames({In::Address, In::Input});
    t.open();
    ASSERT_TRUE(t.findKey({7, 3}));
    EXPECT_DOUBLE_EQ(t.fieldByName(In::Upper_in).asFloat(), 50.0);
    EXPECT_TRUE(t.fieldByName(In::NC).asBoolean());
    // A delay given as text is refused with EDBEngineError. The row's delaySecs stays null
    // afterwards.
    EXPECT_THROW(view.Set(view.Rows()[2].id, TInputView::TSetting::DelaySecs, QStringLiteral("soon")), EDBEngineError);
    EXPECT_TRUE(view.Read());
    EXPECT_EQ(view.Rows()[2].delaySecs, QVariant()) << "the refused value left the row as it was";
}

} // namespace
