// The accelerometer state the game reads: current and previous values of each axis with their
// minimum and maximum. The application owns it; renderer thread only.
#pragma once

class AccelerometerBase {
public:
    AccelerometerBase();
    virtual ~AccelerometerBase();
    // Current values and the extremes of each axis.
    virtual void moved(float x, float y, float z);
    // Once per frame: the current values become the previous ones.
    void update(int now);

    float x = 0, y = 0, z = 0;
    float previousX = 0, previousY = 0, previousZ = 0;
    float minX = 0, minY = 0, minZ = 0;
    float maxX = 0, maxY = 0, maxZ = 0;
};

// The device's axes point the other way round: values arrive negated.
class AccelerometerIPhone : public AccelerometerBase {
public:
    void moved(float x, float y, float z) override;
};
