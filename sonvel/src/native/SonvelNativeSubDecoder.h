// The segment mixer of a native music cursor: keeps up to three segments sounding at once (the
// current one, an old one handing over, a dying one cut short by yet another hand-over), moves
// between playlists when music states change, sample-accurately inside a decode buffer, and
// fades in frames. Two variants read the audio: 16-bit PCM and IMA ADPCM.
//
// Owned by its DecoderNativeCursor; works on the cursor's playlists and the decoder's tables.
// Used on the thread that drives the engine only: all mixers share one static mixing buffer.
#pragma once

#include <cstdint>

#include "native/NativeMusicFile.h"
#include "native/NativePlaylist.h"

namespace sonvel {

class StreamCursorInterface;

enum SegmentRole { SEGMENT_ROLE_NONE = 0, SEGMENT_CURRENT = 1, SEGMENT_OLD = 2, SEGMENT_DYING = 3 };

enum SegmentLife {
    SEGMENT_CUT = 0,
    SEGMENT_FINISHED = 1,
    SEGMENT_IDLE = 2,
    SEGMENT_PLAYING = 3,
    SEGMENT_PLAYING_OUT = 4,  // on its last pass: stops at its end frame
};

// Gains are Q30: 0x40000000 = 1.0.
constexpr int32_t kNativeUnityGain = 0x40000000;

// One sounding segment.
struct SegmentState {
    int32_t segmentIndex = -1;  // -1 = idle
    int32_t role = SEGMENT_ROLE_NONE;
    int32_t bytePosition = 0;  // in the segment's data
    int32_t framePosition = 0;
    int32_t startFrame = 0;  // where a repeat restarts
    int32_t endFrame = 0;    // last frame of this pass (exit cue, or last cue in the post-exit)
    int32_t plays = 1;
    int32_t playsRemaining = 1;
    int32_t postExitFlag = 0;
    int32_t life = SEGMENT_IDLE;
    int32_t delay = 0;  // frames before the fade starts
    int32_t fadeLength = 0;
    int32_t fadeLeft = 0;
    int32_t gainStep = 0;         // per frame; negative while fading out
    int32_t gain = 0;             // only meaningful while fadeLeft > 0
    int32_t decodingBuffer = -1;  // IMA ADPCM only

    bool IsSounding() const { return segmentIndex >= 0 && life >= SEGMENT_PLAYING; }
    bool IsFading() const { return fadeLeft > 0 || delay > 0; }
    // The gain the slot sounds at now.
    int32_t EffectiveGain() const { return fadeLeft > 0 ? gain : kNativeUnityGain; }
};

// Every mixer field that a rewind snapshot restores.
struct NativeSubDecoderFields {
    int32_t previousState = -1;
    int32_t currentState = -1;
    int32_t requestedState = -1;
    int32_t previousPlaylist = -1;
    int32_t currentPlaylist = -1;
    int32_t targetPlaylist = -1;
    uint8_t restartFlag = 1;
    PlaylistElement previousElement;
    PlaylistElement currentElement;
    PlaylistElement nextElement;
    int32_t currentRule = -1;
    int32_t pendingRule = -1;
    int32_t activeSegments = 0;
    SegmentState slots[3];  // dying, old, current
    // Frame of the current segment at which the next hand-over is due; -1 = none.
    int32_t transitionPoint = -1;
    // Frames of silence before the new current segment in the buffer being decoded; negative:
    // the new segment starts that many frames into itself.
    int32_t startOffset = 0;
    uint8_t hasData = 1;
};

// A rewind snapshot: the playlists' state and the mixer fields.
class NativeSubDecoderState {
public:
    explicit NativeSubDecoderState(const NativePlaylistsManager& playlists) : m_playlists(playlists)
    {
    }
    bool IsValid() const { return m_playlists.IsValid(); }

    NativePlaylistsManager m_playlists;
    NativeSubDecoderFields m_fields;
};

class SonvelNativeSubDecoder {
public:
    SonvelNativeSubDecoder(StreamCursorInterface* stream, const NativeMusicFile& file,
                           NativePlaylistsManager& playlists);
    virtual ~SonvelNativeSubDecoder() = default;
    SonvelNativeSubDecoder(const SonvelNativeSubDecoder&) = delete;
    SonvelNativeSubDecoder& operator=(const SonvelNativeSubDecoder&) = delete;

    // False when the variant could not get its buffers; such a mixer must not decode.
    virtual bool IsReady() const { return true; }

    // Mixes up to `bytes` (cut to whole frames) of 16-bit PCM into dst; returns the bytes made.
    int Decode(void* dst, int bytes);
    // Runs the same state machine over `bytes` without producing audio (rewinding).
    void Emulate(int bytes);
    // Asks for a music state (an index of the state table); applied at once or scheduled.
    void SetState(int state);
    // Back to before the first state: every playlist reset, every slot idle.
    virtual void Reset();
    bool HasData() const { return m_fields.hasData != 0; }
    // Native music cannot be positioned: does nothing.
    int Seek(unsigned int sample);

    // A snapshot object of this mixer's shape; null without memory.
    NativeSubDecoderState* CreateState() const;
    void SaveState(NativeSubDecoderState& state) const;
    void RestoreState(const NativeSubDecoderState& state);

    // Frees the mixing buffer shared by all mixers (engine teardown).
    static void Clean();

protected:
    // Reads up to `frames` frames (the caller keeps them inside the slot's pass) of the slot's
    // segment from its frame position into dst, or only advances when dst is null (emulating).
    // Returns the frames read; 0 when the segment's data has none there.
    virtual int ReadSegmentFrames(SegmentState& slot, int16_t* dst, int frames) = 0;
    virtual int GetBytePositionFromSampleOffset(unsigned int frame) const = 0;
    // IMA ADPCM: gives the current slot a decoding buffer no other slot holds.
    virtual void TakeDecodingBuffer(SegmentState& /*slot*/) {}

    StreamCursorInterface* m_stream;
    uint16_t m_channels;
    int m_sampleRate;
    uint16_t m_blockAlign;
    int m_audioOffset;
    const NativeMusicFile& m_file;
    NativePlaylistsManager& m_playlists;
    NativeSubDecoderFields m_fields;

private:
    SegmentState& Slot(int role) { return m_fields.slots[3 - role]; }
    const TransitionRule* PendingRule() const;

    int Run(int16_t* out, int bytes);
    int DecodeStep(int16_t* out, int frames);
    int DecodeCurrentSegmentWithOffset(int16_t* out, int frames);
    int DecodeSegment(int16_t* out, int frames, SegmentState& slot);
    // The slot passed its end frame: repeat, play on into the post-exit, finish, or (the
    // current slot) hand over to the next segment.
    void EndPass(SegmentState& slot);
    int MixMultipleSegments(int16_t* out, int frames);
    void MixSegmentInBuffer(SegmentState& slot, const int16_t* src, int frames, int32_t* mix);
    void StopFinishedSlots();
    void SeekSlot(SegmentState& slot, int frame);

    void UpdateSegmentsStates();
    void ApplyTransitionRule(const TransitionRule* rule);
    void UpdateCurrentSegmentState(const TransitionRule* rule);
    void UpdateOldSegmentState(const TransitionRule* rule);
    void UpdateDyingSegmentState(const TransitionRule* rule);
    void ScheduleNextHandOver();
    void PlayOut(SegmentState& slot);

    static int32_t* s_pMixingBuffer;
    static int s_nbSamplesMixingBuffer;  // 32-bit values it holds
};

}  // namespace sonvel
