#include "DuplineSimDriver.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

namespace {

QByteArray Channel(int node, const QString &addr) { return QByteArray::number(node) + ' ' + addr.toLatin1(); }

} // namespace

TDuplineSimDriver::TDuplineSimDriver(const QString &host, quint16 port, int answerMs, QObject *parent)
    : QObject(parent), m_host(host), m_port(port), m_answerMs(answerMs)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        // During a call its own loop reads the line; events found there are dispatched after it.
        if (!m_inCommand)
            ReadEvents();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this,
            [this] { LinkBroke(QStringLiteral("the Dupline simulator closed the link")); });
}

void TDuplineSimDriver::SetBaudRate(int port, int baud)
{
    Command("SetBaudRate", "SETBAUD " + QByteArray::number(port) + ' ' + QByteArray::number(baud));
}

void TDuplineSimDriver::Open(int port)
{
    m_mayBeOpen = true;
    Command("Open", "OPEN " + QByteArray::number(port));
    // A break before this opening is no break of this link.
    m_opened = true;
    m_lost.clear();
}

void TDuplineSimDriver::Close()
{
    // Without a link to the simulator nothing is open, and closing that is no error. Closed once,
    // the link stays closed until the next Open: the field interface closes on every tick of the
    // other network's mode, which must cost nothing.
    if (m_socket.state() != QAbstractSocket::ConnectedState || !m_mayBeOpen)
        return;
    try {
        Command("Close", "CLOSE");
    } catch (const EDuplineError &) {
        // Only a refusal of the simulator is an error of Close; a simulator that went away or
        // does not answer leaves nothing open behind this driver (the link to it is dropped).
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            throw;
    }
    m_mayBeOpen = false;
    m_opened = false;
    m_lost.clear();
}

void TDuplineSimDriver::AddDigital(int node, const QString &addr)
{
    Command("AddDigital", "ADD " + Channel(node, addr));
}

void TDuplineSimDriver::RemoveDigital(int node, const QString &addr)
{
    Command("RemoveDigital", "REMOVE " + Channel(node, addr));
}

void TDuplineSimDriver::ForceDigital(int node, const QString &addr, bool state)
{
    Command("ForceDigital", "FORCE " + Channel(node, addr) + (state ? " 1" : " 0"));
}

void TDuplineSimDriver::Fail(const char *operation, const QString &text)
{
    throw EDuplineError(QStringLiteral("TDuplineSimDriver::%1: %2").arg(QLatin1String(operation), text).toStdString());
}

void TDuplineSimDriver::Connect(const char *operation)
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return;
    LinkBroke(QStringLiteral("the Dupline simulator closed the link"));
    // A new link finds the simulator as another run may have left it.
    m_mayBeOpen = true;
    m_socket.abort();
    m_socket.connectToHost(m_host, m_port);
    if (!m_socket.waitForConnected(m_answerMs)) {
        const QString why = m_socket.errorString();
        m_socket.abort();
        Fail(operation, QStringLiteral("no Dupline simulator at %1:%2 (%3)").arg(m_host).arg(m_port).arg(why));
    }
}

QByteArray TDuplineSimDriver::Command(const char *operation, const QByteArray &line)
{
    Connect(operation);
    m_inCommand = true;
    const auto done = qScopeGuard([this] {
        m_inCommand = false;
        if (!m_events.isEmpty() || !m_lost.isEmpty())
            DispatchLater();
    });
    m_socket.write(line + '\n');
    const QDeadlineTimer deadline(m_answerMs);
    for (;;) {
        while (m_socket.canReadLine()) {
            const QByteArray answer = m_socket.readLine().trimmed();
            if (answer.isEmpty() || TakeEvent(answer))
                continue;
            // The events that came with the answer are read now: no later signal tells of them.
            while (m_socket.canReadLine())
                TakeEvent(m_socket.readLine().trimmed());
            if (answer == "OK" || answer.startsWith("OK "))
                return answer.mid(3);
            Fail(operation, QString::fromLatin1(answer.startsWith("ERR ") ? answer.mid(4) : answer));
        }
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            LinkBroke(QStringLiteral("the Dupline simulator closed the link"));
            m_socket.abort();
            Fail(operation, QStringLiteral("the Dupline simulator closed the link"));
        }
        if (deadline.hasExpired()) {
            // The line's state is unknown now; the next call starts on a new link.
            LinkBroke(QStringLiteral("no answer from the Dupline simulator"));
            m_socket.abort();
            Fail(operation, QStringLiteral("no answer from the Dupline simulator"));
        }
        m_socket.waitForReadyRead(int(deadline.remainingTime()));
    }
}

bool TDuplineSimDriver::TakeEvent(const QByteArray &line)
{
    if (!line.startsWith("DIGITAL "))
        return false;
    m_events << line;
    return true;
}

void TDuplineSimDriver::ReadEvents()
{
    while (m_socket.canReadLine())
        TakeEvent(m_socket.readLine().trimmed()); // a stray answer without a call is dropped
    Dispatch();
}

void TDuplineSimDriver::DispatchLater()
{
    if (m_dispatchDue)
        return;
    m_dispatchDue = true;
    QTimer::singleShot(0, this, [this] {
        m_dispatchDue = false;
        if (!m_inCommand)
            Dispatch();
    });
}

void TDuplineSimDriver::LinkBroke(const QString &why)
{
    if (!m_opened)
        return;
    m_opened = false;
    m_lost = why;
    DispatchLater();
}

void TDuplineSimDriver::Dispatch()
{
    while (!m_events.isEmpty()) {
        const QList<QByteArray> w = m_events.takeFirst().split(' ');
        bool okValid = false, okNode = false, okState = false;
        const int valid = w.value(1).toInt(&okValid);
        const int node = w.value(2).toInt(&okNode);
        const int state = w.value(4).toInt(&okState);
        if (w.size() != 5 || !okValid || !okNode || !okState || node < 1 || node > 255)
            continue; // not an event this driver can report
        if (OnDigital)
            OnDigital(qint16(valid), quint8(node), QString::fromLatin1(w[3]), qint16(state));
    }
    if (m_lost.isEmpty())
        return;
    const QString why = std::exchange(m_lost, QString());
    if (OnLinkLost)
        OnLinkLost(why);
}
