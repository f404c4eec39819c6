#pragma once
// The engine's logbook and diagnostic log. Machines only queue: a logbook entry (into the engine's
// TLogbook they are given), a diagnostic line. The logbook machine, a timer machine on the main
// thread, writes the entries into the logbook table, hands each as a "[KUV LOGSTAT " line to its
// subscriber, prints them when printing is on, and writes the diagnostic lines into
// "KUVMELD.LOG", which it copies to "oldmeld.log" and empties when it passes 10 MiB.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "LogbookHost.h"
#include "LogbookPrinter.h"
#include "LogbookQueue.h"
#include "LogbookSubscriber.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <limits>

class tKuvTimeMachine;
class TTextFile;
#include "TypedTables.h"

struct TLogRecord {
    QDateTime Datum;
    QDateTime Tijd;
    int AlarmVolgnummer = 0;
    int AlarmSysNr = 0;
    int ServicemanNummer = 0;
    int OperatorNummer = 0;
    int SysActieNummer = 0;
    QString Gebeurtenis;
    QString Memo;
    QString OIText;
};

// Logbook states, with the texts the module line shows.
namespace LogbookState {
constexpr unsigned Start = 1;
constexpr unsigned CheckQueue = 2;
constexpr unsigned WriteTextFile = 3;
constexpr unsigned Stopped = 4;
constexpr unsigned WriteLogbook = 5;
constexpr unsigned Print = 6;
QString Text(unsigned state);
} // namespace LogbookState

constexpr qint64 kLogRotateBytes = 10485760;
// The most logbook entries one step of the machine writes: a longer step would hold up every
// client's reply for its length.
constexpr qsizetype kLogbookBatch = 200;

// Safe from any thread. Lines are queued only while the diagnostic line list exists.
void LogDebug(const QString &message, int number = 0, const QString &source = QString());
// Whoever shows the diagnostic lines (the engine, which passes them on to its window; a test)
// subscribes. Every subscriber gets each line on the main thread, as "hh:nn:ss - message".
using TDiagnosticSink = std::function<void(const QString &shown)>;
// Returns the subscription's id (never 0).
int AddDiagnosticSink(TDiagnosticSink sink);
void RemoveDiagnosticSink(int id);

void CreateDiagnosticList();
void FreeDiagnosticList();
bool DiagnosticListExists();
int DiagnosticLineCount();
QStringList PendingDiagnosticLines(); // a copy of the lines not yet written
// Lines dropped because the log could not be written for too long (memory stays bounded).
int DroppedDiagnosticLines();

// Print settings, set by the hub when the machines start and cleared at start.
struct PrintSettings {
    bool printing = false;
    int linesPerPage = 55;
    bool entryMode = true;
    bool headerDue = true;
    int lineCount = 0;
};

// The views the logbook writes to and looks names up in (the data module's while it is open).
struct TLogbookViews {
    TTableOf<Tbl::Logboek> *logboek = nullptr;
    TTableOf<Tbl::Alarm> *alarmBySysNr = nullptr; // ordered by AlarmSysNr
    TTableOf<Tbl::Lokatie> *locatie = nullptr; // ordered by Lokatiecode
    TTableOf<Tbl::Servman> *servman = nullptr; // ordered by ServicemanNummer
    TTableOf<Tbl::Operator> *operators = nullptr; // ordered by OperatorNummer
};

// The engine's logbook: the queue of entries and the queue of entries to print, the print
// settings, and the step of the logbook machine that writes them and the diagnostic lines. The
// engine owns it; machines get it as a TLogbookQueue when they are made.
class TLogbook : public TLogbookQueue {
public:
    // logFile: the engine's log writer (null: the diagnostic lines are not written). Both must
    // outlive the logbook.
    TLogbook(TLogbookHost &host, TTextFile *logFile);
    ~TLogbook() override;

    void QueueLogbookEntry(int AlarmVolgnummer, int AlarmSysNr, int ServicemanNummer, const QDateTime &Datum,
                           const QDateTime &Tijd, int OperatorNummer, int SysActieNummer, const QString &Gebeurtenis,
                           const QString &Memo, const QString &OIText) override;
    int LogbookQueueLength() const override;
    int PrintQueueLength() const;

    PrintSettings &Printing() { return m_printing; }
    void SetViews(const TLogbookViews &views) { m_views = views; }
    const TLogbookViews &Views() const { return m_views; }
    // "oldmeld.log" in the data directory: where a full log is copied before it is emptied.
    void SetOldLogPath(const QString &path) { m_oldLogPath = path; }
    // Null: nobody is told, nothing is printed.
    void SetSubscriber(TLogbookSubscriber *subscriber) { m_subscriber = subscriber; }
    TLogbookSubscriber *Subscriber() const { return m_subscriber; }
    void SetPrinter(TLogbookPrinter *printer) { m_printer = printer; }

    // The DoState step of the logbook machine.
    void MachineStep(tKuvTimeMachine *machine);
    // Writes every entry still queued into the logbook table now (the engine's last act before
    // its tables close), so that an entry queued while the engine stops is not lost.
    void FlushLogbookQueue();
    // Writes the waiting diagnostic lines now, outside the machine (a start that ends early).
    void WriteDiagnosticLines();
    // Written straight into the log file, bypassing the queue (program end, exception handler).
    void FinalLogLine(const QString &message);
    // Empties the entry queues.
    void Clear();

    // The "[KUV LOGSTAT " line of an entry, with the names looked up in the views.
    QString BuildLogstatLine(const TLogRecord &r) const;
    // The two printed lines of an entry.
    QString FormatPrintedEntry(const TLogRecord &r) const;

private:
    struct AlarmNames;
    AlarmNames lookUpAlarm(int alarmSysNr) const;
    QString personText(const TLogRecord &r) const;
    void showState(tKuvTimeMachine *machine);
    bool stopping() const { return m_host.Stopping(); }
    void postEntry(const TLogRecord &r);
    void writeQueuedEntries(bool broadcast, qsizetype limit = std::numeric_limits<qsizetype>::max());
    void catchUp(tKuvTimeMachine *machine) const;
    bool logbookDue() const;
    unsigned nextWrite(bool hasLogFile) const;
    void writeLogbookStep();
    void giveUpWhenStopping();
    void rotateWhenFull();
    void reportUnwritableLog();
    void writeTextFile();
    // Writes the waiting diagnostic lines into the log, each taken off the list once written;
    // false when one could not be written (it waits for the next try).
    static bool WriteDiagnosticLines(TTextFile *log);
    void printStep();
    void wake();

    TLogbookHost &m_host;
    TTextFile *m_logFile;
    TLogbookViews m_views;
    QString m_oldLogPath;
    TLogbookSubscriber *m_subscriber = nullptr;
    TLogbookPrinter *m_printer = nullptr;
    PrintSettings m_printing;
    QList<TLogRecord> m_logbookQueue;
    bool m_backlog = false; // the last write left entries of a backlog behind
    QList<TLogRecord> m_printQueue;
    QString m_lastShownStateText;
    // The write state of the last step (0: none yet), which yields its turn to the others.
    unsigned m_lastWrite = 0;
    // The logbook machine, known from its first step. It rests while it has nothing to write, so
    // whatever queues work wakes it.
    QPointer<tKuvTimeMachine> m_machine;
    // A logbook that cannot be written keeps its entries and is tried again after a pause
    // (invalid: due now); the failure is logged once per kind.
    QDateTime m_retryAt;
    QString m_lastError;
    // A log that cannot be written, or a link planted in its place, is said once on standard error.
    bool m_unwritableLogReported = false;
    bool m_linkReported = false;
    // Subscribed to the diagnostic lines, which wake the machine.
    int m_diagnosticSink = 0;
};

// The page header of the printed logbook.
QString PrintHeader();
