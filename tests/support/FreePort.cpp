#include "FreePort.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ports the system gives to outgoing connections. A port from this range that is free now can be
// taken a moment later by any test's client socket, and the server meant for it then fails to listen;
// so test ports are drawn from below it.
EphemeralRange SystemEphemeralRange()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    EphemeralRange r{32768, 60999};
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QList<QByteArray> parts = f.readAll().simplified().split(' ');
    bool okLow = false;
    bool okHigh = false;
    const int low = parts.value(0).toInt(&okLow);
    const int high = parts.value(1).toInt(&okHigh);
    if (okLow && okHigh && low > 0 && high >= low && high < 65536)
        r = {quint16(low), quint16(high)};
    return r;
}

bool CanListen(quint16 port)
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, port);
}

quint16 SystemChosenPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

} // namespace

EphemeralRange EphemeralPorts()
{
    static const EphemeralRange range = SystemEphemeralRange();
    return range;
}

quint16 FreePort()
{
    // A port is handed out once per process: a test may ask for several before any is listened on.
    static QSet<quint16> given;
    constexpr int lowest = 10000;
    const int highest = int(EphemeralPorts().low) - 1;
    if (highest - lowest >= 1000) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            const auto port = quint16(QRandomGenerator::system()->bounded(lowest, highest + 1));
            if (given.contains(port) || !CanListen(port))
                continue;
            given.insert(port);
            return port;
        }
    }
    // A system whose outgoing range leaves no room below it: the system's own choice is the best left.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const quint16 port = SystemChosenPort();
        if (port != 0 && !given.contains(port)) {
            given.insert(port);
            return port;
        }
    }
    return 0;
}

int ConnectLoopbackSocket(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}
