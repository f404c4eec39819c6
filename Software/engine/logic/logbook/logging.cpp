#include "logging.h"

#include "KuvClock.h"
#include "KuvLogLine.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "LogboekRow.h"
#include "LokatieRow.h"
#include "OiLines.h"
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
#include <algorithm>

#include <cstdio>

namespace {

// A log that cannot be written for a long time must not eat the memory: beyond this many waiting
// lines the oldest are dropped, and counted.
constexpr int kMaxDiagnosticLines = 50000;

struct DiagnosticList {
    QMutex mutex;
    bool exists = false;
    QStringList lines;
    int dropped = 0;
};

DiagnosticList &diag()
{
    static DiagnosticList d;
    return d;
}

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct DiagnosticSinks {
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

QString padNumber(int value, int width, const QString &overflow)
{
    QString digits = QString::number(qAbs(qint64(value))).rightJustified(width, QLatin1Char('0'));
    if (value < 0)
        digits.prepend(QLatin1Char('-'));
    return digits.size() > width ? overflow : digits;
}

QString quoted(const QString &text) { return QLatin1Char('"') + text + QLatin1String("\","); }

void enter(tKuvTimeMachine *m, unsigned state)
{
    m->SetState(state);
    m->SetStateText(LogbookState::Text(state));
}

// A log that cannot be written for a long time keeps its lines; the logbook retries after this.
constexpr qint64 kLogbookRetryMs = 1000;

} // namespace

bool TLogbook::WriteDiagnosticLines(TTextFile *log)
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
    s.sinks.removeIf([id](const auto &entry) { return entry.first == id; });
}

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
    const QDateTime now = Now();
    {
        DiagnosticList &d = diag();
        QMutexLocker lock(&d.mutex);
        if (d.exists) {
            d.lines.append(BuildLogLine(now, message, number, source));
            while (d.lines.size() > kMaxDiagnosticLines) {
                d.lines.removeFirst();
                ++d.dropped;
            }
        }
    }
    const QString shown = LogTimeToStr(now.time()) + QLatin1String(" - ") + message;
    if (onMainThread()) {
        showLine(shown);
    } else if (QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [shown] { showLine(shown); }, Qt::QueuedConnection);
    }
}

QString PrintHeader()
{
    const QString crlf = QStringLiteral("\r\n");
    return PadRight(QStringLiteral("Datum"), 10) + QLatin1Char(' ') + PadRight(QStringLiteral("Tijd"), 8) +
        QLatin1Char(' ') + PadRight(QStringLiteral("VlgN"), 4) + QLatin1Char(' ') +
        PadRight(QStringLiteral("Lokatie/Alarm"), 50) + QLatin1Char(' ') + crlf + QString(5, QLatin1Char(' ')) +
        PadRight(QStringLiteral("Serviceman/Operator"), 20) + QStringLiteral("   ") +
        PadRight(QStringLiteral("Gebeurtenis"), 40) + crlf + QString(75, QLatin1Char('=')) + crlf;
}

// ---------------------------------------------------------------------------------------------
// The logbook

TLogbook::TLogbook(TLogbookHost &host, TTextFile *logFile) : m_host(host), m_logFile(logFile)
{
    // A diagnostic line gives the machine work.
    m_diagnosticSink = AddDiagnosticSink([this](const QString &) { wake(); });
}

TLogbook::~TLogbook() { RemoveDiagnosticSink(m_diagnosticSink); }

void TLogbook::wake()
{
    if (m_machine)
        m_machine->Wake();
}

void TLogbook::QueueLogbookEntry(int AlarmVolgnummer, int AlarmSysNr, int ServicemanNummer, const QDateTime &Datum,
                                 const QDateTime &Tijd, int OperatorNummer, int SysActieNummer,
                                 const QString &Gebeurtenis, const QString &Memo, const QString &OIText)
{
    m_logbookQueue.append(TLogRecord{Datum, Tijd, AlarmVolgnummer, AlarmSysNr, ServicemanNummer, OperatorNummer,
                                     SysActieNummer, Gebeurtenis, Memo, OIText});
    wake();
}

int TLogbook::LogbookQueueLength() const { return int(m_logbookQueue.size()); }
int TLogbook::PrintQueueLength() const { return int(m_printQueue.size()); }

// The alarm's location and alarm, as far as the tables know them.
struct TLogbook::AlarmNames {
    bool alarmFound = false;
    bool locationFound = false;
    int lokatiecode = 0;
    int alarmcode = 0;
    QString locationName;
    QString description;
};

TLogbook::AlarmNames TLogbook::lookUpAlarm(int alarmSysNr) const
{
    AlarmNames n;
    const TLogbookViews &ctx = m_views;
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
        n.locationName = Trim(TLokatieRow::Read(*ctx.locatie).naam);
    }
    return n;
}

// "S: name" for a serviceman, "O: name" for an operator; "S:" or "O:" when the number is unknown.
QString TLogbook::personText(const TLogRecord &r) const
{
    const TLogbookViews &ctx = m_views;
    auto lookUp = [](auto *t, const auto &naam, int nr, const QString &prefix) {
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

void TLogbook::showState(tKuvTimeMachine *machine)
{
    if (machine->StateText() == m_lastShownStateText)
        return;
    m_lastShownStateText = machine->StateText();
    m_host.SetModuleStatus(machine->Module, QStringLiteral("Logboek ") + machine->StateText());
}

void TLogbook::postEntry(const TLogRecord &r)
{
    TTableOf<Tbl::Logboek> *t = m_views.logboek;
    if (!t)
        throw EDBEngineError(DbErr::closed, QStringLiteral("The logbook is not open"), Tbl::Logboek::Table);
    if (!t->active())
        t->open();
    TLogboekRow entry;
    entry.datum = r.Datum.date();
    entry.tijd = r.Tijd.time();
    entry.alarmVolgnummer = r.AlarmVolgnummer;
    entry.alarmSysNr = r.AlarmSysNr;
    entry.servicemanNummer = r.ServicemanNummer;
    entry.operatorNummer = r.OperatorNummer;
    entry.sysActieNummer = r.SysActieNummer;
    entry.gebeurtenis = r.Gebeurtenis;
    entry.memo = r.Memo;
    entry.oiText = r.OIText;
    t->append();
    entry.Write(*t);
    t->post();
}

// Writes queued entries, oldest first (at most limit of them), in one transaction so that a storm
// of entries does not wait for the disk once per row. The entries leave the queue only once their
// rows are committed; a failure leaves every one of them queued.
void TLogbook::writeQueuedEntries(bool broadcast, qsizetype limit)
{
    QList<TLogRecord> &q = m_logbookQueue;
    if (q.isEmpty())
        return;
    auto *t = m_views.logboek;
    TDatabase *db = t ? t->database() : nullptr;
    const bool own = db && db->isOpen() && !db->inTransaction();
    const QList<TLogRecord> batch = q.mid(0, std::min(limit, q.size()));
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
    q.erase(q.begin(), q.begin() + batch.size());
    QList<TLogbookLine> lines;
    for (const TLogRecord &r : batch) {
        if (broadcast && m_subscriber && m_subscriber->TakesLogbookLine(r.SysActieNummer))
            lines.append({BuildLogstatLine(r), r.SysActieNummer});
        if (m_printing.printing)
            m_printQueue.append(r);
    }
    if (!lines.isEmpty())
        m_subscriber->SendLogbookLines(lines);
}

bool TLogbook::logbookDue() const { return !m_retryAt.isValid() || UtcNow() >= m_retryAt; }

// A logbook that cannot be written keeps its entries: the machine goes on with its text file and
// printing and tries the logbook again after a pause. The failure is logged once per kind.
void TLogbook::writeLogbookStep()
{
    m_backlog = m_logbookQueue.size() > kLogbookBatch;
    try {
        writeQueuedEntries(true, kLogbookBatch);
        if (!m_lastError.isEmpty())
            LogDebug(QStringLiteral("Logbook written again"));
        m_retryAt = QDateTime();
        m_lastError.clear();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        if (error != m_lastError)
            LogDebug(QStringLiteral("Logbook write failed, ") + QString::number(m_logbookQueue.size()) +
                     QStringLiteral(" entries kept: ") + error);
        m_lastError = error;
        m_retryAt = UtcNow().addMSecs(kLogbookRetryMs);
    }
}

// Lines that cannot be written stay queued; while the engine stops, nothing will write them any
// more, so they are dropped (and counted) rather than holding the stop until it is forced.
void TLogbook::giveUpWhenStopping()
{
    if (!stopping())
        return;
    DiagnosticList &d = diag();
    QMutexLocker lock(&d.mutex);
    d.dropped += int(d.lines.size());
    d.lines.clear();
}

void TLogbook::rotateWhenFull()
{
    TTextFile *log = m_logFile;
    if (log->GetSize() <= kLogRotateBytes)
        return;
    log->SetFileOpen(false);
    const QString old = m_oldLogPath;
    // The log is emptied only once its copy is safe.
    if (old.isEmpty())
        return;
    // A link planted in the place of either file would make the copy read or write elsewhere.
    for (const QString &path : {log->FileName(), old}) {
        if (KuvFiles::IsLink(path)) {
            if (!m_linkReported)
                std::fprintf(stderr, "kuvmeld: %s\n", KuvFiles::LinkRefused(path).toLocal8Bit().constData());
            m_linkReported = true;
            return;
        }
    }
    QFile::remove(old);
    if (QFile::copy(log->FileName(), old))
        log->Clear();
}

// A log that cannot be written is said once on standard error (the one place left), and again
// only after it was written once more.
void TLogbook::reportUnwritableLog()
{
    if (m_unwritableLogReported)
        return;
    m_unwritableLogReported = true;
    std::fprintf(stderr, "kuvmeld: the log %s cannot be written; its lines wait in memory\n",
                 m_logFile->FileName().toLocal8Bit().constData());
    std::fflush(stderr);
}

void TLogbook::writeTextFile()
{
    TTextFile *log = m_logFile;
    if (log->SetFileOpen(true) && WriteDiagnosticLines(log)) {
        m_unwritableLogReported = false;
        rotateWhenFull();
    } else {
        reportUnwritableLog();
        giveUpWhenStopping();
    }
    log->SetFileOpen(false);
}

void TLogbook::printStep()
{
    PrintSettings &ps = m_printing;
    QList<TLogRecord> &q = m_printQueue;
    if (q.isEmpty())
        return;
    QString text;
    if (!ps.entryMode) {
        if (2 * q.size() + 3 < ps.linesPerPage && !stopping())
            return;
        if (ps.headerDue) {
            text += PrintHeader();
            ps.headerDue = false;
        }
        const int perPage = (ps.linesPerPage - 3) / 2;
        for (int i = 0; i < perPage && !q.isEmpty(); ++i)
            text += FormatPrintedEntry(q.takeFirst());
        text += QChar(12);
        ps.headerDue = true;
    } else {
        if (ps.headerDue) {
            text += PrintHeader();
            ps.headerDue = false;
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
    if (m_printer)
        m_printer->PrintLogbookText(text);
}

void TLogbook::FinalLogLine(const QString &message)
{
    TTextFile *log = m_logFile;
    if (!log || !DiagnosticListExists())
        return;
    const bool wasOpen = log->FileOpen();
    if (log->SetFileOpen(true))
        log->Write(BuildLogLine(Now(), message));
    if (!wasOpen)
        log->SetFileOpen(false);
}

// The logbook first, then the diagnostic lines, then printing; but the kind written at the last
// step waits behind the others that have work. A steady stream of entries (an alarm every tick)
// would otherwise keep the diagnostic lines and the printer waiting for as long as it lasts.
unsigned TLogbook::nextWrite(bool hasLogFile) const
{
    const bool due[] = {!m_logbookQueue.isEmpty() && logbookDue(), hasLogFile && DiagnosticLineCount() > 0,
                        !m_printQueue.isEmpty() && m_printing.printing};
    const unsigned states[] = {LogbookState::WriteLogbook, LogbookState::WriteTextFile, LogbookState::Print};
    unsigned yielding = 0;
    for (int i = 0; i < 3; ++i) {
        if (!due[i])
            continue;
        if (states[i] != m_lastWrite)
            return states[i];
        yielding = states[i];
    }
    return yielding;
}

// A backlog larger than one step's batch is written in steps that follow one another at once
// rather than a tick apart, so the logbook keeps up with the intake while the replies to the
// clients, which wait for the event loop, still get their turn between two batches.
void TLogbook::catchUp(tKuvTimeMachine *machine) const
{
    const qsizetype queued = m_logbookQueue.size();
    if ((queued > kLogbookBatch || (m_backlog && queued > 0)) && logbookDue())
        machine->Rest(0);
}

void TLogbook::MachineStep(tKuvTimeMachine *machine)
{
    m_machine = machine;
    TTextFile *logFile = m_logFile;
    switch (machine->State()) {
    case LogbookState::Start:
        if (logFile)
            logFile->SetFileOpen(true);
        enter(machine, LogbookState::CheckQueue);
        break;
    case LogbookState::CheckQueue:
        if (const unsigned next = nextWrite(logFile != nullptr); next != 0)
            enter(machine, next);
        else if (stopping())
            enter(machine, LogbookState::Stopped);
        // With every queue empty only a new entry or line (which wakes the machine) or the stop
        // (whose start wakes every machine) gives it work; entries that wait for the retry after a
        // failed write keep it ticking.
        else if (m_logbookQueue.isEmpty() && m_printQueue.isEmpty())
            machine->Rest();
        break;
    case LogbookState::WriteTextFile:
        writeTextFile();
        m_lastWrite = LogbookState::WriteTextFile;
        enter(machine, LogbookState::CheckQueue);
        break;
    case LogbookState::Stopped:
        machine->SetEnabled(false);
        m_host.UnregisterModule(machine->Module);
        machine->Module = -1;
        break;
    case LogbookState::WriteLogbook:
        writeLogbookStep();
        m_lastWrite = LogbookState::WriteLogbook;
        enter(machine, LogbookState::CheckQueue);
        break;
    case LogbookState::Print:
        printStep();
        m_lastWrite = LogbookState::Print;
        enter(machine, LogbookState::CheckQueue);
        break;
    default: break;
    }
    if (machine->State() != LogbookState::Stopped)
        catchUp(machine);
    showState(machine);
}

void TLogbook::FlushLogbookQueue()
{
    if (!m_views.logboek)
        return;
    writeQueuedEntries(false);
}

void TLogbook::WriteDiagnosticLines()
{
    if (m_logFile && !m_logFile->FileName().isEmpty() && DiagnosticLineCount() > 0)
        writeTextFile();
}

void TLogbook::Clear()
{
    m_retryAt = QDateTime();
    m_lastError.clear();
    m_logbookQueue.clear();
    m_printQueue.clear();
}

QString TLogbook::BuildLogstatLine(const TLogRecord &r) const
{
    QString s = padNumber(r.SysActieNummer, 3, QStringLiteral("999")) + QLatin1Char(',');
    s += FormatDateTime(QStringLiteral("dd-mm-yyyy"), r.Datum) + QLatin1Char(',');
    s += FormatDateTime(QStringLiteral("hh:nn:ss"), r.Tijd) + QLatin1Char(',');
    s += padNumber(r.AlarmVolgnummer, 4, QStringLiteral("9999")) + QLatin1Char(',');
    const AlarmNames n = lookUpAlarm(r.AlarmSysNr);
    if (!n.alarmFound) {
        s += QStringLiteral("\"\",\"\",\"\",\"\",");
    } else {
        s += (n.locationFound ? padNumber(n.lokatiecode, 4, QStringLiteral("0000")) : QStringLiteral("\"\"")) +
            QLatin1Char(',');
        s += padNumber(n.alarmcode, 2, QStringLiteral("00")) + QLatin1Char(',');
        s += quoted(n.locationFound ? n.locationName : QString());
        s += quoted(n.description);
    }
    s += quoted(personText(r));
    s += quoted(Trim(r.Gebeurtenis));
    s += QLatin1Char('"') + Trim(r.OIText) + QLatin1Char('"');
    return OiLines::LogstatLine(s);
}

QString TLogbook::FormatPrintedEntry(const TLogRecord &r) const
{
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
