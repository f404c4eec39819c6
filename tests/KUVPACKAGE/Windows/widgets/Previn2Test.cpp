/*
 * Tests the single-instance check: ActivatePreviousInstance answers whether another copy with the
 * same application title is already running and, when asked to activate, sends that copy's window
 * a bring-forward request. Copies are run as child processes through the FirstInstance role. Each
 * child sets its application title, runs the check itself, then shows a window with a
 * TWindowBeacon and reports ACTIVATED on a line when a request arrives. Each test runs in its own
 * TempKuvEnvironment, and the fixture restores the process's application title afterwards, because
 * the tests change it.
 */
#include "widgets/Previn2.h"

#include "application/ApplicationTitle.h"
#include "widgets/TWindowBeacon.h"

#include "TempKuvEnvironment.h"
#include "TestChild.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A first instance: args are its application title and its window's title.
KUV_TEST_CHILD_ROLE(FirstInstance)
{
    SetApplicationTitle(args.value(0));
    // Exit code 3 tells the parent that this child itself found an earlier copy, so it never
    // becomes the first instance the test expects.
    if (ActivatePreviousInstance(true))
        return 3;
    QWidget window;
    window.setWindowTitle(args.value(1));
    TWindowBeacon beacon(&window);
    QObject::connect(&beacon, &TWindowBeacon::activationRequested, [] { SendChildLine(QStringLiteral("ACTIVATED")); });
    // Ready is signalled only once the beacon exists, so the parent's request cannot arrive before
    // anyone listens.
    SignalChildReady();
    return RunChildUntilKilled();
}

class Previn2Test : public ::testing::Test {
protected:
    // The application title is process-wide state, so it is saved here and put back in TearDown
    // for the tests that follow.
    void SetUp() override { m_titleBefore = ApplicationTitle(); }
    void TearDown() override { SetApplicationTitle(m_titleBefore); }

    TempKuvEnvironment m_env;
    QString m_titleBefore;
};

TEST_F(Previn2Test, TheFirstCallFindsNoneTheSecondFindsTheFirst)
{
    SetApplicationTitle(QStringLiteral("Previn first"));
    // Both calls run in the same process: the first finds nobody and leaves its own mark, which
    // the second then finds.
    EXPECT_FALSE(ActivatePreviousInstance(false));
    EXPECT_TRUE(ActivatePreviousInstance(false));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Previn first")) << "without activate the title stays";
}

TEST_F(Previn2Test, ASecondCopyHidesItsTitleAndBringsTheFirstForward)
{
    TestChild first(QStringLiteral("FirstInstance"), {QStringLiteral("Kuvbedien"), QStringLiteral("KUVBEDIEN")});
    ASSERT_TRUE(first.Start()) << first.Output().toStdString();

    SetApplicationTitle(QStringLiteral("Kuvbedien"));
    // The second argument names the window title to search, which here differs from the
    // application title only in case.
    EXPECT_TRUE(ActivatePreviousInstance(true, QStringLiteral("KUVBEDIEN")));
    // The test expects that, after a successful activation, the application title is replaced by
    // this fixed string.
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("zzzzzzz"));
    EXPECT_TRUE(first.WaitForLine(QStringLiteral("ACTIVATED")));
}

TEST_F(Previn2Test, WithoutAWindowOfThatTitleOnlyTheAnswerCounts)
{
    TestChild first(QStringLiteral("FirstInstance"), {QStringLiteral("Kuvmeld"), QStringLiteral("KUVmeld (5.2.0.0)")});
    ASSERT_TRUE(first.Start());
    SetApplicationTitle(QStringLiteral("Kuvmeld"));
    EXPECT_TRUE(ActivatePreviousInstance(true)); // searches "Kuvmeld": no such window
    first.Kill();
    EXPECT_EQ(first.Output().count(QStringLiteral("ACTIVATED")), 0);
}

TEST_F(Previn2Test, AKilledFirstCopyLeavesNoMark)
{
    {
        TestChild first(QStringLiteral("FirstInstance"), {QStringLiteral("Kuvpoort"), QStringLiteral("x")});
        ASSERT_TRUE(first.Start());
        first.Kill();
    }
    SetApplicationTitle(QStringLiteral("Kuvpoort"));
    // The kill leaves a mark behind, and the test expects it to be ignored rather than count as a
    // running copy.
    EXPECT_FALSE(ActivatePreviousInstance(true));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Kuvpoort"));
}

TEST(ApplicationTitle, DefaultIsTheExecutableNameWithOnlyItsFirstLetterUpperCase)
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString title = DefaultApplicationTitle();
    // For example, an executable named "kuvMELD" would give "Kuvmeld": the same length, the first
    // letter upper case and the rest lower case.
    EXPECT_EQ(title.size(), exe.size());
    EXPECT_EQ(title.left(1), exe.left(1).toUpper());
    EXPECT_EQ(title.mid(1), exe.mid(1).toLower());
}

} // namespace
