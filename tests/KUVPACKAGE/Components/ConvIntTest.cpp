/*
 * Checks ConvertToInt on a table of strings: plain ASCII decimal digits give their value, the
 * empty string gives 0, and any sign, blank, letter or other script's digit gives -1.
 */
#include "ConvInt.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct ConvIntCase {
    const char *text;
    int expected;
};

// Shows each case by its text, so a failing case is named by the string it read rather than by raw
// struct bytes.
void PrintTo(const ConvIntCase &c, std::ostream *os) { PrintTo(QByteArray(c.text), os); }

class ConvertToIntTest : public testing::TestWithParam<ConvIntCase> { };

TEST_P(ConvertToIntTest, ReadsDecimalText)
{
    EXPECT_EQ(ConvertToInt(QString::fromUtf8(GetParam().text)), GetParam().expected) << '"' << GetParam().text << '"';
}

// Worked wraps: 4294967296 is 2^32 and comes back as 0, 4294967297 as 1, and 2147483648 (2^31)
// lands on the sign bit, the most negative int.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertToIntTest,
                         testing::Values(ConvIntCase{"0815", 815}, ConvIntCase{"8a", -1}, ConvIntCase{"", 0},
                                         ConvIntCase{"-5", -1}, ConvIntCase{"+5", -1}, ConvIntCase{" 5", -1},
                                         ConvIntCase{"5 ", -1}, ConvIntCase{"0", 0}, ConvIntCase{"8140", 8140},
                                         ConvIntCase{"x140", -1}, ConvIntCase{"2147483647", 2147483647},
                                         // No overflow check: the value wraps at 32 bits.
                                         ConvIntCase{"4294967296", 0}, ConvIntCase{"4294967297", 1},
                                         ConvIntCase{"2147483648", int(0x80000000u)},
                                         // Only the digits 0 to 9 count, not other scripts' digits.
                                         ConvIntCase{"\u0663", -1}, ConvIntCase{"1\u00BD", -1}));

} // namespace
