// The Android output driver: one thread that creates a Java AudioTrack (44,100 Hz, stereo,
// 16-bit, streaming) through JNI and, in a loop, mixes every voice into one block, writes it to
// the track and paces itself against the wall clock. The engine's thread creates the driver,
// makes and destroys voices, and suspends and resumes the track.
//
// The track is a global reference: suspend and resume call it from the engine's thread under the
// driver mutex. The output thread holds the driver mutex for its start-up and for each mix
// (taken before the transfer array is pinned, so that a suspend waiting on a collection never
// meets a pinned array), never while writing or sleeping.
#pragma once

#include <atomic>
#include <jni.h>
#include <pthread.h>

#include "driver/DriverCallbackInterface.h"

namespace sonvel {

// The Android driver's voice; adds nothing to the mixer voice.
class DriverAndroidSource : public DriverCallbackSourceInterface {
public:
    using DriverCallbackSourceInterface::DriverCallbackSourceInterface;
    void PrintDebug() override {}
};

class DriverAndroid : public DriverCallbackInterface {
public:
    DriverAndroid();
    // Stops the output thread and releases the shared mixing buffers.
    ~DriverAndroid() override;

    // Starts the AudioTrack output (nothing runs without a Java VM).
    void Init(void*) override;
    // Stops and joins the output thread.
    void Shutdown() override;
    void Suspend() override;
    void Resume() override;
    int GetOutputMode() override { return m_outputMode; }

    int GetMinBufferFrames() const { return m_minBufferFrames; }
    int GetUpdateFrames() const { return m_updateFrames; }

    static JavaVM* s_javaVM;
    static int s_androidAPILevel;
    static double m_dataThresholdRatio;

protected:
    DriverCallbackSourceInterface* NewVoice(const TrackParams* params, const int* bufferCount,
                                            unsigned int id) override;

private:
    void _InitAT();
    void _SuspendAT();
    void _ResumeAT();
    static void* UpdateThreadedAT(void* driver);
    void RunOutput();
    void DoCallbackAT(JNIEnv* env, jbyteArray array);
    void SleepOnePeriod() const;

    int m_outputMode = SONVEL_OUTPUT_NONE;
    int m_minBufferFrames = 0;
    int m_updateFrames = 0;
    std::atomic<bool> m_paused{false};
    jobject m_track = nullptr;  // global reference, made and released by the output thread
    pthread_t m_thread;
    bool m_threadStarted = false;
    std::atomic<bool> m_running{false};

    // Pacing, in seconds.
    double m_updateTime = 0;
    double m_dataDuration = 0;
    double m_dataThreshold = 0;
    double m_updateStartTime = 0;
    bool m_isFirst = true;

    static jclass cAudioTrack;
    static jmethodID mAudioTrack;
    static jmethodID mGetMinBufferSize;
    static jmethodID mPlay;
    static jmethodID mPause;
    static jmethodID mStop;
    static jmethodID mRelease;
    static jmethodID mWrite;
};

// A new Android driver (its output started), or null when out of memory.
DriverInterface* CreateDriver();

}  // namespace sonvel

// Entry points the game's start-up calls before any engine call.
extern "C" {
__attribute__((visibility("default"))) void SonvelSetJavaVM(JavaVM* vm);
__attribute__((visibility("default"))) void SonvelSetDataThreshold(double ratio);
__attribute__((visibility("default"))) void SonvelSetAndroidAPILevel(int level);
}
