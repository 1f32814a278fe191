#include "core/Clock.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

namespace {

TEST(Clock, GetTimeIsTheWallClockInSeconds)
{
    timeval before;
    gettimeofday(&before, nullptr);
    const double now = sonvel::_GetTime();
    timeval after;
    gettimeofday(&after, nullptr);
    EXPECT_GE(now, before.tv_sec + before.tv_usec / 1e6 - 1e-6);
    EXPECT_LE(now, after.tv_sec + after.tv_usec / 1e6 + 1e-6);

    // A sleep lasts at least as long as asked; how much longer depends on the machine's load.
    usleep(20000);
    const double later = sonvel::_GetTime();
    EXPECT_GT(later, now);
    EXPECT_GE(later - now, 0.02 - 1e-6);
}

TEST(Clock, TimeDifferenceIsNeverNegative)
{
    EXPECT_EQ(sonvel::GetTimeDT(5, 3), 0.0);
    EXPECT_EQ(sonvel::GetTimeDT(3, 5.5), 2.5);
    EXPECT_EQ(sonvel::GetTimeDT(4, 4), 0.0);
}

}  // namespace
