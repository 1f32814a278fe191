// The mixer voice on its own, driven the way the bus drives it: uploads, commands and mixes on
// one thread, so that every frame can be checked; and once with the mixes on a second thread, as
// the output thread runs them beside the engine's.
#include "driver/DriverCallbackSourceInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "driver/DriverCallbackInterface.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonvel::DriverCallbackSourceInterface;

// Feeds 16-bit blocks to a mixer voice, drives it with play, pause, stop and reset, and checks the
// frames it mixes and the state, byte offset and log it reports. The fixture first publishes the
// output rate and the listener, which are static and so shared by the voices, and releases the
// shared buffers afterwards. Most tests upload, play and then mix into a zeroed stereo
// accumulator; one compares the result with the Python model. The last test mixes on a second
// thread while the first keeps uploading. Sizes change unit on the way: mixes count frames, blocks
// count samples and uploads count bytes.
sonvel::TrackParams track(int channels, int rate)
{
    sonvel::TrackParams params;
    params.channels = channels;
    params.sampleRate = rate;
    params.bitsPerSample = 16;
    params.numSamples = rate;
    return params;
}

// The listener and general values the bus publishes by default.
void publishDefaults(int model = sonvel::SONVEL_DISTANCE_LINEAR_CLAMPED)
{
    const sonvel::Sonvel3DListener listener{{0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    DriverCallbackSourceInterface::Set3DParameters(listener, {1.0f, 343.3f, model});
}

// Each voice is a local of its test body, so it is gone before TearDown releases the shared
// buffers.
class VoiceTest : public sonveltest::SonvelTest {
protected:
    void SetUp() override
    {
        SonvelTest::SetUp();
        // The rate is set before a test creates its voice; a voice steps through its data by its
        // own rate over this one, 0.5 for 22050.
        DriverCallbackSourceInterface::SetDriverSampleRate(44100);
        publishDefaults();
    }
    void TearDown() override
    {
        sonvel::DriverCallbackInterface::ReleaseSharedBuffers();
        SonvelTest::TearDown();
    }

    // One mix of `frames` into a fresh accumulator.
    static std::vector<int> mix(DriverCallbackSourceInterface& voice, int frames)
    {
        // Two ints a frame, left then right. Starting from zero makes the result this voice's
        // contribution alone.
        std::vector<int> acc(static_cast<size_t>(2 * frames), 0);
        voice.FillBuffer(acc.data(), frames);
        return acc;
    }
};

// Counts single samples, so stereo callers pass twice the frames; the byte count for UploadData is
// twice the samples.
std::vector<int16_t> constantBlock(int samples, int16_t value)
{
    return std::vector<int16_t>(static_cast<size_t>(samples), value);
}

TEST_F(VoiceTest, PitchAndGainAreClampedAndNotANumberIsHarmless)
{
    const sonvel::TrackParams params = track(2, 44100);
    DriverCallbackSourceInterface voice(&params, nullptr, 1);
    // Pitch stays within 1/16384 to 2 and gain within 0 to 1: asking for 3.0 gives 2.0 and 1.0.
    // Not-a-number ends at the lower limit of each. The limits and 0.5 are exact in a float, so
    // plain equality holds.
    struct Case {
        float asked;
        float pitch;
        float gain;
    } cases[] = {
        {3.0f, 2.0f, 1.0f},          {0.5f, 0.5f, 0.5f},        {0.0f, 1.0f / 16384, 0.0f},
        {-1.0f, 1.0f / 16384, 0.0f}, {NAN, 1.0f / 16384, 0.0f}, {2.0f, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        voice.SetPitch(c.asked);
        voice.SetGain(c.asked);
        EXPECT_EQ(voice.GetPitch(), c.pitch) << c.asked;
        EXPECT_EQ(voice.GetGain(), c.gain) << c.asked;
    }
}

// A voice that starts for the first time has no ramp, unlike one resumed after a pause, and a
// stereo voice at the output rate is neither panned nor interpolated. So each mixed value must
// equal its input sample.
TEST_F(VoiceTest, StereoAtTheOutputRateComesOutSampleForSampleFromTheFirstFrame)
{
    const sonvel::TrackParams params = track(2, 44100);
    DriverCallbackSourceInterface voice(&params, nullptr, 1);
    std::vector<int16_t> block(2 * 2000);
    // Spreads neighbouring samples widely, so that a shift by one frame or swapped channels would
    // show. The values run from -30000 to 29999 and fit 16 bits; the first two are -30000 and
    // -22081.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<int16_t>((i * 7919) % 60000 - 30000);
    voice.UploadData(block.data(), static_cast<int>(block.size() * 2));
    voice.Play();
    const std::vector<int> first = mix(voice, 512);
    // A second mix checks that the voice goes on exactly where the first one ended.
    const std::vector<int> second = mix(voice, 512);
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i], block[i]) << i;
        ASSERT_EQ(second[i], block[first.size() + i]) << i;
    }
    // Two mixes of 512 frames at 4 bytes each make 4096 bytes.
    EXPECT_EQ(voice.GetByteOffset(), 2048 * 2);
}

TEST_F(VoiceTest, PauseAndPlayRampUpFromSilenceOverThreeMilliseconds)
{
    const sonvel::TrackParams params = track(2, 44100);
    DriverCallbackSourceInterface voice(&params, nullptr, 1);
    const std::vector<int16_t> block = constantBlock(2 * 4000, 16000);
    voice.UploadData(const_cast<int16_t*>(block.data()), 4000 * 4);
    voice.Play();
    // Started from idle, the voice is at full level in its very first frame.
    const std::vector<int> first = mix(voice, 256);
    EXPECT_EQ(first[0], 16000);
    voice.Pause();
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_PAUSED);
    EXPECT_EQ(mix(voice, 256), std::vector<int>(512, 0)) << "a paused voice adds nothing";
    voice.Play();
    const std::vector<int> resumed = mix(voice, 256);
    const int ramp = static_cast<int>(44100 * 0.003);  // 132 frames
    // The ramp starts from silence, may not fall on the way, and is still below full level at
    // frame 131. From frame 132 on the level is exactly that of the data.
    EXPECT_EQ(resumed[0], 0);
    for (int i = 1; i < ramp; ++i)
        ASSERT_GE(resumed[2 * i], resumed[2 * (i - 1)]) << i;
    EXPECT_LT(resumed[2 * (ramp - 1)], 16000);
    for (int i = ramp; i < 256; ++i)
        ASSERT_EQ(resumed[2 * i], 16000) << i;
}

// The 1000 frames end 24 short of the mix of 1024. The fade must therefore begin before the end,
// at frame 868, which means that the mixer looks ahead to where the data runs out.
TEST_F(VoiceTest, DataEndingInsideAMixFadesOutOverItsLastThreeMilliseconds)
{
    const sonvel::TrackParams params = track(2, 44100);
    DriverCallbackSourceInterface voice(&params, nullptr, 1);
    const std::vector<int16_t> block = constantBlock(2 * 1000, 16000);
    voice.UploadData(const_cast<int16_t*>(block.data()), 1000 * 4);
    voice.Play();
    const std::vector<int> out = mix(voice, 1024);
    const int ramp = 132;
    for (int i = 0; i < 1000 - ramp; ++i)
        ASSERT_EQ(out[2 * i], 16000) << i;
    // Compares from frame 869 on, each with the one before it; one step of the fade is about 16000
    // / 132 = 121.
    for (int i = 1000 - ramp + 1; i < 1000; ++i)
        ASSERT_LT(out[2 * i], out[2 * (i - 1)]) << i;
    // The last frame must be within two steps of silence: 16000 / 132 * 2 is 242 in integers.
    EXPECT_LT(out[2 * 999], 16000 / ramp * 2);
    for (int i = 1000; i < 1024; ++i)
        ASSERT_EQ(out[2 * i], 0) << i;
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_STOPPED) << "played dry";
}

TEST_F(VoiceTest, MonoAtHalfTheOutputRateMatchesTheModelOfInterpolationAndPan)
{
    const std::vector<uint8_t> bytes =
        sonveltest::readBytes(sonveltest::fixture("pcm_16_1_22050.s16"));
    const sonvel::TrackParams params = track(1, 22050);
    DriverCallbackSourceInterface voice(&params, nullptr, 1);
    const int relative = 1;
    voice.Set3DParameter(sonvel::SONVEL_VOICE_RELATIVE, const_cast<int*>(&relative));
    // The position has length 1, since 0.36 + 0.64 = 1. Being relative, it is the offset from the
    // listener itself, to the right and behind.
    float position[3] = {0.6f, 0, 0.8f};
    voice.Set3DParameter(sonvel::SONVEL_VOICE_POSITION, position);
    // 4000 mono samples of 2 bytes. The file is queued as two consecutive records, and the model
    // gets the same bytes in one piece.
    const int blockBytes = 4000 * 2;
    voice.UploadData(const_cast<uint8_t*>(bytes.data()), blockBytes);
    voice.UploadData(const_cast<uint8_t*>(bytes.data()) + blockBytes, blockBytes);
    voice.Play();
    std::vector<int> out = mix(voice, 1024);
    const std::vector<int> more = mix(voice, 1024);
    out.insert(out.end(), more.begin(), more.end());

    // Distance 1 under the default clamped linear model, no cone: only the pan weighs.
    const int right = static_cast<int>(std::sqrt((0.6f + 1) / 2) * 16384);
    // The squares of the two gains add up to 1. With x = 0.6 the right one is the root of 0.8, or
    // 14654 in 16384ths, and the left one the root of 0.2, or 7327.
    const int left = static_cast<int>(
        std::sqrt(1 - std::sqrt((0.6f + 1) / 2) * std::sqrt((0.6f + 1) / 2)) * 16384);
    testsupport::TempDir dir;
    const std::string samples = dir.write(
        "in.s16", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 2 * blockBytes));
    // The arguments after the samples are the step, 8192 being 0.5 in 16384ths, then the left and
    // right gains and the number of output frames.
    std::istringstream model(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(testsupport::testSourceDir() + "/sonvel/driver/voice_model.py") +
        " interpolate " + testsupport::shellQuote(samples) + " 8192 " + std::to_string(left) + " " +
        std::to_string(right) + " 2048"));
    // The frames must match exactly, with no tolerance for rounding, and across the boundary
    // between the two mixes.
    for (size_t i = 0; i < 2048; ++i) {
        int l = 0, r = 0;
        model >> l >> r;
        ASSERT_EQ(out[2 * i], l) << i;
        ASSERT_EQ(out[2 * i + 1], r) << i;
    }
    EXPECT_EQ(voice.GetByteOffset(), 1024 * 2) << "512 input frames a mix at step 0.5";
}

TEST_F(VoiceTest, EightBitAndManyChannelVoicesAreSilent)
{
    // The loop takes a copy of the parameters, so the mono one can be turned into 8 bits here; the
    // other has four channels of 16 bits.
    for (sonvel::TrackParams params : {track(1, 44100), track(4, 44100)}) {
        if (params.channels == 1)
            params.bitsPerSample = 8;
        DriverCallbackSourceInterface voice(&params, nullptr, 1);
        const std::vector<int16_t> block = constantBlock(4 * 512, 9000);
        // 2048 bytes are 256 frames of four 16-bit channels, and more of 8-bit mono, so the
        // silence does not come from a lack of data.
        voice.UploadData(const_cast<int16_t*>(block.data()), 2048);
        voice.Play();
        EXPECT_EQ(mix(voice, 256), std::vector<int>(512, 0)) << params.channels;
    }
}

// Without a count given, the ring has three places. The fourth block must be refused with a log
// line naming the voice's id, 7, and the three queued before it must still play in order.
TEST_F(VoiceTest, UploadingToAFullRingLogsAndDropsNothingQueued)
{
    const sonvel::TrackParams params = track(2, 44100);
    DriverCallbackSourceInterface voice(&params, nullptr, 7);
    std::vector<std::vector<int16_t>> blocks;
    for (int16_t v : {1000, 2000, 3000, 4000})
        blocks.push_back(constantBlock(2 * 100, v));
    for (int b = 0; b < 3; ++b) {
        ASSERT_TRUE(voice.NeedData());
        voice.UploadData(blocks[static_cast<size_t>(b)].data(), 400);
    }
    EXPECT_FALSE(voice.NeedData());
    // Capturing starts after the three accepted uploads, so the list holds just what the refused
    // one logged.
    testsupport::LogCapture log;
    voice.UploadData(blocks[3].data(), 400);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Trying to upload to source 7, but no buffer free\n"});
    voice.Play();
    // One mix runs through all three records of 100 frames; the first frame of each shows its own
    // value.
    const std::vector<int> out = mix(voice, 300);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[2 * 100], 2000);
    EXPECT_EQ(out[2 * 200], 3000);
}

TEST_F(VoiceTest, AVoiceWithoutARingFailsIgnoresUploadsAndNeedsNothing)
{
    const sonvel::TrackParams params = track(2, 44100);
    testsupport::LogCapture log;
    // Has to be in force before the voice is constructed, because the ring is allocated there; the
    // log capture comes earlier still, to catch the constructor's message.
    testsupport::SonvelAllocationFailure noMemory(0);
    DriverCallbackSourceInterface voice(&params, nullptr, 3);
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_FAILED);
    // Answering false keeps a caller that asks first from uploading to a voice with nowhere to put
    // the data.
    EXPECT_FALSE(voice.NeedData());
    const std::vector<int16_t> block = constantBlock(200, 5);
    voice.UploadData(const_cast<int16_t*>(block.data()), 400);
    voice.Play();
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_FAILED);
    EXPECT_EQ(mix(voice, 64), std::vector<int>(128, 0));
    // The exact list also shows that the ignored upload and the play command logged nothing.
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Could not allocate all buffer for source  3 : 0 allocated on 3\n"});
}

TEST_F(VoiceTest, CommandsMoveTheStatesAndEmptyTheRing)
{
    const sonvel::TrackParams params = track(1, 44100);
    DriverCallbackSourceInterface voice(&params, nullptr, 1);
    const std::vector<int16_t> block = constantBlock(100, 5);
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_IDLE);
    voice.Pause();
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_IDLE) << "only a playing voice pauses";
    // The play command is remembered although the ring is empty: the voice reports stopped for
    // now, and the upload below makes it playing without a second Play.
    voice.Play();
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_STOPPED) << "playing with nothing queued";
    voice.UploadData(const_cast<int16_t*>(block.data()), 200);
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_PLAYING);
    // Moves the offset off zero, so that the zero read after Stop shows that Stop cleared it.
    voice.SetByteOffset(40);
    voice.Stop();
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_STOPPED);
    EXPECT_EQ(voice.GetByteOffset(), 0);
    // Stop has also given back the queued record, which had not been played.
    EXPECT_TRUE(voice.NeedData());
    // Stop leaves the voice stopped; it takes Reset to make it idle again.
    voice.Reset();
    EXPECT_EQ(voice.GetState(), sonvel::SONVEL_VOICE_IDLE);
}

TEST_F(VoiceTest, AVoiceWithDataQueuedNeverLooksStoppedWhileTheMixerStepsToItsNextRecord)
{
    // The engine's thread takes a stopped playing voice for one that played dry, and one whose
    // data has all been decoded for one that is done; a false "stopped" while the mixer moves
    // from one record to the next would cut off the records still queued.
    constexpr int kUploads = 20000;
    // One stereo frame of 4 bytes. With a single frame per record the mixer changes records as
    // often as possible, which is the moment under test.
    const std::vector<int16_t> frame = constantBlock(2, 100);
    for (int rate : {44100, 22050}) {  // mixed directly, and interpolated
        const sonvel::TrackParams params = track(2, rate);
        DriverCallbackSourceInterface voice(&params, nullptr, 1);
        // Playing is asked for once, before any data; each upload then continues it, even after
        // the voice ran dry.
        voice.Play();
        std::atomic<bool> running{true};
        // Mixes one frame at a time. The sum in the accumulator is not checked, just the state
        // seen from the other thread.
        std::thread output([&] {
            std::vector<int> acc(2);
            // Relaxed order is enough, as the flag only ends the loop and passes no data; join
            // does the synchronising.
            while (running.load(std::memory_order_relaxed))
                voice.FillBuffer(acc.data(), 1);
        });
        int uploaded = 0;
        // Only this thread uploads, so the total cannot change between reading the state and the
        // offset. A stop read with bytes still unplayed is thus a false one. The mixer may catch
        // up between the two reads and hide it, hence the many rounds.
        int falseStops = 0;
        while (uploaded < kUploads * 4) {
            if (voice.NeedData()) {
                voice.UploadData(const_cast<int16_t*>(frame.data()), 4);
                uploaded += 4;
            }
            // Played dry is stopped with every uploaded byte played.
            if (voice.GetState() == sonvel::SONVEL_VOICE_STOPPED &&
                voice.GetByteOffset() < uploaded)
                ++falseStops;
        }
        // The thread uses the voice and the flag by reference, so it has to be joined before both
        // go out of scope at the end of the round. The loop above has no fatal assertion that
        // could leave early and skip this.
        running.store(false, std::memory_order_relaxed);
        output.join();
        EXPECT_EQ(falseStops, 0) << rate;
    }
}

}  // namespace
