#include "FreePort.h"
#include "ReaderActions.h"
#include "TempKuvEnvironment.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QRadioButton>
#include <QSet>
#include <QTcpServer>
#include <QToolButton>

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

// Why the forms listen to a control's state: a screen reader's toggle ticks a check box, chooses a
// radio button and switches a checkable button with no click at all.
TEST(ReaderActions, ToggleChangesTheStateWithoutAClick)
{
    QWidget form;
    auto *box = new QCheckBox(QStringLiteral("Box"), &form);
    box->setObjectName(QStringLiteral("box"));
    auto *radioA = new QRadioButton(QStringLiteral("A"), &form);
    auto *radioB = new QRadioButton(QStringLiteral("B"), &form);
    radioA->setChecked(true);
    auto *button = new QToolButton(&form);
    button->setCheckable(true);
    auto *plain = new QToolButton(&form);
    form.show();
    for (QAbstractButton *control : std::initializer_list<QAbstractButton *>{box, radioB, button}) {
        SCOPED_TRACE(control->metaObject()->className());
        int clicks = 0;
        int toggles = 0;
        QObject::connect(control, &QAbstractButton::clicked, [&] { ++clicks; });
        QObject::connect(control, &QAbstractButton::toggled, [&] { ++toggles; });
        ASSERT_TRUE(ReaderActions::Toggle(control));
        EXPECT_TRUE(control->isChecked());
        EXPECT_EQ(toggles, 1);
        EXPECT_EQ(clicks, 0);
    }
    EXPECT_FALSE(radioA->isChecked());
    // A button that cannot be checked offers no toggle, only a press.
    EXPECT_FALSE(ReaderActions::Toggle(plain));
    const QString shown = ReaderActions::Shown(&form);
    EXPECT_TRUE(shown.contains(QStringLiteral("box shown enabled checked"))) << shown.toStdString();
}
