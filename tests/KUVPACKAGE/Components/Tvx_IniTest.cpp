#include "Tvx_Ini.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class TvxIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = m_dir.filePath(QStringLiteral("KUVLOCAL.INI"));
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[IP]\r\nOIPort=8140\r\naddress=\r\nIntPort=x81\r\n[LOCAL]\r\nWDid=3\r\n");
    }

    QTemporaryDir m_dir;
    QString m_file;
};

struct IntCase {
    const char *section;
    const char *key;
    int def;
    int expected;
};

void PrintTo(const IntCase &c, std::ostream *os) { *os << c.section << " " << c.key << " default " << c.def; }

class TvxIniReadInteger : public TvxIniTest, public ::testing::WithParamInterface<IntCase> { };

TEST_P(TvxIniReadInteger, GivesTheNumberOrTheDefault)
{
    const IntCase c = GetParam();
    EXPECT_EQ(IniReadInteger(m_file, c.section, c.key, c.def), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TvxIniReadInteger,
                         ::testing::Values(IntCase{"IP", "OIPort", 8132, 8140}, IntCase{"ip", "oiport", 8132, 8140},
                                           IntCase{"IP", "IntPort", 8131, 8131}, // not a number
                                           IntCase{"Local", "WDid", 0, 3}, // the section matched without regard to case
                                           IntCase{"Com", "Port", 1, 1})); // missing

TEST_F(TvxIniTest, ReadStringGivesTheDefaultForAnEmptyOrMissingValue)
{
    QString value = QStringLiteral("junk");
    EXPECT_EQ(
        IniReadString(m_file, QStringLiteral("IP"), QStringLiteral("address"), value, QStringLiteral("127.0.0.1")),
        QStringLiteral("127.0.0.1"));
    EXPECT_EQ(value, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(IniReadString(m_file, QStringLiteral("IP"), QStringLiteral("nothing"), value, QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(IniReadString(m_file, QStringLiteral("ip"), QStringLiteral("OIPORT"), value, QStringLiteral("d")),
              QStringLiteral("8140"));
    EXPECT_EQ(value, QStringLiteral("8140"));
}

TEST_F(TvxIniTest, WrittenValuesAreReadBackByTheNextCall)
{
    ASSERT_TRUE(IniWriteInteger(m_file, QStringLiteral("Local"), QStringLiteral("Autostart"), 1));
    ASSERT_TRUE(IniWriteString(m_file, QStringLiteral("IP"), QStringLiteral("address"), QStringLiteral("10.0.0.2")));
    EXPECT_EQ(IniReadInteger(m_file, QStringLiteral("LOCAL"), QStringLiteral("Autostart"), 0), 1);
    QString value;
    EXPECT_EQ(IniReadString(m_file, QStringLiteral("IP"), QStringLiteral("address"), value, QString()),
              QStringLiteral("10.0.0.2"));
    QFile f(m_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        f.readAll(),
        QByteArray("[IP]\r\nOIPort=8140\r\naddress=10.0.0.2\r\nIntPort=x81\r\n[LOCAL]\r\nWDid=3\r\nAutostart=1\r\n"));
}

TEST_F(TvxIniTest, WriteIntoAnUnusableFolderReportsFalse)
{
    const QString inMissingFolder = m_dir.filePath(QStringLiteral("gone/KUVLOCAL.INI"));
    const QString underAFile = m_file + QStringLiteral("/KUVLOCAL.INI");
    EXPECT_FALSE(IniWriteInteger(inMissingFolder, QStringLiteral("IP"), QStringLiteral("OIPort"), 1));
    EXPECT_FALSE(IniWriteString(underAFile, QStringLiteral("IP"), QStringLiteral("address"), QStringLiteral("x")));
    EXPECT_FALSE(QFile::exists(inMissingFolder));
}

} // namespace
