// The pseudo-terminal pair that stands in for a serial device.
#include "PtyPair.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(PtyPair, BytesCrossRawBothWaysAndClosingTheMasterHangsUpTheSlave)
{
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
    const int slave = ::open(QFile::encodeName(pty.SlavePath()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(::write(slave, "a\r\n", 3), 3);
    EXPECT_EQ(pty.ReadUntil([](const QByteArray &b) { return b.size() >= 3; }), QByteArray("a\r\n")); // no CR/LF change
    ASSERT_TRUE(pty.Write("b\r"));
    char buffer[8] = {};
    // Exactly two bytes arrive at the slave, so the master's write passed through unchanged.
    EXPECT_EQ(::read(slave, buffer, sizeof buffer), 2);
    EXPECT_EQ(QByteArray(buffer, 2), QByteArray("b\r"));
    EXPECT_TRUE(pty.ReadAvailable().isEmpty()); // no echo
    pty.CloseMaster();
    // Once the master is closed, a read on the slave returns end of file or an error instead of
    // blocking.
    EXPECT_LE(::read(slave, buffer, sizeof buffer), 0);
    ::close(slave);
}
