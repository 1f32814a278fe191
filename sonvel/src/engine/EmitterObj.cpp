/*
 * Plays one sound through one driver voice. Play, Pause, Resume and Stop only record a request and
 * set up a fade; Update then loads what is missing, applies resets and changed settings, feeds the
 * voice at most one block and issues the command that brings it to the requested state. m_request
 * holds what is wanted and m_voiceState what the voice last reported, and comparing the two drives
 * the state machine. Decoded blocks come from the ring m_buffers or from the cursor's own memory.
 * SetPlayCursor is the exception that acts on voice and cursor at once.
 */
#include "engine/EmitterObj.h"

#include <cfloat>
#include <cstring>

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderInterface.h"
#include "driver/DriverSourceInterface.h"
#include "engine/DataObj.h"
#include "native/DecoderNativeCursor.h"
#include "streams/StreamInterface.h"

namespace sonvel {
namespace {

// The decoder type whose cursor is a DecoderNativeCursor. The casts to that class rely on this
// check.
constexpr int kNativeDecoder = 4;

// Copies the text with its terminator; the caller frees the copy with SonvelFree. Null when the
// allocation fails.
char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(SonvelAlloc(static_cast<unsigned int>(length + 1)));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

int EmitterBufferSize(DriverSourceInterface* voice, DecoderCursorInterface* cursor,
                      const TrackParams& params, bool roundReferenceSize)
{
    const int frameBytes = params.channels * (params.bitsPerSample / 8);
    int64_t size;
    // Lending works only when both sides allow it. Otherwise a buffer holds a tenth of a second:
    // 44100 Hz, 16-bit stereo gives 176400 / 10 = 17640 bytes.
    bool reference = voice->AllowBufferReference() && cursor->AllowBufferReference();
    if (reference)
        size = static_cast<int64_t>(params.bitsPerSample) * params.numSamples / 8;
    else
        size = static_cast<int64_t>(params.sampleRate) * frameBytes / 10;
    // The cap keeps the 64-bit size within the int returned.
    if (size > 0x40000000)
        size = 0x40000000;
    // Cuts to whole frames: 11025 Hz, 16-bit mono gives 2205 bytes, cut to 2204. The frameBytes
    // test avoids a division by zero.
    if (frameBytes > 0 && (!reference || roundReferenceSize))
        size -= size % frameBytes;
    return static_cast<int>(size);
}

EmitterObj::EmitterObj(int64_t id, unsigned int slot, int priority, int bankId, int bufferSize,
                       DriverSourceInterface* voice, StreamCursorInterface* streamCursor,
                       DecoderCursorInterface* cursor, DataObj* source)
    : Handlable(id, slot), m_bankId(bankId), m_needsLoading(cursor == nullptr),
      m_priority(priority), m_bufferSize(bufferSize), m_voice(voice), m_cursor(cursor),
      m_streamCursor(streamCursor), m_source(source)
{
    const TrackParams& params = source->m_params;
    const int frameBytes = params.channels * (params.bitsPerSample / 8);
    m_bytesPerSecond = params.sampleRate * frameBytes;
    m_totalBytes = static_cast<int>(static_cast<int64_t>(params.numSamples) * frameBytes);
    // The fades start out marked done, so a pause or stop requested before any fade does not wait
    // for one.
    m_gainFade.Set(0.0f, 1.0f, 0, 0, true);
    m_stateFade.Set(0.0f, 1.0f, 0, 0, true);
    m_pitchFade.Set(0.0f, 1.0f, 0, 0, true);
    // The index is the 3D parameter id. Index 0 is only a filler, as the relative flag lives in
    // m_relative.
    m_parameters[0] = 0;
    m_parameters[1] = 50;
    m_parameters[2] = 1;
    m_parameters[3] = 1;
    m_parameters[4] = 360;
    m_parameters[5] = 360;
    m_parameters[6] = 0;
    m_parameters[7] = FLT_MAX;
    m_decoderType = source->m_decoder ? source->m_decoder->GetType() : -1;
}

EmitterObj::~EmitterObj()
{
    FreeBuffers();
    SonvelFree(m_dspCurrent);
    SonvelFree(m_dspPending);
}

void EmitterObj::FreeBuffers()
{
    for (unsigned char* buffer : m_buffers)
        SonvelFree(buffer);
    m_buffers.Clear();
}

bool EmitterObj::MakeBuffers()
{
    // A lending cursor needs one null entry, which only holds a place in the ring. A voice that
    // plays straight from the emitter's memory needs one buffer more than it can queue, so that
    // the one being filled is not one it still reads: 2 queued make 3. In the remaining case one
    // buffer is enough.
    const bool voiceRef = m_voice->AllowBufferReference();
    const bool cursorRef = m_cursor->AllowBufferReference();
    int wanted = 1;
    bool allocate = !cursorRef;
    if (voiceRef && !cursorRef)
        wanted = m_voice->GetBufferCount() + 1;
    for (int i = 0; i < wanted; ++i) {
        unsigned char* buffer = nullptr;
        if (allocate) {
            buffer =
                static_cast<unsigned char*>(SonvelAlloc(static_cast<unsigned int>(m_bufferSize)));
            // A shorter ring is accepted; only an empty one condemns the emitter.
            if (!buffer) {
                Log(SONVEL_LOG_INFO, "Could not allocate all emitter internal buffer (%d/%d)\n", i,
                    wanted);
                break;
            }
        }
        // The ring did not take the buffer, so nothing else would free it.
        if (!m_buffers.PushBack(buffer)) {
            SonvelFree(buffer);
            Log(SONVEL_LOG_INFO, "Could not allocate all emitter internal buffer (%d/%d)\n", i,
                wanted);
            break;
        }
    }
    if (m_buffers.Empty())
        m_mustDie = true;
    // Every 3D parameter starts out changed, so that a mono voice receives the defaults.
    for (bool& changed : m_changed)
        changed = true;
    return !m_buffers.Empty();
}

bool EmitterObj::LoadAsync()
{
    // Cursors made here stay in the members even when a later step fails, so that the engine can
    // still destroy them.
    StreamInterface* stream = m_source->m_stream;
    DecoderInterface* decoder = m_source->m_decoder;
    if (stream && decoder) {
        m_streamCursor = stream->CreateNewCursor();
        m_cursor = m_streamCursor ? decoder->CreateNewCursor(m_streamCursor) : nullptr;
    }
    if (m_cursor) {
        m_bufferSize = EmitterBufferSize(m_voice, m_cursor, m_cursor->GetTrackParams(), false);
        if (m_bufferSize > 0 && MakeBuffers())
            return true;
    }
    // The failed state also stops Update from trying to load again.
    m_mustDie = true;
    m_voiceState = -1;
    return false;
}

bool EmitterObj::Mono() const
{
    return m_cursor && m_cursor->GetTrackParams().channels == 1;
}

void EmitterObj::SendChanged3D()
{
    for (int id = 0; id < SONVEL_EMITTER_3D_COUNT; ++id) {
        // Id 7 can be set and read back but is not passed to the voice.
        if (!m_changed[id] || id == 7)
            continue;
        m_changed[id] = false;
        // What the pointer refers to depends on the id: an int for 0, one float for 1 to 6, three
        // floats for 8 to 10.
        if (id == 0)
            m_voice->Set3DParameter(id, &m_relative);
        else if (id <= 6)
            m_voice->Set3DParameter(id, &m_parameters[id]);
        else
            m_voice->Set3DParameter(id,
                                    id == 8 ? m_position : (id == 9 ? m_velocity : m_direction));
    }
}

void EmitterObj::Update(float dt)
{
    // The state before this update, compared at the end to detect a change.
    const int s0 = m_voiceState;
    if (m_needsLoading && m_voiceState != -1) {
        if (!LoadAsync())
            return;
        m_needsLoading = false;
    }
    if (m_needsLoading)
        return;
    // The cursor goes back at once. A voice that is not idle is reset too and the rest of the
    // update is skipped, so feeding and commands resume with the next one; an idle voice carries
    // on right away.
    if (m_needsReset) {
        m_needsReset = false;
        m_cursor->Reset();
        m_voiceState = m_voice->GetState();
        if (m_voiceState != SONVEL_VOICE_IDLE) {
            m_voice->Reset();
            return;
        }
    }
    // Applied here rather than in SetLoop because the cursor may not exist yet when the loop is
    // requested.
    if (m_loopRequested != m_loopApplied) {
        m_cursor->SetLoop(m_loopRequested);
        m_loopApplied = m_loopRequested;
    }
    // Only mono sounds are placed in space; for others the changed flags simply stay set.
    if (Mono())
        SendChanged3D();
    if (m_dspPending) {
        SonvelFree(m_dspCurrent);
        m_dspCurrent = m_dspPending;
        m_dspPending = nullptr;
        m_voice->SetDSPParameter(0, m_dspCurrent);
    }
    m_voice->Update(dt);

    m_gainFade.Step(dt);
    m_stateFade.Step(dt);
    // The factors multiply: a modifier of 0.5, a state fade at 0.5 and a gain of 0.8 give 0.2. The
    // voice is called only when the result differs from its own gain.
    m_effectiveGain = m_gainModifier * m_stateFade.Value() * m_gainFade.Value();
    if (m_effectiveGain != m_voice->GetGain())
        m_voice->SetGain(m_effectiveGain);
    m_pitchFade.Step(dt);
    m_currentPitch = m_pitchFade.Value();
    if (m_currentPitch != m_voice->GetPitch())
        m_voice->SetPitch(m_currentPitch);

    m_voiceState = m_voice->GetState();
    // A voice that stopped by itself with no data left has reached the end of the sound, which is
    // turned into a stop and a reset. If the cursor still has data, the voice merely ran dry: the
    // play request stands, and the code below feeds and restarts it.
    if (m_voiceState == SONVEL_VOICE_STOPPED && m_request != SONVEL_REQUEST_STOP &&
        !m_cursor->HasData()) {
        m_request = SONVEL_REQUEST_STOP;
        m_voiceIdle = true;
        m_needsReset = true;
    }
    if (m_voiceState == SONVEL_VOICE_FAILED) {
        if (s0 != SONVEL_VOICE_FAILED)
            m_stateChanged = true;
        return;
    }
    if (m_decoderType == kNativeDecoder)
        FeedNative();
    else
        Feed();

    // Requests and voice states share their numbers (1 playing, 2 paused, 3 stopped), so equality
    // means there is nothing to command.
    if (m_request != m_voiceState) {
        switch (m_request) {
        case SONVEL_REQUEST_NONE:
            m_request = m_voiceState;
            break;
        case SONVEL_REQUEST_PLAY:
            m_voiceIdle = false;
            m_voice->Play();
            m_voiceState = m_voice->GetState();
            break;
        case SONVEL_REQUEST_PAUSE:
            // The voice keeps playing until the fade has run out, so the pause comes at silence.
            if (m_stateFade.done) {
                m_voice->SetGain(0);
                m_voice->Pause();
                m_voiceState = m_voice->GetState();
            }
            break;
        case SONVEL_REQUEST_STOP:
            // Nothing is sounding, so the request is dropped. Together with m_voiceIdle this makes
            // IsDone true.
            if (m_voiceState == SONVEL_VOICE_IDLE) {
                m_request = SONVEL_REQUEST_NONE;
            } else if (m_stateFade.done) {
                m_voice->Stop();
                m_voiceState = m_voice->GetState();
                // Recorded as stopped because IsDone looks for that state, and a change to idle
                // would not be noted below.
                if (m_voiceState == SONVEL_VOICE_IDLE)
                    m_voiceState = SONVEL_VOICE_STOPPED;
                m_needsReset = true;
                m_voiceIdle = true;
            }
            break;
        default:
            m_voiceState = m_request = SONVEL_REQUEST_FAILED;
            break;
        }
    }
    if (m_voiceState != s0 && m_voiceState != SONVEL_VOICE_IDLE)
        m_stateChanged = true;
}

bool EmitterObj::DecodeAndUpload(bool byReference)
{
    if (m_buffers.Empty())
        return false;
    unsigned char*& entry = m_buffers[static_cast<size_t>(m_bufferIndex)];
    // A null entry is usable only when the cursor supplies the memory itself.
    if (!entry && !(byReference && m_cursor->AllowBufferReference()))
        return false;
    // Decoding works on a copy of the pointer, so the ring keeps its own entry.
    void* data = entry;
    const int n = byReference ? m_cursor->DecodeRef(data, m_bufferSize)
                              : m_cursor->Decode(data, m_bufferSize);
    // With no bytes decoded the index stays put and the same entry is used next time. That still
    // returns true, since the entry itself was fit for use.
    if (n > 0) {
        m_voice->UploadData(data, n);
        m_bufferIndex = (m_bufferIndex + 1) % m_buffers.Count();
    }
    return true;
}

void EmitterObj::Feed()
{
    // The request fails only when the voice wants data and the cursor has some, but the ring entry
    // cannot take it.
    if (m_voice->NeedData() && m_cursor->HasData() && !DecodeAndUpload(true))
        m_request = SONVEL_REQUEST_FAILED;
}

void EmitterObj::FeedNative()
{
    DecoderNativeCursor* native = static_cast<DecoderNativeCursor*>(m_cursor);
    if (m_musicStatePending) {
        // With an idle voice the new music state simply starts afresh: cursor, voice and ring all
        // go back to their beginning. The state is set after the cursor's reset.
        if (m_voiceIdle) {
            native->Reset();
            native->SetInteractiveMusicState(m_musicState);
            m_voice->Reset();
            m_bufferIndex = 0;
            m_musicStatePending = false;
        } else {
            int buffersFreed = 0;
            int bytesFreed = 0;
            // While sounding, the voice gives back queued data it has not played, within what the
            // cursor can rewind. Rewinding by exactly the freed bytes lets the new state take over
            // from that point.
            m_voice->FreeDisposableData(native->GetRewindLimit(), buffersFreed, bytesFreed);
            m_musicStatePending = false;
            if (bytesFreed > 0) {
                const int count = m_buffers.Count();
                // The remainder of a negative number is negative in C++, hence the added count:
                // index 0 less 1 buffer in a ring of 3 gives -1, then 2.
                m_bufferIndex = ((m_bufferIndex - buffersFreed) % count + count) % count;
                native->Rewind(bytesFreed);
                // Decodes into the emitter's own buffer here, so a null entry is passed over. The
                // return keeps this to one block per update.
                if (m_voice->NeedData() && m_buffers[static_cast<size_t>(m_bufferIndex)])
                    DecodeAndUpload(false);
                return;
            }
        }
    }
    if (m_voice->NeedData() && m_cursor->HasData() && !DecodeAndUpload(true))
        m_request = SONVEL_REQUEST_FAILED;
}

void EmitterObj::Play(float fadeIn)
{
    // Playing out of a pause continues from the level the fade has reached; otherwise it starts
    // from silence.
    const float from = m_request == SONVEL_REQUEST_PAUSE ? m_stateFade.Value() : 0.0f;
    // Only NaN differs from itself, so a NaN time becomes 0. The same test guards the other
    // setters.
    m_stateFade.Set(from, 1.0f, 0, fadeIn == fadeIn ? fadeIn : 0.0f, false);
    m_request = SONVEL_REQUEST_PLAY;
}

void EmitterObj::Stop(float fadeOut)
{
    if (!(fadeOut == fadeOut))
        fadeOut = 0;
    // No sound to fade, so the fade is marked done and the next update can stop the voice without
    // waiting.
    if (m_voiceState != SONVEL_VOICE_PLAYING) {
        m_request = SONVEL_REQUEST_STOP;
        m_stateFade.Set(0.0f, 1.0f, 0, 0, true);
    } else if (m_request == SONVEL_REQUEST_STOP) {
        // A repeated stop can shorten the fade but not lengthen it: with 2 seconds left, 0.5 takes
        // effect and 5 is ignored.
        if (fadeOut < m_stateFade.Remaining())
            m_stateFade.Start(0.0f, fadeOut);
    } else {
        m_request = SONVEL_REQUEST_STOP;
        m_stateFade.Start(0.0f, fadeOut);
    }
}

void EmitterObj::Pause(float fadeOut)
{
    if (!(fadeOut == fadeOut))
        fadeOut = 0;
    // A pending stop is not turned into a pause; the call can only hasten its fade.
    if (m_request == SONVEL_REQUEST_PAUSE || m_request == SONVEL_REQUEST_STOP) {
        if (fadeOut < m_stateFade.Remaining())
            m_stateFade.Start(0.0f, fadeOut);
    } else if (m_request == SONVEL_REQUEST_PLAY) {
        m_request = SONVEL_REQUEST_PAUSE;
        if (m_voiceState == SONVEL_VOICE_PLAYING)
            m_stateFade.Start(0.0f, fadeOut);
        else
            m_stateFade.Set(0.0f, 1.0f, 0, 0, true);
    }
}

void EmitterObj::Resume(float fadeIn)
{
    // The first test also catches a pause that is still fading out. A requested stop cannot be
    // resumed.
    if (m_request == SONVEL_REQUEST_PAUSE ||
        (m_voiceState == SONVEL_VOICE_PAUSED && m_request != SONVEL_REQUEST_STOP)) {
        m_request = SONVEL_REQUEST_PLAY;
        m_stateFade.Start(1.0f, fadeIn);
    }
}

void EmitterObj::SetGain(float gain, float fadeTime)
{
    if (!(gain == gain))
        gain = 0;
    m_gainFade.Start(gain, fadeTime);
}

void EmitterObj::SetPitch(float pitch, float fadeTime)
{
    if (!(pitch == pitch))
        pitch = 1.0f / 16384;  // the smallest pitch a voice takes
    m_pitchFade.Start(pitch, fadeTime);
    // GetPitch reports the target at once, until the next update replaces it with the fade's
    // value.
    m_currentPitch = pitch;
}

bool EmitterObj::IsPlaying()
{
    // A requested play counts even before the voice has started.
    return m_voiceState == SONVEL_VOICE_PLAYING || m_request == SONVEL_REQUEST_PLAY;
}

bool EmitterObj::IsDone() const
{
    return (m_voiceIdle && m_request == SONVEL_REQUEST_NONE) ||
           (m_voiceState == SONVEL_VOICE_STOPPED && m_request == SONVEL_REQUEST_STOP);
}

bool EmitterObj::ShouldDie() const
{
    // A finished emitter stays while it is referenced; a failed or condemned one does not.
    return (IsDone() && GetReferenceCount() == 0) || m_mustDie || m_voiceState == -1;
}

int EmitterObj::GetStatus() const
{
    switch (m_voiceState) {
    case SONVEL_VOICE_PLAYING:
        if (m_stateFade.done)
            return SONVEL_STATUS_PLAYING;
        // Play and Resume fade towards 1, Pause and Stop towards 0, so the target tells the
        // direction.
        return m_stateFade.target >= 1.0f ? SONVEL_STATUS_PLAYING | SONVEL_STATUS_FADING_IN
                                          : SONVEL_STATUS_PLAYING | SONVEL_STATUS_FADING_OUT;
    case SONVEL_VOICE_PAUSED:
        return SONVEL_STATUS_PAUSED;
    case SONVEL_VOICE_IDLE:
    case SONVEL_VOICE_STOPPED:
        return SONVEL_STATUS_STOPPED;
    default:
        return SONVEL_STATUS_FAILED;
    }
}

float EmitterObj::GetPlayCursor()
{
    if (m_totalBytes <= 0 || m_bytesPerSecond <= 0)
        return 0;
    // The remainder folds loops back into the sound: at 176400 bytes per second, offset 1940400 in
    // a 10-second sound gives 1.0.
    return static_cast<float>(m_voice->GetByteOffset() % m_totalBytes) / m_bytesPerSecond;
}

void EmitterObj::SetPlayCursor(float seconds)
{
    if (!m_voice || !m_cursor || m_decoderType == kNativeDecoder || m_source->m_state != 0)
        return;
    const TrackParams& params = m_cursor->GetTrackParams();
    if (params.numSamples <= 0)
        return;
    if (!(seconds > 0))
        seconds = 0;
    const double frame = static_cast<double>(params.sampleRate) * seconds;
    // Converting a double beyond the unsigned range is undefined, so it is capped first.
    const unsigned int first =
        frame >= 4294967295.0 ? 4294967295u : static_cast<unsigned int>(frame);
    // The reset restarts the voice's byte count, so the new offset must be set after it.
    m_voice->Reset();
    // The mask applies to the whole product and keeps the offset from being negative.
    m_voice->SetByteOffset(static_cast<int>(
        static_cast<int64_t>(first) * params.channels * (params.bitsPerSample / 8) & 0x7FFFFFFF));
    m_cursor->Seek(first);
    // A pause does not outlast a seek: it becomes a stop, which Update carries out.
    if (m_request == SONVEL_REQUEST_PAUSE)
        m_request = SONVEL_REQUEST_STOP;
}

void EmitterObj::Set3DParameteri(int id, int value)
{
    if (id != 0)
        return;
    m_relative = value;
    m_changed[0] = true;
}

void EmitterObj::Set3DParameterf(int id, float value)
{
    if (id < 1 || id > 7)
        return;
    m_parameters[id] = value;
    m_changed[id] = true;
}

float EmitterObj::Get3DParameterf(int id) const
{
    return id >= 1 && id <= 7 ? m_parameters[id] : 0.0f;
}

void EmitterObj::Set3DVector(int id, float x, float y, float z)
{
    // Ids other than 8, 9 and 10 give null and are ignored.
    float* v = id == 8 ? m_position : (id == 9 ? m_velocity : (id == 10 ? m_direction : nullptr));
    if (!v)
        return;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    m_changed[id] = true;
}

void EmitterObj::Get3DVector(int id, float& x, float& y, float& z) const
{
    const float* v =
        id == 8 ? m_position : (id == 9 ? m_velocity : (id == 10 ? m_direction : nullptr));
    // For an unknown id the caller's variables keep their values.
    if (!v)
        return;
    x = v[0];
    y = v[1];
    z = v[2];
}

void EmitterObj::SetDSPParameter(int id, void* value)
{
    const char* text = static_cast<const char*>(value);
    if (id != 0 || !text || !text[0])
        return;
    char* copy = CopyText(text);
    if (!copy)
        return;
    // A newer text replaces one that Update has not sent yet. If the copy failed above, the
    // earlier one stays pending.
    SonvelFree(m_dspPending);
    m_dspPending = copy;
}

void EmitterObj::SetInteractiveMusicState(const char* name)
{
    if (m_decoderType != kNativeDecoder || !m_cursor || !name)
        return;
    // No state of a native file has a longer name: a longer one cannot be meant.
    if (std::strlen(name) > static_cast<size_t>(kMaxMusicStateName))
        return;
    static_cast<DecoderNativeCursor*>(m_cursor)->SetInteractiveMusicState(name);
    // The length check above leaves room for the terminator: 37 characters fit an array of 38. The
    // name is kept because FeedNative sets it again after resetting the cursor.
    std::strcpy(m_musicState, name);
    m_musicStatePending = true;
}

}  // namespace sonvel
