// Giving queued, unplayed data back (for interactive music that changes state): what is freed,
// what the mixer may still be reading, and what is left to play.
#include "driver/DriverCallbackSourceInterface.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/DriverCallbackInterface.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using FreeDisposableDataTest = sonveltest::SonvelTest;

TEST_F(FreeDisposableDataTest, FreesFromTheNewestEndUpToTheLimitAndKeepsTheProtectedSpan)
{
    // Stereo at the output rate: 4-byte frames, step 1.0, so the mixer's span is
    // 3 x 4 x 2 = 24 bytes past the read position.
    struct Case {
        const char* name;
        std::vector<int> blocks;  // bytes of each queued block, oldest first
        int playedFrames;         // mixed before giving back
        int limit;
        int buffersFreed;
        int bytesFreed;
    } cases[] = {
        {"no limit", {400, 400, 400}, 0, 0, 0, 0},
        {"the newest whole", {400, 400, 400}, 0, 400, 1, 400},
        {"the newest and part of the next", {400, 400, 400}, 0, 600, 1, 600},
        {"all but the protected span", {400, 400, 400}, 0, 10000, 2, 800 + 376},
        {"after playing some", {400, 400, 400}, 50, 10000, 2, 800 + 176},
        {"less than the span queued: nothing protected", {8}, 0, 100, 1, 8},
        {"nothing queued", {}, 0, 100, 0, 0},
        {"a full ring of four", {400, 400, 400, 400}, 0, 1000, 2, 1000},
    };
    sonvel::DriverCallbackSourceInterface::SetDriverSampleRate(44100);
    const sonvel::Sonvel3DListener listener{{0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    sonvel::DriverCallbackSourceInterface::Set3DParameters(listener, {1, 343.3f, 4});
    const std::vector<int16_t> data(2 * 1000, 16000);
    for (const Case& c : cases) {
        sonvel::TrackParams params;
        params.channels = 2;
        params.sampleRate = 44100;
        params.bitsPerSample = 16;
        const int count = c.blocks.size() == 4 ? 4 : 3;
        sonvel::DriverCallbackSourceInterface voice(&params, &count, 1);
        int queued = 0;
        for (int bytes : c.blocks) {
            voice.UploadData(const_cast<int16_t*>(data.data()), bytes);
            queued += bytes;
        }
        voice.Play();
        std::vector<int> acc(2 * 2000, 0);
        if (c.playedFrames > 0)
            voice.FillBuffer(acc.data(), c.playedFrames);
        int buffers = -1, bytes = -1;
        voice.FreeDisposableData(c.limit, buffers, bytes);
        EXPECT_EQ(buffers, c.buffersFreed) << c.name;
        EXPECT_EQ(bytes, c.bytesFreed) << c.name;
        EXPECT_EQ(voice.NeedData(),
                  c.buffersFreed > 0 || c.blocks.size() < static_cast<size_t>(count))
            << c.name;

        // What is left plays to its end.
        std::fill(acc.begin(), acc.end(), 0);
        voice.FillBuffer(acc.data(), 2000);
        int sounding = 0;
        while (sounding < 2000 && acc[2 * static_cast<size_t>(sounding)] != 0)
            ++sounding;
        EXPECT_EQ(sounding, (queued - c.bytesFreed) / 4 - c.playedFrames) << c.name;
    }
    sonvel::DriverCallbackInterface::ReleaseSharedBuffers();
}

}  // namespace
