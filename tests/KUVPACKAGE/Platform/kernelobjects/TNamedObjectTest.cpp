/*
 * Checks named objects and semaphores whose names map to files in a private per-user runtime
 * folder. An object exists while any handle in any process is open, and probing creates nothing.
 * Names keep their case, and any name, even with separators or dots, stays inside the folder. A
 * hold ends when its process dies, even by SIGKILL, but it does not pass to programs that process
 * starts. The runtime folder itself is checked for its mode, its fallback under /tmp and its
 * refusal of a folder owned by another user.
 */
#include "kernelobjects/TNamedObject.h"
#include "kernelobjects/KuvRuntimeFolder.h"
#include "kernelobjects/TNamedSemaphore.h"
#include "process/ProcessControl.h"

#include "TempKuvEnvironment.h"
#include "TestChild.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Child role: opens the object named by the first argument, reports whether it was new, then holds
// it until the parent kills it; exit code 3 means the open failed.
KUV_TEST_CHILD_ROLE(HoldNamedObject)
{
    TNamedObject object(args.value(0));
    if (!object.IsOpen())
        return 3;
    SendChildLine(object.AlreadyExisted() ? QStringLiteral("EXISTED") : QStringLiteral("NEW"));
    SignalChildReady();
    return RunChildUntilKilled();
}

TEST(NamedObject, ExistsWhileAnyHandleIsOpen)
{
    TempKuvEnvironment env;
    const QString name = QStringLiteral("MeldBestaat");
    EXPECT_FALSE(TNamedObject::Exists(name));
    {
        TNamedObject first(name);
        ASSERT_TRUE(first.IsOpen());
        EXPECT_FALSE(first.AlreadyExisted());
        EXPECT_TRUE(TNamedObject::Exists(name));
        TNamedObject second(name);
        EXPECT_TRUE(second.AlreadyExisted());
        first.Close();
        EXPECT_TRUE(TNamedObject::Exists(name)) << "the second handle still holds it";
    }
    // Leaving the scope destroys both handles, so the name is free again and a new open reports
    // the object as new.
    EXPECT_FALSE(TNamedObject::Exists(name));
    TNamedObject again(name);
    EXPECT_FALSE(again.AlreadyExisted());
}

TEST(NamedObject, ProbingTakesNothing)
{
    TempKuvEnvironment env;
    EXPECT_FALSE(TNamedObject::Exists(QStringLiteral("Kuvmeld")));
    EXPECT_FALSE(TNamedObject::Exists(QStringLiteral("Kuvmeld")));
    // The two probes left nothing behind, because the first real open still reports the object as
    // new.
    TNamedObject o(QStringLiteral("Kuvmeld"));
    EXPECT_FALSE(o.AlreadyExisted());
}

TEST(NamedObject, NamesKeepTheirCase)
{
    TempKuvEnvironment env;
    TNamedObject lower(QStringLiteral("Kuvmeld"));
    TNamedObject upper(QStringLiteral("KUVMELD"));
    EXPECT_FALSE(lower.AlreadyExisted());
    EXPECT_FALSE(upper.AlreadyExisted());
}

struct NameCase {
    const char *label;
    const char *name;
};

void PrintTo(const NameCase &c, std::ostream *os) { *os << c.label; }

class UnsafeNames : public ::testing::TestWithParam<NameCase> { };

TEST_P(UnsafeNames, StayInsideTheRuntimeFolder)
{
    TempKuvEnvironment env;
    const QString name = QString::fromUtf8(GetParam().name);
    // FileFor must put every name, even one with separators or dot parts, directly in the kuv
    // folder of the runtime directory.
    const QString file = TNamedObject::FileFor(name);
    EXPECT_EQ(QFileInfo(file).absolutePath(), env.RuntimeDir() + QStringLiteral("/kuv"));
    TNamedObject o(name);
    ASSERT_TRUE(o.IsOpen());
    EXPECT_TRUE(TNamedObject::Exists(name));
    // A longer name must not reach the same object, so the mapping neither cuts nor collapses
    // names.
    EXPECT_FALSE(TNamedObject::Exists(name + QLatin1Char('x')));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsafeNames,
                         ::testing::Values(NameCase{"parent folders", "../../escape"}, NameCase{"slash", "a/b"},
                                           NameCase{"backslash", "Global\\Kuvmeld"}, NameCase{"dot dot", ".."},
                                           NameCase{"dot", "."}, NameCase{"percent", "%2F"},
                                           NameCase{"blank", "with space"}, NameCase{"umlaut", "n\xC3\xA4me"},
                                           NameCase{"line break", "line\nbreak"}));

TEST(NamedObject, DistinctNamesGiveDistinctFiles)
{
    TempKuvEnvironment env;
    // If '/' were escaped as the literal text %2F, these two names would share a file; the mapping
    // must keep them apart, just as it keeps the two cases apart.
    EXPECT_NE(TNamedObject::FileFor(QStringLiteral("a/b")), TNamedObject::FileFor(QStringLiteral("a%2Fb")));
    EXPECT_NE(TNamedObject::FileFor(QStringLiteral("Kuvmeld")), TNamedObject::FileFor(QStringLiteral("kuvmeld")));
}

TEST(NamedObject, HeldByAChildUntilTheChildIsKilled)
{
    TempKuvEnvironment env;
    const QString name = QStringLiteral("KUVLOCAL_ACTIVE_SEMAPHORE");
    TestChild child(QStringLiteral("HoldNamedObject"), {name});
    ASSERT_TRUE(child.Start()) << child.Output().toStdString();
    EXPECT_TRUE(child.Output().startsWith(QStringLiteral("NEW")));
    EXPECT_TRUE(TNamedObject::Exists(name));
    {
        // A semaphore opened under the same name sees the child's object, so objects and
        // semaphores share one namespace across processes.
        TNamedSemaphore second(name, 0, 1);
        EXPECT_TRUE(second.AlreadyExisted());
    }
    EXPECT_TRUE(TNamedObject::Exists(name));

    child.Kill(); // SIGKILL: no clean-up runs in the child
    // Exists turns false although the child ran no clean-up at all, so it cannot depend on the
    // child having removed anything.
    EXPECT_FALSE(TNamedObject::Exists(name));
    TNamedSemaphore mine(name, 0, 1);
    EXPECT_FALSE(mine.AlreadyExisted());
}

TEST(NamedObject, AChildSeesTheParentsObject)
{
    TempKuvEnvironment env;
    TNamedSemaphore mine(QStringLiteral("Kuvpoort"), 0, 1);
    TestChild child(QStringLiteral("HoldNamedObject"), {QStringLiteral("Kuvpoort")});
    ASSERT_TRUE(child.Start());
    EXPECT_TRUE(child.Output().startsWith(QStringLiteral("EXISTED")));
}

TEST(NamedObject, AProgramStartedByTheHolderDoesNotHoldIt)
{
    TempKuvEnvironment env;
    auto holder = std::make_unique<TNamedObject>(QStringLiteral("Kuvmeld"));
    const qint64 pid = ProcessControl::StartHidden(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_GT(pid, 0);
    // The holder is dropped while the started program still runs; Exists then being false shows
    // the program did not inherit the hold.
    holder.reset();
    EXPECT_FALSE(TNamedObject::Exists(QStringLiteral("Kuvmeld")));
    EXPECT_TRUE(ProcessControl::Terminate(pid));
}

TEST(NamedSemaphore, ReleaseStopsAtTheMaximum)
{
    TempKuvEnvironment env;
    TNamedSemaphore s(QStringLiteral("MeldBestaat"), 0, 1);
    // The semaphore is created with count 0 and maximum 1. The first Release raises it to 1, the
    // second would pass the maximum and fails, and a closed handle cannot release at all.
    EXPECT_TRUE(s.Release());
    EXPECT_FALSE(s.Release());
    s.Close();
    EXPECT_FALSE(s.Release());
    EXPECT_FALSE(TNamedSemaphore::Exists(QStringLiteral("MeldBestaat")));
}

TEST(RuntimeFolder, IsAPrivateFolderUnderTheUsersRuntimeFolder)
{
    TempKuvEnvironment env;
    QDir().mkpath(env.RuntimeDir() + QStringLiteral("/kuv"));
    ::chmod(QFile::encodeName(env.RuntimeDir() + QStringLiteral("/kuv")).constData(), 0777);
    EXPECT_EQ(KuvRuntimeFolder(), env.RuntimeDir() + QStringLiteral("/kuv"));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(KuvRuntimeFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RuntimeFolder, FallsBackToTmpWithoutARuntimeFolder)
{
    TempKuvEnvironment env;
    env.Unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(KuvRuntimeFolder(), QStringLiteral("/tmp/kuv-%1").arg(getuid()));
}

TEST(RuntimeFolder, RefusesAFolderOfAnotherUser)
{
    // Handing a folder to another owner with chown needs root, so the test is skipped otherwise.
    if (getuid() != 0)
        GTEST_SKIP() << "needs the right to give a folder away";
    TempKuvEnvironment env;
    const QByteArray folder = QFile::encodeName(env.RuntimeDir() + QStringLiteral("/kuv"));
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    ASSERT_EQ(::chown(folder.constData(), 54321, 54321), 0);
    // An empty path signals refusal, and after that no named object can be opened.
    EXPECT_TRUE(KuvRuntimeFolder().isEmpty());
    TNamedObject o(QStringLiteral("Kuvmeld"));
    EXPECT_FALSE(o.IsOpen());
}

} // namespace
