/*
 * Tests TestBit, SetBit and ClearBit on 32-bit values, where the bit number is taken modulo 32:
 * bit 32 is bit 0, 55 is 23, and 63 and 255 are 31. Each parameter row pairs a value and a bit
 * number with the expected test result. PrintTo names each case with the value in hex.
 */
#include "Bitwise.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct BitCase {
    quint32 value;
    quint8 n;
    bool set;
};

void PrintTo(const BitCase &c, std::ostream *os)
{
    *os << std::hex << "0x" << c.value << std::dec << " bit " << int(c.n);
}

class TestBitTest : public testing::TestWithParam<BitCase> { };

TEST_P(TestBitTest, TestsBitNModulo32)
{
    const BitCase &c = GetParam();
    EXPECT_EQ(TestBit(c.value, c.n), c.set) << std::hex << c.value << " bit " << int(c.n);
}

INSTANTIATE_TEST_SUITE_P(Cases, TestBitTest,
                         testing::Values(BitCase{0x1u, 0, true}, BitCase{0x1u, 1, false}, BitCase{0x2u, 0, false},
                                         BitCase{0x2u, 1, true}, BitCase{0x80000000u, 31, true},
                                         BitCase{0x7FFFFFFFu, 31, false}, BitCase{0x1u, 32, true},
                                         BitCase{0x80000000u, 255, true}, BitCase{0x800000u, 23, true},
                                         BitCase{0x800000u, 55, true}, BitCase{0u, 7, false},
                                         BitCase{0xFFFFFFFFu, 200, true}));

TEST(SetBitClearBit, ChangeOnlyTheNamedBit)
{
    EXPECT_EQ(SetBit(0u, 0), 0x1u);
    // Setting bit 23 of 0x10 gives 0x800010, so the bit already set is kept.
    EXPECT_EQ(SetBit(0x10u, 23), 0x800010u);
    EXPECT_EQ(SetBit(0u, 63), 0x80000000u);
    EXPECT_EQ(SetBit(0x1u, 0), 0x1u);
    EXPECT_EQ(ClearBit(0xFFFFFFFFu, 0), 0xFFFFFFFEu);
    // 255 modulo 32 is 31, so the top bit is cleared.
    EXPECT_EQ(ClearBit(0xFFFFFFFFu, 255), 0x7FFFFFFFu);
    EXPECT_EQ(ClearBit(0x10u, 3), 0x10u);
}

} // namespace
