#pragma once
// The gateway's end of the link to the engine. The engine starts the gateway with "IP<port>",
// connects over TCP on the loopback address and drives it with command lines
// ("Command-OpenPort3", "Command-ClosePorts", "Command-GetHandles", "Command-Exit") and traffic
// lines (channel, comma, device command), each ended by a CR. Checked device lines go back to
// every connected client.
//
// TLinkServer listens on the loopback address only and takes a connection only from the gateway's
// own user: anyone else is closed without a word, and logged. It cuts what each client sends into
// lines and hands the lines of one read to its host together.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

class QTcpServer;
class QTcpSocket;

// The link port of an argument: "IP" (any case) followed by the port's digits; the default port otherwise.
int LinkPortFromArgument(const QString &argument);

// What a line from the engine asks. A command is whole and case-sensitive; "Command-OpenPort"
// takes a port number 1..portCount written plainly. Any other line is traffic.
struct TLinkLine {
    enum TKind { lkExit, lkOpenPort, lkClosePorts, lkGetHandles, lkTraffic };
    TKind kind = lkTraffic;
    int port = 0; // the port to open; 0 for "Command-OpenPort" with no such port, which is traffic
};
TLinkLine ParseLinkLine(const QByteArray &line, int portCount);

// A traffic line: the port before a comma among the first three characters and the device
// command after it; nothing for a line without such a comma.
struct TTrafficLine {
    int port = 0;
    QByteArray data;
};
std::optional<TTrafficLine> ParseTrafficLine(const QByteArray &line);
// A channel status query, which goes out without a log line: the port logs its answer only when
// it changes.
bool IsStatusQuery(const QByteArray &data);

// The cutting of one client's bytes into lines at CR. An empty line is none; a line longer than
// LineChars is dropped, with whatever of it still comes up to its CR.
class TLinkLineCutter {
public:
    // The longest line the link takes from the engine.
    static constexpr int LineChars = 1023;

    // The lines this read completes; *dropped tells whether a line went over the limit in it.
    QList<QByteArray> Cut(const QByteArray &bytes, bool *dropped);

private:
    QByteArray m_carry; // text after the last CR, waiting for the rest of its line
    bool m_discarding = false; // the rest of an over-long line is still arriving
};

// What the link server needs of the gateway.
class TLinkServerHost {
public:
    virtual ~TLinkServerHost() = default;
    // The lines of one read of one client, in their order.
    virtual void LinkLinesRead(const QList<QByteArray> &lines) = 0;
    virtual void LinkLog(const QString &message, const QString &category) = 0;
};

class TLinkServer : public QObject {
    Q_OBJECT
public:
    explicit TLinkServer(TLinkServerHost &host, QObject *parent = nullptr);
    ~TLinkServer() override;

    // Listens on the loopback address; logs the reason and answers false when it cannot.
    bool Listen(int port);
    bool Listening() const;
    QTcpServer *Server() const { return m_server; }
    // Sends a line, with its CR, to every connected client at once.
    void Send(const QByteArray &line);
    // Drops every client and stops listening; nothing reaches the host afterwards.
    void Close();

    // The user who owns the other end of a link connection (nothing when unknown); tests put
    // their own in place.
    std::function<std::optional<uid_t>(const QTcpSocket &client)> linkPeerUid;

private:
    void ClientConnected();
    bool AcceptClient(QTcpSocket *client);
    void ClientRead(QTcpSocket *client);
    void ClientError(int error);

    TLinkServerHost &m_host;
    QTcpServer *m_server;
    QHash<QTcpSocket *, TLinkLineCutter> m_clients;
};
