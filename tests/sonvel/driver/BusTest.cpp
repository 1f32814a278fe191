// The mixing bus without an output thread: what it makes of its voices' sums.
#include "driver/DriverCallbackInterface.h"

#include "testsupport/sonvel/RunningBus.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using testsupport::RunningBus;

using BusTest = sonveltest::SonvelTest;

TEST_F(BusTest, SumsSaturateInsteadOfWrapping)
{
    RunningBus bus;
    sonvel::TrackParams params;
    params.channels = 2;
    params.sampleRate = 44100;
    params.bitsPerSample = 16;
    // 64 stereo frames a voice, twice what one FillBuffer call below takes, so no voice runs dry
    // while it is checked.
    std::vector<int16_t> high(2 * 64, 32767), low(2 * 64, -32768);
    std::vector<sonvel::DriverSourceInterface*> voices;
    for (std::vector<int16_t>* block : {&high, &high, &low, &low, &low}) {
        sonvel::DriverSourceInterface* voice = bus.CreateDriverSource(&params, nullptr, 0);
        ASSERT_NE(voice, nullptr);
        voice->UploadData(block->data(), 64 * 4);
        voices.push_back(voice);
    }
    voices[0]->Play();
    voices[1]->Play();
    // Filled with 1 so that frames the bus leaves out would show.
    std::vector<short> out(2 * 32, 1);
    // Two voices add up to 65534, which cut to 16 bits would come out as -2 instead of 32767.
    bus.FillBuffer(out.data(), 32);
    EXPECT_EQ(out, std::vector<short>(out.size(), 32767));
    for (int v = 0; v < 2; ++v)
        voices[static_cast<size_t>(v)]->Stop();
    for (int v = 2; v < 5; ++v)
        voices[static_cast<size_t>(v)]->Play();
    // Only the three low voices play now; their sum of -98304 is held at -32768.
    bus.FillBuffer(out.data(), 32);
    EXPECT_EQ(out, std::vector<short>(out.size(), -32768));
    for (sonvel::DriverSourceInterface* voice : voices)
        bus.DestroyDriverSource(voice);
    // The buffer still holds -32768 from the last call, so the zeros show that a bus without
    // voices writes silence.
    bus.FillBuffer(out.data(), 32);
    EXPECT_EQ(out, std::vector<short>(out.size(), 0)) << "no voices: silence";
}

TEST_F(BusTest, NoVoiceIsMadeWhileTheOutputIsNotRunning)
{
    RunningBus bus;
    bus.SetRunning(false);
    sonvel::TrackParams params;
    params.channels = 1;
    params.sampleRate = 22050;
    params.bitsPerSample = 16;
    EXPECT_EQ(bus.CreateDriverSource(&params, nullptr, 0), nullptr);
    // A stopped bus must leave these values alone, unlike a running bus without voices, which
    // writes zeros.
    std::vector<short> out(8, 5);
    bus.FillBuffer(out.data(), 4);
    EXPECT_EQ(out, std::vector<short>(8, 5)) << "nothing is written";
    // Destroying null has to be harmless, since a refused CreateDriverSource hands out null.
    bus.DestroyDriverSource(nullptr);
}

}  // namespace
