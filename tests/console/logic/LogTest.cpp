// The operator's events in the logbook and the counter the console shares with the engine.
#include "Log.h"
#include "ConsoleSite.h"
#include "EngineProbe.h"
#include "FakeClock.h"
#include "KUV_DM.h"
#include "kernelobjects/TNamedObject.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Tests the console's log: the alarm counter it shares with the engine, kept as two settings rows
// for units and hundreds, the logbook entry written for an operator, the dotted names for unknown
// numbers, and the probe that looks for a running engine. Counter replaces the two rows and
// CounterRows reads them back in table order, so each case starts from known rows and checks what
// NextLogNumber left. Each test builds its own TdmKuv on the site's database.
class LogTest : public ::testing::Test {
protected:
    void Counter(int units, int hundreds)
    {
        // Emptying the table first makes the two inserts the only rows, first units then hundreds,
        // the order CounterRows returns them in.
        TTableOf<Tbl::Instel> t(&site.Db());
        t.open();
        t.emptyTable();
        site.Insert<Tbl::Instel>({{Tbl::Instel::AlarmVolgnummer, units}});
        site.Insert<Tbl::Instel>({{Tbl::Instel::AlarmVolgnummer, hundreds}});
    }
    QList<int> CounterRows()
    {
        TTableOf<Tbl::Instel> t(&site.Db());
        t.open();
        QList<int> rows;
        for (t.first(); !t.eof(); t.next())
            rows << t.fieldByName(Tbl::Instel::AlarmVolgnummer).asInteger();
        return rows;
    }
    ConsoleSite site;
};

TEST_F(LogTest, TheCounterSkipsTheHundredsAndWrapsAfterNineThousandNineHundredNinetyNine)
{
    struct Case {
        int units, hundreds, next, newUnits, newHundreds;
    } cases[] = {{5, 0, 6, 6, 0}, {99, 5, 601, 1, 6}, {99, 99, 1, 1, 0}, {98, 99, 9999, 99, 99}};
    for (const Case &c : cases) {
        Counter(c.units, c.hundreds);
        TdmKuv dm({QStringLiteral("kuv")});
        EXPECT_EQ(dm.Log().NextLogNumber(), c.next);
        EXPECT_EQ(CounterRows(), (QList<int>{c.newUnits, c.newHundreds}));
    }
}

TEST_F(LogTest, ACounterWithoutItsRowsGetsThem)
{
    // With no counter rows at all, the first number is 1 and the step writes the rows as units 1,
    // hundreds 0.
    TdmKuv dm({QStringLiteral("kuv")});
    EXPECT_EQ(dm.Log().NextLogNumber(), 1);
    EXPECT_EQ(CounterRows(), (QList<int>{1, 0}));
}

// Another program advancing the counter between the console's read and its write would hand out
// the console's number a second time; inside the console's write it has to wait its turn.
TEST_F(LogTest, NoOtherProgramAdvancesTheCounterInTheMiddleOfTheConsolesStep)
{
    Counter(5, 0);
    TdmKuv dm({QStringLiteral("kuv")});
    TDatabase engine(site.DataDir());
    // A busy timeout of 0 makes this second connection's write fail at once while the console
    // holds the database, instead of waiting.
    engine.setBusyTimeout(0);
    engine.open();
    TTableOf<Tbl::Instel> engineCounter(&engine);
    int engineNumber = 0;
    bool tried = false;
    // The hook runs inside the console's step, after its read and before its post. The tried flag
    // limits the engine to one attempt, as the step can post both counter rows.
    dm.tblInstel->beforePost = [&](TTable &) {
        if (tried)
            return;
        tried = true;
        try {
            engineCounter.open();
            engineCounter.first();
            const int units = engineCounter.fieldByName(Tbl::Instel::AlarmVolgnummer).asInteger();
            engineCounter.edit();
            engineCounter.setValue(Tbl::Instel::AlarmVolgnummer, units + 1);
            engineCounter.post();
            engineNumber = units + 1;
        } catch (const EDBEngineError &) {
            if (engineCounter.state() == DataSetState::Edit)
                engineCounter.cancel();
            // The engine waits while the console holds the counter, and tries again below.
        }
    };
    const int consoleNumber = dm.Log().NextLogNumber();
    dm.tblInstel->beforePost = nullptr;
    ASSERT_TRUE(tried);
    // engineNumber is still 0 only when the engine's write failed. The engine then reads the
    // counter after the console's step and takes the next units value.
    if (engineNumber == 0) {
        engineCounter.close();
        engineCounter.open();
        engineCounter.first();
        engineNumber = engineCounter.fieldByName(Tbl::Instel::AlarmVolgnummer).asInteger() + 1;
    }
    EXPECT_NE(consoleNumber, engineNumber);
}

TEST_F(LogTest, SchrijfLogboekWritesAnOperatorActionOfTheLoggedInOperator)
{
    // The fake clock fixes the stamp, so the date and time below compare exactly.
    FakeClock clock(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC));
    site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 9999}, {Tbl::Alarm::Alarmcode, 100}});
    site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 9999}, {Tbl::Alarm::Alarmcode, 200}});
    TdmKuv dm({QStringLiteral("kuv")});
    dm.Operator().number = 7;
    // The 50-character event is expected back cut to 40 characters.
    dm.Log().SchrijfLogboek(QString(50, QLatin1Char('x')), QStringLiteral("memo"));
    TTableOf<Tbl::Logboek> t(&site.Db());
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    t.first();
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::Datum).asDate(), QDate(2026, 5, 6));
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::Tijd).asTime(), QTime(7, 8, 9));
    // No counter rows exist here, so, as in ACounterWithoutItsRowsGetsThem, the number is 1.
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::AlarmVolgnummer).asInteger(), 1);
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::AlarmSysNr).asInteger(), 2);
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::OperatorNummer).asInteger(), 7);
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::ServicemanNummer).asInteger(), 0);
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::SysActieNummer).asInteger(), 99);
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::Gebeurtenis).asString(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(t.fieldByName(Tbl::Logboek::Memo).asString(), QStringLiteral("memo"));
}

TEST_F(LogTest, NamesOfMissingNumbersAreDots)
{
    site.Insert<Tbl::Servgrp>({{Tbl::Servgrp::ServiceGroepNummer, 3}, {Tbl::Servgrp::Naam, "Wacht"}});
    TdmKuv dm({QStringLiteral("kuv")});
    EXPECT_EQ(dm.Log().ServiceGroepNaam(3), QStringLiteral("Wacht"));
    EXPECT_EQ(dm.Log().ServiceGroepNaam(4), QStringLiteral("..."));
    EXPECT_EQ(dm.Log().ServicemanNaam(1), QStringLiteral("..."));
    EXPECT_EQ(dm.Log().DagindelingNaam(1), QStringLiteral("..."));
}

TEST(EngineProbeTest, SeesTheEngineWithoutTakingItsMark)
{
    TempKuvEnvironment env;
    EXPECT_FALSE(KuvMeldRuns());
    // An engine starting now must find its mark free: the look left nothing behind.
    EXPECT_FALSE(QFile::exists(TNamedObject::FileFor(QStringLiteral("Kuvmeld"))));
    TNamedObject engine(QStringLiteral("Kuvmeld"));
    // False here shows that the probe above left no named object behind. Once this one exists, the
    // probe reports the engine.
    ASSERT_FALSE(engine.AlreadyExisted());
    EXPECT_TRUE(KuvMeldRuns());
}

} // namespace
