// The timer object the device owns: every operation forwards to the process-wide os::Timer, so
// all timer objects share one clock. Renderer thread only.
#pragma once

#include "talvek/ITimer.h"
#include "talvek/os/Timer.h"

namespace talvek {

class CTimer : public ITimer {
public:
    std::uint32_t getRealTime() const override { return os::Timer::getRealTime(); }
    std::uint32_t getTime() const override { return os::Timer::getTime(); }
    void setTime(std::uint32_t time) override { os::Timer::setTime(time); }
    void stop() override { os::Timer::stopTimer(); }
    void start() override { os::Timer::startTimer(); }
    void setSpeed(float speed) override { os::Timer::setSpeed(speed); }
    float getSpeed() const override { return os::Timer::getSpeed(); }
    bool isStopped() const override { return os::Timer::isStopped(); }
    void tick() override { os::Timer::tick(); }
};

}  // namespace talvek
