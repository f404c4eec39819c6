// The interfaces and outputs as the outputs form and the switching form change them: free numbers,
// a new output's values, the week grid's clicks, the deletes that leave no alarm pointing at a
// deleted output, and switching by hand.
#include "OutputEdits.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "HeldWriteLock.h"
#include "InjectedFault.h"
#include "KUV_DM.h"
#include "tablestore/TWriteTransaction.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One day's word with every hour bit set; bit n is the hour from n to n+1, so clearing hour 23
// leaves 0x7FFFFF, and the new-output test reads a full day back as 0xFFFFFF.
constexpr quint32 kDay = WeekGrid::kWholeDay;
// A whole week on; kEmpty below is a week off, all seven words zero.
const TWeekHours kFull{kDay, kDay, kDay, kDay, kDay, kDay, kDay};
const TWeekHours kEmpty{};

// Prints the seven words in hex separated by spaces, so a failed comparison shows which day
// differs instead of only that the arrays differ.
std::string Words(const TWeekHours &grid)
{
    std::string text;
    for (quint32 word : grid)
        text += QString::number(word, 16).toStdString() + ' ';
    return text;
}

// --- The week grid -------------------------------------------------------------------------------------

struct GridClick {
    // One click on the week grid: a label, the grid before, the click as a plain function pointer,
    // which the captureless lambdas in the cases convert to, and the grid expected after.
    const char *what;
    TWeekHours before;
    TWeekHours (*click)(TWeekHours);
    TWeekHours after;
};

// Returns a copy of grid with one day's word replaced; the grid is taken by value, so the caller's
// is left alone.
TWeekHours With(TWeekHours grid, int day, quint32 word)
{
    grid[size_t(day)] = word;
    return grid;
}

TEST(WeekGridTest, EachClickWritesTheSevenWordsItShould)
{
    // A full day missing bit 7, the hour the cases call the 08 column.
    const quint32 noEight = kDay & ~(1u << 7);
    // The cases give the toggle rule: a day, an hour column or the whole week is cleared only when
    // every cell in it is set, and otherwise set whole, so Sunday 0x00F0F0 becomes a full day. In
    // the high-bits case ToggleDay(5) clears the 24 hours, leaving 0xFF000000, then ToggleAll
    // finds a day not full and sets all, giving back 0xFF000000 | kDay. Day 7 and hour 24 lie
    // outside and change nothing.
    const GridClick cases[] = {
        {"Monday button on a full Monday clears Monday", kFull, [](TWeekHours g) { return WeekGrid::ToggleDay(g, 0); },
         With(kFull, 0, 0)},
        {"Monday button on an empty Monday sets it", With(kFull, 0, 0),
         [](TWeekHours g) { return WeekGrid::ToggleDay(g, 0); }, kFull},
        {"Sunday button on a part-set Sunday sets it", With(kEmpty, 6, 0x00F0F0),
         [](TWeekHours g) { return WeekGrid::ToggleDay(g, 6); }, With(kEmpty, 6, kDay)},
        {"08 column on a full week clears hour 7 everywhere", kFull,
         [](TWeekHours g) { return WeekGrid::ToggleHour(g, 7); },
         TWeekHours{noEight, noEight, noEight, noEight, noEight, noEight, noEight}},
        {"08 column with Thursday lacking it sets it everywhere", With(kFull, 3, noEight),
         [](TWeekHours g) { return WeekGrid::ToggleHour(g, 7); }, kFull},
        {"08 column with six days having it sets the seventh",
         TWeekHours{1u << 7, 1u << 7, 1u << 7, 1u << 7, 1u << 7, 1u << 7, 0},
         [](TWeekHours g) { return WeekGrid::ToggleHour(g, 7); },
         TWeekHours{1u << 7, 1u << 7, 1u << 7, 1u << 7, 1u << 7, 1u << 7, 1u << 7}},
        {"Wednesday 23-24 cell clears only that hour", kFull,
         [](TWeekHours g) { return WeekGrid::ToggleCell(g, 2, 23); }, With(kFull, 2, 0x7FFFFF)},
        {"Tuesday 00-01 cell sets only that hour", kEmpty, [](TWeekHours g) { return WeekGrid::ToggleCell(g, 1, 0); },
         With(kEmpty, 1, 1)},
        {"All on a full week clears it", kFull, [](TWeekHours g) { return WeekGrid::ToggleAll(g); }, kEmpty},
        {"All with one hour missing sets the whole week", With(kFull, 4, kDay & ~(1u << 12)),
         [](TWeekHours g) { return WeekGrid::ToggleAll(g); }, kFull},
        {"All on an empty week sets it", kEmpty, [](TWeekHours g) { return WeekGrid::ToggleAll(g); }, kFull},
        {"bits above the 24 hours stay as they are", With(kFull, 5, 0xFF000000u | kDay),
         [](TWeekHours g) { return WeekGrid::ToggleAll(WeekGrid::ToggleDay(g, 5)); },
         With(kFull, 5, 0xFF000000u | kDay)},
        {"a day or hour outside the grid changes nothing", kFull,
         [](TWeekHours g) { return WeekGrid::ToggleHour(WeekGrid::ToggleCell(WeekGrid::ToggleDay(g, 7), 0, 24), 24); },
         kFull},
    };
    for (const GridClick &c : cases)
        EXPECT_EQ(Words(c.click(c.before)), Words(c.after)) << c.what;
}

TEST(WeekGridTest, ACellReadsItsDaysBitForItsHour)
{
    // Only Thursday, day 3, has hour 9 set.
    const TWeekHours grid = With(kEmpty, 3, 1u << 9);
    EXPECT_TRUE(WeekGrid::CellSet(grid, 3, 9));
    EXPECT_FALSE(WeekGrid::CellSet(grid, 3, 8));
    EXPECT_FALSE(WeekGrid::CellSet(grid, 2, 9));
    // Day 7 lies outside the week and reads as unset.
    EXPECT_FALSE(WeekGrid::CellSet(grid, 7, 9));
}

// --- Interfaces and outputs ------------------------------------------------------------------------------

class OutputEditsTest : public ::testing::Test {
protected:
    // Seeds a Local row with the given number and name through the site's connection.
    void AddInterface(int id, const QString &name = QStringLiteral("Gemaal"))
    {
        site.Insert<Tbl::Local>({{Tbl::Local::LocalID, id}, {Tbl::Local::Name, name}});
    }
    // Seeds an output on interface id, marked synchronised; type 2 and state 0 unless given.
    void AddOutput(int id, const QString &address, int type = 2, int state = 0, const QString &description = {})
    {
        site.Insert<Tbl::Outputs>({{Tbl::Outputs::LocalID, id},
                                   {Tbl::Outputs::Address, address},
                                   {Tbl::Outputs::Type, type},
                                   {Tbl::Outputs::State, state},
                                   {Tbl::Outputs::Synchonized, 1},
                                   {Tbl::Outputs::Description, description}});
    }
    // An alarm definition that switches the output (no interface: a null LocalID).
    void AddAlarm(int code, const QVariant &id, const QString &address)
    {
        site.Insert<Tbl::Alarm>({{Tbl::Alarm::Lokatiecode, 1},
                                 {Tbl::Alarm::Alarmcode, code},
                                 {Tbl::Alarm::UseLocalAlarm, 1},
                                 {Tbl::Alarm::LocalID, id},
                                 {Tbl::Alarm::OutputAddress, address},
                                 {Tbl::Alarm::UseCallDelay, 1},
                                 {Tbl::Alarm::CallDelay, 30}});
    }
    // An alarm's output fields as "use,id,address,calldelay,delay".
    QString AlarmOutput(int code)
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Alarm> t(&site.Db());
        t.open();
        // Finds the alarm by location 1 and its code, as AddAlarm stores it, and reports "gone"
        // when no such row remains.
        if (!t.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {1, code}))
            return QStringLiteral("gone");
        // A null LocalID prints as "-", so a released alarm reads "0,-,,0,30": both flags off and
        // no interface or address, while the call delay of 30 stays.
        return QStringLiteral("%1,%2,%3,%4,%5")
            .arg(t.fieldByName(Tbl::Alarm::UseLocalAlarm).asInteger())
            .arg(t.fieldByName(Tbl::Alarm::LocalID).isNull() ? QStringLiteral("-")
                                                             : t.fieldByName(Tbl::Alarm::LocalID).asString())
            .arg(t.fieldByName(Tbl::Alarm::OutputAddress).asString())
            .arg(t.fieldByName(Tbl::Alarm::UseCallDelay).asInteger())
            .arg(t.fieldByName(Tbl::Alarm::CallDelay).asInteger());
    }
    // Reads every output in the order the table returns; tests index the result by position and so
    // rely on that order following insertion.
    std::vector<TOutputsRow> Outputs()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Outputs> t(&site.Db());
        t.open();
        std::vector<TOutputsRow> rows;
        for (t.first(); !t.eof(); t.next())
            rows.push_back(TOutputsRow::Read(t));
        return rows;
    }
    QList<int> Interfaces()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Local> t(&site.Db());
        t.open();
        QList<int> ids;
        for (t.first(); !t.eof(); t.next())
            ids << t.fieldByName(Tbl::Local::LocalID).asInteger();
        return ids;
    }

    ConsoleSite site;
};

TEST_F(OutputEditsTest, ANewOutputIsAFiveSecondPulseOffUnsynchronisedAndOnAllWeek)
{
    // Only the interface and then the address are set; every other value comes from NewOutput.
    TOutputsRow row = TOutputEdits::NewOutput(7);
    row.address = QStringLiteral("01-A-1");
    ASSERT_TRUE(TOutputEdits::AddOutput(site.Db(), row));
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 1u);
    // The comparison covers the whole row, so every field not set here must equal that of a
    // default-built TOutputsRow.
    TOutputsRow expected;
    expected.localId = 7;
    expected.address = QStringLiteral("01-A-1");
    expected.type = TOutputEdits::kTypePulse;
    expected.pulseDelay = 5;
    expected.state = 0;
    expected.synchonized = 0;
    expected.weekHours = kFull;
    EXPECT_EQ(rows[0], expected);
    // Stored, not only set: the row reads back with every hour of every day.
    for (quint32 word : rows[0].weekHours)
        EXPECT_EQ(word, 0xFFFFFFu);
    // A second output at the address of the interface is refused; another interface may have it.
    EXPECT_FALSE(TOutputEdits::AddOutput(site.Db(), row));
    // The same address under interface 8 is accepted, so an address need be unique only within its
    // interface.
    row.localId = 8;
    EXPECT_TRUE(TOutputEdits::AddOutput(site.Db(), row));
    EXPECT_EQ(Outputs().size(), 2u);
}

TEST_F(OutputEditsTest, TheGridWritesAllSevenWordsIntoTheShownOutputOnly)
{
    AddOutput(2, QStringLiteral("01-A-1"));
    AddOutput(2, QStringLiteral("01-A-2"));
    // Both outputs of interface 2; the second is the one edited.
    const std::vector<TOutputsRow> shown = TOutputEdits::OutputsOf(site.Db(), 2);
    ASSERT_EQ(shown.size(), 2u);
    TOutputsRow wanted = shown[1];
    // A distinct word per day, Sunday's being hour 23 alone, so a swapped, dropped or shifted day
    // would show.
    wanted.weekHours = TWeekHours{1, 2, 4, 8, 0x10, 0x20, 0x800000};
    // WriteOutput takes the row as shown and the row wanted, and returns what it stored.
    const TOutputsRow written = TOutputEdits::WriteOutput(site.Db(), shown[1], wanted);
    EXPECT_EQ(Words(written.weekHours), Words(wanted.weekHours));
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Words(rows[1].weekHours), Words(wanted.weekHours));
    EXPECT_EQ(Words(rows[0].weekHours), Words(kEmpty)) << "the other output keeps its hours";
}

TEST_F(OutputEditsTest, AFreeNumberCountsUpFromTheFirstInterfaceAndWrapsPast9998)
{
    // The search starts at the first existing number and counts up, wrapping to 1 after 9998:
    // {3,4,6} gives 5, {0,1,2} gives 3, {9998} gives 1 and {9997,9998,1} gives 2, while {9999} and
    // an empty table give 1.
    struct Case {
        QList<int> existing;
        int expected;
    } cases[] = {
        {{}, 1}, {{0}, 1}, {{3, 4, 6}, 5}, {{0, 1, 2}, 3}, {{9998}, 1}, {{9997, 9998, 1}, 2}, {{9999}, 1},
    };
    // One handle serves every case; emptyTable clears the table between them.
    TTableOf<Tbl::Local> local(&site.Db());
    local.open();
    for (const Case &c : cases) {
        local.emptyTable();
        for (int id : c.existing)
            site.Insert<Tbl::Local>({{Tbl::Local::LocalID, id}});
        EXPECT_EQ(TOutputEdits::FreeLocalId(site.Db()), c.expected)
            << "with " << c.existing.size() << " interfaces, the first " << c.existing.value(0, -1);
    }
}

TEST_F(OutputEditsTest, NoNumberIsFoundWhenEveryNumberIsTaken)
{
    {
        // All rows are inserted under one write transaction and stored by commit; the block ends
        // the transaction object before the search runs.
        TWriteTransaction transaction(site.Db());
        TTableOf<Tbl::Local> local(&site.Db());
        local.open();
        // Every number from 1 through kLastLocalId is taken.
        for (int id = 1; id <= TOutputEdits::kLastLocalId; ++id) {
            local.insert();
            local.setValue(Tbl::Local::LocalID, id);
            local.post();
        }
        transaction.commit();
    }
    // With no number free the search returns -1.
    EXPECT_EQ(TOutputEdits::FreeLocalId(site.Db()), -1);
}

TEST_F(OutputEditsTest, AnAddressFillsTheMaskOrIsRefused)
{
    // The mask is two digits, a dash, one upper-case letter, a dash and one digit: a single
    // leading digit, a lower-case letter, a missing or extra digit, a missing dash or a letter
    // among the digits is refused.
    const std::pair<const char *, bool> cases[] = {
        {"01-A-1", true}, {"99-Z-0", true}, {"1-A-1", false},  {"01-a-1", false},  {"01-A-", false},
        {"", false},      {"01A1", false},  {"01-AB1", false}, {"01-A-12", false}, {"0A-A-1", false},
    };
    for (const auto &[address, complete] : cases)
        EXPECT_EQ(TOutputEdits::AddressComplete(QString::fromLatin1(address)), complete) << address;
    // CleanName turns each slash into a dash.
    EXPECT_EQ(TOutputEdits::CleanName(QStringLiteral("Pomp/1/noord")), QStringLiteral("Pomp-1-noord"));
}

TEST_F(OutputEditsTest, ReleasingAnOutputClearsOnlyTheAlarmsThatSwitchIt)
{
    // Alarm 1 switches interface 2's 01-A-1; alarm 2 another address on the same interface; alarm
    // 3 the same address on interface 3; alarm 4 has no output at all.
    AddAlarm(1, 2, QStringLiteral("01-A-1"));
    AddAlarm(2, 2, QStringLiteral("01-B-1"));
    AddAlarm(3, 3, QStringLiteral("01-A-1"));
    AddAlarm(4, QVariant(), QString());
    EXPECT_TRUE(TOutputEdits::OutputUsed(site.Db(), 2, QStringLiteral("01-A-1")));
    EXPECT_FALSE(TOutputEdits::OutputUsed(site.Db(), 2, QStringLiteral("01-C-1")));
    EXPECT_FALSE(TOutputEdits::OutputUsed(site.Db(), 0, QString())) << "a new output without address is not used";
    // Only alarm 1 matches both interface and address, so one alarm is released.
    EXPECT_EQ(TOutputEdits::ReleaseOutput(site.Db(), 2, QStringLiteral("01-A-1")), 1);
    EXPECT_EQ(AlarmOutput(1), QStringLiteral("0,-,,0,30"));
    EXPECT_EQ(AlarmOutput(2), QStringLiteral("1,2,01-B-1,1,30"));
    EXPECT_EQ(AlarmOutput(3), QStringLiteral("1,3,01-A-1,1,30"));
    EXPECT_EQ(AlarmOutput(4), QStringLiteral("1,-,,1,30"));
}

TEST_F(OutputEditsTest, DeletingAnInterfaceTakesAllItsOutputsAndLeavesNoAlarmPointingAtThem)
{
    AddInterface(2);
    AddInterface(3);
    for (const char *address : {"01-A-1", "01-A-2", "01-B-1", "02-C-4", "03-D-9"})
        AddOutput(2, QString::fromLatin1(address));
    AddOutput(3, QStringLiteral("01-A-1"));
    AddAlarm(1, 2, QStringLiteral("01-A-1"));
    AddAlarm(2, 2, QStringLiteral("03-D-9"));
    AddAlarm(3, 3, QStringLiteral("01-A-1"));
    AddAlarm(4, QVariant(), QString());
    // Returns 2, the number of alarms released (1 and 2), not the five outputs deleted.
    EXPECT_EQ(TOutputEdits::DeleteInterface(site.Db(), 2), 2);
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].localId, 3);
    // Interface 2's own row goes too, leaving only interface 3.
    EXPECT_EQ(Interfaces(), QList<int>{3});
    EXPECT_EQ(AlarmOutput(1), QStringLiteral("0,-,,0,30"));
    EXPECT_EQ(AlarmOutput(2), QStringLiteral("0,-,,0,30"));
    // Alarm 3 uses the same address under interface 3 and is kept.
    EXPECT_EQ(AlarmOutput(3), QStringLiteral("1,3,01-A-1,1,30"));
    // A definition that never had an interface is no user of interface 0.
    EXPECT_EQ(TOutputEdits::DeleteInterface(site.Db(), 0), 0);
    EXPECT_EQ(AlarmOutput(4), QStringLiteral("1,-,,1,30"));
}

TEST_F(OutputEditsTest, AClickSwitchesEachKindOfOutputAndMarksItUnsynchronised)
{
    // Type 1 always ends at 1; type 2 goes to 0 only from 1 and to 1 from 0 or 2; type 3 goes to 0
    // only from 1 and to 1 otherwise, -1 included. Each switch also clears the synchronised flag.
    struct Case {
        int type, before, after;
    } cases[] = {
        {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 0}, {2, 2, 1}, {3, 0, 1}, {3, 1, 0}, {3, -1, 1},
    };
    TTableOf<Tbl::Outputs> t(&site.Db());
    t.open();
    for (const Case &c : cases) {
        // Each case starts from a table holding only its one output, synchronised.
        t.emptyTable();
        site.Insert<Tbl::Outputs>({{Tbl::Outputs::LocalID, 4},
                                   {Tbl::Outputs::Address, QStringLiteral("05-E-3")},
                                   {Tbl::Outputs::Type, c.type},
                                   {Tbl::Outputs::State, c.before},
                                   {Tbl::Outputs::Synchonized, 1}});
        // Switch returns the number of rows it changed: one here.
        EXPECT_EQ(TOutputEdits::Switch(site.Db(), 4, QStringLiteral("05-E-3")), 1);
        // The handle is refreshed so it reads the row the switch wrote.
        t.refresh();
        t.first();
        const TOutputsRow row = TOutputsRow::Read(t);
        EXPECT_EQ(row.state, c.after) << "type " << c.type << " from " << c.before;
        EXPECT_EQ(row.synchonized, 0) << "type " << c.type << " from " << c.before;
    }
}

TEST_F(OutputEditsTest, OneClickSwitchesEveryRowOfThatInterfaceAndAddressOnly)
{
    AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
    AddOutput(2, QStringLiteral("01-A-1"), 2, 0);
    AddOutput(2, QStringLiteral("01-A-2"), 2, 0);
    AddOutput(3, QStringLiteral("01-A-1"), 2, 0);
    // Both identical rows of interface 2 at 01-A-1 switch; 01-A-2 and interface 3's 01-A-1 keep
    // state 0 and stay synchronised.
    EXPECT_EQ(TOutputEdits::Switch(site.Db(), 2, QStringLiteral("01-A-1")), 2);
    QStringList states;
    for (const TOutputsRow &r : Outputs())
        states << QStringLiteral("%1 %2 %3/%4").arg(r.localId).arg(r.address).arg(r.state).arg(r.synchonized);
    EXPECT_EQ(states, QStringList({"2 01-A-1 1/0", "2 01-A-1 1/0", "2 01-A-2 0/1", "3 01-A-1 0/1"}));
}

TEST_F(OutputEditsTest, TheSwitchLinesAreTheOutputsOfExistingInterfacesByNumberAndAddress)
{
    AddInterface(5, QStringLiteral("Noord"));
    AddInterface(2, QStringLiteral("Zuid"));
    AddOutput(5, QStringLiteral("01-A-1"), 1, 0, QStringLiteral("Deur"));
    AddOutput(2, QStringLiteral("02-B-1"), 2, 1, QStringLiteral("Pomp"));
    AddOutput(2, QStringLiteral("01-A-1"), 3, 0, QStringLiteral("Licht"));
    // Interface 9 has no Local row, so its output gets no switch line.
    AddOutput(9, QStringLiteral("01-A-1"), 2, 0, QStringLiteral("Wees"));
    QStringList lines;
    for (const TSwitchLine &l : TOutputEdits::SwitchLines(site.Db()))
        lines << QStringLiteral("%1 %2 %3 %4 %5/%6")
                     .arg(l.localId)
                     .arg(l.localName, l.address, l.description)
                     .arg(l.type)
                     .arg(l.state);
    // Lines are ordered by interface number and then by address, each carrying its interface's
    // name.
    EXPECT_EQ(lines, QStringList({"2 Zuid 01-A-1 Licht 3/0", "2 Zuid 02-B-1 Pomp 2/1", "5 Noord 01-A-1 Deur 1/0"}));
}

// --- The outputs form's rows ----------------------------------------------------------------------------

// The outputs form's writes: each names the row the form showed, by its key and what was read of it.
class OutputFormEditsTest : public OutputEditsTest {
protected:
    // Each test starts from Fill's rows, then builds dm and stops at once if it could not open,
    // and sets dm's operator number to 2.
    void SetUp() override
    {
        Fill();
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen()) << dm->OpenError().toStdString();
        dm->Operator().number = 2;
    }
    // Empties the four tables through the site's connection and seeds interfaces 2, 3 and the
    // system one, outputs 01-A-1 and 01-A-2 on interface 2, and alarms 1 and 2 switching them;
    // loop rounds call it again to start clean.
    void Fill()
    {
        for (const char *table : {"Local", "Outputs", "Alarm", "Logboek"})
            OtherProgram(QStringLiteral("delete from %1").arg(QLatin1String(table)));
        AddInterface(2, QStringLiteral("Noord"));
        AddInterface(3, QStringLiteral("Zuid"));
        AddInterface(TOutputEdits::kSystemLocalId, QStringLiteral("Systeem"));
        AddOutput(2, QStringLiteral("01-A-1"), 2, 0, QStringLiteral("Pomp"));
        AddOutput(2, QStringLiteral("01-A-2"), 2, 0, QStringLiteral("Licht"));
        AddAlarm(1, 2, QStringLiteral("01-A-1"));
        AddAlarm(2, 2, QStringLiteral("01-A-2"));
    }
    // The form's connection, taken from dm, separate from the site's.
    TDatabase &db() { return dm->Database(); }
    // Interface 2's output at address as the form reads it; a miss records a failure and returns a
    // default row so the test can go on.
    TOutputsRow Shown(const QString &address)
    {
        for (const TOutputsRow &row : TOutputEdits::OutputsOf(db(), 2))
            if (row.address == address)
                return row;
        ADD_FAILURE() << "no output " << address.toStdString();
        return {};
    }
    // The interface row as the form lists it; a miss throws instead, which fails the test.
    TKeyedRow<Tbl::Local> ShownInterface(int id)
    {
        for (const auto &row : TOutputEdits::Interfaces(db()))
            if (row.Int(Tbl::Local::LocalID) == id)
                return row;
        throw std::runtime_error("no interface");
    }
    // Raw SQL through the site's connection, standing for another program; a failed statement
    // fails the test.
    void OtherProgram(const QString &sql)
    {
        ASSERT_TRUE(QSqlQuery(site.Db().connection()).exec(sql)) << sql.toStdString();
    }
    enum class Other { Deleted, Changed, Locked };
    // What another program does to the row the form shows: deletes it, changes it, or holds the
    // database past the form's wait.
    void OtherDoes(Other other, const QString &table, const QString &where, const QString &change)
    {
        // The Locked case sets the form's busy timeout to 0 and keeps the lock in the fixture, so
        // it stays held until the test resets it.
        switch (other) {
        case Other::Deleted: OtherProgram(QStringLiteral("delete from %1 where %2").arg(table, where)); break;
        case Other::Changed: OtherProgram(QStringLiteral("update %1 set %2 where %3").arg(table, change, where)); break;
        case Other::Locked:
            db().setBusyTimeout(0);
            lock = std::make_unique<HeldWriteLock>(site.DataDir());
            ASSERT_TRUE(lock->Held());
            break;
        }
    }
    // The memo of every Logboek row, read after checkForChanges.
    QStringList LogMemos()
    {
        site.Db().checkForChanges();
        TTableOf<Tbl::Logboek> t(&site.Db());
        t.open();
        QStringList memos;
        for (t.first(); !t.eof(); t.next())
            memos << t.fieldByName(Tbl::Logboek::Memo).asString();
        return memos;
    }
    // Each output as "interface address description", joined with commas in table order.
    QString Descriptions()
    {
        QStringList texts;
        for (const TOutputsRow &r : Outputs())
            texts << QStringLiteral("%1 %2 %3").arg(r.localId).arg(r.address, r.description);
        return texts.join(QStringLiteral(", "));
    }
    // Each interface as "number name", joined with commas.
    QString InterfaceNames()
    {
        site.Db().checkForChanges();
        QStringList names;
        for (const auto &row : TKeyedRow<Tbl::Local>::All(site.Db()))
            names << QStringLiteral("%1 %2").arg(row.Int(Tbl::Local::LocalID)).arg(row.Text(Tbl::Local::Name));
        return names.join(QStringLiteral(", "));
    }
    std::unique_ptr<TdmKuv> dm;
    // Set only in Locked rounds; reset releases it.
    std::unique_ptr<HeldWriteLock> lock;
};

TEST_F(OutputFormEditsTest, ANewInterfaceIsStoredWholeUnderAFreeNumberOnly)
{
    // Interfaces 2 and 3 are taken, so counting up from the first one, 2, reaches 4.
    EXPECT_EQ(TOutputEdits::FreeLocalId(db()), 4);
    // The slash in the name is stored as a dash, while the other three texts are kept as given,
    // such as the space in "Dijk 1".
    EXPECT_TRUE(TOutputEdits::AddInterface(
        db(), 4, {QStringLiteral("Oost/1"), QStringLiteral("Dijk 1"), QStringLiteral("Urk"), QStringLiteral("m")}));
    // Number 3 is taken, so the interface is refused and nothing is written.
    EXPECT_FALSE(TOutputEdits::AddInterface(db(), 3, {QStringLiteral("Dubbel"), {}, {}, {}}));
    EXPECT_EQ(InterfaceNames(), QStringLiteral("2 Noord, 3 Zuid, 4 Oost-1, 9999 Systeem"));
    // The stored row reads back as the four texts with the cleaned name.
    EXPECT_EQ(TInterfaceEdit::Of(ShownInterface(4)),
              (TInterfaceEdit{QStringLiteral("Oost-1"), QStringLiteral("Dijk 1"), QStringLiteral("Urk"),
                              QStringLiteral("m")}));
}

// An edit or delete of an interface or an output names the row shown: when another program deleted
// or changed that row, or holds the database, the edit is refused, and no row is written, least of
// all a neighbour, nor is anything half stored.
TEST_F(OutputFormEditsTest, AnEditOfARowAnotherProgramDeletedChangedOrHoldsIsRefusedAndTouchesNoOtherRow)
{
    const Other others[] = {Other::Deleted, Other::Changed, Other::Locked};
    // The where clauses and changes the other program applies: to the shown output 01-A-2 and to
    // interface 3.
    const QString output = QStringLiteral("Address = '01-A-2'");
    const QString outputChange = QStringLiteral("Description = 'Ander'");
    const QString local = QStringLiteral("LocalID = 3");
    const QString localChange = QStringLiteral("Name = 'Ander'");
    struct Edit {
        const char *what;
        std::function<void(Other)> step;
    } edits[] = {
        {"output description",
         [&](Other other) {
             // The row is read before the other program acts, so the write is checked against the
             // old values.
             const TOutputsRow shown = Shown(QStringLiteral("01-A-2"));
             TOutputsRow wanted = shown;
             wanted.description = QStringLiteral("Nieuw");
             OtherDoes(other, QStringLiteral("Outputs"), output, outputChange);
             TOutputEdits::WriteOutput(db(), shown, wanted);
         }},
        {"output delete",
         [&](Other other) {
             const TOutputsRow shown = Shown(QStringLiteral("01-A-2"));
             OtherDoes(other, QStringLiteral("Outputs"), output, outputChange);
             // true lets the output's alarms be released, as the delete test below shows.
             TOutputEdits::DeleteOutput(*dm, shown, true);
         }},
        {"interface edit",
         [&](Other other) {
             const auto shown = ShownInterface(3);
             OtherDoes(other, QStringLiteral("Local"), local, localChange);
             TOutputEdits::WriteInterface(db(), shown, {QStringLiteral("Nieuw"), {}, {}, {}});
         }},
        {"interface delete",
         [&](Other other) {
             const auto shown = ShownInterface(3);
             OtherDoes(other, QStringLiteral("Local"), local, localChange);
             TOutputEdits::DeleteInterface(db(), shown);
         }},
    };
    // Every edit meets every kind of interference: twelve rounds.
    for (const Other other : others) {
        for (const Edit &e : edits) {
            SCOPED_TRACE(std::string(e.what) + " after the row was " +
                         (other == Other::Deleted       ? "deleted"
                              : other == Other::Changed ? "changed"
                                                        : "held"));
            // Fill restores all tables before each round.
            Fill();
            switch (other) {
            case Other::Deleted: EXPECT_THROW(e.step(other), ERowGone); break;
            case Other::Changed: EXPECT_THROW(e.step(other), ERowChanged); break;
            case Other::Locked: EXPECT_THROW(e.step(other), EDBEngineError); break;
            }
            // Releases a Locked round's lock before the checks read and before the next round's
            // Fill writes.
            lock.reset();
            // Every table holds what the other program left: the neighbours, the alarms that use
            // them, and no event of a delete that did not happen.
            const QString descriptions = Descriptions();
            // No row carries the wanted text Nieuw, and the neighbour 01-A-1 still leads the list
            // unchanged.
            EXPECT_FALSE(descriptions.contains(QStringLiteral("Nieuw")));
            EXPECT_TRUE(descriptions.startsWith(QStringLiteral("2 01-A-1 Pomp"))) << descriptions.toStdString();
            EXPECT_FALSE(InterfaceNames().contains(QStringLiteral("Nieuw")));
            EXPECT_TRUE(InterfaceNames().startsWith(QStringLiteral("2 Noord"))) << InterfaceNames().toStdString();
            // Alarm 1 still switches 01-A-1.
            EXPECT_EQ(AlarmOutput(1), QStringLiteral("1,2,01-A-1,1,30"));
            EXPECT_TRUE(LogMemos().isEmpty());
            // Only under the lock did the target rows stay as Fill left them; in the other rounds
            // the other program changed or deleted them itself.
            if (other == Other::Locked) {
                EXPECT_EQ(descriptions, QStringLiteral("2 01-A-1 Pomp, 2 01-A-2 Licht"));
                EXPECT_EQ(InterfaceNames(), QStringLiteral("2 Noord, 3 Zuid, 9999 Systeem"));
                EXPECT_EQ(AlarmOutput(2), QStringLiteral("1,2,01-A-2,1,30"));
            }
        }
    }
}

TEST_F(OutputFormEditsTest, TheEnginesSwitchOfTheShownOutputDoesNotStopTheFormsEdit)
{
    const TOutputsRow shown = Shown(QStringLiteral("01-A-2"));
    // The engine's switch: state 1 and synchronised, set after the form read the row.
    OtherProgram(QStringLiteral("update Outputs set State = 1, Synchonized = 1 where Address = '01-A-2'"));
    TOutputsRow wanted = shown;
    wanted.description = QStringLiteral("Licht/hal");
    wanted.type = TOutputEdits::kTypeWeekHours;
    wanted.pulseDelay = 9;
    wanted.memo = QStringLiteral("memo");
    // The form changes description, type, delay and memo, but not the state.
    const TOutputsRow written = TOutputEdits::WriteOutput(db(), shown, wanted);
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], written);
    // The slash is stored as a dash.
    EXPECT_EQ(rows[1].description, QStringLiteral("Licht-hal"));
    EXPECT_EQ(rows[1].type, TOutputEdits::kTypeWeekHours);
    EXPECT_EQ(rows[1].pulseDelay, 9);
    EXPECT_EQ(rows[1].memo, QStringLiteral("memo"));
    EXPECT_EQ(rows[1].state, 1) << "the engine's switch stays";
    // The synchronised flag the engine set stays as well.
    EXPECT_EQ(rows[1].synchonized, 1);
    EXPECT_EQ(rows[0].description, QStringLiteral("Pomp"));
}

TEST_F(OutputFormEditsTest, AnOutputEditThatFailsLeavesItAsItWas)
{
    const TOutputsRow shown = Shown(QStringLiteral("01-A-2"));
    TOutputsRow wanted = shown;
    wanted.address = QStringLiteral("07-B-1");
    wanted.weekHours = kFull;
    // Any UPDATE on the outputs table fails while fault lives; the condition "1" matches every
    // row.
    InjectedFault fault(db(), Tbl::Outputs::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
    ASSERT_TRUE(fault.Armed());
    // The write changes address and hours together and must store neither.
    EXPECT_THROW(TOutputEdits::WriteOutput(db(), shown, wanted), EDBEngineError);
    EXPECT_EQ(Descriptions(), QStringLiteral("2 01-A-1 Pomp, 2 01-A-2 Licht"));
    // AddOutput left the hours empty, and they stay so.
    EXPECT_EQ(Words(Outputs()[1].weekHours), Words(kEmpty)) << "as AddOutput left it";
}

TEST_F(OutputFormEditsTest, AnOutputGoesWithItsEventAndLetsItsAlarmsGoOnlyWhenAgreed)
{
    // true lets the output go with its alarms: alarm 1 is released, while alarm 2, on the other
    // output, is kept.
    TOutputEdits::DeleteOutput(*dm, Shown(QStringLiteral("01-A-1")), true);
    EXPECT_EQ(Descriptions(), QStringLiteral("2 01-A-2 Licht"));
    EXPECT_EQ(AlarmOutput(1), QStringLiteral("0,-,,0,30"));
    EXPECT_EQ(AlarmOutput(2), QStringLiteral("1,2,01-A-2,1,30"));
    // One log memo: language text 763 followed by the interface and address of the deleted output.
    EXPECT_EQ(LogMemos(), QStringList{dm->Taal().TaalTekst(763) + QStringLiteral(" - 2 01-A-1")});

    // false deletes the output yet leaves alarm 2 still pointing at it.
    TOutputEdits::DeleteOutput(*dm, Shown(QStringLiteral("01-A-2")), false);
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(AlarmOutput(2), QStringLiteral("1,2,01-A-2,1,30"));
}

TEST_F(OutputFormEditsTest, AnOutputDeleteThatFailsLeavesItsAlarmsAndTheLogbookAsTheyWere)
{
    // The row is read before the fault is armed.
    const TOutputsRow shown = Shown(QStringLiteral("01-A-1"));
    InjectedFault fault(db(), Tbl::Outputs::Table.FileName(), QStringLiteral("DELETE"), QStringLiteral("1"));
    ASSERT_TRUE(fault.Armed());
    // The fault fired once, on the output's delete, and nothing of the alarm release or of the log
    // entry remains.
    EXPECT_THROW(TOutputEdits::DeleteOutput(*dm, shown, true), EDBEngineError);
    EXPECT_EQ(fault.Hits(), 1);
    EXPECT_EQ(Descriptions(), QStringLiteral("2 01-A-1 Pomp, 2 01-A-2 Licht"));
    EXPECT_EQ(AlarmOutput(1), QStringLiteral("1,2,01-A-1,1,30"));
    EXPECT_TRUE(LogMemos().isEmpty());
}

TEST_F(OutputFormEditsTest, TheSystemInterfaceIsNeverDeleted)
{
    // The system interface gets an output too, so a delete would have a row to take.
    AddOutput(TOutputEdits::kSystemLocalId, QStringLiteral("01-A-1"));
    // Refused with -1, by number and by shown row alike.
    EXPECT_EQ(TOutputEdits::DeleteInterface(db(), TOutputEdits::kSystemLocalId), -1);
    EXPECT_EQ(TOutputEdits::DeleteInterface(db(), ShownInterface(TOutputEdits::kSystemLocalId)), -1);
    EXPECT_EQ(InterfaceNames(), QStringLiteral("2 Noord, 3 Zuid, 9999 Systeem"));
    // All three outputs remain, the system one included.
    EXPECT_EQ(Outputs().size(), 3u);
}

TEST_F(OutputFormEditsTest, AnInterfaceDeleteThatFailsHalfwayLeavesEveryTableAsItWas)
{
    // The failure comes either on deleting the second output or on deleting the interface's own
    // Local row.
    struct Case {
        const char *name;
        TSchemaTableName table;
    } cases[] = {{"its second output", Tbl::Outputs::Table}, {"its own row", Tbl::Local::Table}};
    for (const Case &c : cases) {
        // For the outputs table the fault fires only for 01-A-2, so the delete of 01-A-1 is not
        // itself blocked; for Local the condition "1" matches any row.
        const QString when = c.table.FileName() == Tbl::Outputs::Table.FileName()
            ? QStringLiteral("OLD.%1 = '01-A-2'").arg(Tbl::Outputs::Address.Name())
            : QStringLiteral("1");
        // Each round arms its own fault inside the loop body.
        InjectedFault fault(db(), c.table.FileName(), QStringLiteral("DELETE"), when);
        ASSERT_TRUE(fault.Armed()) << c.name;
        EXPECT_THROW(TOutputEdits::DeleteInterface(db(), ShownInterface(2)), EDBEngineError) << c.name;
        // Exactly one delete hit the fault, and every table still holds Fill's rows.
        EXPECT_EQ(fault.Hits(), 1) << c.name;
        EXPECT_EQ(InterfaceNames(), QStringLiteral("2 Noord, 3 Zuid, 9999 Systeem")) << c.name;
        EXPECT_EQ(Descriptions(), QStringLiteral("2 01-A-1 Pomp, 2 01-A-2 Licht")) << c.name;
        EXPECT_EQ(AlarmOutput(1), QStringLiteral("1,2,01-A-1,1,30")) << c.name;
    }
}

// A click switches the output of the line the operator saw only while an output at that interface
// and address still has the kind and state the line showed.
TEST_F(OutputFormEditsTest, AClickOnALineWhoseOutputIsGoneOrSwitchedMeanwhileSwitchesNothing)
{
    // Each case gives the other program's change, the expected refusal, and the outputs afterwards
    // as "interface address state/synchronised".
    struct Case {
        const char *what;
        QString sql;
        int thrown; // 0 none, 1 gone, 2 changed
        QString after;
    } cases[] = {
        {"as shown", QString(), 0, QStringLiteral("2 01-A-1 0/1, 2 01-A-2 1/0")},
        {"renamed only", QStringLiteral("update Outputs set Description = 'Ander' where Address = '01-A-2'"), 0,
         QStringLiteral("2 01-A-1 0/1, 2 01-A-2 1/0")},
        {"deleted", QStringLiteral("delete from Outputs where Address = '01-A-2'"), 1, QStringLiteral("2 01-A-1 0/1")},
        {"switched on by the engine", QStringLiteral("update Outputs set State = 1 where Address = '01-A-2'"), 2,
         QStringLiteral("2 01-A-1 0/1, 2 01-A-2 1/1")},
        {"made a pulse", QStringLiteral("update Outputs set Type = 1 where Address = '01-A-2'"), 2,
         QStringLiteral("2 01-A-1 0/1, 2 01-A-2 0/1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fill();
        // Every output starts synchronised, so a switch made by the click shows as 1/0.
        OtherProgram(QStringLiteral("update Outputs set Synchonized = 1"));
        // Lines are read before the other program acts; lines[1] is 01-A-2, since lines sort by
        // interface and then address.
        std::vector<TSwitchLine> lines = TOutputEdits::SwitchLines(db());
        ASSERT_EQ(lines.size(), 2u);
        if (!c.sql.isEmpty())
            OtherProgram(c.sql);
        switch (c.thrown) {
        // A description change alone does not stop the click: the check covers only kind and
        // state.
        case 0: EXPECT_EQ(TOutputEdits::Switch(db(), lines[1]), 1); break;
        // The deleted output gives ERowGone and leaves only 01-A-1.
        case 1: EXPECT_THROW(TOutputEdits::Switch(db(), lines[1]), ERowGone); break;
        // A switch by the engine or a new type refuses the click, and the row stays as the other
        // program left it.
        default: EXPECT_THROW(TOutputEdits::Switch(db(), lines[1]), ERowChanged); break;
        }
        QStringList states;
        for (const TOutputsRow &r : Outputs())
            states << QStringLiteral("%1 %2 %3/%4").arg(r.localId).arg(r.address).arg(r.state).arg(r.synchonized);
        EXPECT_EQ(states.join(QStringLiteral(", ")), c.after);
    }
}

TEST(SwitchPictureTest, ThePictureFollowsTypeStateAndPress)
{
    // Types 2 and 3 show 0 for state 0 or -1 and 1 for state 1, pressed or not, and type 2 at
    // state 2 pressed shows 1; types 1 and 0 show 2 unpressed and 3 pressed, whatever the state.
    struct Case {
        int type, state;
        bool pressed;
        int picture;
    } cases[] = {
        {2, 0, false, 0}, {2, -1, false, 0}, {2, 1, false, 1}, {2, 2, true, 1}, {3, 0, true, 0},  {3, 1, false, 1},
        {1, 0, false, 2}, {1, 1, false, 2},  {1, 1, true, 3},  {0, 0, true, 3}, {0, 0, false, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TOutputEdits::SwitchPicture(c.type, c.state, c.pressed), c.picture)
            << c.type << " " << c.state << " " << c.pressed;
}

} // namespace
