// The alarm status list as occurrences start, end and return to rest, with its tidying.
#include "AlarmStatus.h"
#include "CallOutFixture.h"

namespace {

class AlarmStatusTest : public CallOutFixture {
protected:
    void Definition(int code, int show, int showRestores, int remove)
    {
        Insert("Alarm",
               {{"Lokatiecode", 10},
                {"Alarmcode", code},
                {"AlarmType", 1},
                {"status_tonen", show},
                {"status_rust", showRestores},
                {"status_verwijder", remove}});
    }
    bool Update(int code, int number, int state, const QString &text = QString())
    {
        return UpdateAlarmStatus({data->tblStatAlarm1, data->tblAlarmOpt}, code, number, state, 10, text, 99);
    }
    // (number, StatMeld, StatRec, StatAlarm) of every row.
    QList<QList<int>> Status()
    {
        QList<QList<int>> out;
        for (const auto &r : Rows("statalrm"))
            out << QList<int>{r["AlarmVolgNr"].toInt(), r["StatMeld"].toInt(), r["StatRec"].toInt(),
                              r["StatAlarm"].toInt()};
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
    Rows("statalrm");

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

} // namespace
