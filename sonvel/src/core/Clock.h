// The wall clock that paces the audio output thread. Any thread may call.
#pragma once

namespace sonvel {

// Seconds since the epoch, with microseconds, from gettimeofday.
double _GetTime();

// end - start, or 0 when that is negative.
double GetTimeDT(double start, double end);

}  // namespace sonvel
