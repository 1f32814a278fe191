// Touch scaling from the real surface to the logical 800 x 480 screen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "porting/Screen.h"

namespace {

struct STouchCase {
    int32_t surfaceWidth, surfaceHeight;
    int32_t x, y;
    int32_t logicalX, logicalY;
};

const STouchCase kTouchCases[] = {
    {1280, 720, 640, 360, 400, 240},
    {1280, 720, 1279, 719, 799, 479},
    {480, 320, 479, 319, 798, 478},  // truncated, not rounded
    {800, 480, 123, 456, 123, 456},
    {1920, 1080, 0, 0, 0, 0},
    {1280, 720, -10, -10, -6, -6},  // towards zero
    {0, 0, 640, 360, 640, 360},     // before the first resize: unchanged
    {1280, 0, 640, 360, 640, 360},
    {1, 1, INT_MAX, INT_MIN, INT_MAX, INT_MIN},  // clamped, never undefined
};

TEST(Screen, TouchesScaleToTheLogicalScreen)
{
    for (const STouchCase& c : kTouchCases) {
        pellam::recordSurfaceSize(c.surfaceWidth, c.surfaceHeight);
        // No case expects -1, so an output that scaleTouch left unwritten would fail the checks.
        int32_t x = -1, y = -1;
        pellam::scaleTouch(c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.logicalX) << c.surfaceWidth << "x" << c.surfaceHeight << " at " << c.x;
        EXPECT_EQ(y, c.logicalY) << c.surfaceWidth << "x" << c.surfaceHeight << " at " << c.y;
    }
    // The recorded size outlives the test, so it goes back to 0 x 0, where touches pass unchanged.
    pellam::recordSurfaceSize(0, 0);
}

TEST(Screen, ExportsTheLogicalAndRealSizes)
{
    EXPECT_EQ(orig_width, 800.0);
    EXPECT_EQ(orig_height, 480.0);
    EXPECT_EQ(is16BitRendering, 0);
    pellam::recordSurfaceSize(1024, 600);
    EXPECT_EQ(my_width.load(), 1024);
    EXPECT_EQ(my_height.load(), 600);
    pellam::recordSurfaceSize(0, 0);
}

}  // namespace
