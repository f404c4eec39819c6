#include "KuvMeldLink.h"

#include "KuvClock.h"
#include "KuvTables.h"
#include "KuvTimeMachine.h"
#include "OiLines.h"
#include "SocketMachine.h"
#include "sysutils/SysUtils.h"
#include "tablestore/TableStore.h"

#include <QTcpSocket>

namespace {

constexpr int kMinOutputFields = 3;

int FieldNumber(const QStringList &fields, int index)
{
    bool ok = false;
    const QString text = fields.value(index);
    const int n = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"));
    return n;
}

} // namespace

TKuvMeldLink::TKuvMeldLink(QObject *parent) : QObject(parent)
{
    m_sender = new TSocketMachine(TSocketMachine::TVariant::KuvLocal, *this, this);
    m_tmmSockets = new tKuvTimeMachine(this);
    m_tmmSockets->SetInterval(kSocketIntervalMs);
    m_tmmSockets->SetLoopCount(1);
    m_tmmSockets->DoState = [this](tKuvTimeMachine *m) { m_sender->SocketMachineStep(m); };
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &TKuvMeldLink::RetryRefused);
    connect(m_sender->csPortSocket, &QTcpSocket::connected, this, [this] {
        if (StatusPanel)
            StatusPanel(0, QStringLiteral("Connected to KuvMeld"));
    });
}

TKuvMeldLink::~TKuvMeldLink() = default;

void TKuvMeldLink::Start(const QString &host, int port, int id)
{
    m_id = id;
    m_sender->Host = host;
    m_sender->LinkPort = port;
    m_tmmSockets->SetState(TSocketMachine::smStart);
    m_tmmSockets->SetEnabled(true);
}

void TKuvMeldLink::Stop() { m_tmmSockets->SetEnabled(false); }

bool TKuvMeldLink::Connected() const { return m_sender->Connected; }

QStringList TKuvMeldLink::QueuedLines() const
{
    QStringList lines = m_sender->QueuedLines();
    QStringList waiting = m_pending.Lines();
    if (m_inFlight != 0 && !waiting.isEmpty())
        waiting.removeFirst(); // queued or written already
    return lines + waiting;
}

void TKuvMeldLink::Show(const QString &text)
{
    if (ShowDebug)
        ShowDebug(text);
}

void TKuvMeldLink::LogShow(const QString &text)
{
    Show(text);
    if (Log)
        Log(text);
}

void TKuvMeldLink::SendNextAlarm()
{
    if (m_inFlight != 0 || m_retryAt.isValid())
        return;
    quint64 number = 0;
    QString line;
    if (!m_pending.Head(number, line))
        return;
    m_inFlight = number;
    m_sender->QueuePortCommand(line);
}

void TKuvMeldLink::AlarmAnswered(quint64 number, bool refused)
{
    if (number == m_inFlight)
        m_inFlight = 0;
    if (!refused) {
        if (number == m_refusedShown) {
            m_refusedShown = 0;
            LogShow(QStringLiteral("Alarm line taken by KuvMeld after it was refused"));
        }
        m_pending.Answered(number);
        SendNextAlarm();
        return;
    }
    // The engine could not keep the alarm (its buffer is full): it is still to be reported, before
    // every line made after it. Said once per line, not at every retry.
    m_pending.Refused(number);
    if (number != m_refusedShown) {
        m_refusedShown = number;
        quint64 head = 0;
        QString line;
        m_pending.Head(head, line);
        LogShow(QStringLiteral("Alarm line refused by KuvMeld (ERROR), kept and sent again: ") + line);
    }
    m_retryAt = UtcNow().addMSecs(kRefusedRetryMs);
    m_retryTimer->start(kRefusedRetryMs);
}

void TKuvMeldLink::RetryRefused()
{
    if (!m_retryAt.isValid())
        return;
    const qint64 wait = UtcNow().msecsTo(m_retryAt);
    // A time further ahead than one interval (the clock was set back) counts as come.
    if (wait > 0 && wait <= kRefusedRetryMs) {
        m_retryTimer->start(int(wait));
        return;
    }
    m_retryAt = QDateTime();
    SendNextAlarm();
}

int TKuvMeldLink::SetPendingFile(const QString &path)
{
    m_pending.SetFile(path);
    const QStringList left = m_pending.Load();
    if (!left.isEmpty())
        LogShow(QStringLiteral("%1 alarm line(s) not answered before the last stop, sent again").arg(left.size()));
    SendNextAlarm();
    return int(left.size());
}

void TKuvMeldLink::SendIPString(const QString &message)
{
    if (TPendingAlarms::IsAlarmLine(message)) {
        m_pending.Add(message);
        SendNextAlarm();
    } else {
        m_sender->QueuePortCommand(message);
    }
    if (!m_sync)
        Show(QStringLiteral("Send: ") + message);
}

void TKuvMeldLink::LineReceived(const QString &line)
{
    // A socket event must not throw: the handler logs and counts what failed, the next line is
    // handled as usual.
    try {
        HandleLine(line);
    } catch (const std::exception &e) {
        if (OnException)
            OnException(e);
    }
}

void TKuvMeldLink::LogLine(const QString &text)
{
    if (Log)
        Log(text);
}

void TKuvMeldLink::LineSent(const QString &line)
{
    TSentLine sent{line, QDateTime()};
    if (OiLines::IsFieldAlarmLine(line))
        sent.nakUntil = UtcNow().addMSecs(kNakWindowMs);
    quint64 head = 0;
    QString first;
    if (m_inFlight != 0 && m_pending.Head(head, first) && head == m_inFlight && first == line)
        sent.pending = m_pending.Written(line);
    m_awaiting.enqueue(sent);
}

void TKuvMeldLink::LinkLost()
{
    // Lines written before the link went down are answered by nobody: the engine may have ended
    // or hung before it read them. The alarm lines among them go out again on the next link.
    m_awaiting.clear();
    const QStringList again = m_pending.Unanswered();
    if (again.isEmpty())
        return;
    m_sender->RequeueFront(again);
    LogShow(QStringLiteral("%1 alarm line(s) not answered before the link was lost, sent again").arg(again.size()));
}

void TKuvMeldLink::SocketError(int error)
{
    if (StatusPanel)
        StatusPanel(0, QStringLiteral("Error connecting to KuvMeld"));
    const QString text = QStringLiteral("KuvLocal socket error: ") + QString::number(error);
    Show(text);
    if (Log)
        Log(text);
}

int TKuvMeldLink::RequestOutputList()
{
    if (!m_request)
        return 0;
    const QDateTime now = UtcNow();
    // A time further ahead than one interval (the clock was set back) counts as passed.
    const qint64 wait = m_nextRequest.isValid() ? now.msecsTo(m_nextRequest) : 0;
    if (wait > 0 && wait <= kGetDbIntervalMs)
        return int(wait);
    m_nextRequest = now.addMSecs(kGetDbIntervalMs);
    const QString request = OiLines::GetDbLine(m_id);
    // While the link is down one request waits in the queue; more of them would only come back as
    // as many lists at once.
    if (m_sender->QueuedLines().contains(request))
        return kGetDbIntervalMs;
    if (m_locOut) {
        try {
            m_locOut->emptyTable();
        } catch (const EDBEngineError &e) {
            // A table that cannot be written must not hold up the request, nor the field network
            // that waits for the list: the failure goes to the handler, the list is asked for.
            if (OnException)
                OnException(e);
        }
    }
    SendIPString(request);
    m_receiving = true;
    return kGetDbIntervalMs;
}

void TKuvMeldLink::RequestOutputSync()
{
    m_sync = true;
    SendIPString(OiLines::SyncDbLine(m_id));
}

TKuvMeldLink::TSentLine TKuvMeldLink::TakeAnswered()
{
    return m_awaiting.isEmpty() ? TSentLine{} : m_awaiting.dequeue();
}

void TKuvMeldLink::HandleLine(const QString &received)
{
    // The engine ends some lines with CR LF: the LF then leads the next piece.
    const QString line = received.startsWith(QLatin1Char('\n')) ? received.mid(1) : received;
    if (line.isEmpty())
        return;
    const bool reply = OiLines::IsReply(line);
    const TSentLine answered = reply ? TakeAnswered() : TSentLine{};
    if (answered.pending != 0)
        AlarmAnswered(answered.pending, line.startsWith(OiLines::kError));
    const bool ok = line.startsWith(OiLines::kOk);
    // An "OK" ends a list only when it answers a list request (or nothing sent is known).
    const bool listEnd = ok &&
        (answered.line.isEmpty() || OiLines::StartsWith(answered.line, OiLines::TCommand::GetDb) ||
         OiLines::StartsWith(answered.line, OiLines::TCommand::SyncDb));
    bool suppressed = false;
    if (m_receiving) {
        if (OiLines::StartsWith(line, OiLines::TCommand::Output)) {
            InsertOutputDef(OiLines::OutputFields(line));
        } else if (listEnd) {
            m_request = false;
            m_receiving = false;
            Show(QStringLiteral("DB Outputs received"));
            if (Log)
                Log(QStringLiteral("DB Outputs received"));
        }
    }
    if (!m_sync && OiLines::StartsWith(line, OiLines::TCommand::Output))
        m_sync = true;
    if (m_sync) {
        if (OiLines::StartsWith(line, OiLines::TCommand::Output)) {
            SyncOutputDef(OiLines::OutputFields(line));
        } else if (listEnd) {
            m_sync = false;
            suppressed = true;
        }
    }
    if (line.startsWith(OiLines::kNak) && answered.nakUntil.isValid() && UtcNow() < answered.nakUntil)
        SendIPString(kNakAlarm);
    if (!suppressed) {
        Show(QStringLiteral("Recv: ") + line);
        if (Log)
            Log(QStringLiteral("Recv: ") + line);
    }
}

void TKuvMeldLink::WriteOutputRow(const QStringList &fields)
{
    m_locOut->setValue(Tbl::Loc_Out::Type, FieldNumber(fields, 1));
    m_locOut->setValue(Tbl::Loc_Out::PulseDelay, FieldNumber(fields, 2));
    m_locOut->setValue(Tbl::Loc_Out::State, FieldNumber(fields, 3));
    m_locOut->setValue(Tbl::Loc_Out::TimeStamp, Now());
    m_locOut->post();
}

void TKuvMeldLink::InsertOutputDef(const QStringList &fields)
{
    if (fields.size() < kMinOutputFields || !m_locOut)
        return;
    Show(QStringLiteral("INSERT OUTPUT - Address:") + fields.value(0) + QStringLiteral(" Type:") + fields.value(1) +
         QStringLiteral(" PulseDelay:") + fields.value(2) + QStringLiteral(" State:") + fields.value(3));
    m_locOut->insert();
    try {
        m_locOut->setValue(Tbl::Loc_Out::Address, fields.value(0));
        WriteOutputRow(fields);
    } catch (...) {
        m_locOut->cancel();
        throw;
    }
}

void TKuvMeldLink::SyncOutputDef(const QStringList &fields)
{
    if (fields.size() < kMinOutputFields || !m_locOut)
        return;
    const QString address = fields.value(0);
    const bool found = m_locOut->locate(Tbl::Loc_Out::Address, {address});
    Show((found ? QStringLiteral("SYNC OUTPUT - Address:") : QStringLiteral("INSERT OUTPUT - Address:")) + address +
         QStringLiteral(" Type:") + fields.value(1) + QStringLiteral(" PulseDelay:") + fields.value(2) +
         QStringLiteral(" State:") + fields.value(3));
    if (found) {
        m_locOut->edit();
    } else {
        m_locOut->insert();
    }
    try {
        if (!found)
            m_locOut->setValue(Tbl::Loc_Out::Address, address);
        WriteOutputRow(fields);
    } catch (...) {
        m_locOut->cancel();
        throw;
    }
}
