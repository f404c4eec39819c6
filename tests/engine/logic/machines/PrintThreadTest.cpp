// The print machine against a scripted spooler: which printer a port finds, the queue limits of the
// two print modes, one document for the texts of one step, the printer alarm raised once and
// cleared by the next good print, and the bound on text that waits for a missing printer.
#include "CupsScheduler.h"
#include "FakeAlarmProcessing.h"
#include "Print_Thread.h"
#include "Printer.h"
#include "SchemaTables.h"
#include "TempKuvEnvironment.h"
#include "TimerDriver.h"
#include "logging.h"
#include "printer/PrintSpooler.h"
#include "tablestore/TableStore.h"

#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One printer as the scripted spooler shows it; tests change its fields after adding it, and the
// fake reads them at each call.
struct FakePrinter {
    QString entry; // as the printer list shows it
    QString port;
    // The count WaitingJobs reports, capped there by the caller's maximum.
    int jobs = 0;
    // When false, OpenPrinter skips this printer, so the machine cannot open it.
    bool opens = true;
    // Bytes each write loses: with 1, a three-byte text is stored and reported as two, which the
    // machine treats as a document cut short.
    qint64 cutShortBy = 0;
    // Every written document in order, with documentNames holding the name passed with each one.
    QList<QByteArray> documents;
    QStringList documentNames;
};

// Stands in for the platform spooler: PrinterList gives the entries in the order they were added,
// so a printer's place in that list is its index in printers.
class FakeSpooler : public TPrintSpooler {
public:
    QList<FakePrinter> printers;

    QStringList PrinterList() override
    {
        QStringList names;
        for (const FakePrinter &p : printers)
            names << p.entry;
        return names;
    }
    std::unique_ptr<TRawPrinter> OpenPrinter(const QString &name) override;
};

// Writes straight into the FakePrinter record it was opened on, so the test reads what the machine
// printed from spooler.printers.
class FakeRawPrinter : public TRawPrinter {
public:
    explicit FakeRawPrinter(FakePrinter &p) : m_p(p) { }
    QString PortName() const override { return m_p.port; }
    // For example, 30 waiting jobs asked with a maximum of 25 report 25.
    int WaitingJobs(int max) override { return qMin(m_p.jobs, max); }
    qint64 WriteRawDocument(const QString &name, const QByteArray &data) override
    {
        m_p.documentNames << name;
        m_p.documents << data.left(data.size() - m_p.cutShortBy);
        return data.size() - m_p.cutShortBy;
    }

private:
    FakePrinter &m_p;
};

// The name is matched against the entry up to its first " on ", so "Epson on kantoor" opens as
// "Epson". An entry without " on " must match whole. The first matching printer that opens is
// returned; if there is none, the result is null.
std::unique_ptr<TRawPrinter> FakeSpooler::OpenPrinter(const QString &name)
{
    for (FakePrinter &p : printers) {
        const QString cut = p.entry.section(QStringLiteral(" on "), 0, 0);
        if (cut == name && p.opens)
            return std::make_unique<FakeRawPrinter>(p);
    }
    return nullptr;
}

// Runs DrainEvents ten times, so steps queued by earlier steps, such as a print after a wake-up,
// also run before the test looks.
void Settle()
{
    for (int i = 0; i < 10; ++i)
        DrainEvents();
}

class PrintThreadTest : public ::testing::Test {
protected:
    // The diagnostic list is created before the machine so that its log lines can be read through
    // PendingDiagnosticLines, and printing is switched on because every print test needs it.
    void SetUp() override
    {
        CreateDiagnosticList();
        settings.printing = true;
        machine = new PrintThread(nullptr, nullptr, spooler, alarm, settings);
        machine->Start();
        Settle();
    }
    // A terminated machine that sleeps only ends when it is woken, so the Stop wake-up must follow
    // Terminate. The QPointer then shows whether the machine deleted itself.
    void TearDown() override
    {
        if (machine) {
            machine->Terminate();
            machine->WakeUp(WakeReasons::Stop);
        }
        Settle();
        EXPECT_TRUE(machine.isNull()) << "the machine frees itself once stopped";
        FreeDiagnosticList();
    }
    // Returns the element inside spooler.printers, so changes to jobs or opens reach the fake;
    // tests with several printers reach them by index instead.
    FakePrinter &addPrinter(const QString &entry, const QString &port)
    {
        FakePrinter p;
        p.entry = entry;
        p.port = port;
        spooler.printers.append(p);
        return spooler.printers.last();
    }
    // Counts the pending log lines that report dropped text.
    int droppedLogLines() const
    {
        int n = 0;
        for (const QString &l : PendingDiagnosticLines())
            n += l.contains(QStringLiteral("lines dropped")) ? 1 : 0;
        return n;
    }

    FakeSpooler spooler;
    PrintSettings settings; // the logbook's, which the machine looks at
    TFakeAlarmProcessing processing;
    // The test reads raised alarms from this list.
    QStringList &alarms = processing.alarms;
    // Declared after processing, so it is constructed with an already built processing object.
    TPrinterAlarm alarm{processing};
    // A QPointer, so TearDown can tell that the machine has freed itself.
    QPointer<PrintThread> machine;
};

TEST_F(PrintThreadTest, PortIsMatchedWithoutRegardToCaseAndTheTextGoesOutRaw)
{
    addPrinter(QStringLiteral("Epson on kantoor"), QStringLiteral("lpt1:"));
    machine->QueuePrintText(QStringLiteral("r\u00e9gel 1\r\n\f"), QStringLiteral("LPT1:"));
    // The printer is already chosen at hand-over, before any step runs.
    EXPECT_EQ(machine->PrinterIndex(), 0);
    EXPECT_EQ(machine->PrinterName(), QStringLiteral("Epson"));
    Settle();
    ASSERT_EQ(spooler.printers[0].documents.size(), 1);
    // The é goes out as the single Latin-1 byte 0xE9; line ends and the form feed pass unchanged.
    EXPECT_EQ(spooler.printers[0].documents[0], QByteArray("r\xe9gel 1\r\n\f"));
    EXPECT_EQ(spooler.printers[0].documentNames[0], QStringLiteral("KuvMeld"));
    EXPECT_TRUE(machine->PrintDone());
    EXPECT_TRUE(machine->PendingText().isEmpty());
    EXPECT_TRUE(alarms.isEmpty());
}

TEST_F(PrintThreadTest, TheLaterOfTwoPrintersOnOnePortIsUsed)
{
    addPrinter(QStringLiteral("first"), QStringLiteral("lpt2:"));
    addPrinter(QStringLiteral("other"), QStringLiteral("lpt1:"));
    addPrinter(QStringLiteral("second"), QStringLiteral("lpt2:"));
    machine->QueuePrintText(QStringLiteral("x"), QStringLiteral("lpt2:"));
    // Index 2: of the two printers on lpt2:, the one added later wins.
    EXPECT_EQ(machine->PrinterIndex(), 2);
    Settle();
    EXPECT_TRUE(spooler.printers[0].documents.isEmpty());
    EXPECT_EQ(spooler.printers[2].documents.size(), 1);
}

TEST_F(PrintThreadTest, TextsHandedOverBeforeTheStepArePrintedAsOneDocument)
{
    addPrinter(QStringLiteral("p"), QStringLiteral("lpt1:"));
    machine->QueuePrintText(QStringLiteral("one\r\n"), QStringLiteral("lpt1:"));
    machine->QueuePrintText(QStringLiteral("two\r\n"), QStringLiteral("lpt1:"));
    Settle();
    ASSERT_EQ(spooler.printers[0].documents.size(), 1);
    // Both texts arrived before the step ran, so they are joined into one document.
    EXPECT_EQ(spooler.printers[0].documents[0], QByteArray("one\r\ntwo\r\n"));
}

// entryMode selects the print mode, waitingJobs is what the printer reports, and printed is the
// expected result.
struct QueueLimitCase {
    bool entryMode;
    int waitingJobs;
    bool printed;
};

class PrintThreadQueueLimit : public PrintThreadTest, public ::testing::WithParamInterface<QueueLimitCase> { };

TEST_P(PrintThreadQueueLimit, ANewDocumentIsDroppedOnlyAtTheLimitOfItsMode)
{
    const QueueLimitCase c = GetParam();
    // This is set after SetUp has started the machine; the test relies on the machine reading it
    // when it prints.
    settings.entryMode = c.entryMode;
    FakePrinter &p = addPrinter(QStringLiteral("p"), QStringLiteral("lpt1:"));
    p.jobs = c.waitingJobs;
    machine->QueuePrintText(QStringLiteral("page\f"), QStringLiteral("lpt1:"));
    Settle();
    EXPECT_EQ(spooler.printers[0].documents.size(), c.printed ? 1 : 0);
    EXPECT_EQ(machine->PrintDone(), c.printed);
    EXPECT_EQ(alarms.size(), c.printed ? 0 : 1);
    EXPECT_TRUE(machine->PendingText().isEmpty()) << "printed or dropped, the text does not wait";
}

// Normal mode prints with one waiting job and drops the document at two; entry mode prints with 24
// and drops it at 25.
INSTANTIATE_TEST_SUITE_P(Modes, PrintThreadQueueLimit,
                         ::testing::Values(QueueLimitCase{false, 1, true}, QueueLimitCase{false, 2, false},
                                           QueueLimitCase{true, 24, true}, QueueLimitCase{true, 25, false}));

TEST_F(PrintThreadTest, ThePrinterAlarmIsRaisedOnceAndClearedByTheNextGoodPrint)
{
    FakePrinter &p = addPrinter(QStringLiteral("p"), QStringLiteral("lpt1:"));
    p.opens = false;
    // The printer cannot be opened: its port is not found either.
    machine->QueuePrintText(QStringLiteral("a\r\n"), QStringLiteral("lpt1:"));
    machine->QueuePrintText(QStringLiteral("b\r\n"), QStringLiteral("lpt1:"));
    Settle();
    // Two failed texts raise a single alarm.
    EXPECT_EQ(alarms, QStringList{QStringLiteral("00,9999031")});

    spooler.printers[0].opens = true;
    spooler.printers[0].cutShortBy = 1; // a document cut short
    machine->QueuePrintText(QStringLiteral("c\r\n"), QStringLiteral("lpt1:"));
    Settle();
    // A short write counts as a failure, but the alarm is already raised, so none is added.
    EXPECT_FALSE(machine->PrintDone());
    EXPECT_EQ(alarms.size(), 1) << "still raised: no second alarm";

    spooler.printers[0].cutShortBy = 0;
    machine->QueuePrintText(QStringLiteral("d\r\n"), QStringLiteral("lpt1:"));
    Settle();
    EXPECT_TRUE(machine->PrintDone());
    EXPECT_FALSE(alarm.Raised());

    // Thirty waiting jobs exceed the limit of either mode.
    spooler.printers[0].jobs = 30;
    machine->QueuePrintText(QStringLiteral("e\r\n"), QStringLiteral("lpt1:"));
    Settle();
    EXPECT_EQ(alarms.size(), 2) << "a failure after a good print raises the alarm again";
}

TEST_F(PrintThreadTest, TextForAMissingPrinterWaitsAndGoesOutWithTheNextText)
{
    addPrinter(QStringLiteral("p"), QStringLiteral("lpt1:"));
    machine->QueuePrintText(QStringLiteral("waiting\r\n"), QStringLiteral("lpt3:"));
    Settle();
    // No printer is on lpt3:, so the index stays -1 and the text is kept.
    EXPECT_EQ(machine->PrinterIndex(), -1);
    EXPECT_TRUE(machine->PrinterName().isEmpty());
    EXPECT_EQ(machine->PendingText(), QStringLiteral("waiting\r\n"));
    EXPECT_EQ(alarms.size(), 1);
    machine->QueuePrintText(QStringLiteral("next\r\n"), QStringLiteral("lpt1:"));
    Settle();
    ASSERT_EQ(spooler.printers[0].documents.size(), 1);
    // The waiting text goes first, in the same document as the next one.
    EXPECT_EQ(spooler.printers[0].documents[0], QByteArray("waiting\r\nnext\r\n"));
}

TEST_F(PrintThreadTest, TextWaitingForAMissingPrinterIsBoundedAndWhatIsDroppedIsLogged)
{
    // No printer is added here, so every text waits.
    const QString line = QString(78, QLatin1Char('x')) + QStringLiteral("\r\n"); // 80 characters
    // The count uses 80 characters per line, but each text is 86 long with its number, so more
    // than twice the bound is queued.
    const int lines = 2 * PrintThread::kMaxPendingChars / int(line.size());
    for (int i = 0; i < lines; ++i)
        machine->QueuePrintText(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')) + line, QStringLiteral("lpt1:"));
    const QString pending = machine->PendingText();
    EXPECT_LE(pending.size(), PrintThread::kMaxPendingChars);
    EXPECT_GE(pending.size(), PrintThread::kMaxPendingChars - 86);
    EXPECT_TRUE(pending.endsWith(QStringLiteral("%1").arg(lines - 1, 6, 10, QLatin1Char('0')) + line));
    // Texts are dropped from the front, a whole 86-character text at a time, and the newest text
    // is kept.
    EXPECT_EQ(pending.size() % 86, 0) << "only whole lines are dropped";
    EXPECT_EQ(machine->DroppedLines(), lines - pending.size() / 86);
    EXPECT_GT(droppedLogLines(), 0);
    EXPECT_EQ(alarms.size(), 1);
}

TEST_F(PrintThreadTest, TextDroppedByAFailedPrintIsCountedInTheLog)
{
    FakePrinter &p = addPrinter(QStringLiteral("p"), QStringLiteral("lpt1:"));
    // Twenty-five waiting jobs reach the limit of either mode, so the text is dropped.
    p.jobs = 25;
    machine->QueuePrintText(QStringLiteral("a\r\nb\r\nc"), QStringLiteral("lpt1:"));
    Settle();
    // "a\r\nb\r\nc" counts as three lines, although the last one has no line end.
    EXPECT_EQ(machine->DroppedLines(), 3);
    bool logged = false;
    for (const QString &l : PendingDiagnosticLines())
        logged = logged || (l.contains(QStringLiteral("3 lines dropped")) && l.contains(QStringLiteral("PrintThread")));
    // On failure, the message shows all the pending log lines.
    EXPECT_TRUE(logged) << PendingDiagnosticLines().join(QString()).toStdString();
}

TEST_F(PrintThreadTest, PrintTextCorrectsThePortAndPrintsOnlyWhilePrintingIsOn)
{
    addPrinter(QStringLiteral("p"), QStringLiteral("lpt2:"));
    // The only printer is on lpt2:, yet the test expects the text given for COM1: to print there.
    EXPECT_TRUE(PrintText(machine, QStringLiteral("via com1"), QStringLiteral("COM1:"), alarm, settings));
    Settle();
    ASSERT_EQ(spooler.printers[0].documents.size(), 1);
    EXPECT_EQ(spooler.printers[0].documents[0], QByteArray("via com1"));

    settings.printing = false;
    // With printing off, the hand-over still succeeds, but nothing is printed and nothing is kept.
    EXPECT_TRUE(PrintText(machine, QStringLiteral("off"), QStringLiteral("lpt2:"), alarm, settings));
    Settle();
    EXPECT_EQ(spooler.printers[0].documents.size(), 1);
    EXPECT_TRUE(machine->PendingText().isEmpty());
}

TEST_F(PrintThreadTest, AnEmptyPortFindsNoPrinter)
{
    // Even a printer whose port is empty is not found for an empty port.
    addPrinter(QStringLiteral("p"), QString());
    EXPECT_TRUE(PrintText(machine, QStringLiteral("x"), QString(), alarm, settings));
    EXPECT_EQ(machine->PrinterIndex(), -1);
    EXPECT_EQ(alarms.size(), 1);
}

TEST(PrintTextTest, WithoutAPrintMachineTheHandOverFailsAndRaisesTheAlarm)
{
    PrintSettings settings;
    settings.printing = true;
    TFakeAlarmProcessing processing;
    const QStringList &alarms = processing.alarms;
    TPrinterAlarm alarm(processing);
    // Without a machine each hand-over returns false, but the alarm is raised only once for both.
    EXPECT_FALSE(PrintText(nullptr, QStringLiteral("x"), QStringLiteral("lpt1:"), alarm, settings));
    EXPECT_FALSE(PrintText(nullptr, QStringLiteral("y"), QStringLiteral("lpt1:"), alarm, settings));
    EXPECT_EQ(alarms, QStringList{QStringLiteral("00,9999031")});
    EXPECT_FALSE(PrintRaw(nullptr, QStringLiteral("z"), QStringLiteral("lpt1:"), true));
}

} // namespace

namespace {

// The print machine on the platform's printer map, against a scheduler of the test's own: the
// page-mode limit counted by the scheduler, and a good print that clears the alarm.
TEST(PrintThreadCupsTest, PagesGoToTheMappedQueueUntilItsQueueIsFull)
{
    // The scheduler is a real cupsd, so the test is skipped where that is missing.
    if (!CupsScheduler::Available())
        GTEST_SKIP() << "cupsd is not installed";
    CupsScheduler cups;
    cups.AddQueue(QStringLiteral("kuvraw"));
    cups.AddQueue(QStringLiteral("held"), false);
    ASSERT_TRUE(cups.Start()) << cups.Error().toStdString();
    // The port map sends lpt1: to the kuvraw queue and lpt2: to held.
    TempKuvEnvironment env(QStringLiteral("[Printers]\r\nlpt1:=kuvraw\r\nlpt2:=held\r\n"));
    CreateDiagnosticList();
    PrintSettings settings; // the logbook's, which the machine looks at
    settings.printing = true;
    settings.entryMode = false;

    TPrinterMap printers(cups.Server());
    {
        // Two documents are queued on held before the machine starts, and the test relies on them
        // staying there. The machine then finds two waiting jobs in normal mode, the count at
        // which a new document is dropped.
        std::unique_ptr<TRawPrinter> held = printers.OpenPrinter(QStringLiteral("held"));
        ASSERT_TRUE(held);
        for (int i = 0; i < 2; ++i)
            ASSERT_GT(held->WriteRawDocument(QStringLiteral("KuvMeld"), "waiting\f"), 0);
    }
    TFakeAlarmProcessing processing;
    const QStringList &alarms = processing.alarms;
    TPrinterAlarm alarm(processing);
    QPointer<PrintThread> machine = new PrintThread(nullptr, nullptr, printers, alarm, settings);
    machine->Start();
    Settle();

    machine->QueuePrintText(QStringLiteral("page one\r\n\f"), QStringLiteral("lpt2:"));
    Settle();
    EXPECT_FALSE(machine->PrintDone());
    // The dropped page raises the printer alarm.
    EXPECT_EQ(alarms, QStringList{QStringLiteral("00,9999031")});

    const QByteArray page("Datum      Tijd\r\nregel\r\n\f");
    machine->QueuePrintText(QString::fromLatin1(page), QStringLiteral("LPT1:"));
    Settle();
    // A good print on lpt1:, given in capitals, clears the alarm raised by the dropped page.
    EXPECT_TRUE(machine->PrintDone());
    EXPECT_FALSE(alarm.Raised());
    // The bytes that arrive at kuvraw must equal the page exactly.
    EXPECT_EQ(cups.WaitForOutput(QStringLiteral("kuvraw"), page.size()), page);

    // The same stop sequence as in the fixture's TearDown.
    machine->Terminate();
    machine->WakeUp(WakeReasons::Stop);
    Settle();
    FreeDiagnosticList();
}

} // namespace

namespace {

TEST(PrinterPortOptionTest, ThePortIsTheTextOfOption16Field1)
{
    QTemporaryDir dir;
    TDatabase db;
    db.setDirectory(dir.path());
    db.open();
    CreateSchemaTables(db, {Tbl::Optie::Table});
    TTableOf<Tbl::Optie> optie(&db);
    optie.setIndexFieldNames({Tbl::Optie::OptieNummer, Tbl::Optie::VeldNummer});
    // With no option 16 rows yet, the result is empty.
    EXPECT_EQ(PrinterPortOption(&optie), QString()) << "no option 16: no port";
    // The option 15 row and the option 16 field 2 row are decoys; only option 16 field 1 gives the
    // port.
    InsertRow<Tbl::Optie>(
        db, {{Tbl::Optie::OptieNummer, 15}, {Tbl::Optie::VeldNummer, 1}, {Tbl::Optie::DataVeldAlpha, "02:00"}});
    InsertRow<Tbl::Optie>(db,
                          {{Tbl::Optie::OptieNummer, 16},
                           {Tbl::Optie::VeldNummer, 2},
                           {Tbl::Optie::DataVeldNummeriek, 1},
                           {Tbl::Optie::DataVeldAlpha, "x"}});
    InsertRow<Tbl::Optie>(db,
                          {{Tbl::Optie::OptieNummer, 16},
                           {Tbl::Optie::VeldNummer, 1},
                           {Tbl::Optie::DataVeldNummeriek, 1},
                           {Tbl::Optie::DataVeldAlpha, "LPT3:"}});
    // The rows went in through the database directly, so the table is refreshed before it is read
    // again.
    optie.refresh();
    EXPECT_EQ(PrinterPortOption(&optie), QStringLiteral("LPT3:"));
    // A null table gives an empty port.
    EXPECT_EQ(PrinterPortOption(nullptr), QString());
}

} // namespace
