/*
 * Checks that an accelerometer keeps the smallest and largest reading per axis and remembers the
 * last one on update, and that the phone variant negates its input.
 */
#include "generic/io/Accelerometer/AccelerometerBase.h"

#include <gtest/gtest.h>

namespace {

TEST(AccelerometerTest, UpdateKeepsTheFramesValuesAsPrevious)
{
    AccelerometerBase base;
    base.moved(1, -2, 3);
    // A reading becomes the previous one only through update.
    EXPECT_EQ(base.previousX, 0.0f);
    base.update(16);
    EXPECT_EQ(base.previousY, -2.0f);
    base.moved(-4, 5, 0.5f);
    // Update does not reset the range: minY is still -2 from before it.
    EXPECT_EQ(base.minX, -4.0f);
    EXPECT_EQ(base.maxX, 1.0f);
    EXPECT_EQ(base.minY, -2.0f);
    EXPECT_EQ(base.maxY, 5.0f);
    EXPECT_EQ(base.maxZ, 3.0f);
}

TEST(AccelerometerTest, PhoneAxesArriveNegated)
{
    AccelerometerIPhone phone;
    AccelerometerBase& base = phone;
    base.moved(1, -2, 3);
    EXPECT_EQ(phone.x, -1.0f);
    EXPECT_EQ(phone.y, 2.0f);
    EXPECT_EQ(phone.z, -3.0f);
    // The limits are taken after the negation.
    EXPECT_EQ(phone.minZ, -3.0f);
}

}  // namespace
