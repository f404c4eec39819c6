/*
 * Checks the file helpers under the loosest umask. New folders get 0700 and new files 0600, or
 * 0770 and 0660 when the configuration names a group. Existing files keep their mode, and symbolic
 * links are refused rather than followed. DataComponent must find a whole data path component.
 */
#include "settings/KuvFiles.h"

#include "TempKuvEnvironment.h"
#include "settings/PlatformConfig.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString &path)
{
    struct stat st = {};
    // lstat reports a link's own mode rather than its target's; a result of 0 means the path could
    // not be examined.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class KuvFilesTest : public ::testing::Test {
protected:
    void SetUp() override { m_oldMask = ::umask(0); } // the loosest umask there is
    void TearDown() override { ::umask(m_oldMask); }

    void Link(const QString &target, const QString &link)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    }

    TempKuvEnvironment env;
    // This member is declared after env, so env is built first and Root() is valid here.
    QString root = env.Root() + "/t";
    mode_t m_oldMask = 0;
};

TEST_F(KuvFilesTest, NewFilesAndFoldersAreTheOwnersOnly)
{
    // Both the new root and the nested folder get 0700, whatever the umask would allow.
    ASSERT_TRUE(KuvFiles::MakeFolder(root + "/a/b"));
    EXPECT_EQ(ModeOf(root), 0700u);
    EXPECT_EQ(ModeOf(root + "/a/b"), 0700u);
    const int fd = KuvFiles::Open(root + "/a/b/f.log", O_WRONLY | O_CREAT);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(root + "/a/b/f.log"), 0600u);
}

TEST_F(KuvFilesTest, AnAliasFolderMadeOnFirstUseIsTheOwnersOnly)
{
    env.Unset("KUV_ALIAS_KUV");
    env.Set("HOME", root + "/home");
    // There is no alias variable and no configuration entry, so the default under HOME is made,
    // and every folder created on the way must be 0700.
    const QString dir = PlatformConfig().AliasDirectory("KUV");
    EXPECT_EQ(dir, root + "/home/.local/share/kuv/data");
    for (const QString &folder : {root, root + "/home/.local", root + "/home/.local/share/kuv", dir})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder.toStdString();
}

TEST_F(KuvFilesTest, ExistingFilesKeepTheirMode)
{
    ASSERT_TRUE(KuvFiles::MakeFolder(root));
    QFile f(root + "/f");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(QFile::encodeName(root + "/f").constData(), 0644);
    const int fd = KuvFiles::Open(root + "/f", O_WRONLY | O_CREAT);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(root + "/f"), 0644u);
}

TEST_F(KuvFilesTest, AConfiguredGroupOpensThemToTheGroup)
{
    QFile config(env.ConfigFile());
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The test's own effective group is configured, so the group change needs no privilege.
    config.write(QByteArray("[Files]\r\nGroup=") + QByteArray::number(uint(::getegid())) + "\r\n");
    config.close();
    EXPECT_EQ(KuvFiles::Group(), ::getegid());
    ASSERT_TRUE(KuvFiles::MakeFolder(root));
    EXPECT_EQ(ModeOf(root), 0770u);
    const int fd = KuvFiles::Open(root + "/f", O_WRONLY | O_CREAT);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ModeOf(root + "/f"), 0660u);
}

TEST_F(KuvFilesTest, LinksAreNeverFollowed)
{
    ASSERT_TRUE(KuvFiles::MakeFolder(root + "/target"));
    QFile f(root + "/target/file");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("original");
    f.close();
    Link(root + "/target/file", root + "/file-link");
    Link(root + "/target", root + "/folder-link");
    Link(root + "/nowhere", root + "/dangling");

    errno = 0;
    EXPECT_EQ(KuvFiles::Open(root + "/file-link", O_WRONLY | O_TRUNC | O_CREAT), -1);
    // The link to a file is refused with ELOOP even with O_TRUNC set, and the target keeps its
    // text, as checked below.
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(KuvFiles::Open(root + "/dangling", O_WRONLY | O_CREAT), -1);
    // Creating through a dangling link must not make its target.
    EXPECT_FALSE(QFile::exists(root + "/nowhere"));
    QString why;
    EXPECT_FALSE(KuvFiles::MakeFolder(root + "/folder-link", &why));
    EXPECT_TRUE(why.contains("folder-link is a symbolic link")) << why.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "original");
    // IsLink looks at the path itself, so a dangling link counts and a real folder does not.
    EXPECT_TRUE(KuvFiles::IsLink(root + "/dangling"));
    EXPECT_FALSE(KuvFiles::IsLink(root + "/target"));
}

TEST(KuvFilesData, TheDataComponentIsAWholeComponentInAnyCase)
{
    struct Case {
        const char *path;
        int at;
    } cases[] = {
        {"/srv/kuv/data", 8},      {"/srv/kuv/data/", 8},
        {"/srv/kuv/DATA/x", 8},    {"/srv/kuv/Data", 8},
        {"/srv/kuv/database", -1}, {"/srv/kuv/mydata", -1},
        {"/srv/data.old/x", -1},   {"/srv/database/data", 13},
        {"\\site\\data\\", 5},     {"data", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KuvFiles::DataComponent(c.path), c.at) << c.path;
}

} // namespace
