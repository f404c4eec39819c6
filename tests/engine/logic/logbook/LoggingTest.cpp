// The logbook machine: the "[KUV LOGSTAT " line, the diagnostic log and its rotation, printing,
// and what happens when the log cannot be written.
#include "logging.h"
#include "FakeClock.h"
#include "KuvTimeMachine.h"
#include "QtPrinters.h"
#include "SchemaTables.h"
#include "TestLogbookHost.h"
#include "TestSite.h"
#include "TimerDriver.h"
#include "TxtFile.h"
#include "tablestore/TableStore.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// The fixture is the logbook's host, subscriber and printer all at once, so every line the logbook
// sends or prints and every module it unregisters lands in the fixture's own lists, where the
// tests read them back.
class LoggingTest : public ::testing::Test, public TLogbookHost, public TLogbookSubscriber, public TLogbookPrinter {
protected:
    // Seeds the sites, opens the five tables and wires the logbook to them, to the fixture and to
    // the log files before the machine's first tick.
    void SetUp() override
    {
        // Each location, alarm and serviceman here is what the "[KUV LOGSTAT " lines and the
        // printed entries look up by number further down.
        TTestSite site(db);
        site.Location(1, " Gemaal ");
        site.Alarm(1, 3, {{Tbl::Alarm::Omschrijving, "Hoog niveau"}}); // 1
        site.Alarm(7, 123, {{Tbl::Alarm::Omschrijving, "Zonder locatie"}}); // 2
        site.Alarm(12345, 4, {{Tbl::Alarm::Omschrijving, "Lang"}}); // 3
        site.Location(12345, "Ver");
        site.Serviceman(5, {{Tbl::Servman::Naam, "Piet"}});
        row<Tbl::Operator>({{Tbl::Operator::OperatorNummer, 2}, {Tbl::Operator::Naam, "Jan"}});
        // Every table gets its database before any of them is opened.
        for (TTable *t : std::initializer_list<TTable *>{&alarm, &lokatie, &servman, &operators, &logboek})
            t->setDatabase(&db);
        // The alarm table is keyed on its system number before it opens, and entries name their
        // alarm by that number.
        alarm.setIndexFieldNames(Tbl::Alarm::AlarmSysNr);
        for (TTable *t : std::initializer_list<TTable *>{&alarm, &lokatie, &servman, &operators, &logboek})
            t->open();
        logbook.SetViews({&logboek, &alarm, &lokatie, &servman, &operators});
        logbook.SetSubscriber(this);
        logbook.SetPrinter(this);
        logbook.SetOldLogPath(oldLog);
        log.SetFileName(QDir(dir.path()).filePath("KUVMELD.LOG"));
        // LogDebug writes to a diagnostic list that is not part of the fixture, so it is freed and
        // made afresh to start each test with no lines.
        FreeDiagnosticList();
        CreateDiagnosticList();
        machine.SetState(LogbookState::Start);
        // Counts each step the machine takes, which the wake test uses to see that a woken machine
        // steps exactly once.
        machine.DoState = [this](tKuvTimeMachine *m) {
            ++steps;
            logbook.MachineStep(m);
        };
        // The module number the stop must hand back to UnregisterModule; a stopped machine then
        // holds -1 here.
        machine.Module = 2;
    }
    // Frees the diagnostic list, so its lines cannot carry over into the next test.
    void TearDown() override { FreeDiagnosticList(); }

    bool Stopping() const override { return stopping; }
    void UnregisterModule(int n) override { unregistered << n; }
    void SetModuleStatus(int, const QString &) override { }
    // Tests that fill notTaken make the logbook skip lines of those kinds.
    bool TakesLogbookLine(int kind) const override { return !notTaken.contains(kind); }
    // A line of a kind the subscriber refused fails the test here, so skipping is checked on every
    // send, not only at the end.
    bool SendLogbookLine(const QString &line, int kind) override
    {
        EXPECT_FALSE(notTaken.contains(kind)) << "a line nobody takes was sent: " << line.toStdString();
        sent << qMakePair(line, kind);
        return true;
    }
    bool PrintLogbookText(const QString &text) override
    {
        printed << text;
        return true;
    }
    // The logbook table the logbook writes to (null: it cannot be written).
    void setLogboekView(TTableOf<Tbl::Logboek> *table)
    {
        // Copies the views, swaps only the logbook table and sets them back; the other tables stay
        // as SetUp wired them.
        TLogbookViews views = logbook.Views();
        views.logboek = table;
        logbook.SetViews(views);
    }

    template <class Table>
    void row(const TFieldValues<Table> &values)
    {
        InsertRow<Table>(db, values);
    }

    // Runs the machine until it waits in state 2 (or has stopped).
    void runMachine(int maxTicks = 50)
    {
        // Gives up after maxTicks, so a machine that never settles ends the loop instead of
        // hanging the test.
        for (int i = 0; i < maxTicks; ++i) {
            machine.Tick();
            if (machine.State() == LogbookState::Stopped) {
                // One more tick runs the Stopped state's own step, which is where the module is
                // unregistered.
                machine.Tick(); // the stopped state's own step
                return;
            }
            // The machine counts as waiting only in CheckQueue with both queues empty, nothing
            // left to print while printing is on, and no stop asked for.
            if (machine.State() == LogbookState::CheckQueue && logbook.LogbookQueueLength() == 0 &&
                DiagnosticLineCount() == 0 && (logbook.PrintQueueLength() == 0 || !logbook.Printing().printing) &&
                !stopping)
                return;
        }
    }

    // The ticks over ten seconds of the clock in which nothing new is queued: the machine ticks
    // once per interval while its timer is armed.
    int ticksOverTenSeconds()
    {
        int ticks = 0;
        // With an interval of 61 ms this takes 164 steps, from 0 up to 9943 ms, and only the steps
        // that find the timer armed cost a tick.
        for (int elapsed = 0; elapsed < 10000; elapsed += machine.Interval()) {
            clock.advance(machine.Interval());
            if (machine.Armed()) {
                machine.Tick();
                ++ticks;
            }
        }
        return ticks;
    }

    // A file that cannot be opened reads as an empty array, which the tests take as nothing
    // written.
    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // The fixed moment behind every expected date and time below, as in "13-12-2026,14:05:09".
    FakeClock clock{QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9), Qt::UTC)};
    TempDatabase temp{QStringList{Tbl::Alarm::Table, Tbl::Lokatie::Table, Tbl::Servman::Table, Tbl::Operator::Table,
                                  Tbl::Logboek::Table}};
    // Bound after temp, which is declared first and so exists by the time the reference is taken.
    TDatabase &db = temp.Db();
    // Holds the log and the old log, and goes away with the fixture.
    QTemporaryDir dir; // the log files
    TTableOf<Tbl::Alarm> alarm;
    TTableOf<Tbl::Lokatie> lokatie;
    TTableOf<Tbl::Servman> servman;
    TTableOf<Tbl::Operator> operators;
    TTableOf<Tbl::Logboek> logboek;
    TTextFile log;
    // Declared after log, so the text file it is handed is already constructed when the logbook
    // is.
    TLogbook logbook{*this, &log};
    const QString oldLog = QDir(dir.path()).filePath("oldmeld.log");
    // Driven only by explicit Tick calls and the fake clock, so every test decides when each step
    // happens.
    tKuvTimeMachine machine;
    bool stopping = false;
    int steps = 0;
    QList<int> unregistered;
    QList<QPair<QString, int>> sent;
    // The subscriber's refused line kinds; empty, it takes every kind.
    QSet<int> notTaken; // the kinds of line the subscriber does not take
    QStringList printed;
};

TEST_F(LoggingTest, ALogbookThatCannotBeWrittenKeepsItsEntriesAndIsTriedAgain)
{
    // Keeps the real table, so the test can hand it back once the failure has been seen.
    TTableOf<Tbl::Logboek> *table = logbook.Views().logboek;
    setLogboekView(nullptr); // the logbook cannot be written
    logbook.QueueLogbookEntry(1, 0, 0, clock.localNow(), clock.localNow(), 0, 15, "first", "", "");
    logbook.QueueLogbookEntry(2, 0, 0, clock.localNow(), clock.localNow(), 0, 15, "second", "", "");
    // The two entries must stay queued and the machine enabled, instead of an exception or lost
    // entries.
    EXPECT_NO_THROW(runMachine());
    EXPECT_EQ(logbook.LogbookQueueLength(), 2);
    EXPECT_TRUE(machine.Enabled());
    EXPECT_EQ(DiagnosticLineCount(), 0); // the text file was written meanwhile
    const QString text = QString::fromLatin1(readAll(log.FileName()));
    // Exactly one report for both entries, so a failed write is logged once and not once per
    // entry.
    EXPECT_EQ(text.count("Logbook write failed, 2 entries kept: The logbook is not open"), 1);

    // The retry is not due yet, so this pass writes nothing and logs nothing more.
    runMachine(); // not due yet: nothing is tried, nothing more is logged
    EXPECT_EQ(logbook.LogbookQueueLength(), 2);
    setLogboekView(table);
    // A second on the clock makes the retry due, and the restored table then takes both entries.
    clock.advance(1000);
    runMachine();
    EXPECT_EQ(logbook.LogbookQueueLength(), 0);
    logboek.refresh();
    EXPECT_TRUE(logboek.locate(Tbl::Logboek::Gebeurtenis, {"first"}));
    EXPECT_TRUE(logboek.locate(Tbl::Logboek::Gebeurtenis, {"second"}));
    EXPECT_EQ(sent.size(), 2);
}

struct LogstatCase {
    int kind, volg, sysNr, serviceman, operatorNr;
    const char *event;
    const char *oiText;
    // In the cases below, kind 1000 shows as 999 and sequence 12345 as 9999, names are trimmed
    // ("Gemaal"), unknown servicemen and operators leave a bare "S:" or "O:", and an unknown
    // alarm, like 99, empties every looked-up field.
    const char *expected; // after "[KUV LOGSTAT "
};

TEST_F(LoggingTest, TheLogstatLineIsFormedFieldByField)
{
    // The first case shows the full field order: kind, date, time, sequence, the two looked-up
    // numbers, location, alarm text, serviceman or operator, event, then the trimmed text of the
    // last field.
    const LogstatCase cases[] = {
        {9, 12, 1, 5, 0, "Oproep", "",
         "009,13-12-2026,14:05:09,0012,0001,03,\"Gemaal\",\"Hoog niveau\",\"S: Piet\",\"Oproep\",\"\"]"},
        {1000, 12345, 0, 0, 0, "x", " oi ", "999,13-12-2026,14:05:09,9999,\"\",\"\",\"\",\"\",\"\",\"x\",\"oi\"]"},
        {0, 0, 0, 0, 2, "gestopt", "", "000,13-12-2026,14:05:09,0000,\"\",\"\",\"\",\"\",\"O: Jan\",\"gestopt\",\"\"]"},
        {7, 3, 2, 99, 2, "e", "", "007,13-12-2026,14:05:09,0003,\"\",00,\"\",\"Zonder locatie\",\"S:\",\"e\",\"\"]"},
        {7, 3, 3, 0, 77, "e", "", "007,13-12-2026,14:05:09,0003,0000,04,\"Ver\",\"Lang\",\"O:\",\"e\",\"\"]"},
        {7, 3, 99, 0, 0, "e", "", "007,13-12-2026,14:05:09,0003,\"\",\"\",\"\",\"\",\"\",\"e\",\"\"]"},
    };
    for (const LogstatCase &c : cases) {
        // The two times are both the fixture's moment, so every case expects the same date and
        // time; the ninth field stays empty in every case.
        TLogRecord r{clock.localNow(), clock.localNow(),
                     c.volg,           c.sysNr,
                     c.serviceman,     c.operatorNr,
                     c.kind,           QString::fromLatin1(c.event),
                     QString(),        QString::fromLatin1(c.oiText)};
        EXPECT_EQ(logbook.BuildLogstatLine(r), "[KUV LOGSTAT " + QString::fromLatin1(c.expected));
    }
}

TEST_F(LoggingTest, EntriesBecomeLogbookRowsAndLinesInOrder)
{
    // The first entry is kind 9, so its sent line carries kind 9; the second is kind 15, so its
    // line starts with "015,".
    logbook.QueueLogbookEntry(1, 1, 5, clock.localNow(), clock.localNow(), 0, 9, "een", "memo", "");
    logbook.QueueLogbookEntry(2, 0, 0, clock.localNow(), clock.localNow(), 2, 15, "twee", "", "oi");
    runMachine();
    EXPECT_EQ(logbook.LogbookQueueLength(), 0);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].second, 9);
    EXPECT_TRUE(sent[1].first.startsWith("[KUV LOGSTAT 015,"));
    logboek.refresh();
    EXPECT_EQ(logboek.recordCount(), 2);
    // The first row is the first entry queued, so rows are written in queue order.
    logboek.first();
    EXPECT_EQ(logboek.fieldByName(Tbl::Logboek::Gebeurtenis).asString(), "een");
    EXPECT_EQ(logboek.fieldByName(Tbl::Logboek::Memo).asString(), "memo");
    EXPECT_EQ(logboek.fieldByName(Tbl::Logboek::Datum).asDate(), QDate(2026, 12, 13));
    EXPECT_EQ(logboek.fieldByName(Tbl::Logboek::Tijd).asTime(), QTime(14, 5, 9));
}

// With a stop asked for, the machine must first write the diagnostic line and the entry, and only
// then stop and hand back its module.
TEST_F(LoggingTest, TheMachineStopsOnlyWhenEverythingIsWritten)
{
    LogDebug("eerste regel", 4, "tQX2");
    logbook.QueueLogbookEntry(1, 0, 0, clock.localNow(), clock.localNow(), 0, 2, "e", "", "");
    stopping = true;
    runMachine();
    EXPECT_EQ(machine.State(), LogbookState::Stopped);
    EXPECT_EQ(unregistered, QList<int>{2});
    EXPECT_EQ(machine.Module, -1);
    EXPECT_EQ(logbook.LogbookQueueLength(), 0);
    // LogDebug's extra arguments end up in the line as the port number and the module name.
    EXPECT_TRUE(readAll(log.FileName()).endsWith(";Port: 4;tQX2;eerste regel;\r\n"));
}

// Two engines in one process (a test beside a benchmark's engine, say) share nothing: each
// logbook keeps its own entries, print settings and subscriber.
TEST_F(LoggingTest, EachLogbookKeepsItsOwnEntriesPrintSettingsAndSubscriber)
{
    TTestLogbookHost otherHost;
    // A second logbook with no log file and a host of its own: setting its printing and queueing
    // an entry must not change the fixture's logbook.
    TLogbook other(otherHost, nullptr);
    other.Printing().printing = true;
    other.Printing().entryMode = false;
    other.QueueLogbookEntry(7, 0, 0, clock.localNow(), clock.localNow(), 0, 2, "elders", "", "");
    logbook.QueueLogbookEntry(1, 0, 0, clock.localNow(), clock.localNow(), 0, 2, "hier", "", "");
    EXPECT_EQ(logbook.LogbookQueueLength(), 1);
    EXPECT_FALSE(logbook.Printing().printing);
    EXPECT_TRUE(logbook.Printing().entryMode);
    // The other logbook was never given a subscriber, so it has none.
    EXPECT_EQ(other.Subscriber(), nullptr);
    runMachine();
    EXPECT_EQ(logbook.LogbookQueueLength(), 0);
    EXPECT_EQ(other.LogbookQueueLength(), 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].first.contains("\"hier\""));
    EXPECT_EQ(logboek.recordCount(), 1);
    EXPECT_TRUE(printed.isEmpty());
}

TEST_F(LoggingTest, AMachineWithNothingToWriteRestsUntilSomethingIsQueued)
{
    // With an interval of 61 ms, ten seconds hold 164 chances to tick.
    machine.SetInterval(61);
    LogDebug("eerste regel");
    logbook.QueueLogbookEntry(1, 0, 0, clock.localNow(), clock.localNow(), 0, 2, "e", "", "");
    runMachine();
    // After one look that finds both queues empty, the machine must stop arming its timer.
    EXPECT_LE(ticksOverTenSeconds(), 1) << "one look that finds nothing, then the rest";
    EXPECT_TRUE(machine.Resting());
}

TEST_F(LoggingTest, EntriesWaitingForTheRetryKeepTheMachineTickingUntilWritten)
{
    machine.SetInterval(61);
    runMachine();
    TTableOf<Tbl::Logboek> *table = logbook.Views().logboek;
    // The kept entry is queued while the table is gone, so only the retry can write it.
    setLogboekView(nullptr);
    logbook.QueueLogbookEntry(1, 0, 0, clock.localNow(), clock.localNow(), 0, 15, "kept", "", "");
    runMachine();
    ASSERT_EQ(logbook.LogbookQueueLength(), 1);
    setLogboekView(table);
    // The queued retry keeps the machine ticking until the entry is written, and then it rests.
    EXPECT_GT(ticksOverTenSeconds(), 0);
    EXPECT_EQ(logbook.LogbookQueueLength(), 0);
    logboek.refresh();
    EXPECT_TRUE(logboek.locate(Tbl::Logboek::Gebeurtenis, {"kept"}));
    EXPECT_TRUE(machine.Resting());
}

struct WakeCase {
    const char *what;
    // Queues the work at the given moment; written is the text that must then be found in the
    // logbook or in the log file.
    std::function<void(const QDateTime &)> queue;
    const char *written; // in the logbook or the log file
};

TEST_F(LoggingTest, WhatIsQueuedWhileTheMachineRestsIsTakenAtTheNextPassAndWrittenAtItsNextTick)
{
    const WakeCase cases[] = {
        {"an entry", [this](const QDateTime &at) { logbook.QueueLogbookEntry(1, 0, 0, at, at, 0, 2, "entry", "", ""); },
         "entry"},
        {"a line from another thread",
         [](const QDateTime &) { std::thread([] { LogDebug("regel van elders"); }).join(); }, "regel van elders"},
    };
    for (const WakeCase &c : cases) {
        SCOPED_TRACE(c.what);
        machine.SetInterval(61);
        runMachine();
        // The look that finds nothing puts the machine to rest before anything is queued.
        machine.Tick(); // the look that finds nothing
        ASSERT_TRUE(machine.Resting());
        // Only the steps taken after the queueing are counted.
        steps = 0;
        // The thread case writes its line from another thread and joins it before Settle.
        c.queue(clock.localNow());
        Settle(3);
        EXPECT_EQ(steps, 1) << "the woken machine looks at its queues at once";
        EXPECT_TRUE(machine.Armed());
        // The one tick after waking must both write the work and leave both queues empty.
        machine.Tick();
        logboek.refresh();
        EXPECT_TRUE(logboek.locate(Tbl::Logboek::Gebeurtenis, {c.written}) ||
                    readAll(log.FileName()).contains(c.written));
        EXPECT_EQ(logbook.LogbookQueueLength() + DiagnosticLineCount(), 0);
    }
}

// Under a steady intake an entry is queued before every tick; the diagnostic lines and the printer
// still get their turn within a few ticks, and the logbook keeps up.
TEST_F(LoggingTest, ASteadyStreamOfEntriesHoldsBackNeitherTheLinesNorThePrinter)
{
    // Entry mode prints each entry as it is written.
    logbook.Printing().printing = true;
    logbook.Printing().entryMode = true;
    machine.SetInterval(61);
    runMachine();
    // One diagnostic line among a stream of entries: it must reach the file within five ticks,
    // even though each tick also has a new entry.
    LogDebug("Alarm buffer full: no free logbook number for [7,3]");
    int lineWrittenAt = -1;
    int printedAt = -1;
    for (int tick = 0; tick < 40; ++tick) {
        // A new entry before every tick, so the logbook queue is never empty when the machine
        // looks.
        logbook.QueueLogbookEntry(tick, 1, 0, clock.localNow(), clock.localNow(), 0, 2, "stroom", "", "");
        clock.advance(machine.Interval());
        ASSERT_TRUE(machine.Armed()) << tick;
        machine.Tick();
        if (lineWrittenAt < 0 && readAll(log.FileName()).contains("Alarm buffer full"))
            lineWrittenAt = tick;
        if (printedAt < 0 && !printed.isEmpty())
            printedAt = tick;
    }
    EXPECT_GE(lineWrittenAt, 0) << "the line never reached the log";
    EXPECT_LE(lineWrittenAt, 4);
    EXPECT_GE(printedAt, 0) << "nothing was printed";
    EXPECT_LE(printedAt, 8);
    // The logbook keeps up: no more than four entries are still waiting after forty ticks.
    EXPECT_LE(logbook.LogbookQueueLength(), 4);
}

// A line of a kind the subscriber does not take is neither built nor sent; its entry is written and
// printed all the same, and the lines that are sent keep their order.
TEST_F(LoggingTest, EntriesWhoseLinesNobodyTakesAreStillWrittenAndPrinted)
{
    logbook.Printing().printing = true;
    logbook.Printing().entryMode = true;
    // Of kinds {2,5,2,7,7,3,5,2}, only positions 0, 2, 5 and 7 have kinds the subscriber takes, so
    // the lines sent must be ev0, ev2, ev5 and ev7 in that order.
    notTaken = {5, 7};
    const int kinds[] = {2, 5, 2, 7, 7, 3, 5, 2};
    for (int i = 0; i < int(std::size(kinds)); ++i)
        logbook.QueueLogbookEntry(i + 1, 1, 0, clock.localNow(), clock.localNow(), 0, kinds[i],
                                  QStringLiteral("ev%1").arg(i), "", "");
    runMachine();
    QStringList events;
    for (const auto &[line, kind] : sent) {
        EXPECT_TRUE(line.startsWith("[KUV LOGSTAT ")) << line.toStdString();
        // In a line ending with ,"ev0",""] the fourth piece from the end when split on quotes is
        // the event.
        events << line.section(QLatin1Char('"'), -4, -4);
    }
    EXPECT_EQ(events, QStringList({"ev0", "ev2", "ev5", "ev7"}));
    logboek.refresh();
    EXPECT_EQ(logboek.recordCount(), int(std::size(kinds)));
    for (int i = 0; i < int(std::size(kinds)); ++i)
        EXPECT_TRUE(logboek.locate(Tbl::Logboek::Gebeurtenis, {QStringLiteral("ev%1").arg(i)})) << i;
    // All eight entries are printed, the refused kinds among them.
    EXPECT_EQ(printed.join(QString()).count(QStringLiteral("ev")), int(std::size(kinds)));
}

// A backlog is written in steps of at most one batch, each due at once after the one before (so
// the event loop runs in between without the backlog waiting a tick per batch), oldest first and
// every entry of it.
TEST_F(LoggingTest, ABacklogIsWrittenInBoundedStepsInOrderAndCompletely)
{
    machine.SetInterval(61);
    machine.SetEnabled(true);
    // Three full batches and seven more, so the backlog takes four batches.
    const int total = int(3 * kLogbookBatch + 7);
    // The event text is zero-padded to four digits and ends in "x", so no event is contained in
    // another: "ev0001x" is not inside "ev0010x".
    auto event = [](int i) { return QStringLiteral("ev%1x").arg(i, 4, 10, QLatin1Char('0')); };
    for (int i = 0; i < total; ++i)
        logbook.QueueLogbookEntry(i + 1, 1, 0, clock.localNow(), clock.localNow(), 0, 2, event(i), "", "");
    int ticks = 0;
    while (logbook.LogbookQueueLength() > 0 && ticks < 40) {
        const qsizetype before = sent.size();
        const int queued = logbook.LogbookQueueLength();
        machine.Tick();
        ++ticks;
        // No tick sends more than one batch.
        EXPECT_LE(sent.size() - before, kLogbookBatch) << "tick " << ticks;
        // Every entry taken off the queue is sent, since kind 2 is taken, so the drop in queue
        // length must equal the lines sent.
        EXPECT_EQ(queued - logbook.LogbookQueueLength(), int(sent.size() - before)) << "tick " << ticks;
        if (logbook.LogbookQueueLength() > 0) {
            EXPECT_TRUE(machine.Armed()) << "tick " << ticks;
            // While a backlog remains, the next tick is due at once instead of after a full
            // interval.
            EXPECT_EQ(machine.RemainingMs(), 0) << "a backlog waits a tick per batch, tick " << ticks;
        }
    }
    EXPECT_EQ(logbook.LogbookQueueLength(), 0);
    // At most ten ticks: the start, then a check and a write for each of the four batches.
    EXPECT_LE(ticks, 2 * 4 + 2); // four batches, each a check and a write, and the start
    ASSERT_EQ(sent.size(), total);
    for (int i = 0; i < total; ++i)
        EXPECT_TRUE(sent[i].first.contains(event(i))) << i << ": " << sent[i].first.toStdString();
    logboek.refresh();
    EXPECT_EQ(logboek.recordCount(), total);
    for (int i = 0; i < total; ++i)
        EXPECT_TRUE(logboek.locate(Tbl::Logboek::Gebeurtenis, {event(i)})) << i;

    // Caught up, the machine goes back to its own pace.
    logbook.QueueLogbookEntry(total + 1, 1, 0, clock.localNow(), clock.localNow(), 0, 2, "los", "", "");
    // With the backlog gone, the next step waits a full interval again.
    machine.Tick();
    EXPECT_NE(machine.RemainingMs(), 0);
}

TEST_F(LoggingTest, TheLogIsCopiedAndEmptiedPastTenMebibytes)
{
    {
        QFile f(log.FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Fills the log to exactly the rotation size, so the next batch takes it past that size.
        f.write(QByteArray(kLogRotateBytes, 'x'));
    }
    LogDebug("nog een regel");
    runMachine();
    EXPECT_EQ(QFile(log.FileName()).size(), 0);
    const QByteArray old = readAll(oldLog);
    EXPECT_GT(old.size(), kLogRotateBytes);
    // The line has no port or module, hence the empty fields before it.
    EXPECT_TRUE(old.endsWith(";;;nog een regel;\r\n")); // the batch went in before the copy

    // A copy that fails leaves the log as it is.
    logbook.SetOldLogPath(QDir(dir.path()).filePath("missing/oldmeld.log"));
    {
        QFile f(log.FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kLogRotateBytes + 10, 'y'));
    }
    LogDebug("regel");
    runMachine();
    // Without a copy, the log is not emptied and keeps its bytes.
    EXPECT_GT(QFile(log.FileName()).size(), kLogRotateBytes);
}

TEST_F(LoggingTest, ALinkInThePlaceOfTheOldLogIsNeverWrittenThrough)
{
    const QString target = QDir(dir.path()).filePath("elsewhere.txt");
    {
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("not the engine's");
    }
    // Puts a symbolic link to another file where the old log goes.
    QFile::remove(oldLog);
    ASSERT_TRUE(QFile::link(target, oldLog));
    {
        QFile f(log.FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kLogRotateBytes + 10, 'z'));
    }
    LogDebug("regel");
    runMachine();
    // The file behind the link keeps its own contents, so rotation never writes through the link.
    EXPECT_EQ(readAll(target), QByteArray("not the engine's"));
    EXPECT_GT(QFile(log.FileName()).size(), kLogRotateBytes); // not emptied without its copy
}

TEST_F(LoggingTest, ALogThatCannotBeWrittenKeepsItsLinesBoundedAndDoesNotHoldTheStop)
{
    // The log's folder does not exist, so no line can be written.
    log.SetFileName(QDir(dir.path()).filePath("missing/KUVMELD.LOG"));
    for (int i = 0; i < 3; ++i)
        LogDebug(QString("regel %1").arg(i));
    for (int i = 0; i < 6; ++i)
        machine.Tick();
    // The six ticks cannot write the three lines, so they all stay in the list.
    EXPECT_EQ(DiagnosticLineCount(), 3); // kept while the engine runs

    // A flood of 60000 lines: the list stays at or under 50000 and counts the lines it drops.
    for (int i = 0; i < 60000; ++i)
        LogDebug("storm");
    EXPECT_LE(DiagnosticLineCount(), 50000);
    EXPECT_GT(DroppedDiagnosticLines(), 0);

    // A log that cannot be written does not stop the machine from reaching Stopped.
    stopping = true;
    runMachine();
    EXPECT_EQ(machine.State(), LogbookState::Stopped);
}

TEST_F(LoggingTest, LogDebugIsSafeFromOtherThreads)
{
    std::vector<std::thread> threads;
    // Four threads with 500 lines each must leave exactly 2000 lines, none lost or doubled.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i)
                LogDebug("Stopped KuvThread: tQX2", 3, "tQX2");
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(DiagnosticLineCount(), 2000);
}

TEST_F(LoggingTest, PageModeWaitsForAFullPageOrTheStop)
{
    logbook.Printing().printing = true;
    logbook.Printing().entryMode = false;
    // Ten entries are fewer than a page, so ten ticks print nothing in page mode.
    for (int i = 0; i < 10; ++i)
        logbook.QueueLogbookEntry(i, 1, 0, clock.localNow(), clock.localNow(), 0, 7, "e", "", "");
    for (int i = 0; i < 10; ++i)
        machine.Tick();
    EXPECT_TRUE(printed.isEmpty());
    stopping = true;
    // The stop prints what is left as one page.
    runMachine();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith(PrintHeader()));
    // Each of the ten entries takes two line ends, and the page adds three more.
    EXPECT_EQ(printed[0].count("\r\n"), 3 + 10 * 2);
    // The page ends with a form feed, character 12.
    EXPECT_TRUE(printed[0].endsWith(QChar(12)));
}

TEST_F(LoggingTest, EntryModeFeedsAPageAfterTheTwentySeventhEntry)
{
    logbook.Printing().printing = true;
    logbook.Printing().entryMode = true;
    // Twenty-eight entries, one more than a page holds.
    for (int i = 0; i < 28; ++i)
        logbook.QueueLogbookEntry(i, 1, 0, clock.localNow(), clock.localNow(), 0, 7, "e", "", "");
    runMachine(200);
    ASSERT_EQ(printed.size(), 28);
    EXPECT_TRUE(printed[0].startsWith(PrintHeader()));
    for (int i = 0; i < 26; ++i)
        EXPECT_FALSE(printed[i].contains(QChar(12))) << i;
    EXPECT_TRUE(printed[26].endsWith(QChar(12)));
    EXPECT_TRUE(printed[27].startsWith(PrintHeader()));
}

TEST_F(LoggingTest, APrintedEntryHasItsColumns)
{
    TLogRecord r{clock.localNow(), clock.localNow(), 12, 1, 5, 0, 9, "Oproep", "", ""};
    // The entry ends its two lines with CRLF, so splitting it gives three parts.
    const QStringList lines = logbook.FormatPrintedEntry(r).split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    // The first 25 columns hold the date, the time and the sequence, padded: "13-12-2026 14:05:09
    // 12   ", then the location and the alarm text.
    EXPECT_EQ(lines[0].left(25), "13-12-2026 14:05:09 12   ");
    EXPECT_TRUE(lines[0].mid(25).startsWith("Gemaal Hoog niveau"));
    EXPECT_EQ(lines[1].left(5), "     ");
    // The second line is indented five columns for the serviceman, and the event follows at column
    // 28.
    EXPECT_TRUE(lines[1].mid(5).startsWith("S: Piet"));
    EXPECT_EQ(lines[1].mid(28).trimmed(), "Oproep");
}

} // namespace
