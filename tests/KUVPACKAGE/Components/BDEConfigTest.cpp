/*
 * Tests the configuration accessors. GetConfigValue takes a node path and an entry name joined by
 * a semicolon, returns the entry's value and reports how many entries that node holds directly.
 * SetConfigValue changes an entry that already exists. EnsureLocalShare turns LOCAL SHARE from
 * exactly FALSE to TRUE and tells whether it changed anything. Each test makes a
 * TempKuvEnvironment, some seeded with file text, whose config file the functions read and write.
 * Failures are thrown as EBDEConfigError.
 */
#include "BDEConfig.h"

#include "TempKuvEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kLocalShare = QStringLiteral("\\SYSTEM\\INIT\\;LOCAL SHARE");

// Returns the message of an EBDEConfigError, or "<no error>" when the call does not throw. Other
// exceptions pass through.
QString MessageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EBDEConfigError &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

QByteArray FileBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BDEConfig, APathWithoutSemicolonIsRefused)
{
    TempKuvEnvironment env;
    const QString expected =
        QStringLiteral("Invalid parameter passed to function.  There must be a semi-colon delimited sting passed");
    // Starts at -1 so that a change to count could be seen; only the thrown message is checked
    // here.
    int count = -1;
    EXPECT_EQ(MessageOf([&] { GetConfigValue(QStringLiteral("\\SYSTEM\\INIT\\LOCAL SHARE"), count); }), expected);
    EXPECT_EQ(MessageOf([&] { SetConfigValue(QStringLiteral("LOCAL SHARE"), QStringLiteral("TRUE")); }), expected);
}

TEST(BDEConfig, AFreshConfigurationHasLocalShareOff)
{
    TempKuvEnvironment env;
    int count = -1;
    EXPECT_EQ(GetConfigValue(kLocalShare, count), QStringLiteral("FALSE"));
    // With no file written yet, LOCAL SHARE reads FALSE and its node counts one entry.
    EXPECT_EQ(count, 1);
}

TEST(BDEConfig, EnsureLocalShareSwitchesItOnOnce)
{
    TempKuvEnvironment env;
    EXPECT_TRUE(EnsureLocalShare());
    int count = 0;
    EXPECT_EQ(GetConfigValue(kLocalShare, count), QStringLiteral("TRUE"));
    // The file is written with CRLF line ends. A second call finds TRUE already and reports no
    // change.
    EXPECT_EQ(FileBytes(env.ConfigFile()), QByteArray("[Database Engine]\r\n\\SYSTEM\\INIT\\LOCAL SHARE=TRUE\r\n"));
    EXPECT_FALSE(EnsureLocalShare());
}

struct ShareCase {
    const char *stored;
    bool changed;
    const char *after;
};

// Names each case after its stored value, printing "empty" for an empty one.
void PrintTo(const ShareCase &c, std::ostream *os) { *os << "stored " << (*c.stored ? c.stored : "empty"); }

class EnsureLocalShareCases : public ::testing::TestWithParam<ShareCase> { };

TEST_P(EnsureLocalShareCases, OnlyExactlyFalseIsChanged)
{
    TempKuvEnvironment env(QStringLiteral("[Database Engine]\r\n\\SYSTEM\\INIT\\LOCAL SHARE=%1\r\n")
                               .arg(QLatin1String(GetParam().stored)));
    EXPECT_EQ(EnsureLocalShare(), GetParam().changed);
    int count = 0;
    EXPECT_EQ(GetConfigValue(kLocalShare, count), QLatin1String(GetParam().after));
}

// Only the exact text FALSE is changed: "false" and an empty value stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, EnsureLocalShareCases,
                         ::testing::Values(ShareCase{"FALSE", true, "TRUE"}, ShareCase{"TRUE", false, "TRUE"},
                                           ShareCase{"false", false, "false"}, ShareCase{"", false, ""}));

TEST(BDEConfig, EntriesAreCountedPerNode)
{
    TempKuvEnvironment env(QStringLiteral("[Database Engine]\r\n"
                                          "\\SYSTEM\\INIT\\LOCAL SHARE=TRUE\r\n"
                                          "\\SYSTEM\\INIT\\MAXFILEHANDLES=48\r\n"
                                          "\\SYSTEM\\INIT\\SUB\\DEEPER=1\r\n"
                                          "\\DRIVERS\\PARADOX\\INIT\\NET DIR=/x\r\n"));
    int count = 0;
    // The entry name is matched without regard to case. Count 2 covers only the two entries
    // directly under \SYSTEM\INIT\, not SUB\DEEPER.
    EXPECT_EQ(GetConfigValue(QStringLiteral("\\SYSTEM\\INIT\\;maxfilehandles"), count), QStringLiteral("48"));
    EXPECT_EQ(count, 2);
    // An unknown entry gives an empty value and still reports the node's count.
    EXPECT_EQ(GetConfigValue(QStringLiteral("\\SYSTEM\\INIT\\;NO SUCH ENTRY"), count), QString());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(GetConfigValue(QStringLiteral("\\DRIVERS\\PARADOX\\INIT\\;NET DIR"), count), QStringLiteral("/x"));
    EXPECT_EQ(count, 1);
}

TEST(BDEConfig, SettingAnUnknownEntryIsAnError)
{
    TempKuvEnvironment env;
    const QString path = QStringLiteral("\\SYSTEM\\INIT\\;NO SUCH ENTRY");
    EXPECT_EQ(MessageOf([&] { SetConfigValue(path, QStringLiteral("1")); }),
              path + QStringLiteral(" entry was not found in configuration file"));
    // The failed set must not create or fill the file.
    EXPECT_TRUE(FileBytes(env.ConfigFile()).isEmpty()) << "nothing written";
}

TEST(BDEConfig, AnUnwritableConfigurationIsAnError)
{
    TempKuvEnvironment env;
    // The config path runs below an existing file, so it cannot be written.
    env.Set("KUV_CONFIG", env.ConfigFile() + QStringLiteral("/below-a-file.ini"));
    EXPECT_THROW(EnsureLocalShare(), EBDEConfigError);
}

} // namespace
