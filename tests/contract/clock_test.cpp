// The date: today's day of the month.
#include "platform/clock.h"
#include "tests/contract/driver.h"

using namespace contract;

namespace {

using Clock = ContractTest;

TEST_F(Clock, TodayIsTheDayOfTheMonth) {
    const int16_t expected = ExpectedDayOfMonth();
    const int16_t day = TodayDayOfMonth();
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
    EXPECT_EQ(day, expected);
}

}   // namespace
