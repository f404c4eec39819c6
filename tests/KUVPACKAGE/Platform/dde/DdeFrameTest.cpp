/*
 * Tests the DDE link's byte framing and its peer checks. Encoded frames fed to a TDdeFrameReader
 * one byte at a time must come out whole, and malformed byte runs must be reported as Bad. Peer
 * uid checks on a Unix socket pair must accept only the current user.
 */
#include "dde/DdeLink.h"

#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray Frame(quint8 kind, quint32 id, bool flag, const QString &item, const QString &data)
{
    return EncodeDdeFrame({kind, id, flag, item, data});
}

// Writes v as four big-endian bytes, the layout these tests use for the frame's length prefix and
// text lengths; 1000 gives 00 00 03 E8.
QByteArray U32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

TEST(DdeFrames, AFrameFedByteByByteComesOutWhole)
{
    const QByteArray bytes =
        Frame(DdeFrameKind::Poke, 7, true, QStringLiteral("KuvmeldString"), QStringLiteral("line één\r\nline 2")) +
        Frame(DdeFrameKind::Execute, 8, false, {}, QStringLiteral("GiveUsedPorts"));
    TDdeFrameReader reader;
    QList<DdeFrame> frames;
    for (char c : bytes) {
        reader.Feed(QByteArray(1, c));
        DdeFrame f;
        TDdeFrameReader::Result r;
        // Next is drained after each byte, and the loop must then stop on Incomplete, never Bad,
        // so a partial frame is never taken for garbage.
        while ((r = reader.Next(f)) == TDdeFrameReader::Result::Frame)
            frames.append(f);
        ASSERT_EQ(r, TDdeFrameReader::Result::Incomplete);
    }
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].kind, DdeFrameKind::Poke);
    EXPECT_EQ(frames[0].id, 7u);
    EXPECT_TRUE(frames[0].flag);
    EXPECT_EQ(frames[0].item, QStringLiteral("KuvmeldString"));
    EXPECT_EQ(frames[0].data, QStringLiteral("line één\r\nline 2"));
    EXPECT_EQ(frames[1].kind, DdeFrameKind::Execute);
    EXPECT_FALSE(frames[1].flag);
    EXPECT_EQ(frames[1].data, QStringLiteral("GiveUsedPorts"));
    // No bytes may be left over once the second frame is read.
    EXPECT_EQ(reader.Pending(), 0);
}

struct BadCase {
    const char *what;
    QByteArray bytes;
};

TEST(DdeFrames, GarbageIsRecognisedAsSuch)
{
    const QByteArray good = Frame(DdeFrameKind::Request, 1, false, QStringLiteral("item"), QString());
    QByteArray unknownKind = good;
    // Byte 4 is the first after the length prefix; these tests treat it as the kind.
    unknownKind[4] = char(99);
    QByteArray textTooLong = good;
    textTooLong.replace(4 + 6, 4, U32(1000)); // the item claims more bytes than the frame holds
    // The prefix is rebuilt to cover the frame body plus the three appended bytes, so the frame is
    // complete but has extra bytes after its texts.
    QByteArray trailing = U32(quint32(good.size() - 4 + 3)) + good.mid(4) + "xyz";
    const BadCase cases[] = {
        {"length beyond the limit", U32(kDdeMaxFrameBytes + 1) + QByteArray(16, 'x')},
        {"length too short for a frame", U32(3) + "abc"},
        {"unknown kind", unknownKind},
        {"text longer than the frame", textTooLong},
        {"bytes after the texts", trailing},
        {"a line of text", QByteArray("[KUV RCVALARM 02,0001,01,A,1,x]\r\n")},
    };
    // A fresh reader per case keeps one case's Bad state from touching the next.
    for (const BadCase &c : cases) {
        TDdeFrameReader reader;
        reader.Feed(c.bytes);
        DdeFrame f;
        EXPECT_EQ(reader.Next(f), TDdeFrameReader::Result::Bad) << c.what;
    }
}

TEST(DdePeers, OnlyTheSameUserIsAccepted)
{
    // Only equal uids pass; uid 0 on either side is refused as well.
    EXPECT_TRUE(DdeAcceptsPeerUid(1000, 1000));
    EXPECT_FALSE(DdeAcceptsPeerUid(1001, 1000));
    EXPECT_FALSE(DdeAcceptsPeerUid(0, 1000)) << "not even the administrator's programs";
    EXPECT_FALSE(DdeAcceptsPeerUid(1000, 0));
}

TEST(DdePeers, ThePeerUidOfALocalSocketIsRead)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::optional<uid_t> uid = DdePeerUid(fds[0]);
    ASSERT_TRUE(uid.has_value());
    EXPECT_EQ(*uid, ::getuid());
    EXPECT_TRUE(DdePeerIsSameUser(fds[1]));
    ::close(fds[0]);
    ::close(fds[1]);
    // After the descriptors are closed, -1 yields neither a uid nor acceptance.
    EXPECT_FALSE(DdePeerUid(-1).has_value());
    EXPECT_FALSE(DdePeerIsSameUser(-1));
}

} // namespace
