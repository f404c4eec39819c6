// A location copied with its alarm definitions under a new code: all of it or nothing.
#include "LocationCopy.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"

#include <gtest/gtest.h>

namespace {

using Lok = Tbl::Lokatie;
using Alm = Tbl::Alarm;

// The source location 12 carries three alarms and its neighbour 13 carries one, so each test can
// tell rows the copy made from rows it must leave alone.
class LocationCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every detail field of the source is filled, so the first test can check that each one
        // reaches the copy and none is left empty.
        site.Insert<Lok>({{Lok::Lokatiecode, 12},
                          {Lok::Naam, QStringLiteral("Gemaal")},
                          {Lok::Adres, QStringLiteral("Dijk 1")},
                          {Lok::Plaats, QStringLiteral("Urk")},
                          {Lok::TelNumMelder, QStringLiteral("0527123")},
                          {Lok::Memo, QStringLiteral("sleutel bij buren")}});
        site.Insert<Lok>({{Lok::Lokatiecode, 13}, {Lok::Naam, QStringLiteral("Zuivering")}});
        // All three alarms share group 4 and mail id 7, so Alarms(12) reads "1 Alarm 1 4 7", "2
        // Alarm 2 4 7" and "3 Alarm 3 4 7".
        for (int code : {1, 2, 3})
            site.Insert<Alm>({{Alm::Lokatiecode, 12},
                              {Alm::Alarmcode, code},
                              {Alm::Omschrijving, QStringLiteral("Alarm %1").arg(code)},
                              {Alm::ServicegroepNummer, 4},
                              {Alm::mail_id, 7}});
        // This alarm belongs to location 13, and a copy of 12 must leave it as the only one there.
        site.Insert<Alm>({{Alm::Lokatiecode, 13}, {Alm::Alarmcode, 9}});
    }
    // "code description group mail" of each alarm of the location, by alarm code.
    QStringList Alarms(int location)
    {
        // Changes are checked for before the scan, as NameOf does, so the scan shows what Copy or
        // another connection has just written.
        site.Db().checkForChanges();
        TTableOf<Alm> t(&site.Db());
        t.open();
        QStringList rows;
        // The scan walks the whole table and filters by location, so rows come out in table order,
        // and the expected lists assume that is alarm-code order.
        for (t.first(); !t.eof(); t.next())
            if (t.value(Alm::Lokatiecode).toInt() == location)
                rows << QStringLiteral("%1 %2 %3 %4")
                            .arg(t.value(Alm::Alarmcode).toInt())
                            .arg(t.value(Alm::Omschrijving).toString())
                            .arg(t.value(Alm::ServicegroepNummer).toInt())
                            .arg(t.value(Alm::mail_id).toInt());
        return rows;
    }
    void Copy(int code)
    {
        // Copy gets the source as a keyed row that was read here, so it can tell whether the row
        // still holds what was read.
        const auto source = TKeyedRow<Lok>::Find(site.Db(), {12});
        ASSERT_TRUE(source);
        // The new name is always "Kopie"; every other detail field comes from the source.
        TLocationCopy::Copy(site.Db(), *source, code, QStringLiteral("Kopie"));
    }
    bool LocationExists(int code)
    {
        site.Db().checkForChanges();
        TTableOf<Lok> t(&site.Db());
        t.open();
        return t.findKey({code});
    }

    ConsoleSite site;
};

TEST_F(LocationCopyTest, TheCopyTakesTheSourcesDetailsAndEachOfItsAlarmsUnderTheNewCode)
{
    Copy(20);
    TTableOf<Lok> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.findKey({20}));
    EXPECT_EQ(t.value(Lok::Naam).toString(), QStringLiteral("Kopie"));
    // The source row is found afresh for each field, and each detail field apart from the name
    // must equal it.
    for (const auto &field : {Lok::Adres, Lok::Plaats, Lok::TelNumMelder, Lok::Memo}) {
        TTableOf<Lok> source(&site.Db());
        source.open();
        ASSERT_TRUE(source.findKey({12}));
        EXPECT_EQ(t.value(field), source.value(field)) << field.Name().toStdString();
    }
    const QStringList expected{QStringLiteral("1 Alarm 1 4 7"), QStringLiteral("2 Alarm 2 4 7"),
                               QStringLiteral("3 Alarm 3 4 7")};
    EXPECT_EQ(Alarms(20), expected);
    EXPECT_EQ(Alarms(12), expected); // the source keeps its own
    EXPECT_EQ(Alarms(13).size(), 1); // another location's are not copied
}

TEST_F(LocationCopyTest, ACodeIsFreeOnlyInItsRangeAndWhenNoLocationHasIt)
{
    const struct {
        int code;
        bool free;
    } cases[] = {{0, false}, {1, true}, {12, false}, {13, false}, {14, true}, {9998, true}, {9999, false}, {-3, false}};
    for (const auto &c : cases)
        EXPECT_EQ(TLocationCopy::CodeFree(site.Db(), c.code), c.free) << c.code;
}

TEST_F(LocationCopyTest, TheProposalIsTheNextFreeCodeWrappingAfterTheLast)
{
    // Code 1 is taken so that the wrap in the last check has to skip it.
    site.Insert<Lok>({{Lok::Lokatiecode, 1}, {Lok::Naam, QStringLiteral("Een")}});
    // From 11, the codes 12 and 13 are taken, so 14 is proposed.
    EXPECT_EQ(TLocationCopy::ProposeCode(site.Db(), 11), 14);
    EXPECT_EQ(TLocationCopy::ProposeCode(site.Db(), 14), 15);
    // After 9998 the search wraps, since 9999 is out of range. It then passes the taken code 1 and
    // lands on 2.
    EXPECT_EQ(TLocationCopy::ProposeCode(site.Db(), 9998), 2);
}

TEST_F(LocationCopyTest, ACopyThatFailsAtItsSecondAlarmLeavesNoTraceOfTheNewLocation)
{
    {
        // The trigger fires only on the insert of alarm 2 under the new code 20, partway through
        // the copy.
        InjectedFault fault(
            site.Db(), Alm::Table.FileName(), QStringLiteral("INSERT"),
            QStringLiteral("NEW.%1 = 20 AND NEW.%2 = 2").arg(Alm::Lokatiecode.Name(), Alm::Alarmcode.Name()));
        ASSERT_TRUE(fault.Armed());
        EXPECT_THROW(Copy(20), EDBEngineError);
        // A single hit shows the failure came from that insert and not from somewhere else.
        EXPECT_EQ(fault.Hits(), 1);
    }
    // After the failure no transaction is left open, and nothing written before the fault stays
    // behind.
    EXPECT_FALSE(site.Db().inTransaction());
    EXPECT_FALSE(LocationExists(20));
    EXPECT_TRUE(Alarms(20).isEmpty());
    EXPECT_EQ(Alarms(12).size(), 3);
    // Nothing half made stays in the way: the same copy succeeds afterwards.
    Copy(20);
    EXPECT_EQ(Alarms(20).size(), 3);
}

// The source was deleted by another program after the form showed it: nothing is made.
TEST_F(LocationCopyTest, ACopyOfASourceThatIsGoneMakesNothing)
{
    // The source is read first, as a form would show it, and then deleted through another handle.
    const auto source = TKeyedRow<Lok>::Find(site.Db(), {12});
    ASSERT_TRUE(source);
    TTableOf<Lok> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.findKey({12}));
    t.deleteRecord();
    // Copy finds the row it was given gone, so it throws ERowGone before it makes anything.
    EXPECT_THROW(TLocationCopy::Copy(site.Db(), *source, 20, QStringLiteral("Kopie")), ERowGone);
    EXPECT_FALSE(LocationExists(20));
    EXPECT_TRUE(Alarms(20).isEmpty());
    EXPECT_FALSE(site.Db().inTransaction());
}

} // namespace
