// Numbers, the buffer, acceptance, closing, restore messages and the output holds; that an answer
// "OK" stands on disk, and that two programs never share a logbook sequence number.
#include "AlarmFixture.h"

#include "StoreWork.h"
#include "TestChild.h"
#include "TimerDriver.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace {

// Checks TAlarm's two counters and the flow around them: logbook sequence numbers from the Instel
// rows, and alarm numbers 1 to 99 drawn from the Statopr rows in use. It also covers the Meld_Buf
// buffer that holds an alarm while no number is free, batches that commit several messages at
// once, acceptance of calls, the release of a held output, closing, and restore messages. SetUp
// adds location 1234 with alarm code 5 and drains the logbook and diagnostic cursors, so each test
// sees only what it causes. Alarm numbers are checked against ReferenceNextNumber, a plain walk
// over the rows that states the numbering rule. Some checks open a second connection or start
// child processes, to show that what one program writes is seen by another.
class AlarmNumbersTest : public AlarmFixture {
protected:
    void SetUp() override
    {
        AlarmFixture::SetUp();
        addLocation(1234, "Gemaal Noord");
        // Oproep 2 makes code 5 an alarm that calls someone, which the buffer tests rely on; sys5
        // keeps its AlarmSysNr.
        sys5 = addAlarm(1234, 5, 1, {{Tbl::Alarm::Oproep, 2}});
        newEntries();
        newDiagnostics();
    }
    // The first Instel row holds the units and the second the hundreds. The next number is
    // hundreds * 100 + units + 1, and a number ending in 00 is skipped.
    void setCounter(int units, int hundreds)
    {
        TTableOf<Tbl::Instel> t(&db());
        t.open();
        t.first();
        t.edit();
        t.fieldByName(Tbl::Instel::AlarmVolgnummer).setValue(units);
        t.post();
        t.next();
        t.edit();
        t.fieldByName(Tbl::Instel::AlarmVolgnummer).setValue(hundreds);
        t.post();
    }
    // An invalid when leaves Datum and Tijd unset. Every row is for location 1234, code 5, and a
    // logNr of 0 marks it as filler that the buffer checks skip.
    void addStatus(int number, int serviceman, int state, const QDateTime &when = {}, int logNr = 0)
    {
        using S = Tbl::Statopr;
        TFieldValues<S> row{{S::AlarmVolgNummer, number},
                            {S::ServicemanNummer, serviceman},
                            {S::OproepState, state},
                            {S::Lokatiecode, 1234},
                            {S::Alarmcode, 5},
                            {S::LogboekVolgnummer, logNr}};
        if (when.isValid()) {
            row.push_back({S::Datum, when.date()});
            row.push_back({S::Tijd, when.time()});
        }
        InsertRow<S>(db(), row);
    }
    // Removes every row of a number, master and calls alike, so that number counts as free again.
    void deleteAlarmRows(int number)
    {
        TTableOf<Tbl::Statopr> t(&db());
        t.open();
        t.first();
        // The loop relies on deleteRecord leaving the cursor on the following row, so it only
        // steps forward past rows it keeps.
        while (!t.eof()) {
            if (t.fieldByName(Tbl::Statopr::AlarmVolgNummer).asInteger() == number)
                t.deleteRecord();
            else
                t.next();
        }
    }
    QList<int> states(int number) // in row order
    {
        QList<int> out;
        for (const StatusRow &r : statusRows())
            if (r.number == number)
                out << r.state;
        return out;
    }
    int sys5 = 0;
};

// --- Logbook sequence numbers -------------------------------------------------------------------

TEST_F(AlarmNumbersTest, TheSequenceNumberCountsUnitsAndHundredsAndWraps)
{
    struct Case {
        int units, hundreds, next;
    } cases[] = {{0, 0, 1}, {1, 0, 2}, {98, 5, 599}, {99, 5, 601}, {99, 98, 9901}, {99, 99, 1}, {42, 99, 9943}};
    // Worked from the cases: 98/5 gives 599; 99/5 would give 600 and skips to 601; 99/99 wraps to
    // 1; and 42/99 gives 9943.
    for (const Case &c : cases) {
        setCounter(c.units, c.hundreds);
        EXPECT_EQ(alarm->NextLogNumber(), c.next) << c.units << "/" << c.hundreds;
        EXPECT_NE(c.next % 100, 0);
    }
}

TEST_F(AlarmNumbersTest, AMissingCounterRowIsCreated)
{
    // With both Instel rows gone, the counter starts at 1 and recreates the two rows.
    emptyTable<Tbl::Instel>();
    EXPECT_EQ(alarm->NextLogNumber(), 1);
    EXPECT_EQ(alarm->NextLogNumber(), 2);
    EXPECT_EQ(rowCount<Tbl::Instel>(), 2);
}

// Advances the counter of the database in args[0] args[1] times, printing every number.
KUV_TEST_CHILD_ROLE(AdvanceCounter)
{
    // The child opens the database on its own, as a second program would, and passes its data
    // module as the outputs link.
    TKuvData data(args.value(0));
    if (!data.Open())
        return 2;
    TTestLogbookHost host;
    TLogbook logbook(host, nullptr);
    TFakeCommHubLink hub;
    TFakeMailNotification mail;
    TAlarm alarm(data, logbook, TAlarmLinks{hub, data, mail});
    // Ready is signalled first, and counting waits for go, so both children and the parent count
    // at the same time.
    SignalChildReady();
    if (ReadParentLine() != "go")
        return 3;
    QStringList numbers;
    for (int i = 0; i < args.value(1).toInt(); ++i)
        numbers << QString::number(alarm.NextLogNumber());
    SendChildLine("NUMBERS " + numbers.join(' '));
    return 0;
}

TEST_F(AlarmNumbersTest, TwoProgramsNeverHandOutTheSameSequenceNumber)
{
    // There are three takers of 150 numbers each, two children and this process, all on one
    // counter.
    const int each = 150;
    TestChild a("AdvanceCounter", {env.DataDir(), QString::number(each)});
    TestChild b("AdvanceCounter", {env.DataDir(), QString::number(each)});
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    a.Tell("go");
    b.Tell("go");
    // This process takes numbers at the same time, as the engine does beside the console.
    QList<int> all;
    for (int i = 0; i < each; ++i)
        all << alarm->NextLogNumber();
    ASSERT_EQ(a.WaitForExit(60000), 0);
    ASSERT_EQ(b.WaitForExit(60000), 0);
    for (TestChild *c : {&a, &b}) {
        const QString out = c->Output();
        const int at = out.indexOf("NUMBERS ");
        ASSERT_GE(at, 0) << out.toStdString();
        // The numbers follow the 8-character NUMBERS tag up to the end of that line.
        for (const QString &n : out.mid(at + 8).section('\n', 0, 0).split(' ', Qt::SkipEmptyParts))
            all << n.toInt();
    }
    ASSERT_EQ(all.size(), 3 * each);
    QSet<int> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), 3 * each);
    // Worked: 450 numbers use 1 to 454 minus 100, 200, 300 and 400, so the next is 455, which is
    // 451 + 450 / 99.
    EXPECT_EQ(alarm->NextLogNumber(), 3 * each + 1 + (3 * each) / 99); // numbers ending in 00 are skipped
}

// --- Alarm numbers -------------------------------------------------------------------------------

TEST_F(AlarmNumbersTest, AfterAStartTheSeedGivesTheFirstNumberAndSuccessiveAlarmsAre13Apart)
{
    QList<int> got;
    for (int i = 0; i < 7; ++i) {
        // Seed 4217 gives a starting last of 17 and so the first number 30. Each later number adds
        // 13, and 95 + 13 = 108 wraps to 108 - 99 = 9.
        const int n = alarm->NextAlarmNumber(4217);
        got << n;
        // Each number gets a master row, so later requests see it taken.
        addStatus(n, 0, 1);
    }
    EXPECT_EQ(got, (QList<int>{30, 43, 56, 69, 82, 95, 9}));
}

TEST_F(AlarmNumbersTest, AfterARestartTheLatestActiveAlarmGivesTheStart)
{
    const QDateTime base(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC);
    // The restarted TAlarm has given no number yet, so it starts from the row with the latest date
    // and time. That is 41 at two minutes, giving 41 + 13 = 54.
    addStatus(40, 0, 1, base.addSecs(60));
    addStatus(41, 0, 1, base.addSecs(120)); // the latest
    addStatus(41, 3, 10, base.addSecs(120));
    addStatus(7, 0, 1, base);
    TAlarm restarted(*data, logbook, links());
    EXPECT_EQ(restarted.NextAlarmNumber(4217), 54);
}

TEST_F(AlarmNumbersTest, ANumberInUseIsSkippedUpwardAcrossTheWrap)
{
    alarm->SetLastAlarmNumber(90); // 103 wraps to 4
    for (int n : {4, 5, 6})
        addStatus(n, 0, 1);
    // With 4, 5 and 6 taken, the search steps up one at a time to 7.
    EXPECT_EQ(alarm->NextAlarmNumber(1), 7);
    alarm->SetLastAlarmNumber(86); // 99, in use, then 1
    addStatus(99, 0, 1);
    EXPECT_EQ(alarm->NextAlarmNumber(1), 1);
}

TEST_F(AlarmNumbersTest, NinetyNineRequestsVisitEveryNumberOnce)
{
    QSet<int> seen;
    for (int i = 0; i < 99; ++i) {
        const int n = alarm->NextAlarmNumber(1);
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 99);
        seen.insert(n);
        addStatus(n, 0, 1);
    }
    EXPECT_EQ(seen.size(), 99);
    // With all 99 numbers in use, the request gives -1.
    EXPECT_EQ(alarm->NextAlarmNumber(1), -1);
}

TEST_F(AlarmNumbersTest, ANumberRequestKeepsTheBufferTimerOnOnlyWhileAlarmsExist)
{
    // With no Statopr rows, a request stops the running timer; once a row exists, the next request
    // starts it.
    alarm->tmrBuffer().start();
    alarm->NextAlarmNumber(1);
    EXPECT_FALSE(alarm->tmrBuffer().isActive());
    addStatus(3, 0, 1);
    alarm->NextAlarmNumber(1);
    EXPECT_TRUE(alarm->tmrBuffer().isActive());
}

// A row of Statopr as the numbering sees it: its number (empty or outside 1..99 as well) and time.
struct NumberedRow {
    QVariant number;
    QDateTime when;
};

// The numbering rule read straight off, by a walk over every row in the order of the number index
// (empty numbers first, then by number, then as inserted). last is updated as the rule says.
int ReferenceNextNumber(std::vector<NumberedRow> rows, int &last, int seed)
{
    // Rows without a number sort first as -1, and stable_sort keeps insertion order among equal
    // numbers, as the index does.
    auto sortKey = [](const NumberedRow &r) { return r.number.isNull() ? -1 : r.number.toInt(); };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const NumberedRow &a, const NumberedRow &b) { return sortKey(a) < sortKey(b); });
    // Only 1..99 are marked, so rows numbered 0 or 150 never block a number.
    bool used[100] = {};
    int latestNumber = -1;
    QDateTime latest;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int n = rows[i].number.toInt();
        if (n >= 1 && n <= 99)
            used[n] = true;
        // The strict > keeps the first of equal times in index order, and the first row sets the
        // latest even without a time; a null number reads as 0.
        if (i == 0 || rows[i].when > latest) {
            latest = rows[i].when;
            latestNumber = n;
        }
    }
    // A last of -1 means no number has been given since the start. An empty table then gives seed
    // % 100; otherwise last is the latest row's number, which may be 0 or outside 1..99.
    if (last == -1)
        last = rows.empty() ? seed % 100 : latestNumber;
    // Add 13, folding past 99: last 90 gives 4, last 86 gives 99, and a latest row of 150 gives
    // 64.
    int candidate = last + 13 > 99 ? last + 13 - 99 : last + 13;
    // At most 99 candidates are tried upward, with 99 followed by 1; the first free one becomes
    // last.
    for (int i = 0; i < 99; ++i, candidate = candidate == 99 ? 1 : candidate + 1)
        if (!used[candidate]) {
            last = candidate;
            return candidate;
        }
    // With all 99 in use the result is -1, and last is left unchanged.
    return -1;
}

TEST_F(AlarmNumbersTest, NumbersFollowTheRuleOverRandomOccupancies)
{
    // A fixed seed makes a failing case repeat; the densities run from an empty table to a full
    // one.
    std::mt19937 random(20260318);
    const double densities[] = {0.0, 0.05, 0.3, 0.6, 0.9, 0.97, 1.0};
    const QDateTime base(QDate(2026, 3, 18), QTime(9, 0), Qt::UTC);
    for (int c = 0; c < 70; ++c) {
        const double density = densities[c % std::size(densities)];
        std::vector<NumberedRow> rows;
        auto when = [&] { return base.addSecs(60 * int(random() % 4)); }; // ties on purpose
        // Each number picked by the density gets one to three rows, as an alarm with calls has
        // several.
        for (int n = 1; n <= 99; ++n)
            if (std::uniform_real_distribution<double>(0, 1)(random) < density)
                for (int k = 1 + int(random() % 3); k > 0; --k)
                    rows.push_back({n, when()});
        if (c % 5 == 1) // rows no number can come from
            rows.insert(rows.begin() + int(random() % (rows.size() + 1)), {QVariant(), when()});
        // Numbers 0 and 150 lie outside 1..99 and must never count as taken.
        if (c % 5 == 2)
            rows.push_back({0, when()});
        if (c % 5 == 3)
            rows.push_back({150, when()});
        // The rows are shuffled so that insertion order differs from number order; only the index
        // order may matter.
        std::shuffle(rows.begin(), rows.end(), random);
        emptyTable<Tbl::Statopr>();
        db().beginTransaction();
        for (const NumberedRow &r : rows)
            InsertRow<Tbl::Statopr>(db(),
                                    {{Tbl::Statopr::AlarmVolgNummer, r.number},
                                     {Tbl::Statopr::Datum, r.when.date()},
                                     {Tbl::Statopr::Tijd, r.when.time()}});
        db().commit();
        // Every third case starts with last -1, so the first request derives last from the rows or
        // the seed.
        int last = c % 3 == 0 ? -1 : int(random() % 100);
        const int seed = 1 + int(random() % 9999);
        alarm->SetLastAlarmNumber(last);
        SCOPED_TRACE(testing::Message() << "case " << c << ": density " << density << ", last " << last << ", seed "
                                        << seed << ", rows " << rows.size());
        // There are three requests per case. Each new number gets a master row an hour later, so
        // it becomes the latest row and the next request must see it.
        for (int request = 0; request < 3; ++request) {
            const int expected = ReferenceNextNumber(rows, last, seed);
            ASSERT_EQ(alarm->NextAlarmNumber(seed), expected) << "request " << request;
            // last must match too, since it carries the search on to the next request.
            ASSERT_EQ(alarm->LastAlarmNumber(), last) << "request " << request;
            if (expected == -1)
                break;
            rows.push_back({expected, base.addSecs(3600)}); // the new alarm's master row
            InsertRow<Tbl::Statopr>(db(),
                                    {{Tbl::Statopr::AlarmVolgNummer, expected},
                                     {Tbl::Statopr::Datum, base.date()},
                                     {Tbl::Statopr::Tijd, base.addSecs(3600).time()}});
        }
    }
}

// A number is found by lookups of the number index: the rows each alarm has (its calls) cost
// nothing, where reading the whole table cost every intake a walk over all of them.
TEST_F(AlarmNumbersTest, ANumberCostsNoMoreWhenEachAlarmHasManyRows)
{
    // There are 90 numbers, each with rowsPerAlarm rows. A last of 70 makes 83 the first
    // candidate; 83 to 90 are taken, so 91 is found.
    auto work = [&](int rowsPerAlarm) {
        emptyTable<Tbl::Statopr>();
        db().beginTransaction();
        for (int n = 1; n <= 90; ++n)
            for (int k = 0; k < rowsPerAlarm; ++k)
                addStatus(n, k, 1);
        db().commit();
        auto request = [&] {
            alarm->SetLastAlarmNumber(70); // 83 to 90 are in use, 91 is free
            EXPECT_EQ(alarm->NextAlarmNumber(1), 91);
        };
        request(); // the statements are made once
        // EngineSteps counts only the repeated request, after the warm-up above.
        return EngineSteps(db(), request);
    };
    const int small = work(1);
    const int large = work(40);
    // Forty rows per alarm may cost at most twice the one-row count plus 500.
    EXPECT_LE(large, 2 * small + 500) << "small " << small << ", large " << large;
}

// Numbers in use: every number of 1..99 but the ones given.
std::vector<int> AllBut(std::initializer_list<int> free)
{
    std::vector<int> out;
    for (int n = 1; n <= 99; ++n)
        if (std::find(free.begin(), free.end(), n) == free.end())
            out.push_back(n);
    return out;
}

// A change of Statopr.DB between two requests, and the numbers in use after it.
struct NumberStep {
    const char *what;
    std::function<void()> change;
    std::vector<int> inUse;
    std::optional<int> restartAt = {}; // the last number given set anew, so that the search passes again
};

// inUse and last set the table and the counter before the first request; the steps then change the
// table between requests.
struct NumberChangeCase {
    const char *name;
    std::vector<int> inUse;
    int last;
    std::vector<NumberStep> steps;
};

// What a request finds must follow the table as it is now, however it changed since the request
// before: by this program through any table object, in a transaction rolled back, or by another
// program; and a change of another table changes nothing.
TEST_F(AlarmNumbersTest, EachRequestFollowsTheTableAsItIsNowHoweverItChanged)
{
    // A second connection on the same data folder, acting as another program.
    TDatabase other(env.DataDir());
    other.open();
    auto addIn = [](TDatabase &d, int n) {
        InsertRow<Tbl::Statopr>(d, {{Tbl::Statopr::AlarmVolgNummer, n}, {Tbl::Statopr::ServicemanNummer, 0}});
    };
    // findKey on the number index finds each row of n in turn until none is left.
    auto deleteIn = [](TDatabase &d, int n) {
        TTableOf<Tbl::Statopr> t(&d);
        t.open();
        t.setIndexFieldNames(Tbl::Statopr::AlarmVolgNummer);
        while (t.findKey({n}))
            t.deleteRecord();
    };
    // Worked through the wrap case: last 85 gives 98, which is taken, then 99, 1 and 2, so 3.
    // After 3 is taken and last is set back to 85, the walk ends at 4.
    const NumberChangeCase cases[] = {
        {"gaps, nothing changes", AllBut({20, 50, 51}), 0, {{"nothing", [] {}, AllBut({20, 50, 51})}}},
        {"across the wrap",
         {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 1, 2},
         85,
         {{"the number found is taken",
           [&] { addIn(db(), 3); },
           {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 1, 2, 3},
           85}}},
        {"all taken, another program frees one",
         AllBut({}),
         10,
         {{"freed there", [&] { deleteIn(other, 37); }, AllBut({37})}}},
        {"all taken, this program frees one through another table object",
         AllBut({}),
         10,
         {{"freed here", [&] { deleteIn(db(), 64); }, AllBut({64})}}},
        {"one free, another program takes it",
         AllBut({5}),
         10,
         {{"taken there", [&] { addIn(other, 5); }, AllBut({})}}},
        {"one free, taken in a transaction that is rolled back",
         AllBut({61}),
         10,
         {{"taken, not yet committed",
           [&] {
               // The transaction stays open into the next step, so the request sees this
               // connection's uncommitted row; the next step rolls it back.
               db().beginTransaction();
               addIn(db(), 61);
           },
           AllBut({})},
          {"rolled back", [&] { db().rollback(); }, AllBut({61})}}},
        {"all taken, the table emptied at once",
         AllBut({}),
         40,
         {{"emptied",
           [&] {
               // Emptying the whole table at once must be noticed too; the reference then has no
               // rows, and last 40 gives 53.
               TTableOf<Tbl::Statopr> t(&db());
               t.open();
               t.emptyTable();
           },
           {}}}},
        {"all taken, only the buffer changes",
         AllBut({}),
         40,
         {{"a buffered alarm",
           [&] {
               // A Meld_Buf row takes no alarm number, so the request still finds none; the number
               // 2, freed afterwards, is found.
               InsertRow<Tbl::Meld_Buf>(db(),
                                        {{Tbl::Meld_Buf::VolgNummer, 77},
                                         {Tbl::Meld_Buf::Lokatiecode, "1234"},
                                         {Tbl::Meld_Buf::Alarmcode, "5"},
                                         {Tbl::Meld_Buf::Alarmtype, "0"}});
           },
           AllBut({})},
          {"and another program frees one", [&] { deleteIn(other, 2); }, AllBut({2})}}},
    };
    // The reference rows carry no time; seed 1 is never used because no case starts with last -1.
    auto reference = [](const std::vector<int> &inUse, int &last) {
        std::vector<NumberedRow> rows;
        for (int n : inUse)
            rows.push_back({n, {}});
        return ReferenceNextNumber(rows, last, 1);
    };
    for (const NumberChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        emptyTable<Tbl::Statopr>();
        emptyTable<Tbl::Meld_Buf>();
        db().beginTransaction();
        for (int n : c.inUse)
            addIn(db(), n);
        db().commit();
        int last = c.last;
        alarm->SetLastAlarmNumber(last);
        ASSERT_EQ(alarm->NextAlarmNumber(1), reference(c.inUse, last));
        for (const NumberStep &step : c.steps) {
            SCOPED_TRACE(step.what);
            step.change();
            if (step.restartAt) {
                last = *step.restartAt;
                alarm->SetLastAlarmNumber(last);
            }
            const int expected = reference(step.inUse, last);
            EXPECT_EQ(alarm->NextAlarmNumber(1), expected);
            EXPECT_EQ(alarm->LastAlarmNumber(), last);
        }
        // A case that left its transaction open is rolled back, so the next case starts outside a
        // transaction.
        if (db().inTransaction())
            db().rollback();
    }
}

// While every number is taken and the table stays as it is, the alarms that go to the buffer one
// after another look nothing up again.
TEST_F(AlarmNumbersTest, WithEveryNumberTakenARequestLooksNothingUpAgainUntilTheTableChanges)
{
    db().beginTransaction();
    for (int n = 1; n <= 99; ++n)
        addStatus(n, 0, 1);
    db().commit();
    // With every number taken, the first request walks the index; the second, on an unchanged
    // table, must cost under a twentieth of that.
    const int first = EngineSteps(db(), [&] { EXPECT_EQ(alarm->NextAlarmNumber(1), -1); });
    const int again = EngineSteps(db(), [&] { EXPECT_EQ(alarm->NextAlarmNumber(1), -1); });
    EXPECT_LT(again * 20, first) << "first " << first << ", again " << again;
    // Deleting the rows of 30 changes the table, so the next request searches again and finds it.
    deleteAlarmRows(30);
    EXPECT_EQ(alarm->NextAlarmNumber(1), 30);
}

// --- The buffer -----------------------------------------------------------------------------------

TEST_F(AlarmNumbersTest, The100thAlarmWaitsInTheBufferUntilANumberComesFree)
{
    // Ninety-nine alarms take every number, and each is answered 1.
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T,9,alarm " + QString::number(i)), 1);
    newDiagnostics();
    // The timer is stopped so that buffering can be seen to start it again.
    alarm->tmrBuffer().stop();
    // Sixty characters go into a field that holds 50, checked below.
    const QString value(60, QLatin1Char('7'));
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T," + value + ",the hundredth"), 1); // the sender gets OK
    // The buffered alarm still got a logbook number, which Meld_Buf stores as VolgNummer.
    const int logNr = alarm->LastLogNumber();
    EXPECT_TRUE(alarm->tmrBuffer().isActive());
    EXPECT_TRUE(Mentions(newDiagnostics(), QStringLiteral("Buffered: [1234,5,%1]").arg(logNr)));
    EXPECT_EQ(statusRows().size(), 99);
    {
        TTableOf<Tbl::Meld_Buf> t(&db());
        t.open();
        ASSERT_EQ(t.recordCount(), 1);
        t.first();
        EXPECT_EQ(t.fieldByName(Tbl::Meld_Buf::VolgNummer).asInteger(), logNr);
        EXPECT_EQ(t.fieldByName(Tbl::Meld_Buf::Lokatiecode).asString(), "1234");
        EXPECT_EQ(t.fieldByName(Tbl::Meld_Buf::Alarmtype).asString(), "0");
        EXPECT_EQ(t.fieldByName(Tbl::Meld_Buf::Waarde).asString(), value.left(50)); // cut to the field
        EXPECT_EQ(t.fieldByName(Tbl::Meld_Buf::Tekst).asString(), "the hundredth");
        // Prioriteit equals the Oproep 2 of the code 5 definition made in SetUp.
        EXPECT_EQ(t.fieldByName(Tbl::Meld_Buf::Prioriteit).asInteger(), 2);
        // Timestamp is the fake clock's UTC time at intake.
        EXPECT_EQ(t.fieldByName(Tbl::Meld_Buf::Timestamp).asDateTime(), clock.utcNow());
    }

    // A tick with no free number leaves the row in place and keeps the timer on.
    alarm->tmrBufferTimer(); // still no number
    EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), 1);
    EXPECT_TRUE(alarm->tmrBuffer().isActive());

    // Freeing the number of the 41st row lets the next tick give it to the buffered alarm. That
    // alarm keeps its logbook number and text, and starts in state 1.
    const int freed = statusRows()[40].number;
    deleteAlarmRows(freed);
    alarm->tmrBufferTimer();
    EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), 0);
    EXPECT_TRUE(Mentions(newDiagnostics(), QStringLiteral("Retrieved from buffer: [1234,5,%1]").arg(logNr)));
    const StatusRow last = statusRows().last();
    EXPECT_EQ(last.number, freed);
    EXPECT_EQ(last.logNr, logNr);
    EXPECT_EQ(last.oiText, "the hundredth");
    EXPECT_EQ(last.state, 1);
    EXPECT_TRUE(alarm->tmrBuffer().isActive());
}

TEST_F(AlarmNumbersTest, ANumberStillHeldByABufferedAlarmIsNotHandedOutAgain)
{
    // The hundredth alarm waits in the buffer under its logbook number...
    for (int i = 0; i < 99; ++i)
        ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T,9,alarm " + QString::number(i)), 1);
    alarm->tmrBuffer().stop();
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T,9,waiting"), 1);
    const int held = alarm->LastLogNumber();
    ASSERT_EQ(rowCount<Tbl::Meld_Buf>(), 1);
    // ...while the counter goes round and comes to that number again.
    setCounter(held % 100 - 1, held / 100);
    // The counter now gives held again; for example, held 101 means units 0 and hundreds 1. That
    // number is still in Meld_Buf, so the intake steps on to held + 1, and both alarms wait.
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T,9,after the wrap"), 1); // not "ERROR": nothing collides
    const int next = alarm->LastLogNumber();
    EXPECT_NE(next, held);
    EXPECT_EQ(next, held + 1);
    EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), 2); // both wait, each under its own number

    // One freed number lets exactly one of the two waiting alarms out.
    const int freed = statusRows()[10].number;
    deleteAlarmRows(freed);
    alarm->tmrBufferTimer();
    EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), 1);
    EXPECT_EQ(statusRows().last().oiText, "waiting"); // the older alarm, not lost
}

TEST_F(AlarmNumbersTest, WithEveryLogbookNumberHeldTheBufferRefusesTheAlarmAndKeepsWhatItHolds)
{
    for (int n = 1; n <= 99; ++n)
        addStatus(n, 0, 1);
    // Every number the counter gives (1..9999, none ending in 00) waits in the buffer.
    db().beginTransaction();
    // Every number the counter can give is 9999 less the 99 ending in 00, which makes 9900 rows.
    for (int nr = 1; nr <= 9999; ++nr)
        if (nr % 100 != 0)
            InsertRow<Tbl::Meld_Buf>(db(),
                                     {{Tbl::Meld_Buf::VolgNummer, nr},
                                      {Tbl::Meld_Buf::Lokatiecode, "1234"},
                                      {Tbl::Meld_Buf::Alarmcode, "5"},
                                      {Tbl::Meld_Buf::Alarmtype, "0"}});
    db().commit();
    alarm->tmrBuffer().stop();
    newEntries();

    // With no alarm number and no logbook number free, the intake throws EAlarmBufferFull, naming
    // the location and code, instead of answering.
    try {
        alarm->ProcessAlarm("02,1234,5,T,9,one too many");
        ADD_FAILURE() << "the alarm was taken although nothing could keep it";
    } catch (const EAlarmBufferFull &e) {
        EXPECT_TRUE(QString(e.what()).startsWith("Alarm buffer full")) << e.what();
        EXPECT_TRUE(QString(e.what()).contains("[1234,5]")) << e.what();
    }
    EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), 9900);
    EXPECT_EQ(statusRows().size(), 99);
    EXPECT_TRUE(newEntries().isEmpty()); // no logbook entry for an alarm that was not kept

    // One number comes free: the next alarm waits under it.
    {
        TTableOf<Tbl::Meld_Buf> t(&db());
        t.open();
        // 4711 becomes the only free logbook number, so the counter steps round to it for the next
        // alarm.
        ASSERT_TRUE(t.findKey({4711}));
        t.deleteRecord();
    }
    ASSERT_EQ(alarm->ProcessAlarm("02,1234,5,T,9,kept"), 1);
    EXPECT_EQ(alarm->LastLogNumber(), 4711);
    // The new alarm fills the freed slot, so the buffer is back at 9900 rows.
    EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), 9900);
}

// By call-out type, then by time; but an alarm that calls nobody (type 1) waits behind every alarm
// that calls someone, whatever their times.
TEST_F(AlarmNumbersTest, TheBufferIsServedByPriorityThenTimeWithTheAlarmsThatCallNobodyLast)
{
    for (int n = 1; n <= 99; ++n)
        addStatus(n, 0, 1);
    const QDateTime t0 = clock.utcNow();
    struct Buffered {
        int volg, prio, secs;
    } const buffered[] = {{11, 3, 0}, {12, 1, -50}, {13, 1, -90}, {14, 2, 60}, {15, 8, 70}, {16, 1, -60}};
    // Priority 1 marks the alarms that call nobody (12, 13 and 16); secs offsets each Timestamp
    // from now.
    for (const Buffered &b : buffered)
        InsertRow<Tbl::Meld_Buf>(db(),
                                 {{Tbl::Meld_Buf::VolgNummer, b.volg},
                                  {Tbl::Meld_Buf::Lokatiecode, "1234"},
                                  {Tbl::Meld_Buf::Alarmcode, "5"},
                                  {Tbl::Meld_Buf::Alarmtype, "0"},
                                  {Tbl::Meld_Buf::Prioriteit, b.prio},
                                  {Tbl::Meld_Buf::Timestamp, t0.addSecs(b.secs)}});
    auto taken = [&] {
        QList<int> logNrs;
        // Rows with a logNr of 0 are the filler from addStatus; the rest were taken from the
        // buffer.
        for (const StatusRow &r : statusRows())
            if (r.logNr != 0)
                logNrs << r.logNr;
        return logNrs;
    };
    auto remaining = [&] {
        QList<int> logNrs;
        TTableOf<Tbl::Meld_Buf> t(&db());
        t.open();
        for (t.first(); !t.eof(); t.next())
            logNrs << t.fieldByName(Tbl::Meld_Buf::VolgNummer).asInteger();
        return logNrs;
    };
    // Three numbers free: the three alarms that call someone, although the others waited longer.
    for (const int n : {20, 21, 22})
        deleteAlarmRows(n);
    // Worked: 14 (priority 2), 11 (priority 3) and 15 (priority 8) are taken lowest priority
    // first, before any priority-1 alarm.
    alarm->tmrBufferTimer();
    EXPECT_EQ(taken(), (QList<int>{14, 11, 15}));
    EXPECT_EQ(remaining(), (QList<int>{12, 13, 16}));
    // Then those that call nobody, oldest first, while more numbers are free than are kept for
    // alarms that call someone (five): of seven free numbers they take two.
    for (const int n : {30, 31, 32, 33, 34, 35, 36})
        deleteAlarmRows(n);
    // Seven free numbers less the five kept leaves two: 13 at -90 s and 16 at -60 s go, while 12
    // at -50 s stays.
    alarm->tmrBufferTimer();
    EXPECT_EQ(taken(), (QList<int>{14, 11, 15, 13, 16}));
    EXPECT_EQ(remaining(), QList<int>{12});
}

// An alarm that calls nobody leaves the last five numbers free: one that calls someone, coming in
// meanwhile, is numbered at once.
TEST_F(AlarmNumbersTest, TheLastFreeNumbersAreKeptForAlarmsThatCallSomeone)
{
    // Code 6 with Oproep 1 calls nobody; with 93 numbers taken, six are free.
    addAlarm(1234, 6, 1, {{Tbl::Alarm::Oproep, 1}});
    for (int n = 1; n <= 93; ++n)
        addStatus(n, 0, 1);
    struct Case {
        const char *message;
        bool numbered;
        int free; // numbers free after it
    } const cases[] = {
        {"02,1234,6,A,1", true, 5}, // six were free
        {"02,1234,6,A,1", false, 5}, // five: kept
        {"02,1234,5,A,1", true, 4}, // calls someone
        {"02,1234,5,A,1", true, 3},  {"02,1234,6,A,1", false, 3},
    };
    int buffered = 0;
    // Traced: six are free, and the first code-6 alarm takes one, leaving five. The next code-6
    // alarm waits. Code 5 calls someone and takes numbers down to three free, and code 6 then
    // waits again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const int before = int(statusRows().size());
        ASSERT_EQ(alarm->ProcessAlarm(c.message), 1);
        buffered += c.numbered ? 0 : 1;
        // A numbered alarm adds one Statopr row; a buffered one adds a Meld_Buf row instead.
        EXPECT_EQ(int(statusRows().size()), before + (c.numbered ? 1 : 0));
        EXPECT_EQ(99 - int(statusRows().size()), c.free);
        EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), buffered);
    }
}

TEST_F(AlarmNumbersTest, CreatingTheFormRunsTheBufferAndLeavesItsTimerOn)
{
    InsertRow<Tbl::Meld_Buf>(db(),
                             {{Tbl::Meld_Buf::VolgNummer, 77},
                              {Tbl::Meld_Buf::Lokatiecode, "1234"},
                              {Tbl::Meld_Buf::Alarmcode, "5"},
                              {Tbl::Meld_Buf::Alarmtype, "0"}});
    alarm->FormCreate();
    EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), 0);
    EXPECT_EQ(statusRows().size(), 1);
    ASSERT_TRUE(alarm->tmrBuffer().isActive());
    // The timer drives the buffer: a message buffered later is taken in at its next tick.
    InsertRow<Tbl::Meld_Buf>(db(),
                             {{Tbl::Meld_Buf::VolgNummer, 78},
                              {Tbl::Meld_Buf::Lokatiecode, "1234"},
                              {Tbl::Meld_Buf::Alarmcode, "6"},
                              {Tbl::Meld_Buf::Alarmtype, "0"}});
    // FireTimer runs one tick of the buffer timer, as its timeout would.
    ASSERT_TRUE(FireTimer(alarm->tmrBuffer()));
    EXPECT_EQ(rowCount<Tbl::Meld_Buf>(), 0);
    EXPECT_EQ(statusRows().size(), 2);
}

// --- Commit ------------------------------------------------------------------------------------------

TEST_F(AlarmNumbersTest, AnAcceptedAlarmIsOnDiskWhenProcessAlarmReturns)
{
    TDatabase other(env.DataDir());
    other.open();
    TTableOf<Tbl::Statopr> seen(&other);
    seen.open();
    // A connection of its own shows that the row reached disk by the time ProcessAlarm returned.
    ASSERT_EQ(alarm->ProcessAlarm("00,1234050"), 1);
    seen.refresh();
    EXPECT_EQ(seen.recordCount(), 1);
}

TEST_F(AlarmNumbersTest, ABatchCommitsTheLinesTogetherInTheirOrder)
{
    TDatabase other(env.DataDir());
    other.open();
    TTableOf<Tbl::Statopr> seen(&other);
    seen.open();
    {
        // Inside a Batch the three messages are each answered 1, yet another connection sees none
        // of them until the commit.
        TAlarm::Batch batch(*alarm);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(alarm->ProcessAlarm("00,1234050"), 1);
        seen.refresh();
        EXPECT_EQ(seen.recordCount(), 0); // not yet answered, not yet on disk
        batch.commit();
    }
    seen.refresh();
    EXPECT_EQ(seen.recordCount(), 3);
    QList<int> logNrs;
    for (const StatusRow &r : statusRows())
        logNrs << r.logNr;
    // Logbook numbers follow the order in which the lines were processed.
    EXPECT_EQ(logNrs, (QList<int>{1, 2, 3}));

    {
        TAlarm::Batch dropped(*alarm); // an error before the commit: nothing of it stays
        ASSERT_EQ(alarm->ProcessAlarm("00,1234050"), 1);
    }
    EXPECT_EQ(statusRows().size(), 3);
    // Dropping an uncommitted Batch rolls it back and leaves no open transaction.
    EXPECT_FALSE(db().inTransaction());
}

// --- Acceptance ----------------------------------------------------------------------------------------

struct AcceptCase {
    const char *text;
    int callState; // of serviceman 5's call row of alarm 12
    bool accepted;
};

TEST_F(AlarmNumbersTest, AcceptCallTakesServicemanThenAlarmNumberAndAtLeastOneMoreCharacter)
{
    // From the cases: two digits of serviceman, two digits of alarm number, then at least one more
    // character. A call in state 1, 10 or 11 is accepted and set to 12, state 2 is not accepted,
    // and the master row stays at 1.
    const AcceptCase cases[] =
        {
            {"0512 ", 10, true},  {"0512x1234", 11, true}, {"0512 ", 1, true},
            {"0512", 10, false},  {"0512 ", 2, false},     {"0612 ", 10, false},
            {"0513 ", 10, false}, {"5 12 ", 10, false},    {"0012 ", 10, false}, // serviceman "00" names no call
        };
    for (const AcceptCase &c : cases) {
        SCOPED_TRACE(c.text);
        emptyTable<Tbl::Statopr>();
        addStatus(12, 0, 1);
        addStatus(12, 5, c.callState);
        EXPECT_EQ(alarm->AcceptCall(QString::fromLatin1(c.text)), c.accepted);
        EXPECT_EQ(states(12), (QList<int>{1, c.accepted ? 12 : c.callState}));
    }
}

TEST_F(AlarmNumbersTest, ServicemanZeroOfATypeCMessageAcceptsEveryCallButNotTheMaster)
{
    addStatus(12, 0, 1);
    addStatus(12, 3, 20); // finished
    addStatus(12, 4, 10);
    addStatus(13, 4, 10); // another alarm
    // Serviceman 0 in a type C message sets every call row of alarm 12 to 12, including the
    // finished one in state 20. The master row and alarm 13 are untouched.
    EXPECT_EQ(alarm->ProcessAlarm("02,12,0,C"), 1);
    EXPECT_EQ(states(12), (QList<int>{1, 12, 12}));
    EXPECT_EQ(states(13), QList<int>{10});
    EXPECT_TRUE(Mentions(newDiagnostics(), "start accept dde"));

    // With no matching call the answer is 0, and a diagnostic line says so.
    EXPECT_EQ(alarm->ProcessAlarm("02,13,7,C"), 0); // serviceman 7 has no call for alarm 13
    EXPECT_TRUE(Mentions(newDiagnostics(), "acceptation not accepted"));
    EXPECT_EQ(states(13), QList<int>{10});
    EXPECT_EQ(alarm->ProcessAlarm("00,001304C"), 1); // alarm number in the location field, serviceman in the code
    EXPECT_EQ(states(13), QList<int>{12});
}

TEST_F(AlarmNumbersTest, AnOutputHeldByAnAlarmIsReleasedOncePerAlarm)
{
    addAlarm(1234, 60, 1,
             {{Tbl::Alarm::UseLocalAlarm, 1}, {Tbl::Alarm::LocalID, 2}, {Tbl::Alarm::OutputAddress, "A1"}});
    // Two alarms of code 60 both hold output A1 of local 2, which is recorded as 2:A1 when
    // released.
    ASSERT_EQ(alarm->ProcessAlarm("00,1234600"), 1);
    const int first = alarm->LastAlarmNumber();
    ASSERT_EQ(alarm->ProcessAlarm("00,1234600"), 1);
    const int second = alarm->LastAlarmNumber();
    for (int n : {first, second})
        for (int man : {3, 4, 5})
            InsertRow<Tbl::Statopr>(db(),
                                    {{Tbl::Statopr::AlarmVolgNummer, n},
                                     {Tbl::Statopr::ServicemanNummer, man},
                                     {Tbl::Statopr::OproepState, 11},
                                     {Tbl::Statopr::Lokatiecode, 1234},
                                     {Tbl::Statopr::Alarmcode, 60}});
    // Accepting the first alarm's calls releases its hold once, though three calls were accepted.
    EXPECT_EQ(alarm->ProcessAlarm(QStringLiteral("02,%1,0,C").arg(first)), 1); // three calls accepted
    EXPECT_EQ(released, QStringList{"2:A1"});
    alarm->ReleaseAlarmOutput(first); // a delivery afterwards
    EXPECT_EQ(released.size(), 1);
    ASSERT_EQ(alarm->ProcessAlarm("00,1234601"), 1); // the restore ends the other alarm's hold only
    EXPECT_EQ(released, (QStringList{"2:A1", "2:A1"}));
    ASSERT_EQ(alarm->ProcessAlarm("00,1234601"), 1);
    // The alarm number is zero-padded to two digits after serviceman 04, and the trailing space
    // meets the one-more-character rule. The second alarm's hold already ended at the restore, so
    // nothing more is released.
    EXPECT_TRUE(alarm->AcceptCall(QStringLiteral("04%1 ").arg(second, 2, 10, QLatin1Char('0'))));
    EXPECT_EQ(released.size(), 2);
}

TEST_F(AlarmNumbersTest, OnlyACommittedBatchLeavesItsAlarmsHoldingTheirOutput)
{
    addAlarm(1234, 60, 1,
             {{Tbl::Alarm::UseLocalAlarm, 1}, {Tbl::Alarm::LocalID, 2}, {Tbl::Alarm::OutputAddress, "A1"}});
    {
        TAlarm::Batch dropped(*alarm);
        ASSERT_EQ(alarm->ProcessAlarm("00,1234600"), 1);
    }
    ASSERT_EQ(alarm->ProcessAlarm("00,1234601"), 1);
    EXPECT_TRUE(released.isEmpty()); // the alarm that was rolled back never held the output
    {
        TAlarm::Batch batch(*alarm);
        ASSERT_EQ(alarm->ProcessAlarm("00,1234600"), 1);
        ASSERT_EQ(alarm->ProcessAlarm("00,1234601"), 1); // its restore in the same batch
        // On commit, the alarm's hold and its restore take effect together, releasing the output
        // once.
        batch.commit();
    }
    EXPECT_EQ(released, QStringList{"2:A1"});
}

TEST_F(AlarmNumbersTest, AfterARestartTheAlarmsInTheTableStillHoldTheirOutput)
{
    addAlarm(1234, 60, 1,
             {{Tbl::Alarm::UseLocalAlarm, 1}, {Tbl::Alarm::LocalID, 2}, {Tbl::Alarm::OutputAddress, "A1"}});
    ASSERT_EQ(alarm->ProcessAlarm("00,1234600"), 1);
    const int held = alarm->LastAlarmNumber();
    ASSERT_EQ(alarm->ProcessAlarm("00,1234600"), 1);
    const int accepted = alarm->LastAlarmNumber();
    ASSERT_EQ(alarm->ProcessAlarm("00,1234600"), 1);
    const int failed = alarm->LastAlarmNumber();
    ASSERT_EQ(alarm->ProcessAlarm("00,1234600"), 1);
    const int answeredLate = alarm->LastAlarmNumber();
    auto call = [&](int number, int state, int retry) {
        InsertRow<Tbl::Statopr>(db(),
                                {{Tbl::Statopr::AlarmVolgNummer, number},
                                 {Tbl::Statopr::ServicemanNummer, 3},
                                 {Tbl::Statopr::OproepState, state},
                                 {Tbl::Statopr::RetryCounter, retry},
                                 {Tbl::Statopr::Lokatiecode, 1234},
                                 {Tbl::Statopr::Alarmcode, 60}});
    };
    // From the expectations: state 12 with retry -1 and state 14 with retry 15 leave no hold after
    // the restart. The alarm with no call row, and the one in state 14 with retry 3, still hold.
    call(accepted, 12, -1);
    call(failed, 14, 3); // its deliveries failed: nothing was released
    call(answeredLate, 14, 15);
    TAlarm restarted(*data, logbook, links());
    // FormCreate rebuilds the holds from the Statopr rows of the alarms left in the table.
    restarted.FormCreate();
    restarted.ReleaseAlarmOutput(accepted);
    restarted.ReleaseAlarmOutput(answeredLate);
    EXPECT_TRUE(released.isEmpty());
    restarted.ReleaseAlarmOutput(held);
    restarted.ReleaseAlarmOutput(failed);
    EXPECT_EQ(released, (QStringList{"2:A1", "2:A1"}));
}

// --- Closing ------------------------------------------------------------------------------------------

TEST_F(AlarmNumbersTest, ClosingDetachesTheJobsAndASecondCloseChangesNothing)
{
    addStatus(12, 0, 1);
    addStatus(12, 3, 10);
    InsertRow<Tbl::Statcomm>(db(), {{Tbl::Statcomm::AlarmVolgnummer, 12}, {Tbl::Statcomm::ServicemanNummer, 3}});
    InsertRow<Tbl::Statcomm>(db(), {{Tbl::Statcomm::AlarmVolgnummer, 14}, {Tbl::Statcomm::ServicemanNummer, 3}});
    // CloseAlarm sets the master row to 255, leaves the call row at 10, and sets the Statcomm job
    // of alarm 12 to -1; the job of 14 stays.
    alarm->CloseAlarm(12);
    EXPECT_EQ(states(12), (QList<int>{255, 10}));
    auto jobNumbers = [&] {
        QList<int> out;
        TTableOf<Tbl::Statcomm> t(&db());
        t.open();
        for (t.first(); !t.eof(); t.next())
            out << t.fieldByName(Tbl::Statcomm::AlarmVolgnummer).asInteger();
        return out;
    };
    EXPECT_EQ(jobNumbers(), (QList<int>{-1, 14}));
    alarm->CloseAlarm(12);
    EXPECT_EQ(states(12), (QList<int>{255, 10}));
    EXPECT_EQ(jobNumbers(), (QList<int>{-1, 14}));
}

// --- Restore messages -----------------------------------------------------------------------------------

TEST_F(AlarmNumbersTest, RestoreMessagesAreStoredPerServicemanAndDeletedPerDefinition)
{
    alarm->StoreRestoreMessage(7, 3, 100, "first");
    alarm->StoreRestoreMessage(7, 3, 101, "again"); // replaces
    alarm->StoreRestoreMessage(7, 4, 101, "four");
    alarm->StoreRestoreMessage(8, 3, 102, "eight");
    TTableOf<Tbl::StatRust> t(&db());
    t.open();
    // Rows are keyed by AlarmSysNr and ServiceManNr, so four stores make three rows.
    t.setIndexFieldNames({Tbl::StatRust::AlarmSysNr, Tbl::StatRust::ServiceManNr});
    EXPECT_EQ(t.recordCount(), 3);
    ASSERT_TRUE(t.findKey({7, 3}));
    EXPECT_EQ(t.fieldByName(Tbl::StatRust::Bericht).asString(), "again");
    EXPECT_EQ(t.fieldByName(Tbl::StatRust::VolgNummer).asInteger(), 101);
    EXPECT_EQ(t.fieldByName(Tbl::StatRust::Status).asInteger(), 0);
    // Forwarding for definition 7 sets Status 1 on its rows.
    alarm->ForwardRestoreMessages(7, 300);
    t.refresh();
    ASSERT_TRUE(t.findKey({7, 4}));
    EXPECT_EQ(t.fieldByName(Tbl::StatRust::Status).asInteger(), 1);
    alarm->StoreRestoreMessage(7, 4, 103, "new occurrence");
    t.refresh();
    ASSERT_TRUE(t.findKey({7, 4}));
    EXPECT_EQ(t.fieldByName(Tbl::StatRust::Status).asInteger(), 0); // stored again: waits for the next restore
    // Deleting by definition 7 removes the rows of both its servicemen, leaving the row of 8.
    alarm->DeleteRestoreMessages(7);
    t.refresh();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_FALSE(t.findKey({7}));
}

} // namespace
