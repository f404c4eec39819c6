// The system information lines, from figures of the test's choosing and from this machine.
#include "SystemInfo.h"
#include "BedienTaal.h"
#include "ConsoleSite.h"
#include "KUV_DM.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// dm is the data module opened on the site's database. Its language texts are what the expected
// lines are built from.
class SystemInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm = std::make_unique<TdmKuv>(QStringList{QStringLiteral("kuv")});
        ASSERT_FALSE(dm->CouldNotOpen());
    }
    // This is text n in dm's current language, so the expectations hold whichever language the
    // site is set to.
    QString T(int n) { return dm->Taal().TaalTekst(n); }
    // These are the figures every line needs. The engine, gateway and help-file values are
    // optional and left empty here.
    TSystemFacts Facts()
    {
        TSystemFacts f;
        f.consoleVersion = QStringLiteral("5.2.0.1");
        f.startFolder = QStringLiteral("/opt/kuv");
        f.databaseFolder = QStringLiteral("/srv/kuv/data");
        f.toolkitVersion = QStringLiteral("6.4.2");
        f.osName = QStringLiteral("Debian GNU/Linux 12");
        f.osVersion = QStringLiteral("linux 6.1.0");
        f.totalPhysKiB = 16384000;
        f.memoryLoad = 37;
        f.freeBytes = 10000000000LL;
        f.processor = QStringLiteral("x86_64");
        return f;
    }

    ConsoleSite site;
    std::unique_ptr<TdmKuv> dm;
};

TEST_F(SystemInfoTest, TheSixteenLinesInTheirOrder)
{
    TSystemFacts f = Facts();
    f.engineVersion = QStringLiteral("5.2");
    f.gatewayVersion = QStringLiteral("5.1");
    f.helpFileDate = QDate(2024, 3, 5);
    // There are sixteen lines in four groups, each group closed by an empty line. For example,
    // 16384000 KiB shows as 16384 MB (divided by 1000), 10000000000 free bytes show as 10000 MB
    // (divided by 1000000), and 5 March 2024 shows as 05-03-2024.
    const QStringList expected{T(356) + " " + T(339) + " 5.2.0.1",
                               "KUVmeld " + T(339) + " 5.2",
                               "KUVpoort " + T(339) + " 5.1",
                               "Helpfile " + T(339) + " 05-03-2024",
                               "",
                               "KUVfile " + T(340) + ": /opt/kuv",
                               "KUVdatabase " + T(340) + ": /srv/kuv/data",
                               "",
                               "Qt " + T(339) + " 6.4.2",
                               "Debian GNU/Linux 12 " + T(339) + " linux 6.1.0",
                               "",
                               T(341) + " 16384 MB",
                               T(342) + " 37% " + T(344),
                               T(343) + " 10000 MB",
                               "Processortype: x86_64",
                               ""};
    EXPECT_EQ(SystemInfo::Lines(dm->Taal(), f), expected);
}

// Without the engine, the gateway and the help document, the console's line is followed by the
// empty line at once.
TEST_F(SystemInfoTest, ProgramsThatDoNotRunAddNoLine)
{
    // With the three optional values absent, their three lines go: 16 minus 3 gives 13.
    const QStringList lines = SystemInfo::Lines(dm->Taal(), Facts());
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(T(356)));
    EXPECT_EQ(lines.at(1), QString());
    EXPECT_EQ(lines.size(), 13);
}

TEST_F(SystemInfoTest, MemoryComesFromMemInfo)
{
    // Load comes from MemAvailable, not MemFree: (16000000 − 4000000) / 16000000 gives 75%. An
    // empty text gives a total of 0.
    const auto m = SystemInfo::ParseMemInfo("MemTotal:       16000000 kB\nMemFree:  100 kB\n"
                                            "MemAvailable:    4000000 kB\n");
    EXPECT_EQ(m.totalKiB, 16000000);
    EXPECT_EQ(m.loadPercent, 75);
    EXPECT_EQ(SystemInfo::ParseMemInfo("").totalKiB, 0);

    // This machine: no engine runs beside this test, the database folder is the site's.
    const TSystemFacts here = SystemInfo::Gather(*dm, QStringLiteral("1.0"), QStringLiteral("/geen/Kuv5.pdf"));
    EXPECT_FALSE(here.engineVersion.has_value());
    EXPECT_FALSE(here.helpFileDate.has_value());
    EXPECT_EQ(here.databaseFolder, site.DataDir());
    EXPECT_GT(here.totalPhysKiB, 0);
    EXPECT_GT(here.freeBytes, 0);
}

} // namespace
