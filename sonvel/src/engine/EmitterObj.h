// An emitter: one playing voice of a data source. Owns a decoder cursor on its own stream
// cursor, a ring of decode buffers and one driver voice; once per engine update it advances its
// fades, pushes gain, pitch and 3D changes to the voice, feeds it at most one decoded buffer and
// turns play, pause, resume and stop requests into voice commands once their fades are done.
// Made, updated and destroyed by the engine on its thread.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "engine/Fade.h"
#include "engine/Handle.h"
#include "engine/PriorityBank.h"
#include "engine/SonvelTypes.h"

namespace sonvel {

class DataObj;
class DecoderCursorInterface;
class DriverSourceInterface;
class StreamCursorInterface;
struct TrackParams;

// Bytes of one decode buffer for a voice and cursor (whole frames; a buffer lent by the cursor
// is rounded only when roundReferenceSize).
int EmitterBufferSize(DriverSourceInterface* voice, DecoderCursorInterface* cursor,
                      const TrackParams& params, bool roundReferenceSize);

// Requested states.
enum EmitterRequest {
    SONVEL_REQUEST_FAILED = -1,
    SONVEL_REQUEST_NONE = 0,
    SONVEL_REQUEST_PLAY = 1,
    SONVEL_REQUEST_PAUSE = 2,
    SONVEL_REQUEST_STOP = 3
};

// Emitter 3D parameter ids: 0 relative (integer), 1 to 7 floats, 8 position, 9 velocity,
// 10 direction.
enum { SONVEL_EMITTER_3D_COUNT = 11 };

class EmitterObj : public Handlable, public PriorityBankMember {
public:
    // Longest music state name kept.
    static constexpr int kMaxMusicStateName = 37;

    // voice, cursors: owned from now on (the cursors are destroyed through the source's stream
    // and decoder). Without cursors the emitter loads them at its first update.
    EmitterObj(int64_t id, unsigned int slot, int priority, int bankId, int bufferSize,
               DriverSourceInterface* voice, StreamCursorInterface* streamCursor,
               DecoderCursorInterface* cursor, DataObj* source);
    // Frees the decode buffers and the DSP strings; the engine destroys voice and cursors first.
    ~EmitterObj() override;

    // Makes the decode buffers and applies the 3D defaults; false when no buffer at all.
    bool MakeBuffers();
    void Update(float dt);

    void Play(float fadeIn);
    void Stop(float fadeOut) override;
    void Pause(float fadeOut);
    void Resume(float fadeIn);
    void SetLoop(bool loop) { m_loopRequested = loop; }
    bool GetAppliedLoop() const { return m_loopApplied; }
    void Reset() { m_needsReset = true; }
    void SetGain(float gain, float fadeTime);
    void SetPitch(float pitch, float fadeTime);
    float GetGain() const { return m_effectiveGain; }
    float GetPitch() const { return m_currentPitch; }

    int GetPriority() const override { return m_priority; }
    bool IsPlaying() override;
    bool IsDone() const;
    bool ShouldDie() const;
    bool IsReady() const { return !m_needsLoading; }
    int GetStatus() const;
    float GetPlayCursor();
    void SetPlayCursor(float seconds);

    void Set3DParameteri(int id, int value);
    void Set3DParameterf(int id, float value);
    void Set3DVector(int id, float x, float y, float z);
    int Get3DParameteri(int id) const { return id == 0 ? m_relative : 0; }
    float Get3DParameterf(int id) const;
    void Get3DVector(int id, float& x, float& y, float& z) const;
    void SetDSPParameter(int id, void* value);
    void SetInteractiveMusicState(const char* name);

    // Engine-side bookkeeping.
    int m_group = 0;
    int m_bankId;
    float m_gainModifier = 1.0f;
    int m_userData = -1;
    bool m_autoKill = false;
    bool m_mustDie = false;
    SonvelEmitterStateCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;

    DriverSourceInterface* GetVoice() const { return m_voice; }
    DecoderCursorInterface* GetCursor() const { return m_cursor; }
    StreamCursorInterface* GetStreamCursor() const { return m_streamCursor; }
    DataObj* GetSource() const { return m_source; }
    int GetVoiceState() const { return m_voiceState; }
    int GetRequest() const { return m_request; }
    int GetBufferSize() const { return m_bufferSize; }
    int GetBufferCount() const { return m_buffers.Count(); }
    const char* GetMusicState() const { return m_musicState; }
    bool IsMusicStateChangePending() const { return m_musicStatePending; }

private:
    // The first update of an emitter made without cursors: makes them and the buffers.
    bool LoadAsync();
    void SendChanged3D();
    void Feed();
    void FeedNative();
    // Decodes one buffer into the current entry and uploads it; false when the entry cannot take
    // data (the request then fails).
    bool DecodeAndUpload(bool byReference);
    void FreeBuffers();
    bool Mono() const;

    bool m_needsLoading;
    int m_bytesPerSecond = 0;
    int m_totalBytes = 0;
    int m_priority;

    float m_effectiveGain = 0.0f;
    Fade m_gainFade;
    Fade m_stateFade;
    float m_currentPitch = 1.0f;
    Fade m_pitchFade;
    bool m_loopApplied = false;
    bool m_loopRequested = false;
    int m_voiceState = 0;
    int m_request = SONVEL_REQUEST_NONE;
    bool m_stateChanged = false;
    bool m_needsReset = false;

    float m_position[3] = {0, 0, 0};
    float m_direction[3] = {0, 0, 0};
    float m_velocity[3] = {0, 0, 0};
    int m_relative = 0;
    float m_parameters[8];  // ids 1 to 7 (index 0 unused)
    bool m_changed[SONVEL_EMITTER_3D_COUNT] = {};

    char* m_dspCurrent = nullptr;
    char* m_dspPending = nullptr;

    Array<unsigned char*> m_buffers;
    int m_bufferIndex = 0;
    int m_bufferSize;

    DriverSourceInterface* m_voice;
    DecoderCursorInterface* m_cursor;
    StreamCursorInterface* m_streamCursor;
    DataObj* m_source;

    int m_decoderType = -1;
    bool m_musicStatePending = false;
    bool m_voiceIdle = true;
    char m_musicState[kMaxMusicStateName + 1] = {};
};

}  // namespace sonvel
