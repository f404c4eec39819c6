#include "frmRS232.h"

#include "Comm32.h"
#include "ExactWake.h"
#include "Misc.h"
#include "text/Win1252.h"

#include <QFont>
#include <QListWidget>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <iterator>

namespace {

const QByteArray kGoodbye = QByteArrayLiteral("Een prettige dag en tot ziens....");
const QByteArray kBanner = QByteArrayLiteral("[0m\x1b[2J\x1b[3;3HVEXTRION-T2");

struct StatusKind {
    const char *prefix;
    const char *query;
};
const StatusKind kKinds[TRS232::StatusKindCount] = {
    {"CH TL: ", "QX CHSTAT TL"},
    {"CH P: ", "QX CHSTAT P"},
    {"CH LB: ", "QX CHSTAT LB"},
    {"CH BF: ", "QX CHSTAT BF"},
};

} // namespace

QByteArray ChecksumSuffix(const QByteArray &text)
{
    quint16 sum = 0;
    for (const char c : text)
        sum = quint16(sum + quint8(c));
    return '[' + QByteArray::number(sum & 0xFFF, 16).toUpper().rightJustified(3, '0') + ']';
}

void AddChecksum(QByteArray &text) { text += ChecksumSuffix(text); }

bool ChecksumValid(const QByteArray &text, const QByteArray &suffix)
{
    return suffix.size() > 2 && suffix.left(3) == ChecksumSuffix(text).mid(1, 3);
}

QByteArray FrameLine(const QByteArray &data)
{
    if (data == "QX")
        return data + '\r';
    if (data == "\x1b\x1b\x1b")
        return data;
    QByteArray framed = data;
    AddChecksum(framed);
    return framed + '\r';
}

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
        std::fill(std::begin(m_states), std::end(m_states), csUnknown);
    else
        tmrReopen.start();
    return opened;
}

void TRS232::CompRequestHangup()
{
    // The device went away: give the port back and wait for it to return. The half of a line it
    // was sending would spoil the first line after its return.
    Comp->StopComm();
    m_receive.truncate(m_receive.lastIndexOf('\r') + 1);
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
    QByteArray chunk(buffer, qstrnlen(buffer, length));
    if (chunk.contains(kGoodbye) || chunk.contains(kBanner))
        chunk = QByteArrayLiteral("OK..\r");
    if (m_receive.size() + chunk.size() > ReceiveLimit) {
        m_host->LogLine(QStringLiteral("Receive buffer full, %1 bytes dropped").arg(chunk.size()),
                        QStringLiteral("Recv"), m_port);
        return;
    }
    m_receive += chunk;
    DropOverlongTail();
    if (!m_receive.contains('\r'))
        return;
    if (StatusAnswersAllowLog())
        m_host->LogLine(FromWin1252(m_receive), QStringLiteral("Recv"), m_port);
    if (!tmrOutpomp.isActive())
        StartLineTimer();
}

void TRS232::DropOverlongTail()
{
    // Text after the last CR is a line still coming; one that cannot fit a buffer any more
    // would never be forwarded whole.
    const qsizetype lastCr = m_receive.lastIndexOf('\r');
    const qsizetype tail = m_receive.size() - (lastCr + 1);
    if (tail <= BufferChars)
        return;
    m_receive.truncate(lastCr + 1);
    m_host->LogLine(QStringLiteral("Line of more than %1 characters dropped").arg(BufferChars), QStringLiteral("Recv"),
                    m_port);
}

bool TRS232::StatusAnswersAllowLog()
{
    bool log = true;
    for (int k = 0; k < StatusKindCount; ++k) {
        const QByteArray prefix(kKinds[k].prefix);
        if (!m_receive.contains(prefix))
            continue;
        // The answer is expected at the start of the buffer.
        const char state = m_receive.size() > prefix.size() ? m_receive.at(prefix.size()) : '\0';
        const int wanted = state == '-' ? csQuiet : state == 'A' ? csActive : 0;
        if (wanted == 0 || m_states[k] == wanted) {
            log = false;
            continue;
        }
        m_states[k] = wanted;
        m_host->LogLine(FromWin1252(FrameLine(kKinds[k].query)), QStringLiteral("Send"), m_port);
        log = true;
    }
    return log;
}

void TRS232::tmrOutpompTimer()
{
    StopLineTimer();
    const qsizetype cr = m_receive.indexOf('\r');
    if (!m_lineReady && cr >= 0) {
        QByteArray line = m_receive.left(cr);
        m_receive.remove(0, cr + 1 + (m_receive.size() > cr + 1 && m_receive.at(cr + 1) == '\n' ? 1 : 0));
        if (line.size() > BufferChars) {
            m_host->LogLine(QStringLiteral("Line of more than %1 characters dropped").arg(BufferChars),
                            QStringLiteral("Recv"), m_port);
        } else {
            m_line = line;
            m_lineReady = true;
            // Forwarding may serve events (the debug link waits for its viewer), and the port may
            // be closed meanwhile.
            const QPointer<TRS232> self(this);
            m_host->ForwardPortLines();
            if (!self)
                return;
        }
    }
    if (!m_receive.isEmpty())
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
