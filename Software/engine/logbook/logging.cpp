/*
 * Keeps the engine's logbook entries and diagnostic lines in memory queues that a single timer
 * machine drains step by step. Callers queue an entry or a line and wake the machine. In
 * CheckQueue it picks one job per tick in priority order (logbook table, text file, printer,
 * stop), then returns to CheckQueue. Only the diagnostic list is locked, because LogDebug may run
 * on any thread; the logbook queue, print queue, sinks and retry state have no lock. Each entry is
 * committed to the table before it reaches the print queue and is sent to the subscriber as a
 * LOGSTAT line.
 */
#include "logging.h"

#include "KuvClock.h"
#include "KuvLogLine.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "Printer.h"
#include "TxtFile.h"
#include "Year2000.h"
#include "settings/KuvFiles.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QPointer>
#include <QThread>

#include <cstdio>

namespace {

// A log that cannot be written for a long time must not eat the memory: beyond this many waiting
// lines the oldest are dropped, and counted.
constexpr int kMaxDiagnosticLines = 50000;

// Every field is read and written under mutex. exists decides whether LogDebug queues at all.
// dropped counts lines lost to the cap or given up while stopping.
struct DiagnosticList {
    QMutex mutex;
    bool exists = false;
    QStringList lines;
    int dropped = 0;
};

// A function-local static is built on first use, whatever the order in which the program's statics
// are initialised.
DiagnosticList &diag()
{
    static DiagnosticList d;
    return d;
}

QList<TLogRecord> &logbookQueue()
{
    static QList<TLogRecord> q;
    return q;
}

QList<TLogRecord> &printQueue()
{
    static QList<TLogRecord> q;
    return q;
}

// The module line is updated only when this text changes, so that a state that repeats every tick
// does not call setModuleStatus each time.
QString lastShownStateText;

// The logbook machine, known from its first step; main thread only. It rests while it has nothing
// to write, so whatever queues work wakes it.
QPointer<tKuvTimeMachine> logbookMachine;

void wakeLogbookMachine()
{
    if (logbookMachine)
        logbookMachine->Wake();
}

bool onMainThread()
{
    // Without an application object this is false, and LogDebug then neither shows nor posts the
    // line.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct DiagnosticSinks {
    // Each sink is paired with its id so that RemoveDiagnosticSink can find it. Ids come from
    // ++lastId and therefore start at 1.
    QList<QPair<int, TDiagnosticSink>> sinks;
    int lastId = 0;
};

DiagnosticSinks &sinks()
{
    static DiagnosticSinks s;
    return s;
}

// On the main thread only: subscribers are added and removed there.
void showLine(const QString &text)
{
    // A copy: a subscriber may unsubscribe while it is told.
    const auto current = sinks().sinks;
    for (const auto &s : current)
        s.second(text);
}

// Example: padNumber(7, 3, "999") gives "007", while 1234 gives "999" because four digits exceed
// three. A negative value adds a sign to at least width digits, so it always yields the overflow
// text. The qint64 keeps qAbs of the lowest int from overflowing.
QString padNumber(int value, int width, const QString &overflow)
{
    QString digits = QString::number(qAbs(qint64(value))).rightJustified(width, QLatin1Char('0'));
    if (value < 0)
        digits.prepend(QLatin1Char('-'));
    return digits.size() > width ? overflow : digits;
}

// Every quoted field carries its trailing comma; the last field of a LOGSTAT line is closed by
// hand instead.
QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1String("\","); }

// The alarm's location and alarm, as far as the tables know them.
struct AlarmNames {
    bool alarmFound = false;
    bool locationFound = false;
    int lokatiecode = 0;
    int alarmcode = 0;
    QString locationName;
    QString description;
};

// AlarmSysNr 0 means no alarm. A view that is missing or closed is not opened here; the lookup
// then reports nothing found. The location is sought only after the alarm is found, and
// locationFound stays false when its code is absent from Lokatie.
AlarmNames lookUpAlarm(int alarmSysNr)
{
    AlarmNames n;
    LoggingContext &ctx = Logging();
    if (alarmSysNr == 0 || !ctx.alarmBySysNr || !ctx.alarmBySysNr->active())
        return n;
    if (!ctx.alarmBySysNr->findKey({alarmSysNr}))
        return n;
    n.alarmFound = true;
    n.lokatiecode = ctx.alarmBySysNr->fieldByName(Tbl::Alarm::Lokatiecode).asInteger();
    n.alarmcode = ctx.alarmBySysNr->fieldByName(Tbl::Alarm::Alarmcode).asInteger();
    n.description = Trim(ctx.alarmBySysNr->fieldByName(Tbl::Alarm::Omschrijving).asString());
    if (ctx.locatie && ctx.locatie->active() && ctx.locatie->findKey({n.lokatiecode})) {
        n.locationFound = true;
        n.locationName = Trim(ctx.locatie->fieldByName(Tbl::Lokatie::Naam).asString());
    }
    return n;
}

// "S: name" for a serviceman, "O: name" for an operator; "S:" or "O:" when the number is unknown.
QString personText(const TLogRecord &r)
{
    LoggingContext &ctx = Logging();
    // Gives the bare prefix when the view is missing or closed, or when it lacks the number. A
    // serviceman number takes precedence over an operator number.
    auto lookUp = [](TTable *t, const TSchemaField &naam, int nr, const QString &prefix) {
        if (t && t->active() && t->findKey({nr}))
            return prefix + QLatin1Char(' ') + Trim(t->fieldByName(naam).asString());
        return prefix;
    };
    if (r.ServicemanNummer > 0)
        return lookUp(ctx.servman, Tbl::Servman::Naam, r.ServicemanNummer, QStringLiteral("S:"));
    if (r.OperatorNummer > 0)
        return lookUp(ctx.operators, Tbl::Operator::Naam, r.OperatorNummer, QStringLiteral("O:"));
    return QString();
}

void showState(tKuvTimeMachine *machine)
{
    if (machine->StateText() == lastShownStateText)
        return;
    lastShownStateText = machine->StateText();
    if (Logging().setModuleStatus)
        Logging().setModuleStatus(machine->Module, QStringLiteral("Logboek ") + machine->StateText());
}

void enter(tKuvTimeMachine *m, unsigned state)
{
    m->SetState(state);
    m->SetStateText(LogbookState::Text(state));
}

bool stopping() { return Logging().stopping && Logging().stopping(); }

// Throws when no logbook view is set, and opens a closed one. Only the date part of Datum and the
// time part of Tijd are stored.
void postEntry(const TLogRecord &r)
{
    TTable *t = Logging().logboek;
    if (!t)
        throw EDBEngineError(DbErr::closed, QStringLiteral("The logbook is not open"), QStringLiteral("LOGBOEK.DB"));
    if (!t->active())
        t->open();
    t->append();
    t->fieldByName(Tbl::Logboek::Datum).setValue(r.Datum.date());
    t->fieldByName(Tbl::Logboek::Tijd).setValue(r.Tijd.time());
    t->fieldByName(Tbl::Logboek::AlarmVolgnummer).setValue(r.AlarmVolgnummer);
    t->fieldByName(Tbl::Logboek::AlarmSysNr).setValue(r.AlarmSysNr);
    t->fieldByName(Tbl::Logboek::ServicemanNummer).setValue(r.ServicemanNummer);
    t->fieldByName(Tbl::Logboek::OperatorNummer).setValue(r.OperatorNummer);
    t->fieldByName(Tbl::Logboek::SysActieNummer).setValue(r.SysActieNummer);
    t->fieldByName(Tbl::Logboek::Gebeurtenis).setValue(r.Gebeurtenis);
    t->fieldByName(Tbl::Logboek::Memo).setValue(r.Memo);
    t->fieldByName(Tbl::Logboek::OIText).setValue(r.OIText);
    t->post();
}

// Writes queued entries, oldest first, in one transaction so that a storm of entries does not wait
// for the disk once per row. The entries leave the queue only once their rows are committed; a
// failure leaves every one of them queued.
void writeQueuedEntries(bool broadcast)
{
    QList<TLogRecord> &q = logbookQueue();
    if (q.isEmpty())
        return;
    TTable *t = Logging().logboek;
    TDatabase *db = t ? t->database() : nullptr;
    // A transaction is begun only when none is open, so an outer transaction is never committed or
    // rolled back here.
    const bool own = db && db->isOpen() && !db->inTransaction();
    // The batch is a copy. Only its count is erased afterwards, so entries appended during the
    // write stay queued.
    const QList<TLogRecord> batch = q;
    if (own)
        db->beginTransaction();
    try {
        for (const TLogRecord &r : batch)
            postEntry(r);
        if (own)
            db->commit();
    } catch (...) {
        if (own)
            db->rollback();
        throw;
    }
    // Entries leave the queue only once the commit has succeeded; a throw skips this.
    q.erase(q.begin(), q.begin() + batch.size());
    // A flush passes broadcast false, so it sends no LOGSTAT lines. Entries reach the print queue
    // only once committed, whatever the broadcast flag.
    for (const TLogRecord &r : batch) {
        if (broadcast && Logging().sendLogbookLine)
            Logging().sendLogbookLine(BuildLogstatLine(r), r.SysActieNummer);
        if (Printing().printing)
            printQueue().append(r);
    }
}

// A logbook that cannot be written keeps its entries: the machine goes on with its text file and
// printing and tries the logbook again after a pause. The failure is logged once per kind.
constexpr qint64 kLogbookRetryMs = 1000;

// at is the earliest moment for the next attempt. lastError lets an identical failure be logged
// only once.
struct LogbookRetry {
    QDateTime at; // invalid: due now
    QString lastError;
};

LogbookRetry &logbookRetry()
{
    static LogbookRetry r;
    return r;
}

bool logbookDue()
{
    const LogbookRetry &r = logbookRetry();
    return !r.at.isValid() || UtcNow() >= r.at;
}

void writeLogbookStep()
{
    LogbookRetry &r = logbookRetry();
    try {
        writeQueuedEntries(true);
        if (!r.lastError.isEmpty())
            LogDebug(QStringLiteral("Logbook written again"));
        // Success clears both the due time and the remembered error.
        r = LogbookRetry();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        // A failure is logged only when its text differs from the previous one. "Logbook written
        // again" appears only after a failure.
        if (error != r.lastError)
            LogDebug(QStringLiteral("Logbook write failed, ") + QString::number(logbookQueue().size()) +
                     QStringLiteral(" entries kept: ") + error);
        r.lastError = error;
        // Until this moment CheckQueue skips WriteLogbook, so the text file and the printer still
        // get their turns.
        r.at = UtcNow().addMSecs(kLogbookRetryMs);
    }
}

// Lines that cannot be written stay queued; while the engine stops, nothing will write them any
// more, so they are dropped (and counted) rather than holding the stop until it is forced.
void giveUpWhenStopping()
{
    if (!stopping())
        return;
    DiagnosticList &d = diag();
    QMutexLocker lock(&d.mutex);
    d.dropped += int(d.lines.size());
    d.lines.clear();
}

// The lock is released around the file write, so LogDebug on other threads is not held up by the
// disk. A line is removed only after it is written; a failed write leaves it first. The isEmpty
// check covers a list that was emptied in the meantime.
bool writeDiagnosticLines(TTextFile *log)
{
    DiagnosticList &d = diag();
    for (;;) {
        QString line;
        {
            QMutexLocker lock(&d.mutex);
            if (d.lines.isEmpty())
                return true;
            line = d.lines.first();
        }
        if (!log->Write(line))
            return false;
        QMutexLocker lock(&d.mutex);
        if (!d.lines.isEmpty())
            d.lines.removeFirst();
    }
}

void rotateWhenFull(TTextFile *log)
{
    // Rotation happens only above kLogRotateBytes (10485760 bytes). The file is closed before it
    // is copied.
    if (log->GetSize() <= kLogRotateBytes)
        return;
    log->SetFileOpen(false);
    const QString old = Logging().oldLogPath;
    // The log is emptied only once its copy is safe.
    if (old.isEmpty())
        return;
    // A link planted in the place of either file would make the copy read or write elsewhere.
    for (const QString &path : {log->FileName(), old}) {
        if (KuvFiles::IsLink(path)) {
            // Function-local, so a planted link is reported once for the whole run, and rotation
            // is refused each time.
            static bool reported = false;
            if (!reported)
                std::fprintf(stderr, "kuvmeld: %s\n", KuvFiles::LinkRefused(path).toLocal8Bit().constData());
            reported = true;
            return;
        }
    }
    // The old copy is removed first. The log is cleared only if the copy succeeds; otherwise it
    // stays large and rotation is tried again on the next pass.
    QFile::remove(old);
    if (QFile::copy(log->FileName(), old))
        log->Clear();
}

// A log that cannot be written is said once on standard error (the one place left), and again
// only after it was written once more.
bool unwritableLogReported = false;

void reportUnwritableLog(TTextFile *log)
{
    if (unwritableLogReported)
        return;
    unwritableLogReported = true;
    std::fprintf(stderr, "kuvmeld: the log %s cannot be written; its lines wait in memory\n",
                 log->FileName().toLocal8Bit().constData());
    std::fflush(stderr);
}

void writeTextFile(TTextFile *log)
{
    // A successful pass allows the next failure to be reported again and may rotate the log. A
    // failed one reports, and drops the lines only while stopping. The file is closed after every
    // pass.
    if (log->SetFileOpen(true) && writeDiagnosticLines(log)) {
        unwritableLogReported = false;
        rotateWhenFull(log);
    } else {
        reportUnwritableLog(log);
        giveUpWhenStopping();
    }
    log->SetFileOpen(false);
}

void printStep()
{
    PrintSettings &ps = Printing();
    QList<TLogRecord> &q = printQueue();
    if (q.isEmpty())
        return;
    QString text;
    if (!ps.entryMode) {
        // In page mode an entry takes two lines and the header three. With 55 lines per page it
        // waits for 26 entries (2*26+3 = 55), unless the engine is stopping.
        if (2 * q.size() + 3 < ps.linesPerPage && !stopping())
            return;
        if (ps.headerDue) {
            text += PrintHeader();
            ps.headerDue = false;
        }
        // Example: (55 - 3) / 2 = 26 entries per page, then a form feed (character 12). The next
        // page starts with a header.
        const int perPage = (ps.linesPerPage - 3) / 2;
        for (int i = 0; i < perPage && !q.isEmpty(); ++i)
            text += FormatPrintedEntry(q.takeFirst());
        text += QChar(12);
        ps.headerDue = true;
    } else {
        if (ps.headerDue) {
            text += PrintHeader();
            ps.headerDue = false;
            // In entry mode the header counts as three lines and each entry as two. With 55, after
            // the header and 27 entries the count is 57 > 55, which ends the page.
            ps.lineCount += 3;
        }
        text += FormatPrintedEntry(q.takeFirst());
        ps.lineCount += 2;
        if (ps.lineCount > ps.linesPerPage) {
            text += QChar(12);
            ps.headerDue = true;
            ps.lineCount = 0;
        }
    }
    // Without a printText callback the text is discarded, and the taken entries are gone from the
    // queue all the same.
    if (Logging().printText)
        Logging().printText(text);
}

} // namespace

QString LogbookState::Text(unsigned state)
{
    switch (state) {
    case Start: return QStringLiteral("4.1 start");
    case CheckQueue: return QStringLiteral("4.2 check queue");
    case WriteTextFile: return QStringLiteral("4.3 write textfile");
    case Stopped: return QStringLiteral("4.1 start");
    case WriteLogbook: return QStringLiteral("4.5 write logbook");
    case Print: return QStringLiteral("4.6 print");
    }
    return QString();
}

int AddDiagnosticSink(TDiagnosticSink sink)
{
    DiagnosticSinks &s = sinks();
    s.sinks.append({++s.lastId, std::move(sink)});
    return s.lastId;
}

void RemoveDiagnosticSink(int id)
{
    DiagnosticSinks &s = sinks();
    // An unknown id removes nothing.
    s.sinks.removeIf([id](const auto &entry) { return entry.first == id; });
}

LoggingContext &Logging()
{
    static LoggingContext ctx;
    return ctx;
}

PrintSettings &Printing()
{
    static PrintSettings ps;
    return ps;
}

void QueueLogbookEntry(int AlarmVolgnummer, int AlarmSysNr, int ServicemanNummer, const QDateTime &Datum,
                       const QDateTime &Tijd, int OperatorNummer, int SysActieNummer, const QString &Gebeurtenis,
                       const QString &Memo, const QString &OIText)
{
    // The record's fields run Datum, Tijd, AlarmVolgnummer, so the arguments are reordered here
    // from the parameter order.
    logbookQueue().append(TLogRecord{Datum, Tijd, AlarmVolgnummer, AlarmSysNr, ServicemanNummer, OperatorNummer,
                                     SysActieNummer, Gebeurtenis, Memo, OIText});
    wakeLogbookMachine();
}

int LogbookQueueLength() { return int(logbookQueue().size()); }
int PrintQueueLength() { return int(printQueue().size()); }

void CreateDiagnosticList()
{
    DiagnosticList &d = diag();
    QMutexLocker lock(&d.mutex);
    d.exists = true;
}

void FreeDiagnosticList()
{
    DiagnosticList &d = diag();
    QMutexLocker lock(&d.mutex);
    d.exists = false;
    // Pending lines are discarded without being counted as dropped.
    d.lines.clear();
}

bool DiagnosticListExists()
{
    DiagnosticList &d = diag();
    QMutexLocker lock(&d.mutex);
    return d.exists;
}

int DiagnosticLineCount()
{
    DiagnosticList &d = diag();
    QMutexLocker lock(&d.mutex);
    return int(d.lines.size());
}

QStringList PendingDiagnosticLines()
{
    DiagnosticList &d = diag();
    QMutexLocker lock(&d.mutex);
    return d.lines;
}

int DroppedDiagnosticLines()
{
    DiagnosticList &d = diag();
    QMutexLocker lock(&d.mutex);
    return d.dropped;
}

void LogDebug(const QString &message, int number, const QString &source)
{
    // A single timestamp serves both the queued line and the shown text.
    const QDateTime now = Now();
    {
        DiagnosticList &d = diag();
        QMutexLocker lock(&d.mutex);
        if (d.exists) {
            d.lines.append(BuildLogLine(now, message, number, source));
            // Example: when the 50001st line arrives, the oldest is dropped and dropped grows by
            // one.
            while (d.lines.size() > kMaxDiagnosticLines) {
                d.lines.removeFirst();
                ++d.dropped;
            }
        }
    }
    // The shown text goes to the sinks even when the diagnostic list does not exist and nothing is
    // queued.
    const QString shown = LogTimeToStr(now.time()) + QLatin1String(" - ") + message;
    if (onMainThread()) {
        showLine(shown);
        wakeLogbookMachine();
    } else if (QCoreApplication::instance()) {
        // From another thread the line is posted to the application object, so the sinks are
        // called and the machine is woken on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shown] {
                showLine(shown);
                wakeLogbookMachine();
            },
            Qt::QueuedConnection);
    }
}

void FinalLogLine(const QString &message)
{
    TTextFile *log = Logging().logFile;
    // Nothing is written when the diagnostic list does not exist.
    if (!log || !DiagnosticListExists())
        return;
    const bool wasOpen = log->FileOpen();
    // Written directly, ahead of any lines still queued. The file is left open or closed as it was
    // found.
    if (log->SetFileOpen(true))
        log->Write(BuildLogLine(Now(), message));
    if (!wasOpen)
        log->SetFileOpen(false);
}

void LogbookMachine(tKuvTimeMachine *machine, TTextFile *logFile)
{
    // The machine is recorded on every step, so wakeLogbookMachine can reach it once it has run.
    logbookMachine = machine;
    switch (machine->State()) {
    case LogbookState::Start:
        if (logFile)
            logFile->SetFileOpen(true);
        enter(machine, LogbookState::CheckQueue);
        break;
    case LogbookState::CheckQueue:
        // While stopping, Stopped is chosen once no other job is picked, even if entries still
        // wait for a retry. Those stay queued for FlushLogbookQueue.
        if (!logbookQueue().isEmpty() && logbookDue())
            enter(machine, LogbookState::WriteLogbook);
        else if (DiagnosticLineCount() > 0 && logFile)
            enter(machine, LogbookState::WriteTextFile);
        else if (!printQueue().isEmpty() && Printing().printing)
            enter(machine, LogbookState::Print);
        else if (stopping())
            enter(machine, LogbookState::Stopped);
        // With every queue empty only a new entry or line (which wakes the machine) or the stop
        // (whose start wakes every machine) gives it work; entries that wait for the retry after a
        // failed write keep it ticking.
        else if (logbookQueue().isEmpty() && printQueue().isEmpty())
            machine->Rest();
        break;
    case LogbookState::WriteTextFile:
        writeTextFile(logFile);
        enter(machine, LogbookState::CheckQueue);
        break;
    case LogbookState::Stopped:
        machine->SetEnabled(false);
        if (Logging().unregisterModule)
            Logging().unregisterModule(machine->Module);
        // A step after this finds the machine disabled and its module number cleared.
        machine->Module = -1;
        break;
    case LogbookState::WriteLogbook:
        writeLogbookStep();
        enter(machine, LogbookState::CheckQueue);
        break;
    case LogbookState::Print:
        printStep();
        enter(machine, LogbookState::CheckQueue);
        break;
    default: break;
    }
    // Runs after every step, but setModuleStatus is called only when the text changed.
    showState(machine);
}

void FlushLogbookQueue()
{
    // Without a logbook view this returns quietly. Otherwise errors of the store propagate, unlike
    // the machine step, which catches them.
    if (!Logging().logboek)
        return;
    writeQueuedEntries(false);
}

void WriteDiagnosticLines(TTextFile *logFile)
{
    // Needs a file name and waiting lines; otherwise nothing is opened.
    if (logFile && !logFile->FileName().isEmpty() && DiagnosticLineCount() > 0)
        writeTextFile(logFile);
}

void ClearLoggingQueues()
{
    // The retry is reset as well, so a later start writes at once.
    logbookRetry() = LogbookRetry();
    logbookQueue().clear();
    printQueue().clear();
    FreeDiagnosticList();
}

// Example: SysActieNummer 5 and AlarmVolgnummer 12 give "005," and "0012,". An unknown alarm gives
// four empty quoted fields in place of location code, alarm code, location name and description.
QString BuildLogstatLine(const TLogRecord &r)
{
    QString s = QStringLiteral("[KUV LOGSTAT ");
    s += padNumber(r.SysActieNummer, 3, QStringLiteral("999")) + QLatin1Char(',');
    s += FormatDateTime(QStringLiteral("dd-mm-yyyy"), r.Datum) + QLatin1Char(',');
    s += FormatDateTime(QStringLiteral("hh:nn:ss"), r.Tijd) + QLatin1Char(',');
    s += padNumber(r.AlarmVolgnummer, 4, QStringLiteral("9999")) + QLatin1Char(',');
    const AlarmNames n = lookUpAlarm(r.AlarmSysNr);
    if (!n.alarmFound) {
        s += QStringLiteral("\"\",\"\",\"\",\"\",");
    } else {
        // A location absent from the table gives an empty quoted code instead of a number.
        s += (n.locationFound ? padNumber(n.lokatiecode, 4, QStringLiteral("0000")) : QStringLiteral("\"\"")) +
            QLatin1Char(',');
        s += padNumber(n.alarmcode, 2, QStringLiteral("00")) + QLatin1Char(',');
        s += quoted(n.locationFound ? n.locationName : QString());
        s += quoted(n.description);
    }
    s += quoted(personText(r));
    s += quoted(Trim(r.Gebeurtenis));
    s += QLatin1Char('"') + Trim(r.OIText) + QLatin1String("\"]");
    return s;
}

// Three lines whose columns match FormatPrintedEntry: date 10, time 8, number 4, place 50, then
// the person and the event indented by five. printStep counts the header as three lines.
QString PrintHeader()
{
    const QString crlf = QStringLiteral("\r\n");
    return PadRight(QStringLiteral("Datum"), 10) + QLatin1Char(' ') + PadRight(QStringLiteral("Tijd"), 8) +
        QLatin1Char(' ') + PadRight(QStringLiteral("VlgN"), 4) + QLatin1Char(' ') +
        PadRight(QStringLiteral("Lokatie/Alarm"), 50) + QLatin1Char(' ') + crlf + QString(5, QLatin1Char(' ')) +
        PadRight(QStringLiteral("Serviceman/Operator"), 20) + QStringLiteral("   ") +
        PadRight(QStringLiteral("Gebeurtenis"), 40) + crlf + QString(75, QLatin1Char('=')) + crlf;
}

QString FormatPrintedEntry(const TLogRecord &r)
{
    // OIText, when set, is printed in place of the looked-up location and alarm. With an unknown
    // alarm the place column stays blank.
    QString where = Trim(r.OIText);
    if (where.isEmpty()) {
        const AlarmNames n = lookUpAlarm(r.AlarmSysNr);
        if (n.alarmFound)
            where = n.locationFound ? n.locationName + QLatin1Char(' ') + n.description : n.description;
    }
    const QString crlf = QStringLiteral("\r\n");
    return PadRight(NormalizeDate(DateToStr(r.Datum.date())), 10) + QLatin1Char(' ') +
        PadLeft(TimeToStr(r.Tijd.time()), 8) + QLatin1Char(' ') + PadRight(QString::number(r.AlarmVolgnummer), 4) +
        QLatin1Char(' ') + PadRight(where, 50) + QLatin1Char(' ') + crlf + QString(5, QLatin1Char(' ')) +
        PadRight(personText(r), 20) + QStringLiteral("   ") + PadRight(r.Gebeurtenis, 40) + crlf;
}
