/*
 * Finds the user id that owns the far end of a local TCP connection by scanning the kernel's
 * socket tables as text. TcpPeerUid joins the table files it can read. TcpPeerUidIn splits that
 * text into lines, and ParseTcpTableLine turns each line into a row through ParseEndpoint. The
 * first row not in TIME_WAIT whose local end is the peer and whose remote end is us gives the uid.
 * Both sides are compared after IPv4-mapped IPv6 addresses are reduced to IPv4, so a connection
 * matches whichever table lists it.
 */
#include "TcpPeerOwner.h"

#include <QFile>

#include <cstring>

namespace {

// Columns of a row: "sl", local address:port, remote address:port, state, queues, timer,
// retransmits, uid, ...
constexpr int kLocalColumn = 1;
constexpr int kRemoteColumn = 2;
constexpr int kStateColumn = 3;
constexpr int kUidColumn = 7;

bool ParseHex32(const QByteArray &text, quint32 &value)
{
    bool ok = false;
    value = text.toUInt(&ok, 16);
    // The length check rejects fields that toUInt would accept but that are shorter or longer than
    // eight digits; for example "7F" parses but fails here.
    return ok && text.size() == 8;
}

// "0100007F:1F90" -> 127.0.0.1 and 8080 (on a little-endian machine).
bool ParseEndpoint(const QByteArray &text, QHostAddress &address, quint16 &port)
{
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArray hex = text.left(colon);
    bool ok = false;
    const uint portValue = text.mid(colon + 1).toUInt(&ok, 16);
    // Eight hex digits are an IPv4 address and 32 are an IPv6 one; a port above 0xFFFF is
    // rejected.
    if (!ok || portValue > 0xFFFF || (hex.size() != 8 && hex.size() != 32))
        return false;
    // Each word holds the address's bytes in memory order.
    Q_IPV6ADDR bytes{};
    const int words = int(hex.size() / 8);
    for (int w = 0; w < words; ++w) {
        quint32 word = 0;
        if (!ParseHex32(hex.mid(w * 8, 8), word))
            return false;
        // memcpy stores each word in the machine's byte order, which restores the address bytes:
        // on little-endian, 0x0100007F becomes the bytes 7F 00 00 01.
        std::memcpy(bytes.c + w * 4, &word, 4);
    }
    if (words == 1) {
        // The four bytes are put together most significant first, so 7F 00 00 01 gives 127.0.0.1.
        address.setAddress(quint32(bytes.c[0]) << 24 | quint32(bytes.c[1]) << 16 | quint32(bytes.c[2]) << 8 |
                           quint32(bytes.c[3]));
    } else {
        address.setAddress(bytes);
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        if (mapped)
            address.setAddress(v4);
    }
    port = quint16(portValue);
    return true;
}

QHostAddress Plain(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    // The same reduction is applied to caller-supplied addresses, so the mapped and plain forms of
    // one address compare equal.
    return mapped ? QHostAddress(v4) : address;
}

} // namespace

std::optional<TTcpTableRow> ParseTcpTableLine(const QByteArray &line)
{
    const QList<QByteArray> columns = line.simplified().split(' ');
    // The first column, the slot number, ends in a colon. The heading's "sl" does not, so the
    // heading is skipped, as are blank and short lines.
    if (columns.size() <= kUidColumn || !columns.first().endsWith(':'))
        return std::nullopt;
    TTcpTableRow row;
    if (!ParseEndpoint(columns[kLocalColumn], row.localAddress, row.localPort) ||
        !ParseEndpoint(columns[kRemoteColumn], row.remoteAddress, row.remotePort))
        return std::nullopt;
    bool stateOk = false, uidOk = false;
    // The state column is hexadecimal and the uid column is decimal.
    row.state = int(columns[kStateColumn].toUInt(&stateOk, 16));
    row.uid = uid_t(columns[kUidColumn].toUInt(&uidOk, 10));
    if (!stateOk || !uidOk)
        return std::nullopt;
    return row;
}

std::optional<uid_t> TcpPeerUidIn(const QByteArray &tables, const QHostAddress &peer, quint16 peerPort,
                                  const QHostAddress &self, quint16 selfPort)
{
    const QHostAddress peerPlain = Plain(peer);
    const QHostAddress selfPlain = Plain(self);
    for (const QByteArray &line : tables.split('\n')) {
        const std::optional<TTcpTableRow> row = ParseTcpTableLine(line);
        // Lingering TIME_WAIT rows are skipped, so only a live socket with these endpoints can
        // answer.
        if (!row || row->state == TTcpTableRow::TimeWait)
            continue;
        if (row->localPort == peerPort && row->remotePort == selfPort && row->localAddress == peerPlain &&
            row->remoteAddress == selfPlain)
            return row->uid;
    }
    return std::nullopt;
}

std::optional<uid_t> TcpPeerUid(const QHostAddress &peer, quint16 peerPort, const QHostAddress &self, quint16 selfPort,
                                const QStringList &tableFiles)
{
    QByteArray tables;
    for (const QString &name : tableFiles) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            tables += file.readAll() + '\n';
    }
    return TcpPeerUidIn(tables, peer, peerPort, self, selfPort);
}
