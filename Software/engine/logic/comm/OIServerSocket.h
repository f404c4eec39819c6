#pragma once
// The open interface's listening socket and its clients. Each client keeps a carry-over buffer,
// so a line split across reads is joined and never dropped; CR ends a line (a LF right after it is
// dropped); a line longer than kMaxLineBytes is refused on its own and the client stays connected.
//
// Lines are handled in bursts: everything that arrived from all clients since the last burst is
// handled in one go, between OnBurstBegin and OnBurstEnd, and only then are the replies written.
// The hub commits the burst's table writes in OnBurstEnd, so one disk sync covers every line of the
// burst and no reply leaves before the rows behind it are on disk. A burst takes at most
// kLinesPerClientPerBurst lines of each client in turn; what is left waits for the next burst,
// which is queued behind the timers and socket events already waiting, so no client and no timer
// is starved by a busy one.
//
// A burst waits for the clients that were answered in the previous one (a client that waits for
// its reply sends its next line right after it), at most kCoalesceMs: one disk sync then covers
// all of their lines, where starting at the first line would split them over two syncs.
//
// What a client has sent and the engine has not yet handled is bounded (kMaxWaitingBytes, besides
// the socket's own buffer of the same size): past it the server stops reading from that client, so
// TCP holds the sender back until its lines are handled, and the engine's memory stays bounded
// whatever any client sends. The other clients are read and served as before.
//
// The server guards the engine against its clients: only the peers of the allow-list get in, and
// no more than the client limit at once (others are closed at once, without a reply, and logged);
// a client whose unsent output outgrows kMaxUnsentBytes does not read and is dropped, as is one
// that sent nothing for the idle time-out. Accepting is the server's own: when no file descriptor
// is left it pauses (rather than retrying at once) until a client leaves or kResumeMs has passed.

#include "OIAllowList.h"

#include "KuvPorts.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTimer;
class QTcpSocket;

class TOIServerSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLineBytes = 4096;
    static constexpr int kLinesPerClientPerBurst = 32;
    static constexpr int kCoalesceMs = 2;
    static constexpr qint64 kMaxUnsentBytes = 64 * 1024;
    static constexpr qint64 kMaxWaitingBytes = 64 * 1024;
    static constexpr int kResumeMs = 1000;
    // Memory of the clients that left goes back to the system once this many have left.
    static constexpr int kTrimAfterLeaving = 64;
    static constexpr int kTrimDelayMs = 1000;
    static constexpr int kAcceptsPerEvent = 64;
    static constexpr int kDefaultMaxClients = 1000;
    static constexpr int kDefaultIdleSeconds = 600;

    explicit TOIServerSocket(QObject *parent = nullptr);
    ~TOIServerSocket() override;

    void SetPort(int port) { m_port = port; }
    int Port() const { return m_port; }
    void SetAddress(const QHostAddress &address) { m_address = address; }
    void SetAllowList(const TOIAllowList &allow) { m_allow = allow; }
    // At most this many clients at once; idleSeconds 0 keeps silent clients.
    void SetLimits(int maxClients, int idleSeconds);
    // Listens on the port; false (and the reason logged by the caller) when it cannot.
    bool Activate();
    void Deactivate();
    bool Active() const;
    quint16 ListeningPort() const;
    QString ErrorString() const;
    int ClientCount() const { return int(m_clients.size()); }
    // The bytes received from clients and not yet handled, the sockets' buffers included.
    qint64 WaitingBytes() const;

    // Bytes for a client, sent after the running burst has ended (right away outside a burst).
    void Send(QTcpSocket *client, const QByteArray &bytes);
    // Bytes for every connected client at once; failed is called for each client that cannot take
    // them. Returns how many clients took them.
    int Broadcast(const QByteArray &bytes, const std::function<void(QTcpSocket *)> &failed);

    static QString PeerText(const QTcpSocket *client);
    // The client's address as it connected, also once it has gone (its lines may still be handled).
    QString PeerOf(const QTcpSocket *client) const;

    // Runs a burst now (tests); the server queues its own bursts.
    void RunBurst();

    // Drops the clients that sent nothing for the idle time-out (by the clock helpers); its
    // timer calls it.
    void DropIdleClients();
    QTimer *IdleTimer() const { return m_idle; }
    // Accepting waits for a free file descriptor; the resume timer tries again.
    bool AcceptPaused() const { return m_acceptPaused; }
    QTimer *ResumeTimer() const { return m_resume; }

    // A line for the log (refusals, drops, pauses).
    std::function<void(const QString &)> OnLog;

    // A client connected / had an error (code, event number: 2 receive, 4 disconnect, ...).
    std::function<void(QTcpSocket *)> OnClientConnect;
    std::function<void(QTcpSocket *, int code, int event)> OnClientError;
    std::function<void()> OnBurstBegin;
    // One complete line (Windows-1252 decoded); returns the reply, which is sent with a CR after
    // whatever the handler sent to this client itself.
    std::function<QString(QTcpSocket *, const QString &line)> OnLine;
    // A line that exceeded kMaxLineBytes. Its reply is "ERROR" when it holds a command word (as
    // HasCommandWord finds in its bytes; every line does without it), else the empty reply of a line
    // the engine does not know.
    std::function<void(QTcpSocket *, int bytes)> OnLineTooLong;
    std::function<bool(const QByteArray &)> HasCommandWord;
    // Ends the burst; false when its writes did not reach the disk: every line of the burst is then
    // answered "ERROR" in place of what it would have got, so that its sender sends it again.
    std::function<bool()> OnBurstEnd;

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray carry; // bytes after the last CR seen
        bool overlong = false; // discarding an overlong line up to its CR
        int overlongBytes = 0;
        bool overlongCommand = false; // a command word was seen in the discarded part
        QByteArray overlongTail; // its last bytes, where a word may go on into the next part
        QByteArray pendingOut; // output of the running burst
        int linesInBurst = 0;
        bool gone = false; // disconnected; kept until its complete lines are handled
        bool awaited = false; // answered in the last burst: its next line is expected soon
        QDateTime heard; // when it last sent something
        QString peer; // its address, kept for the lines handled after it went
    };
    void acceptClients();
    bool admit(QTcpSocket *socket);
    void pauseAccepting(int error);
    void resumeAccepting();
    int connectedClients() const;
    void log(const QString &text);
    // Closes a client at once (its unsent output and unhandled lines go with it).
    void dropClient(Client &c, const QString &why);
    // After bytes were queued for a client: drops it when it has too much unsent.
    bool keepsUp(Client &c);
    void clientsLeft(int count);
    void clientRead(QTcpSocket *socket);
    void dropOverlong(Client &c);
    // Reads on from clients whose waiting lines the last burst made room for.
    void readOn();
    void clientGone(QTcpSocket *socket);
    Client *find(QTcpSocket *socket);
    void scheduleBurst();
    void dropGoneClients();
    bool awaitedClientsReady() const;
    void postBurst();
    // Takes the next complete line of a client; false when none is complete. For a line that was
    // too long, `line` is its length and commandWord whether it held a command word.
    bool takeLine(Client &c, QByteArray &line, bool &tooLong, bool &commandWord);
    bool hasCommandWord(const QByteArray &bytes) const { return !HasCommandWord || HasCommandWord(bytes); }
    // Looks for a command word in a discarded part of an overlong line, joined to the part before.
    void scanOverlong(Client &c, const QByteArray &part);
    bool hasCompleteLine(const Client &c) const;

    QTcpServer *m_server;
    QSocketNotifier *m_acceptNotifier = nullptr;
    QHostAddress m_address = QHostAddress::Any;
    TOIAllowList m_allow;
    QSet<QString> m_refusedPeers; // logged once each
    int m_maxClients = kDefaultMaxClients;
    int m_idleSeconds = kDefaultIdleSeconds;
    int m_refusedAtLimit = 0; // since the limit was reached
    bool m_acceptPaused = false;
    int m_leftSinceTrim = 0;
    QTimer *m_idle;
    QTimer *m_resume;
    QTimer *m_trim;
    int m_port = KuvPort::kOpenInterface;
    std::vector<Client> m_clients;
    bool m_burstQueued = false; // a burst is posted to the event queue
    QTimer *m_coalesce; // the wait for the awaited clients
    bool m_inBurst = false;
    QByteArray *m_current = nullptr; // output of the line being handled
    QTcpSocket *m_currentSocket = nullptr;
};
