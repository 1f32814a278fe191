/*
 * Runs the Android output driver against an AudioTrack class whose static fields steer its
 * behaviour and record the calls it receives. A test sets those fields before it makes a driver,
 * waits until the output runs, then reads counters or the captured samples. The driver writes from
 * its own thread, so progress is awaited as a condition and not as an exact count. The VM pointer
 * and the threshold ratio are static members of the driver, so a change to them outlives the
 * driver that used it.
 */
#include "driver/DriverAndroid.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "sonvel/driver/DriverTestSupport.h"
#include "testsupport/LogCapture.h"

namespace {

using sonveltest::kAudioTrack;
using testsupport::getStaticInt;

// A driver made the way the engine makes it, destroyed (its thread joined) with the test.
class Driver {
public:
    // The cast is unchecked and relies on CreateDriver making a DriverAndroid on this platform.
    Driver() : m_driver(static_cast<sonvel::DriverAndroid*>(sonvel::CreateDriver())) {}
    ~Driver() { sonvel::Delete(m_driver); }
    // A copy would delete the same driver a second time.
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    sonvel::DriverAndroid* operator->() { return m_driver; }
    sonvel::DriverAndroid* get() { return m_driver; }
    // The output comes up some time after the constructor returns, so this polls for it. False
    // means that it did not run within waitFor's time.
    bool waitRunning()
    {
        return sonveltest::waitFor([this] { return m_driver->IsOutputRunning(); });
    }

private:
    sonvel::DriverAndroid* m_driver;
};

sonvel::TrackParams stereo44()
{
    sonvel::TrackParams params;
    params.channels = 2;
    params.sampleRate = 44100;
    params.bitsPerSample = 16;
    params.numSamples = 44100;
    return params;
}

using DriverAndroidTest = sonveltest::JavaVmTest;

TEST_F(DriverAndroidTest, StartsOneTrackWithTheSizesTheMinimumBufferGives)
{
    // A frame takes 4 bytes: 8192 bytes are 2048 frames, written in blocks of 1024, while 3000
    // bytes are 750 frames, written whole. Lengths in seconds are frames / 44100, so 2048 gives
    // 0.046440; the threshold is the buffer's length with a minus sign at a ratio of 1.
    struct Case {
        int minBytes;
        int bufferFrames;
        int blockFrames;
        std::vector<std::string> lines;
    } cases[] = {
        {8192,
         2048,
         1024,
         {"Min buffer size for AudioTrack : 2048 samples\n",
          "Min buffer length for AudioTrack : 0.046440 seconds\n",
          "Update buffer size for AudioTrack : 1024 samples\n",
          "Update buffer length for AudioTrack : 0.023220 seconds\n",
          "Update threshold for AudioTrack : -0.046440 seconds\n"}},
        {3000,
         750,
         750,
         {"Min buffer size for AudioTrack : 750 samples\n",
          "Min buffer length for AudioTrack : 0.017007 seconds\n",
          "Update buffer size for AudioTrack : 750 samples\n",
          "Update buffer length for AudioTrack : 0.017007 seconds\n",
          "Update threshold for AudioTrack : -0.017007 seconds\n"}},
    };
    for (const Case& c : cases) {
        // The counters are static in the Java class, so each round has to clear those of the round
        // before.
        testsupport::callStaticVoid(kAudioTrack, "reset");
        testsupport::setStaticInt(kAudioTrack, "minBufferSize", c.minBytes);
        testsupport::LogCapture log;
        {
            Driver driver;
            ASSERT_TRUE(driver.waitRunning());
            EXPECT_EQ(driver->GetOutputMode(), sonvel::SONVEL_OUTPUT_AUDIOTRACK);
            EXPECT_EQ(driver->GetMinBufferFrames(), c.bufferFrames);
            EXPECT_EQ(driver->GetUpdateFrames(), c.blockFrames);
            ASSERT_TRUE(
                sonveltest::waitFor([] { return getStaticInt(kAudioTrack, "writes") >= 3; }));
            EXPECT_EQ(log.texts(), c.lines);
        }
        // Read after the inner block, where the driver is gone and its thread joined: the counts
        // are final, and stop and release have had their turn.
        EXPECT_EQ(getStaticInt(kAudioTrack, "minBufferSizeCalls"), 1);
        EXPECT_EQ(testsupport::getStaticIntArray(kAudioTrack, "minBufferSizeArguments"),
                  (std::vector<int>{44100, 12, 2}));
        EXPECT_EQ(getStaticInt(kAudioTrack, "constructed"), 1);
        EXPECT_EQ(testsupport::getStaticIntArray(kAudioTrack, "constructorArguments"),
                  (std::vector<int>{3, 44100, 12, 2, c.bufferFrames * 4, 1}));
        // The track is given bytes, so the block's frames are multiplied by 4.
        EXPECT_EQ(getStaticInt(kAudioTrack, "lastWriteSize"), c.blockFrames * 4);
        EXPECT_EQ(getStaticInt(kAudioTrack, "plays"), 1);
        EXPECT_EQ(getStaticInt(kAudioTrack, "stops"), 1);
        EXPECT_EQ(getStaticInt(kAudioTrack, "releases"), 1);
    }
}

TEST_F(DriverAndroidTest, WithoutAVmOrATrackNoVoiceCanBeMade)
{
    const sonvel::TrackParams params = stereo44();
    struct Case {
        const char* name;
        bool vm;
        bool throwing;
        int minBytes;
        std::string line;
    } cases[] = {
        {"no VM", false, false, 8192, "Cannot initialize AutioTrack Driver without JavaVM"},
        {"throwing constructor", true, true, 8192, "AudioTrack driver could not initialize"},
        {"minimum below a frame", true, false, 3,
         "Min buffer size for AudioTrack unusable : 3 bytes\n"},
        {"error code", true, false, -2, "Min buffer size for AudioTrack unusable : -2 bytes\n"},
    };
    for (const Case& c : cases) {
        testsupport::callStaticVoid(kAudioTrack, "reset");
        testsupport::setStaticBoolean(kAudioTrack, "throwInConstructor", c.throwing);
        testsupport::setStaticInt(kAudioTrack, "minBufferSize", c.minBytes);
        // Set in each round because the member is static; the last case leaves a valid VM behind.
        sonvel::DriverAndroid::s_javaVM = c.vm ? testsupport::javaVm() : nullptr;
        testsupport::LogCapture log;
        Driver driver;
        // A throwing constructor is noticed only later, so its line is awaited. In the other cases
        // the line must be there as soon as the driver is made.
        if (c.throwing) {
            ASSERT_TRUE(sonveltest::waitFor([&] { return log.contains(c.line); })) << c.name;
        }
        EXPECT_EQ(log.texts().back(), c.line) << c.name;
        EXPECT_EQ(driver->CreateDriverSource(const_cast<sonvel::TrackParams*>(&params), nullptr, 0),
                  nullptr)
            << c.name;
        // A Java exception left pending would disturb the JNI calls that follow on this thread.
        EXPECT_FALSE(testsupport::javaEnv()->ExceptionCheck()) << c.name;
        EXPECT_EQ(getStaticInt(kAudioTrack, "writes"), 0) << c.name;
    }
}

TEST_F(DriverAndroidTest, TheStartUpEntryPointsStoreTheirValues)
{
    testsupport::LogCapture log;
    JavaVM* vm = testsupport::javaVm();
    SonvelSetJavaVM(vm);
    char pointer[32];
    // Builds the address as the log prints it, in hex without a prefix.
    std::snprintf(pointer, sizeof(pointer), "%" PRIxPTR, reinterpret_cast<uintptr_t>(vm));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Got javaVM : " + std::string(pointer) + "\n"});
    EXPECT_EQ(sonvel::DriverAndroid::s_javaVM, vm);
    // The ratio is held between 0 and 1, while the log shows the value asked for. NaN compares
    // false with everything, so it needs its own look: it has to end up as 0.
    struct Case {
        double asked;
        double stored;
        const char* line;
    } cases[] = {
        {5, 1, "Got threshold : 5.000000\n"},
        {-1, 0, "Got threshold : -1.000000\n"},
        {0.25, 0.25, "Got threshold : 0.250000\n"},
        {NAN, 0, "Got threshold : nan\n"},
    };
    for (const Case& c : cases) {
        log.clear();
        SonvelSetDataThreshold(c.asked);
        EXPECT_EQ(sonvel::DriverAndroid::m_dataThresholdRatio, c.stored) << c.asked;
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
    }
    SonvelSetAndroidAPILevel(9);
    EXPECT_EQ(sonvel::DriverAndroid::s_androidAPILevel, 9);
    // A ratio of 0: the writer sleeps whenever it is ahead of real time at all.
    testsupport::setStaticInt(kAudioTrack, "minBufferSize", 8192);
    log.clear();
    Driver driver;
    // The last case above stored 0, and minus the buffer length times 0 is a negative zero, which
    // printf shows with its sign.
    EXPECT_EQ(log.texts().back(), "Update threshold for AudioTrack : -0.000000 seconds\n");
    // Set back because the member is static: later drivers would start with a ratio of 0 and log
    // another threshold.
    sonvel::DriverAndroid::m_dataThresholdRatio = 1.0;
}

TEST_F(DriverAndroidTest, SuspendPausesTheTrackAndResumePlaysIt)
{
    Driver driver;
    ASSERT_TRUE(driver.waitRunning());
    driver->Suspend();
    // Checked without waiting, so Suspend has to pause the track before it returns.
    EXPECT_EQ(getStaticInt(kAudioTrack, "pauses"), 1);
    EXPECT_FALSE(testsupport::getStaticBoolean(kAudioTrack, "playing"));
    const int writes = getStaticInt(kAudioTrack, "writes");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // One write may have been under way when the count was taken, hence the + 1.
    EXPECT_LE(getStaticInt(kAudioTrack, "writes"), writes + 1) << "a paused output writes nothing";
    driver->Resume();
    // The first play came from the start of the output, the second from Resume.
    EXPECT_EQ(getStaticInt(kAudioTrack, "plays"), 2);
    EXPECT_TRUE(testsupport::getStaticBoolean(kAudioTrack, "playing"));
    EXPECT_TRUE(
        sonveltest::waitFor([&] { return getStaticInt(kAudioTrack, "writes") > writes + 3; }));
}

TEST_F(DriverAndroidTest, WithoutVoicesTheOutputIsSilence)
{
    Driver driver;
    ASSERT_TRUE(driver.waitRunning());
    ASSERT_TRUE(sonveltest::waitFor([] { return getStaticInt(kAudioTrack, "writes") >= 4; }));
    const std::vector<int16_t> samples = sonveltest::takeCapture();
    // Four writes of 1024 stereo frames are 4 x 2048 samples. Without this the comparison below
    // could pass on an empty capture.
    ASSERT_GE(samples.size(), 4u * 2048);
    EXPECT_EQ(samples, std::vector<int16_t>(samples.size(), 0));
}

TEST_F(DriverAndroidTest, ThousandsOfBlocksRaiseNoJniComplaint)
{
    // One frame a block, so that the paced loop runs through thousands quickly.
    testsupport::setStaticInt(kAudioTrack, "minBufferSize", 4);
    testsupport::setStaticInt(kAudioTrack, "captureLimit", 0);
    Driver driver;
    ASSERT_TRUE(driver.waitRunning());
    const sonvel::TrackParams params = stereo44();
    sonvel::DriverSourceInterface* voice =
        driver->CreateDriverSource(const_cast<sonvel::TrackParams*>(&params), nullptr, 0);
    ASSERT_NE(voice, nullptr);
    // One second of sound. 5000 blocks of one frame use about 0.11 seconds of it, so the voice
    // plays throughout the wait.
    std::vector<int16_t> block(2 * 44100, 1000);
    voice->UploadData(block.data(), static_cast<int>(block.size() * 2));
    voice->Play();
    // A native thread that stays attached to the VM has no local references released for it
    // between blocks, so even one left over per write would add up here.
    EXPECT_TRUE(
        sonveltest::waitFor([] { return getStaticInt(kAudioTrack, "writes") >= 5000; }, 60));
    driver->DestroyDriverSource(voice);
}

TEST_F(DriverAndroidTest, SuspendAndResumeUnderGcPressureNeverDeadlock)
{
    testsupport::setStaticBoolean(kAudioTrack, "allocateHard", true);
    Driver driver;
    ASSERT_TRUE(driver.waitRunning());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        driver->Suspend();
        driver->Resume();
    }
    // Bounds slow progress only; a real deadlock would hang in the loop above.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // No pair may be skipped or merged: each Suspend reaches the track.
    EXPECT_EQ(getStaticInt(kAudioTrack, "pauses"), 1000);
}

TEST_F(DriverAndroidTest, AStereoVoiceAtTheOutputRateComesOutSampleForSample)
{
    const std::vector<uint8_t> bytes =
        sonveltest::readBytes(sonveltest::fixture("pcm_16_2_44100.s16"));
    const std::vector<int16_t> expected = sonveltest::samplesOf(bytes);
    Driver driver;
    ASSERT_TRUE(driver.waitRunning());
    const sonvel::TrackParams params = stereo44();
    sonvel::DriverSourceInterface* voice =
        driver->CreateDriverSource(const_cast<sonvel::TrackParams*>(&params), nullptr, 0);
    ASSERT_NE(voice, nullptr);
    voice->UploadData(const_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    // Drops the silence captured so far. Some may still come before the voice is mixed in, which
    // is why the sound's start is searched for and not assumed.
    sonveltest::takeCapture();
    voice->Play();
    ASSERT_TRUE(
        sonveltest::waitFor([&] { return voice->GetState() == sonvel::SONVEL_VOICE_STOPPED; }));
    // The voice stops once its last frames are mixed; the block holding them reaches the track a
    // little later (much later under ThreadSanitizer), so the capture is read until it holds the
    // whole sound.
    std::vector<int16_t> out;
    ASSERT_TRUE(sonveltest::waitFor([&] {
        const std::vector<int16_t> more = sonveltest::takeCapture();
        // Appended piece by piece, because the sound may be spread over several captures.
        out.insert(out.end(), more.begin(), more.end());
        return sonveltest::alignedStart(out, expected) >= 0;
    }));
    driver->DestroyDriverSource(voice);
    const long first = sonveltest::alignedStart(out, expected);
    // The last kEndFadeSamples are left out because they are faded. Adding to i, instead of
    // subtracting from the unsigned size, avoids a wrap to a huge limit if the sound were shorter
    // than the fade.
    for (size_t i = 0; i + sonveltest::kEndFadeSamples < expected.size(); ++i)
        ASSERT_EQ(out[static_cast<size_t>(first) + i], expected[i]) << i;
}

}  // namespace
