/*
 * Derives virtual time from wall-clock samples. tick latches the real time into StaticTime;
 * getTime scales its distance from StartRealTime by the speed and adds LastVirtualTime, the time
 * collected up to the last re-base. setTime starts a new base, which startTimer and setSpeed use
 * to keep virtual time from jumping.
 */
#include "talvek/os/Timer.h"

#include <sys/time.h>

namespace talvek {
namespace os {

std::uint32_t Timer::StaticTime = 0;
std::uint32_t Timer::StartRealTime = 0;
std::uint32_t Timer::LastVirtualTime = 0;
float Timer::VirtualTimerSpeed = 1.0f;
int Timer::VirtualTimerStopCounter = 0;
std::uint32_t Timer::TickCount = 0;

namespace {

// Saturates like the hardware conversion the engine was made for, instead of leaving a huge
// product (a large speed factor) or NaN undefined.
std::uint32_t toMilliseconds(float value)
{
    // The negated test also catches NaN, which fails every ordered comparison.
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

void Timer::initTimer()
{
    initVirtualTimer();
}

void Timer::initVirtualTimer()
{
    StaticTime = getRealTime();
    StartRealTime = StaticTime;
}

std::uint32_t Timer::getRealTime()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<std::uint32_t>(now.tv_sec) * 1000u +
           static_cast<std::uint32_t>(now.tv_usec) / 1000u;
}

std::int64_t Timer::getMicroSeconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

std::uint32_t Timer::getTime()
{
    if (isStopped())
        return LastVirtualTime;
    const std::uint32_t elapsed = StaticTime - StartRealTime;
    return LastVirtualTime + toMilliseconds(static_cast<float>(elapsed) * VirtualTimerSpeed);
}

void Timer::setTime(std::uint32_t time)
{
    StaticTime = getRealTime();
    StartRealTime = StaticTime;
    LastVirtualTime = time;
}

void Timer::stopTimer()
{
    // Only the first of nested stops saves the time, and it must do so before the counter changes,
    // because getTime returns LastVirtualTime once stopped.
    if (!isStopped())
        LastVirtualTime = getTime();
    --VirtualTimerStopCounter;
}

void Timer::startTimer()
{
    ++VirtualTimerStopCounter;
    // Re-basing at the saved time leaves the stopped span out of virtual time.
    if (!isStopped())
        setTime(LastVirtualTime);
}

void Timer::setSpeed(float speed)
{
    // Collects the time run at the old speed first: 1000 ms at speed 1 stay 1000 when the speed
    // becomes 2, instead of turning into 2000.
    setTime(getTime());
    VirtualTimerSpeed = speed < 0.0f ? 0.0f : speed;
}

float Timer::getSpeed()
{
    return VirtualTimerSpeed;
}

bool Timer::isStopped()
{
    return VirtualTimerStopCounter != 0;
}

void Timer::tick()
{
    StaticTime = getRealTime();
    ++TickCount;
}

}  // namespace os
}  // namespace talvek
