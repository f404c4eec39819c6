/*
 * Checks the session watcher, which turns SIGTERM, SIGINT and SIGHUP into Qt signals. The first
 * signal ends the session and a second forces the stop. The previous handlers come back when the
 * watcher goes, and only one watcher is active at a time. The file also checks that a shutdown
 * block reason is kept, cleared and logged on each change.
 */
#include "session/TSessionWatcher.h"
#include "session/ShutdownBlockReason.h"

#include <QSignalSpy>

#include <QLoggingCategory>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(SessionWatcher, FirstSignalEndsTheSessionASecondForcesTheStop)
{
    TSessionWatcher watcher;
    ASSERT_TRUE(watcher.IsActive());
    QSignalSpy ending(&watcher, &TSessionWatcher::sessionEnding);
    QSignalSpy force(&watcher, &TSessionWatcher::forceStop);

    ASSERT_EQ(::raise(SIGTERM), 0);
    // wait runs the event loop until the Qt signal arrives or 5 seconds pass.
    ASSERT_TRUE(ending.wait(5000));
    EXPECT_EQ(ending.count(), 1);
    EXPECT_EQ(force.count(), 0);

    ASSERT_EQ(::raise(SIGINT), 0);
    // The second signal, though of a different kind, gives forceStop and no second sessionEnding.
    ASSERT_TRUE(force.wait(5000));
    EXPECT_EQ(ending.count(), 1);
    EXPECT_EQ(force.count(), 1);
    EXPECT_EQ(watcher.SignalsSeen(), 2);
}

struct SignalCase {
    int number;
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << "signal " << c.number; }

class SessionSignals : public ::testing::TestWithParam<SignalCase> { };

TEST_P(SessionSignals, EachEndsTheSession)
{
    TSessionWatcher watcher;
    QSignalSpy ending(&watcher, &TSessionWatcher::sessionEnding);
    ASSERT_EQ(::raise(GetParam().number), 0);
    EXPECT_TRUE(ending.wait(5000));
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionSignals,
                         ::testing::Values(SignalCase{SIGTERM}, SignalCase{SIGINT}, SignalCase{SIGHUP}));

TEST(SessionWatcher, PutsThePreviousHandlersBack)
{
    struct sigaction before = {};
    sigaction(SIGHUP, nullptr, &before);
    {
        TSessionWatcher watcher;
        struct sigaction during = {};
        sigaction(SIGHUP, nullptr, &during);
        // While the watcher lives, SIGHUP has a different handler; a second watcher stays inactive
        // alongside it.
        EXPECT_NE(during.sa_handler, before.sa_handler);
        TSessionWatcher second;
        EXPECT_FALSE(second.IsActive()) << "one watcher at a time";
    }
    struct sigaction after = {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// This is set only while the ShutdownBlockReason test runs; CaptureMessage collects every message
// into it.
QStringList *g_logged = nullptr;

void CaptureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_logged)
        g_logged->append(message);
}

TEST(ShutdownBlockReason, IsKeptAndLogged)
{
    QStringList logged;
    g_logged = &logged;
    // Routine lines: logged under their category, which a run switches on to see them.
    QLoggingCategory::setFilterRules(QStringLiteral("kuv.session.info=true"));
    const QtMessageHandler previous = qInstallMessageHandler(CaptureMessage);
    SetShutdownBlockReason(QStringLiteral("KuvMeld is still processing alarms, please wait..."));
    const QString during = ShutdownBlockReason();
    ClearShutdownBlockReason();
    // The previous handler and filter rules are restored before any assertion, so later messages
    // go to the usual handler again.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    g_logged = nullptr;

    EXPECT_EQ(during, QStringLiteral("KuvMeld is still processing alarms, please wait..."));
    EXPECT_TRUE(ShutdownBlockReason().isEmpty());
    // Setting and clearing each log one line, and the first line carries the reason text.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("KuvMeld is still processing alarms, please wait...")));
}

} // namespace
