// Copying a location with its alarm definitions.
#include "kopiefrm.h"
#include "BedienTaal.h"
#include "ConsoleForms.h"
#include "ConsoleTexts.h"
#include "FormAccess.h"
#include "InjectedFault.h"
#include "KuvTables.h"
#include "LocationCopy.h"
#include "TypedTables.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Fixture: location 12 is the copy source, and its alarms 1, 2 and 5 carry type 3, call-out 1,
// disable-active 1, local alarm 1 and output address 7. Locations 3 and 14 each have one alarm, so
// they show what a copy must leave alone. A failed find ends SetUp, and the case, before the form
// is built.
class KopieLokTest : public ::testing::Test, public ConsoleForms {
protected:
    void SetUp() override
    {
        AddUsualOperators();
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 3}, {Tbl::Lokatie::Naam, "Aanvoer"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 12},
                                   {Tbl::Lokatie::Naam, "Gemaal"},
                                   {Tbl::Lokatie::Adres, "Dijk 1"},
                                   {Tbl::Lokatie::TelNumMelder, "0201234"},
                                   {Tbl::Lokatie::InOnderhoud, "1"}});
        site.Insert<Tbl::Lokatie>({{Tbl::Lokatie::Lokatiecode, 14}, {Tbl::Lokatie::Naam, "Zuivering"}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 3}, {Tbl::Alarm::Alarmcode, 1}, {Tbl::Alarm::Omschrijving, "Aanvoer"}});
        for (int alarm : {1, 2, 5})
            site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 12},
                                     {Tbl::Alarm::Alarmcode, alarm},
                                     {Tbl::Alarm::Omschrijving, QStringLiteral("Pomp %1").arg(alarm)},
                                     {Tbl::Alarm::AlarmType, 3},
                                     {Tbl::Alarm::Oproep, 1},
                                     {Tbl::Alarm::DisableActive, 1},
                                     {Tbl::Alarm::UseLocalAlarm, 1},
                                     {Tbl::Alarm::OutputAddress, 7}});
        site.Insert<Tbl::Alarm>(
            {{Tbl::Alarm::Lokatiecode, 14}, {Tbl::Alarm::Alarmcode, 9}, {Tbl::Alarm::Omschrijving, "Zuivering"}});
        Open();
        // The data module's alarm view is opened so a case can move or filter it before copying.
        dm->tblAlarm->open();
        const auto source = TKeyedRow<Tbl::Lokatie>::Find(dm->Database(), {12});
        ASSERT_TRUE(source);
        form = std::make_unique<TKopieLok>(*dm, *source);
        form->FormShow();
    }
    // One line per alarm of the location, in code order, as "code description type call-out
    // disable-active local-alarm". The output address is left out. For the copied alarm 1 it reads
    // "1 Pomp 1 3 1 0 0".
    QStringList Alarms(int location)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.open();
        t.setIndexFieldNames({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode});
        QStringList rows;
        for (t.first(); !t.eof(); t.next()) {
            if (t.value(Tbl::Alarm::Lokatiecode).toInt() != location)
                continue;
            rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                        .arg(t.value(Tbl::Alarm::Alarmcode).toInt())
                        .arg(t.value(Tbl::Alarm::Omschrijving).toString())
                        .arg(t.value(Tbl::Alarm::AlarmType).toInt())
                        .arg(t.value(Tbl::Alarm::Oproep).toInt())
                        .arg(t.value(Tbl::Alarm::DisableActive).toInt())
                        .arg(t.value(Tbl::Alarm::UseLocalAlarm).toInt());
        }
        return rows;
    }
    QVariant LocationField(int code, TTableField<Tbl::Lokatie> field)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Lokatie> t(&site.Db());
        t.open();
        // Gives an invalid QVariant when the location is not there. The InOnderhoud check expects
        // an invalid value for a location that exists as well.
        return t.locate(Tbl::Lokatie::Lokatiecode, {code}) ? t.value(field) : QVariant();
    }
    void CopyTo(const QString &code, const QString &name)
    {
        form->edLokcode->setText(code);
        form->edNieuweLok->setText(name);
        form->btnKopieerClick();
    }
    std::unique_ptr<TKopieLok> form;
};

TEST_F(KopieLokTest, TheCopyTakesTheSourcesAlarmsByItsCodeWhateverTheAlarmViewShows)
{
    // Type and call-out are copied; disable-active and local alarm come out as 0 on the copy.
    const QStringList expected{QStringLiteral("1 Pomp 1 3 1 0 0"), QStringLiteral("2 Pomp 2 3 1 0 0"),
                               QStringLiteral("5 Pomp 5 3 1 0 0")};
    struct Case {
        const char *name;
        std::function<void(TAlarmView &)> view;
    } cases[] = {
        {"no filter, first row", [](TAlarmView &t) { t.first(); }},
        {"filtered on another location",
         [](TAlarmView &t) {
             t.setFilter(Tbl::Eq(Tbl::Alarm::Lokatiecode, 14));
             t.setFiltered(true);
             t.first();
         }},
    };
    // Codes 20 and 21, one per case, so each copy gets a free code.
    int code = 20;
    for (const Case &c : cases) {
        c.view(*dm->tblAlarm);
        CopyTo(QString::number(code), QStringLiteral("Kopie"));
        EXPECT_EQ(form->Result(), code) << c.name;
        EXPECT_EQ(Alarms(code), expected) << c.name;
        ++code;
    }
    // Address and reporter number are copied; the maintenance flag is not.
    EXPECT_EQ(LocationField(20, Tbl::Lokatie::Adres).toString(), QStringLiteral("Dijk 1"));
    EXPECT_EQ(LocationField(20, Tbl::Lokatie::TelNumMelder).toString(), QStringLiteral("0201234"));
    EXPECT_FALSE(LocationField(20, Tbl::Lokatie::InOnderhoud).isValid());
    EXPECT_EQ(Alarms(14).size(), 1);
}

TEST_F(KopieLokTest, BadCodesAndNamesAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char *code, *name;
        // An empty code or name is refused with 197. Codes 0, 0000, an existing one (14) and 9999
        // are refused with 196.
        int text;
    } cases[] = {
        {"", "Kopie", 197},     {"20", "", 197},      {"0", "Kopie", 196},
        {"0000", "Kopie", 196}, {"14", "Kopie", 196}, {"9999", "Kopie", 196},
    };
    for (const Case &c : cases) {
        dialogs.ClearAsked();
        CopyTo(QString::fromLatin1(c.code), QString::fromLatin1(c.name));
        // Each refusal shows exactly one message and leaves the result at 0.
        ASSERT_EQ(dialogs.Asked().size(), 1) << c.code << " " << c.name;
        EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(c.text)) << c.code;
        EXPECT_EQ(form->Result(), 0);
    }
    // Nothing was written at location 0, and location 14 is unchanged.
    EXPECT_TRUE(Alarms(0).isEmpty());
    EXPECT_FALSE(LocationField(0, Tbl::Lokatie::Naam).isValid());
    EXPECT_EQ(LocationField(14, Tbl::Lokatie::Naam).toString(), QStringLiteral("Zuivering"));
    EXPECT_EQ(Alarms(14).size(), 1);
}

TEST_F(KopieLokTest, ACopyThatFailsHalfWayLeavesNothingOfItAndCanBeDoneAgain)
{
    {
        // The location and two of its three alarms are written when the third fails.
        InjectedFault fault(dm->Database(), Tbl::Alarm::Table, QStringLiteral("INSERT"),
                            QStringLiteral("NEW.%1 = 20 AND NEW.%2 = 5")
                                .arg(Tbl::Alarm::Lokatiecode.Name(), Tbl::Alarm::Alarmcode.Name()));
        ASSERT_TRUE(fault.Armed());
        CopyTo(QStringLiteral("20"), QStringLiteral("Kopie"));
        // The fault fired exactly once, so the copy stopped at that insert.
        EXPECT_EQ(fault.Hits(), 1);
    }
    // Nothing of location 20 is left, and the source still has its three alarms.
    EXPECT_EQ(form->Result(), 0);
    EXPECT_TRUE(Alarms(20).isEmpty());
    EXPECT_FALSE(LocationField(20, Tbl::Lokatie::Naam).isValid());
    EXPECT_EQ(Alarms(12).size(), 3);

    // The same code works on a second try, so the failed attempt left no row behind to collide
    // with.
    CopyTo(QStringLiteral("20"), QStringLiteral("Kopie"));
    EXPECT_EQ(form->Result(), 20);
    EXPECT_EQ(Alarms(20).size(), 3);
    EXPECT_EQ(LocationField(20, Tbl::Lokatie::Naam).toString(), QStringLiteral("Kopie"));
}

TEST_F(KopieLokTest, TheProposalFollowsTheLastLocationByNameAndWraps)
{
    // The last by name is "Zuivering", 14: the proposal is the next free code.
    EXPECT_EQ(form->edLokcode->text(), QStringLiteral("0015"));
    EXPECT_EQ(form->lblBron->text(), QStringLiteral("Gemaal")); // the source is still the one shown
    // After 9998 the proposal wraps to 1 instead of 9999. After 2 it skips the taken 3 and gives
    // 4.
    EXPECT_EQ(TLocationCopy::ProposeCode(dm->Database(), 9998), 1);
    EXPECT_EQ(TLocationCopy::ProposeCode(dm->Database(), 2), 4);
}

// The source was deleted or changed by another program while the copy form was open: the copy is
// told and nothing is made of a location that is not there; a changed source is copied as it is now.
TEST_F(KopieLokTest, ASourceDeletedMeanwhileIsToldAndNothingIsMade)
{
    {
        // The source is deleted through the site database, as another program would do it.
        TTableOf<Tbl::Lokatie> t(&site.Db());
        t.open();
        ASSERT_TRUE(t.findKey({12}));
        t.deleteRecord();
    }
    // The form's data module must register the deletion before the copy runs.
    dm->Database().checkForChanges();
    dialogs.ClearAsked();
    CopyTo(QStringLiteral("20"), QStringLiteral("Kopie"));
    // One message, the row-gone text, and neither a location 20 nor any of its alarms.
    ASSERT_EQ(dialogs.Asked().size(), 1);
    EXPECT_EQ(dialogs.Asked().at(0).text, dm->Taal().TaalTekst(TextNr::kRowGone));
    EXPECT_EQ(form->Result(), 0);
    EXPECT_FALSE(LocationField(20, Tbl::Lokatie::Naam).isValid());
    EXPECT_TRUE(Alarms(20).isEmpty());
}

TEST_F(KopieLokTest, AShortCodeGetsItsLeadingZeros)
{
    form->edLokcode->setText(QStringLiteral("7"));
    // Leaving the code field pads "7" to four digits.
    form->edLokcodeExit();
    EXPECT_EQ(form->edLokcode->text(), QStringLiteral("0007"));
    form->edNieuweLok->setText(QStringLiteral("Een naam van meer dan twintig tekens"));
    // The name field takes at most 20 characters.
    EXPECT_EQ(form->edNieuweLok->text().size(), 20);
}

TEST_F(KopieLokTest, TheKeyboardReachesEveryInputAndAReaderNamesEachOnce)
{
    FormAccess::ExpectKeyboardAndNames(form.get());
}

} // namespace
