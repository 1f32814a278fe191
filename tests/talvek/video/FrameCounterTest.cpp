/*
 * Feeds made-up millisecond timestamps and frame figures to a frame counter and reads its
 * statistics back, so no real clock is involved. The figures of the last frame show at once, while
 * the two rates stay put until a frame arrives 1500 ms or more after the window began. Within a
 * test the timestamps must rise, since later expectations build on earlier frames.
 */
#include <gtest/gtest.h>

#include "talvek/video/CFPSCounter.h"

namespace {

using talvek::video::CFPSCounter;

TEST(FrameCounter, StartsAtSixtyFramesPerSecondAndNoPrimitives)
{
    const CFPSCounter counter;
    EXPECT_EQ(counter.getFPS(), 60);
    EXPECT_EQ(counter.getPrimitive(), 0u);
    EXPECT_EQ(counter.getPrimitiveAverage(), 0);
    EXPECT_EQ(counter.getPrimitiveTotal(), 0u);
}

TEST(FrameCounter, RatesChangeOnlyOnceTheWindowIsOlderThan1499Ms)
{
    CFPSCounter counter;
    const unsigned times[] = {0, 500, 1000};
    for (unsigned now : times) {
        counter.registerFrame(now, 100, 7, 3, 11);
        EXPECT_EQ(counter.getFPS(), 60);
        EXPECT_EQ(counter.getPrimitiveAverage(), 0);
    }
    EXPECT_EQ(counter.getPrimitive(), 100u);
    EXPECT_EQ(counter.getDrawCalls(), 7u);
    EXPECT_EQ(counter.getDrawCalls2D(), 3u);
    EXPECT_EQ(counter.getTextureBindings(), 11u);

    // Four frames in 1500 ms: ceil(4000 / 1500) = 3; ceil(400 x 1000 / 1500) = 267.
    counter.registerFrame(1500, 100, 8, 4, 12);
    EXPECT_EQ(counter.getFPS(), 3);
    EXPECT_EQ(counter.getPrimitiveAverage(), 267);
    EXPECT_EQ(counter.getPrimitiveTotal(), 400u);
    EXPECT_EQ(counter.getDrawCalls(), 8u);

    // The new window starts at 1500: 1499 ms later nothing changes, 1500 ms later it does.
    counter.registerFrame(2999, 50, 0, 0, 0);
    EXPECT_EQ(counter.getFPS(), 3);
    // The window now holds the frames at 2999 and 3000: two frames and 50 + 50 primitives.
    counter.registerFrame(3000, 50, 0, 0, 0);
    EXPECT_EQ(counter.getFPS(), 2);                // ceil(2000 / 1500)
    EXPECT_EQ(counter.getPrimitiveAverage(), 67);  // ceil(100 x 1000 / 1500)
    EXPECT_EQ(counter.getPrimitive(), 50u);
    EXPECT_EQ(counter.getPrimitiveTotal(), 500u);
}

TEST(FrameCounter, HugePrimitiveRatesSaturate)
{
    CFPSCounter counter;
    // 4294967295 x 1000 / 1500 is about 2.86 billion, more than an int holds, so the average stops
    // at the int maximum.
    counter.registerFrame(1000, 0xFFFFFFFFu, 0, 0, 0);
    counter.registerFrame(1500, 0, 0, 0, 0);
    EXPECT_EQ(counter.getPrimitiveAverage(), 2147483647);
    EXPECT_EQ(counter.getFPS(), 2);  // ceil(2000 / 1500)
}

}  // namespace
