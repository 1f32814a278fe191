/*
 * Plays the segments of a native music file as 16-bit samples, overlapping up to three of them in
 * slots for the current, the old and the dying segment. Decode and Emulate both go through Run,
 * which repeats DecodeStep; each step first carries out a due hand-over, then decodes the current
 * segment alone or mixes the slots. SetState chooses a target playlist and rule, and
 * UpdateSegmentsStates performs the change at once or when playback reaches transitionPoint. The
 * whole position lives in m_fields and the playlists, which is why snapshots save and restore
 * these two together.
 */
#include "native/SonvelNativeSubDecoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "core/SonvelAlloc.h"

namespace sonvel {

// One mixing buffer serves all decoders, and its size counts 32-bit values, not frames. It has no
// lock, so two decoders must not mix at the same time.
int32_t* SonvelNativeSubDecoder::s_pMixingBuffer = nullptr;
int SonvelNativeSubDecoder::s_nbSamplesMixingBuffer = 0;

namespace {

int ClampToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Seconds of a file's rule as frames, truncated; values beyond the int range are clamped and
// NaN counts as 0.
int FramesFromSeconds(int sampleRate, float seconds)
{
    // Truncation can lose a frame: 0.01f is slightly below 0.01, so at 44100 Hz it gives 440
    // frames, not 441.
    const double frames = static_cast<double>(sampleRate) * static_cast<double>(seconds);
    if (frames != frames)
        return 0;
    // Casting a double outside the int range is undefined in C++, so the limits are tested first.
    if (frames >= 2147483647.0)
        return INT_MAX;
    if (frames <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(frames);
}

// Overlapping segments can add up beyond 16 bits: 30000 + 10000 becomes 32767 instead of wrapping
// to a negative sample.
int16_t Saturate(int32_t value)
{
    if (value > 32767)
        return 32767;
    if (value < -32768)
        return -32768;
    return static_cast<int16_t>(value);
}

// The step has to go to 0 along with the rest: with fadeLeft at 0, a negative step tells
// MixSegmentInBuffer that the slot has faded out and must end.
void ClearFade(SegmentState& slot)
{
    slot.delay = 0;
    slot.fadeLength = 0;
    slot.fadeLeft = 0;
    slot.gainStep = 0;
    slot.gain = 0;
}

NativeSubDecoderFields InitialFields()
{
    NativeSubDecoderFields fields;
    fields.slots[0].role = SEGMENT_DYING;
    fields.slots[1].role = SEGMENT_OLD;
    fields.slots[2].role = SEGMENT_CURRENT;
    return fields;
}

}  // namespace

SonvelNativeSubDecoder::SonvelNativeSubDecoder(StreamCursorInterface* stream,
                                               const NativeMusicFile& file,
                                               NativePlaylistsManager& playlists)
    : m_stream(stream), m_channels(file.GetFormat().channels),
      m_sampleRate(file.GetFormat().sampleRate), m_blockAlign(file.GetFormat().blockAlign),
      m_audioOffset(file.GetAudioOffset()), m_file(file), m_playlists(playlists),
      m_fields(InitialFields())
{
}

// The playlists start over together with the fields, since each holds a part of the position in
// the piece.
void SonvelNativeSubDecoder::Reset()
{
    m_playlists.ResetAllPlaylists();
    m_fields = InitialFields();
}

// Ignores the sample and moves nothing; the position changes through decoding, Emulate, Reset and
// RestoreState.
int SonvelNativeSubDecoder::Seek(unsigned int /*sample*/)
{
    return 0;
}

void SonvelNativeSubDecoder::Clean()
{
    // Pointer and size are cleared together, so the next mix allocates a new buffer.
    SonvelFree(s_pMixingBuffer);
    s_pMixingBuffer = nullptr;
    s_nbSamplesMixingBuffer = 0;
}

// Answers null when the state or its copy of the playlists cannot be allocated, so a non-null
// state is complete. The caller owns it.
NativeSubDecoderState* SonvelNativeSubDecoder::CreateState() const
{
    NativeSubDecoderState* state = New<NativeSubDecoderState>(m_playlists);
    if (state && !state->IsValid()) {
        Delete(state);
        return nullptr;
    }
    if (state)
        state->m_fields = m_fields;
    return state;
}

// Writes into the playlists the snapshot already has, so the snapshot must come from a decoder
// with playlists of the same shape.
void SonvelNativeSubDecoder::SaveState(NativeSubDecoderState& state) const
{
    state.m_playlists.SetState(m_playlists);
    state.m_fields = m_fields;
}

void SonvelNativeSubDecoder::RestoreState(const NativeSubDecoderState& state)
{
    m_playlists.SetState(state.m_playlists);
    m_fields = state.m_fields;
}

// An index of -1 or one beyond the table gives null, which the hand-over code treats as a change
// without fades.
const TransitionRule* SonvelNativeSubDecoder::PendingRule() const
{
    const int index = m_fields.pendingRule;
    const TransitionRules& rules = m_file.GetRules();
    return index >= 0 && index < rules.Count() ? &rules[index] : nullptr;
}

// --- Decoding -----------------------------------------------------------------------------

int SonvelNativeSubDecoder::Decode(void* dst, int bytes)
{
    // Null is refused here because Run would take it as a request to emulate.
    return dst ? Run(static_cast<int16_t*>(dst), bytes) : 0;
}

void SonvelNativeSubDecoder::Emulate(int bytes)
{
    Run(nullptr, bytes);
}

// A null `out` emulates: every position, counter and gain moves as in decoding, but no audio is
// read or mixed.
int SonvelNativeSubDecoder::Run(int16_t* out, int bytes)
{
    const int frameBytes = 2 * m_channels;
    if (frameBytes <= 0 || bytes < frameBytes)
        return 0;
    // Whole frames only: for stereo a frame is 4 bytes, so 1023 bytes give 255 frames and at most
    // 1020 bytes are returned.
    const int frames = bytes / frameBytes;
    int produced = 0;
    while (produced < frames && m_fields.hasData) {
        const int n = DecodeStep(out ? out + produced * m_channels : nullptr, frames - produced);
        if (n <= 0)
            break;
        produced += n;
    }
    return produced * frameBytes;
}

// One step mixes at most up to the current segment's next pass end, so that every hand-over
// falls on a step boundary and each slot's frames are mixed with the gains they were decoded
// under.
int SonvelNativeSubDecoder::DecodeStep(int16_t* out, int frames)
{
    // The reference stays good through a hand-over, because the slots are rewritten in place.
    SegmentState& current = Slot(SEGMENT_CURRENT);
    if (m_fields.transitionPoint >= 0 && current.IsSounding() &&
        static_cast<long long>(frames) + current.framePosition >= m_fields.transitionPoint) {
        // The offset tells how far into this buffer the new segment begins. At position 9000 with
        // 1024 frames asked and a point of 9600, it is 600. It is negative when the point has
        // already passed.
        m_fields.startOffset = m_fields.transitionPoint - current.framePosition;
        UpdateSegmentsStates();
    }
    // A pass that ended with the previous step (or a parallel switch into a shorter pass).
    for (int guard = 0; current.IsSounding() && current.framePosition > current.endFrame; ++guard) {
        // After four passes without reaching a playable frame the segment is ended; otherwise one
        // whose end lies before its start would loop here forever.
        if (guard == 4) {
            current.life = SEGMENT_FINISHED;
            break;
        }
        EndPass(current);
    }
    // Runs before the test below, so that a current segment that has just ended clears hasData and
    // stops the decoding.
    StopFinishedSlots();
    if (!m_fields.hasData || m_fields.activeSegments <= 0)
        return 0;

    int span = frames;
    if (current.IsSounding()) {
        // endFrame is itself played, hence the + 1: with an end of 9999 and a position of 9500,
        // 500 frames are left. Leading silence still owed comes on top, as it does not move the
        // position.
        const long long toPassEnd = static_cast<long long>(std::max(m_fields.startOffset, 0)) +
                                    current.endFrame + 1 - current.framePosition;
        if (toPassEnd < span)
            span = toPassEnd < 1 ? 1 : static_cast<int>(toPassEnd);
    }
    // A single segment at full volume goes straight to the output, without the mixing buffer. Any
    // fade or second slot needs the mixer, which applies the gains and counts them down.
    const bool alone = m_fields.activeSegments == 1 && current.IsSounding() &&
                       !current.IsFading() && Slot(SEGMENT_OLD).segmentIndex < 0 &&
                       Slot(SEGMENT_DYING).segmentIndex < 0;
    const int n =
        alone ? DecodeCurrentSegmentWithOffset(out, span) : MixMultipleSegments(out, span);
    StopFinishedSlots();
    return n;
}

int SonvelNativeSubDecoder::DecodeCurrentSegmentWithOffset(int16_t* out, int frames)
{
    int silent = 0;
    if (m_fields.startOffset > 0) {
        // The silence may outlast the step: with 600 frames owed and 512 asked, 512 are silent now
        // and 88 stay for the next call.
        silent = std::min(m_fields.startOffset, frames);
        if (out)
            std::memset(out, 0, static_cast<size_t>(silent) * m_channels * sizeof(int16_t));
        m_fields.startOffset -= silent;
    }
    return silent + DecodeSegment(out ? out + silent * m_channels : nullptr, frames - silent,
                                  Slot(SEGMENT_CURRENT));
}

// Fills the request across pass ends for the old and dying slots, calling EndPass whenever the
// position runs past the end. The stall count goes back to 0 once frames arrive, so just a run of
// empty passes ends the slot.
int SonvelNativeSubDecoder::DecodeSegment(int16_t* out, int frames, SegmentState& slot)
{
    int produced = 0;
    int stalls = 0;
    while (produced < frames && slot.IsSounding()) {
        if (slot.framePosition > slot.endFrame) {
            // The current slot's pass ends on a step boundary (DecodeStep hands over there).
            if (slot.role == SEGMENT_CURRENT)
                break;
            if (++stalls > 4) {
                slot.life = SEGMENT_FINISHED;
                break;
            }
            EndPass(slot);
            continue;
        }
        const int want = std::min(frames - produced, slot.endFrame + 1 - slot.framePosition);
        const int got = ReadSegmentFrames(slot, out ? out + produced * m_channels : nullptr, want);
        // A read that gives nothing ends the slot, since trying again would not move the position.
        if (got <= 0) {
            slot.life = SEGMENT_FINISHED;
            break;
        }
        produced += got;
        stalls = 0;
    }
    return produced;
}

// Counts down one finished pass and decides what follows. With three plays the count goes 3, 2, 1,
// 0: the first two ends seek back to the entry cue, and the third hands over if this is the
// current slot and still playing.
void SonvelNativeSubDecoder::EndPass(SegmentState& slot)
{
    const CueList cues = m_file.GetCues(slot.segmentIndex);
    // Repeats start at the entry cue.
    if (slot.plays >= 2 && slot.playsRemaining == slot.plays)
        slot.startFrame = cues.Entry();
    if (slot.playsRemaining > 0)
        --slot.playsRemaining;
    if (slot.playsRemaining == 0) {
        // The part after the exit cue is opened before the hand-over, which copies this slot, end
        // included, into the old slot when the segments overlap.
        if (slot.postExitFlag == 1)
            slot.endFrame = cues.Last();
        if (slot.role == SEGMENT_CURRENT && slot.life == SEGMENT_PLAYING) {
            m_fields.startOffset = 0;
            UpdateSegmentsStates();
            // The slot may hold the next segment by now, so the tests below must not be applied to
            // it.
            return;
        }
    }
    if (slot.life == SEGMENT_PLAYING && slot.playsRemaining > 0)
        SeekSlot(slot, slot.startFrame);
    else if (slot.framePosition > slot.endFrame)
        slot.life = SEGMENT_FINISHED;
}

void SonvelNativeSubDecoder::SeekSlot(SegmentState& slot, int frame)
{
    slot.framePosition = frame;
    slot.bytePosition = GetBytePositionFromSampleOffset(static_cast<unsigned int>(frame));
}

// Each sounding slot is decoded into the output as scratch space and added to the 32-bit mix with
// its gain; the sum is then saturated back into the output. Emulation takes the same path without
// buffers, so that fades and positions still move.
int SonvelNativeSubDecoder::MixMultipleSegments(int16_t* out, int frames)
{
    int32_t* mix = nullptr;
    if (out) {
        const long long values = static_cast<long long>(frames) * m_channels;
        if (values > s_nbSamplesMixingBuffer) {
            auto* grown =
                static_cast<int32_t*>(AllocArray(static_cast<size_t>(values), sizeof(int32_t)));
            if (!grown) {
                // Without a buffer the slots are marked finished, so that StopFinishedSlots ends
                // playback instead of leaving it waiting.
                for (SegmentState& slot : m_fields.slots) {
                    if (slot.segmentIndex >= 0)
                        slot.life = SEGMENT_FINISHED;
                }
                return 0;
            }
            // The former buffer is released after the new one exists, so a failed allocation
            // leaves it usable.
            SonvelFree(s_pMixingBuffer);
            s_pMixingBuffer = grown;
            s_nbSamplesMixingBuffer = static_cast<int>(values);
        }
        mix = s_pMixingBuffer;
        // Slots are added to what is there, so the sums must start at zero.
        std::memset(mix, 0, static_cast<size_t>(values) * sizeof(int32_t));
    }
    int most = 0;
    for (const int role : {SEGMENT_DYING, SEGMENT_OLD, SEGMENT_CURRENT}) {
        SegmentState& slot = Slot(role);
        if (!slot.IsSounding())
            continue;
        const int n = role == SEGMENT_CURRENT ? DecodeCurrentSegmentWithOffset(out, frames)
                                              : DecodeSegment(out, frames, slot);
        MixSegmentInBuffer(slot, out, n, mix);
        // The longest slot sets the length; where a shorter one has ended it adds nothing.
        most = std::max(most, n);
    }
    if (out) {
        for (int i = 0; i < most * m_channels; ++i)
            out[i] = Saturate(mix[i]);
    }
    return most;
}

// Works through the buffer in three stages: the delay, the ramp, and the rest. With 1024 frames, a
// delay of 300 and a fade-in of 500 left, 300 frames are silent, 500 are ramped and 224 are at
// full volume. A null mix moves the counters alone.
void SonvelNativeSubDecoder::MixSegmentInBuffer(SegmentState& slot, const int16_t* src, int frames,
                                                int32_t* mix)
{
    const int channels = m_channels;
    int done = 0;
    if (slot.delay > 0) {
        // A fade-out waits at full volume, a fade-in in silence.
        const int wait = std::min(frames, slot.delay);
        if (mix && slot.gainStep < 0) {
            for (int i = 0; i < wait * channels; ++i)
                mix[i] += src[i];
        }
        slot.delay = std::max(0, slot.delay - frames);
        done = wait;
    }
    if (slot.fadeLeft > 0 && done < frames) {
        const int remaining = frames - done;
        if (slot.role == SEGMENT_DYING && slot.fadeLeft > remaining) {
            // A dying slot is silent by the end of this step.
            slot.gainStep = std::min(-1, -slot.gain / remaining);
            slot.fadeLeft = remaining;
        }
        const int fade = std::min(remaining, slot.fadeLeft);
        if (mix) {
            for (int f = done; f < done + fade; ++f) {
                // The stored gain has 15 bits more than the factor applied, so that the small
                // steps of a long fade still add up.
                const int32_t gain = slot.gain >> 15;
                for (int c = 0; c < channels; ++c)
                    mix[f * channels + c] += (src[f * channels + c] * gain) >> 15;
                // Held at 0, because a negative gain would invert the signal.
                slot.gain = std::max(0, slot.gain + slot.gainStep);
            }
        } else {
            // Reaches the gain the loop above would reach, so decoding can go on from an emulated
            // position.
            slot.gain =
                std::max(0, ClampToInt(slot.gain + static_cast<long long>(slot.gainStep) * fade));
        }
        slot.fadeLeft -= fade;
        done += fade;
    }
    if (slot.fadeLeft == 0) {
        // Read before ClearFade wipes the step, the sign being what tells a fade-out from a
        // fade-in or no fade.
        const bool fadedOut = slot.gainStep < 0;
        ClearFade(slot);
        if (fadedOut) {
            slot.life = SEGMENT_FINISHED;
        } else if (mix) {
            for (int i = done * channels; i < frames * channels; ++i)
                mix[i] += src[i];
        }
    }
    // A dying slot lasts for a single step, which frees its place for the next hand-over.
    if (slot.role == SEGMENT_DYING)
        slot.life = SEGMENT_FINISHED;
}

void SonvelNativeSubDecoder::StopFinishedSlots()
{
    for (SegmentState& slot : m_fields.slots) {
        if (slot.segmentIndex < 0 || slot.life >= SEGMENT_IDLE)
            continue;
        // Cut slots were already taken off the count in ApplyTransitionRule, so just the finished
        // ones are subtracted here.
        if (slot.life == SEGMENT_FINISHED && m_fields.activeSegments > 0)
            --m_fields.activeSegments;
        // The end of the current segment ends the piece, even if an older one is still sounding.
        if (slot.role == SEGMENT_CURRENT)
            m_fields.hasData = 0;
        // The role has to survive the wipe, as decoding and mixing branch on it.
        const int role = slot.role;
        slot = SegmentState();
        slot.role = role;
    }
}

// --- States and hand-overs -----------------------------------------------------------------

void SonvelNativeSubDecoder::SetState(int state)
{
    const States& states = m_file.GetStates();
    if (state < 0 || state >= states.Count())
        return;
    NativeSubDecoderFields& f = m_fields;
    f.requestedState = state;
    if (f.currentState >= 0) {
        const TransitionList list = m_file.GetTransitions(f.currentState);
        // The transitions of the current state are indexed by the wanted one; a list too short to
        // hold it means there is no rule.
        if (state < list.count) {
            f.pendingRule = list.transitions[state].ruleIndex;
            f.restartFlag = list.transitions[state].restartFlag;
        } else {
            f.pendingRule = -1;
            f.restartFlag = 0;
        }
    }
    f.targetPlaylist = states[state];

    const TransitionRule* rule = PendingRule();
    const SegmentState& current = Slot(SEGMENT_CURRENT);
    if (f.currentState >= 0 && rule) {
        // A peek is enough to find the timing; the element is taken from its playlist when the
        // change really happens.
        const PlaylistElement* peeked = m_playlists.PeekAtNextPlaylistElement(f.targetPlaylist);
        if (rule->syncMode == 0 || !peeked || !current.IsSounding()) {
            f.startOffset = 0;
            UpdateSegmentsStates();
        } else {
            // At the exit cue; a next segment that starts at its beginning starts early enough
            // for its entry cue to fall on that exit cue.
            long long point = m_file.GetCues(current.segmentIndex).Exit();
            // With an exit cue at 96000 and the next entry cue at 4800, the next segment starts at
            // 91200 and its entry falls on 96000.
            if (peeked->startFlag == 1)
                point -= m_file.GetCues(peeked->segmentIndex).Entry();
            f.transitionPoint = static_cast<int>(std::max(0LL, point));
        }
    } else if (f.currentState < 0 || state != f.currentState) {
        // The first state, or a change the file gives no rule for: at once, without fades.
        f.startOffset = 0;
        UpdateSegmentsStates();
    }
}

// Performs one hand-over: chooses the next element, moves the slots along, fills the current slot,
// plans the following hand-over and then records the new state. Without a next element the current
// segment plays out instead.
void SonvelNativeSubDecoder::UpdateSegmentsStates()
{
    NativeSubDecoderFields& f = m_fields;
    if (f.requestedState < 0)
        return;
    const TransitionRule* rule = nullptr;
    // Staying in the same state, or entering the first, just takes the playlist's next element; a
    // real change of state goes through the rule.
    if (f.requestedState == f.currentState || f.currentState < 0) {
        const PlaylistElement* element =
            m_playlists.GetPlaylistElement(f.targetPlaylist, PLAYLIST_ELEMENT_NEXT, 0);
        if (element)
            f.nextElement = *element;
        else
            f.nextElement.Reset();
    } else {
        rule = PendingRule();
        ApplyTransitionRule(rule);
    }

    SegmentState& current = Slot(SEGMENT_CURRENT);
    if (f.nextElement.segmentIndex >= 0) {
        // Says whether the outgoing segment keeps sounding beside the new one. If not, one active
        // segment stays one and its slot is simply overwritten.
        bool extra;
        if (f.activeSegments == 0)
            extra = true;
        else if (rule)
            extra = rule->syncMode != 0 || rule->fadeOutDuration > 0.0f;
        else
            extra = f.currentElement.postExitFlag == 1 || f.nextElement.startFlag == 1;
        if (extra && f.activeSegments < 3)
            ++f.activeSegments;
        // The order matters: the dying slot copies the old one, then the old slot copies the
        // current one, and the current one is filled last. Reversed, the new segment would
        // overwrite those still sounding.
        if (f.activeSegments > 2) {
            UpdateDyingSegmentState(rule);
            UpdateOldSegmentState(rule);
        } else if (f.activeSegments == 2) {
            UpdateOldSegmentState(rule);
        }
        UpdateCurrentSegmentState(rule);
        // Cleared just now because UpdateCurrentSegmentState needs a negative offset to make up
        // for a late hand-over.
        if (f.startOffset < 0)
            f.startOffset = 0;
        ScheduleNextHandOver();
    } else {
        PlayOut(current);
    }

    // The previous values let ApplyTransitionRule go back one step, so each is saved before its
    // current counterpart is overwritten.
    f.previousState = f.currentState;
    f.currentState = f.requestedState;
    f.previousPlaylist = f.currentPlaylist;
    f.currentPlaylist = f.targetPlaylist;
    f.previousElement = f.currentElement;
    f.currentElement = f.nextElement;
    f.currentRule = f.pendingRule;
}

void SonvelNativeSubDecoder::PlayOut(SegmentState& slot)
{
    m_fields.transitionPoint = -1;
    if (!slot.IsSounding()) {
        // Nothing plays and nothing follows: the piece is over.
        if (m_fields.activeSegments == 0)
            m_fields.hasData = 0;
        return;
    }
    // One play left and the playing-out life keep EndPass from repeating the segment or asking for
    // another hand-over.
    slot.plays = 1;
    slot.playsRemaining = 1;
    slot.life = SEGMENT_PLAYING_OUT;
}

// Chooses the element for a change of state. For rule type 1 the target playlist takes over the
// position of the one playing and answers its current element, so the music goes on at the same
// place. Otherwise the target gives its next element, after a reset if the transition asks for
// one.
void SonvelNativeSubDecoder::ApplyTransitionRule(const TransitionRule* rule)
{
    NativeSubDecoderFields& f = m_fields;
    const PlaylistElement* chosen = nullptr;
    if (rule && rule->type == 1) {
        SegmentState& current = Slot(SEGMENT_CURRENT);
        SegmentState& old = Slot(SEGMENT_OLD);
        bool goBack = false;
        if (f.activeSegments > 1 && current.IsSounding() && old.IsSounding()) {
            // The current segment has not taken over yet: a parallel switch still fading in
            // under the old one, or a segment still in its pre-entry part.
            const bool parallelBelowOld = f.currentElement.type == 1 &&
                                          current.EffectiveGain() < old.EffectiveGain() &&
                                          f.requestedState != f.currentState;
            const bool inPreEntry =
                f.currentElement.startFlag == 1 &&
                current.framePosition < m_file.GetCues(current.segmentIndex).Entry();
            goBack = parallelBelowOld || inPreEntry;
        }
        if (goBack) {
            // When both segments came from one playlist, its last take is undone first, so that
            // the state handed over matches the old segment that becomes current again.
            if (f.previousPlaylist == f.currentPlaylist)
                m_playlists.SetPlaylistToPreviousState(f.previousPlaylist);
            m_playlists.TransposePlaylistParameters(f.previousPlaylist, f.targetPlaylist);
            std::swap(current, old);
            // The swap exchanged the roles along with the contents, so they are set back.
            current.role = SEGMENT_CURRENT;
            old.role = SEGMENT_OLD;
        } else {
            m_playlists.TransposePlaylistParameters(f.currentPlaylist, f.targetPlaylist);
        }
        chosen = m_playlists.GetPlaylistElement(f.targetPlaylist, PLAYLIST_ELEMENT_CURRENT, 0);
        // A fade-out shorter than one frame, such as 0.00001 s at 48000 Hz (0.48 frames), cuts the
        // older slots at once.
        if (static_cast<double>(rule->fadeOutDuration) * m_sampleRate < 1.0) {
            for (const int role : {SEGMENT_OLD, SEGMENT_DYING}) {
                SegmentState& slot = Slot(role);
                if (slot.IsSounding()) {
                    slot.life = SEGMENT_CUT;
                    if (f.activeSegments > 0)
                        --f.activeSegments;
                }
            }
        }
    } else {
        if (f.restartFlag) {
            m_playlists.ResetPlaylist(f.targetPlaylist);
            // Used up here, so one request resets the playlist once.
            f.restartFlag = 0;
        }
        chosen = m_playlists.GetPlaylistElement(f.targetPlaylist, PLAYLIST_ELEMENT_NEXT, 0);
    }
    if (!chosen) {
        f.nextElement.Reset();
        return;
    }
    f.nextElement = *chosen;
    if (rule) {
        // Overrides the copy in the fields, so the playlist's own element keeps its values.
        f.nextElement.type = rule->type;
        f.nextElement.startFlag = rule->startFlag;
    }
}

void SonvelNativeSubDecoder::UpdateCurrentSegmentState(const TransitionRule* rule)
{
    NativeSubDecoderFields& f = m_fields;
    SegmentState& slot = Slot(SEGMENT_CURRENT);
    const PlaylistElement& next = f.nextElement;
    // Needs a segment in the slot already, since a parallel switch keeps its position, end and
    // remaining plays.
    const bool parallel = next.type == 1 && slot.segmentIndex >= 0;
    if (parallel) {
        // Same position, other segment.
        slot.segmentIndex = next.segmentIndex;
        slot.bytePosition =
            GetBytePositionFromSampleOffset(static_cast<unsigned int>(slot.framePosition));
    } else {
        const CueList cues = m_file.GetCues(next.segmentIndex);
        slot.segmentIndex = next.segmentIndex;
        slot.startFrame = next.startFlag == 1 ? cues.Start() : cues.Entry();
        slot.endFrame = cues.Exit();
        slot.plays = next.playCount;
        slot.playsRemaining = next.playCount;
        slot.postExitFlag = next.postExitFlag;
        // If the hand-over is 100 frames late, the offset is -100 and the segment begins at its
        // frame 100.
        SeekSlot(slot, f.startOffset < 0 ? -f.startOffset : slot.startFrame);
        slot.life = SEGMENT_PLAYING;
    }
    slot.role = SEGMENT_CURRENT;
    // A segment shifted into the old slot took its decoding buffer along.
    TakeDecodingBuffer(slot);

    const int length = rule ? FramesFromSeconds(m_sampleRate, rule->fadeInDuration) : 0;
    if (length <= 0) {
        ClearFade(slot);
        return;
    }
    const CueList cues = m_file.GetCues(slot.segmentIndex);
    long long fade = length;
    long long delay;
    long long origin;
    if (rule->syncMode == 0) {
        // With a fade-in end of 1.5 s and a duration of 0.5 s at 48000 Hz, the slot is silent for
        // 48000 frames and then rises over 24000.
        delay = FramesFromSeconds(m_sampleRate, rule->fadeInEnd - rule->fadeInDuration);
        origin = parallel ? slot.framePosition : next.startFlag != 1 ? cues.Entry() : 0;
    } else if (rule->syncMode == 6 && !parallel) {
        // Full gain fade-in-end seconds after the entry cue, counted from this buffer's start.
        delay = static_cast<long long>(FramesFromSeconds(m_sampleRate, rule->fadeInEnd)) - length +
                (next.startFlag == 1 ? cues.Entry() : 0) + f.startOffset;
        origin = next.startFlag != 1 ? cues.Entry() : 0;
    } else {
        // Must be read before ClearFade below sets it to 0.
        delay = slot.delay;
        origin = 0;
    }
    // The part of the ramp that would lie before now is dropped: a fade of 24000 with a delay of
    // -12000 becomes one of 12000 that starts at once.
    if (delay < 0) {
        fade = std::max(0LL, fade + delay);
        delay = 0;
    }
    if (slot.playsRemaining == 1) {
        const long long end = rule->endFlag == 1 ? cues.Last() : cues.Exit();
        // On the last pass the ramp may not run beyond the final frame of the segment.
        fade = std::min(fade, end + 1 - origin);
    }
    ClearFade(slot);
    if (fade <= 0)
        return;
    slot.delay = ClampToInt(delay);
    slot.fadeLength = static_cast<int>(fade);
    slot.fadeLeft = slot.fadeLength;
    slot.gain = 0;
    // The division truncates, so the ramp may stop just under full gain; the mixer goes on at full
    // volume once fadeLeft is 0.
    slot.gainStep = kNativeUnityGain / slot.fadeLength;
}

// Copies the current slot, position included, and plans its end: a fade-out tied to the rule's
// sync mode, or playing to the end when there is no rule or no fade.
void SonvelNativeSubDecoder::UpdateOldSegmentState(const TransitionRule* rule)
{
    SegmentState& old = Slot(SEGMENT_OLD);
    old = Slot(SEGMENT_CURRENT);
    old.role = SEGMENT_OLD;
    if (rule)
        old.postExitFlag = rule->endFlag;
    const int length = rule ? FramesFromSeconds(m_sampleRate, rule->fadeOutDuration) : 0;
    if (!rule || static_cast<double>(rule->fadeOutDuration) * m_sampleRate < 1.0 || length < 1) {
        // Plays to its end once, at full volume.
        ClearFade(old);
        old.life = SEGMENT_PLAYING_OUT;
        old.plays = 1;
        old.playsRemaining = 1;
        return;
    }
    const CueList cues = m_file.GetCues(old.segmentIndex);
    const int position = old.framePosition;
    long long anchor = 0;
    switch (rule->syncMode) {
    case 0:
        anchor = position;
        break;
    case 4:
    case 5:
        // Looks for the first cue after the position; mode 5 skips the first three. At position
        // 9000 with cues at 4800 and 12000, mode 4 finds 12000, and with no extra delay the fade
        // starts 3000 frames from now.
        for (int c = rule->syncMode == 5 ? 3 : 0; c < cues.count; ++c) {
            if (cues.cues[c] > position) {
                anchor = cues.cues[c];
                break;
            }
        }
        break;
    case 6:
        anchor = cues.Exit();
        break;
    default:
        break;
    }
    long long fade = length;
    long long delay = FramesFromSeconds(m_sampleRate, rule->fadeOutDelay);
    if (rule->syncMode != 0)
        delay += anchor - position;
    // A fade that should have begun earlier loses its past part: 4800 frames with a delay of -1000
    // leave 3800.
    if (delay < 0) {
        fade = std::max(0LL, fade + delay);
        delay = 0;
    }
    const bool lastPass = old.playsRemaining <= 1;
    // In mode 0 a segment with passes left keeps repeating under its fade; in the other cases this
    // pass is made the last.
    const bool playsOut = !(rule->syncMode == 0 && !lastPass);
    if (playsOut) {
        const long long end = rule->endFlag == 1 ? cues.Last() : cues.Exit();
        fade = std::min(fade, end + 1 - anchor);
        old.life = SEGMENT_PLAYING_OUT;
        old.plays = 1;
        old.playsRemaining = 1;
    }
    // A fade-in of its own in progress hands its gain on to the fade-out.
    const int32_t from = old.fadeLeft > 0 ? old.gain : kNativeUnityGain;
    ClearFade(old);
    if (from <= 0) {
        // Still silent in its fade-in's delay: it would never be heard.
        old.life = SEGMENT_FINISHED;
        return;
    }
    // With no room for a ramp the slot has no fade and plays at full volume to its end.
    if (fade <= 0)
        return;
    old.delay = ClampToInt(delay);
    old.fadeLength = static_cast<int>(fade);
    old.fadeLeft = old.fadeLength;
    old.gain = from;
    // At least -1 per frame: a step truncated to 0 would no longer mark the slot as fading out,
    // and it would return to full volume after the ramp.
    old.gainStep = std::min(-1, -from / old.fadeLength);
}

void SonvelNativeSubDecoder::UpdateDyingSegmentState(const TransitionRule* rule)
{
    SegmentState& dying = Slot(SEGMENT_DYING);
    const SegmentState& old = Slot(SEGMENT_OLD);
    const bool fading = old.fadeLeft > 0;
    // Starts from the gain the old slot has reached, so the level does not jump when its fade is
    // shortened.
    const int32_t gain = fading ? old.gain : kNativeUnityGain;
    long long length = fading ? old.fadeLeft : 256;
    if (rule)
        length = FramesFromSeconds(m_sampleRate, rule->fadeOutDuration);
    dying = old;
    dying.role = SEGMENT_DYING;
    dying.life = SEGMENT_PLAYING_OUT;
    const CueList cues = m_file.GetCues(dying.segmentIndex);
    const long long end = dying.postExitFlag == 1 ? cues.Last() : cues.Exit();
    // The fade may not outlast what is left of the segment.
    length = std::min(length, end + 1 - dying.framePosition);
    ClearFade(dying);
    if (length <= 0 || gain <= 0) {
        // There is nothing left to hear, so StopFinishedSlots may release the slot and lower the
        // count.
        dying.life = SEGMENT_FINISHED;
        return;
    }
    // It fades at once, whatever delay the old slot still had.
    dying.fadeLength = static_cast<int>(length);
    dying.fadeLeft = dying.fadeLength;
    dying.gain = gain;
    dying.gainStep = std::min(-1, -gain / dying.fadeLength);
}

void SonvelNativeSubDecoder::ScheduleNextHandOver()
{
    NativeSubDecoderFields& f = m_fields;
    const SegmentState& current = Slot(SEGMENT_CURRENT);
    // With -1 no early hand-over is planned, and EndPass makes it at the end of the last pass.
    f.transitionPoint = -1;
    if (current.playsRemaining != 1)
        return;
    const PlaylistElement* following = m_playlists.PeekAtNextPlaylistElement(f.targetPlaylist);
    if (!following)
        return;
    const CueList cues = m_file.GetCues(current.segmentIndex);
    if (following->startFlag == 1) {
        const long long point =
            static_cast<long long>(cues.Exit()) - m_file.GetCues(following->segmentIndex).Entry();
        f.transitionPoint = static_cast<int>(std::max(0LL, point));
    } else if (f.nextElement.postExitFlag == 1) {
        // The next segment comes in at the exit cue while this one goes on with the part behind
        // it.
        f.transitionPoint = cues.Exit();
    }
}

}  // namespace sonvel
