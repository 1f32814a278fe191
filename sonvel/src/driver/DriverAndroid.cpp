/*
 * Plays the mixed voices through a Java AudioTrack from a thread of its own. The C entry points
 * fill static settings; Init reads the VM pointer and the threshold ratio, so both must be set
 * before CreateDriver. _InitAT looks up the Java class and method ids, derives block size and
 * pacing from the track's minimum buffer and starts the thread. RunOutput makes the track and
 * repeats DoCallbackAT until Shutdown clears m_running and joins it. Suspend and Resume share the
 * track and the time base with that thread under m_mutex.
 */
#include "driver/DriverAndroid.h"

#include <cinttypes>
#include <cstdint>
#include <unistd.h>

#include "core/Clock.h"
#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"

namespace sonvel {

JavaVM* DriverAndroid::s_javaVM = nullptr;
int DriverAndroid::s_androidAPILevel = 3;
// Share of the track's minimum buffer, 0 to 1, by which the written audio may trail the wall clock
// before DoCallbackAT stops sleeping between blocks.
double DriverAndroid::m_dataThresholdRatio = 1.0;
// A global reference. Non-null also means that every method id below was found, because _InitAT
// drops the class again when one is missing.
jclass DriverAndroid::cAudioTrack = nullptr;
jmethodID DriverAndroid::mAudioTrack = nullptr;
jmethodID DriverAndroid::mGetMinBufferSize = nullptr;
jmethodID DriverAndroid::mPlay = nullptr;
jmethodID DriverAndroid::mPause = nullptr;
jmethodID DriverAndroid::mStop = nullptr;
jmethodID DriverAndroid::mRelease = nullptr;
jmethodID DriverAndroid::mWrite = nullptr;

namespace {

constexpr int kOutputRate = 44100;
constexpr int kChannelOutStereo = 12;
constexpr int kEncodingPcm16Bit = 2;
constexpr int kStreamMusic = 3;
constexpr int kModeStream = 1;
constexpr int kBytesPerFrame = 4;
// Caps a block at about 23 ms, however large the track's minimum buffer is.
constexpr int kMaxUpdateFrames = 1024;

// The JNI environment of the calling thread, or null without a VM or when the thread is not
// attached. It does not attach the thread, so a suspend from an unattached thread has no effect.
JNIEnv* CurrentEnv()
{
    JNIEnv* env = nullptr;
    if (!DriverAndroid::s_javaVM ||
        DriverAndroid::s_javaVM->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) != JNI_OK)
        return nullptr;
    return env;
}

// A Java exception thrown by a track call is cleared, so that the next JNI call is legal; true
// when there was one.
bool ClearException(JNIEnv* env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

}  // namespace

// The driver comes back even when Init could not start the output. IsOutputRunning then stays
// false and CreateDriverSource makes no voices.
DriverInterface* CreateDriver()
{
    DriverAndroid* driver = New<DriverAndroid>();
    if (driver)
        driver->Init(nullptr);
    return driver;
}

DriverAndroid::DriverAndroid() = default;

DriverAndroid::~DriverAndroid()
{
    // The thread has to be joined first, because MixLocked works in the shared buffers freed next.
    // The base destructor deletes the voices still listed.
    Shutdown();
    ReleaseSharedBuffers();
}

DriverCallbackSourceInterface* DriverAndroid::NewVoice(const TrackParams* params,
                                                       const int* bufferCount, unsigned int id)
{
    return New<DriverAndroidSource>(params, bufferCount, id);
}

void DriverAndroid::Init(void*)
{
    ReleaseSharedBuffers();
    SetDefaultParameter();
    _InitAT();
    SetDefaultParameter();
}

void DriverAndroid::_InitAT()
{
    DriverCallbackSourceInterface::SetDriverSampleRate(kOutputRate);
    if (!s_javaVM) {
        Log(SONVEL_LOG_ERROR, "Cannot initialize AutioTrack Driver without JavaVM");
        return;
    }
    JNIEnv* env = CurrentEnv();
    if (!env) {
        Log(SONVEL_LOG_ERROR, "%s:%d : Could not get environment\n", "_InitAT", __LINE__);
        return;
    }
    if (!cAudioTrack) {
        jclass local = env->FindClass("android/media/AudioTrack");
        if (!local) {
            ClearException(env);
            Log(SONVEL_LOG_ERROR, "%s:%d : Could not get class reference\n", "_InitAT", __LINE__);
            return;
        }
        // FindClass gives a local reference, which belongs to this thread and this native call;
        // the output thread needs one that outlives both.
        cAudioTrack = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        mAudioTrack = env->GetMethodID(cAudioTrack, "<init>", "(IIIIII)V");
        mPlay = env->GetMethodID(cAudioTrack, "play", "()V");
        mPause = env->GetMethodID(cAudioTrack, "pause", "()V");
        mStop = env->GetMethodID(cAudioTrack, "stop", "()V");
        mRelease = env->GetMethodID(cAudioTrack, "release", "()V");
        mWrite = env->GetMethodID(cAudioTrack, "write", "([BII)I");
        mGetMinBufferSize = env->GetStaticMethodID(cAudioTrack, "getMinBufferSize", "(III)I");
        if (ClearException(env) || !mAudioTrack || !mPlay || !mPause || !mStop || !mRelease ||
            !mWrite || !mGetMinBufferSize) {
            Log(SONVEL_LOG_ERROR, "%s:%d : Could not get method ids\n", "_InitAT", __LINE__);
            env->DeleteGlobalRef(cAudioTrack);
            cAudioTrack = nullptr;
            return;
        }
    }
    const jint minBytes = env->CallStaticIntMethod(cAudioTrack, mGetMinBufferSize, kOutputRate,
                                                   kChannelOutStereo, kEncodingPcm16Bit);
    // getMinBufferSize reports errors as negative numbers, so a result smaller than one frame is
    // refused.
    if (ClearException(env) || minBytes < kBytesPerFrame) {
        Log(SONVEL_LOG_ERROR, "Min buffer size for AudioTrack unusable : %d bytes\n",
            static_cast<int>(minBytes));
        return;
    }
    // For example, 14,144 bytes give 3,536 frames, a block of 1,024 frames lasting 0.0232 s and,
    // at ratio 1, a threshold of -0.0802 s.
    m_minBufferFrames = minBytes / kBytesPerFrame;
    m_updateFrames = m_minBufferFrames < kMaxUpdateFrames ? m_minBufferFrames : kMaxUpdateFrames;
    m_updateTime = static_cast<double>(m_updateFrames) / kOutputRate;
    m_dataDuration = 0;
    m_dataThreshold =
        -(static_cast<double>(m_minBufferFrames) / kOutputRate * m_dataThresholdRatio);
    Log(SONVEL_LOG_WARNING, "Min buffer size for AudioTrack : %d samples\n", m_minBufferFrames);
    Log(SONVEL_LOG_WARNING, "Min buffer length for AudioTrack : %f seconds\n",
        static_cast<double>(m_minBufferFrames) / kOutputRate);
    Log(SONVEL_LOG_WARNING, "Update buffer size for AudioTrack : %d samples\n", m_updateFrames);
    Log(SONVEL_LOG_WARNING, "Update buffer length for AudioTrack : %f seconds\n", m_updateTime);
    Log(SONVEL_LOG_WARNING, "Update threshold for AudioTrack : %f seconds\n", m_dataThreshold);

    // The flags are set before the thread exists; if m_running were still false when RunOutput
    // reached its loop, the output would end at once.
    m_outputMode = SONVEL_OUTPUT_AUDIOTRACK;
    m_running.store(true, std::memory_order_release);
    m_paused.store(false, std::memory_order_release);
    m_isFirst = true;
    if (pthread_create(&m_thread, nullptr, UpdateThreadedAT, this) == 0) {
        m_threadStarted = true;
    } else {
        m_running.store(false, std::memory_order_release);
        Log(SONVEL_LOG_ERROR, "AudioTrack driver could not initialize : Could not start thread");
    }
}

// The thread finishes its current block or sleep, releases the track and exits. The caller must
// not hold m_mutex, since RunOutput takes it on the way out and the join would wait for ever.
void DriverAndroid::Shutdown()
{
    if (m_outputMode != SONVEL_OUTPUT_AUDIOTRACK || !m_threadStarted)
        return;
    m_running.store(false, std::memory_order_release);
    pthread_join(m_thread, nullptr);
    m_threadStarted = false;
}

void* DriverAndroid::UpdateThreadedAT(void* driver)
{
    if (!driver) {
        Log(SONVEL_LOG_ERROR, "AudioTrack driver could not initialize : No caller reference");
        return nullptr;
    }
    static_cast<DriverAndroid*>(driver)->RunOutput();
    return nullptr;
}

void DriverAndroid::RunOutput()
{
    m_mutex.Lock();
    JNIEnv* env = nullptr;
    // A native thread must attach before it uses JNI and detach before it exits, so each way out
    // below this call detaches.
    if (s_javaVM->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK || !env) {
        Log(SONVEL_LOG_ERROR,
            "AudioTrack driver could not initialize : Could not attach thread to VM");
        m_mutex.Unlock();
        return;
    }
    jbyteArray array = nullptr;
    // Room for two local references, the track and the array. The array stays local for the life
    // of the thread, so the frame is popped only at the end or on failure.
    if (env->PushLocalFrame(2) == JNI_OK) {
        const jint bufferBytes = m_minBufferFrames * kBytesPerFrame;
        jobject track =
            env->NewObject(cAudioTrack, mAudioTrack, kStreamMusic, kOutputRate, kChannelOutStereo,
                           kEncodingPcm16Bit, bufferBytes, kModeStream);
        if (ClearException(env))
            track = nullptr;
        if (track) {
            env->CallVoidMethod(track, mPlay);
            ClearException(env);
            array = env->NewByteArray(bufferBytes);
            if (ClearException(env))
                array = nullptr;
        }
        // Made only when both objects exist, so a non-null m_track also tells that the array can
        // be used.
        if (track && array)
            m_track = env->NewGlobalRef(track);
        if (!m_track) {
            array = nullptr;
            env->PopLocalFrame(nullptr);
        }
    } else {
        ClearException(env);
    }
    if (!m_track) {
        Log(SONVEL_LOG_ERROR, "AudioTrack driver could not initialize");
        s_javaVM->DetachCurrentThread();
        m_mutex.Unlock();
        return;
    }
    // From here on CreateDriverSource hands out voices, and suspend and resume may call the track.
    SetOutputRunning(true);
    m_updateStartTime = _GetTime();
    m_mutex.Unlock();

    while (m_running.load(std::memory_order_acquire)) {
        if (m_paused.load(std::memory_order_acquire))
            SleepOnePeriod();
        else
            DoCallbackAT(env, array);
    }

    // Cleared before the mutex is taken: a suspend that gets the mutex after the track is gone
    // sees the flag down and leaves m_track alone.
    SetOutputRunning(false);
    m_mutex.Lock();
    env->CallVoidMethod(m_track, mStop);
    ClearException(env);
    env->CallVoidMethod(m_track, mRelease);
    ClearException(env);
    env->DeleteGlobalRef(m_track);
    m_track = nullptr;
    env->PopLocalFrame(nullptr);
    s_javaVM->DetachCurrentThread();
    m_mutex.Unlock();
}

void DriverAndroid::DoCallbackAT(JNIEnv* env, jbyteArray array)
{
    m_mutex.Lock();
    // Until the array is released, this thread must make no other JNI call. Only the mix runs in
    // that span; the Java write follows it.
    void* bytes = env->GetPrimitiveArrayCritical(array, nullptr);
    const bool mixed = bytes != nullptr;
    if (!mixed) {
        m_mutex.Unlock();
        ClearException(env);
        Log(SONVEL_LOG_WARNING, "Failed to get pointer to array bytes");
    } else {
        MixLocked(bytes, m_updateFrames);
        env->ReleasePrimitiveArrayCritical(array, bytes, 0);
        m_mutex.Unlock();
        env->CallIntMethod(m_track, mWrite, array, 0, m_updateFrames * kBytesPerFrame);
        ClearException(env);
    }
    // Suspend and resume move the time base from the engine's thread.
    m_mutex.Lock();
    // A failed mix adds no time. On the first pass the clock starts only after the write, so the
    // lead begins at about one block, 0.0232 s.
    if (mixed)
        m_dataDuration += m_updateTime;
    if (m_isFirst) {
        m_updateStartTime = _GetTime();
        m_isFirst = false;
    }
    const double lead = m_dataDuration - (_GetTime() - m_updateStartTime);
    m_mutex.Unlock();
    // The lead is seconds written minus seconds elapsed. With a threshold of -0.0802 the sleep is
    // skipped only once the output is 80 ms or more behind, which lets it catch up.
    if (lead > m_dataThreshold)
        SleepOnePeriod();
}

void DriverAndroid::SleepOnePeriod() const
{
    usleep(static_cast<useconds_t>(m_updateTime * 1000000));
}

void DriverAndroid::Suspend()
{
    if (m_outputMode == SONVEL_OUTPUT_AUDIOTRACK)
        _SuspendAT();
}

void DriverAndroid::Resume()
{
    if (m_outputMode == SONVEL_OUTPUT_AUDIOTRACK)
        _ResumeAT();
}

void DriverAndroid::_SuspendAT()
{
    m_mutex.Lock();
    JNIEnv* env = CurrentEnv();
    if (IsOutputRunning() && env) {
        env->CallVoidMethod(m_track, mPause);
        ClearException(env);
        m_paused.store(true, std::memory_order_release);
        // Folds the elapsed time into the duration, and _ResumeAT restarts the clock, so the pause
        // itself does not count. With 10.00 s written and 9.98 s elapsed, 0.02 remains and the
        // lead goes on from there.
        m_dataDuration -= _GetTime() - m_updateStartTime;
    }
    m_mutex.Unlock();
}

void DriverAndroid::_ResumeAT()
{
    m_mutex.Lock();
    JNIEnv* env = CurrentEnv();
    if (IsOutputRunning() && env) {
        env->CallVoidMethod(m_track, mPlay);
        ClearException(env);
        m_paused.store(false, std::memory_order_release);
        m_updateStartTime = _GetTime();
    }
    m_mutex.Unlock();
}

}  // namespace sonvel

extern "C" void SonvelSetJavaVM(JavaVM* vm)
{
    sonvel::DriverAndroid::s_javaVM = vm;
    sonvel::Log(sonvel::SONVEL_LOG_WARNING, "Got javaVM : %" PRIxPTR "\n",
                reinterpret_cast<uintptr_t>(vm));
}

extern "C" void SonvelSetDataThreshold(double ratio)
{
    sonvel::Log(sonvel::SONVEL_LOG_WARNING, "Got threshold : %f\n", ratio);
    if (!(ratio > 0))
        ratio = 0;  // below 0, or not a number
    if (ratio > 1)
        ratio = 1;
    // Read when _InitAT computes m_dataThreshold; a running output keeps the threshold it started
    // with.
    sonvel::DriverAndroid::m_dataThresholdRatio = ratio;
}

extern "C" void SonvelSetAndroidAPILevel(int level)
{
    sonvel::DriverAndroid::s_androidAPILevel = level;
}
