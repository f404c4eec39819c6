#pragma once
// The engine's logbook and diagnostic log. Machines only queue: a logbook entry, a diagnostic
// line. The logbook machine, a timer machine on the main thread, writes the entries into the
// logbook table, hands each as a "[KUV LOGSTAT " line to whoever subscribes, prints them when
// printing is on, and writes the diagnostic lines into "KUVMELD.LOG", which it copies to
// "oldmeld.log" and empties when it passes 10 MiB.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class tKuvTimeMachine;
class TTextFile;
class TTable;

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

void QueueLogbookEntry(int AlarmVolgnummer, int AlarmSysNr, int ServicemanNummer, const QDateTime &Datum,
                       const QDateTime &Tijd, int OperatorNummer, int SysActieNummer, const QString &Gebeurtenis,
                       const QString &Memo, const QString &OIText);
int LogbookQueueLength();

// Safe from any thread. Lines are queued only while the diagnostic line list exists.
void LogDebug(const QString &message, int number = 0, const QString &source = QString());
// Written straight into the log file, bypassing the queue (program end, exception handler).
void FinalLogLine(const QString &message);

// What the logbook unit needs of the program around it. The main window and the data module
// fill it in as they come up.
struct LoggingContext {
    TTextFile *logFile = nullptr; // the engine's log writer
    QString oldLogPath; // "oldmeld.log" in the data directory
    std::function<bool()> stopping; // the main window's stop flag
    std::function<void(int module)> unregisterModule;
    std::function<void(int module, const QString &text)> setModuleStatus;
    // The views the logbook writes to and looks names up in.
    TTable *logboek = nullptr;
    TTable *alarmBySysNr = nullptr; // Alarm.DB ordered by AlarmSysNr
    TTable *locatie = nullptr; // Lokatie.DB ordered by Lokatiecode
    TTable *servman = nullptr; // Servman.DB ordered by ServicemanNummer
    TTable *operators = nullptr; // Operator.DB ordered by OperatorNummer
    // The open interface server subscribes to the logbook lines.
    std::function<void(const QString &line, int kind)> sendLogbookLine;
    // Hands a text to the alarm printer; false when it could not.
    std::function<bool(const QString &text)> printText;
};
LoggingContext &Logging();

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
PrintSettings &Printing();
int PrintQueueLength();

// The DoState step of the logbook machine.
void LogbookMachine(tKuvTimeMachine *machine, TTextFile *logFile);
// Writes every entry still queued into the logbook table now (the engine's last act before its
// tables close), so that an entry queued while the engine stops is not lost.
void FlushLogbookQueue();
// Writes the waiting diagnostic lines now, outside the machine (a start that ends early).
void WriteDiagnosticLines(TTextFile *logFile);
// Empties every queue; the program's end.
void ClearLoggingQueues();

// The "[KUV LOGSTAT " line of an entry, with the names looked up in the views of the context.
QString BuildLogstatLine(const TLogRecord &r);
// The two printed lines of an entry, and the page header.
QString FormatPrintedEntry(const TLogRecord &r);
QString PrintHeader();
