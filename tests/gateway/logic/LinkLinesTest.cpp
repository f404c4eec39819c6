// What the link server makes of the engine's bytes without a socket: lines cut at CR over reads,
// over-long lines dropped whole, command lines told from traffic lines, and the link port taken
// from the program's argument.
#include "LinkServer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct CutCase {
    const char *name;
    QList<QByteArray> reads;
    QList<QByteArray> lines; // every line the reads complete, in order
    int drops; // reads that dropped a line
};

TEST(LinkLines, ReadsAreCutIntoLinesAtCarriageReturns)
{
    // The cases show that a line longer than LineChars is kept when its CR arrives in the same
    // read. Only a partial line that grows past LineChars without a CR is dropped, together with
    // everything up to its next CR, and that is reported on one read only.
    const QByteArray limit(TLinkLineCutter::LineChars, 'x');
    const CutCase cases[] = {
        {"one line", {"1,abc\r"}, {"1,abc"}, 0},
        {"several in one read", {"Command-OpenPort1\r1,abc\r"}, {"Command-OpenPort1", "1,abc"}, 0},
        {"a line over reads", {"1,a", "b", "c\r2", ",xyz\r"}, {"1,abc", "2,xyz"}, 0},
        {"empty lines are none", {"\r\r1,a\r\r"}, {"1,a"}, 0},
        {"a LF stays in the line", {"1,a\n\r"}, {"1,a\n"}, 0},
        {"no CR yet", {"1,abc"}, {}, 0},
        {"exactly the limit waits", {limit}, {}, 0},
        {"exactly the limit goes", {limit + "\r"}, {limit}, 0},
        {"over the limit is dropped with its rest", {limit + "y", "zzz\r1,ok\r"}, {"1,ok"}, 1},
        {"a long rest is dropped once", {limit + "y", QByteArray(3000, 'y'), "\r1,ok\r"}, {"1,ok"}, 1},
        {"over the limit in one read", {"1,a\r" + limit + "yy\r2,b\r"}, {"1,a", limit + "yy", "2,b"}, 0},
    };
    // Each case gets a fresh cutter, so a partial line left over from one case cannot run into the
    // next.
    for (const CutCase &c : cases) {
        TLinkLineCutter cutter;
        QList<QByteArray> lines;
        int drops = 0;
        for (const QByteArray &read : c.reads) {
            // Cut sets the flag through the pointer. Resetting it for every read lets drops count
            // reads that dropped something, not lines dropped.
            bool dropped = false;
            // Cut returns only the lines this read completed; any bytes after the last CR stay
            // inside the cutter for the next read.
            lines += cutter.Cut(read, &dropped);
            drops += dropped ? 1 : 0;
        }
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(drops, c.drops) << c.name;
    }
}

struct CommandCase {
    QByteArray line;
    TLinkLine::TKind kind;
    int port;
};

// An exact, case-sensitive match decides the kind. The cases show that for OpenPort the kind
// survives a bad number while the port becomes 0: 0, a leading zero, a trailing space and 11 all
// give port 0. Exit with a trailing space, by contrast, is traffic.
TEST(LinkLines, CommandLinesAreWholeAndCaseSensitive)
{
    const CommandCase cases[] = {
        {"Command-Exit", TLinkLine::lkExit, 0},
        {"Command-Exit ", TLinkLine::lkTraffic, 0},
        {"command-exit", TLinkLine::lkTraffic, 0},
        {"Command-ClosePorts", TLinkLine::lkClosePorts, 0},
        {"Command-GetHandles", TLinkLine::lkGetHandles, 0},
        {"Command-GetHandles2", TLinkLine::lkTraffic, 0},
        {"Command-OpenPort3", TLinkLine::lkOpenPort, 3},
        {"Command-OpenPort10", TLinkLine::lkOpenPort, 10},
        {"Command-OpenPort11", TLinkLine::lkOpenPort, 0},
        {"Command-OpenPort0", TLinkLine::lkOpenPort, 0},
        {"Command-OpenPort03", TLinkLine::lkOpenPort, 0},
        {"Command-OpenPort", TLinkLine::lkOpenPort, 0},
        {"Command-OpenPort3 ", TLinkLine::lkOpenPort, 0},
        {"command-openport4", TLinkLine::lkTraffic, 0},
        {"1,QX", TLinkLine::lkTraffic, 0},
    };
    for (const CommandCase &c : cases) {
        // The second argument is the highest port accepted: with 10, "Command-OpenPort10" gives 10
        // and "Command-OpenPort11" gives 0.
        const TLinkLine asked = ParseLinkLine(c.line, 10);
        EXPECT_EQ(asked.kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(asked.port, c.port) << c.line.toStdString();
    }
}

struct TrafficCase {
    QByteArray line;
    std::optional<int> port; // nothing: no traffic line
    QByteArray data;
};

// For "123,late" the comma sits at index 3, so the line is no traffic. Before the comma, an empty
// port gives 0 and one that is not a number gives -1, and both still yield their data.
TEST(LinkLines, ATrafficLineHasItsCommaAmongTheFirstThreeCharacters)
{
    const TrafficCase cases[] = {
        {"1,abc", 1, "abc"},
        {"10,QX PROG 1,2,3", 10, "QX PROG 1,2,3"},
        {"99,x", 99, "x"},
        {"1,", 1, ""},
        {"123,late", std::nullopt, ""},
        {"no comma", std::nullopt, ""},
        {",empty", 0, "empty"}, // no digits: port 0, which has no window
        {"x,bad", -1, "bad"}, // not a number: no port either
    };
    for (const TrafficCase &c : cases) {
        const std::optional<TTrafficLine> traffic = ParseTrafficLine(c.line);
        // This is an ASSERT, so a mismatch stops the case before *c.port is read on an empty
        // optional.
        ASSERT_EQ(traffic.has_value(), c.port.has_value()) << c.line.toStdString();
        if (!traffic)
            continue;
        EXPECT_EQ(traffic->port, *c.port) << c.line.toStdString();
        EXPECT_EQ(traffic->data, c.data) << c.line.toStdString();
    }
}

// The four kinds listed are found anywhere in the data, but only in upper case and only with a
// kind after "QX CHSTAT".
TEST(LinkLines, StatusQueriesAreKnownWhereverTheyStand)
{
    for (const QByteArray data : {"QX CHSTAT TL", "QX CHSTAT P", "QX CHSTAT LB", "QX CHSTAT BF", "x QX CHSTAT P y"})
        EXPECT_TRUE(IsStatusQuery(data)) << data.toStdString();
    for (const QByteArray data : {"QX CHSTAT", "qx chstat p", "QX STATUS", ""})
        EXPECT_FALSE(IsStatusQuery(data)) << data.toStdString();
}

struct PortArgumentCase {
    const char *argument;
    int port;
};

// The prefix is matched in any case. Digits must run to the end and give 1 to 65535; anything
// else, including an empty argument, falls back to 8131.
TEST(LinkPortArgument, IpAndTheDigits)
{
    const PortArgumentCase cases[] = {
        {"IP8131", 8131},    {"ip9000", 9000}, {"Ip40000", 40000}, {"IP65535", 65535}, {"IP65536", 8131},
        {"IP8131xyz", 8131}, {"IP81x1", 8131}, {"IP", 8131},       {"XP8000", 8131},   {"IP0", 8131},
        {"", 8131},          {"/D", 8131},     {"IP123", 123},
    };
    for (const PortArgumentCase &c : cases)
        EXPECT_EQ(LinkPortFromArgument(QString::fromLatin1(c.argument)), c.port) << c.argument;
}

} // namespace
