#include "ConvInt.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *text;
    int expected;
};

void PrintTo(const Case &c, std::ostream *os) { PrintTo(QByteArray(c.text), os); }

class ConvertToIntTest : public testing::TestWithParam<Case> { };

TEST_P(ConvertToIntTest, ReadsDecimalText)
{
    EXPECT_EQ(ConvertToInt(QString::fromUtf8(GetParam().text)), GetParam().expected) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertToIntTest,
                         testing::Values(Case{"0815", 815}, Case{"8a", -1}, Case{"", 0}, Case{"-5", -1}, Case{"+5", -1},
                                         Case{" 5", -1}, Case{"5 ", -1}, Case{"0", 0}, Case{"8140", 8140},
                                         Case{"x140", -1}, Case{"2147483647", 2147483647},
                                         // No overflow check: the value wraps at 32 bits.
                                         Case{"4294967296", 0}, Case{"4294967297", 1},
                                         Case{"2147483648", int(0x80000000u)},
                                         // Only the digits 0 to 9 count, not other scripts' digits.
                                         Case{"\u0663", -1}, Case{"1\u00BD", -1}));

} // namespace
