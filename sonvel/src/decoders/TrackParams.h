// The format of a decoded track, as a decoder cursor reports it.
#pragma once

namespace sonvel {

struct TrackParams {
    // Below 1: the source cannot be played.
    int channels = 0;
    // Hz.
    int sampleRate = 0;
    int bitsPerSample = 0;
    // Frames per channel.
    int numSamples = 0;
};

}  // namespace sonvel
