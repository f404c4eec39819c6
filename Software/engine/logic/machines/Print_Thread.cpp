/*
 * Collects the text to print in one pending string and picks the printer on the requested port
 * from the spooler's list. The state step then sends that string as one raw Win-1252 document.
 * Success clears the printer alarm; any failure drops the text, counts its lines in the log and
 * raises the alarm. PrintText and PrintRaw feed QueuePrintText.
 */
#include "Print_Thread.h"

#include "KuvTables.h"
#include "OptieRow.h"
#include "Printer.h"
#include "logging.h"
#include "printer/PrintSpooler.h"
#include "tablestore/TableStore.h"
#include "text/Win1252.h"

PrintThread::PrintThread(TKuvComm *comm, TWatchdog *watchdog, TPrintSpooler &spooler, TPrinterAlarm &alarm,
                         const PrintSettings &settings)
    : TStatemachine(comm, nullptr, watchdog, kId), m_spooler(spooler), m_alarm(alarm), m_settings(settings)
{ }

PrintThread::~PrintThread() = default;

bool PrintThread::Start()
{
    const bool started = TStatemachine::Start();
    m_printDone = true;
    m_alarm.Clear();
    return started;
}

QString PrintThread::NameOf(const QString &entry)
{
    // Spooler entries read as "name on port": "P1 on LPT1:" gives "P1", and an entry without " on
    // " is taken whole.
    const qsizetype on = entry.indexOf(QLatin1String(" on "));
    return on >= 0 ? entry.left(on) : entry;
}

void PrintThread::QueuePrintText(const QString &text, const QString &port)
{
    m_pending += text;
    boundPending();
    m_printDone = false;
    m_printerIndex = -1;
    // Every printer hangs on a port: an empty port finds none.
    const QStringList printers = port.isEmpty() ? QStringList() : m_spooler.PrinterList();
    for (int i = 0; i < printers.size(); ++i) {
        const std::unique_ptr<TRawPrinter> printer = m_spooler.OpenPrinter(NameOf(printers.at(i)));
        if (printer && printer->PortName().compare(port, Qt::CaseInsensitive) == 0)
            m_printerIndex = i;
    }
    if (m_printerIndex < 0) {
        m_printerName.clear();
        m_alarm.Raise();
        // The text stays pending and the machine is not woken; it goes out with the next text that
        // finds a printer.
        return;
    }
    m_printerName = NameOf(printers.at(m_printerIndex));
    WakeUp(WakeReasons::Message);
}

void PrintThread::RunState()
{
    if (!m_pending.isEmpty()) {
        m_printDone = printPending();
        if (m_printDone) {
            m_alarm.Clear();
        } else {
            countDropped(m_pending, QStringLiteral("print failed"));
            m_alarm.Raise();
        }
        // Cleared after one try whether it printed or not: a failed text is dropped, not retried.
        m_pending.clear();
    }
    SleepOneTick();
}

bool PrintThread::printPending()
{
    const std::unique_ptr<TRawPrinter> printer = m_spooler.OpenPrinter(m_printerName);
    if (!printer)
        return false;
    const int limit = m_settings.entryMode ? kEntryModeJobLimit : kPageModeJobLimit;
    const int jobs = printer->WaitingJobs(kMaxCountedJobs);
    // A negative count is treated like a full queue.
    if (jobs < 0 || jobs >= limit)
        return false;
    const QByteArray data = ToWin1252(m_pending);
    // Only a write of the whole byte count counts as printed.
    return printer->WriteRawDocument(kDocumentName, data) == data.size();
}

// Without a printer for the port the text waits for the next one; a printer that stays missing
// must not let it grow without end. The oldest whole lines go first.
void PrintThread::boundPending()
{
    if (m_pending.size() <= kMaxPendingChars)
        return;
    // Example: 65600 chars gives a cut of 64. The cut then moves past the first line end at or
    // after index 63, so only whole lines go; with no line end, exactly 64 chars go.
    qsizetype cut = m_pending.size() - kMaxPendingChars;
    const qsizetype lineEnd = m_pending.indexOf(QLatin1Char('\n'), cut - 1);
    if (lineEnd >= 0)
        cut = lineEnd + 1;
    countDropped(m_pending.left(cut), QStringLiteral("no printer"));
    m_pending.remove(0, cut);
}

void PrintThread::countDropped(const QString &text, const QString &why)
{
    int lines = int(text.count(QLatin1Char('\n')));
    // A last line without a line end still counts: "a\nb" is 2 lines.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        ++lines;
    m_droppedLines += lines;
    LogThreadLine(QStringLiteral("Printer (%1): %2 lines dropped, %3 in all").arg(why).arg(lines).arg(m_droppedLines));
}

bool PrintRaw(PrintThread *machine, const QString &text, const QString &port, bool addLineEnd)
{
    if (!machine)
        return false;
    machine->QueuePrintText(addLineEnd ? text + QStringLiteral("\r\n") : text, port);
    return true;
}

bool PrintText(PrintThread *machine, const QString &text, const QString &port, TPrinterAlarm &alarm,
               const PrintSettings &settings)
{
    // With printing off, nothing is queued, no alarm is raised, and the call counts as a success.
    if (!settings.printing)
        return true;
    if (PrintRaw(machine, text, NormalisePrinterPort(port), false))
        return true;
    alarm.Raise();
    return false;
}

QString PrinterPortOption(TTableOf<Tbl::Optie> *optie)
{
    constexpr int kOptionPrinter = 16;
    if (!optie)
        return QString();
    // The options table is opened on first use before the key (16, 1) is sought.
    if (!optie->active())
        optie->open();
    if (!optie->findKey({kOptionPrinter, 1}))
        return QString();
    return TOptieRow::Read(*optie).dataVeldAlpha;
}
