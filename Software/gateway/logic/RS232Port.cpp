/*
 * Drives one COM port. The serial component feeds received bytes into the line cutter, and a 25 ms
 * single-shot timer, backed by an exact wake-up, cuts one line per tick and asks the host to
 * forward the lines that are ready. Opening goes through TryStartComm, which holds the component's
 * error reports until the outcome is known, so a failure that repeats during an outage is logged
 * only once. A failed open or a hangup arms tmrReopen, which tries again until the port opens.
 * ShowLine and ClearLines keep the recent lines for a window and signal any attached view.
 */
#include "RS232Port.h"

#include "Comm32.h"
#include "ExactWake.h"
#include "Misc.h"

#include <QPointer>

TRS232Port::TRS232Port(TPortHost &host, int n, QObject *parent)
    : QObject(parent), m_host(host), m_lineWake(new TExactWake(this)), m_port(n)
{
    // Comp is parented to the port, so Qt destroys it together with the port.
    Comp = new TComm32(this);
    Comp->CommPort = QStringLiteral("COM") + QString::number(n);
    Comp->OnReceiveData = [this](const char *b, quint16 length) { CompReceiveData(b, length); };
    Comp->OnLogError = [this](quint32 code, const QString &prefix) { CompLogError(code, prefix); };
    Comp->OnRequestHangup = [this](QObject *) { CompRequestHangup(); };
    tmrOutpomp.setInterval(LineTimerMs);
    tmrOutpomp.setTimerType(Qt::PreciseTimer);
    tmrOutpomp.setSingleShot(true);
    connect(&tmrOutpomp, &QTimer::timeout, this, &TRS232Port::tmrOutpompTimer);
    connect(m_lineWake, &TExactWake::expired, this, &TRS232Port::LineTimeReached);
    // The line timer runs from construction on, before the port is opened; a tick that finds no
    // text does not restart it (see tmrOutpompTimer).
    StartLineTimer();
    tmrReopen.setInterval(ReopenMs);
    tmrReopen.setSingleShot(true);
    connect(&tmrReopen, &QTimer::timeout, this, &TRS232Port::tmrReopenTimer);
}

TRS232Port::~TRS232Port() = default;

bool TRS232Port::OpenComm()
{
    m_outageLogged = false;
    return TryStartComm();
}

bool TRS232Port::TryStartComm()
{
    // Reports raised during StartComm are queued here rather than logged, because whether they
    // appear depends on whether the attempt succeeds.
    m_heldReports.clear();
    m_holdReports = true;
    bool opened = false;
    try {
        opened = Comp->StartComm();
    } catch (const ECommsError &) {
        opened = false;
    }
    m_holdReports = false;
    // Retries of a device that stays away would fill the log; only the first one of an outage
    // tells why.
    if (opened || !m_outageLogged) {
        for (const auto &[code, prefix] : std::as_const(m_heldReports))
            CompLogError(code, prefix);
        m_host.LogLine(opened ? QStringLiteral("Poort geopend") : QStringLiteral("Poort NIET geopend"), QString(),
                       m_port);
    }
    m_heldReports.clear();
    // Example: the first failure logs its held reasons and "Poort NIET geopend" and sets the flag;
    // each later failed retry logs nothing; the success logs its own reports and "Poort geopend"
    // and clears the flag.
    m_outageLogged = !opened;
    if (opened)
        m_cutter.ForgetChannelStates();
    else
        tmrReopen.start();
    return opened;
}

void TRS232Port::CompRequestHangup()
{
    // The device went away: give the port back and wait for it to return.
    Comp->StopComm();
    m_cutter.DropPartLine();
    // Clearing the flag makes the first failed reopen after this hangup log its reason.
    m_outageLogged = false;
    tmrReopen.start();
}

void TRS232Port::tmrReopenTimer()
{
    tmrReopen.stop();
    // A port that was opened meanwhile, for instance through OpenComm, is left alone.
    if (!Comp->PortOpen())
        TryStartComm();
}

void TRS232Port::CompReceiveData(const char *buffer, quint16 length)
{
    // qstrnlen stops at the first zero byte within length, so anything after a NUL in the buffer
    // is dropped. The timer is started only when Receive returns true and no tick is pending, so a
    // stream of data does not keep pushing the tick back.
    if (m_cutter.Receive(QByteArray(buffer, qstrnlen(buffer, length))) && !tmrOutpomp.isActive())
        StartLineTimer();
}

void TRS232Port::CutterLog(const QString &message, const QString &category)
{
    m_host.LogLine(message, category, m_port);
}

void TRS232Port::tmrOutpompTimer()
{
    // Both the Qt timer and the exact wake-up are stopped first, so the two give a single tick
    // between them.
    StopLineTimer();
    if (m_cutter.Cut()) {
        // Forwarding may serve events (the debug link waits for its viewer), and the port may
        // be closed meanwhile.
        const QPointer<TRS232Port> self(this);
        m_host.ForwardPortLines();
        if (!self)
            return;
    }
    // Remaining text keeps the 25 ms ticks going; an empty cutter lets them stop until data
    // arrives.
    if (m_cutter.HasText())
        StartLineTimer();
}

void TRS232Port::StartLineTimer()
{
    tmrOutpomp.start();
    m_lineWake->Start(std::chrono::milliseconds(LineTimerMs));
}

void TRS232Port::StopLineTimer()
{
    tmrOutpomp.stop();
    m_lineWake->Stop();
}

void TRS232Port::LineTimeReached()
{
    // The timer's own expiry comes up to a millisecond later; a tick it already gave is not repeated.
    if (tmrOutpomp.isActive())
        tmrOutpompTimer();
}

void TRS232Port::CompLogError(quint32 code, const QString &prefix)
{
    if (m_holdReports) {
        m_heldReports.append({code, prefix});
        return;
    }
    // A zero code carries no system error, so only the prefix is logged.
    m_host.LogLine(code != 0 ? prefix + FormatLastError(code) : prefix, QStringLiteral("COMM32"), m_port);
}

void TRS232Port::ShowLine(const QString &line)
{
    m_lines.append(line);
    // The oldest lines are dropped first, so at most ShownLines are kept.
    while (m_lines.size() > ShownLines)
        m_lines.removeFirst();
    emit LineShown(line);
}

void TRS232Port::ClearLines()
{
    m_lines.clear();
    emit LinesCleared();
}
