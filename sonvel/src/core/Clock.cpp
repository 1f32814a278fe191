/*
 * Reads the wall clock in seconds and measures intervals, which count as zero if the clock was set
 * back.
 */
#include "core/Clock.h"

#include <sys/time.h>

namespace sonvel {

double _GetTime()
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

double GetTimeDT(double start, double end)
{
    const double dt = end - start;
    return dt < 0.0 ? 0.0 : dt;
}

}  // namespace sonvel
