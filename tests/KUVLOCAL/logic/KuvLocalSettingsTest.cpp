// KuvLocal's keys of KUVLOCAL.INI: defaults, and a value that cannot be used falls back with a line.
#include "KuvLocalSettings.h"
#include "KuvLocalArguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One INI text and what Read must make of it; reports is how many lines Read passes to its report
// callback for values it could not use.
struct IniCase {
    const char *name;
    const char *text;
    int comPort;
    const char *address;
    int oiPort;
    int wdId;
    int netType;
    int reports;
};

class IniChecks : public ::testing::TestWithParam<IniCase> { };

TEST_P(IniChecks, ReadsTheKeysAndFallsBackToTheDefaultWithALine)
{
    const IniCase &c = GetParam();
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath("KUVLOCAL.INI");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // In the Empty case nothing is written, so the file exists but holds no keys: every key takes
    // its default and nothing is reported.
    f.write(c.text);
    f.close();
    TKuvLocalSettings s;
    QStringList reports;
    // Only the report callback is given, so notes about keys that are not set are not counted
    // here.
    s.Read(ini, [&](const QString &t) { reports << t; });
    EXPECT_EQ(s.ComPort, c.comPort);
    EXPECT_EQ(s.Address, QString::fromLatin1(c.address));
    EXPECT_EQ(s.OIPort, c.oiPort);
    EXPECT_EQ(s.WDid, c.wdId);
    EXPECT_EQ(s.NetType, c.netType);
    EXPECT_EQ(reports.size(), c.reports) << reports.join('\n').toStdString();
}

// The cases mark the edges. OIPort 65535 is kept, while 0, 70000, letters or an empty value fall
// back to 8132 with one report. WDid 9 is kept, while 10 and -1 fall back to 0. An empty address
// falls back silently, but one with a blank is reported. Section and key names match in any case,
// and "[Local]" and "[LOCAL]" read as one section.
INSTANTIATE_TEST_SUITE_P(
    Keys, IniChecks,
    ::testing::Values(
        IniCase{"Empty", "", 1, "127.0.0.1", 8132, 0, 0, 0},
        IniCase{
            "AllSet",
            "[Com]\r\nPort=4\r\n[IP]\r\naddress=kuv-server.local\r\nOIPort=9000\r\n[local]\r\nNetType=1\r\nWDid=7\r\n",
            4, "kuv-server.local", 9000, 7, 1, 0},
        IniCase{"EmptyAddress", "[IP]\r\naddress=\r\n", 1, "127.0.0.1", 8132, 0, 0, 0},
        IniCase{"AddressWithBlank", "[IP]\r\naddress=my host\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"AddressIPv4", "[ip]\r\nADDRESS=10.1.2.3\r\n", 1, "10.1.2.3", 8132, 0, 0, 0},
        IniCase{"PortZero", "[IP]\r\nOIPort=0\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"PortTooLarge", "[IP]\r\nOIPort=70000\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"PortHighest", "[IP]\r\nOIPort=65535\r\n", 1, "127.0.0.1", 65535, 0, 0, 0},
        IniCase{"PortNotANumber", "[IP]\r\nOIPort=abc\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"PortEmpty", "[IP]\r\nOIPort=\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"ComPortFraction", "[Com]\r\nPort=2.5\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"IdLetters", "[LOCAL]\r\nWDid=one\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"NetTypeLetters", "[Local]\r\nNetType=Dupline\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        // The partners write the section as "[Local]" and as "[LOCAL]": one section, whichever comes first.
        IniCase{"BothSpellings", "[Local]\r\nNetType=1\r\nFilter=3\r\n[IP]\r\nOIPort=9001\r\n[LOCAL]\r\nWDid=5\r\n", 1,
                "127.0.0.1", 9001, 5, 1, 0},
        IniCase{"BothSpellingsTheOtherWayRound", "[LOCAL]\r\nWDid=6\r\n[Local]\r\nNettype=1\r\n", 1, "127.0.0.1", 8132,
                6, 1, 0},
        IniCase{"IdTen", "[LOCAL]\r\nWDid=10\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"IdNegative", "[LOCAL]\r\nWDid=-1\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"IdNine", "[LOCAL]\r\nWDid=9\r\n", 1, "127.0.0.1", 8132, 9, 0, 0},
        IniCase{"ComPortTen", "[Com]\r\nPort=9\r\n", 1, "127.0.0.1", 8132, 0, 0, 1},
        IniCase{"NetTypeTwo", "[Local]\r\nNettype=2\r\n", 1, "127.0.0.1", 8132, 0, 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A key nobody has set takes its default as meant: noted in the log, not reported as a mistake.
TEST(IniChecks, KeysThatAreNotSetAreNotedApart)
{
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath("KUVLOCAL.INI");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[IP]\r\nOIPort=9000\r\n[LOCAL]\r\nWDid=12\r\n");
    f.close();
    TKuvLocalSettings s;
    QStringList reports, notes;
    // The second callback gets notes: keys missing from the file, whose defaults are taken without
    // a report.
    s.Read(
        ini, [&](const QString &t) { reports << t; }, [&](const QString &t) { notes << t; });
    // Only WDid=12 is a bad value, since it is outside 0-9; the OIPort 9000 that is given is
    // valid.
    EXPECT_EQ(reports, QStringList{"KUVLOCAL.INI: WDid=12 is outside 0-9, 0 used"});
    // Port, filter and Nettype are absent, so each gives a note, in this order.
    EXPECT_EQ(
        notes,
        (QStringList{"KUVLOCAL.INI: [Com] Port is not set, 1 used", "KUVLOCAL.INI: [Local] filter is not set, 0 used",
                     "KUVLOCAL.INI: [Local] Nettype is not set, 0 used"}));
    // An unset NetType takes its default as a note, so no fallback text is kept.
    EXPECT_TRUE(s.NetTypeFallback.isEmpty());
}

TEST(IniChecks, ANetTypeThatNamesNoNetworkIsKeptToBeShown)
{
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath("KUVLOCAL.INI");
    // The file only needs to exist here; each pass below truncates it and writes its own value.
    ASSERT_TRUE(QFile(ini).open(QIODevice::WriteOnly));
    TKuvLocalSettings s;
    for (const char *value : {"2", "-1", "x"}) {
        SCOPED_TRACE(value);
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[LOCAL]\r\nNetType=") + value + "\r\n");
        f.close();
        // The same settings object reads each value in turn, so NetTypeFallback must be set again
        // on each read, not left over from the last one.
        s.Read(ini, {});
        EXPECT_EQ(s.NetType, TKuvLocalSettings::kNuDam);
        // For "x" the text must begin with "KUVLOCAL.INI: Nettype=x", which names the rejected
        // value itself.
        EXPECT_TRUE(s.NetTypeFallback.startsWith(QStringLiteral("KUVLOCAL.INI: Nettype=") + value))
            << s.NetTypeFallback.toStdString();
    }
}

TEST(IniChecks, WritesItsKeysBackForTheNextStart)
{
    QTemporaryDir dir;
    const QString ini = QDir(dir.path()).filePath("KUVLOCAL.INI");
    TKuvLocalSettings s;
    s.ComPort = 3;
    s.Filter = 5;
    s.NetType = 1;
    s.OIPort = 9100;
    // Write starts with no file in the folder; a fresh object then reads it back, so all four keys
    // must come from the file, not from object state.
    ASSERT_TRUE(s.Write(ini));
    TKuvLocalSettings r;
    r.Read(ini, {});
    EXPECT_EQ(r.ComPort, 3);
    EXPECT_EQ(r.Filter, 5);
    EXPECT_EQ(r.NetType, 1);
    EXPECT_EQ(r.OIPort, 9100);
}

struct ArgCase {
    QStringList args;
    int steady;
    int interval;
    bool demo;
};

class CommandLine : public ::testing::TestWithParam<ArgCase> { };

TEST_P(CommandLine, SteadyCounterSampleIntervalAndDemo)
{
    const ArgCase &c = GetParam();
    // For example, {"kuvlocal","4","Demo"} gives steady counter 4, the default interval 15, and
    // demo on.
    const TKuvLocalArguments a = TKuvLocalArguments::Parse(c.args);
    EXPECT_EQ(a.SteadyCounter, c.steady);
    EXPECT_EQ(a.SampleInterval, c.interval);
    EXPECT_EQ(a.Demo, c.demo);
}

// The defaults are 3 and 15. "demo" matches in any case and in either place. "x1" is not a number
// and "-3" is negative, so both leave the defaults.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine,
                         ::testing::Values(ArgCase{{"kuvlocal"}, 3, 15, false},
                                           ArgCase{{"kuvlocal", "5", "20"}, 5, 20, false},
                                           ArgCase{{"kuvlocal", "demo"}, 3, 15, true},
                                           ArgCase{{"kuvlocal", "4", "Demo"}, 4, 15, true},
                                           ArgCase{{"kuvlocal", "x1", "-3"}, 3, 15, false}));

} // namespace
