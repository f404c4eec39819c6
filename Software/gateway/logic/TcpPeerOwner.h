#pragma once
// Who owns the other end of a TCP connection on this machine. A loopback peer's socket is listed
// in the kernel's tables "/proc/net/tcp" and "/proc/net/tcp6" with its user id: its row has the
// peer's address and port as its local end and ours as its remote end.
//
// Addresses in those tables are the raw bytes of the address printed as 32-bit words in the
// machine's own byte order; ports are hexadecimal numbers.

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

#include <optional>
#include <sys/types.h>

struct TTcpTableRow {
    static constexpr int TimeWait = 6; // a closed socket lingering, owned by nobody any more

    QHostAddress localAddress;
    quint16 localPort = 0;
    QHostAddress remoteAddress;
    quint16 remotePort = 0;
    int state = 0;
    uid_t uid = 0;
};

// One line of either table; nothing for the heading and anything that is not a row.
// IPv4 addresses mapped into IPv6 come out as IPv4.
std::optional<TTcpTableRow> ParseTcpTableLine(const QByteArray &line);

// The owner of the socket whose local end is peer:peerPort and whose remote end is
// self:selfPort, found in the tables' text; nothing when no live socket matches.
std::optional<uid_t> TcpPeerUidIn(const QByteArray &tables, const QHostAddress &peer, quint16 peerPort,
                                  const QHostAddress &self, quint16 selfPort);

// The same, read from the kernel's tables now.
std::optional<uid_t> TcpPeerUid(const QHostAddress &peer, quint16 peerPort, const QHostAddress &self, quint16 selfPort,
                                const QStringList &tableFiles = {QStringLiteral("/proc/net/tcp"),
                                                                 QStringLiteral("/proc/net/tcp6")});
