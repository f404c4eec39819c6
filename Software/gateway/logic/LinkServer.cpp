#include "LinkServer.h"

#include "ConvInt.h"
#include "KuvPorts.h"
#include "TcpPeerOwner.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace {

const QByteArray kExit = QByteArrayLiteral("Command-Exit");
const QByteArray kOpenPort = QByteArrayLiteral("Command-OpenPort");
const QByteArray kClosePorts = QByteArrayLiteral("Command-ClosePorts");
const QByteArray kGetHandles = QByteArrayLiteral("Command-GetHandles");

const QByteArray kStatusQueries[] = {"QX CHSTAT P", "QX CHSTAT TL", "QX CHSTAT LB", "QX CHSTAT BF"};

} // namespace

int LinkPortFromArgument(const QString &argument)
{
    constexpr int defaultPort = KuvPort::kGatewayLink;
    if (argument.size() < 3 || argument.left(2).compare(QLatin1String("IP"), Qt::CaseInsensitive) != 0)
        return defaultPort;
    // Ports above 9999 (every port the system hands out on request) need five digits; a number
    // followed by other text is read as the four digits of old.
    const QString digits = argument.mid(2);
    const int whole = digits.size() <= 5 ? ConvertToInt(digits) : -1;
    if (whole >= 0)
        return whole >= 1 && whole <= 65535 ? whole : defaultPort;
    const int four = ConvertToInt(digits.left(4));
    return digits.size() > 4 && four >= 1 ? four : defaultPort;
}

TLinkLine ParseLinkLine(const QByteArray &line, int portCount)
{
    if (line == kExit)
        return {TLinkLine::lkExit};
    if (line.startsWith(kOpenPort)) {
        const QByteArray number = line.mid(kOpenPort.size());
        const int n = ConvertToInt(QString::fromLatin1(number));
        const bool plain = !number.isEmpty() && n >= 1 && n <= portCount && QByteArray::number(n) == number;
        return {TLinkLine::lkOpenPort, plain ? n : 0};
    }
    if (line == kClosePorts)
        return {TLinkLine::lkClosePorts};
    if (line == kGetHandles)
        return {TLinkLine::lkGetHandles};
    return {TLinkLine::lkTraffic};
}

std::optional<TTrafficLine> ParseTrafficLine(const QByteArray &line)
{
    const qsizetype comma = line.indexOf(',');
    if (comma < 0 || comma > 2)
        return std::nullopt;
    return TTrafficLine{ConvertToInt(QString::fromLatin1(line.left(comma))), line.mid(comma + 1)};
}

bool IsStatusQuery(const QByteArray &data)
{
    for (const QByteArray &query : kStatusQueries)
        if (data.contains(query))
            return true;
    return false;
}

QList<QByteArray> TLinkLineCutter::Cut(const QByteArray &bytes, bool *dropped)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype cr = bytes.indexOf('\r'); cr >= 0; cr = bytes.indexOf('\r', start)) {
        QByteArray piece = m_carry + bytes.mid(start, cr - start);
        m_carry.clear();
        start = cr + 1;
        if (m_discarding)
            m_discarding = false; // the end of the dropped line
        else if (!piece.isEmpty())
            lines.append(piece);
    }
    if (!m_discarding)
        m_carry += bytes.mid(start);
    *dropped = m_carry.size() > LineChars;
    if (*dropped) {
        m_carry.clear();
        m_discarding = true;
    }
    return lines;
}

TLinkServer::TLinkServer(TLinkServerHost &host, QObject *parent)
    : QObject(parent), m_host(host), m_server(new QTcpServer(this))
{
    linkPeerUid = [](const QTcpSocket &client) {
        return TcpPeerUid(client.peerAddress(), client.peerPort(), client.localAddress(), client.localPort());
    };
    connect(m_server, &QTcpServer::newConnection, this, &TLinkServer::ClientConnected);
}

TLinkServer::~TLinkServer() { Close(); }

bool TLinkServer::Listen(int port)
{
    // The engine always connects from this machine; nobody else may drive the serial lines.
    if (m_server->listen(QHostAddress::LocalHost, quint16(port)))
        return true;
    m_host.LinkLog(QStringLiteral("Socket error: ") + m_server->errorString(), QStringLiteral("ip"));
    return false;
}

bool TLinkServer::Listening() const { return m_server->isListening(); }

void TLinkServer::Close()
{
    // The client sockets are the server's children and would report their end to a host that
    // is going.
    const QList<QTcpSocket *> clients = m_clients.keys();
    m_clients.clear();
    for (QTcpSocket *client : clients) {
        client->disconnect(this);
        delete client;
    }
    m_server->close();
}

void TLinkServer::ClientConnected()
{
    while (QTcpSocket *client = m_server->nextPendingConnection()) {
        if (!AcceptClient(client))
            continue;
        // Lines are short and each one is awaited: no waiting to fill a segment.
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_clients.insert(client, TLinkLineCutter());
        connect(client, &QTcpSocket::readyRead, this, [this, client] { ClientRead(client); });
        connect(client, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError e) { ClientError(int(e)); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            m_clients.remove(client);
            client->deleteLater();
        });
    }
}

bool TLinkServer::AcceptClient(QTcpSocket *client)
{
    // The link drives the serial lines and ends the gateway: only the engine, which runs as the
    // gateway's own user, may have it. Anyone else gets no reply at all.
    const std::optional<uid_t> uid = linkPeerUid(*client);
    if (uid && *uid == ::geteuid())
        return true;
    m_host.LinkLog(QStringLiteral("Link refused: %1:%2, user %3")
                       .arg(client->peerAddress().toString())
                       .arg(client->peerPort())
                       .arg(uid ? QString::number(*uid) : QStringLiteral("unknown")),
                   QStringLiteral("ip"));
    client->abort();
    client->deleteLater();
    return false;
}

void TLinkServer::ClientRead(QTcpSocket *client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end())
        return; // a client on its way out
    bool dropped = false;
    const QList<QByteArray> lines = found.value().Cut(client->readAll(), &dropped);
    if (dropped)
        m_host.LinkLog(
            QStringLiteral("Line from kuvmeld longer than %1 characters dropped").arg(TLinkLineCutter::LineChars),
            QStringLiteral("ip"));
    // Handed over after the cutting: a line may open or close ports and clients.
    m_host.LinkLinesRead(lines);
}

void TLinkServer::ClientError(int error)
{
    // The engine closing its end is the normal end of a connection, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    m_host.LinkLog(QStringLiteral("Socket error: ") + QString::number(error), QStringLiteral("ip"));
}

void TLinkServer::Send(const QByteArray &line)
{
    const QByteArray bytes = line + '\r';
    const QList<QTcpSocket *> clients = m_clients.keys();
    for (QTcpSocket *client : clients) {
        if (client->state() != QAbstractSocket::ConnectedState || client->write(bytes) != bytes.size())
            m_host.LinkLog(QStringLiteral("Error sending data to kuvmeld"), QString());
        else
            client->flush(); // now, not after the rest of this event-loop pass: the engine waits for it
    }
}
