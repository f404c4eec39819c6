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

#include "KuvPorts.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QTcpServer;
class QTimer;
class QTcpSocket;

class TOIServerSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLineBytes = 4096;
    static constexpr int kLinesPerClientPerBurst = 32;
    static constexpr int kCoalesceMs = 2;

    explicit TOIServerSocket(QObject *parent = nullptr);
    ~TOIServerSocket() override;

    void SetPort(int port) { m_port = port; }
    int Port() const { return m_port; }
    void SetAddress(const QHostAddress &address) { m_address = address; }
    // Listens on the port; false (and the reason logged by the caller) when it cannot.
    bool Activate();
    void Deactivate();
    bool Active() const;
    quint16 ListeningPort() const;
    QString ErrorString() const;
    int ClientCount() const { return int(m_clients.size()); }

    // Bytes for a client, sent after the running burst has ended (right away outside a burst).
    void Send(QTcpSocket *client, const QByteArray &bytes);
    // Bytes for every connected client at once; failed is called for each client that cannot take
    // them. Returns how many clients took them.
    int Broadcast(const QByteArray &bytes, const std::function<void(QTcpSocket *)> &failed);

    static QString PeerText(const QTcpSocket *client);

    // Runs a burst now (tests); the server queues its own bursts.
    void RunBurst();

    // A client connected / had an error (code, event number: 2 receive, 4 disconnect, ...).
    std::function<void(QTcpSocket *)> OnClientConnect;
    std::function<void(QTcpSocket *, int code, int event)> OnClientError;
    std::function<void()> OnBurstBegin;
    // One complete line (Windows-1252 decoded); returns the reply, which is sent with a CR after
    // whatever the handler sent to this client itself.
    std::function<QString(QTcpSocket *, const QString &line)> OnLine;
    // A line that exceeded kMaxLineBytes (the reply is "ERROR").
    std::function<void(QTcpSocket *, int bytes)> OnLineTooLong;
    // Ends the burst; false when its writes did not reach the disk: every line of the burst is then
    // answered "NAK" in place of what it would have got.
    std::function<bool()> OnBurstEnd;

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        QByteArray carry; // bytes after the last CR seen
        bool overlong = false; // discarding an overlong line up to its CR
        int overlongBytes = 0;
        QByteArray pendingOut; // output of the running burst
        int linesInBurst = 0;
        bool gone = false; // disconnected; kept until its complete lines are handled
        bool awaited = false; // answered in the last burst: its next line is expected soon
    };
    void acceptClients();
    void clientRead(QTcpSocket *socket);
    void clientGone(QTcpSocket *socket);
    Client *find(QTcpSocket *socket);
    void scheduleBurst();
    void dropGoneClients();
    bool awaitedClientsReady() const;
    void postBurst();
    // Takes the next complete line of a client; false when none is complete.
    bool takeLine(Client &c, QByteArray &line, bool &tooLong);
    bool hasCompleteLine(const Client &c) const;

    QTcpServer *m_server;
    QHostAddress m_address = QHostAddress::Any;
    int m_port = KuvPort::kOpenInterface;
    std::vector<Client> m_clients;
    bool m_burstQueued = false; // a burst is posted to the event queue
    QTimer *m_coalesce; // the wait for the awaited clients
    bool m_inBurst = false;
    QByteArray *m_current = nullptr; // output of the line being handled
    QTcpSocket *m_currentSocket = nullptr;
};
