// The serial unit's one line buffer: a line is handed out with its CR once it is complete, a
// part of a line waits for the rest, and 100 characters without a CR are thrown away.
#include "Dcomm2.h"

#include <gtest/gtest.h>

namespace {

constexpr int kPort = 2;

TEST(Dcomm2, LinesAreCutAtCr)
{
    TDcomm2 comm;
    QByteArray written;
    comm.Attach(kPort, [&](const QByteArray &bytes) { written += bytes; });
    EXPECT_TRUE(comm.IsOpen(kPort));
    EXPECT_FALSE(comm.IsOpen(kPort + 1));
    EXPECT_TRUE(comm.WriteComString(kPort, "$012\r"));
    EXPECT_FALSE(comm.WriteComString(kPort + 1, "$012\r"));
    EXPECT_EQ(written, QByteArray("$012\r"));

    const struct {
        const char *delivered;
        const char *line;
    } steps[] = {
        {"", ""},
        {"!01", ""}, // the rest is still to come
        {"40\r!02", "!0140\r"},
        {"\r", "!02\r"},
        {"", ""},
    };
    for (const auto &s : steps) {
        comm.Deliver(kPort, s.delivered);
        EXPECT_EQ(comm.ReadComLine(kPort), QByteArray(s.line)) << s.delivered;
    }
}

TEST(Dcomm2, AFullBufferWithoutCrIsEmptied)
{
    TDcomm2 comm;
    comm.Attach(kPort, [](const QByteArray &) {});
    comm.Deliver(kPort, QByteArray(TDcomm2::kLineBufferSize, 'x') + "!05\r");
    EXPECT_EQ(comm.ReadComLine(kPort), QByteArray());
    EXPECT_EQ(comm.ReadComLine(kPort), QByteArray("!05\r"));
}

// What came after a command's time-out belongs to no request still open.
TEST(Dcomm2, ResetDropsWhatWaits)
{
    TDcomm2 comm;
    comm.Attach(kPort, [](const QByteArray &) {});
    comm.Deliver(kPort, "!0A60");
    EXPECT_EQ(comm.ReadComLine(kPort), QByteArray());
    comm.Deliver(kPort, "52\r>late\r");
    comm.ResetLineBuffer();
    comm.Deliver(kPort, "!0B6053\r");
    EXPECT_EQ(comm.ReadComLine(kPort), QByteArray("!0B6053\r"));
    EXPECT_EQ(comm.ReadComByte(kPort), -1);
}

} // namespace
