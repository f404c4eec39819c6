/*
 * Checks the platform configuration: where an alias directory comes from, which COM ports map to
 * which devices, where the configuration file lives, path roles with their defaults, and reading
 * and writing section values. It also checks that the file is read and written as UTF-8. Each test
 * builds its own environment, which points the configuration at a file under a temporary root.
 */
#include "settings/PlatformConfig.h"

#include "TempKuvEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct AliasCase {
    const char *alias;
    bool inEnvironment;
    bool inConfig;
    const char *expectedUnderRoot; // relative to the temporary root; "" for no directory at all
};

void PrintTo(const AliasCase &c, std::ostream *os)
{
    *os << c.alias << (c.inEnvironment ? " env" : "") << (c.inConfig ? " config" : "")
        << (c.inEnvironment || c.inConfig ? "" : " neither");
}

class AliasResolution : public ::testing::TestWithParam<AliasCase> { };

TEST_P(AliasResolution, EnvironmentThenConfigurationThenDefault)
{
    const AliasCase c = GetParam();
    // The configured path is relative; its expected place, root/configured/<alias>, shows the
    // configuration's folder sits one level below the root.
    const QString configText =
        c.inConfig ? QStringLiteral("[Aliases]\r\n%1=../configured/%1\r\n").arg(c.alias) : QString();
    TempKuvEnvironment env(configText);
    const QByteArray variable = QByteArray("KUV_ALIAS_") + c.alias;
    if (c.inEnvironment)
        env.Set(variable.constData(), env.Root() + QStringLiteral("/fromenv/") + QLatin1String(c.alias));
    else
        env.Unset(variable.constData());

    // The alias is requested in lower case while the variable and configuration key are upper
    // case, so lookup ignores case.
    const QString dir = PlatformConfig().AliasDirectory(QString::fromLatin1(c.alias).toLower());

    // An empty expected path means the alias has no default, so nothing is made.
    if (*c.expectedUnderRoot == '\0') {
        EXPECT_TRUE(dir.isEmpty()) << dir.toStdString();
        return;
    }
    EXPECT_EQ(dir, env.Root() + QLatin1Char('/') + QLatin1String(c.expectedUnderRoot));
    EXPECT_TRUE(QFileInfo(dir).isDir()) << "created on first use";
}

// Only KUV and KUV_DEMO have defaults, each lower-cased with the underscore turned into a hyphen;
// OTHER resolves only when it is configured.
INSTANTIATE_TEST_SUITE_P(
    Cases, AliasResolution,
    ::testing::Values(AliasCase{"KUV", true, true, "fromenv/KUV"},
                      AliasCase{"KUV", false, true, "configured/KUV"}, // relative to the configuration's folder
                      AliasCase{"KUV", false, false, "home/.local/share/kuv/data"},
                      AliasCase{"KUV_DEMO", true, false, "fromenv/KUV_DEMO"},
                      AliasCase{"KUV_DEMO", false, true, "configured/KUV_DEMO"},
                      AliasCase{"KUV_DEMO", false, false, "home/.local/share/kuv-demo/data"},
                      AliasCase{"OTHER", false, true, "configured/OTHER"}, AliasCase{"OTHER", false, false, ""}));

struct ComCase {
    const char *name;
    const char *expected;
};

void PrintTo(const ComCase &c, std::ostream *os) { *os << c.name; }

class ComPortMapping : public ::testing::TestWithParam<ComCase> { };

TEST_P(ComPortMapping, OnlyComOneToTenExist)
{
    // COM3 and com10 are remapped, the latter by a lower-case key; COM11 is configured but still
    // refused.
    TempKuvEnvironment env(
        QStringLiteral("[ComPorts]\r\nCOM3=/dev/ttyUSB0\r\ncom10=/dev/ttyACM1\r\nCOM11=/dev/evil\r\n"));
    EXPECT_EQ(PlatformConfig().ComPortDevice(QString::fromLatin1(GetParam().name)),
              QString::fromLatin1(GetParam().expected));
}

// Unmapped ports default to /dev/ttyS with the number minus one, so COM9 gives ttyS8; a leading
// zero, a bare COM, a device path or extra path text give nothing.
INSTANTIATE_TEST_SUITE_P(Cases, ComPortMapping,
                         ::testing::Values(ComCase{"COM1", "/dev/ttyS0"}, ComCase{"com2", "/dev/ttyS1"},
                                           ComCase{"COM3", "/dev/ttyUSB0"}, ComCase{"COM9", "/dev/ttyS8"},
                                           ComCase{"COM10", "/dev/ttyACM1"}, ComCase{"COM11", ""}, ComCase{"COM0", ""},
                                           ComCase{"COM01", ""}, ComCase{"COM", ""}, ComCase{"/dev/ttyS0", ""},
                                           ComCase{"COM1/../x", ""}));

TEST(PlatformConfig, ComPortByNumber)
{
    TempKuvEnvironment env;
    const PlatformConfig config;
    EXPECT_EQ(config.ComPortDevice(1), QStringLiteral("/dev/ttyS0"));
    // Without any configuration, port 10 follows the same rule and gives ttyS9; 0 and 11 lie
    // outside 1 to 10.
    EXPECT_EQ(config.ComPortDevice(10), QStringLiteral("/dev/ttyS9"));
    EXPECT_TRUE(config.ComPortDevice(0).isEmpty());
    EXPECT_TRUE(config.ComPortDevice(11).isEmpty());
}

TEST(PlatformConfig, FileComesFromKuvConfigElseTheUsersConfigFolder)
{
    TempKuvEnvironment env;
    EXPECT_EQ(PlatformConfig::DefaultFileName(), env.ConfigFile());
    env.Unset("KUV_CONFIG");
    // Without KUV_CONFIG, the file sits in the user's configuration folder under HOME.
    EXPECT_EQ(PlatformConfig::DefaultFileName(), env.HomeDir() + QStringLiteral("/.config/Tavrin/kuv.ini"));
}

TEST(PlatformConfig, PathRolesHaveDefaultsAndCanBeSet)
{
    TempKuvEnvironment env(QStringLiteral("[Paths]\r\nMailerComputerIni=/srv/mailer/computer.ini\r\n"));
    const PlatformConfig config;
    // ProgramFiles has a default under HOME, MailerComputerIni comes from the [Paths] section, and
    // an unknown role gives an empty path.
    EXPECT_EQ(config.Path(PlatformConfig::kPathProgramFiles), env.HomeDir() + QStringLiteral("/.local/share/kuv"));
    EXPECT_EQ(config.Path(PlatformConfig::kPathMailerComputerIni), QStringLiteral("/srv/mailer/computer.ini"));
    EXPECT_TRUE(config.Path(QStringLiteral("NoSuchRole")).isEmpty());
}

TEST(PlatformConfig, RegistryValuesAreWrittenAndReadUnderTheirOwnNames)
{
    TempKuvEnvironment env;
    env.Unset("KUV_CONFIG"); // the default file, in a folder that does not exist yet
    PlatformConfig config;
    EXPECT_TRUE(config.ReadString(PlatformConfig::kRegTavrin, QStringLiteral("Netdir")).isEmpty());
    // Writing must create the default file's missing folder.
    ASSERT_TRUE(config.WriteString(PlatformConfig::kRegTavrin, QStringLiteral("Netdir"), env.DataDir()));
    ASSERT_TRUE(config.WriteString(PlatformConfig::kRegTavrinKuv, QStringLiteral("Speech"), QStringLiteral("1")));
    // A fresh instance reads the values back from disk and matches section and key names whatever
    // their case.
    EXPECT_EQ(PlatformConfig().ReadString(QStringLiteral("TAVRIN"), QStringLiteral("netdir")), env.DataDir());
    EXPECT_EQ(PlatformConfig().ReadInteger(QStringLiteral("tavrin\\kuv"), QStringLiteral("Speech"), 0), 1);
    QFile f(env.HomeDir() + QStringLiteral("/.config/Tavrin/kuv.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file keeps names in the case they were written, a backslash inside a section name, and
    // CR LF line ends.
    EXPECT_EQ(f.readAll(), ("[Tavrin]\r\nNetdir=" + env.DataDir() + "\r\n[Tavrin\\Kuv]\r\nSpeech=1\r\n").toUtf8());
}

} // namespace

namespace {

// The configuration is ours alone: a path typed in UTF-8 is that path, not its bytes read as
// Windows-1252.
TEST(PlatformConfig, IsReadAndWrittenAsUtf8)
{
    TempKuvEnvironment env(QString::fromUtf8("[Aliases]\r\nKUV=/srv/Zürich/data\r\n"));
    env.Unset("KUV_ALIAS_KUV");
    PlatformConfig config;
    EXPECT_EQ(config.ReadString(PlatformConfig::kAliases, "KUV"), QString::fromUtf8("/srv/Zürich/data"));
    ASSERT_TRUE(config.WriteString(PlatformConfig::kPaths, "ProgramFiles", QString::fromUtf8("/opt/Göteborg")));
    QFile f(env.ConfigFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The raw file must hold the value's UTF-8 bytes, and the next Path call sees the new value.
    EXPECT_TRUE(f.readAll().contains("ProgramFiles=/opt/G\xc3\xb6teborg\r\n"));
    EXPECT_EQ(config.Path(PlatformConfig::kPathProgramFiles), QString::fromUtf8("/opt/Göteborg"));
}

} // namespace
