#include "SocketMachine.h"

#include "ConvInt.h"
#include "KuvClock.h"
#include "KuvTimeMachine.h"
#include "kernelobjects/TNamedMutex.h"
#include "process/ProcessControl.h"
#include "text/Win1252.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpSocket>

#include <stdexcept>

namespace {

const char kProcHandle[] = "Command-ProcHandle -";
const char kThreadHandle[] = "Command-ThreadHandle - ";
constexpr int kProcHandleAt = 20; // the id from character 21
constexpr int kThreadHandleAt = 22; // the id from character 23

QString Hex8(qint64 id) { return QStringLiteral("%1").arg(quint32(id), 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace

QString TSocketMachine::StateText(unsigned state)
{
    switch (state) {
    case smStart: return QStringLiteral("1 Start Socketmachine");
    case smWaitForString: return QStringLiteral("2 Waitforstring");
    case smCheckSocket: return QStringLiteral("3 Check socket");
    case smStartKuvPoort: return QStringLiteral("4.1 Start KuvPoort");
    case smOpenSocket: return QStringLiteral("4.2 Open socket");
    case smWaitForOpenSocket: return QStringLiteral("4.3 Wait for opensocket");
    case smSendString: return QStringLiteral("5 Send string");
    default: return QString();
    }
}

TSocketMachine::TSocketMachine(TLineSenderClient &client, TGatewayHost &host, QObject *parent)
    : TSocketMachine(TVariant::KuvMeld, client, &host, parent)
{ }

TSocketMachine::TSocketMachine(TVariant variant, TLineSenderClient &client, QObject *parent)
    : TSocketMachine(variant, client, nullptr, parent)
{
    if (variant == TVariant::KuvMeld)
        throw std::invalid_argument("the engine's line sender is made with its host");
}

TSocketMachine::TSocketMachine(TVariant variant, TLineSenderClient &client, TGatewayHost *host, QObject *parent)
    : QObject(parent), m_variant(variant), m_client(client), m_host(host)
{
    csPortSocket = new QTcpSocket(this);
    StartProgram = [](const QString &program, const QStringList &arguments) {
        return ProcessControl::StartHidden(program, arguments);
    };
    connect(csPortSocket, &QTcpSocket::connected, this, &TSocketMachine::csPortSocketConnect);
    connect(csPortSocket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { csPortSocketError(int(e)); });
    connect(csPortSocket, &QTcpSocket::readyRead, this, &TSocketMachine::csPortSocketRead);
}

TSocketMachine::~TSocketMachine() { csPortSocket->disconnect(this); }

// ---------------------------------------------------------------------------------------------
// The queue

bool TSocketMachine::PortLinkOpen() const
{
    return csPortSocket && csPortSocket->state() == QAbstractSocket::ConnectedState;
}

void TSocketMachine::ClosePortSocket()
{
    if (csPortSocket)
        csPortSocket->abort();
}

void TSocketMachine::QueuePortCommand(const QString &line)
{
    m_queue.enqueue(line);
    Wake();
}

void TSocketMachine::Wake()
{
    if (m_machine)
        m_machine->Wake();
}

bool TSocketMachine::QueuePortCommandSynchronised(const QString &line)
{
    TNamedMutex mutex(QString::fromLatin1(SynchronisationMutex));
    if (!mutex.Wait(SynchronisationWaitMs))
        return false;
    QueuePortCommand(line);
    mutex.Release();
    return true;
}

void TSocketMachine::RequeueFront(const QStringList &lines)
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        m_queue.prepend(*it);
    if (!lines.isEmpty())
        Wake();
}

QStringList TSocketMachine::QueuedLines() const { return QStringList(m_queue.cbegin(), m_queue.cend()); }

void TSocketMachine::PopQueue()
{
    m_current = m_queue.isEmpty() ? QString() : m_queue.dequeue();
    m_currentSent = m_current.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// The machine

void TSocketMachine::SocketMachineStep(tKuvTimeMachine *m)
{
    const bool stopping = m_host && m_host->Stopping();
    if (stopping && m->Module > 0) {
        m_host->UnregisterModule(m->Module);
        m->Module = -1;
    }
    if (LinkError) {
        HandleLinkError();
        m->SetState(smStart);
    }
    StepState(m);
    m->SetStateText(StateText(m->State()));
    if (m->StateText() != m_lastShown) {
        m_lastShown = m->StateText();
        if (m_host && !stopping)
            m_host->SetModuleStatus(m->Module, QStringLiteral("Sockets ") + m_lastShown);
    }
    // Waiting for a line with none queued depends on nothing but the queue and the link's events,
    // which wake the machine: it rests instead of looking a hundred times a second. Every other
    // state waits for the clock as well and ticks on.
    m_machine = m;
    if (m->State() == smWaitForString && m_queue.isEmpty() && !LinkError)
        m->Rest();
}

void TSocketMachine::HandleLinkError()
{
    csPortSocket->abort();
    Connected = false;
    m_exitSent = false;
    m_carry.clear();
    if (!m_host) {
        // The open interface's lines are alarms: one not yet written waits for the next link. It
        // goes back first, so lines the client puts back as unanswered come before it, in the order
        // they were written.
        if (!m_currentSent)
            m_queue.prepend(m_current);
        m_current.clear();
        m_currentSent = true;
        m_client.LinkLost();
        return;
    }
    m_client.LinkLost();
    // Only the gateway this engine started is ended: an id that a peer reports may name any
    // process, and one started here may have ended and its id been given to another.
    if (m_startedPid != 0)
        ProcessControl::Terminate(m_startedPid);
    m_host->RestartMachines();
}

void TSocketMachine::StepState(tKuvTimeMachine *m)
{
    switch (m->State()) {
    case smStart:
        LinkError = false;
        m->SetState(smWaitForString);
        break;
    case smWaitForString:
        PopQueue();
        if (!m_current.isEmpty())
            m->SetState(smCheckSocket);
        break;
    case smCheckSocket: CheckSocket(m); break;
    case smStartKuvPoort: StartKuvPoort(m); break;
    case smOpenSocket: OpenSocket(m); break;
    case smWaitForOpenSocket: WaitForOpenSocket(m); break;
    case smSendString: SendString(m); break;
    default: m->SetState(smStart); break;
    }
}

void TSocketMachine::CheckSocket(tKuvTimeMachine *m)
{
    if (m_exitSent && csPortSocket->state() != QAbstractSocket::ConnectedState) {
        // The link was closed on this side after "Command-Exit" (the hub's stop does so): the
        // gateway is on its way out as told.
        m_exitSent = false;
        m_awaitOldGateway = true;
    }
    if (m_exitSent) {
        // The gateway was told to end: lines sent now would be lost with it, so they wait for
        // its end (the link closing) and go to the next gateway.
        if (UtcNow() < m_exitDeadline)
            return;
        Log(QStringLiteral("KuvPoort did not end after Command-Exit"));
        LinkError = true;
        return;
    }
    if (csPortSocket->state() == QAbstractSocket::ConnectedState) {
        m->SetState(smSendString);
        return;
    }
    // One period for starting and reaching the gateway, however often it is tried within it.
    m_connectDeadline = UtcNow().addMSecs(ConnectRetryMs);
    m->SetState(smStartKuvPoort);
}

bool TSocketMachine::StartedGatewayRuns() const
{
    return m_startedPid != 0 && ProcessControl::StartedHere(m_startedPid);
}

void TSocketMachine::StartKuvPoort(tKuvTimeMachine *m)
{
    if (m_variant == TVariant::KuvMeld) {
        // A new copy started while the old one is still on its way out would find it running
        // and end at once.
        if (m_awaitOldGateway && StartedGatewayRuns() && UtcNow() < m_exitDeadline)
            return;
        if (m_awaitOldGateway && StartedGatewayRuns())
            ProcessControl::Terminate(m_startedPid);
        m_awaitOldGateway = false;
        const QString program = QDir(ProgramFolder).filePath(QStringLiteral("kuvpoort"));
        m_startedPid = StartProgram ? StartProgram(program, {QStringLiteral("IP") + QString::number(LinkPort)}) : 0;
        if (m_startedPid == 0)
            GatewayNotStarted(program);
        else
            m_notStartedSaidAt = QDateTime();
    }
    m->SetState(smOpenSocket);
}

// A gateway that could not be started is looked for once on its port (one may run there still);
// a refused connect is then a link error at once, so the next start comes after the restart of
// every machine and not within the period a started gateway gets to listen. The user who runs the
// engine is told at once and then at a slow pace: the engine runs on, but no line can call out.
void TSocketMachine::GatewayNotStarted(const QString &program)
{
    Log(QStringLiteral("KuvPoort not started: ") + program);
    m_connectDeadline = QDateTime();
    const QDateTime now = UtcNow();
    if (m_notStartedSaidAt.isValid() && now < m_notStartedSaidAt.addMSecs(NotStartedReminderMs))
        return;
    m_notStartedSaidAt = now;
    if (m_host)
        m_host->GatewayNotStarted(program);
}

void TSocketMachine::OpenSocket(tKuvTimeMachine *m)
{
    Connected = false;
    m_retryAt = QDateTime();
    m_carry.clear();
    const QString host = m_variant == TVariant::KuvLocal ? Host : QStringLiteral("127.0.0.1");
    csPortSocket->abort();
    if (LinkPort < 1 || LinkPort > 65535) {
        LinkError = true;
        Log(m_variant == TVariant::KuvLocal ? QStringLiteral("Fatal socket error!")
                                            : QStringLiteral("Fatal socket error connecting to kuvpoort"));
    } else {
        csPortSocket->connectToHost(host, quint16(LinkPort));
    }
    m->SetState(smWaitForOpenSocket);
}

void TSocketMachine::WaitForOpenSocket(tKuvTimeMachine *m)
{
    if (Connected) {
        m->SetState(smSendString);
        return;
    }
    if (!m_retryAt.isValid() || UtcNow() < m_retryAt)
        return;
    m_retryAt = QDateTime();
    // A gateway that ended at once (it found another copy on its way out) is started again.
    const bool restart = m_variant == TVariant::KuvMeld && !StartedGatewayRuns();
    m->SetState(restart ? smStartKuvPoort : smOpenSocket);
}

void TSocketMachine::SendString(tKuvTimeMachine *m)
{
    const QByteArray bytes = ToWin1252(m_current) + '\r';
    csPortSocket->write(bytes);
    m_currentSent = true;
    m_client.LineSent(m_current);
    if (m_current == QLatin1String("Command-Exit")) {
        m_exitSent = true;
        m_exitDeadline = UtcNow().addMSecs(ExitWaitMs);
    }
    m->SetState(smWaitForString);
}

// ---------------------------------------------------------------------------------------------
// Socket events

void TSocketMachine::csPortSocketConnect()
{
    // Lines are short and each one is awaited: no waiting to fill a segment.
    csPortSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Connected = true;
}

void TSocketMachine::csPortSocketError(int error)
{
    if (error == QAbstractSocket::RemoteHostClosedError && m_exitSent) {
        // The gateway ended as it was told to: the next queued line starts a new one.
        m_exitSent = false;
        m_awaitOldGateway = true;
        m_exitDeadline = UtcNow().addMSecs(ExitWaitMs);
        Connected = false;
        csPortSocket->abort();
        return;
    }
    if (error == QAbstractSocket::ConnectionRefusedError && !Connected && m_connectDeadline.isValid() &&
        UtcNow() < m_connectDeadline) {
        m_retryAt = UtcNow().addMSecs(ConnectRetryPauseMs);
        return;
    }
    if (m_host)
        m_host->CommLog(QStringLiteral("KuvPoort socket error: ") + QString::number(error));
    m_client.SocketError(error);
    LinkError = true;
    // The next step does the rest, at the machine's own pace.
    if (m_machine)
        m_machine->Wake(m_machine->Interval());
}

void TSocketMachine::csPortSocketRead()
{
    m_carry += csPortSocket->readAll();
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype cr = m_carry.indexOf('\r'); cr >= 0; cr = m_carry.indexOf('\r', start)) {
        if (cr > start)
            lines.append(m_carry.mid(start, cr - start));
        start = cr + 1;
    }
    m_carry.remove(0, start);
    if (m_carry.size() > ReadCarryLimit) {
        m_carry.clear();
        if (m_host)
            m_host->CommLog(QStringLiteral("Line from KuvPoort too long, dropped"));
    }
    for (const QByteArray &line : lines)
        HandleLine(line);
}

void TSocketMachine::HandleLine(const QByteArray &line)
{
    const QString text = FromWin1252(line);
    if (!m_host) {
        m_client.LineReceived(text);
    } else if (text.contains(QLatin1String(kProcHandle))) {
        ProcessId = ConvertToInt(text.mid(kProcHandleAt).trimmed());
        m_host->CommLog(QStringLiteral("Handle ontvangen van KuvPoort: ") + Hex8(ProcessId));
    } else if (text.contains(QLatin1String(kThreadHandle))) {
        ThreadId = ConvertToInt(text.mid(kThreadHandleAt).trimmed());
        m_host->CommLog(QStringLiteral("Thread ontvangen van KuvPoort: ") + Hex8(ThreadId));
    } else {
        m_client.LineReceived(text);
    }
}

void TSocketMachine::Log(const QString &text) { m_client.LogLine(text); }
