#include "widgets/Versie.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *version;
    const char *expected;
};

// Lets gtest label each parameter by its version string.
void PrintTo(const Case &c, std::ostream *os) { *os << c.version; }

class WithoutFirstZeroPairTest : public testing::TestWithParam<Case> { };

TEST_P(WithoutFirstZeroPairTest, RemovesTheFirstDotZeroDotZero)
{
    EXPECT_EQ(WithoutFirstZeroPair(QString::fromLatin1(GetParam().version)), QString::fromLatin1(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutFirstZeroPairTest,
                         testing::Values(Case{"5.2.0.0", "5.2"}, Case{"5.2", "5.2"}, Case{"4.0.11.0", "4.0.11.0"},
                                         Case{"5.10.0.0", "5.10"}, Case{"5.0.0.0", "5.0"}, Case{"5.0.0.3", "5.3"},
                                         Case{"5.2.0.1", "5.2.0.1"}, Case{"", ""}));

TEST(VersionText, HoldsTheProgramVersion)
{
    SetVersionText(QStringLiteral("5.2.0.0"));
    EXPECT_EQ(VersionText(), QStringLiteral("5.2.0.0"));
    // This test program has no version fields: reading them empties the text.
    EXPECT_EQ(LoadVersionText(), QString());
    EXPECT_EQ(VersionText(), QString());
}

} // namespace
