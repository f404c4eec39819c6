/*
 * Accepts open-interface clients itself, through a notifier on the listening descriptor, and
 * admits them by allow-list and client limit. Each client's bytes go into its carry buffer, which
 * is cut into lines at CR. Complete lines are handled in queued bursts: RunBurst takes lines round
 * by round and calls OnLine or OnLineTooLong. Replies, and whatever Send and Broadcast queue while
 * m_inBurst is set, are written only after OnBurstEnd. dropGoneClients does nothing during a
 * burst, so entries of m_clients stay in place until the burst ends. Timers drive idle drops,
 * resuming a paused accept, the short wait for awaited clients, and heap trimming after many
 * clients have left.
 */
#include "OIServerSocket.h"

#include "KuvClock.h"
#include "text/Win1252.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Socket error events as the hub logs them.
constexpr int kEventReceive = 2;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
// The idle check runs this many times per time-out, so a silent client is dropped at most about a
// quarter of the time-out late.
constexpr int kIdleChecksPerTimeout = 4;
constexpr int kMaxIdleCheckMs = 60000;
} // namespace

TOIServerSocket::TOIServerSocket(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this)), m_idle(new QTimer(this)), m_resume(new QTimer(this)),
      m_trim(new QTimer(this)), m_coalesce(new QTimer(this))
{
    m_coalesce->setSingleShot(true);
    // A precise timer keeps the 2 ms wait from being stretched by coarse timer slack.
    m_coalesce->setTimerType(Qt::PreciseTimer);
    m_coalesce->setInterval(kCoalesceMs);
    connect(m_coalesce, &QTimer::timeout, this, [this] { postBurst(); });
    connect(m_idle, &QTimer::timeout, this, [this] { DropIdleClients(); });
    m_resume->setSingleShot(true);
    m_resume->setInterval(kResumeMs);
    connect(m_resume, &QTimer::timeout, this, [this] { resumeAccepting(); });
    m_trim->setSingleShot(true);
    m_trim->setInterval(kTrimDelayMs);
    connect(m_trim, &QTimer::timeout, this, [this] {
        // The count restarts with each trim; clientsLeft starts the timer again after the next
        // kTrimAfterLeaving departures.
        m_leftSinceTrim = 0;
        malloc_trim(0);
    });
}

TOIServerSocket::~TOIServerSocket() { Deactivate(); }

void TOIServerSocket::SetLimits(int maxClients, int idleSeconds)
{
    m_maxClients = maxClients;
    m_idleSeconds = idleSeconds;
}

bool TOIServerSocket::Activate()
{
    // A second Activate returns early and does not make a second notifier.
    if (m_server->isListening())
        return true;
    if (!m_server->listen(m_address, quint16(m_port)))
        return false;
    // Qt's own accept loop tries again at once when no file descriptor is left, and so spins a
    // core; this server accepts itself and pauses then.
    m_server->pauseAccepting();
    // Read readiness on the listening descriptor means a connection waits to be accepted.
    // Deactivate deletes this notifier, and a null notifier stops acceptClients and
    // resumeAccepting.
    m_acceptNotifier = new QSocketNotifier(m_server->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, [this] { acceptClients(); });
    // The interval is set only here, so SetLimits must come before Activate for a new idle
    // time-out to take effect. Example: 600 s gives 150 000 ms, bounded to 60 000; 2 s gives 500
    // ms, raised to 1000.
    if (m_idleSeconds > 0) {
        m_idle->setInterval(qBound(1000, m_idleSeconds * 1000 / kIdleChecksPerTimeout, kMaxIdleCheckMs));
        m_idle->start();
    }
    return true;
}

void TOIServerSocket::Deactivate()
{
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    m_acceptPaused = false;
    m_idle->stop();
    m_resume->stop();
    m_server->close();
    // m_clients is emptied before any socket is aborted. Each socket's signals are cut from this
    // first, so clientGone never runs for it.
    std::vector<Client> clients;
    clients.swap(m_clients);
    for (Client &c : clients) {
        if (c.socket) {
            c.socket->disconnect(this);
            c.socket->abort();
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

void TOIServerSocket::log(const QString &text)
{
    if (OnLog)
        OnLog(text);
}

// Gone clients whose lines still wait are not counted against the client limit.
int TOIServerSocket::connectedClients() const
{
    int n = 0;
    for (const Client &c : m_clients)
        n += c.socket && !c.gone ? 1 : 0;
    return n;
}

void TOIServerSocket::acceptClients()
{
    if (!m_acceptNotifier)
        return;
    const int listener = int(m_server->socketDescriptor());
    // At most kAcceptsPerEvent connections per event, so a flood of connects does not hold the
    // event loop. A connection that failed with EINTR or ECONNABORTED still uses up one of them.
    for (int i = 0; i < kAcceptsPerEvent; ++i) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED)
                continue;
            // Out of descriptors or memory: accepting pauses until kResumeMs passes or a client
            // leaves, rather than retrying at once.
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
                pauseAccepting(error);
                return;
            }
            break; // none waiting (EAGAIN), or a fault of one connection: the next event tries again
        }
        // The first accept after a pause ends it and logs that once.
        if (m_acceptPaused) {
            m_acceptPaused = false;
            log(QStringLiteral("OI accepting clients again"));
        }
        auto *s = new QTcpSocket(this);
        // The socket did not take the descriptor, so it is closed here.
        if (!s->setSocketDescriptor(fd)) {
            ::close(fd);
            delete s;
            continue;
        }
        // A refused connection is closed without any reply.
        if (!admit(s)) {
            s->abort();
            s->deleteLater();
        }
    }
}

bool TOIServerSocket::admit(QTcpSocket *s)
{
    const QString peer = PeerText(s);
    // The allow-list sees the raw peer address. m_refusedPeers only grows, so each refused address
    // is logged once for the server's life.
    if (!m_allow.Allows(s->peerAddress())) {
        if (!m_refusedPeers.contains(peer)) {
            m_refusedPeers.insert(peer);
            log(QStringLiteral("OI client refused: ") + peer + QLatin1Char(' ') + m_allow.RefusalReason());
        }
        return false;
    }
    // Example: with MaxClients 1000 and 1000 live clients, the first refusal is logged and later
    // ones are only counted. The next client admitted logs the total and resets it.
    if (m_maxClients > 0 && connectedClients() >= m_maxClients) {
        if (m_refusedAtLimit++ == 0)
            log(QStringLiteral("OI client refused: ") + peer +
                QStringLiteral(", the limit of %1 clients (MaxClients) is reached").arg(m_maxClients));
        return false;
    }
    if (m_refusedAtLimit > 0) {
        log(QStringLiteral("OI clients refused at the client limit: %1").arg(m_refusedAtLimit));
        m_refusedAtLimit = 0;
    }
    // Disables Nagle's algorithm, so short replies leave at once.
    s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // A full buffer stops the socket reading from the system: TCP then holds the sender back.
    s->setReadBufferSize(kMaxWaitingBytes);
    Client c;
    c.socket = s;
    c.heard = UtcNow();
    c.peer = peer;
    m_clients.push_back(c);
    connect(s, &QTcpSocket::readyRead, this, [this, s] { clientRead(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] { clientGone(s); });
    connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError e) {
        // A peer that closed is handled by the disconnected signal and clientGone, which still
        // handles its complete lines.
        if (e == QAbstractSocket::RemoteHostClosedError)
            return; // the disconnect follows
        if (OnClientError)
            OnClientError(s, int(e), kEventReceive);
    });
    if (OnClientConnect)
        OnClientConnect(s);
    return true;
}

void TOIServerSocket::pauseAccepting(int error)
{
    // The notifier is disabled, because the listening descriptor stays readable while connections
    // wait and would fire again at once.
    m_acceptNotifier->setEnabled(false);
    if (!m_acceptPaused) {
        m_acceptPaused = true;
        log(QStringLiteral("OI accepting paused: ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    m_resume->start();
}

void TOIServerSocket::resumeAccepting()
{
    // Also stops the timer when a departing client resumes accepting early. If descriptors are
    // still short, acceptClients pauses again and restarts the timer.
    m_resume->stop();
    if (!m_acceptNotifier)
        return;
    m_acceptNotifier->setEnabled(true);
    acceptClients();
}

void TOIServerSocket::dropClient(Client &c, const QString &why)
{
    // The entry stays in m_clients with a null socket and gone set, and dropGoneClients erases it
    // later. Its carry is cleared, so none of its lines are handled.
    if (!c.socket)
        return;
    log(QStringLiteral("OI client ") + PeerText(c.socket) + QStringLiteral(" dropped: ") + why);
    QTcpSocket *s = c.socket;
    // Cut before abort, so the disconnected signal does not reach clientGone.
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    c.socket = nullptr;
    c.gone = true;
    c.carry.clear();
    c.pendingOut.clear();
}

bool TOIServerSocket::keepsUp(Client &c)
{
    if (!c.socket)
        return false;
    // Counts both what the socket still holds and the burst output not yet handed to it.
    qint64 unsent = c.socket->bytesToWrite() + c.pendingOut.size();
    if (unsent <= kMaxUnsentBytes)
        return true;
    // Many lines at once are no fault of a client that reads: what the system takes is not
    // counted against it.
    c.socket->flush();
    // Example: with 70 000 bytes unsent, the client is kept if the system takes at least 4464 of
    // them. That brings unsent down to 65 536 or less.
    unsent = c.socket->bytesToWrite() + c.pendingOut.size();
    if (unsent <= kMaxUnsentBytes)
        return true;
    // Returns false after dropping; the caller erases the entry with dropGoneClients once no burst
    // runs.
    dropClient(c, QStringLiteral("it does not read (%1 bytes unsent)").arg(unsent));
    return false;
}

void TOIServerSocket::DropIdleClients()
{
    if (m_idleSeconds <= 0)
        return;
    const QDateTime now = UtcNow();
    for (size_t i = 0; i < m_clients.size(); ++i) {
        Client &c = m_clients[i];
        // heard is renewed on every read in clientRead.
        if (c.socket && !c.gone && c.heard.msecsTo(now) >= qint64(m_idleSeconds) * 1000)
            dropClient(c, QStringLiteral("nothing received for %1 s").arg(m_idleSeconds));
    }
    dropGoneClients();
}

void TOIServerSocket::clientsLeft(int count)
{
    if (count <= 0)
        return;
    // A departing client frees a descriptor, so a paused accept resumes at once.
    if (m_acceptPaused)
        resumeAccepting();
    m_leftSinceTrim += count;
    if (m_leftSinceTrim >= kTrimAfterLeaving && !m_trim->isActive())
        m_trim->start();
}

TOIServerSocket::Client *TOIServerSocket::find(QTcpSocket *socket)
{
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
    // What does not fit waits in the socket until the lines before it are handled; the socket
    // signals no more for what it holds already, so this reads on as long as there is room.
    for (qint64 room = kMaxWaitingBytes - c->carry.size(); room > 0 && socket->bytesAvailable() > 0;
         room = kMaxWaitingBytes - c->carry.size()) {
        c->carry += socket->read(room);
        c->heard = UtcNow();
        // Runs after every chunk so that an overlong line is discarded as it comes. Without this,
        // a line longer than kMaxWaitingBytes would fill carry and the client would stall.
        dropOverlong(*c);
    }
    if (hasCompleteLine(*c))
        scheduleBurst();
}

void TOIServerSocket::dropOverlong(Client &c)
{
    // An overlong line is not kept: only whether and where it ends matters.
    if (!c.overlong && c.carry.indexOf(kCR) < 0 && c.carry.size() > kMaxLineBytes) {
        c.overlong = true;
        c.overlongBytes = int(c.carry.size());
        c.overlongCommand = false;
        c.overlongTail.clear();
        scanOverlong(c, c.carry);
        c.carry.clear();
    } else if (c.overlong) {
        const int cr = int(c.carry.indexOf(kCR));
        // A chunk holding the CR is kept, and takeLine adds its part up to the CR to the count.
        if (cr < 0) {
            c.overlongBytes += int(c.carry.size());
            scanOverlong(c, c.carry);
            c.carry.clear();
        }
    }
}

void TOIServerSocket::scanOverlong(Client &c, const QByteArray &part)
{
    // Longer than any command word: a word cut between two parts is still found.
    constexpr int kWordOverlap = 32;
    // The 32 bytes kept from the part before are joined to this part.
    const QByteArray joined = c.overlongTail + part;
    c.overlongCommand = c.overlongCommand || hasCommandWord(joined);
    c.overlongTail = joined.right(kWordOverlap);
}

void TOIServerSocket::clientGone(QTcpSocket *socket)
{
    Client *c = find(socket);
    // A socket this server no longer tracks is only deleted.
    if (!c) {
        socket->deleteLater();
        return;
    }
    // Lines that arrived before the client went are still handled: an alarm is never dropped
    // because its sender did not wait for the reply. A socket that Qt closed on an error has
    // nothing left to read.
    if (socket->isReadable())
        c->carry += socket->readAll();
    c->gone = true;
    // The entry is erased by the dropGoneClients at the end of the burst that takes its last
    // complete line. A partial line left after the CR goes with it.
    if (hasCompleteLine(*c)) {
        scheduleBurst();
        return;
    }
    dropGoneClients();
}

void TOIServerSocket::dropGoneClients()
{
    // The burst calls this itself once it has ended.
    if (m_inBurst)
        return;
    int left = 0;
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        // A null socket marks a dropped client, or a socket already deleted, which QPointer
        // reports as null.
        if (!it->socket || (it->gone && !hasCompleteLine(*it))) {
            if (it->socket)
                it->socket->deleteLater();
            it = m_clients.erase(it);
            ++left;
        } else {
            ++it;
        }
    }
    clientsLeft(left);
}

bool TOIServerSocket::hasCompleteLine(const Client &c) const { return c.carry.indexOf(kCR) >= 0; }

bool TOIServerSocket::takeLine(Client &c, QByteArray &line, bool &tooLong, bool &commandWord)
{
    for (;;) {
        const int cr = int(c.carry.indexOf(kCR));
        if (cr < 0)
            return false;
        // Example: carry "\nABC\rDEF" gives line "\nABC" and leaves "DEF", and the leading LF is
        // removed below. commandWord is set only for a line that is too long, so the caller starts
        // it false.
        line = c.carry.left(cr);
        c.carry.remove(0, cr + 1);
        tooLong = c.overlong || line.size() > kMaxLineBytes;
        if (c.overlong) {
            c.overlongBytes += int(line.size());
            scanOverlong(c, line);
            commandWord = c.overlongCommand;
        } else if (tooLong) {
            commandWord = hasCommandWord(line);
        }
        // For an overlong line, the bytes discarded earlier are added to the part up to the CR.
        const int bytes = c.overlong ? c.overlongBytes : int(line.size());
        c.overlong = false;
        c.overlongBytes = 0;
        // The LF of a CR LF pair (and any stray LF before the text) belongs to no line.
        int lead = 0;
        while (lead < line.size() && line.at(lead) == kLF)
            ++lead;
        line.remove(0, lead);
        if (tooLong) {
            // The caller gets the length as decimal text, for example "7000", never the line
            // itself.
            line = QByteArray::number(bytes);
            return true;
        }
        // Empty lines, such as a bare CR or a CR after a CR LF, are skipped and the loop takes the
        // next one.
        if (!line.isEmpty())
            return true;
    }
}

bool TOIServerSocket::awaitedClientsReady() const
{
    for (const Client &c : m_clients)
        if (c.awaited && c.socket && !c.gone && !hasCompleteLine(c))
            return false;
    return true;
}

void TOIServerSocket::scheduleBurst()
{
    // RunBurst schedules the next burst itself when it ends with lines left.
    if (m_inBurst || m_burstQueued)
        return;
    if (awaitedClientsReady())
        postBurst();
    else if (!m_coalesce->isActive())
        m_coalesce->start();
}

void TOIServerSocket::postBurst()
{
    m_coalesce->stop();
    if (m_burstQueued)
        return;
    m_burstQueued = true;
    // Queued, so the burst runs after the timers and socket events already waiting.
    QMetaObject::invokeMethod(
        this, [this] { RunBurst(); }, Qt::QueuedConnection);
}

void TOIServerSocket::RunBurst()
{
    // Cleared first, so that lines arriving during this burst can queue the next one.
    m_burstQueued = false;
    m_coalesce->stop();
    if (m_inBurst)
        return;
    struct LineOut {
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
            // A client that went still has its socket until erased, so its lines are handled.
            // After 32 lines, its remaining lines wait for the next burst.
            if (!c.socket || c.linesInBurst >= kLinesPerClientPerBurst)
                continue;
            QByteArray raw;
            bool tooLong = false;
            bool commandWord = false;
            if (!takeLine(c, raw, tooLong, commandWord))
                continue;
            ++c.linesInBurst;
            more = true;
            QTcpSocket *s = c.socket;
            // emplace_back may move the earlier elements, but m_current points only at the newest
            // one and is cleared before the next is added.
            m_current = &outputs.emplace_back(LineOut{s, {}}).bytes;
            m_currentSocket = s;
            QString reply;
            if (tooLong) {
                if (OnLineTooLong)
                    OnLineTooLong(s, raw.toInt());
                // A line without a command word is no command of the engine's, whatever its length.
                reply = commandWord ? QStringLiteral("ERROR") : QString();
            } else if (OnLine) {
                reply = OnLine(s, FromWin1252(raw));
            }
            // The handler may have sent to this client; the reply follows what it sent.
            outputs.back().bytes += ToWin1252(reply) + kCR;
            m_current = nullptr;
            m_currentSocket = nullptr;
        }
    }
    // Clients answered in this burst are the ones the next burst waits for.
    for (Client &c : m_clients)
        c.awaited = c.linesInBurst > 0;
    // Without OnBurstEnd, the burst counts as stored. When it is not stored, only each line's own
    // output becomes "ERROR\r"; pendingOut is still written as queued.
    const bool stored = OnBurstEnd ? OnBurstEnd() : true;
    m_inBurst = false;
    for (LineOut &o : outputs) {
        // Null when the socket was deleted during the burst. The sockets of clients that went are
        // no longer connected, so their replies are discarded.
        if (!o.socket)
            continue;
        if (o.socket->state() == QAbstractSocket::ConnectedState)
            o.socket->write(stored ? o.bytes : QByteArray("ERROR\r"));
    }
    for (Client &c : m_clients) {
        if (c.socket && !c.gone && !c.pendingOut.isEmpty()) {
            // Output queued by Send or Broadcast during the burst follows the replies.
            c.socket->write(c.pendingOut);
            c.pendingOut.clear();
        }
        if (c.socket && !c.gone)
            keepsUp(c);
    }
    dropGoneClients();
    // Handling the lines freed room in carry, so bytes held back in the sockets can now be read.
    readOn();
    for (const Client &c : m_clients) {
        if (hasCompleteLine(c)) {
            scheduleBurst();
            break;
        }
    }
}

QString TOIServerSocket::PeerOf(const QTcpSocket *client) const
{
    for (const Client &c : m_clients)
        if (c.socket == client)
            return c.peer;
    // The address stored at admission outlasts the connection, and PeerText covers sockets that
    // were never admitted.
    return PeerText(client);
}

void TOIServerSocket::readOn()
{
    // Indexed: reading may not add or remove clients, but a pointer into the vector is not kept.
    for (size_t i = 0; i < m_clients.size(); ++i) {
        QTcpSocket *s = m_clients[i].socket;
        if (s && !m_clients[i].gone && s->bytesAvailable() > 0 && m_clients[i].carry.size() < kMaxWaitingBytes)
            clientRead(s);
    }
}

qint64 TOIServerSocket::WaitingBytes() const
{
    qint64 bytes = 0;
    for (const Client &c : m_clients)
        bytes += c.carry.size() + (c.socket ? c.socket->bytesAvailable() : 0);
    return bytes;
}

void TOIServerSocket::Send(QTcpSocket *client, const QByteArray &bytes)
{
    if (!client)
        return;
    // Output for the client whose line is being handled goes into that line's output, ahead of its
    // reply.
    if (m_inBurst && client == m_currentSocket && m_current) {
        *m_current += bytes;
        return;
    }
    Client *c = find(client);
    if (!c || c->gone || client->state() != QAbstractSocket::ConnectedState)
        return;
    // Output for any other client waits for the end of the burst.
    if (m_inBurst)
        c->pendingOut += bytes;
    else
        client->write(bytes);
    if (!keepsUp(*c) && !m_inBurst)
        dropGoneClients();
}

int TOIServerSocket::Broadcast(const QByteArray &bytes, const std::function<void(QTcpSocket *)> &failed)
{
    int reached = 0;
    bool dropped = false;
    for (Client &c : m_clients) {
        if (!c.socket || c.gone)
            continue;
        if (c.socket->state() != QAbstractSocket::ConnectedState) {
            if (failed)
                failed(c.socket);
            continue;
        }
        // During a burst, the bytes are counted as reached when queued. Outside one, a short write
        // counts as a failure.
        if (m_inBurst) {
            c.pendingOut += bytes;
            ++reached;
        } else if (c.socket->write(bytes) == bytes.size()) {
            ++reached;
        } else if (failed) {
            failed(c.socket);
        }
        dropped |= !keepsUp(c);
    }
    if (dropped && !m_inBurst)
        dropGoneClients();
    return reached;
}
