// The Android output driver against the real Java VM and the AudioTrack stand-in: a fixture
// that resets the stand-in, checks that the VM printed no JNI complaint, and helpers to wait
// for the output thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "driver/DriverAndroid.h"
#include "testsupport/JavaVm.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace sonveltest {

constexpr const char* kAudioTrack = "android/media/AudioTrack";

// Polls until `done` holds or `seconds` pass; true when it held.
inline bool waitFor(const std::function<bool()>& done, double seconds = 10)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::vector<int16_t> takeCapture()
{
    const std::vector<uint8_t> bytes = testsupport::callStaticBytes(kAudioTrack, "takeCapture");
    return bytes.empty() ? std::vector<int16_t>() : samplesOf(bytes);
}

// A point in what the output writes: passed() once the track holds every block the output had
// mixed, or was mixing, when the mark was made, and one it mixed wholly after. The output writes
// a block after mixing it, so that is two writes more than the track had counted then: a voice
// that was done or stopped at the mark is in the capture up to its end, followed by at least one
// block without it.
class OutputMark {
public:
    OutputMark() : m_writes(writes()) {}
    bool passed() const { return writes() >= m_writes + 2; }

private:
    static int writes() { return testsupport::getStaticInt(kAudioTrack, "writes"); }
    int m_writes;
};

// Where `expected` starts in a capture: both are aligned on their first sounding sample (the
// capture begins with the silence before the voice started; the sound may begin silent too).
// -1 when the capture cannot hold it.
inline long alignedStart(const std::vector<int16_t>& capture, const std::vector<int16_t>& expected)
{
    size_t first = 0;
    while (first < capture.size() && capture[first] == 0)
        ++first;
    size_t lead = 0;
    while (lead < expected.size() && expected[lead] == 0)
        ++lead;
    first &= ~size_t(1);
    lead &= ~size_t(1);
    if (first < lead || capture.size() - (first - lead) < expected.size())
        return -1;
    return static_cast<long>(first - lead);
}

// The frames a voice fades over when its data ends (3 ms at 44,100 Hz), in samples of stereo.
constexpr size_t kEndFadeSamples = 2 * 132;

class JavaVmTest : public SonvelTest {
protected:
    void SetUp() override
    {
        SonvelTest::SetUp();
        if (!testsupport::javaVm())
            GTEST_SKIP() << testsupport::javaVmUnavailableReason();
        testsupport::callStaticVoid(kAudioTrack, "reset");
        sonvel::DriverAndroid::s_javaVM = testsupport::javaVm();
        sonvel::DriverAndroid::m_dataThresholdRatio = 1.0;
        testsupport::takeJavaVmOutput();
    }
    void TearDown() override
    {
        if (testsupport::javaVm()) {
            const std::string output = testsupport::takeJavaVmOutput();
            EXPECT_FALSE(testsupport::hasJniComplaint(output)) << output;
            testsupport::callStaticVoid(kAudioTrack, "reset");
        }
        SonvelTest::TearDown();
    }
};

}  // namespace sonveltest
