/*
 * Checks the shared clock behind talvek::os::Timer and the CTimer object that forwards to it.
 * Virtual time is LastVirtualTime plus the real time between StartRealTime and StaticTime, scaled
 * by the speed. Most tests write these statics directly instead of waiting, so their results are
 * exact.
 */
#include <gtest/gtest.h>

#include <sys/time.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "talvek/CTimer.h"
#include "talvek/os/Timer.h"

namespace {

using talvek::os::Timer;

// Puts the timer's statics in a known state and restores them after the test.
class TimerTest : public ::testing::Test {
protected:
    // All tests work on the same statics, so each one starts at speed 1, with no stop pending and
    // at virtual time 0.
    void SetUp() override
    {
        Timer::VirtualTimerSpeed = 1.0f;
        Timer::VirtualTimerStopCounter = 0;
        Timer::LastVirtualTime = 0;
        Timer::initTimer();
    }
    void TearDown() override
    {
        Timer::VirtualTimerSpeed = 1.0f;
        Timer::VirtualTimerStopCounter = 0;
        Timer::initTimer();
    }

    // Pretends that `ms` of real time passed before the last tick.
    static void pretendTicked(std::uint32_t ms) { Timer::StaticTime = Timer::StartRealTime + ms; }

    // Takes less than a second only: everything goes into the nanosecond field, which must stay
    // below 1000000000. 20 ms gives 20000000.
    static void sleepMs(int ms)
    {
        const timespec pause = {0, ms * 1000000L};
        nanosleep(&pause, nullptr);
    }
};

TEST_F(TimerTest, RealTimeIsTheClockInMillisecondsKeptIn32Bits)
{
    timeval before;
    gettimeofday(&before, nullptr);
    const std::uint32_t real = Timer::getRealTime();
    // The millisecond count since 1970 has long outgrown 32 bits: this is its low part.
    const std::uint64_t full = static_cast<std::uint64_t>(before.tv_sec) * 1000 +
                               static_cast<std::uint64_t>(before.tv_usec) / 1000;
    ASSERT_GT(full, std::numeric_limits<std::uint32_t>::max());
    // The clock was read first, so the difference is small and not negative. Taking it in 32 bits
    // keeps it right even if the low part wraps between the two reads.
    EXPECT_LT(static_cast<std::uint32_t>(real - static_cast<std::uint32_t>(full)), 1000u);

    const std::int64_t micro = Timer::getMicroSeconds();
    const std::int64_t expected =
        static_cast<std::int64_t>(before.tv_sec) * 1000000 + before.tv_usec;
    EXPECT_GE(micro, expected);
    EXPECT_LT(micro - expected, 1000000);
}

TEST_F(TimerTest, VirtualTimeMovesOnlyAtTick)
{
    Timer::setTime(5000);
    EXPECT_EQ(Timer::getTime(), 5000u);
    sleepMs(20);
    // 20 ms have passed, but without a tick StaticTime has not moved.
    EXPECT_EQ(Timer::getTime(), 5000u);
    const std::uint32_t ticks = Timer::TickCount;
    Timer::tick();
    EXPECT_EQ(Timer::TickCount, ticks + 1);
    const std::uint32_t elapsed = Timer::StaticTime - Timer::StartRealTime;
    // A little below the 20 ms slept, as a margin for the clock's rounding. There is no upper
    // limit, since a busy machine may sleep longer.
    EXPECT_GE(elapsed, 15u);
    EXPECT_EQ(Timer::getTime(), 5000u + elapsed);
    sleepMs(5);
    EXPECT_EQ(Timer::getTime(), 5000u + elapsed);
}

TEST_F(TimerTest, SpeedScalesTheElapsedRealTime)
{
    Timer::LastVirtualTime = 100;
    Timer::VirtualTimerSpeed = 0.5f;
    pretendTicked(600);
    // 100 + 600 * 0.5. Writing the speed directly rescales the whole span since the base, so at
    // speed 2 the same 600 ms give 1300.
    EXPECT_EQ(Timer::getTime(), 400u);
    Timer::VirtualTimerSpeed = 2.0f;
    EXPECT_EQ(Timer::getTime(), 1300u);
}

TEST_F(TimerTest, SetSpeedRebasesAtTheCurrentTime)
{
    Timer::LastVirtualTime = 100;
    pretendTicked(600);
    // The 600 ms already passed are first banked at the old speed: 100 + 600 = 700. Only later
    // time runs at 3, so 10 ms more give 730. Without the new base those 600 ms would be tripled
    // too.
    Timer::setSpeed(3.0f);
    EXPECT_EQ(Timer::getSpeed(), 3.0f);
    EXPECT_EQ(Timer::LastVirtualTime, 700u);
    EXPECT_EQ(Timer::StaticTime, Timer::StartRealTime);
    EXPECT_EQ(Timer::getTime(), 700u);
    pretendTicked(10);
    EXPECT_EQ(Timer::getTime(), 730u);
}

TEST_F(TimerTest, NegativeSpeedFreezesTime)
{
    Timer::LastVirtualTime = 42;
    pretendTicked(8);
    // A negative speed is stored as 0. The 8 ms before it still count, 42 + 8 = 50, and nothing
    // after it does.
    Timer::setSpeed(-1.0f);
    EXPECT_EQ(Timer::getSpeed(), 0.0f);
    EXPECT_EQ(Timer::getTime(), 50u);
    pretendTicked(100000);
    EXPECT_EQ(Timer::getTime(), 50u);
}

TEST_F(TimerTest, SpeedsBeyondTheRangeSaturateInsteadOfOverflowing)
{
    Timer::LastVirtualTime = 10;
    pretendTicked(1000);
    Timer::VirtualTimerSpeed = 1e10f;
    // 1000 ms at this speed is 1e13, far beyond 32 bits, so the scaled span stops at the largest
    // value. Adding the base then wraps as unsigned arithmetic does, giving 9. A speed that is not
    // a number adds nothing.
    EXPECT_EQ(Timer::getTime(), 10u + std::numeric_limits<std::uint32_t>::max());
    Timer::VirtualTimerSpeed = std::nanf("");
    EXPECT_EQ(Timer::getTime(), 10u);
}

TEST_F(TimerTest, StopsNestAndTimeResumesFromTheFirstStop)
{
    Timer::LastVirtualTime = 1000;
    pretendTicked(250);
    // The first stop fixes the time at 1000 + 250. Real time passing while stopped is ignored, and
    // a second stop only deepens the nesting, so it takes two starts to run again.
    Timer::stopTimer();
    EXPECT_TRUE(Timer::isStopped());
    EXPECT_EQ(Timer::getTime(), 1250u);
    pretendTicked(900);
    Timer::stopTimer();
    EXPECT_EQ(Timer::getTime(), 1250u);

    Timer::startTimer();
    EXPECT_TRUE(Timer::isStopped());
    pretendTicked(5000);
    EXPECT_EQ(Timer::getTime(), 1250u);

    Timer::startTimer();
    EXPECT_FALSE(Timer::isStopped());
    EXPECT_EQ(Timer::getTime(), 1250u);  // re-based at the resume
    // Counted from the resume, so the 900 and 5000 ms spent stopped never show up.
    pretendTicked(30);
    EXPECT_EQ(Timer::getTime(), 1280u);
}

TEST_F(TimerTest, ElapsedTimeSurvivesTheWrapOfRealTime)
{
    Timer::LastVirtualTime = 7;
    Timer::StartRealTime = 0xFFFFFF00u;
    Timer::StaticTime = 0x00000100u;
    // 0x100 - 0xFFFFFF00 is 0x200 in 32-bit unsigned arithmetic, so the elapsed time stays right
    // across the wrap: 7 + 512 = 519.
    EXPECT_EQ(Timer::getTime(), 7u + 0x200u);
}

TEST_F(TimerTest, TheTimerObjectForwardsToTheSharedClock)
{
    // Calls go through the ITimer interface while the effects are read from the Timer statics,
    // which shows that the object keeps no clock of its own.
    talvek::CTimer* timer = new talvek::CTimer;
    talvek::ITimer* shared = timer;
    shared->setTime(300);
    EXPECT_EQ(Timer::LastVirtualTime, 300u);
    shared->stop();
    EXPECT_TRUE(shared->isStopped());
    EXPECT_TRUE(Timer::isStopped());
    shared->start();
    EXPECT_FALSE(shared->isStopped());
    shared->setSpeed(0.25f);
    EXPECT_EQ(shared->getSpeed(), 0.25f);
    const std::uint32_t ticks = Timer::TickCount;
    shared->tick();
    EXPECT_EQ(Timer::TickCount, ticks + 1);
    // The clock runs on between two reads, so the object is read first and the clock may only
    // be ahead of it, by less than a second even on a loaded machine.
    const std::uint32_t objectTime = shared->getTime();
    const std::uint32_t clockTime = Timer::getTime();
    // Unsigned, so a clock behind the object would give a huge difference and fail as well.
    EXPECT_LT(clockTime - objectTime, 1000u);
    const std::uint32_t objectRealTime = shared->getRealTime();
    const std::uint32_t clockRealTime = Timer::getRealTime();
    EXPECT_LT(clockRealTime - objectRealTime, 1000u);
    // The object is reference counted, and this drop must report that it gave up the last
    // reference.
    EXPECT_TRUE(timer->drop());
}

}  // namespace
