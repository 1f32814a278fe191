// The software mixer voice: a small ring of uploaded PCM blocks that the output thread resamples
// to the output rate and adds, with gain, pitch, 3D distance, cone, Doppler and stereo pan, into
// the bus's 32-bit stereo accumulator. Gains, pitches and positions inside are fixed point with
// 14 fractional bits (Q14: 16384 = 1.0).
//
// Threads: the engine's thread uploads, polls and sets values; the output thread runs FillBuffer
// under the driver mutex and then this voice's mutex. The commands, the setters and GetState
// take the voice mutex too; the ring records' free flags hand blocks over (the engine's thread
// fills only free records, the mixer frees only records it has finished).
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Array.h"
#include "core/Mutex.h"
#include "decoders/TrackParams.h"
#include "driver/DriverSourceInterface.h"

namespace sonvel {

// What the bus publishes to every voice before each mix.
struct Sonvel3DListener {
    float position[3];
    float velocity[3];
    float at[3];
    float up[3];
};

struct Sonvel3DGeneral {
    float dopplerFactor;
    float speedOfSound;
    int distanceModel;
};

// Distance models of the 3D parameter 2 of the engine.
enum SonvelDistanceModel {
    SONVEL_DISTANCE_NONE = 0,
    SONVEL_DISTANCE_INVERSE = 1,
    SONVEL_DISTANCE_INVERSE_CLAMPED = 2,
    SONVEL_DISTANCE_LINEAR = 3,
    SONVEL_DISTANCE_LINEAR_CLAMPED = 4,
    SONVEL_DISTANCE_EXPONENT = 5,
    SONVEL_DISTANCE_EXPONENT_CLAMPED = 6
};

// Voice 3D parameter ids (Set3DParameter).
enum SonvelVoice3DParameter {
    SONVEL_VOICE_RELATIVE = 0,
    SONVEL_VOICE_MAX_DISTANCE = 1,
    SONVEL_VOICE_REFERENCE_DISTANCE = 2,
    SONVEL_VOICE_ROLLOFF = 3,
    SONVEL_VOICE_CONE_INNER = 4,
    SONVEL_VOICE_CONE_OUTER = 5,
    SONVEL_VOICE_CONE_OUTER_GAIN = 6,
    SONVEL_VOICE_POSITION = 8,
    SONVEL_VOICE_VELOCITY = 9,
    SONVEL_VOICE_DIRECTION = 10
};

// The 3D state of one mono voice, with the gains and the pitch it gives under the listener and
// general values. Kept apart from the voice so that the arithmetic can be checked on its own.
struct Voice3D {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    int relative = 0;
    float maxDistance;
    float referenceDistance = 1;
    float rolloff = 1;
    float coneInner = 360;
    float coneOuter = 360;
    float coneOuterGain = 0;

    Voice3D();
    // Q14; results that are not numbers count as 1.0, gains are held to 0 ... 2.0.
    int DistanceGain(const Sonvel3DListener& listener, int model) const;
    int ConeGain(const Sonvel3DListener& listener) const;
    // Q14 left and right pan gains.
    void Pan(const Sonvel3DListener& listener, int& left, int& right) const;
    int DopplerPitch(const Sonvel3DListener& listener, float dopplerFactor,
                     float alteredSpeedOfSound) const;
};

class DriverCallbackSourceInterface : public DriverSourceInterface {
public:
    // bufferCount: the ring's record count, 3 when null. A voice id of 0 builds no ring.
    DriverCallbackSourceInterface(const TrackParams* params, const int* bufferCount,
                                  unsigned int voiceId);
    ~DriverCallbackSourceInterface() override;

    void Play() override;
    void Stop() override;
    void Pause() override;
    void Reset() override;
    int GetState() override;
    int GetByteOffset() override { return m_byteOffset.load(std::memory_order_relaxed); }
    void SetByteOffset(int offset) override;
    bool NeedData() override;
    void UploadData(void* data, int bytes) override;
    void SetGain(float gain) override;
    void SetPitch(float pitch) override;
    float GetGain() override { return m_gain / 16384.0f; }
    float GetPitch() override { return m_targetPitch / 16384.0f; }
    void Set3DParameter(int id, void* value) override;
    void Update(float dt) override;
    bool AllowBufferReference() override { return true; }
    void FreeDisposableData(int limit, int& buffersFreed, int& bytesFreed) override;
    void PrintDebug() override {}
    int GetBufferCount() override { return m_bufferCount; }
    // Resets gains, pitch and 3D state and builds the ring; returns the records made.
    int Init() override;
    void Cleanup() override;

    // Adds this voice's next `frames` output frames into acc (stereo, left at even positions).
    // Output thread, under the driver mutex.
    virtual void FillBuffer(int* acc, int frames);

    unsigned int GetVoiceId() const { return m_voiceId; }
    const TrackParams& GetTrackParams() const { return m_params; }

    // The bus's listener and general values for the next mixes (under the driver mutex).
    static void Set3DParameters(const Sonvel3DListener& listener, const Sonvel3DGeneral& general);
    static void SetDriverSampleRate(int rate) { s_driverSampleRate = rate; }
    static int GetDriverSampleRate() { return s_driverSampleRate; }
    static void SetDriverCallbackPeriod(float seconds);

private:
    struct Record {
        const unsigned char* data = nullptr;
        int size = 0;
        // Q14 frames, 0 ... 16383.
        int fraction = 0;
        int consumedFrames = 0;
        std::atomic<bool> free{true};

        Record() = default;
        Record(const Record& other)
            : data(other.data), size(other.size), fraction(other.fraction),
              consumedFrames(other.consumedFrames), free(other.free.load())
        {
        }
        Record& operator=(const Record& other)
        {
            data = other.data;
            size = other.size;
            fraction = other.fraction;
            consumedFrames = other.consumedFrames;
            free.store(other.free.load());
            return *this;
        }
        int Frames(int frameSize) const { return size / frameSize; }
        // Bytes not yet played.
        int Unplayed(int frameSize) const { return size - consumedFrames * frameSize; }
    };

    struct Ramp {
        int start[2];
        int target[2];
        // Frames of ramp-in, the first fade-out frame and the fade-out length.
        int rampIn;
        int fadeStart;
        int fadeLength;
    };

    // Frees every record and rewinds both indices and the byte offset (voice mutex held).
    void ClearRing();
    void FreeRecord(Record& record);
    int Next(int index) const { return index + 1 == m_bufferCount ? 0 : index + 1; }
    // The gains this mix aims for (channel 0 left, 1 right).
    void GainTargets(int target[2]);
    // The ramp-in and fade-out of a mix of `mixed` frames out of `frames`, where the data ends
    // in the mix when `ending`.
    Ramp PlanRamp(int frames, int mixed, int fadeFrames, bool ending);
    // The gain of channel c for frame i, advancing the fade state.
    void FinishRamp(const Ramp& ramp, const int finalGain[2], bool ran);
    // Frames from the read position on in consecutive occupied records, at most `limit`.
    int AvailableFrames(int limit);
    void MixDirect(int* acc, int frames);
    void MixInterpolated(int* acc, int frames, int step);
    // Copies input frames from the read position into the work buffer and advances the read
    // position by `advance` (Q14 frames); returns the bytes copied.
    int GetWorkData(unsigned char* buffer, int bytes, int64_t advance);

    int m_averageUpdatePeriod = 540;
    Mutex m_mutex;
    int m_baseStep = 16384;
    TrackParams m_params;
    int m_rampLength;
    int m_gain = 16384;
    int m_endGain[2] = {0, 0};
    int m_targetPitch = 16384;
    int m_currentPitch = 16384;
    int m_pitchStep = 0;
    int m_currentStep = 16384;
    int m_bufferCount;
    int m_writeIndex = 0;
    std::atomic<int> m_readIndex{0};
    std::atomic<int> m_state{SONVEL_VOICE_IDLE};
    unsigned int m_voiceId;
    std::atomic<int> m_byteOffset{0};
    int m_frameSize;
    Array<Record> m_ring;
    Voice3D m_3d;
    int m_dopplerPitch = 16384;
    bool m_gainRampStarted = false;

    static int s_driverSampleRate;
    static int s_driverCallbackPeriod;
    static Sonvel3DListener s_listener;
    static int s_distanceModel;
    static float s_dopplerFactor;
    static float s_alteredSpeedOfSound;
};

}  // namespace sonvel
