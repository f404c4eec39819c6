// The owner of a loopback peer from the kernel's TCP tables: the rows as the kernel prints them,
// the matching of both ends, and a real connection of this process.
#include "TcpPeerOwner.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <bit>
#include <unistd.h>

namespace {

// Rows as a little-endian machine prints them (the address words are in its own byte order).
const char kHeading[] = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
                        "inode";
// The address words are printed in host byte order, so 0100007F is 127.0.0.1. The ports are in
// plain hex: A0F2 is 41202 and 1FB3 is 8115. The uid column is 1000.
const char kV4Row[] = "   3: 0100007F:A0F2 0100007F:1FB3 01 00000000:00000000 00:00000000 00000000  1000        0 "
                      "812345 1 0000000000000000 20 4 30 10 -1";
// A v6 address is four 32-bit words, each in host order, so the last word 01000000 gives ::1.
const char kV6LoopbackRow[] =
    "   0: 00000000000000000000000001000000:C350 00000000000000000000000001000000:1FB3 01 "
    "00000000:00000000 00:00000000 00000000    33        0 99 1 0000000000000000 20 4 1 10 -1";
const char kV6MappedRow[] =
    "   1: 0000000000000000FFFF00000100007F:A0F2 0000000000000000FFFF00000100007F:1FB3 01 "
    "00000000:00000000 00:00000000 00000000   65534        0 98 1 0000000000000000 20 4 1 10 -1";

// The defaults let a refused row give only a name, a line and false.
struct ParseCase {
    const char *name;
    const char *line;
    bool parses;
    const char *local = "";
    int localPort = 0;
    const char *remote = "";
    int remotePort = 0;
    int state = 0;
    uid_t uid = 0;
};

TEST(TcpPeerOwner, RowsOfBothTablesAreReadAndOthersRefused)
{
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the rows below are those of a little-endian machine";
    const ParseCase cases[] = {
        {"v4", kV4Row, true, "127.0.0.1", 0xA0F2, "127.0.0.1", 0x1FB3, 1, 1000},
        {"v6 loopback", kV6LoopbackRow, true, "::1", 0xC350, "::1", 0x1FB3, 1, 33},
        {"v4 mapped into v6", kV6MappedRow, true, "127.0.0.1", 0xA0F2, "127.0.0.1", 0x1FB3, 1, 65534},
        {"listening", "   0: 00000000:1FB3 00000000:0000 0A 00000000:00000000 00:00000000 00000000  0  0 54 1", true,
         "0.0.0.0", 0x1FB3, "0.0.0.0", 0, 0x0A, 0},
        {"heading", kHeading, false},
        {"empty", "", false},
        {"cut short", "   3: 0100007F:A0F2 0100007F:1FB3 01 00000000:00000000 00:00000000", false},
        {"address of 7 digits", "   3: 100007F:A0F2 0100007F:1FB3 01 00000000:00000000 00:00000000 00000000 1000",
         false},
        {"port beyond 16 bits", "   3: 0100007F:1A0F2 0100007F:1FB3 01 00000000:00000000 00:00000000 00000000 1000",
         false},
        {"no port", "   3: 0100007F 0100007F:1FB3 01 00000000:00000000 00:00000000 00000000 1000", false},
        {"uid not a number", "   3: 0100007F:A0F2 0100007F:1FB3 01 00000000:00000000 00:00000000 00000000 root", false},
        {"not hexadecimal", "   3: 0100007G:A0F2 0100007F:1FB3 01 00000000:00000000 00:00000000 00000000 1000", false},
    };
    for (const ParseCase &c : cases) {
        const std::optional<TTcpTableRow> row = ParseTcpTableLine(c.line);
        ASSERT_EQ(row.has_value(), c.parses) << c.name;
        if (!row)
            continue;
        // Addresses are compared as QHostAddress, so the textual form of the expected value does
        // not matter.
        EXPECT_EQ(row->localAddress, QHostAddress(QString::fromLatin1(c.local))) << c.name;
        EXPECT_EQ(row->localPort, c.localPort) << c.name;
        EXPECT_EQ(row->remoteAddress, QHostAddress(QString::fromLatin1(c.remote))) << c.name;
        EXPECT_EQ(row->remotePort, c.remotePort) << c.name;
        EXPECT_EQ(row->state, c.state) << c.name;
        EXPECT_EQ(row->uid, c.uid) << c.name;
    }
}

struct MatchCase {
    const char *name;
    const char *peer;
    int peerPort;
    const char *self;
    int selfPort;
    std::optional<uid_t> uid;
};

TEST(TcpPeerOwner, ThePeersRowIsTheOneWithItsEndLocalAndOursRemote)
{
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the rows below are those of a little-endian machine";
    // Our own accepted socket: the same two ends the other way round, owned by us.
    const QByteArray ours = "   4: 0100007F:1FB3 0100007F:A0F2 01 00000000:00000000 00:00000000 00000000     0  0 7 1";
    // The same ends, lingering after an earlier connection closed: owned by nobody now.
    const QByteArray lingering =
        "   5: 0100007F:C350 0100007F:1FB3 06 00000000:00000000 03:00000000 00000000     0  0 0 3";
    // The heading appears twice, as when the v4 and v6 tables are read one after the other.
    // Heading lines must be skipped, not end the search.
    const QByteArray tables = QByteArray(kHeading) + '\n' + ours + '\n' + kV4Row + '\n' + lingering + '\n' + kHeading +
        '\n' + kV6LoopbackRow + '\n';
    // A row matches when the peer is its local end and our side is its remote end. Swapping the
    // ends therefore finds our own socket, with uid 0. The lingering row, in state 06 with inode
    // 0, yields no owner even though its ends match.
    const MatchCase cases[] = {
        {"v4 peer", "127.0.0.1", 0xA0F2, "127.0.0.1", 0x1FB3, 1000},
        {"v4 peer seen as mapped", "::ffff:127.0.0.1", 0xA0F2, "::ffff:127.0.0.1", 0x1FB3, 1000},
        {"v6 peer", "::1", 0xC350, "::1", 0x1FB3, 33},
        {"seen from the other end: our own socket", "127.0.0.1", 0x1FB3, "127.0.0.1", 0xA0F2, 0},
        {"another port of ours", "127.0.0.1", 0xA0F2, "127.0.0.1", 0x1FB4, std::nullopt},
        {"another peer port", "127.0.0.1", 0xA0F3, "127.0.0.1", 0x1FB3, std::nullopt},
        {"another peer address", "127.0.0.2", 0xA0F2, "127.0.0.1", 0x1FB3, std::nullopt},
        {"a lingering closed socket has no owner", "127.0.0.1", 0xC350, "127.0.0.1", 0x1FB3, std::nullopt},
    };
    for (const MatchCase &c : cases)
        EXPECT_EQ(TcpPeerUidIn(tables, QHostAddress(QString::fromLatin1(c.peer)), quint16(c.peerPort),
                               QHostAddress(QString::fromLatin1(c.self)), quint16(c.selfPort)),
                  c.uid)
            << c.name;
}

TEST(TcpPeerOwner, AConnectionOfThisProcessIsOwnedByItsUser)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(server.waitForNewConnection(5000));
    QTcpSocket *accepted = server.nextPendingConnection();
    ASSERT_NE(accepted, nullptr);
    // With the default tables this reads the kernel's own. Both ends belong to this process, so
    // the owner must be its effective uid.
    EXPECT_EQ(
        TcpPeerUid(accepted->peerAddress(), accepted->peerPort(), accepted->localAddress(), accepted->localPort()),
        ::geteuid());
    // Without the tables nobody can be told.
    EXPECT_EQ(TcpPeerUid(accepted->peerAddress(), accepted->peerPort(), accepted->localAddress(), accepted->localPort(),
                         {QStringLiteral("/nonexistent/tcp")}),
              std::nullopt);
}

} // namespace
