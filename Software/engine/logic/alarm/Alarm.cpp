#include "Alarm.h"

#include "Adata.h"
#include "AlarmRow.h"
#include "AlarmStatus.h"
#include "BuiltinRows.h"
#include "CommHubLink.h"
#include "ConvInt.h"
#include "DdeRow.h"
#include "FieldAccess.h"
#include "Instel.h"
#include "KuvClock.h"
#include "LocalOutputs.h"
#include "LogbookKinds.h"
#include "LokatieRow.h"
#include "MailNotification.h"
#include "MeldBufRow.h"
#include "OiLines.h"
#include "StatRustRow.h"
#include "StatcommRow.h"
#include "StatoprRow.h"
#include "Taal.h"
#include "TextNumbers.h"
#include "logging.h"
#include "tablestore/TBusyWait.h"
#include "tablestore/TableStore.h"

#include <QScopeGuard>

#include <limits>
#include <set>

using namespace FieldAccess;

namespace {
// The texts of the language table only this unit shows.
constexpr int kText24HourReport = 257;
constexpr int kTextNewAlarm = 258;
constexpr int kTextBackToRest = 259;
constexpr int kTextInMaintenance = 686;
constexpr int kTextDisabled = 714;
constexpr int kTextIsIgnored = 715;

// Logbook event kinds written here.

// Call-out states of the status rows that matter here.
constexpr int kStateInitialize = 1;
constexpr int kCallToMake = 10;
constexpr int kCallDelivered = 11;
constexpr int kCallAccepted = 12;
constexpr int kCallNotAnswered = 13;
constexpr int kCallFinished = 14;
constexpr int kRetryNotAnswered = 15;
constexpr int kStateEnded = 255;

constexpr int kMaxAlarmNumber = 99;
// Logbook sequence numbers in one round of the counter (1..9999, none ending in 00).
constexpr int kMaxLogNumbers = TInstel::kLogNumbersPerRound;
constexpr int kNumberStep = 13;
// The call-out types that call servicemen (urgent 2 to 6, one after the other 7, whoever is
// available 8); 1 is "no call-out".
constexpr int kFirstCallingOproep = 2;
constexpr int kLastCallingOproep = 8;
// The alarm numbers an alarm that calls nobody leaves free: an alarm that calls someone, coming in
// during a flood of alarms without call-out (a door, a whole field network), is numbered at once
// instead of waiting until one of them has ended.
constexpr int kKeptForCallOut = 5;
constexpr int kDummyAlarm = 50;
constexpr int kAlarmTextLength = 80;

void Open(TTable &t)
{
    if (!t.active())
        t.open();
}

// Numbers from a message can be anything; the tables keep small integers, and a number they cannot
// hold matches no row.
bool FitsSmallInt(int v) { return v >= std::numeric_limits<qint16>::min() && v <= std::numeric_limits<qint16>::max(); }

bool AllDigits(const QString &s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString WithSingleQuotes(const QString &s)
{
    QString out = s;
    out.replace(QLatin1Char('"'), QLatin1Char('\''));
    return out;
}

// The text between the first and the second double quote; empty without two quotes.
QString Quoted(const QString &s)
{
    const int open = s.indexOf(QLatin1Char('"'));
    if (open < 0)
        return {};
    const int close = s.indexOf(QLatin1Char('"'), open + 1);
    return close < 0 ? QString() : s.mid(open + 1, close - open - 1);
}

// The protocol "02" short codes of the alarm code field.
QString ReplaceShortCode(const QString &gathered)
{
    static const std::pair<const char *, const char *> codes[] = {
        {"P", "901"}, {"LB", "902"}, {"BF", "903"}, {"WD", "904"}, {"C", "905"}};
    for (const auto &[code, number] : codes)
        if (gathered == QLatin1String(code))
            return QString::fromLatin1(number);
    return gathered;
}

bool Acceptable(int state) { return state == kStateInitialize || state == kCallToMake || state == kCallDelivered; }

// Whether a call row shows that its alarm's output was released: the call was delivered or
// accepted (11 delivered, 12 accepted, 13 delivered but not answered), or finished after one of
// those rather than after its deliveries failed (RetryCounter 2 or more, but 15 marks 13).
bool CallReleased(int state, int retryCounter)
{
    if (state == kCallDelivered || state == kCallAccepted || state == kCallNotAnswered)
        return true;
    return state == kCallFinished && (retryCounter < 2 || retryCounter == kRetryNotAnswered);
}

} // namespace

struct TAlarm::Message {
    QString location, alarmCode, type, value, text; // as received
    int loc = 0;
    int code = 0;
};

// The alarm's definition with what the message handling adds to it.
struct TAlarm::Definition : TAlarmRow {
    bool found = false;
    int inOnderhoud = 0;
    QString locationName;
    bool disabled = false;
};

enum class Meaning { Alarm, Restore, Report24 };

namespace {

Meaning Classify(const QString &type, int alarmType)
{
    if (alarmType == 3)
        return Meaning::Report24;
    if (AllDigits(type)) { // the empty type counts as the digit 0
        const int digit = ConvertToInt(type);
        if (alarmType == 1)
            return digit == 0 ? Meaning::Alarm : Meaning::Restore;
        if (alarmType == 2)
            return digit == 1 ? Meaning::Alarm : Meaning::Restore;
        return Meaning::Restore;
    }
    if (type == QLatin1String("A") || type == QLatin1String("T"))
        return Meaning::Alarm;
    return (alarmType == 1 || alarmType == 2) ? Meaning::Restore : Meaning::Alarm;
}

int ProtocolOf(const QString &message)
{
    if (message.startsWith(QLatin1Char('0')))
        return ConvertToInt(message.mid(1, 1));
    return ConvertToInt(message.left(2));
}

} // namespace

// --- Construction -------------------------------------------------------------------------------

TAlarm::TAlarm(TKuvData &data, TLogbookQueue &logbook, TAlarmLinks links, QObject *parent)
    : QObject(parent), m_data(data), m_logbook(logbook), m_links(links)
{
    m_tmrBuffer.setInterval(1000);
    connect(&m_tmrBuffer, &QTimer::timeout, this, &TAlarm::tmrBufferTimer);
}

TAlarm::~TAlarm() = default;

void TAlarm::Log(int logNr, int sysNr, int kind, const QString &event, const QString &oiText, int serviceman)
{
    const QDateTime now = Now();
    m_logbook.QueueLogbookEntry(logNr, sysNr, serviceman, now, now, 0, kind, event, QString(), oiText);
}

void TAlarm::FormCreate()
{
    rebuildHolds();
    tmrBufferTimer();
}

// --- Transactions -------------------------------------------------------------------------------

template <class F>
void TAlarm::inWriteTransaction(F &&work)
{
    TDatabase &db = m_data.Database();
    if (db.inTransaction()) {
        work();
        return;
    }
    db.beginTransaction();
    try {
        work();
        db.commit();
    } catch (...) {
        cancelPendingEdits();
        if (db.inTransaction())
            db.rollback();
        throw;
    }
}

void TAlarm::cancelPendingEdits()
{
    for (TTable *t : std::initializer_list<TTable *>{m_data.tbInstel, m_data.tbStatOpr3, m_data.tblMeldBuf,
                                                     m_data.tbStatOpr, m_data.tblStatCommCancel, m_data.tblStatRust1,
                                                     m_data.tbComm24uur, m_data.tbAlarm})
        if (t && (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert))
            t->cancel();
}

TAlarm::Batch::Batch(TAlarm &alarm) : m_alarm(alarm), m_db(&alarm.m_data.Database())
{
    if (!m_db->inTransaction()) {
        m_db->beginTransaction();
        m_owner = true;
        m_alarm.m_batchOpen = true;
    }
}

TAlarm::Batch::~Batch()
{
    if (!m_owner)
        return;
    m_alarm.m_batchOpen = false;
    m_alarm.m_pendingHolds.clear(); // their alarms are rolled back
    m_alarm.cancelPendingEdits();
    try {
        if (m_db->inTransaction())
            m_db->rollback();
    } catch (const std::exception &e) {
        LogDebug(QStringLiteral("Rollback failed: ") + QString::fromUtf8(e.what()));
    }
}

void TAlarm::Batch::commit()
{
    if (!m_owner)
        return;
    if (m_db->inTransaction())
        m_db->commit();
    m_owner = false;
    m_alarm.m_batchOpen = false;
    m_alarm.m_holds.merge(m_alarm.m_pendingHolds);
    m_alarm.m_pendingHolds.clear();
}

// --- Alarm messages -------------------------------------------------------------------------------

int TAlarm::ProcessAlarm(const QString &message)
{
    ++m_depth;
    const auto done = qScopeGuard([this] { --m_depth; });
    const TBusyWait wait(m_data.Database(), TKuvData::kIntakeBusyTimeoutMs);
    try {
        return process(message);
    } catch (...) {
        // A refused write must not stay pending in a shared view, where every later move would
        // try it again.
        cancelPendingEdits();
        throw;
    }
}

int TAlarm::process(const QString &message)
{
    Message m;
    if (!parse(message, m)) {
        LogDebug(QStringLiteral("unknown protocol"));
        return 0;
    }
    if (m.type == QLatin1String("C")) {
        if (AcceptAlarm(m.location, m.alarmCode))
            return 1;
        LogDebug(QStringLiteral("acceptation not accepted"));
        return 0;
    }
    m.loc = ConvertToInt(m.location);
    m.code = ConvertToInt(m.alarmCode);
    Definition d;
    lookUp(m, d);
    int result = 0;
    if (rejected(m, d, result))
        return result;

    const Meaning meaning = Classify(m.type, d.alarmType);
    // Refused before the counter moves: a number taken for an alarm that is not kept would be
    // used up without a trace in the logbook.
    if (meaning == Meaning::Alarm && processedLocally() && nothingCanKeep())
        throw BufferFullError(m);
    const int logNr = NextLogNumber();
    m_lastLogNr = logNr;
    switch (meaning) {
    case Meaning::Report24: process24Hour(m, d, logNr); return 1;
    case Meaning::Alarm: return ProcessAlarm(m, d, logNr);
    case Meaning::Restore: processRestore(m, d, logNr); return 1;
    }
    return 0;
}

bool TAlarm::parse(const QString &message, Message &m)
{
    switch (ProtocolOf(message)) {
    case 0:
        // "00," + location (4) + alarm code (2) + type (1); anything behind is ignored.
        m.location = message.mid(3, 4);
        m.alarmCode = message.mid(7, 2);
        m.type = message.mid(9, 1);
        return true;
    case 1: parse01(message, m); return true;
    case 2: parse02(message, m); return true;
    default: return false;
    }
}

// Three fields in angle brackets and a text in double quotes; a missing bracket ends the parsing.
void TAlarm::parse01(const QString &message, Message &m)
{
    QString work = message;
    m.text = Quoted(message);
    QString *fields[] = {&m.location, &m.alarmCode, &m.type};
    for (int f = 0; f < 3; ++f) {
        const int open = work.indexOf(QLatin1Char('<'));
        const int close = work.indexOf(QLatin1Char('>'));
        if (open < 0 || close < 0)
            return;
        *fields[f] = close > open ? work.mid(open + 1, close - open - 1) : QString();
        if (f < 2) {
            work[open] = QLatin1Char('{');
            work[close] = QLatin1Char('}');
            continue;
        }
        // A quote inside the type field must not count as the start of the text.
        if (close > open)
            work.replace(open, close - open + 1, QString(close - open + 1, QLatin1Char(' ')));
        else
            work[open] = work[close] = QLatin1Char(' ');
        m.text = Quoted(work);
    }
}

// Comma-separated fields after the first comma; the text ends at a comma too and keeps 80 characters.
void TAlarm::parse02(const QString &message, Message &m)
{
    const int first = message.indexOf(QLatin1Char(','));
    const QStringList fields = first < 0 ? QStringList() : message.mid(first + 1).split(QLatin1Char(','));
    m.location = fields.value(0);
    QString code;
    for (const QChar c : fields.value(1))
        code = ReplaceShortCode(code + c);
    m.alarmCode = code;
    m.type = fields.value(2);
    m.value = fields.value(3);
    m.text = fields.value(4).left(kAlarmTextLength);
}

void TAlarm::lookUp(const Message &m, Definition &d)
{
    auto &lok = *m_data.tblocatielookup;
    Open(lok);
    lok.first();
    if (FitsSmallInt(m.loc) && lok.findKey({m.loc})) {
        const TLokatieRow location = TLokatieRow::Read(lok);
        d.inOnderhoud = location.inOnderhoud;
        d.locationName = location.naam;
    }
    auto &alarm = *m_data.tbAlarm;
    Open(alarm);
    if (!FitsSmallInt(m.loc) || !FitsSmallInt(m.code) || !alarm.findKey({m.loc, m.code}))
        return;
    d.found = true;
    static_cast<TAlarmRow &>(d) = TAlarmRow::Read(alarm);
    if (d.disableActive != 1)
        return;
    if (Now() >= d.disableUntil) {
        // The disabling has run out: the message itself ends it.
        alarm.edit();
        Set(alarm, Tbl::Alarm::DisableActive, 0);
        alarm.post();
    } else {
        d.disabled = true;
    }
}

bool TAlarm::rejected(const Message &m, const Definition &d, int &result)
{
    const bool dummy = m.loc == BuiltinRows::SystemLocation && m.code == kDummyAlarm;
    if (d.found && d.inOnderhoud == 0 && !d.disabled && !dummy)
        return false;
    if (d.inOnderhoud == 1) {
        LogDebug(QStringLiteral("Location in maintanace"));
        Log(0, 0, LogbookKind::kEndedWithoutCallOut, TaalTekst(kTextInMaintenance), d.locationName);
        result = 1;
    } else if (d.disabled) {
        const QString which = QStringLiteral("Alarm [%1-%2]").arg(m.loc).arg(m.code);
        LogDebug(which + QStringLiteral(" tijdelijk uitgeschakeld."));
        Log(0, 0, LogbookKind::kEndedWithoutCallOut, TaalTekst(kTextDisabled), d.locationName);
        Log(0, 0, LogbookKind::kEndedWithoutCallOut, which + QLatin1Char(' ') + TaalTekst(kTextIsIgnored),
            d.locationName);
        result = 1;
    } else if (dummy) {
        LogDebug(QStringLiteral("Dummy PO alarm received [9999-50]"));
        result = 1;
    } else {
        LogDebug(QStringLiteral("alarm unknown"));
        result = 0;
    }
    return true;
}

void TAlarm::process24Hour(const Message &m, const Definition &d, int logNr)
{
    Log(logNr, d.alarmSysNr, LogbookKind::k24HourReport, TaalTekst(kText24HourReport), QString());
    auto &t = *m_data.tbComm24uur;
    Open(t);
    if (t.findKey({m.loc, m.code})) {
        t.edit();
    } else {
        t.insert();
        Set(t, Tbl::Stat24u::Lokatiecode, m.loc);
        Set(t, Tbl::Stat24u::AlarmCode, m.code);
    }
    Set(t, Tbl::Stat24u::Ok24uur, true);
    t.post();
}

int TAlarm::ProcessAlarm(const Message &m, const Definition &d, int logNr)
{
    int result = 1;
    const QString typeText = QString::number(d.alarmType - 1);
    bool local = true;
    auto &dde = *m_data.tbCommDde;
    Open(dde);
    dde.first();
    const bool noSettings = dde.eof();
    if (noSettings) {
        local = false;
    } else {
        const TDdeRow settings = TDdeRow::Read(dde);
        local = settings.procesAlarm;
        if (settings.sendToYours && !forward(m, typeText, logNr, settings)) {
            result = 0;
            LogDebug(QStringLiteral("alarm not passed to DDE"));
        }
    }
    const QString oiText = m.type == QLatin1String("T") ? WithSingleQuotes(m.text) : QString();
    if (local || result == 0) {
        m_notProcessedSaid = false;
        const int n = NextAlarmNumber(logNr, callsSomeone(d.oproep));
        if (n >= 0) {
            insertMaster(n, m.loc, m.code, d.alarmType - 1, logNr, oiText);
            holdOutput(logNr, m.loc, m.code);
        } else {
            bufferAlarm(m, d, typeText, logNr, oiText);
        }
    } else {
        sayNotProcessed(noSettings);
    }
    Log(logNr, d.alarmSysNr, LogbookKind::kNewAlarm, TaalTekst(kTextNewAlarm), oiText);
    return result;
}

// A site that has its alarms processed elsewhere sets it so; to anyone else an alarm that is only
// logged looks lost, so the first of a run says why, by the setting's name.
void TAlarm::sayNotProcessed(bool noSettings)
{
    if (m_notProcessedSaid)
        return;
    m_notProcessedSaid = true;
    LogDebug(noSettings ? QStringLiteral("Alarms are logged but not processed here: dde.DB has no row, so ProcesAlarm "
                                         "is off (\"kuvmeld CHECKDB\" gives the database the row of a new site)")
                        : QStringLiteral("Alarms are logged but not processed here: ProcesAlarm of dde.DB is off "
                                         "(\"[KUV SETIP KUVPROCS 1]\" on the open interface turns it on)"));
}

bool TAlarm::forward(const Message &m, const QString &typeText, int logNr, const TDdeRow &settings)
{
    QStringList fields = {m.location, m.alarmCode, typeText, m.value};
    if (settings.sendVNR)
        fields << QString::number(logNr).right(2);
    fields << m.text;
    return m_links.hub.PokeExtern(OiLines::FieldAlarmLine(fields));
}

void TAlarm::insertMaster(int number, int location, int alarmCode, int alarmType, int logNr, const QString &text)
{
    auto &t = *m_data.tbStatOpr3;
    TStatoprRow master;
    master.alarmVolgNummer = number;
    master.datum = Date();
    master.tijd = Time();
    master.oproepState = 0;
    master.servicemanNummer = 0;
    master.lokatiecode = location;
    master.alarmcode = alarmCode;
    master.alarmType = alarmType;
    master.gebeld = 0;
    master.logboekVolgnummer = logNr;
    master.oiText = text;
    Open(t);
    t.insert();
    master.WriteNew(t);
    t.post(); // the view's after-post handler starts the call-out
}

void TAlarm::bufferAlarm(const Message &m, const Definition &d, const QString &typeText, int logNr, const QString &text)
{
    auto &instel = *m_data.tbInstel;
    Open(instel);
    instel.first();
    const int counter = instel.eof() ? 0 : Int(instel, Tbl::Instel::AlarmVolgnummer);
    // The buffer is keyed by the logbook number, so it holds at most one alarm per number: past
    // that the sender is told the alarm was not taken (it keeps it and may send it again) rather
    // than hearing of a key clash.
    if (heldByBuffer(logNr))
        throw BufferFullError(m);
    auto &t = *m_data.tblMeldBuf;
    Open(t);
    t.insert();
    TMeldBufRow{logNr, m.location, m.alarmCode, typeText, m.value, text, counter, d.oproep, UtcNow()}.Write(t);
    t.post();
    LogDebug(QStringLiteral("Buffered: [") + m.location + QLatin1Char(',') + m.alarmCode + QLatin1Char(',') +
             QString::number(logNr) + QLatin1Char(']'));
    m_tmrBuffer.start();
}

void TAlarm::processRestore(const Message &m, const Definition &d, int logNr)
{
    const QString cleaned = WithSingleQuotes(m.text);
    const QString oiText = !cleaned.isEmpty() && loggedWithText(d.alarmSysNr, cleaned) ? cleaned : QString();
    Log(logNr, d.alarmSysNr, LogbookKind::kRestore, TaalTekst(kTextBackToRest), oiText);
    m_links.mail.UpdateMailLog(logNr, 3, d.mailId);
    if (d.rustmelding > 0)
        ForwardRestoreMessages(d.alarmSysNr, logNr);
    UpdateAlarmStatus({m_data.tblStatAlarm1, m_data.tblAlarmOpt}, m.code, logNr, AlarmStatusEvent::Restore, m.loc,
                      oiText, d.alarmSysNr);
    releaseHoldsOf(d.alarmSysNr);
    if (d.annuleerBijRust == 1)
        cancelAtRestore(m, d, cleaned);
}

// Whether the logbook holds a new alarm of this definition with this interface text.
bool TAlarm::loggedWithText(int sysNr, const QString &text)
{
    auto &t = *m_data.tbLogSearch;
    const TTable::KeptView kept = t.keptView();
    Open(t);
    const auto restore = qScopeGuard([&] { t.restoreView(kept); });
    t.setFiltered(false);
    t.setFilter(Tbl::Eq(Tbl::Logboek::SysActieNummer, LogbookKind::kNewAlarm) &&
                Tbl::Eq(Tbl::Logboek::AlarmSysNr, sysNr));
    t.setFiltered(true);
    const QString stored = text.left(t.fieldByName(Tbl::Logboek::OIText).size());
    for (t.first(); !t.eof(); t.next())
        if (Str(t, Tbl::Logboek::OIText) == stored)
            return true;
    return false;
}

// The call-outs of the restored alarm end: those without text first, else those with the restore's
// text. A call-out that has reached a serviceman or is being delivered is only marked, and the
// channel machine ends it when its delivery is done.
void TAlarm::cancelAtRestore(const Message &m, const Definition &d, const QString &cleaned)
{
    if (cancelPhase(m.loc, m.code, d.alarmSysNr, false, QString()))
        return;
    // Rows keep the text as stored: quotes replaced and cut to the field.
    cancelPhase(m.loc, m.code, d.alarmSysNr, true, cleaned);
}

bool TAlarm::cancelPhase(int location, int alarmCode, int sysNr, bool withText, const QString &text)
{
    // Statopr.DB and statcomm.DB both keep the interface text.
    auto &opr = *m_data.tblStatOpr4;
    auto &comm = *m_data.tblStatCommCancel;
    Open(opr);
    Open(comm);
    const QString stored = text.left(opr.fieldByName(Tbl::Statopr::OIText).size());
    bool busy = false;
    std::vector<int> numbers;
    for (opr.first(); !opr.eof(); opr.next()) {
        const TStatoprRow row = TStatoprRow::Read(opr);
        if (row.lokatiecode != location || row.alarmcode != alarmCode || !row.oiText.isEmpty() != withText)
            continue;
        if (row.gemeld > 0)
            busy = true;
        const int n = row.alarmVolgNummer;
        const bool listed = std::find(numbers.begin(), numbers.end(), n) != numbers.end();
        if ((!withText || row.oiText == stored) && !listed)
            numbers.push_back(n);
    }
    auto ownJob = [&](const TStatcommRow &job) { return job.lokatiecode == location && job.alarmcode == alarmCode; };
    if (!busy)
        for (comm.first(); !comm.eof() && !busy; comm.next()) {
            const TStatcommRow job = TStatcommRow::Read(comm);
            busy = ownJob(job) && !job.oiText.isEmpty() == withText && job.state != 0;
        }
    if (busy) {
        for (comm.first(); !comm.eof(); comm.next()) {
            const TStatcommRow job = TStatcommRow::Read(comm);
            if (!ownJob(job) || (!withText && !job.oiText.isEmpty()))
                continue;
            comm.edit();
            Set(comm, Tbl::Statcomm::MarkedForCancelation, 1);
            comm.post();
        }
        return false;
    }
    bool first = true;
    for (const int n : numbers) {
        if (first) {
            auto &master = *m_data.tbStatOpr;
            Open(master);
            if (master.findKey({n})) {
                const TStatoprRow row = TStatoprRow::Read(master);
                Log(row.logboekVolgnummer, sysNr, LogbookKind::kEndedWithoutCallOut, TaalTekst(TextNr::kCallOutClosed),
                    row.oiText);
            }
            first = false;
        }
        CloseAlarm(n);
    }
    return !numbers.empty();
}

// --- Numbers --------------------------------------------------------------------------------------

int TAlarm::NextLogNumber()
{
    const TBusyWait wait(m_data.Database(), TKuvData::kIntakeBusyTimeoutMs);
    return TInstel(m_data.Database(), *m_data.tbInstel)
        .Next([this] { return bufferFull(); }, [this](int nr) { return heldByBuffer(nr); });
}

bool TAlarm::bufferFull()
{
    auto &buf = *m_data.tblMeldBuf3;
    Open(buf);
    return buf.recordCount() >= kMaxLogNumbers;
}

EAlarmBufferFull TAlarm::BufferFullError(const Message &m)
{
    return EAlarmBufferFull(
        QStringLiteral("Alarm buffer full: no free logbook number for [%1,%2]").arg(m.location, m.alarmCode));
}

// Whether a new alarm would be numbered here, not only passed on to the outside client.
bool TAlarm::processedLocally()
{
    auto &dde = *m_data.tbCommDde;
    Open(dde);
    dde.first();
    return !dde.eof() && TDdeRow::Read(dde).procesAlarm;
}

bool TAlarm::heldByBuffer(int logNr)
{
    auto &buf = *m_data.tblMeldBuf3;
    Open(buf);
    return buf.findKey({logNr});
}

namespace {

// The number of the row with the latest date and time (the first such row on a tie): where the
// count goes on after a start-up. Read once per start, so a walk over the rows is fine here.
int LatestAlarmNumber(TTableOf<Tbl::Statopr> &t)
{
    QDateTime latest;
    int latestNumber = -1;
    bool firstRow = true;
    for (t.first(); !t.eof(); t.next()) {
        const TStatoprRow row = TStatoprRow::Read(t);
        const QDateTime when(row.datum, row.tijd, Qt::UTC);
        if (firstRow || when > latest) {
            latest = when;
            latestNumber = row.alarmVolgNummer;
            firstRow = false;
        }
    }
    return latestNumber;
}

} // namespace

// The first number from candidate upward (99 is followed by 1) that no row carries, or -1. The
// view stands in the number index, so each number costs one lookup however many rows the table
// holds; numbers in use lie spread 13 apart, so the first or second lookup mostly finds one free.
// With every number taken all 99 are looked up, but only once until the table changes.
int TAlarm::firstFreeAlarmNumber(TTableOf<Tbl::Statopr> &numbers, int candidate)
{
    while (candidate > kMaxAlarmNumber)
        candidate -= kMaxAlarmNumber;
    if (candidate < 1)
        candidate = 1;
    for (int i = 0; i < kMaxAlarmNumber; ++i) {
        if (!alarmNumberTaken(numbers, candidate))
            return candidate;
        candidate = candidate == kMaxAlarmNumber ? 1 : candidate + 1;
    }
    return -1;
}

// Stops at the first number past the limit: while most numbers are free that is a few lookups,
// not one for every number.
bool TAlarm::moreAlarmNumbersFreeThan(TTableOf<Tbl::Statopr> &numbers, int limit)
{
    int free = 0;
    for (int n = 1; n <= kMaxAlarmNumber; ++n)
        if (!alarmNumberTaken(numbers, n) && ++free > limit)
            return true;
    return false;
}

// The answers stand while the table's version stays; any row written to it since, by this program
// (also one rolled back) or by another, makes every number be looked up again.
bool TAlarm::alarmNumberTaken(TTableOf<Tbl::Statopr> &numbers, int number)
{
    qint8 &seen = m_numbersSeen.taken.at(size_t(number));
    if (seen == 0)
        seen = numbers.hasKey({number}) ? 1 : -1;
    return seen > 0;
}

bool TAlarm::anyStatusRow(TTableOf<Tbl::Statopr> &numbers)
{
    if (m_numbersSeen.anyRow == 0)
        m_numbersSeen.anyRow = numbers.isEmpty() ? -1 : 1;
    return m_numbersSeen.anyRow > 0;
}

// The view in the number index, opened; what it told is forgotten when the table has changed.
TTableOf<Tbl::Statopr> &TAlarm::numbersView()
{
    auto &t = *m_data.tblStatOprNummers;
    Open(t);
    const qint64 version = t.ChangeVersion();
    if (version != m_numbersSeen.version)
        m_numbersSeen = {version, {}, 0};
    return t;
}

int TAlarm::NextAlarmNumber(int seed, bool callsSomeone)
{
    m_tmrBuffer.stop();
    auto &t = numbersView();
    const bool alarms = anyStatusRow(t);
    if (m_lastAlarmNr == -1)
        m_lastAlarmNr = alarms ? LatestAlarmNumber(t) : seed % 100;
    const bool kept = !callsSomeone && !moreAlarmNumbersFreeThan(t, kKeptForCallOut);
    const int result = kept ? -1 : firstFreeAlarmNumber(t, m_lastAlarmNr + kNumberStep);
    if (result != -1)
        m_lastAlarmNr = result;
    if (alarms)
        m_tmrBuffer.start();
    return result;
}

// Every alarm number is in use and every logbook number waits in the buffer. Only looks: the
// last number given and the buffer timer stay as they are.
bool TAlarm::nothingCanKeep()
{
    if (!bufferFull())
        return false;
    auto &t = numbersView();
    return firstFreeAlarmNumber(t, 1) == -1;
}

// --- The buffer -------------------------------------------------------------------------------------

void TAlarm::tmrBufferTimer()
{
    m_tmrBuffer.stop();
    const auto restart = qScopeGuard([this] { m_tmrBuffer.start(); });
    if (m_depth > 0)
        return; // a message is being processed (a forward waits); the next second tries again
    try {
        for (const int volg : bufferOrder())
            if (!retrieveBuffered(volg))
                break; // no number came free during this run
    } catch (const std::exception &e) {
        LogDebug(QStringLiteral("Alarm buffer: ") + QString::fromUtf8(e.what()));
    }
}

// The buffered alarms' logbook numbers in the order they get a number: by call-out type, then by
// the time they were buffered, except that an alarm that calls nobody comes after every alarm that
// calls someone. Alarms without call-out come in bursts (a door, a whole field network) and would
// otherwise hold an urgent alarm back for as long as it takes to number them all.
std::vector<int> TAlarm::bufferOrder()
{
    auto &prio = *m_data.tblMeldBuf2;
    Open(prio);
    std::vector<int> callers, silent;
    for (prio.first(); !prio.eof(); prio.next()) {
        const TMeldBufRow row = TMeldBufRow::Read(prio);
        (callsSomeone(row.prioriteit) ? callers : silent).push_back(row.volgNummer);
    }
    callers.insert(callers.end(), silent.begin(), silent.end());
    return callers;
}

// 1, and a value no form stores, call nobody (the call-out machine treats both alike).
bool TAlarm::callsSomeone(int oproep) { return oproep >= kFirstCallingOproep && oproep <= kLastCallingOproep; }

// Moves one buffered alarm into the status table, both changes in one transaction so that the alarm
// is neither lost nor doubled; false when no alarm number is free.
bool TAlarm::retrieveBuffered(int volg)
{
    bool numbered = true;
    int logNr = 0, location = 0, alarmCode = 0;
    inWriteTransaction([&] {
        auto &buf = *m_data.tblMeldBuf;
        Open(buf);
        if (!buf.findKey({volg}))
            return;
        const TMeldBufRow buffered = TMeldBufRow::Read(buf);
        const int n = NextAlarmNumber(m_lastLogNr, callsSomeone(buffered.prioriteit));
        if (n < 0) {
            numbered = false;
            return;
        }
        const QString &loc = buffered.lokatiecode, &code = buffered.alarmcode;
        location = ConvertToInt(loc);
        alarmCode = ConvertToInt(code);
        logNr = volg;
        insertMaster(n, location, alarmCode, ConvertToInt(buffered.alarmtype), logNr, buffered.tekst);
        if (!buf.findKey({volg}))
            return;
        buf.deleteRecord();
        LogDebug(QStringLiteral("Retrieved from buffer: [") + loc + QLatin1Char(',') + code + QLatin1Char(',') +
                 QString::number(volg) + QLatin1Char(']'));
    });
    if (numbered && logNr != 0)
        holdOutput(logNr, location, alarmCode);
    return numbered;
}

// --- Acceptance and closing -------------------------------------------------------------------------

bool TAlarm::AcceptCall(const QString &text)
{
    if (text.size() <= 4)
        return false;
    auto pair = [&](int at) {
        const QString p = text.mid(at, 2);
        return ConvertToInt(p.startsWith(QLatin1Char('0')) ? p.mid(1) : p);
    };
    const int serviceman = pair(0);
    const int alarmNumber = pair(2);
    if (serviceman < 1)
        return false; // "00" would name the master row, which is no call
    return acceptRows(alarmNumber, serviceman, false);
}

bool TAlarm::AcceptAlarm(const QString &alarmNumber, const QString &serviceman)
{
    LogDebug(QStringLiteral("start accept dde"));
    const int number = ConvertToInt(alarmNumber);
    const int man = ConvertToInt(serviceman);
    if (man < 0)
        return false;
    return acceptRows(number, man, man == 0);
}

// Walks the alarm's rows and accepts the calls of the serviceman (or, for serviceman 0, every call).
bool TAlarm::acceptRows(int alarmNumber, int serviceman, bool everyCall)
{
    if (!FitsSmallInt(alarmNumber))
        return false;
    auto &t = *m_data.tbStatOpr;
    Open(t);
    if (!t.findKey({alarmNumber}))
        return false;
    int logNr = 0;
    bool released = false;
    bool accepted = false;
    for (; !t.eof(); t.next()) {
        const TStatoprRow row = TStatoprRow::Read(t);
        if (row.alarmVolgNummer != alarmNumber)
            break;
        const int man = row.servicemanNummer;
        if (man == 0 && logNr == 0)
            logNr = row.logboekVolgnummer;
        if (man < 1)
            continue; // the master row is no call
        if (!(everyCall || (man == serviceman && Acceptable(row.oproepState))))
            continue;
        if (!released) {
            // The alarm holds its output once, however many of its calls are accepted.
            const TTable::Bookmark here = t.bookmark();
            releaseHold(logNr != 0 ? logNr : masterLogNumber(alarmNumber));
            t.gotoBookmark(here);
            released = true;
        }
        t.edit();
        Set(t, Tbl::Statopr::OproepState, kCallAccepted);
        t.post();
        accepted = true;
    }
    return accepted;
}

int TAlarm::masterLogNumber(int alarmNumber)
{
    auto &t = *m_data.tblStatOpr4;
    Open(t);
    if (!FitsSmallInt(alarmNumber) || !t.findKey({alarmNumber}))
        return 0;
    for (; !t.eof(); t.next()) {
        const TStatoprRow row = TStatoprRow::Read(t);
        if (row.alarmVolgNummer != alarmNumber)
            break;
        if (row.servicemanNummer == 0)
            return row.logboekVolgnummer;
    }
    return 0;
}

void TAlarm::CloseAlarm(int number)
{
    if (!FitsSmallInt(number))
        return;
    auto &t = *m_data.tbStatOpr;
    Open(t);
    if (t.findKey({number})) {
        t.edit();
        Set(t, Tbl::Statopr::OproepState, kStateEnded);
        t.post();
    }
    auto &comm = *m_data.tblStatCommCancel;
    Open(comm);
    for (comm.first(); !comm.eof(); comm.next()) {
        if (TStatcommRow::Read(comm).alarmVolgnummer != number)
            continue;
        comm.edit();
        Set(comm, Tbl::Statcomm::AlarmVolgnummer, -1);
        comm.post();
    }
}

void TAlarm::ReleaseAlarmOutput(int alarmNumber) { releaseHold(masterLogNumber(alarmNumber)); }

// --- Output holds -------------------------------------------------------------------------------------

void TAlarm::holdOutput(int logNr, int location, int alarmCode)
{
    auto &t = *m_data.tblAlarmOutput;
    Open(t);
    if (!FitsSmallInt(location) || !FitsSmallInt(alarmCode) || !t.findKey({location, alarmCode}))
        return;
    const TAlarmRow alarm = TAlarmRow::Read(t);
    // The data module switches the output on exactly for these definitions.
    if (alarm.useLocalAlarm != 1)
        return;
    // Inside a batch the alarm exists only once the batch is committed.
    (m_batchOpen ? m_pendingHolds : m_holds)[logNr] = Hold{alarm.alarmSysNr, alarm.localId, alarm.outputAddress};
}

void TAlarm::releaseHold(int logNr)
{
    for (std::map<int, Hold> *holds : {&m_holds, &m_pendingHolds}) {
        const auto it = holds->find(logNr);
        if (logNr == 0 || it == holds->end())
            continue;
        const Hold hold = it->second;
        holds->erase(it);
        m_links.outputs.OutputRelease(hold.localId, hold.address);
        return;
    }
}

void TAlarm::releaseHoldsOf(int sysNr)
{
    std::vector<int> of;
    for (const std::map<int, Hold> *holds : {&m_holds, &m_pendingHolds})
        for (const auto &[logNr, hold] : *holds)
            if (hold.sysNr == sysNr)
                of.push_back(logNr);
    for (const int logNr : of)
        releaseHold(logNr);
}

// After a start the alarms in the status table that no call has released still hold their output.
void TAlarm::rebuildHolds()
{
    m_holds.clear();
    auto &t = *m_data.tblStatOpr4;
    Open(t);
    struct Seen {
        int logNr = 0, location = 0, alarmCode = 0;
        bool released = false;
    };
    std::map<int, Seen> alarms;
    for (t.first(); !t.eof(); t.next()) {
        const TStatoprRow row = TStatoprRow::Read(t);
        Seen &s = alarms[row.alarmVolgNummer];
        if (row.servicemanNummer == 0) {
            s.logNr = row.logboekVolgnummer;
            s.location = row.lokatiecode;
            s.alarmCode = row.alarmcode;
            s.released = s.released || row.gemeld > 0; // someone accepted
        } else {
            s.released = s.released || CallReleased(row.oproepState, row.retryCounter);
        }
    }
    for (const auto &[number, s] : alarms)
        if (s.logNr != 0 && !s.released)
            holdOutput(s.logNr, s.location, s.alarmCode);
}

// --- Restore messages ---------------------------------------------------------------------------------

void TAlarm::StoreRestoreMessage(int sysNr, int serviceman, int logNr, const QString &text)
{
    auto &t = *m_data.tblStatRust1;
    Open(t);
    if (t.findKey({sysNr, serviceman}))
        t.edit();
    else
        t.insert();
    TStatRustRow{sysNr, serviceman, 0, text, logNr}.Write(t);
    t.post();
}

void TAlarm::DeleteRestoreMessages(int sysNr)
{
    auto &t = *m_data.tblStatRust1;
    Open(t);
    while (t.findKey({sysNr}))
        t.deleteRecord();
}

void TAlarm::ForwardRestoreMessages(int sysNr, int logNr)
{
    auto &t = *m_data.tblStatRust1;
    Open(t);
    if (!t.findKey({sysNr}))
        return;
    for (; !t.eof(); t.next()) {
        const TStatRustRow restore = TStatRustRow::Read(t);
        if (restore.alarmSysNr != sysNr)
            break;
        t.edit();
        Set(t, Tbl::StatRust::Status, 1);
        t.post();
        Log(logNr, sysNr, LogbookKind::kRestoreForwarded, QStringLiteral("Doormelden rustmelding"), restore.bericht,
            restore.serviceManNr);
    }
}
