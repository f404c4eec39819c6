// The alarm status list as occurrences start, end and return to rest, with its tidying.
#include "AlarmStatus.h"
#include "CallOutFixture.h"
#include "KuvClock.h"
#include "StoreWork.h"

namespace {

class AlarmStatusTest : public CallOutFixture {
protected:
    void Definition(int code, int show, int showRestores, int remove, int location = 10)
    {
        Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, location},
                            {Tbl::Alarm::Alarmcode, code},
                            {Tbl::Alarm::AlarmType, 1},
                            {Tbl::Alarm::status_tonen, show},
                            {Tbl::Alarm::status_rust, showRestores},
                            {Tbl::Alarm::status_verwijder, remove}});
    }
    bool Update(int code, int number, int state, const QString &text = QString(), int location = 10)
    {
        return UpdateAlarmStatus({data->tblStatAlarm1, data->tblAlarmOpt}, code, number, state, location, text, 99);
    }
    // (number, StatMeld, StatRec, StatAlarm) of every row.
    QList<QList<int>> Status()
    {
        QList<QList<int>> out;
        for (const auto &r : Rows<Tbl::statalrm>())
            out << QList<int>{r[Tbl::statalrm::AlarmVolgNr].toInt(), r[Tbl::statalrm::StatMeld].toInt(),
                              r[Tbl::statalrm::StatRec].toInt(), r[Tbl::statalrm::StatAlarm].toInt()};
        return out;
    }
};

TEST_F(AlarmStatusTest, OccurrencesEndsAndRestores)
{
    Definition(1, 1, 1, 0);
    Definition(2, 0, 0, 0);
    Definition(3, 1, 1, 1);
    Definition(4, 1, 0, 1);

    EXPECT_FALSE(Update(9, 1, 1)); // no definition: nothing
    EXPECT_TRUE(Status().isEmpty());

    Update(2, 5, 1); // not shown: in the table, out of the list
    EXPECT_EQ(Status(), (QList<QList<int>>{{5, 1, 0, 0}}));
    Rows<Tbl::statalrm>();

    Update(1, 6, 1);
    Update(1, 7, 1); // the second occurrence hides the first
    auto s = Status();
    EXPECT_EQ(s[1], (QList<int>{6, 1, 0, 0}));
    EXPECT_EQ(s[2], (QList<int>{7, 1, 1, 0}));
    Update(1, 7, 255); // ended with show restores: waiting for the rest
    EXPECT_EQ(Status()[2], (QList<int>{7, 2, 1, 0}));
    Update(1, 0, -1); // the restore: back to rest
    EXPECT_EQ(Status()[2], (QList<int>{7, 4, 1, 1}));
}

TEST_F(AlarmStatusTest, RemoveDeletesTheFinishedRowInTheSameUpdate)
{
    Definition(3, 1, 1, 1);
    Definition(4, 1, 0, 1);
    Update(3, 1, 1);
    Update(3, 1, 255);
    EXPECT_EQ(Status().size(), 1); // 2: still waiting for the rest
    Update(3, 0, -1);
    EXPECT_TRUE(Status().isEmpty()); // 4 with show restores: removed

    Update(4, 2, 1);
    Update(4, 2, 255); // 3 without show restores: removed at once
    EXPECT_TRUE(Status().isEmpty());

    Update(4, 3, 1);
    Update(4, 0, -1); // the restore came first
    Update(4, 3, 255); // the end gives 3, the tidying makes it 4, and remove (looking for 3) keeps it
    EXPECT_EQ(Status(), (QList<QList<int>>{{3, 4, 1, 1}}));
}

TEST_F(AlarmStatusTest, TextAlarmsShareOneRowAndHiddenRowsGoAfterADay)
{
    Definition(1, 1, 1, 0);
    Update(1, 1, 1, "Fire in hall");
    Update(1, 2, 1, " fire IN hall ");
    EXPECT_EQ(Status().size(), 1);
    EXPECT_EQ(Status()[0][0], 2);

    Update(1, 3, 1); // a row without text
    Update(1, 4, 1); // hides it
    ASSERT_EQ(Status().size(), 3);
    clock.advanceSeconds(23 * 3600);
    Update(1, 5, 1);
    EXPECT_EQ(Status().size(), 4); // hidden, but not a day old yet
    clock.advanceSeconds(2 * 3600);
    Update(1, 6, 1);
    // Rows 3 and 4 were hidden more than a day ago and go; 5 was hidden now.
    QList<int> numbers;
    for (const auto &r : Status())
        numbers << r[0];
    EXPECT_EQ(numbers, (QList<int>{2, 5, 6}));
}

// Rows written by an older program may have an empty location or alarm code, which reads as 0:
// they belong to the alarm with code 0 at location 0, and to no other.
TEST_F(AlarmStatusTest, RowsWithAnEmptyLocationOrCodeBelongToCodeZero)
{
    Definition(0, 1, 0, 0, 0);
    const QVariant empty;
    struct Row {
        QVariant location, code;
        int number;
    };
    const Row rows[] = {{empty, empty, 1}, {empty, 0, 2}, {0, empty, 3}, {0, 0, 4},
                        {0, 1, 5},         {empty, 1, 6}, {1, 0, 7},     {1, empty, 8}};
    for (const Row &r : rows)
        Insert<Tbl::statalrm>({{Tbl::statalrm::Locatie, r.location},
                               {Tbl::statalrm::Alarm, r.code},
                               {Tbl::statalrm::AlarmVolgNr, r.number},
                               {Tbl::statalrm::StatMeld, StatMeld::Running},
                               {Tbl::statalrm::StatRec, 1},
                               {Tbl::statalrm::Datum, Now().date()},
                               {Tbl::statalrm::Tijd, Now().time()}});
    Update(0, 9, 1, QString(), 0);
    QList<int> hidden;
    for (const QList<int> &r : Status())
        if (r[2] == 0)
            hidden << r[0];
    EXPECT_EQ(hidden, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(Status().last(), (QList<int>{9, 1, 1, 0}));
}

// Rows of the same text from before (at other locations, in other case and blanks) are all hidden,
// and the first of them in the order of location, alarm and number carries the new occurrence.
TEST_F(AlarmStatusTest, ATextOccurrenceTakesTheFirstRowOfItsTextInAlarmOrder)
{
    Definition(1, 1, 0, 0);
    auto textRow = [&](int location, int code, int number, const QString &text) {
        Insert<Tbl::statalrm>({{Tbl::statalrm::Locatie, location},
                               {Tbl::statalrm::Alarm, code},
                               {Tbl::statalrm::AlarmVolgNr, number},
                               {Tbl::statalrm::StatMeld, StatMeld::Running},
                               {Tbl::statalrm::StatRec, 1},
                               {Tbl::statalrm::StatAlarm, 1},
                               {Tbl::statalrm::OIText, text},
                               {Tbl::statalrm::Datum, Now().date()},
                               {Tbl::statalrm::Tijd, Now().time()}});
    };
    textRow(30, 1, 1, QStringLiteral("\u00c9clair in hall"));
    textRow(20, 2, 2, QStringLiteral("  \u00e9clair IN HALL"));
    textRow(20, 1, 3, QStringLiteral("other"));
    Update(1, 7, 1, QStringLiteral("\u00c9CLAIR in hall "));
    const auto rows = Rows<Tbl::statalrm>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][Tbl::statalrm::StatRec].toInt(), 0); // hidden
    EXPECT_EQ(rows[0][Tbl::statalrm::StatAlarm].toInt(), 0);
    EXPECT_EQ(rows[1][Tbl::statalrm::Locatie].toInt(), 10); // the new occurrence
    EXPECT_EQ(rows[1][Tbl::statalrm::AlarmVolgNr].toInt(), 7);
    EXPECT_EQ(rows[1][Tbl::statalrm::StatRec].toInt(), 1);
    EXPECT_EQ(rows[1][Tbl::statalrm::OIText].toString(), QStringLiteral("\u00c9CLAIR in hall "));
    EXPECT_EQ(rows[2][Tbl::statalrm::StatRec].toInt(), 1); // another text
    EXPECT_EQ(rows[2][Tbl::statalrm::StatAlarm].toInt(), 1);
}

// Finished rows of other alarms stay in the table; an update of one alarm reads only that alarm's
// rows, so a table of thousands costs it no more work than one of a few.
TEST_F(AlarmStatusTest, AnUpdateReadsOnlyTheRowsOfItsAlarm)
{
    for (int code = 1; code <= 3; ++code)
        Definition(code, 1, 1, 1);
    auto occurrence = [&](int code, const QString &text) {
        return EngineSteps(data->Database(), [&] {
            Update(code, code, 1);
            Update(code, code, 255);
            Update(code, 0, -1);
            Update(code, code + 10, 1, text);
            Update(code, code + 10, 255, text);
            Update(code, 0, -1, text);
        });
    };
    auto otherAlarms = [&](int first, int count) {
        TTableAppenderOf<Tbl::statalrm> a(&data->Database());
        a.open();
        data->Database().beginTransaction();
        for (int i = first; i < first + count; ++i) {
            a.append();
            a.fieldByName(Tbl::statalrm::Locatie).setValue(100 + i / 50);
            a.fieldByName(Tbl::statalrm::Alarm).setValue(i % 50);
            a.fieldByName(Tbl::statalrm::AlarmVolgNr).setValue(1 + i % 99);
            a.fieldByName(Tbl::statalrm::StatMeld).setValue(StatMeld::Ended);
            a.fieldByName(Tbl::statalrm::StatRec).setValue(1);
            a.post();
        }
        data->Database().commit();
    };
    otherAlarms(0, 10);
    occurrence(1, QStringLiteral("warm")); // the statements are made once
    const int small = occurrence(2, QStringLiteral("small"));
    otherAlarms(10, 10000);
    const int large = occurrence(3, QStringLiteral("large"));
    EXPECT_LE(large, 2 * small + 500) << "small " << small << ", large " << large;
}

} // namespace
