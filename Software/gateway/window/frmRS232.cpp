#include "frmRS232.h"

#include "Comm32.h"
#include "ExactWake.h"
#include "Misc.h"

#include <QFont>
#include <QListWidget>
#include <QPointer>
#include <QResizeEvent>

TRS232::TRS232(TPortHost *host, QWidget *parent) : QWidget(parent), m_host(host), m_lineWake(new TExactWake(this))
{
    setWindowTitle(QStringLiteral("Comport"));
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    Memo1 = new QListWidget(this);
    Memo1->setFont(QFont(QStringLiteral("Courier New")));
    // One line of text per item: laying out each of 250 lines on every addition would cost more
    // than the traffic itself.
    Memo1->setUniformItemSizes(true);
    Comp = new TComm32(this);
    Comp->OnReceiveData = [this](const char *b, quint16 n) { CompReceiveData(b, n); };
    Comp->OnLogError = [this](quint32 code, const QString &prefix) { CompLogError(code, prefix); };
    Comp->OnRequestHangup = [this](QObject *) { CompRequestHangup(); };
    tmrOutpomp.setInterval(LineTimerMs);
    tmrOutpomp.setTimerType(Qt::PreciseTimer);
    tmrOutpomp.setSingleShot(true);
    connect(&tmrOutpomp, &QTimer::timeout, this, &TRS232::tmrOutpompTimer);
    connect(m_lineWake, &TExactWake::expired, this, &TRS232::LineTimeReached);
    StartLineTimer();
    tmrReopen.setInterval(ReopenMs);
    tmrReopen.setSingleShot(true);
    connect(&tmrReopen, &QTimer::timeout, this, &TRS232::tmrReopenTimer);
}

TRS232::~TRS232() = default;

bool TRS232::OpenComm()
{
    m_outageLogged = false;
    return TryStartComm();
}

bool TRS232::TryStartComm()
{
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
        m_host->LogLine(opened ? QStringLiteral("Poort geopend") : QStringLiteral("Poort NIET geopend"), QString(),
                        m_port);
    }
    m_heldReports.clear();
    m_outageLogged = !opened;
    if (opened)
        m_cutter.ForgetChannelStates();
    else
        tmrReopen.start();
    return opened;
}

void TRS232::CompRequestHangup()
{
    // The device went away: give the port back and wait for it to return.
    Comp->StopComm();
    m_cutter.DropPartLine();
    m_outageLogged = false;
    tmrReopen.start();
}

void TRS232::tmrReopenTimer()
{
    tmrReopen.stop();
    if (!Comp->PortOpen())
        TryStartComm();
}

void TRS232::CompReceiveData(const char *buffer, quint16 length)
{
    if (m_cutter.Receive(QByteArray(buffer, qstrnlen(buffer, length))) && !tmrOutpomp.isActive())
        StartLineTimer();
}

void TRS232::CutterLog(const QString &message, const QString &category) { m_host->LogLine(message, category, m_port); }

void TRS232::tmrOutpompTimer()
{
    StopLineTimer();
    if (m_cutter.Cut()) {
        // Forwarding may serve events (the debug link waits for its viewer), and the port may
        // be closed meanwhile.
        const QPointer<TRS232> self(this);
        m_host->ForwardPortLines();
        if (!self)
            return;
    }
    if (m_cutter.HasText())
        StartLineTimer();
}

void TRS232::StartLineTimer()
{
    tmrOutpomp.start();
    m_lineWake->Start(std::chrono::milliseconds(LineTimerMs));
}

void TRS232::StopLineTimer()
{
    tmrOutpomp.stop();
    m_lineWake->Stop();
}

void TRS232::LineTimeReached()
{
    // The timer's own expiry comes up to a millisecond later; a tick it already gave is not repeated.
    if (tmrOutpomp.isActive())
        tmrOutpompTimer();
}

void TRS232::CompLogError(quint32 code, const QString &prefix)
{
    if (m_holdReports) {
        m_heldReports.append({code, prefix});
        return;
    }
    m_host->LogLine(code != 0 ? prefix + FormatLastError(code) : prefix, QStringLiteral("COMM32"), m_port);
}

void TRS232::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Memo1->setGeometry(0, 0, width(), qMax(0, height() - 37));
}
