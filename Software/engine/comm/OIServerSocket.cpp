/*
 * Accepts open-interface clients, collects each client's bytes into CR-ended lines, and answers
 * them in bursts. A new connection reaches acceptClients, which keeps a Client entry and wires the
 * socket's signals. Each read goes through clientRead into the carry buffer; once a CR is there,
 * scheduleBurst either posts RunBurst through the event queue at once or starts the single-shot
 * coalescing timer that posts it later. RunBurst hands lines to OnLine, collects each reply, calls
 * OnBurstEnd, and only then writes. While m_inBurst is set, Send and Broadcast hold their bytes
 * back and dropGoneClients removes nobody.
 */
#include "OIServerSocket.h"

#include "text/Win1252.h"

#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {
// Socket error events as the hub logs them.
constexpr int kEventReceive = 2;
// Only CR ends a line. An LF is removed only where it stands at the start of a line, which is
// where the LF of a CR LF pair ends up.
constexpr char kCR = '\r';
constexpr char kLF = '\n';
} // namespace

TOIServerSocket::TOIServerSocket(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_coalesce(new QTimer(this))
{
    // The timer fires once, kCoalesceMs after it was started. It then posts the burst even if some
    // awaited clients have still sent nothing.
    m_coalesce->setSingleShot(true);
    m_coalesce->setTimerType(Qt::PreciseTimer);
    m_coalesce->setInterval(kCoalesceMs);
    connect(m_coalesce, &QTimer::timeout, this, [this] { postBurst(); });
    // One newConnection signal can stand for several waiting connections, so acceptClients takes
    // all of them.
    connect(m_server, &QTcpServer::newConnection, this, [this] { acceptClients(); });
}

// Deactivate disconnects the client sockets from this object, so none of their signals reach the
// lambdas after the object is gone.
TOIServerSocket::~TOIServerSocket() { Deactivate(); }

bool TOIServerSocket::Activate()
{
    // A second Activate while already listening does not bind again. A changed port or address
    // only takes effect after Deactivate.
    if (m_server->isListening())
        return true;
    return m_server->listen(m_address, quint16(m_port));
}

void TOIServerSocket::Deactivate()
{
    m_server->close();
    std::vector<Client> clients;
    // After the swap m_clients is already empty, and disconnecting the sockets from this object
    // before abort keeps the abort from running clientGone or the error handler.
    clients.swap(m_clients);
    for (Client &c : clients) {
        if (c.socket) {
            c.socket->disconnect(this);
            c.socket->abort();
            // deleteLater leaves the deletion to the event loop, so a socket whose signal is being
            // delivered is not destroyed under that delivery.
            c.socket->deleteLater();
        }
    }
}

bool TOIServerSocket::Active() const { return m_server->isListening(); }

quint16 TOIServerSocket::ListeningPort() const { return m_server->serverPort(); }

QString TOIServerSocket::ErrorString() const { return m_server->errorString(); }

QString TOIServerSocket::PeerText(const QTcpSocket *client)
{
    if (!client)
        return QStringLiteral("?");
    QHostAddress a = client->peerAddress();
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    if (v4)
        a = QHostAddress(ip4);
    return a.toString();
}

void TOIServerSocket::acceptClients()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        // With this object as parent, the socket is deleted along with the server. LowDelayOption
        // turns off Nagle's algorithm, so short replies leave at once.
        s->setParent(this);
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Client c;
        c.socket = s;
        m_clients.push_back(c);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { clientRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { clientGone(s); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError e) {
            // A remote close also emits disconnected, and clientGone deals with it there.
            if (e == QAbstractSocket::RemoteHostClosedError)
                return; // the disconnect follows
            if (OnClientError)
                OnClientError(s, int(e), kEventReceive);
        });
        if (OnClientConnect)
            OnClientConnect(s);
    }
}

TOIServerSocket::Client *TOIServerSocket::find(QTcpSocket *socket)
{
    // Returns a pointer into m_clients. Callers use it right away, before the vector can grow or
    // shrink.
    for (Client &c : m_clients)
        if (c.socket == socket)
            return &c;
    return nullptr;
}

void TOIServerSocket::clientRead(QTcpSocket *socket)
{
    Client *c = find(socket);
    if (!c)
        return;
    c->carry += socket->readAll();
    // An overlong line is not kept: only whether and where it ends matters.
    if (!c->overlong && c->carry.indexOf(kCR) < 0 && c->carry.size() > kMaxLineBytes) {
        // Example: 5000 bytes with no CR set overlong, set overlongBytes to 5000 and empty carry.
        // A later read of 100 bytes with its CR at offset 60 is kept, and takeLine adds those 60
        // bytes to report 5060.
        c->overlong = true;
        c->overlongBytes = int(c->carry.size());
        c->carry.clear();
    } else if (c->overlong) {
        // While a line is being dropped, bytes with no CR are only counted. Once a CR arrives,
        // carry is kept so that takeLine can end the line there.
        const int cr = int(c->carry.indexOf(kCR));
        if (cr < 0) {
            c->overlongBytes += int(c->carry.size());
            c->carry.clear();
        }
    }
    // A burst is scheduled only once a whole line is there. A partial line just waits in carry.
    if (hasCompleteLine(*c))
        scheduleBurst();
}

void TOIServerSocket::clientGone(QTcpSocket *socket)
{
    Client *c = find(socket);
    // An unknown socket has already been removed, for example by Deactivate's swap, so only its
    // deletion is left to do.
    if (!c) {
        socket->deleteLater();
        return;
    }
    // Lines that arrived before the client went are still handled: an alarm is never dropped
    // because its sender did not wait for the reply.
    c->carry += socket->readAll();
    c->gone = true;
    if (hasCompleteLine(*c)) {
        scheduleBurst();
        return;
    }
    dropGoneClients();
}

void TOIServerSocket::dropGoneClients()
{
    // A burst holds references to Client entries, and erasing here would invalidate them. RunBurst
    // calls this again once it has finished.
    if (m_inBurst)
        return;
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        // A client whose QPointer became null had its socket deleted elsewhere. Either way it is
        // dropped.
        if (!it->socket || (it->gone && !hasCompleteLine(*it))) {
            if (it->socket)
                it->socket->deleteLater();
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

bool TOIServerSocket::hasCompleteLine(const Client &c) const { return c.carry.indexOf(kCR) >= 0; }

bool TOIServerSocket::takeLine(Client &c, QByteArray &line, bool &tooLong)
{
    for (;;) {
        const int cr = int(c.carry.indexOf(kCR));
        if (cr < 0)
            return false;
        line = c.carry.left(cr);
        // The CR is removed along with the line. A line of exactly kMaxLineBytes passes, and one
        // byte more makes it too long.
        c.carry.remove(0, cr + 1);
        tooLong = c.overlong || line.size() > kMaxLineBytes;
        if (c.overlong)
            c.overlongBytes += int(line.size());
        // Example: an overlong run of 5000 bytes plus 60 before the CR gives bytes 5060. The count
        // includes any leading LFs, because they are stripped after it is taken.
        const int bytes = c.overlong ? c.overlongBytes : int(line.size());
        c.overlong = false;
        c.overlongBytes = 0;
        // The LF of a CR LF pair (and any stray LF before the text) belongs to no line.
        int lead = 0;
        while (lead < line.size() && line.at(lead) == kLF)
            ++lead;
        line.remove(0, lead);
        if (tooLong) {
            // A too-long line comes back as its decimal byte count, for example "5060", and
            // RunBurst turns that back into an int with toInt.
            line = QByteArray::number(bytes);
            return true;
        }
        // Empty lines, such as a lone LF or two CRs in a row, are skipped by the loop and never
        // reach the handler.
        if (!line.isEmpty())
            return true;
    }
}

bool TOIServerSocket::awaitedClientsReady() const
{
    // A client answered last burst that is still connected but has no complete line yet holds the
    // burst back. With no awaited clients at all, the result is true.
    for (const Client &c : m_clients)
        if (c.awaited && c.socket && !c.gone && !hasCompleteLine(c))
            return false;
    return true;
}

void TOIServerSocket::scheduleBurst()
{
    // A line that arrives during or ahead of a queued burst is picked up by the check at the end
    // of RunBurst.
    if (m_inBurst || m_burstQueued)
        return;
    if (awaitedClientsReady())
        postBurst();
    else if (!m_coalesce->isActive())
        m_coalesce->start();
}

void TOIServerSocket::postBurst()
{
    // The burst no longer waits for awaited clients. m_burstQueued keeps at most one burst posted.
    m_coalesce->stop();
    if (m_burstQueued)
        return;
    m_burstQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { RunBurst(); }, Qt::QueuedConnection);
}

void TOIServerSocket::RunBurst()
{
    m_burstQueued = false;
    m_coalesce->stop();
    // Guards against re-entry, for example when a handler runs a local event loop that delivers a
    // queued burst.
    if (m_inBurst)
        return;
    struct LineOut {
        // A QPointer, so a socket deleted during the burst is skipped when the outputs are
        // written.
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
    };
    std::vector<LineOut> outputs;
    m_inBurst = true;
    if (OnBurstBegin)
        OnBurstBegin();
    bool more = true;
    for (Client &c : m_clients)
        c.linesInBurst = 0;
    // Round by round, one line of each client per round, so that the order of each client's lines
    // is kept and no client waits for all of another's.
    while (more) {
        more = false;
        for (size_t i = 0; i < m_clients.size(); ++i) {
            Client &c = m_clients[i];
            // Example: a client with 40 lines gets 32 handled in this burst. The other 8 are found
            // by the check at the end, which schedules another burst.
            if (!c.socket || c.linesInBurst >= kLinesPerClientPerBurst)
                continue;
            QByteArray raw;
            bool tooLong = false;
            if (!takeLine(c, raw, tooLong))
                continue;
            ++c.linesInBurst;
            more = true;
            QTcpSocket *s = c.socket;
            // m_current points into outputs' last element. The next emplace_back could move that
            // element, but it only happens after m_current has been reset.
            m_current = &outputs.emplace_back(LineOut{s, {}}).bytes;
            m_currentSocket = s;
            QString reply;
            if (tooLong) {
                if (OnLineTooLong)
                    OnLineTooLong(s, raw.toInt());
                reply = QStringLiteral("ERROR");
            } else if (OnLine) {
                reply = OnLine(s, FromWin1252(raw));
            }
            // The handler may have sent to this client; the reply follows what it sent.
            outputs.back().bytes += ToWin1252(reply) + kCR;
            m_current = nullptr;
            m_currentSocket = nullptr;
        }
    }
    for (Client &c : m_clients)
        c.awaited = c.linesInBurst > 0;
    // Without an OnBurstEnd, the burst counts as stored.
    const bool stored = OnBurstEnd ? OnBurstEnd() : true;
    m_inBurst = false;
    for (LineOut &o : outputs) {
        if (!o.socket)
            continue;
        if (o.socket->state() == QAbstractSocket::ConnectedState)
            o.socket->write(stored ? o.bytes : QByteArray("NAK\r"));
    }
    for (Client &c : m_clients) {
        // Bytes that were held back during the burst, such as broadcasts and sends to other
        // clients, go out after the burst's replies.
        if (c.socket && !c.gone && !c.pendingOut.isEmpty()) {
            c.socket->write(c.pendingOut);
            c.pendingOut.clear();
        }
    }
    dropGoneClients();
    for (const Client &c : m_clients) {
        // A client may still have lines, beyond its per-burst cap or arrived while scheduleBurst
        // was returning early, so another burst is scheduled for them.
        if (hasCompleteLine(c)) {
            scheduleBurst();
            break;
        }
    }
}

void TOIServerSocket::Send(QTcpSocket *client, const QByteArray &bytes)
{
    if (!client)
        return;
    // Inside a burst there are three cases: bytes for the client whose line is being handled join
    // that line's output, bytes for another known client wait in its pendingOut, and an unknown
    // socket is written directly.
    if (m_inBurst && client == m_currentSocket && m_current) {
        *m_current += bytes;
        return;
    }
    if (m_inBurst) {
        if (Client *c = find(client)) {
            c->pendingOut += bytes;
            return;
        }
    }
    client->write(bytes);
}

int TOIServerSocket::Broadcast(const QByteArray &bytes, const std::function<void(QTcpSocket *)> &failed)
{
    int reached = 0;
    for (Client &c : m_clients) {
        // Clients that have already gone are skipped silently and are not passed to failed.
        if (!c.socket || c.gone)
            continue;
        if (c.socket->state() != QAbstractSocket::ConnectedState) {
            if (failed)
                failed(c.socket);
            continue;
        }
        // Inside a burst, a client counts as reached once the bytes are queued. Outside a burst,
        // it counts only if the write took every byte.
        if (m_inBurst) {
            c.pendingOut += bytes;
            ++reached;
        } else if (c.socket->write(bytes) == bytes.size()) {
            ++reached;
        } else if (failed) {
            failed(c.socket);
        }
    }
    return reached;
}
