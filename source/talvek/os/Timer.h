// The engine's clocks, all static. Real time is gettimeofday in milliseconds, kept in 32 bits (it
// wraps about every 49.7 days; differences of real times stay right across the wrap). Virtual
// time is game time: it moves only at tick (once per frame), stops while stopTimer calls
// outnumber startTimer calls, and runs at a speed factor (0 or more). Renderer thread only.
#pragma once

#include <cstdint>

namespace talvek {
namespace os {

class Timer {
public:
    // Latches the real time as the start of virtual time.
    static void initTimer();
    static void initVirtualTimer();

    static std::uint32_t getRealTime();
    static std::int64_t getMicroSeconds();

    static std::uint32_t getTime();
    static void setTime(std::uint32_t time);
    static void stopTimer();
    static void startTimer();
    // Re-bases at the current virtual time; a negative speed is stored as 0 (time freezes).
    static void setSpeed(float speed);
    static float getSpeed();
    static bool isStopped();
    static void tick();

    // The real time latched by the last tick.
    static std::uint32_t StaticTime;
    static std::uint32_t StartRealTime;
    static std::uint32_t LastVirtualTime;
    static float VirtualTimerSpeed;
    // Stopped while not 0.
    static int VirtualTimerStopCounter;
    // Frames ticked.
    static std::uint32_t TickCount;
};

}  // namespace os
}  // namespace talvek
