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

#include "JavaVm.h"
#include "driver/DriverAndroid.h"
#include "sonvel/SonvelTestSupport.h"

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
