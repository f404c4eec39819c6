#include "Bitwise.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    quint32 value;
    quint8 n;
    bool set;
};

void PrintTo(const Case &c, std::ostream *os) { *os << std::hex << "0x" << c.value << std::dec << " bit " << int(c.n); }

class TestBitTest : public testing::TestWithParam<Case> { };

TEST_P(TestBitTest, TestsBitNModulo32)
{
    const Case &c = GetParam();
    EXPECT_EQ(TestBit(c.value, c.n), c.set) << std::hex << c.value << " bit " << int(c.n);
}

INSTANTIATE_TEST_SUITE_P(Cases, TestBitTest,
                         testing::Values(Case{0x1u, 0, true}, Case{0x1u, 1, false}, Case{0x2u, 0, false},
                                         Case{0x2u, 1, true}, Case{0x80000000u, 31, true}, Case{0x7FFFFFFFu, 31, false},
                                         Case{0x1u, 32, true}, Case{0x80000000u, 255, true}, Case{0x800000u, 23, true},
                                         Case{0x800000u, 55, true}, Case{0u, 7, false}, Case{0xFFFFFFFFu, 200, true}));

TEST(SetBitClearBit, ChangeOnlyTheNamedBit)
{
    EXPECT_EQ(SetBit(0u, 0), 0x1u);
    EXPECT_EQ(SetBit(0x10u, 23), 0x800010u);
    EXPECT_EQ(SetBit(0u, 63), 0x80000000u);
    EXPECT_EQ(SetBit(0x1u, 0), 0x1u);
    EXPECT_EQ(ClearBit(0xFFFFFFFFu, 0), 0xFFFFFFFEu);
    EXPECT_EQ(ClearBit(0xFFFFFFFFu, 255), 0x7FFFFFFFu);
    EXPECT_EQ(ClearBit(0x10u, 3), 0x10u);
}

} // namespace
