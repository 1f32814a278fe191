/*
 * Keeps the latest reading of each axis, its running extremes and, through update, the reading of
 * the frame before.
 */
#include "generic/io/Accelerometer/AccelerometerBase.h"

#include <algorithm>

AccelerometerBase::AccelerometerBase() = default;
AccelerometerBase::~AccelerometerBase() = default;

void AccelerometerBase::moved(float newX, float newY, float newZ)
{
    x = newX;
    y = newY;
    z = newZ;
    // The extremes start at 0, so a first reading of 0.5 raises the maximum and leaves the minimum
    // at 0.
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    minZ = std::min(minZ, z);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
    maxZ = std::max(maxZ, z);
}

void AccelerometerBase::update(int)
{
    previousX = x;
    previousY = y;
    previousZ = z;
}

void AccelerometerIPhone::moved(float newX, float newY, float newZ)
{
    AccelerometerBase::moved(-newX, -newY, -newZ);
}
