// The input evaluation: raw module data into input rows, and input rows into the alarm and repeat
// masks, with delays, repeats, thresholds, the range check, the ring buffer and the recover delay
// decided on a clock the test moves.
#include "InputEvaluation.h"
#include "FakeClock.h"
#include "FakeNetworkHost.h"
#include "SchemaTables.h"

#include <QDateTime>
#include <QVariantMap>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr int kAddress = 12;

class InputEvaluation : public ::testing::Test {
protected:
    QVariant Field(int input, const TTableField<Tbl::ND_Input> &field)
    {
        TTableOf<Tbl::ND_Input> t(&db.Db());
        t.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
        t.open();
        if (!t.findKey({kAddress, input}))
            return QStringLiteral("no row");
        return t.value(field);
    }
    void SetField(int input, const TTableField<Tbl::ND_Input> &field, const QVariant &value)
    {
        TTableOf<Tbl::ND_Input> t(&db.Db());
        t.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
        t.open();
        ASSERT_TRUE(t.findKey({kAddress, input}));
        t.edit();
        t.setValue(field, value);
        t.post();
    }
    quint32 Evaluate(int model, quint32 *repeat = nullptr)
    {
        quint32 r = 0;
        const quint32 mask = evaluation.EvaluateInputs(kAddress, model, r);
        if (repeat)
            *repeat = r;
        return mask;
    }
    // An analog answer line with the value v on every input.
    static QString Analog(double v)
    {
        QString line = QStringLiteral(">");
        for (int i = 0; i < 8; ++i)
            line += QString::asprintf("%+07.3f", v);
        return line;
    }

    TempDatabase db{{Tbl::ND_Input::Table}};
    FakeClock clock{FakeClock::DefaultStart(), 3600};
    TFakeNetworkHost host{&db.Db()};
    TInputEvaluation evaluation{host};
};

TEST_F(InputEvaluation, NewRowsTakeTheDefaultsAndTheDataBits)
{
    host.defaultDelay = QStringLiteral("x");
    host.defaultRepeat = QStringLiteral("7");
    evaluation.UpdateModuleInputs(kAddress, 6053, {}, 0x8001);
    EXPECT_EQ(Field(1, Tbl::ND_Input::CurrentState).toInt(), 1);
    EXPECT_EQ(Field(2, Tbl::ND_Input::CurrentState).toInt(), 0);
    EXPECT_EQ(Field(16, Tbl::ND_Input::CurrentState).toInt(), 1);
    EXPECT_EQ(Field(1, Tbl::ND_Input::DelaySecs).toInt(), 0);
    EXPECT_EQ(Field(1, Tbl::ND_Input::RepeatMins).toInt(), 7);
    EXPECT_EQ(Field(1, Tbl::ND_Input::LastState).toInt(), 0);
    EXPECT_EQ(Field(17, Tbl::ND_Input::CurrentState).toString(), QStringLiteral("no row"));
    evaluation.UpdateModuleInputs(kAddress, 6052, {}, 0x100);
    EXPECT_EQ(Field(9, Tbl::ND_Input::CurrentState).toInt(), 0)
        << "a 6052 has eight inputs; the row of a 6053 stays as it was";
}

// A change must last DelaySecs before it is taken over: a change and back within the delay never
// reaches LastState, one that lasts longer does, once the delay has passed (strictly).
// While the store refuses every write (a full disk) the evaluation goes on from what it could not
// store: a change still takes its delay and gives its alarm bit, a change back clears it, the
// store is told, and all of it lands in the rows once writes work again.
TEST_F(InputEvaluation, ChangesAreEvaluatedWhileTheStoreRefusesWritesAndStoredAfterwards)
{
    const auto refuseWrites = [this](bool on) {
        ASSERT_EQ(sqlite3_exec(db.Db().handle(), on ? "PRAGMA query_only=1" : "PRAGMA query_only=0", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    };
    struct Case {
        const char *name;
        int model;
        bool rowsBefore; // the input rows were made before the store refused writes
        QString (*answer)(bool on);
        qint64 data[2]; // the module data, on and off (digital)
    };
    const Case cases[] = {
        {"digital", 6053, true, nullptr, {0b10, 0}},
        {"digital, rows never stored", 6052, false, nullptr, {0b10, 0}},
        {"analog threshold", 6017, true, [](bool on) { return Analog(on ? 18 : 2); }, {0, 0}},
    };
    host.sampleInterval = 0;
    host.defaultDelay = QStringLiteral("2");
    int address = kAddress;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++address;
        const int input = c.answer ? 1 : 2;
        const quint32 bit = 1u << (input - 1);
        const auto update = [&](bool on) {
            evaluation.UpdateModuleInputs(address, c.model, c.answer ? c.answer(on) : QString(), c.data[on ? 0 : 1]);
        };
        quint32 r = 0;
        if (c.rowsBefore) {
            update(false);
            evaluation.EvaluateInputs(address, c.model, r);
            if (c.answer) {
                TTableOf<Tbl::ND_Input> t(&db.Db());
                t.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
                t.open();
                ASSERT_TRUE(t.findKey({address, input}));
                t.edit();
                t.setValue(Tbl::ND_Input::Alarm_Lower, 5.0);
                t.setValue(Tbl::ND_Input::Alarm_Upper, 15.0);
                t.post();
            }
        }
        host.storeEvents.clear();
        refuseWrites(true);
        // A change, and the evaluation of the answer that brought it; then the next answer after
        // the delay and its evaluation: the alarm bit.
        const auto change = [&](bool on) {
            update(on);
            const quint32 within = evaluation.EvaluateInputs(address, c.model, r) & bit;
            clock.advance(2001);
            update(on);
            const quint32 after = evaluation.EvaluateInputs(address, c.model, r) & bit;
            EXPECT_EQ(within, on ? 0u : bit) << "within the delay the old state holds";
            return after;
        };
        EXPECT_EQ(change(true), bit);
        EXPECT_EQ(change(false), 0u);
        EXPECT_EQ(change(true), bit);
        EXPECT_FALSE(host.storeEvents.filter(": failed ").isEmpty());

        refuseWrites(false);
        EXPECT_EQ(evaluation.EvaluateInputs(address, c.model, r) & bit, bit);
        TTableOf<Tbl::ND_Input> t(&db.Db());
        t.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
        t.open();
        ASSERT_TRUE(t.findKey({address, input}));
        EXPECT_EQ(t.value(Tbl::ND_Input::LastState).toInt(), 1);
        EXPECT_EQ(t.value(Tbl::ND_Input::CurrentState).toInt(), 1);
    }
}

TEST_F(InputEvaluation, DelayTakesOverOnlyAChangeThatLasts)
{
    struct Case {
        const char *name;
        int delay;
        qint64 heldMs; // how long the new state stays before it goes back (or is looked at)
        bool back;
        int lastState;
    };
    const Case cases[] = {
        {"back within the delay", 2, 1000, true, 0},
        {"exactly the delay is not yet past", 2, 2000, false, 0},
        {"lasts past the delay", 2, 2001, false, 1},
        {"no delay", 0, 1, false, 1},
    };
    int address = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.defaultDelay = QString::number(c.delay);
        evaluation.UpdateModuleInputs(kAddress + address, 6052, {}, 0);
        quint32 r;
        evaluation.EvaluateInputs(kAddress + address, 6052, r);
        evaluation.UpdateModuleInputs(kAddress + address, 6052, {}, 1);
        clock.advance(c.heldMs);
        if (c.back)
            evaluation.UpdateModuleInputs(kAddress + address, 6052, {}, 0);
        const quint32 mask = evaluation.EvaluateInputs(kAddress + address, 6052, r);
        EXPECT_EQ(mask & 1u, quint32(c.lastState));
        clock.advanceSeconds(10);
        ++address;
    }
}

TEST_F(InputEvaluation, NormallyClosedInputIsInAlarmAtRest)
{
    host.defaultDelay = QStringLiteral("0");
    evaluation.UpdateModuleInputs(kAddress, 6052, {}, 0);
    SetField(3, Tbl::ND_Input::NC, true);
    clock.advance(1);
    EXPECT_EQ(Evaluate(6052), 0b100u);
    evaluation.UpdateModuleInputs(kAddress, 6052, {}, 0b100);
    clock.advance(1);
    EXPECT_EQ(Evaluate(6052), 0u);
}

// RepeatMins 5 on an input that stays in alarm: the repeat bit every 5 minutes from LastSent,
// on the input's own bit.
TEST_F(InputEvaluation, RepeatEveryFiveMinutesFromLastSent)
{
    host.defaultDelay = QStringLiteral("0");
    host.defaultRepeat = QStringLiteral("5");
    evaluation.UpdateModuleInputs(kAddress, 6052, {}, 0b100);
    clock.advance(1);
    quint32 repeat = 0;
    EXPECT_EQ(Evaluate(6052, &repeat), 0b100u);
    EXPECT_EQ(repeat, 0u) << "taking the change over is no repeat";
    // Inputs at rest fall due as well; only those in alarm are reported again (the machine's part).
    const struct {
        qint64 seconds;
        quint32 repeat;
    } steps[] = {{299, 0}, {2, 0b100}, {60, 0}, {240, 0}, {1, 0b100}};
    for (const auto &s : steps) {
        clock.advanceSeconds(s.seconds);
        Evaluate(6052, &repeat);
        EXPECT_EQ(repeat & 0b100u, s.repeat) << "after " << s.seconds << " s more";
    }
}

// Many inputs of a module change at once, between neighbours in other states: each row written in
// the round lands on its own input and bit, the neighbours' rows stay as they were, and a
// module read with fewer inputs leaves the rows above them out.
TEST_F(InputEvaluation, ManyInputsOfOneModuleChangeTogetherBetweenNeighbours)
{
    host.defaultDelay = QStringLiteral("0");
    host.defaultRepeat = QStringLiteral("5");
    const quint32 pattern = 0xA5C3;
    const struct {
        int address;
        quint32 data;
    } modules[] = {{kAddress - 1, 0xFFFF}, {kAddress, 0}, {kAddress + 1, 0x5A3C}};
    quint32 r = 0;
    for (const auto &m : modules)
        evaluation.UpdateModuleInputs(m.address, 6053, {}, m.data);
    clock.advance(1);
    EXPECT_EQ(evaluation.EvaluateInputs(kAddress - 1, 6053, r), 0xFFFFu);
    EXPECT_EQ(Evaluate(6053), 0u);
    evaluation.UpdateModuleInputs(kAddress, 6053, {}, pattern);
    clock.advance(1);
    EXPECT_EQ(Evaluate(6053), pattern);
    for (int n = 1; n <= 16; ++n)
        EXPECT_EQ(Field(n, Tbl::ND_Input::LastState).toInt(), (pattern >> (n - 1)) & 1 ? 1 : 0) << "input " << n;
    EXPECT_EQ(evaluation.EvaluateInputs(kAddress - 1, 6053, r), 0xFFFFu);
    EXPECT_EQ(evaluation.EvaluateInputs(kAddress + 1, 6053, r), 0x5A3Cu);
    EXPECT_EQ(Evaluate(6052), pattern & 0xFFu) << "inputs 9 to 16 are not the 6052's";

    clock.advanceSeconds(301);
    quint32 repeat = 0;
    Evaluate(6053, &repeat);
    EXPECT_EQ(repeat, 0xFFFFu) << "every input of the module falls due in the same round";
}

// The rows of a module are kept from one read to the next only while nothing in the database changed:
// a row changed by another program or by the window (another table of this program's connection),
// between two rounds or between a poll and its evaluation, is what the next step works with.
TEST_F(InputEvaluation, ARowChangedElsewhereIsSeenAtTheNextStep)
{
    host.defaultDelay = QStringLiteral("0");
    enum class When { BetweenRounds, BeforeTheEvaluation };
    struct Case {
        const char *name;
        bool otherProgram;
        When when;
        int input;
        TTableField<Tbl::ND_Input> field;
        QVariant value;
        quint32 mask; // of the evaluation after the change
        int currentState; // of the changed input afterwards
    };
    const Case cases[] = {
        // A normally-closed input at rest is in alarm.
        {"NC, other program, between rounds", true, When::BetweenRounds, 3, Tbl::ND_Input::NC, true, 0b100, 0},
        {"NC, window, between rounds", false, When::BetweenRounds, 3, Tbl::ND_Input::NC, true, 0b100, 0},
        {"NC, other program, before the evaluation", true, When::BeforeTheEvaluation, 3, Tbl::ND_Input::NC, true, 0b100,
         0},
        {"NC, window, before the evaluation", false, When::BeforeTheEvaluation, 3, Tbl::ND_Input::NC, true, 0b100, 0},
        // Before the poll the module's reading puts the state back; after it the state is taken over.
        {"state, other program, between rounds", true, When::BetweenRounds, 2, Tbl::ND_Input::CurrentState, 1, 0, 0},
        {"state, window, between rounds", false, When::BetweenRounds, 2, Tbl::ND_Input::CurrentState, 1, 0, 0},
        {"state, other program, before the evaluation", true, When::BeforeTheEvaluation, 2, Tbl::ND_Input::CurrentState,
         1, 0b10, 1},
        {"state, window, before the evaluation", false, When::BeforeTheEvaluation, 2, Tbl::ND_Input::CurrentState, 1,
         0b10, 1},
    };
    int address = kAddress;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto change = [&] {
            TDatabase other(db.Path());
            TTableOf<Tbl::ND_Input> t(c.otherProgram ? &other : &db.Db());
            t.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
            t.open();
            ASSERT_TRUE(t.findKey({address, c.input}));
            t.edit();
            t.setValue(c.field, c.value);
            t.post();
        };
        quint32 r = 0;
        evaluation.UpdateModuleInputs(address, 6052, {}, 0);
        clock.advance(1);
        ASSERT_EQ(evaluation.EvaluateInputs(address, 6052, r), 0u);
        if (c.when == When::BetweenRounds)
            change();
        evaluation.UpdateModuleInputs(address, 6052, {}, 0);
        if (c.when == When::BeforeTheEvaluation)
            change();
        clock.advance(1);
        EXPECT_EQ(evaluation.EvaluateInputs(address, 6052, r), c.mask);
        TTableOf<Tbl::ND_Input> t(&db.Db());
        t.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
        t.open();
        ASSERT_TRUE(t.findKey({address, c.input}));
        EXPECT_EQ(t.value(Tbl::ND_Input::CurrentState).toInt(), c.currentState);
        ++address;
    }
}

// The clock set back (or daylight saving time falling back) leaves time stamps in the future:
// they count as passed, so neither a delay nor a repeat waits an hour for the clock.
TEST_F(InputEvaluation, TimeStampsInTheFutureCountAsPassed)
{
    host.defaultDelay = QStringLiteral("2");
    host.defaultRepeat = QStringLiteral("5");
    evaluation.UpdateModuleInputs(kAddress, 6052, {}, 0b1);
    clock.advanceSeconds(3);
    EXPECT_EQ(Evaluate(6052), 1u);

    evaluation.UpdateModuleInputs(kAddress, 6052, {}, 0b11); // input 2 changes at 13:00:03 local
    clock.advanceSeconds(-3600); // the clock goes back an hour
    quint32 repeat = 0;
    EXPECT_EQ(Evaluate(6052, &repeat), 0b11u) << "the delay of input 2 does not wait for the clock";
    EXPECT_EQ(repeat & 0b11u, 0b01u) << "input 1's repeat does not wait an hour either";
    clock.advanceSeconds(60);
    Evaluate(6052, &repeat);
    EXPECT_EQ(repeat, 0u) << "and then the rhythm goes on from the new stamp";
}

// Thresholds on the translated value with their dead band, both ways round.
TEST_F(InputEvaluation, ThresholdsKeepTheirStateInTheDeadBand)
{
    host.sampleInterval = 0; // every answer is the value
    host.defaultDelay = QStringLiteral("0");
    struct Case {
        const char *name;
        double lower, upper;
        double values[3];
        int states[3];
    };
    const Case cases[] = {
        {"high alarm", 5, 15, {16, 10, 4}, {1, 1, 0}},
        {"low alarm (swapped)", 15, 5, {3, 10, 16}, {1, 1, 0}},
        {"on the threshold is no crossing", 5, 15, {15, 5, 15}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        evaluation.UpdateModuleInputs(kAddress, 6017, Analog(10), 0);
        SetField(1, Tbl::ND_Input::Alarm_Lower, c.lower);
        SetField(1, Tbl::ND_Input::Alarm_Upper, c.upper);
        SetField(1, Tbl::ND_Input::CurrentState, 0);
        for (int i = 0; i < 3; ++i) {
            evaluation.UpdateModuleInputs(kAddress, 6017, Analog(c.values[i]), 0);
            Evaluate(6017);
            EXPECT_EQ(Field(1, Tbl::ND_Input::CurrentState).toInt(), c.states[i]) << "value " << c.values[i];
        }
    }
}

TEST_F(InputEvaluation, ScalingAndRangeCheckOnInputSixteen)
{
    host.sampleInterval = 0;
    host.defaultDelay = QStringLiteral("0");
    evaluation.UpdateModuleInputs(kAddress, 6017, Analog(10), 0);
    SetField(1, Tbl::ND_Input::Lower_in, 4.0);
    SetField(1, Tbl::ND_Input::Upper_in, 20.0);
    SetField(1, Tbl::ND_Input::Lower_out, 0.0);
    SetField(1, Tbl::ND_Input::Upper_out, 100.0);
    const struct {
        double raw;
        double translated;
        int fault;
    } cases[] = {{12, 50, 0},
                 {2, -12.5, 1},
                 {3, -6.25, 0},
                 // Raw values are rounded half to even before the margin of 1.6 is applied.
                 {2.5, -9.375, 1},
                 {21.4, 108.75, 0},
                 {21.5, 109.375, 1}};
    for (const auto &c : cases) {
        evaluation.UpdateModuleInputs(kAddress, 6017, Analog(c.raw), 0);
        clock.advance(1);
        Evaluate(6017);
        clock.advance(1); // the range fault is taken over at the next evaluation (no delay, but a change)
        const quint32 mask = Evaluate(6017);
        EXPECT_DOUBLE_EQ(Field(1, Tbl::ND_Input::TranslatedValue).toDouble(), c.translated) << c.raw;
        EXPECT_EQ(Field(16, Tbl::ND_Input::CurrentState).toInt(), c.fault) << c.raw;
        EXPECT_EQ((mask >> 15) & 1u, quint32(c.fault)) << "input 16 reports the range fault, raw " << c.raw;
    }
}

// With the sample interval 15 (units of 2 s) a sample is taken every 30 s into the ring buffer and
// the value is the mean of what it holds.
TEST_F(InputEvaluation, RingBufferAveragesSamplesTakenEveryTwiceTheInterval)
{
    const struct {
        qint64 afterSeconds;
        double raw;
        double mean;
    } steps[] = {{0, 10, 10}, {10, 4, 10}, {21, 4, 7}, {30, 1, 7}, {1, 1, 5}};
    for (const auto &s : steps) {
        clock.advanceSeconds(s.afterSeconds);
        evaluation.UpdateModuleInputs(kAddress, 6017, Analog(s.raw), 0);
        EXPECT_DOUBLE_EQ(Field(8, Tbl::ND_Input::CurrentValue).toDouble(), s.mean) << "raw " << s.raw;
        EXPECT_DOUBLE_EQ(Field(1, Tbl::ND_Input::CurrentValue).toDouble(), s.mean) << "all inputs sample together";
    }
}

// Dupline groups: with the general recover delay on, a return to rest waits the recover delay,
// a change into alarm its own DelaySecs; for a normally-closed channel the other way round.
TEST_F(InputEvaluation, RecoverDelayForReturnsToRest)
{
    host.generalRecover = true;
    host.recoverDelay = 10;
    host.defaultDelay = QStringLiteral("2");
    struct Case {
        const char *name;
        bool nc;
        qint64 from, to;
        qint64 takenAfter; // seconds until the change is taken over
    };
    const Case cases[] = {
        {"open 1 to 0 is a return", false, 1, 0, 10},
        {"open 0 to 1 is an alarm", false, 0, 1, 2},
        {"closed 0 to 1 is a return", true, 0, 1, 10},
    };
    int address = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int a = kAddress + address++;
        evaluation.UpdateModuleInputs(a, 3420, {}, c.from);
        {
            TTableOf<Tbl::ND_Input> t(&db.Db());
            t.setIndexFieldNames({Tbl::ND_Input::Address, Tbl::ND_Input::Input});
            t.open();
            ASSERT_TRUE(t.findKey({a, 1}));
            t.edit();
            t.setValue(Tbl::ND_Input::NC, c.nc);
            t.setValue(Tbl::ND_Input::LastState, int(c.from));
            t.post();
        }
        evaluation.UpdateModuleInputs(a, 3420, {}, c.to);
        quint32 r;
        clock.advanceSeconds(c.takenAfter);
        const quint32 before = evaluation.EvaluateInputs(a, 3420, r);
        clock.advance(1);
        const quint32 after = evaluation.EvaluateInputs(a, 3420, r);
        EXPECT_NE(before & 1u, after & 1u) << "taken over just after " << c.takenAfter << " s, not before";
    }
}

TEST_F(InputEvaluation, OtherModelsHaveNoInputs)
{
    evaluation.UpdateModuleInputs(kAddress, 4050, {}, 0xFF);
    quint32 r = 5;
    EXPECT_EQ(evaluation.EvaluateInputs(kAddress, 4050, r), 0u);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(Field(1, Tbl::ND_Input::CurrentState).toString(), QStringLiteral("no row"));
}

TEST_F(InputEvaluation, NothingIsWrittenWhileSettingsAreEdited)
{
    host.editSettings = true;
    evaluation.UpdateModuleInputs(kAddress, 6052, {}, 0xFF);
    EXPECT_EQ(Field(1, Tbl::ND_Input::CurrentState).toString(), QStringLiteral("no row"));
}

} // namespace
