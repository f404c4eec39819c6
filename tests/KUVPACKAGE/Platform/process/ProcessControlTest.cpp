/*
 * Checks process control against real processes. A program started hidden is recognised and can be
 * terminated only by this process. Its arguments pass unchanged without a shell, and a missing
 * program gives pid 0. Ending one's own process skips exit handlers. /proc is read to tell a
 * running process from a zombie.
 */
#include "process/ProcessControl.h"

#include "TestChild.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

KUV_TEST_CHILD_ROLE(EndsItself)
{
    std::atexit([] {
        std::puts("ATEXIT");
        std::fflush(stdout);
    });
    // The test expects exit code 7 and no ATEXIT line, so this call must end the process without
    // running the handler registered above.
    ProcessControl::TerminateOwnProcess(7);
}

// Running means: present and not a zombie.
bool Running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself contain ')', so the last one is taken; the state
    // letter follows it after one space, and Z or X means the process has ended.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.size() > close + 2 && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

// Polls a condition that is expected to come true at once; gives up after a generous limit.
template <typename Condition>
bool Eventually(Condition condition)
{
    // The condition is polled every 5 ms for at most 10 seconds.
    const QDeadlineTimer limit(10000);
    while (!condition()) {
        if (limit.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

TEST(ProcessControl, StartsAndTerminatesItsOwnProcess)
{
    const qint64 pid = ProcessControl::StartHidden(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Running(pid));
    EXPECT_TRUE(ProcessControl::StartedHere(pid));
    EXPECT_TRUE(ProcessControl::Terminate(pid));
    EXPECT_TRUE(Eventually([pid] { return !Running(pid); }));
    // Once the process has gone, it no longer counts as started here, and a second Terminate
    // fails.
    EXPECT_FALSE(ProcessControl::StartedHere(pid));
    EXPECT_FALSE(ProcessControl::Terminate(pid));
}

TEST(ProcessControl, LeavesAProcessItDidNotStartAlone)
{
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_FALSE(ProcessControl::StartedHere(other.processId()));
    EXPECT_FALSE(ProcessControl::Terminate(other.processId()));
    EXPECT_TRUE(Running(other.processId()));
    other.kill();
    other.waitForFinished();
}

TEST(ProcessControl, ArgumentsReachTheProgramAsTheyAreWithoutAShell)
{
    QTemporaryDir dir;
    const QString tricky = QStringLiteral("a b; touch pwned $(id) *");
    // The third argument is the working directory: touch receives a relative name, and the file
    // must appear inside dir.
    const qint64 pid = ProcessControl::StartHidden(QStringLiteral("/usr/bin/touch"), {tricky}, dir.path());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Eventually([&] { return QFile::exists(dir.filePath(tricky)); }));
    // Exactly one file named by the whole string means the spaces, semicolon, $(...) and * all
    // reached touch unchanged.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{tricky});
}

TEST(ProcessControl, AMissingProgramGivesNoProcess)
{
    EXPECT_EQ(ProcessControl::StartHidden(QStringLiteral("/nonexistent/kuvpoort"), {}), 0);
}

TEST(ProcessControl, TerminateOwnProcessEndsAtOnceWithTheCode)
{
    TestChild child(QStringLiteral("EndsItself"));
    ASSERT_TRUE(child.StartOnly());
    EXPECT_EQ(child.WaitForExit(), 7);
    EXPECT_FALSE(child.Output().contains(QStringLiteral("ATEXIT"))) << "no clean-up ran";
}

} // namespace
