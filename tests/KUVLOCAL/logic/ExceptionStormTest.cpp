// The exception storm rule: past 100 exceptions, two less than a second apart end the program.
#include "ExceptionStorm.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

namespace {

struct StormCase {
    const char *name;
    qint64 lastGapMs; // between the 100th and the 101st
    bool exempt;
    bool ends;
};

class StormRule : public ::testing::TestWithParam<StormCase> { };

TEST_P(StormRule, TheHundredAndFirst)
{
    const StormCase &c = GetParam();
    FakeClock clock;
    TExceptionStorm storm;
    for (int i = 0; i < TExceptionStorm::kLimit; ++i) {
        ASSERT_FALSE(storm.Count(false));
        clock.advance(10);
    }
    clock.advance(c.lastGapMs - 10);
    EXPECT_EQ(storm.Count(c.exempt), c.ends);
    if (!c.ends && !c.exempt) {
        EXPECT_EQ(storm.Counted(), 0); // the count starts again
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, StormRule,
                         ::testing::Values(StormCase{"HalfASecond", 500, false, true},
                                           StormCase{"TwoSeconds", 2000, false, false},
                                           StormCase{"JustUnderOneSecond", 999, false, true},
                                           StormCase{"OneSecond", 1000, false, false},
                                           StormCase{"DatabaseErrorExempt", 500, true, false},
                                           // The clock set back an hour: the last one is no neighbour.
                                           StormCase{"ClockSetBack", -3600 * 1000, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
