#include "FreePort.h"
#include "TempKuvEnvironment.h"

#include <QHostAddress>
#include <QSet>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

TEST(FreePort, GivesALoopbackPortThatCanBeListenedOn)
{
    const quint16 port = FreePort();
    ASSERT_NE(port, 0);
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, port));
}

// A port from the outgoing range could be taken by any client socket before its server listens.
TEST(FreePort, IsOutsideTheOutgoingRangeAndNeverGivenTwice)
{
    QSet<quint16> seen;
    for (int i = 0; i < 200; ++i) {
        const quint16 port = FreePort();
        ASSERT_NE(port, 0);
        EXPECT_LT(port, EphemeralPorts().low);
        EXPECT_FALSE(seen.contains(port)) << port;
        seen.insert(port);
    }
}

TEST(TempKuvEnvironment, SetsAPrivateWorldAndPutsTheOldOneBack)
{
    qputenv("KUV_ALIAS_KUV", "/before");
    qunsetenv("KUV_CONFIG");
    const QByteArray home = qgetenv("HOME");
    {
        TempKuvEnvironment env;
        EXPECT_EQ(qEnvironmentVariable("KUV_ALIAS_KUV"), env.DataDir());
        EXPECT_TRUE(env.DataDir().endsWith(QStringLiteral("/data")));
        EXPECT_TRUE(env.DemoDataDir().endsWith(QStringLiteral("/data")));
        EXPECT_EQ(qEnvironmentVariable("KUV_CONFIG"), env.ConfigFile());
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), env.RuntimeDir());
        env.Set("KUV_EXTRA", QStringLiteral("x"));
    }
    EXPECT_EQ(qgetenv("KUV_ALIAS_KUV"), QByteArray("/before"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("KUV_CONFIG"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("KUV_EXTRA"));
    EXPECT_EQ(qgetenv("HOME"), home);
    qunsetenv("KUV_ALIAS_KUV");
}

} // namespace
