// The engine's start with its shared files in the hands of other local users: a lock held on
// "KUVLOCAL.INI" and links planted in the places of its files.
#include "EnginePorts.h"
#include "FakeEngineWindow.h"
#include "KuvEngine.h"
#include "TempKuvEnvironment.h"
#include "TestDatabase.h"
#include "ini/TIniFile.h"
#include "settings/KuvFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

class MeldFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(MakeTestDatabase(env.DataDir()));
        ports = WriteFreeEnginePorts(env.DataDir());
        ASSERT_NE(ports.oi, 0);
        TIniFile::SetLockTimeout(0); // what a held lock does, without waiting for it
    }
    void TearDown() override { TIniFile::SetLockTimeout(TIniFile::kDefaultLockTimeoutMs); }

    std::unique_ptr<TKuvEngine> start()
    {
        auto engine = std::make_unique<TKuvEngine>(window);
        engine->terminateProcess = [](int) {};
        engine->Start({"kuvmeld"});
        return engine;
    }

    // Another user's lock on the whole file, through an open file description of its own.
    int lockFile(const QString &file, short type)
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
        struct flock fl = {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
        return fd;
    }

    QString ini() const { return QDir(env.DataDir()).filePath("KUVLOCAL.INI"); }
    QString marker() const { return QDir(env.DataDir()).absoluteFilePath("../meld.act"); }

    TempKuvEnvironment env;
    FakeEngineWindow window;
    EnginePorts ports;
};

TEST_F(MeldFilesTest, AReadLockOnKuvLocalIniNeverStopsTheStart)
{
    const int fd = lockFile(ini(), F_RDLCK);
    auto form = start();
    EXPECT_FALSE(form->Terminated());
    EXPECT_EQ(form->OpenInterfacePort(), ports.oi);
    ::close(fd);
}

TEST_F(MeldFilesTest, AWriteLockOnKuvLocalIniEndsTheStartInsteadOfHangingIt)
{
    const int fd = lockFile(ini(), F_WRLCK);
    auto form = start();
    EXPECT_TRUE(form->Terminated());
    ::close(fd);
}

TEST_F(MeldFilesTest, AMarkerLinkIsNotFollowed)
{
    const QString target = env.Root() + "/not-the-engines";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(marker()).constData()), 0);
    {
        auto form = start();
        EXPECT_FALSE(form->Terminated());
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(KuvFiles::IsLink(marker()));
    }
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
