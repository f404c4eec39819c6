/*
 * Tests TWindowBeacon, which listens under a window's title for bring-forward requests, and
 * RequestBringForward, which sends one by title and returns whether a listener took it. A received
 * request emits activationRequested and, as one test shows, restores a minimised window. The
 * listening title follows the window title, or the application title when built with
 * TitleOf::Application. Only one beacon can hold a title at a time, but a socket left behind by a
 * killed process does not block it. Each test runs inside a TempKuvEnvironment; the last test
 * claims a title in a child process through the WindowWithTitle role.
 */
#include "widgets/TWindowBeacon.h"
#include "application/ApplicationTitle.h"

#include "TempKuvEnvironment.h"
#include "TestChild.h"

#include <QFile>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

KUV_TEST_CHILD_ROLE(WindowWithTitle)
{
    QWidget window;
    window.setWindowTitle(args.value(0));
    TWindowBeacon beacon(&window);
    // An empty listening title means the beacon could not claim this title; exit code 3 reports
    // that to the parent.
    if (beacon.ListeningTitle().isEmpty())
        return 3;
    SignalChildReady();
    return RunChildUntilKilled();
}

TEST(WindowBeacon, ARequestByTitleBringsTheWindowForward)
{
    TempKuvEnvironment env;
    QWidget window;
    window.setWindowTitle(QStringLiteral("KUVBEDIEN"));
    window.show();
    TWindowBeacon beacon(&window);
    QSignalSpy activated(&beacon, &TWindowBeacon::activationRequested);

    // No beacon holds this title, so the request finds no listener and fails.
    EXPECT_FALSE(RequestBringForward(QStringLiteral("KUVMELD")));
    ASSERT_TRUE(RequestBringForward(QStringLiteral("kuvbedien"))) << "titles compare without regard to case";
    // The request is delivered through the event loop, so the test waits for the signal instead of
    // checking the spy at once.
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.count(), 1);
}

TEST(WindowBeacon, AMinimisedWindowIsRestored)
{
    TempKuvEnvironment env;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kuv Poort"));
    window.showMinimized();
    ASSERT_TRUE(window.isMinimized());
    TWindowBeacon beacon(&window);
    QSignalSpy activated(&beacon, &TWindowBeacon::activationRequested);
    ASSERT_TRUE(RequestBringForward(QStringLiteral("Kuv Poort")));
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

TEST(WindowBeacon, FollowsTheWindowTitle)
{
    TempKuvEnvironment env;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kuv Meld"));
    TWindowBeacon beacon(&window);
    // Changing the title after the beacon is built must move the listener: the old title then
    // answers false and the new one true.
    window.setWindowTitle(QStringLiteral("KUVmeld (5.2.0.0)"));
    EXPECT_EQ(beacon.ListeningTitle(), QStringLiteral("KUVmeld (5.2.0.0)"));
    EXPECT_FALSE(RequestBringForward(QStringLiteral("Kuv Meld")));
    EXPECT_TRUE(RequestBringForward(QStringLiteral("KUVmeld (5.2.0.0)")));
}

TEST(WindowBeacon, CanFollowTheApplicationTitle)
{
    TempKuvEnvironment env;
    const QString before = ApplicationTitle();
    QWidget window;
    SetApplicationTitle(QStringLiteral("Kuv Bedien"));
    // In this mode the beacon tracks the process-wide application title and ignores the window's
    // own, which is never set here.
    TWindowBeacon beacon(&window, TWindowBeacon::TitleOf::Application);
    EXPECT_TRUE(RequestBringForward(QStringLiteral("Kuv Bedien")));
    SetApplicationTitle(QStringLiteral("zzzzzzz"));
    EXPECT_FALSE(RequestBringForward(QStringLiteral("Kuv Bedien")));
    // The application title is process-wide, so it is restored for any tests that follow.
    SetApplicationTitle(before);
}

TEST(WindowBeacon, AWindowOfAKilledCopyDoesNotBlockTheTitle)
{
    TempKuvEnvironment env;
    const QString title = QStringLiteral("KUVBEDIEN");
    {
        TestChild child(QStringLiteral("WindowWithTitle"), {title});
        ASSERT_TRUE(child.Start());
        QWidget second;
        second.setWindowTitle(title);
        TWindowBeacon taken(&second);
        // While the child runs, its window holds the title, so a second beacon in this process
        // gets an empty listening title.
        EXPECT_TRUE(taken.ListeningTitle().isEmpty()) << "the running copy's window has the title";
        child.Kill();
        // This precondition makes the test meaningful: the socket file really does remain after
        // the kill.
        ASSERT_TRUE(QFile::exists(WindowBeaconSocket(title))) << "left behind by the kill";
    }
    QWidget window;
    window.setWindowTitle(title);
    TWindowBeacon beacon(&window);
    // The new beacon claims the title even though the dead process's socket file is still there.
    EXPECT_EQ(beacon.ListeningTitle(), title);
    EXPECT_TRUE(RequestBringForward(title));
}

} // namespace
