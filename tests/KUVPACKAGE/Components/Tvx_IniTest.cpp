/*
 * Tests the INI helpers against a small CR LF file that the fixture writes fresh into a temporary
 * folder for each test. Integer and string reads match section and key without regard to case and
 * fall back to a default. Writes replace a key in place or append it to its section, and report
 * false when the file cannot be made. The checked integer read also reports each fallback, with
 * its kind and a message, through a callback.
 */
#include "Tvx_Ini.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Each test gets its own QTemporaryDir, so writes in one test never reach the next.
class TvxIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_file = m_dir.filePath(QStringLiteral("KUVLOCAL.INI"));
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The lines are chosen for the cases below: address has an empty value, IntPort holds
        // "x81", which is no number, and the section is spelled [LOCAL] while tests ask for
        // "Local".
        f.write("[IP]\r\nOIPort=8140\r\naddress=\r\nIntPort=x81\r\n[LOCAL]\r\nWDid=3\r\n");
    }

    QTemporaryDir m_dir;
    QString m_file;
};

// One integer read: the section and key asked for, the default passed in and the value the read
// must return.
struct IntCase {
    const char *section;
    const char *key;
    int def;
    int expected;
};

// Gives gtest a readable description of a failing case instead of the struct's raw bytes.
void PrintTo(const IntCase &c, std::ostream *os) { *os << c.section << " " << c.key << " default " << c.def; }

class TvxIniReadInteger : public TvxIniTest, public ::testing::WithParamInterface<IntCase> { };

TEST_P(TvxIniReadInteger, GivesTheNumberOrTheDefault)
{
    const IntCase c = GetParam();
    EXPECT_EQ(IniReadInteger(m_file, c.section, c.key, c.def), c.expected);
}

// The first two cases differ only in case and both give 8140. "x81" is no number, so 8131 comes
// back, and a section that is absent gives its default of 1.
INSTANTIATE_TEST_SUITE_P(Cases, TvxIniReadInteger,
                         ::testing::Values(IntCase{"IP", "OIPort", 8132, 8140}, IntCase{"ip", "oiport", 8132, 8140},
                                           IntCase{"IP", "IntPort", 8131, 8131}, // not a number
                                           IntCase{"Local", "WDid", 0, 3}, // the section matched without regard to case
                                           IntCase{"Com", "Port", 1, 1})); // missing

TEST_F(TvxIniTest, ReadStringGivesTheDefaultForAnEmptyOrMissingValue)
{
    QString value = QStringLiteral("junk");
    // An empty value counts as unset: the default is returned and is also stored in the out
    // parameter, overwriting "junk".
    EXPECT_EQ(
        IniReadString(m_file, QStringLiteral("IP"), QStringLiteral("address"), value, QStringLiteral("127.0.0.1")),
        QStringLiteral("127.0.0.1"));
    EXPECT_EQ(value, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(IniReadString(m_file, QStringLiteral("IP"), QStringLiteral("nothing"), value, QStringLiteral("d")),
              QStringLiteral("d"));
    // The key "OIPORT" still finds OIPort, and the out parameter takes the value found, not the
    // default.
    EXPECT_EQ(IniReadString(m_file, QStringLiteral("ip"), QStringLiteral("OIPORT"), value, QStringLiteral("d")),
              QStringLiteral("8140"));
    EXPECT_EQ(value, QStringLiteral("8140"));
}

TEST_F(TvxIniTest, WrittenValuesAreReadBackByTheNextCall)
{
    // The section "Local" must find the existing [LOCAL]; otherwise a second section would be
    // appended and the byte comparison below would fail.
    ASSERT_TRUE(IniWriteInteger(m_file, QStringLiteral("Local"), QStringLiteral("Autostart"), 1));
    ASSERT_TRUE(IniWriteString(m_file, QStringLiteral("IP"), QStringLiteral("address"), QStringLiteral("10.0.0.2")));
    EXPECT_EQ(IniReadInteger(m_file, QStringLiteral("LOCAL"), QStringLiteral("Autostart"), 0), 1);
    QString value;
    EXPECT_EQ(IniReadString(m_file, QStringLiteral("IP"), QStringLiteral("address"), value, QString()),
              QStringLiteral("10.0.0.2"));
    QFile f(m_file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // address is rewritten where it stands, Autostart is appended after the last line of [LOCAL],
    // and every line, old or new, keeps its CR LF.
    EXPECT_EQ(
        f.readAll(),
        QByteArray("[IP]\r\nOIPort=8140\r\naddress=10.0.0.2\r\nIntPort=x81\r\n[LOCAL]\r\nWDid=3\r\nAutostart=1\r\n"));
}

TEST_F(TvxIniTest, WriteIntoAnUnusableFolderReportsFalse)
{
    // Two paths that cannot be written: one in a folder that does not exist, one that treats the
    // regular test file as a folder.
    const QString inMissingFolder = m_dir.filePath(QStringLiteral("gone/KUVLOCAL.INI"));
    const QString underAFile = m_file + QStringLiteral("/KUVLOCAL.INI");
    EXPECT_FALSE(IniWriteInteger(inMissingFolder, QStringLiteral("IP"), QStringLiteral("OIPort"), 1));
    EXPECT_FALSE(IniWriteString(underAFile, QStringLiteral("IP"), QStringLiteral("address"), QStringLiteral("x")));
    // A failed write leaves no file behind.
    EXPECT_FALSE(QFile::exists(inMissingFolder));
}

// Every kind of value that cannot be used falls back to the default, and says how, once.
struct CheckedCase {
    const char *name;
    const char *line; // the key's line in [LOCAL], "" for none
    int expected;
    // How many times the callback must be called, 0 or 1; kind and text are checked only when it
    // is 1.
    int reports;
    TIniFallback how;
    // The exact message the callback must receive.
    const char *said;
};

// Not derived from TvxIniTest: each case writes its own file with the line under test.
class TvxIniReadChecked : public ::testing::TestWithParam<CheckedCase> { };

TEST_P(TvxIniReadChecked, FallsBackToTheDefaultAndSaysWhy)
{
    const CheckedCase &c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KUVLOCAL.INI"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds [Local] with only NetType and then a second [LOCAL] holding the line under
    // test, so a value can only be found by looking past the first section of that name.
    f.write(QByteArray("[Local]\r\nNetType=0\r\n[LOCAL]\r\n") + c.line + "\r\n");
    f.close();
    QList<TIniFallback> kinds;
    QStringList lines;
    // Range 0 to 9 with default 0; the callback records each report so both the count and the text
    // can be checked.
    const int value = IniReadCheckedInteger(file, QStringLiteral("Local"), QStringLiteral("WDid"), 0, 0, 9,
                                            [&](TIniFallback how, const QString &line) {
                                                kinds << how;
                                                lines << line;
                                            });
    EXPECT_EQ(value, c.expected);
    // The streamed text lists every report received, so an extra report shows in the failure
    // output.
    ASSERT_EQ(lines.size(), c.reports) << lines.join('\n').toStdString();
    if (c.reports == 1) {
        EXPECT_EQ(kinds.first(), c.how);
        EXPECT_EQ(lines.first(), QString::fromLatin1(c.said));
    }
}

// "Highest" shows that blanks around key and value are ignored and that the key matches in lower
// case. Empty, lettered and fractional values are Malformed; 10 and -1 are OutOfRange. The last
// argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P(Cases, TvxIniReadChecked,
                         ::testing::Values(CheckedCase{"InRange", "WDid=7", 7, 0, TIniFallback::Missing, ""},
                                           CheckedCase{"Lowest", "WDid=0", 0, 0, TIniFallback::Missing, ""},
                                           CheckedCase{"Highest", " wdid = 9 ", 9, 0, TIniFallback::Missing, ""},
                                           CheckedCase{"Missing", "", 0, 1, TIniFallback::Missing,
                                                       "KUVLOCAL.INI: [Local] WDid is not set, 0 used"},
                                           CheckedCase{"Empty", "WDid=", 0, 1, TIniFallback::Malformed,
                                                       "KUVLOCAL.INI: WDid= is no whole number, 0 used"},
                                           CheckedCase{"Letters", "WDid=two", 0, 1, TIniFallback::Malformed,
                                                       "KUVLOCAL.INI: WDid=two is no whole number, 0 used"},
                                           CheckedCase{"Fraction", "WDid=1.5", 0, 1, TIniFallback::Malformed,
                                                       "KUVLOCAL.INI: WDid=1.5 is no whole number, 0 used"},
                                           CheckedCase{"TooHigh", "WDid=10", 0, 1, TIniFallback::OutOfRange,
                                                       "KUVLOCAL.INI: WDid=10 is outside 0-9, 0 used"},
                                           CheckedCase{"Negative", "WDid=-1", 0, 1, TIniFallback::OutOfRange,
                                                       "KUVLOCAL.INI: WDid=-1 is outside 0-9, 0 used"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TvxIniReadCheckedOpenEnded, ALimitOnOneSideIsSaidAsSuch)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("KUVLOCAL.INI"));
    // The file does not exist yet, so this write must create it.
    ASSERT_TRUE(IniWriteInteger(file, QStringLiteral("IP"), QStringLiteral("MaxClients"), 0));
    QString said;
    // The upper limit is INT_MAX, so only the lower bound can be broken: 0 is below 1 and the
    // default 4 is returned.
    EXPECT_EQ(IniReadCheckedInteger(file, QStringLiteral("IP"), QStringLiteral("MaxClients"), 4, 1,
                                    std::numeric_limits<int>::max(),
                                    [&](TIniFallback, const QString &line) { said = line; }),
              4);
    // With one open side the message names only that bound ("below 1"), not a range such as "0-9".
    EXPECT_EQ(said, QStringLiteral("KUVLOCAL.INI: MaxClients=0 is below 1, 4 used"));
}

} // namespace
