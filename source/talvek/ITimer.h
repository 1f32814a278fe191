// The device's timer object (see os::Timer for the clocks behind it): real time in milliseconds,
// and a virtual game time that moves only when the device ticks once per frame, can be stopped
// (stops nest) and runs at a speed factor.
#pragma once

#include <cstdint>

#include "talvek/IReferenceCounted.h"

namespace talvek {

class ITimer : public IReferenceCounted {
public:
    virtual std::uint32_t getRealTime() const = 0;
    virtual std::uint32_t getTime() const = 0;
    virtual void setTime(std::uint32_t time) = 0;
    virtual void stop() = 0;
    virtual void start() = 0;
    virtual void setSpeed(float speed) = 0;
    virtual float getSpeed() const = 0;
    virtual bool isStopped() const = 0;
    virtual void tick() = 0;
};

}  // namespace talvek
