// The interfaces and outputs as the outputs form and the switching form change them: free numbers,
// a new output's values, the week grid's clicks, the deletes that leave no alarm pointing at a
// deleted output, and switching by hand.
#include "OutputEdits.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "InjectedFault.h"
#include "KUV_DM.h"
#include "tablestore/TWriteTransaction.h"

#include <gtest/gtest.h>

namespace {

constexpr quint32 kDay = WeekGrid::kWholeDay;
const TWeekHours kFull{kDay, kDay, kDay, kDay, kDay, kDay, kDay};
const TWeekHours kEmpty{};

std::string Words(const TWeekHours &grid)
{
    std::string text;
    for (quint32 word : grid)
        text += QString::number(word, 16).toStdString() + ' ';
    return text;
}

// --- The week grid -------------------------------------------------------------------------------------

struct GridClick {
    const char *what;
    TWeekHours before;
    TWeekHours (*click)(TWeekHours);
    TWeekHours after;
};

TWeekHours With(TWeekHours grid, int day, quint32 word)
{
    grid[size_t(day)] = word;
    return grid;
}

TEST(WeekGridTest, EachClickWritesTheSevenWordsItShould)
{
    const quint32 noEight = kDay & ~(1u << 7);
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
    const TWeekHours grid = With(kEmpty, 3, 1u << 9);
    EXPECT_TRUE(WeekGrid::CellSet(grid, 3, 9));
    EXPECT_FALSE(WeekGrid::CellSet(grid, 3, 8));
    EXPECT_FALSE(WeekGrid::CellSet(grid, 2, 9));
    EXPECT_FALSE(WeekGrid::CellSet(grid, 7, 9));
}

// --- Interfaces and outputs ------------------------------------------------------------------------------

class OutputEditsTest : public ::testing::Test {
protected:
    void AddInterface(int id, const QString &name = QStringLiteral("Gemaal"))
    {
        site.Insert<Tbl::Local>({{Tbl::Local::LocalID, id}, {Tbl::Local::Name, name}});
    }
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
        if (!t.locate({Tbl::Alarm::Lokatiecode, Tbl::Alarm::Alarmcode}, {1, code}))
            return QStringLiteral("gone");
        return QStringLiteral("%1,%2,%3,%4,%5")
            .arg(t.fieldByName(Tbl::Alarm::UseLocalAlarm).asInteger())
            .arg(t.fieldByName(Tbl::Alarm::LocalID).isNull() ? QStringLiteral("-")
                                                             : t.fieldByName(Tbl::Alarm::LocalID).asString())
            .arg(t.fieldByName(Tbl::Alarm::OutputAddress).asString())
            .arg(t.fieldByName(Tbl::Alarm::UseCallDelay).asInteger())
            .arg(t.fieldByName(Tbl::Alarm::CallDelay).asInteger());
    }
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
    TTableOf<Tbl::Outputs> outputs(&site.Db());
    outputs.open();
    TOutputEdits::InsertOutput(outputs, TOutputEdits::NewOutput(7));
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 1u);
    TOutputsRow expected;
    expected.localId = 7;
    expected.type = TOutputEdits::kTypePulse;
    expected.pulseDelay = 5;
    expected.state = 0;
    expected.synchonized = 0;
    expected.weekHours = kFull;
    EXPECT_EQ(rows[0], expected);
    // Stored, not only set: the row reads back with every hour of every day.
    for (quint32 word : rows[0].weekHours)
        EXPECT_EQ(word, 0xFFFFFFu);
}

TEST_F(OutputEditsTest, TheGridWritesAllSevenWordsIntoTheCurrentOutput)
{
    AddOutput(2, QStringLiteral("01-A-1"));
    AddOutput(2, QStringLiteral("01-A-2"));
    TTableOf<Tbl::Outputs> outputs(&site.Db());
    outputs.open();
    outputs.last();
    const TWeekHours grid{1, 2, 4, 8, 0x10, 0x20, 0x800000};
    TOutputEdits::WriteWeekHours(outputs, grid);
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Words(rows[1].weekHours), Words(grid));
    EXPECT_EQ(Words(rows[0].weekHours), Words(kEmpty)) << "the other output keeps its hours";
}

TEST_F(OutputEditsTest, AFreeNumberCountsUpFromTheFirstInterfaceAndWrapsPast9998)
{
    struct Case {
        QList<int> existing;
        int expected;
    } cases[] = {
        {{}, 1}, {{0}, 1}, {{3, 4, 6}, 5}, {{0, 1, 2}, 3}, {{9998}, 1}, {{9997, 9998, 1}, 2}, {{9999}, 1},
    };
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
        TWriteTransaction transaction(site.Db());
        TTableOf<Tbl::Local> local(&site.Db());
        local.open();
        for (int id = 1; id <= TOutputEdits::kLastLocalId; ++id) {
            local.insert();
            local.setValue(Tbl::Local::LocalID, id);
            local.post();
        }
        transaction.commit();
    }
    EXPECT_EQ(TOutputEdits::FreeLocalId(site.Db()), -1);
}

TEST_F(OutputEditsTest, AnAddressFillsTheMaskOrIsRefused)
{
    const std::pair<const char *, bool> cases[] = {
        {"01-A-1", true}, {"99-Z-0", true}, {"1-A-1", false},  {"01-a-1", false},  {"01-A-", false},
        {"", false},      {"01A1", false},  {"01-AB1", false}, {"01-A-12", false}, {"0A-A-1", false},
    };
    for (const auto &[address, complete] : cases)
        EXPECT_EQ(TOutputEdits::AddressComplete(QString::fromLatin1(address)), complete) << address;
    EXPECT_EQ(TOutputEdits::CleanName(QStringLiteral("Pomp/1/noord")), QStringLiteral("Pomp-1-noord"));
}

TEST_F(OutputEditsTest, ReleasingAnOutputClearsOnlyTheAlarmsThatSwitchIt)
{
    AddAlarm(1, 2, QStringLiteral("01-A-1"));
    AddAlarm(2, 2, QStringLiteral("01-B-1"));
    AddAlarm(3, 3, QStringLiteral("01-A-1"));
    AddAlarm(4, QVariant(), QString());
    EXPECT_TRUE(TOutputEdits::OutputUsed(site.Db(), 2, QStringLiteral("01-A-1")));
    EXPECT_FALSE(TOutputEdits::OutputUsed(site.Db(), 2, QStringLiteral("01-C-1")));
    EXPECT_FALSE(TOutputEdits::OutputUsed(site.Db(), 0, QString())) << "a new output without address is not used";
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
    EXPECT_EQ(TOutputEdits::DeleteInterface(site.Db(), 2), 2);
    const std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].localId, 3);
    EXPECT_EQ(Interfaces(), QList<int>{3});
    EXPECT_EQ(AlarmOutput(1), QStringLiteral("0,-,,0,30"));
    EXPECT_EQ(AlarmOutput(2), QStringLiteral("0,-,,0,30"));
    EXPECT_EQ(AlarmOutput(3), QStringLiteral("1,3,01-A-1,1,30"));
    // A definition that never had an interface is no user of interface 0.
    EXPECT_EQ(TOutputEdits::DeleteInterface(site.Db(), 0), 0);
    EXPECT_EQ(AlarmOutput(4), QStringLiteral("1,-,,1,30"));
}

TEST_F(OutputEditsTest, AClickSwitchesEachKindOfOutputAndMarksItUnsynchronised)
{
    struct Case {
        int type, before, after;
    } cases[] = {
        {1, 0, 1}, {1, 1, 1}, {2, 0, 1}, {2, 1, 0}, {2, 2, 1}, {3, 0, 1}, {3, 1, 0}, {3, -1, 1},
    };
    TTableOf<Tbl::Outputs> t(&site.Db());
    t.open();
    for (const Case &c : cases) {
        t.emptyTable();
        site.Insert<Tbl::Outputs>({{Tbl::Outputs::LocalID, 4},
                                   {Tbl::Outputs::Address, QStringLiteral("05-E-3")},
                                   {Tbl::Outputs::Type, c.type},
                                   {Tbl::Outputs::State, c.before},
                                   {Tbl::Outputs::Synchonized, 1}});
        EXPECT_EQ(TOutputEdits::Switch(site.Db(), 4, QStringLiteral("05-E-3")), 1);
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
    AddOutput(9, QStringLiteral("01-A-1"), 2, 0, QStringLiteral("Wees"));
    QStringList lines;
    for (const TSwitchLine &l : TOutputEdits::SwitchLines(site.Db()))
        lines << QStringLiteral("%1 %2 %3 %4 %5/%6")
                     .arg(l.localId)
                     .arg(l.localName, l.address, l.description)
                     .arg(l.type)
                     .arg(l.state);
    EXPECT_EQ(lines, QStringList({"2 Zuid 01-A-1 Licht 3/0", "2 Zuid 02-B-1 Pomp 2/1", "5 Noord 01-A-1 Deur 1/0"}));
}

// --- The outputs form's rows ----------------------------------------------------------------------------

// The outputs form's writes, on the data module's views as the form holds them.
class OutputFormEditsTest : public OutputEditsTest {
protected:
    void SetUp() override
    {
        AddInterface(2, QStringLiteral("Noord"));
        AddInterface(3, QStringLiteral("Zuid"));
        AddInterface(TOutputEdits::kSystemLocalId, QStringLiteral("Systeem"));
        AddOutput(2, QStringLiteral("01-A-1"), 2, 0, QStringLiteral("Pomp"));
        AddOutput(2, QStringLiteral("01-A-2"), 2, 0, QStringLiteral("Licht"));
        AddAlarm(1, 2, QStringLiteral("01-A-1"));
        AddAlarm(2, 2, QStringLiteral("01-A-2"));
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen()) << dm->OpenError().toStdString();
        dm->Operator().number = 2;
        local().open();
        outputs().open();
    }
    TTableOf<Tbl::Local> &local() { return *dm->tblLocal; }
    TTableOf<Tbl::Outputs> &outputs() { return *dm->tblOutputs; }
    void ShowOutput(const QString &address)
    {
        ASSERT_TRUE(outputs().locate({Tbl::Outputs::LocalID, Tbl::Outputs::Address}, {2, address}));
    }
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
    QString Descriptions()
    {
        QStringList texts;
        for (const TOutputsRow &r : Outputs())
            texts << QStringLiteral("%1 %2 %3").arg(r.localId).arg(r.address, r.description);
        return texts.join(QStringLiteral(", "));
    }
    std::unique_ptr<TdmKuv> dm;
};

TEST_F(OutputFormEditsTest, ANewInterfaceTakesTheFreeNumberAsTheCurrentRow)
{
    EXPECT_EQ(TOutputEdits::NewInterface(dm->Database(), local()), 4);
    EXPECT_EQ(local().fieldByName(Tbl::Local::LocalID).asInteger(), 4);
    EXPECT_EQ(Interfaces(), (QList<int>{2, 3, 4, 9999}));
}

TEST_F(OutputFormEditsTest, ATakenInterfaceNumberIsRefusedWithTheRowAsItWas)
{
    ASSERT_TRUE(local().findKey({3}));
    TOutputEdits::StoreInterface(local(), Tbl::Local::Name, QStringLiteral("Zuid-Oost"));
    EXPECT_THROW(TOutputEdits::StoreInterface(local(), Tbl::Local::LocalID, 2), EDBEngineError);
    EXPECT_EQ(local().state(), DataSetState::Browse) << "no half edit waits to be posted";
    EXPECT_EQ(Interfaces(), (QList<int>{2, 3, 9999}));
    TOutputEdits::SaveInterface(local(), QStringLiteral("Dijk 1"), QStringLiteral("Urk"), QStringLiteral("m"));
    TTableOf<Tbl::Local> t(&site.Db());
    t.open();
    ASSERT_TRUE(t.findKey({3}));
    EXPECT_EQ(t.fieldByName(Tbl::Local::Name).asString(), QStringLiteral("Zuid-Oost"));
    EXPECT_EQ(t.fieldByName(Tbl::Local::Address).asString(), QStringLiteral("Dijk 1"));
    EXPECT_EQ(t.fieldByName(Tbl::Local::City).asString(), QStringLiteral("Urk"));
    EXPECT_EQ(Interfaces(), (QList<int>{2, 3, 9999})) << "the refused number is not posted later";
}

TEST_F(OutputFormEditsTest, TheSaveStepStoresTheOutputsEditsAndARefusedOneLeavesItAsItWas)
{
    ShowOutput(QStringLiteral("01-A-2"));
    TOutputEdits::SaveOutput(outputs(), QStringLiteral("Licht/hal"), TOutputEdits::kTypeWeekHours, 9,
                             QStringLiteral("memo"));
    std::vector<TOutputsRow> rows = Outputs();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].description, QStringLiteral("Licht-hal"));
    EXPECT_EQ(rows[1].type, TOutputEdits::kTypeWeekHours);
    EXPECT_EQ(rows[1].pulseDelay, 9);
    EXPECT_EQ(rows[1].memo, QStringLiteral("memo"));
    TOutputEdits::SaveOutput(outputs(), QStringLiteral("Licht"), 0, 9, QStringLiteral("memo"));
    EXPECT_EQ(Outputs()[1].type, TOutputEdits::kTypeWeekHours) << "no kind chosen keeps the stored one";

    InjectedFault fault(dm->Database(), Tbl::Outputs::Table.FileName(), QStringLiteral("UPDATE"), QStringLiteral("1"));
    ASSERT_TRUE(fault.Armed());
    EXPECT_THROW(TOutputEdits::StoreOutput(outputs(), Tbl::Outputs::Address, QStringLiteral("07-B-1")), EDBEngineError);
    EXPECT_THROW(TOutputEdits::WriteWeekHours(outputs(), kEmpty), EDBEngineError);
    EXPECT_EQ(outputs().state(), DataSetState::Browse);
    EXPECT_EQ(Descriptions(), QStringLiteral("2 01-A-1 Pomp, 2 01-A-2 Licht"));
    EXPECT_EQ(Words(Outputs()[1].weekHours), Words(kEmpty)) << "as AddOutput left it";
}

TEST_F(OutputFormEditsTest, AnOutputGoesWithItsEventAndLetsItsAlarmsGoOnlyWhenAgreed)
{
    ShowOutput(QStringLiteral("01-A-1"));
    TOutputEdits::DeleteOutput(*dm, outputs(), true);
    EXPECT_EQ(Descriptions(), QStringLiteral("2 01-A-2 Licht"));
    EXPECT_EQ(AlarmOutput(1), QStringLiteral("0,-,,0,30"));
    EXPECT_EQ(AlarmOutput(2), QStringLiteral("1,2,01-A-2,1,30"));
    EXPECT_EQ(LogMemos(), QStringList{dm->Taal().TaalTekst(763) + QStringLiteral(" - 2 01-A-1")});

    ShowOutput(QStringLiteral("01-A-2"));
    TOutputEdits::DeleteOutput(*dm, outputs(), false);
    EXPECT_TRUE(Outputs().empty());
    EXPECT_EQ(AlarmOutput(2), QStringLiteral("1,2,01-A-2,1,30"));
}

TEST_F(OutputFormEditsTest, AnOutputDeleteThatFailsLeavesItsAlarmsAndTheLogbookAsTheyWere)
{
    ShowOutput(QStringLiteral("01-A-1"));
    InjectedFault fault(dm->Database(), Tbl::Outputs::Table.FileName(), QStringLiteral("DELETE"), QStringLiteral("1"));
    ASSERT_TRUE(fault.Armed());
    EXPECT_THROW(TOutputEdits::DeleteOutput(*dm, outputs(), true), EDBEngineError);
    EXPECT_EQ(fault.Hits(), 1);
    EXPECT_EQ(Descriptions(), QStringLiteral("2 01-A-1 Pomp, 2 01-A-2 Licht"));
    EXPECT_EQ(AlarmOutput(1), QStringLiteral("1,2,01-A-1,1,30"));
    EXPECT_TRUE(LogMemos().isEmpty());
}

TEST_F(OutputFormEditsTest, TheSystemInterfaceIsNeverDeleted)
{
    AddOutput(TOutputEdits::kSystemLocalId, QStringLiteral("01-A-1"));
    EXPECT_EQ(TOutputEdits::DeleteInterface(dm->Database(), TOutputEdits::kSystemLocalId), -1);
    EXPECT_EQ(Interfaces(), (QList<int>{2, 3, 9999}));
    EXPECT_EQ(Outputs().size(), 3u);
}

TEST_F(OutputFormEditsTest, AnInterfaceDeleteThatFailsHalfwayLeavesEveryTableAsItWas)
{
    struct Case {
        const char *name;
        TSchemaTableName table;
    } cases[] = {{"its second output", Tbl::Outputs::Table}, {"its own row", Tbl::Local::Table}};
    for (const Case &c : cases) {
        const QString when = c.table.FileName() == Tbl::Outputs::Table.FileName()
            ? QStringLiteral("OLD.%1 = '01-A-2'").arg(Tbl::Outputs::Address.Name())
            : QStringLiteral("1");
        InjectedFault fault(dm->Database(), c.table.FileName(), QStringLiteral("DELETE"), when);
        ASSERT_TRUE(fault.Armed()) << c.name;
        EXPECT_THROW(TOutputEdits::DeleteInterface(dm->Database(), 2), EDBEngineError) << c.name;
        EXPECT_EQ(fault.Hits(), 1) << c.name;
        EXPECT_EQ(Interfaces(), (QList<int>{2, 3, 9999})) << c.name;
        EXPECT_EQ(Descriptions(), QStringLiteral("2 01-A-1 Pomp, 2 01-A-2 Licht")) << c.name;
        EXPECT_EQ(AlarmOutput(1), QStringLiteral("1,2,01-A-1,1,30")) << c.name;
    }
}

TEST(SwitchPictureTest, ThePictureFollowsTypeStateAndPress)
{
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
