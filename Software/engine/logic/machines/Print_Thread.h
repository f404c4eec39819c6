#pragma once
// The print machine: the logbook's printed lines go out through it to the line printer on the port
// the options name. Texts handed over between two steps are printed as one raw document named
// "KuvMeld"; a missing printer, a full spooler queue or a document cut short drops the text and
// raises the printer alarm once.
//
// The hub makes it (id 3, no parent, not registered at the watchdog, so it sleeps until a text
// wakes it) with what it needs handed in:
//
//   setup.createPrintMachine = [&](TKuvComm *hub, TWatchdog *wd) {
//       return new PrintThread(hub, wd, printers, printerAlarm, logbook.Printing());
//   };
// and the logbook's printer (TLogbookPrinter) hands its pages on:
//   return PrintText(qobject_cast<PrintThread *>(comm->PrintMachine()), text,
//                    PrinterPortOption(data->tbCommOptie), printerAlarm, logbook.Printing());

#include "StateM.h"
#include "TypedTables.h"

#include <QString>

class TPrintSpooler;
class TPrinterAlarm;
struct PrintSettings;

class PrintThread : public TStatemachine {
    Q_OBJECT
public:
    static constexpr int kId = 3;
    // Waiting jobs at which a new document is dropped: a page at a time may queue far less.
    static constexpr int kEntryModeJobLimit = 25;
    static constexpr int kPageModeJobLimit = 2;
    static constexpr int kMaxCountedJobs = 1000;
    // Text kept while no printer is found for the port: about fifteen pages. Beyond it the oldest
    // lines go, and are counted in the log.
    static constexpr int kMaxPendingChars = 65536;
    static inline const QString kDocumentName = QStringLiteral("KuvMeld");

    // spooler, alarm and the logbook's print settings must outlive the machine.
    PrintThread(TKuvComm *comm, TWatchdog *watchdog, TPrintSpooler &spooler, TPrinterAlarm &alarm,
                const PrintSettings &settings);
    ~PrintThread() override;

    // Starts the steps; the last document counts as printed and the printer alarm as not raised.
    bool Start() override;

    // Appends the text to what waits, then looks the port up in the printer list (without regard to
    // case; a later printer on the same port wins). Found: the machine is woken. Not found: the
    // text keeps waiting for the next one and the printer alarm is raised.
    void QueuePrintText(const QString &text, const QString &port);

    // One print of the waiting text, on the main thread.
    void RunState() override;

    int PrinterIndex() const { return m_printerIndex; }
    QString PrinterName() const { return m_printerName; }
    QString PendingText() const { return m_pending; }
    bool PrintDone() const { return m_printDone; }
    // Lines of text dropped since the machine was made (bound exceeded, print failed).
    int DroppedLines() const { return m_droppedLines; }

private:
    bool printPending();
    void boundPending();
    void countDropped(const QString &text, const QString &why);
    static QString NameOf(const QString &entry);

    TPrintSpooler &m_spooler;
    TPrinterAlarm &m_alarm;
    const PrintSettings &m_settings;
    int m_printerIndex = -1;
    QString m_printerName;
    QString m_pending;
    bool m_printDone = false;
    int m_droppedLines = 0;
};

// Hands a text to the print machine for the printer on that port, with CR LF appended when asked.
// False when there is no print machine to take it.
bool PrintRaw(PrintThread *machine, const QString &text, const QString &port, bool addLineEnd);

// The logbook's printing of a text: only while printing is on; the port (option 16's text) is
// corrected first; a failed hand-over raises the printer alarm. The text goes as it stands.
bool PrintText(PrintThread *machine, const QString &text, const QString &port, TPrinterAlarm &alarm,
               const PrintSettings &settings);

// The text of option 16 field 1 in Optie.DB: the alarm printer's port; empty when it is missing.

QString PrinterPortOption(TTableOf<Tbl::Optie> *optie);
